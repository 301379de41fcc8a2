#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    Where the hub keeps the user's one secret, the OpenAI API key: the operating system's
    credential vault, never a file of the hub's own. The key leaves the store only as raw bytes in
    a caller-owned block that the caller wipes; the store itself keeps no copy.

    Every operation is synchronous, takes no lock and may be called from any thread, but none waits
    on the vault for long: a vault that does not answer within getCallTimeLimitMs() is given up
    (the call is cancelled where the platform can, and left to end on its own thread otherwise),
    and a caller that is a juce::Thread asked to exit is let go at once. The message thread never
    calls them itself: HubCredentialWorker runs them on its workers.

    Failures are a false result plus one plain sentence in `error` for the user; what the vault
    itself said goes to the application log ("[HUB.KEYRING] " lines) and nowhere else. Nothing
    throws.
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

    /** Whether a key is stored, telling "no key" apart from a vault that could not answer: true
        with `found` set when the vault answered, false with a sentence in `error` otherwise. The
        platform stores override it; this default trusts hasOpenAiKey(). */
    virtual bool findOpenAiKey (bool& found, juce::String& error);

    /** The vault's name as the settings page and the broker show it. */
    virtual juce::String backendName() const = 0;

    /** The store of the running platform. */
    static std::unique_ptr<HubCredentialStore> create();

    /** 1 to 2048 UTF-8 bytes, each an ASCII letter or digit, '-', '.' or '_'. */
    static bool isValidOpenAiKey (const juce::String& key);

    /** Largest stored key, in UTF-8 bytes. */
    static constexpr size_t maxKeyBytes = 2048;

    static constexpr const char* unsupportedKeyMessage = "The API key contains an unsupported character or size.";
    static constexpr const char* noKeyMessage = "No OpenAI API key is stored in ZEVRA Hub.";
    static constexpr const char* invalidStoredKeyMessage = "The stored API key has an invalid size.";
    static constexpr const char* vaultSilentMessage = "The system keyring did not answer. Unlock it and try again.";
    static constexpr const char* noThreadMessage = "ZEVRA Hub could not start a background task for the system keyring.";

    //==============================================================================
    /** How long one operation may wait for the vault: 30 s, or less inside a ScopedTimeLimit, or
        less when the environment variable below asks for it (tests of a silent vault). */
    static int getCallTimeLimitMs();

    static constexpr int defaultCallTimeLimitMs = 30000;
    static constexpr const char* timeLimitEnvironmentVariable = "ZEVRA_HUB_KEYRING_TIMEOUT_MS";

    /** While it lives, the operations this thread makes wait no longer than `milliseconds` (a
        request with a deadline of its own bounds its key lookup by that deadline). Nests. */
    class ScopedTimeLimit
    {
    public:
        explicit ScopedTimeLimit (int milliseconds);
        ~ScopedTimeLimit();

    private:
        int previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedTimeLimit)
    };

protected:
    /** The platform stores do their work as juce::Result; the operations above hand it on as a
        bool and the sentence (empty on success). */
    static bool answer (const juce::Result& result, juce::String& error)
    {
        error = result.getErrorMessage();
        return result.wasOk();
    }
};

#if JUCE_WINDOWS
/** The Windows Credential Manager store (one generic credential). */
std::unique_ptr<HubCredentialStore> createWindowsHubCredentialStore();
#else
/** The freedesktop Secret Service store (one secret under a fixed schema, through libsecret). */
std::unique_ptr<HubCredentialStore> createSecretServiceHubCredentialStore();
#endif
