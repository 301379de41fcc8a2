#include "ai/HubCredentialStore.h"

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
