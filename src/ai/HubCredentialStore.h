#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    Where the hub keeps the user's one secret, the OpenAI API key: the operating system's
    credential vault, never a file of the hub's own. The key leaves the store only as raw bytes in
    a caller-owned block that the caller wipes; the store itself keeps no copy.

    Every operation is synchronous, takes no lock and may be called from any thread. Failures are
    a false result plus one sentence in `error`; nothing throws.
*/
class HubCredentialStore
{
public:
    virtual ~HubCredentialStore() = default;

    /** Validates the key, then creates or replaces the stored credential. */
    virtual bool storeOpenAiKey (const juce::String& key, juce::String& error) = 0;

    /** Empties `keyBytes`, then fills it with the stored key's UTF-8 bytes. The caller must wipe
        them (HubPlatform::secureZero) when done. */
    virtual bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) = 0;

    /** True when no key remains stored afterwards; a missing key counts as success. */
    virtual bool deleteOpenAiKey (juce::String& error) = 0;

    /** True when a key can be read. Any failure counts as "no key". */
    virtual bool hasOpenAiKey() = 0;

    /** The vault's name as the settings page and the broker show it. */
    virtual juce::String backendName() const = 0;

    /** The store of the running platform. */
    static std::unique_ptr<HubCredentialStore> create();

    /** 1 to 2048 UTF-8 bytes, each an ASCII letter or digit, '-', '.' or '_'. */
    static bool isValidOpenAiKey (const juce::String& key);

    /** Largest stored key, in UTF-8 bytes. */
    static constexpr size_t maxKeyBytes = 2048;
};

#if JUCE_WINDOWS
/** The Windows Credential Manager store (one generic credential). */
std::unique_ptr<HubCredentialStore> createWindowsHubCredentialStore();
#else
/** The freedesktop Secret Service store (one secret under a fixed schema, through libsecret). */
std::unique_ptr<HubCredentialStore> createSecretServiceHubCredentialStore();
#endif
