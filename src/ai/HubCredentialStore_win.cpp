#include "ai/HubCredentialStore.h"
#include "platform/HubPlatform.h"

#include <windows.h>
#include <wincred.h>

namespace
{
    const wchar_t kTargetName[] = L"GVYLX_TTF/Psw/VnvoFE/yckcgav";
    const wchar_t kUserName[]   = L"default";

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

    class WindowsHubCredentialStore : public HubCredentialStore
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

            CREDENTIALW credential {};
            credential.Flags = 0;
            credential.Type = CRED_TYPE_GENERIC;
            credential.TargetName = const_cast<LPWSTR> (kTargetName);
            credential.Comment = nullptr;
            credential.CredentialBlobSize = (DWORD) staging.getSize();
            credential.CredentialBlob = static_cast<LPBYTE> (staging.getData());
            credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
            credential.AttributeCount = 0;
            credential.Attributes = nullptr;
            credential.TargetAlias = nullptr;
            credential.UserName = const_cast<LPWSTR> (kUserName);

            const auto written = ::CredWriteW (&credential, 0);
            const auto code = written ? (DWORD) 0 : ::GetLastError();

            HubPlatform::secureZero (staging.getData(), staging.getSize());

            if (! written)
            {
                error = credentialManagerFailure (code);
                return false;
            }

            error.clear();
            return true;
        }

        bool loadOpenAiKey (juce::MemoryBlock& keyBytes, juce::String& error) override
        {
            HubPlatform::secureZero (keyBytes.getData(), keyBytes.getSize());
            keyBytes.reset();

            PCREDENTIALW credential = nullptr;

            if (! ::CredReadW (kTargetName, CRED_TYPE_GENERIC, 0, &credential))
            {
                const auto code = ::GetLastError();
                error = code == ERROR_NOT_FOUND ? juce::String ("No OpenAI API key is stored in ZEVRA Hub.")
                                                : credentialManagerFailure (code);
                return false;
            }

            if (credential->CredentialBlob == nullptr
                || credential->CredentialBlobSize == 0
                || credential->CredentialBlobSize > maxKeyBytes)
            {
                wipeAndFree (credential);
                error = "The stored API key has an invalid size.";
                return false;
            }

            keyBytes.append (credential->CredentialBlob, credential->CredentialBlobSize);
            wipeAndFree (credential);
            error.clear();
            return true;
        }

        bool deleteOpenAiKey (juce::String& error) override
        {
            if (! ::CredDeleteW (kTargetName, CRED_TYPE_GENERIC, 0))
            {
                const auto code = ::GetLastError();

                if (code != ERROR_NOT_FOUND)
                {
                    error = credentialManagerFailure (code);
                    return false;
                }
            }

            error.clear();
            return true;
        }

        bool hasOpenAiKey() override
        {
            PCREDENTIALW credential = nullptr;

            if (! ::CredReadW (kTargetName, CRED_TYPE_GENERIC, 0, &credential))
                return false;

            wipeAndFree (credential);
            return true;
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
