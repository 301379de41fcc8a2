#include "ai/HubCredentialStore.h"
#include "platform/HubPlatform.h"

#include <libsecret/secret.h>

namespace
{
    // The same target and user names as the Windows credential, so one key is one secret
    // wherever the hub runs.
    const char kTargetName[] = "GVYLX_TTF/Psw/VnvoFE/yckcgav";
    const char kUserName[]   = "default";
    const char kLabel[]      = "ZEVRA Hub OpenAI API key";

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

    juce::String secretServiceFailure (GError* gerror)
    {
        const auto reason = (gerror != nullptr && gerror->message != nullptr)
                                ? juce::String::fromUTF8 (gerror->message)
                                : juce::String ("unknown error");
        return "Secret Service operation failed (" + reason + ").";
    }

    /** Looks the secret up; on success `value` owns libsecret's (non-pageable, wiped-on-free)
        copy. A missing secret is a success with a null value. */
    bool lookUp (SecretValue*& value, juce::String& error)
    {
        GError* gerror = nullptr;
        value = secret_password_lookup_binary_sync (getSchema(), nullptr, &gerror,
                                                    "target", kTargetName,
                                                    "user", kUserName,
                                                    nullptr);

        if (gerror != nullptr)
        {
            error = secretServiceFailure (gerror);
            g_error_free (gerror);

            if (value != nullptr)
                secret_value_unref (value);

            value = nullptr;
            return false;
        }

        return true;
    }

    class SecretServiceHubCredentialStore : public HubCredentialStore
    {
    public:
        bool storeOpenAiKey (const juce::String& key, juce::String& error) override
        {
            juce::MemoryBlock staging;
            const auto numBytes = key.getNumBytesAsUTF8();

            if (numBytes > 0)
                staging.append (key.toRawUTF8(), numBytes);

            if (staging.getSize() < 1 || staging.getSize() > maxKeyBytes || ! isValidOpenAiKey (key))
            {
                HubPlatform::secureZero (staging.getData(), staging.getSize());
                error = "The API key contains an unsupported character or size.";
                return false;
            }

            // libsecret copies the bytes into its own secure memory.
            auto* value = secret_value_new (static_cast<const gchar*> (staging.getData()),
                                            (gssize) staging.getSize(), "text/plain");
            HubPlatform::secureZero (staging.getData(), staging.getSize());

            GError* gerror = nullptr;
            const auto stored = secret_password_store_binary_sync (getSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                                   value, nullptr, &gerror,
                                                                   "target", kTargetName,
                                                                   "user", kUserName,
                                                                   nullptr);
            secret_value_unref (value);

            if (! stored || gerror != nullptr)
            {
                error = secretServiceFailure (gerror);

                if (gerror != nullptr)
                    g_error_free (gerror);

                return false;
            }

            error.clear();
            return true;
        }

        bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) override
        {
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
            keyBytes.reset();

            SecretValue* value = nullptr;

            if (! lookUp (value, error))
                return false;

            if (value == nullptr)
            {
                error = "No OpenAI API key is stored in ZEVRA Hub.";
                return false;
            }

            gsize length = 0;
            const auto* bytes = secret_value_get (value, &length);

            if (bytes == nullptr || length == 0 || length > maxKeyBytes)
            {
                secret_value_unref (value);
                error = "The stored API key has an invalid size.";
                return false;
            }

            keyBytes.append (bytes, length);
            secret_value_unref (value);
            error.clear();
            return true;
        }

        bool deleteOpenAiKey (juce::String& error) override
        {
            GError* gerror = nullptr;
            secret_password_clear_sync (getSchema(), nullptr, &gerror,
                                        "target", kTargetName,
                                        "user", kUserName,
                                        nullptr);

            // FALSE without an error means nothing was stored, which is what was asked for.
            if (gerror != nullptr)
            {
                error = secretServiceFailure (gerror);
                g_error_free (gerror);
                return false;
            }

            error.clear();
            return true;
        }

        bool hasOpenAiKey() override
        {
            SecretValue* value = nullptr;
            juce::String ignored;

            if (! lookUp (value, ignored) || value == nullptr)
                return false;

            secret_value_unref (value);
            return true;
        }

        juce::String backendName() const override
        {
            return "Secret Service";
        }
    };
}

std::unique_ptr<HubCredentialStore> createSecretServiceHubCredentialStore()
{
    return std::make_unique<SecretServiceHubCredentialStore>();
}

std::unique_ptr<HubCredentialStore> HubCredentialStore::create()
{
    return createSecretServiceHubCredentialStore();
}
