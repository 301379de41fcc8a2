/*
 * Holds the platform-independent parts of the credential store: the per-thread and environment
 * limits that getCallTimeLimitMs combines by taking the smaller, and the key format check.
 */
#include "ai/HubCredentialStore.h"

#include <climits>
#include <cstdlib>

namespace
{
    // Per thread, so a ScopedTimeLimit on one thread never shortens another thread's calls;
    // INT_MAX means no limit of its own.
    thread_local int threadTimeLimitMs = INT_MAX;

    int environmentTimeLimitMs()
    {
        // Read once: only ever shortens the limit, never lengthens it.
        static const int limit = []
        {
            const auto* text = std::getenv (HubCredentialStore::timeLimitEnvironmentVariable);
            const auto value = text != nullptr ? juce::String (text).trim() : juce::String();

            // Only plain digits up to six characters count: "500" gives 500, "45000" is cut to
            // 30000, "0" is raised to 1, and "-5" or "1.5" fall back to the default.
            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 6)
                return HubCredentialStore::defaultCallTimeLimitMs;

            return juce::jlimit (1, HubCredentialStore::defaultCallTimeLimitMs, value.getIntValue());
        }();

        return limit;
    }
}

int HubCredentialStore::getCallTimeLimitMs()
{
    return juce::jmax (1, juce::jmin (environmentTimeLimitMs(), threadTimeLimitMs));
}

HubCredentialStore::ScopedTimeLimit::ScopedTimeLimit (int milliseconds)
    : previous (threadTimeLimitMs)
{
    // Nested scopes keep the smallest: 5000 then 8000 stays 5000, and the destructor puts back the
    // outer value when the inner scope ends.
    threadTimeLimitMs = juce::jmin (previous, juce::jmax (1, milliseconds));
}

HubCredentialStore::ScopedTimeLimit::~ScopedTimeLimit()
{
    threadTimeLimitMs = previous;
}

bool HubCredentialStore::findOpenAiKey (bool& found, juce::String& error)
{
    found = hasOpenAiKey();
    error.clear();
    return true;
}

bool HubCredentialStore::isValidOpenAiKey (const juce::String& key)
{
    const auto numBytes = key.getNumBytesAsUTF8();

    if (numBytes == 0 || numBytes > maxKeyBytes)
        return false;

    for (auto p = key.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                              || c == '-' || c == '.' || c == '_';

        if (! allowed)
            return false;
    }

    return true;
}
