/*
 * Implements the credential store on the freedesktop Secret Service through libsecret's
 * synchronous calls. Each operation makes a SecretCall held by a shared_ptr and hands a body to
 * callKeyring. callKeyring checks for a session bus, runs the body through HubBoundedCall with the
 * time limit and a callback that cancels the call's GCancellable, and turns the outcome or the
 * GError into one user sentence while logging the keyring's own words. Every call addresses the
 * same single item through the schema's target and user attributes.
 */
#include "ai/HubCredentialStore.h"
#include "platform/HubBoundedCall.h"
#include "platform/HubPlatform.h"

#include <libsecret/secret.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace
{
    // The same target and user names as the Windows credential, so one key is one secret
    // wherever the hub runs.
    const char kTargetName[] = "GVYLX_TTF/Psw/VnvoFE/yckcgav";
    const char kUserName[]   = "default";
    const char kLabel[]      = "ZEVRA Hub OpenAI API key";

    const char kNoKeyringMessage[] = "No system keyring is available in this session.";
    const char kLockedMessage[]    = "The system keyring is locked. Unlock it and try again.";
    const char kRefusedMessage[]   = "The system keyring refused access to the key.";
    const char kFailedMessage[]    = "The system keyring could not complete the request. Try again.";

    // How long a store being destroyed (the hub quitting) waits for cancelled calls to leave
    // libsecret: well inside the two seconds a quit may take.
    constexpr int kLeaveWaitMs = 1000;

    // A function-local static, so the schema outlives every call, including abandoned ones still
    // running on another thread after their caller returned; the entry with a null name ends the
    // attribute list.
    const SecretSchema* getSchema()
    {
        static const SecretSchema schema {
            "com.zevra.hub.OpenAiApiKey",
            SECRET_SCHEMA_NONE,
            {
                { "target", SECRET_SCHEMA_ATTRIBUTE_STRING },
                { "user",   SECRET_SCHEMA_ATTRIBUTE_STRING },
                { nullptr,  SECRET_SCHEMA_ATTRIBUTE_STRING },
            },
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
        };

        return &schema;
    }

    void logLine (const juce::String& text)
    {
        juce::Logger::writeToLog ("[HUB.KEYRING] " + text);
    }

    /** Everything one libsecret call uses. The call may be abandoned and end after its caller has
        returned, so it owns all of it. */
    struct SecretCall
    {
        // Each call gets its own cancellable, so cancelling one timed-out call never touches
        // another.
        SecretCall() : cancellable (g_cancellable_new()) {}

        ~SecretCall()
        {
            if (value != nullptr)
                secret_value_unref (value);   // libsecret's non-pageable copy, wiped as it is freed

            if (error != nullptr)
                g_error_free (error);

            g_object_unref (cancellable);
        }

        GCancellable* cancellable;
        GError* error = nullptr;
        bool busReached = false;
        gboolean answer = FALSE;
        SecretValue* value = nullptr;   // the secret to store, or the one found

        JUCE_DECLARE_NON_COPYABLE (SecretCall)
    };

    // busReached is checked first: when g_bus_get_sync failed, any error means no keyring,
    // whatever its domain or code. Otherwise GIO time-outs and cancellations read as a silent
    // vault, a locked collection as locked, and the listed D-Bus errors as silent, absent or
    // refused; anything else gets the general failure sentence.
    juce::String plainSentence (const GError& e, bool busReached)
    {
        if (! busReached)
            return kNoKeyringMessage;

        if (e.domain == G_IO_ERROR && (e.code == G_IO_ERROR_TIMED_OUT || e.code == G_IO_ERROR_CANCELLED))
            return HubCredentialStore::vaultSilentMessage;

        if (e.domain == SECRET_ERROR && e.code == SECRET_ERROR_IS_LOCKED)
            return kLockedMessage;

        if (e.domain == G_DBUS_ERROR)
        {
            switch (e.code)
            {
                case G_DBUS_ERROR_NO_REPLY:
                case G_DBUS_ERROR_TIMEOUT:
                case G_DBUS_ERROR_TIMED_OUT:
                    return HubCredentialStore::vaultSilentMessage;

                case G_DBUS_ERROR_SERVICE_UNKNOWN:
                case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
                case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
                case G_DBUS_ERROR_SPAWN_FAILED:
                case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
                    return kNoKeyringMessage;

                case G_DBUS_ERROR_ACCESS_DENIED:
                case G_DBUS_ERROR_AUTH_FAILED:
                    return kRefusedMessage;

                default:
                    break;
            }
        }

        return kFailedMessage;
    }

    /** Makes one libsecret call within the time limit. Ok when the keyring answered without an
        error; otherwise the sentence for the user, and the log has the keyring's words. */
    juce::Result callKeyring (const char* operation, const std::shared_ptr<SecretCall>& call,
                              std::function<void (SecretCall&)> body)
    {
        const juce::String name (operation);

        // Without a named session bus no thread is started at all, so such a session fails at once
        // instead of after the time limit.
        if (! HubPlatform::sessionBusIsNamed())
        {
            logLine (name + ": this session names no D-Bus session bus; no keyring is used");
            return juce::Result::fail (kNoKeyringMessage);
        }

        const auto limitMs = HubCredentialStore::getCallTimeLimitMs();

        // The lambda holds its own copy of the shared_ptr, so the SecretCall stays alive while an
        // abandoned body still writes into it after this function has returned.
        const auto outcome = HubBoundedCall::run ([call, body = std::move (body)]
        {
            // The bus first, so that a bus that cannot be reached is told apart from a keyring
            // that fails.
            if (auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, call->cancellable, &call->error))
            {
                call->busReached = true;
                g_object_unref (bus);
                body (*call);
            }
        },
        limitMs,
        [call] { g_cancellable_cancel (call->cancellable); });

        // Only the finished outcome goes on to read call->error; on the other three the body
        // either never ran or may still be running, so the outcome alone decides the result.
        switch (outcome)
        {
            case HubBoundedCall::Outcome::finished:
                break;

            case HubBoundedCall::Outcome::timedOut:
                logLine (name + ": no answer within " + juce::String (limitMs) + " ms; cancelled");
                return juce::Result::fail (HubCredentialStore::vaultSilentMessage);

            case HubBoundedCall::Outcome::stopped:
                logLine (name + ": cancelled while waiting for the keyring; the caller is stopping");
                return juce::Result::fail (HubCredentialStore::vaultSilentMessage);

            case HubBoundedCall::Outcome::notStarted:
                logLine (name + ": no thread could be started");
                return juce::Result::fail (HubCredentialStore::noThreadMessage);
        }

        // No error is not yet success for every operation: store still checks the gboolean answer,
        // and load checks whether a value came back.
        if (call->error == nullptr)
            return juce::Result::ok();

        const auto& e = *call->error;
        // The log line carries the GError's domain name, code and message; the user sees only
        // plainSentence's text.
        logLine (name + " failed: " + juce::String::fromUTF8 (g_quark_to_string (e.domain)) + " "
                 + juce::String (e.code) + ": "
                 + (e.message != nullptr ? juce::String::fromUTF8 (e.message) : juce::String ("no message")));
        return juce::Result::fail (plainSentence (e, call->busReached));
    }

    void lookUp (SecretCall& c)
    {
        // libsecret returns a null value with no error when no matching item exists, which load
        // and find read as "no key".
        c.value = secret_password_lookup_binary_sync (getSchema(), c.cancellable, &c.error,
                                                      "target", kTargetName,
                                                      "user", kUserName,
                                                      nullptr);
    }

    class SecretServiceHubCredentialStore : public HubCredentialStore
    {
    public:
        ~SecretServiceHubCredentialStore() override
        {
            // Calls given up on were cancelled; let them leave libsecret before the process may go.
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

        // Collapses every failure, including a silent vault, into false, so callers that must tell
        // the two apart use findOpenAiKey.
        bool hasOpenAiKey() override
        {
            bool found = false;
            return find (found).wasOk() && found;
        }

        juce::String backendName() const override
        {
            return "Secret Service";
        }

    private:
        juce::Result store (const juce::String& key)
        {
            juce::MemoryBlock staging;
            const auto numBytes = key.getNumBytesAsUTF8();

            if (numBytes > 0)
                staging.append (key.toRawUTF8(), numBytes);

            // The size is checked on the UTF-8 bytes before the character check; either failure
            // wipes the staging copy before returning.
            if (staging.getSize() < 1 || staging.getSize() > maxKeyBytes || ! isValidOpenAiKey (key))
            {
                HubPlatform::secureZero (staging.getData(), staging.getSize());
                return juce::Result::fail (unsupportedKeyMessage);
            }

            // libsecret copies the bytes into its own secure memory.
            auto call = std::make_shared<SecretCall>();
            call->value = secret_value_new (static_cast<const gchar*> (staging.getData()),
                                            (gssize) staging.getSize(), "text/plain");
            // Wiped right after secret_value_new, so the staging block holds the key only for the
            // length of that copy.
            HubPlatform::secureZero (staging.getData(), staging.getSize());

            // One CreateItem that replaces the item: the keyring holds the old key or the new one.
            const auto answered = callKeyring ("store", call, [] (SecretCall& c)
            {
                c.answer = secret_password_store_binary_sync (getSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                              c.value, c.cancellable, &c.error,
                                                              "target", kTargetName,
                                                              "user", kUserName,
                                                              nullptr);
            });

            if (answered.failed())
                return answered;

            if (! call->answer)
            {
                logLine ("store: refused without a reason");
                return juce::Result::fail (kFailedMessage);
            }

            return juce::Result::ok();
        }

        juce::Result load (juce::MemoryBlock& keyBytes)
        {
            // The caller's block is wiped and emptied first, so on every failure below it is left
            // empty rather than holding an older key.
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
            keyBytes.reset();

            auto call = std::make_shared<SecretCall>();

            if (const auto answered = callKeyring ("load", call, lookUp); answered.failed())
                return answered;

            if (call->value == nullptr)
                return juce::Result::fail (noKeyMessage);

            gsize length = 0;
            const auto* bytes = secret_value_get (call->value, &length);

            // A stored value of 0 or more than 2048 bytes is rejected as invalid, which keeps
            // keyBytes within the same bounds storeOpenAiKey accepts.
            if (bytes == nullptr || length == 0 || length > maxKeyBytes)
                return juce::Result::fail (invalidStoredKeyMessage);

            // Only this copy leaves libsecret; the SecretValue itself is unreferenced when the
            // last shared_ptr to the call is dropped.
            keyBytes.append (bytes, length);
            return juce::Result::ok();
        }

        juce::Result remove()
        {
            // FALSE without an error means nothing was stored, which is what was asked for.
            return callKeyring ("delete", std::make_shared<SecretCall>(), [] (SecretCall& c)
            {
                // The gboolean result is dropped: whether or not an item existed, only a GError
                // makes the delete fail.
                secret_password_clear_sync (getSchema(), c.cancellable, &c.error,
                                            "target", kTargetName,
                                            "user", kUserName,
                                            nullptr);
            });
        }

        juce::Result find (bool& found)
        {
            found = false;
            auto call = std::make_shared<SecretCall>();

            if (const auto answered = callKeyring ("look-up", call, lookUp); answered.failed())
                return answered;

            // found is true only when a value came back; the value itself is freed along with the
            // call.
            found = call->value != nullptr;
            return juce::Result::ok();
        }
    };
}

std::unique_ptr<HubCredentialStore> createSecretServiceHubCredentialStore()
{
    return std::make_unique<SecretServiceHubCredentialStore>();
}

// Linux builds always get the Secret Service store.
std::unique_ptr<HubCredentialStore> HubCredentialStore::create()
{
    return createSecretServiceHubCredentialStore();
}
