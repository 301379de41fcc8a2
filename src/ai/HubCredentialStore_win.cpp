#include "ai/HubCredentialStore.h"
#include "platform/HubBoundedCall.h"
#include "platform/HubPlatform.h"

#include <windows.h>
#include <wincred.h>

#include <functional>
#include <memory>

namespace
{
    const wchar_t kTargetName[] = L"GVYLX_TTF/Psw/VnvoFE/yckcgav";
    const wchar_t kUserName[]   = L"default";

    // How long a store being destroyed (the hub quitting) waits for calls it gave up on.
    constexpr int kLeaveWaitMs = 1000;

    juce::String credentialManagerFailure (DWORD code)
    {
        return "Windows Credential Manager operation failed (error " + juce::String ((juce::uint32) code) + ").";
    }

    /** Wipes the system's copy of the key before handing the buffer back. */
    void wipeAndFree (PCREDENTIALW credential)
    {
        if (credential == nullptr)
            return;

        if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0)
            HubPlatform::secureZero (credential->CredentialBlob, credential->CredentialBlobSize);

        ::CredFree (credential);
    }

    /** Everything one Credential Manager call uses. A call that does not return in time is left
        to end on its own thread, so it owns its bytes and wipes them whenever it ends. */
    struct CredentialCall
    {
        CredentialCall() = default;

        ~CredentialCall()
        {
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
        }

        juce::MemoryBlock keyBytes;   // the key to write, or the one read
        bool succeeded = false;
        bool invalidBlob = false;
        DWORD code = 0;

        JUCE_DECLARE_NON_COPYABLE (CredentialCall)
    };

    /** Makes one call within the time limit. True when Credential Manager answered (the call's
        own result is then in `call`); otherwise `error` holds the sentence for the user. */
    bool callCredentialManager (const char* operation, const std::shared_ptr<CredentialCall>& call,
                                std::function<void (CredentialCall&)> body, juce::String& error)
    {
        const juce::String name (operation);
        const auto limitMs = HubCredentialStore::getCallTimeLimitMs();

        // Credential Manager cannot be cancelled: a call given up on is only abandoned.
        const auto outcome = HubBoundedCall::run ([call, body = std::move (body)] { body (*call); }, limitMs, {});

        switch (outcome)
        {
            case HubBoundedCall::Outcome::finished:
                return true;

            case HubBoundedCall::Outcome::timedOut:
                juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": no answer within " + juce::String (limitMs) + " ms");
                error = HubCredentialStore::vaultSilentMessage;
                return false;

            case HubBoundedCall::Outcome::stopped:
                juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": given up while waiting; the caller is stopping");
                error = HubCredentialStore::vaultSilentMessage;
                return false;

            case HubBoundedCall::Outcome::notStarted:
                break;
        }

        juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": no thread could be started");
        error = HubCredentialStore::noThreadMessage;
        return false;
    }

    void logFailure (const char* function, DWORD code)
    {
        juce::Logger::writeToLog ("[HUB.KEYRING] " + juce::String (function) + " failed with error "
                                  + juce::String ((juce::uint32) code));
    }

    void readCredential (CredentialCall& c)
    {
        PCREDENTIALW credential = nullptr;

        if (! ::CredReadW (kTargetName, CRED_TYPE_GENERIC, 0, &credential))
        {
            c.code = ::GetLastError();
            return;
        }

        c.succeeded = true;

        if (credential->CredentialBlob == nullptr
            || credential->CredentialBlobSize == 0
            || credential->CredentialBlobSize > HubCredentialStore::maxKeyBytes)
            c.invalidBlob = true;
        else
            c.keyBytes.append (credential->CredentialBlob, credential->CredentialBlobSize);

        wipeAndFree (credential);
    }

    class WindowsHubCredentialStore : public HubCredentialStore
    {
    public:
        ~WindowsHubCredentialStore() override
        {
            HubBoundedCall::waitForAbandoned (kLeaveWaitMs);
        }

        bool storeOpenAiKey (const juce::String& key, juce::String& error) override
        {
            auto call = std::make_shared<CredentialCall>();
            const auto numBytes = key.getNumBytesAsUTF8();

            if (numBytes > 0)
                call->keyBytes.append (key.toRawUTF8(), numBytes);

            if (call->keyBytes.getSize() < 1 || call->keyBytes.getSize() > maxKeyBytes || ! isValidOpenAiKey (key))
            {
                error = unsupportedKeyMessage;
                return false;
            }

            const auto answered = callCredentialManager ("store", call, [] (CredentialCall& c)
            {
                CREDENTIALW credential {};
                credential.Flags = 0;
                credential.Type = CRED_TYPE_GENERIC;
                credential.TargetName = const_cast<LPWSTR> (kTargetName);
                credential.Comment = nullptr;
                credential.CredentialBlobSize = (DWORD) c.keyBytes.getSize();
                credential.CredentialBlob = static_cast<LPBYTE> (c.keyBytes.getData());
                credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
                credential.AttributeCount = 0;
                credential.Attributes = nullptr;
                credential.TargetAlias = nullptr;
                credential.UserName = const_cast<LPWSTR> (kUserName);

                c.succeeded = ::CredWriteW (&credential, 0) != FALSE;
                c.code = c.succeeded ? (DWORD) 0 : ::GetLastError();
                HubPlatform::secureZero (c.keyBytes.getData(), c.keyBytes.getSize());
            }, error);

            if (! answered)
                return false;

            if (! call->succeeded)
            {
                logFailure ("CredWriteW", call->code);
                error = credentialManagerFailure (call->code);
                return false;
            }

            error.clear();
            return true;
        }

        bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) override
        {
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
            keyBytes.reset();

            auto call = std::make_shared<CredentialCall>();

            if (! callCredentialManager ("load", call, readCredential, error))
                return false;

            if (! call->succeeded)
            {
                if (call->code == ERROR_NOT_FOUND)
                {
                    error = noKeyMessage;
                    return false;
                }

                logFailure ("CredReadW", call->code);
                error = credentialManagerFailure (call->code);
                return false;
            }

            if (call->invalidBlob)
            {
                error = invalidStoredKeyMessage;
                return false;
            }

            keyBytes.append (call->keyBytes.getData(), call->keyBytes.getSize());
            error.clear();
            return true;
        }

        bool deleteOpenAiKey (juce::String& error) override
        {
            auto call = std::make_shared<CredentialCall>();

            const auto answered = callCredentialManager ("delete", call, [] (CredentialCall& c)
            {
                c.succeeded = ::CredDeleteW (kTargetName, CRED_TYPE_GENERIC, 0) != FALSE;
                c.code = c.succeeded ? (DWORD) 0 : ::GetLastError();
            }, error);

            if (! answered)
                return false;

            if (! call->succeeded && call->code != ERROR_NOT_FOUND)
            {
                logFailure ("CredDeleteW", call->code);
                error = credentialManagerFailure (call->code);
                return false;
            }

            error.clear();
            return true;
        }

        bool findOpenAiKey (bool& found, juce::String& error) override
        {
            found = false;
            auto call = std::make_shared<CredentialCall>();

            if (! callCredentialManager ("look-up", call, readCredential, error))
                return false;

            if (! call->succeeded && call->code != ERROR_NOT_FOUND)
            {
                logFailure ("CredReadW", call->code);
                error = credentialManagerFailure (call->code);
                return false;
            }

            found = call->succeeded;
            error.clear();
            return true;
        }

        bool hasOpenAiKey() override
        {
            bool found = false;
            juce::String ignored;
            return findOpenAiKey (found, ignored) && found;
        }

        juce::String backendName() const override
        {
            return "Windows Credential Manager";
        }
    };
}

std::unique_ptr<HubCredentialStore> createWindowsHubCredentialStore()
{
    return std::make_unique<WindowsHubCredentialStore>();
}

std::unique_ptr<HubCredentialStore> HubCredentialStore::create()
{
    return createWindowsHubCredentialStore();
}
