/*
 * Keeps one OpenAI key as a generic Windows Credential Manager entry under a fixed target name,
 * behind the HubCredentialStore interface. Each operation builds a shared CredentialCall and hands
 * a body to callCredentialManager, which runs it through HubBoundedCall within the store's time
 * limit. The operation then turns the call's succeeded, code, invalidBlob and keyBytes into a
 * juce::Result. A call that misses the limit is abandoned but keeps its shared CredentialCall
 * alive, so its bytes stay valid and are wiped when it ends. The destructor waits a bounded time
 * for such calls.
 */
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

    // The code is printed as an unsigned decimal, so code 5 reads "(error 5)".
    juce::String credentialManagerFailure (DWORD code)
    {
        return "Windows Credential Manager operation failed (error " + juce::String ((juce::uint32) code) + ").";
    }

    /** Wipes the system's copy of the key before handing the buffer back. */
    void wipeAndFree (PCREDENTIALW credential)
    {
        if (credential == nullptr)
            return;

        // The blob is zeroed in place before CredFree releases the system's buffer; a null or
        // empty blob has nothing to wipe.
        if (credential->CredentialBlob != nullptr && credential->CredentialBlobSize > 0)
            HubPlatform::secureZero (credential->CredentialBlob, credential->CredentialBlobSize);

        ::CredFree (credential);
    }

    /** Everything one Credential Manager call uses. A call that does not return in time is left
        to end on its own thread, so it owns its bytes and wipes them whenever it ends. */
    struct CredentialCall
    {
        CredentialCall() = default;

        // Runs when the last shared owner lets go, which for an abandoned call may be its own
        // thread long after the store returned, so the key is wiped either way.
        ~CredentialCall()
        {
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
        }

        juce::MemoryBlock keyBytes;   // the key to write, or the one read
        bool succeeded = false;
        // Set only by readCredential, for an entry whose blob is null, empty or longer than
        // maxKeyBytes.
        bool invalidBlob = false;
        // GetLastError from the failed API call; 0 after success.
        DWORD code = 0;

        JUCE_DECLARE_NON_COPYABLE (CredentialCall)
    };

    /** Makes one call within the time limit. Ok when Credential Manager answered (the call's
        own result is then in `call`); otherwise the sentence for the user. */
    juce::Result callCredentialManager (const char* operation, const std::shared_ptr<CredentialCall>& call,
                                        std::function<void (CredentialCall&)> body)
    {
        const juce::String name (operation);
        // Read at each call, so whatever limit is in force at that moment applies.
        const auto limitMs = HubCredentialStore::getCallTimeLimitMs();

        // Credential Manager cannot be cancelled: a call given up on is only abandoned.
        const auto outcome = HubBoundedCall::run ([call, body = std::move (body)] { body (*call); }, limitMs, {});

        // Only finished means the body ran to its end, so only then may the caller read `call`;
        // after timedOut or stopped the body may still be running, which is why the lambda holds
        // `call` by shared pointer.
        switch (outcome)
        {
            case HubBoundedCall::Outcome::finished:
                return juce::Result::ok();

            case HubBoundedCall::Outcome::timedOut:
                juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": no answer within " + juce::String (limitMs) + " ms");
                return juce::Result::fail (HubCredentialStore::vaultSilentMessage);

            case HubBoundedCall::Outcome::stopped:
                juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": given up while waiting; the caller is stopping");
                return juce::Result::fail (HubCredentialStore::vaultSilentMessage);

            // Breaks out to the shared fallback below, which also catches any outcome the switch
            // does not list.
            case HubBoundedCall::Outcome::notStarted:
                break;
        }

        juce::Logger::writeToLog ("[HUB.KEYRING] " + name + ": no thread could be started");
        return juce::Result::fail (HubCredentialStore::noThreadMessage);
    }

    /** A Credential Manager call that answered with a failure: logged, and the user's sentence. */
    juce::Result refusal (const char* function, DWORD code)
    {
        juce::Logger::writeToLog ("[HUB.KEYRING] " + juce::String (function) + " failed with error "
                                  + juce::String ((juce::uint32) code));
        return juce::Result::fail (credentialManagerFailure (code));
    }

    void readCredential (CredentialCall& c)
    {
        PCREDENTIALW credential = nullptr;

        // On failure only code is set and succeeded stays false, so callers can tell
        // ERROR_NOT_FOUND from other errors.
        if (! ::CredReadW (kTargetName, CRED_TYPE_GENERIC, 0, &credential))
        {
            c.code = ::GetLastError();
            return;
        }

        // An entry exists even if its blob is unusable: find then reports it as found, while load
        // fails with invalidStoredKeyMessage.
        c.succeeded = true;

        // A usable blob holds 1 to maxKeyBytes bytes; anything else is flagged and nothing is
        // copied.
        if (credential->CredentialBlob == nullptr
            || credential->CredentialBlobSize == 0
            || credential->CredentialBlobSize > HubCredentialStore::maxKeyBytes)
            c.invalidBlob = true;
        else
            c.keyBytes.append (credential->CredentialBlob, credential->CredentialBlobSize);

        // Freed only after the copy is taken, so the system's copy is wiped on every success path.
        wipeAndFree (credential);
    }

    class WindowsHubCredentialStore : public HubCredentialStore
    {
    public:
        ~WindowsHubCredentialStore() override
        {
            // Waits at most kLeaveWaitMs for calls given up on, so they can end before the store
            // goes.
            HubBoundedCall::waitForAbandoned (kLeaveWaitMs);
        }

        bool storeOpenAiKey (const juce::String& key, juce::String& error) override
        {
            return answer (store (key), error);
        }

        bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) override
        {
            return answer (load (keyBytes), error);
        }

        bool deleteOpenAiKey (juce::String& error) override
        {
            return answer (remove(), error);
        }

        bool findOpenAiKey (bool& found, juce::String& error) override
        {
            return answer (find (found), error);
        }

        bool hasOpenAiKey() override
        {
            bool found = false;
            // Any failure, timeouts included, counts as no key here and its message is dropped.
            return find (found).wasOk() && found;
        }

        juce::String backendName() const override
        {
            return "Windows Credential Manager";
        }

    private:
        juce::Result store (const juce::String& key)
        {
            auto call = std::make_shared<CredentialCall>();
            const auto numBytes = key.getNumBytesAsUTF8();

            if (numBytes > 0)
                call->keyBytes.append (key.toRawUTF8(), numBytes);

            // Empty, oversized or malformed keys are refused before Credential Manager is called;
            // the bytes already copied are wiped by CredentialCall's destructor.
            if (call->keyBytes.getSize() < 1 || call->keyBytes.getSize() > maxKeyBytes || ! isValidOpenAiKey (key))
                return juce::Result::fail (unsupportedKeyMessage);

            const auto answered = callCredentialManager ("store", call, [] (CredentialCall& c)
            {
                CREDENTIALW credential {};
                credential.Flags = 0;
                credential.Type = CRED_TYPE_GENERIC;
                credential.TargetName = const_cast<LPWSTR> (kTargetName);
                credential.Comment = nullptr;
                // The blob is the key's UTF-8 bytes without a terminator, its size already bounded
                // by maxKeyBytes.
                credential.CredentialBlobSize = (DWORD) c.keyBytes.getSize();
                credential.CredentialBlob = static_cast<LPBYTE> (c.keyBytes.getData());
                // The entry persists across later logon sessions on this computer.
                credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
                credential.AttributeCount = 0;
                credential.Attributes = nullptr;
                credential.TargetAlias = nullptr;
                credential.UserName = const_cast<LPWSTR> (kUserName);

                c.succeeded = ::CredWriteW (&credential, 0) != FALSE;
                // GetLastError is read straight after the failed write, before another call can
                // overwrite it.
                c.code = c.succeeded ? (DWORD) 0 : ::GetLastError();
                // The body wipes the bytes itself, so even an abandoned write leaves no key behind
                // once CredWriteW returns.
                HubPlatform::secureZero (c.keyBytes.getData(), c.keyBytes.getSize());
            });

            // Credential Manager did not answer in time; an abandoned write may still complete
            // later.
            if (answered.failed())
                return answered;

            if (! call->succeeded)
                return refusal ("CredWriteW", call->code);

            return juce::Result::ok();
        }

        juce::Result load (juce::MemoryBlock& keyBytes)
        {
            // The caller's buffer is wiped and emptied first, so every failure leaves it empty.
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
            keyBytes.reset();

            auto call = std::make_shared<CredentialCall>();

            if (const auto answered = callCredentialManager ("load", call, readCredential); answered.failed())
                return answered;

            if (! call->succeeded)
            {
                // A missing entry gets noKeyMessage rather than the raw error code.
                if (call->code == ERROR_NOT_FOUND)
                    return juce::Result::fail (noKeyMessage);

                return refusal ("CredReadW", call->code);
            }

            if (call->invalidBlob)
                return juce::Result::fail (invalidStoredKeyMessage);

            // Copied out of the shared block, whose copy is wiped when the last owner of `call`
            // lets go.
            keyBytes.append (call->keyBytes.getData(), call->keyBytes.getSize());
            return juce::Result::ok();
        }

        juce::Result remove()
        {
            auto call = std::make_shared<CredentialCall>();

            const auto answered = callCredentialManager ("delete", call, [] (CredentialCall& c)
            {
                c.succeeded = ::CredDeleteW (kTargetName, CRED_TYPE_GENERIC, 0) != FALSE;
                c.code = c.succeeded ? (DWORD) 0 : ::GetLastError();
            });

            if (answered.failed())
                return answered;

            // Deleting an entry that does not exist counts as success, so repeated deletes all
            // succeed.
            if (! call->succeeded && call->code != ERROR_NOT_FOUND)
                return refusal ("CredDeleteW", call->code);

            return juce::Result::ok();
        }

        juce::Result find (bool& found)
        {
            found = false;
            auto call = std::make_shared<CredentialCall>();

            if (const auto answered = callCredentialManager ("look-up", call, readCredential); answered.failed())
                return answered;

            if (! call->succeeded && call->code != ERROR_NOT_FOUND)
                return refusal ("CredReadW", call->code);

            // Follows succeeded, so an entry with an unusable blob still counts as found.
            found = call->succeeded;
            return juce::Result::ok();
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
