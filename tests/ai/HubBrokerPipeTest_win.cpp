// The Windows pipe as the hub creates it: the current user's alone, and still the pipe a DAW
// written against the unchanged wire contract (a plain client of "\\.\pipe\<name>") talks to.

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "ai/BrokerTestSupport.h"
#include "ai/HubBrokerPipe.h"

namespace
{
    // Returns the process user's SID as text such as "S-1-5-21-…", or an empty string if the token
    // cannot be opened or queried. The test asserts the "S-1-" prefix, so a failed look-up stops
    // the test there instead of being compared with an ACE's SID.
    juce::String currentUserSid()
    {
        HANDLE token = nullptr;

        if (! ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
            return {};

        // The first GetTokenInformation call passes no buffer and only reports the needed size in
        // `size`. It is expected to fail, so its result is ignored, and a size of 0 is caught by
        // the check below.
        DWORD size = 0;
        ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        std::vector<BYTE> info (size);
        juce::String text;

        if (size > 0 && ::GetTokenInformation (token, TokenUser, info.data(), size, &size))
        {
            LPWSTR sid = nullptr;

            // ConvertSidToStringSidW allocates the string with LocalAlloc, so it is released with
            // LocalFree once it has been copied into a juce::String.
            if (::ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (info.data())->User.Sid, &sid))
            {
                text = juce::String (sid);
                ::LocalFree (sid);
            }
        }

        ::CloseHandle (token);
        return text;
    }

    // One DACL entry reduced to its type, access mask and SID text. For entry types other than
    // access-allowed and access-denied, mask and sid stay 0 and empty.
    struct Ace { BYTE type = 0; ACCESS_MASK mask = 0; juce::String sid; };

    /** The DACL of the pipe as a client's handle reads it back. */
    bool readDacl (const juce::String& pipeName, std::vector<Ace>& entries, juce::String& failure)
    {
        const auto path = "\\\\.\\pipe\\" + pipeName;
        // Opening the pipe as an ordinary client with READ_CONTROL gives GetSecurityInfo the right
        // to read the descriptor. OPEN_EXISTING means the broker must already be listening.
        const auto handle = ::CreateFileW (path.toWideCharPointer(), READ_CONTROL | GENERIC_READ, 0, nullptr,
                                           OPEN_EXISTING, 0, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
        {
            failure = "could not open the pipe: error " + juce::String ((int) ::GetLastError());
            return false;
        }

        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // `dacl` points into `descriptor`, so the entries must be read before `descriptor` is
        // freed at the end.
        const auto status = ::GetSecurityInfo (handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, &dacl, nullptr, &descriptor);
        ::CloseHandle (handle);

        // A successful call that returns no DACL means the object is unrestricted, so that case is
        // reported as a failure rather than as an empty list.
        if (status != ERROR_SUCCESS || dacl == nullptr)
        {
            failure = "GetSecurityInfo: error " + juce::String ((int) status) + (dacl == nullptr ? " (no DACL: everyone)" : "");
            if (descriptor != nullptr) ::LocalFree (descriptor);
            return false;
        }

        for (DWORD i = 0; i < dacl->AceCount; ++i)
        {
            void* raw = nullptr;

            if (! ::GetAce (dacl, i, &raw))
                continue;

            const auto* header = static_cast<ACE_HEADER*> (raw);
            Ace ace;
            ace.type = header->AceType;

            // Allowed and denied ACEs share one layout (header, mask, SidStart), so the allowed
            // struct reads both types.
            if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE)
            {
                const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*> (raw);
                ace.mask = allowed->Mask;
                LPWSTR sid = nullptr;

                if (::ConvertSidToStringSidW ((PSID) &allowed->SidStart, &sid))
                {
                    ace.sid = juce::String (sid);
                    ::LocalFree (sid);
                }
            }

            // Entries of other types are still counted, so the size check in the test catches
            // them.
            entries.push_back (ace);
        }

        ::LocalFree (descriptor);
        return true;
    }
}

TEST_F (BrokerFixture, ThePipesDaclHoldsOneEntryForTheCurrentUser)
{
    startBroker();
    const auto descriptor = readDescriptor();
    const auto user = currentUserSid();
    ASSERT_TRUE (user.startsWith ("S-1-")) << user;

    std::vector<Ace> entries;
    juce::String failure;
    ASSERT_TRUE (readDacl (descriptor.pipeName, entries, failure)) << failure;

    ASSERT_EQ (entries.size(), 1u) << "the DACL grants more than the current user";
    EXPECT_EQ (entries[0].type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ (entries[0].sid, user) << "the one entry is not the current user's";
    // The mask is masked before comparing: all FILE_GENERIC_READ bits must be present, and extra
    // bits do not fail the test. The same holds for FILE_GENERIC_WRITE below.
    EXPECT_EQ (entries[0].mask & FILE_GENERIC_READ, (ACCESS_MASK) FILE_GENERIC_READ)
        << "mask " << juce::String::toHexString ((int) entries[0].mask);
    EXPECT_EQ (entries[0].mask & FILE_GENERIC_WRITE, (ACCESS_MASK) FILE_GENERIC_WRITE)
        << "mask " << juce::String::toHexString ((int) entries[0].mask);
}

TEST_F (BrokerFixture, APlainPipeClientAsTheDawWritesItIsServed)
{
    // The DAW opens "\\.\pipe\<pipeName>", writes one frame and reads one frame: unchanged.
    startBroker();
    const auto descriptor = readDescriptor();
    // The descriptor's token authorises the request; "daw-1" is the requestId the reply must echo.
    const auto body = HubBrokerClient::makeRequestBody (descriptor.token, "broker.health", "daw-1", {});
    juce::MemoryBlock frame;
    juce::String error;
    ASSERT_TRUE (HubBrokerProtocol::encodeFrame (body, frame, error));

    juce::NamedPipe pipe;
    ASSERT_TRUE (pipe.openExisting (descriptor.pipeName));
    ASSERT_EQ (pipe.write (frame.getData(), (int) frame.getSize(), 5000), (int) frame.getSize());

    juce::HeapBlock<char> buffer (65536);
    int received = 0;

    // Reads until the 4-byte big-endian length header has arrived, then until 4 + length bytes are
    // in. The `received < 4 ||` short-circuit keeps the header from being read early. For example,
    // a header of 00 00 00 2A loops until 46 bytes are in.
    while (received < 4 || received < 4 + (int) juce::ByteOrder::bigEndianInt (buffer.get()))
    {
        const auto n = pipe.read (buffer.get() + received, 65536 - received, 10000);
        // A read that returns 0 or less means a timeout or a closed pipe before the whole frame
        // arrived.
        ASSERT_GT (n, 0) << "the reply was cut after " << received << " bytes";
        received += n;
    }

    const auto reply = juce::JSON::parse (juce::String::fromUTF8 (buffer.get() + 4, received - 4));
    EXPECT_TRUE ((bool) reply["ok"]) << juce::String::fromUTF8 (buffer.get() + 4, received - 4);
    EXPECT_EQ (reply["requestId"].toString(), "daw-1");
}
