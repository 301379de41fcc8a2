#include "ai/HubBrokerPipe.h"

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
    constexpr DWORD kBufferBytes = 64 * 1024;

    juce::uint32 now()      { return juce::Time::getMillisecondCounter(); }

    DWORD remainingUntil (juce::uint32 end)
    {
        const auto t = now();
        return t >= end ? 0 : (DWORD) (end - t);
    }

    juce::String getPipePath (const juce::String& pipeName)
    {
        return "\\\\.\\pipe\\" + pipeName;
    }

    struct ScopedHandle
    {
        explicit ScopedHandle (HANDLE h = nullptr) : handle (h) {}
        ~ScopedHandle()                          { reset(); }
        void reset (HANDLE h = nullptr)
        {
            if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
                ::CloseHandle (handle);

            handle = h;
        }
        bool isValid() const                    { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

        HANDLE handle;
        JUCE_DECLARE_NON_COPYABLE (ScopedHandle)
    };

    /** A security descriptor whose DACL holds one entry: full access for the current user's SID.
        Nothing wider (no Everyone, no Administrators, no anonymous read). */
    class OwnerOnlySecurity
    {
    public:
        OwnerOnlySecurity()
        {
            HANDLE token = nullptr;

            if (! ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
                return;

            DWORD size = 0;
            ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
            userInfo.resize (size);
            const bool gotUser = size > 0 && ::GetTokenInformation (token, TokenUser, userInfo.data(), size, &size);
            ::CloseHandle (token);

            if (! gotUser)
                return;

            auto* sid = reinterpret_cast<TOKEN_USER*> (userInfo.data())->User.Sid;
            acl.resize (sizeof (ACL) + sizeof (ACCESS_ALLOWED_ACE) + ::GetLengthSid (sid));
            auto* list = reinterpret_cast<ACL*> (acl.data());

            valid = ::InitializeAcl (list, (DWORD) acl.size(), ACL_REVISION)
                    && ::AddAccessAllowedAce (list, ACL_REVISION, FILE_ALL_ACCESS, sid)
                    && ::InitializeSecurityDescriptor (&descriptor, SECURITY_DESCRIPTOR_REVISION)
                    && ::SetSecurityDescriptorDacl (&descriptor, TRUE, list, FALSE);

            attributes.nLength = sizeof (attributes);
            attributes.lpSecurityDescriptor = &descriptor;
            attributes.bInheritHandle = FALSE;
        }

        SECURITY_ATTRIBUTES* get()              { return valid ? &attributes : nullptr; }

    private:
        std::vector<BYTE> userInfo, acl;
        SECURITY_DESCRIPTOR descriptor {};
        SECURITY_ATTRIBUTES attributes {};
        bool valid = false;
    };

    /** Waits for an overlapped operation, or for the stop event, or the time (INFINITE allowed).
        An operation that does not finish is cancelled and its cancellation awaited, so the
        OVERLAPPED and the buffer may go out of scope right after. */
    bool finishIo (HANDLE pipe, OVERLAPPED& overlapped, HANDLE stopEvent, DWORD timeoutMs, DWORD& transferred)
    {
        HANDLE events[2] = { overlapped.hEvent, stopEvent };
        const auto count = stopEvent != nullptr ? 2u : 1u;

        if (::WaitForMultipleObjects (count, events, FALSE, timeoutMs) != WAIT_OBJECT_0)
        {
            ::CancelIoEx (pipe, &overlapped);
            ::GetOverlappedResult (pipe, &overlapped, &transferred, TRUE);
            return false;
        }

        return ::GetOverlappedResult (pipe, &overlapped, &transferred, FALSE) != FALSE;
    }

    /** One overlapped read or write; true when it moved at least one byte. */
    bool transfer (HANDLE pipe, bool reading, void* data, DWORD size, HANDLE ioEvent, HANDLE stopEvent,
                   DWORD timeoutMs, DWORD& moved)
    {
        OVERLAPPED overlapped {};
        overlapped.hEvent = ioEvent;
        ::ResetEvent (ioEvent);
        moved = 0;

        const auto started = reading ? ::ReadFile (pipe, data, size, nullptr, &overlapped)
                                     : ::WriteFile (pipe, data, size, nullptr, &overlapped);

        if (! started && ::GetLastError() != ERROR_IO_PENDING)
            return false;

        return finishIo (pipe, overlapped, stopEvent, timeoutMs, moved) && moved > 0;
    }

    class PipeConnection : public HubBrokerPipe::Connection
    {
    public:
        /** `owned`: a client handle, closed here; otherwise a server instance, disconnected here
            and kept by its slot for the next client. */
        PipeConnection (HANDLE pipeHandle, bool owned, HANDLE stop)
            : pipe (pipeHandle), ownsHandle (owned), stopEvent (stop),
              ioEvent (::CreateEventW (nullptr, TRUE, FALSE, nullptr)) {}

        ~PipeConnection() override
        {
            if (ownsHandle)
                ::CloseHandle (pipe);
            else
                ::DisconnectNamedPipe (pipe);
        }

        bool readExactly (void* data, size_t size, int timeoutMs) override
        {
            return move (true, data, size, timeoutMs);
        }

        bool writeAll (const void* data, size_t size, int timeoutMs) override
        {
            return move (false, const_cast<void*> (data), size, timeoutMs);
        }

        void awaitHangUp (int timeoutMs) override
        {
            // Disconnecting discards what the client has not read yet: wait until it has read the
            // reply and closed its end (the read then fails with a broken pipe).
            const auto end = now() + (juce::uint32) juce::jmax (0, timeoutMs);
            char scratch[256];
            DWORD moved = 0;

            while (ioEvent.isValid()
                   && transfer (pipe, true, scratch, sizeof (scratch), ioEvent.handle, stopEvent, remainingUntil (end), moved))
            {
            }
        }

    private:
        bool move (bool reading, void* data, size_t size, int timeoutMs)
        {
            if (! ioEvent.isValid())
                return false;

            const auto end = now() + (juce::uint32) juce::jmax (0, timeoutMs);
            auto* p = static_cast<char*> (data);

            while (size > 0)
            {
                DWORD moved = 0;
                const auto chunk = (DWORD) juce::jmin (size, (size_t) kBufferBytes);

                if (! transfer (pipe, reading, p, chunk, ioEvent.handle, stopEvent, remainingUntil (end), moved))
                    return false;

                p += moved;
                size -= moved;
            }

            return true;
        }

        const HANDLE pipe;
        const bool ownsHandle;
        const HANDLE stopEvent;
        ScopedHandle ioEvent;
    };

    class PipeServer : public HubBrokerPipe::Server
    {
    public:
        PipeServer (const juce::String& pipeName, int maxConnections, HANDLE firstInstance)
            : path (getPipePath (pipeName)), instances ((size_t) maxConnections),
              stopEvent (::CreateEventW (nullptr, TRUE, FALSE, nullptr))
        {
            instances[0] = firstInstance;
        }

        ~PipeServer() override
        {
            for (auto instance : instances)
                if (instance != nullptr && instance != INVALID_HANDLE_VALUE)
                    ::CloseHandle (instance);
        }

        bool isValid() const        { return stopEvent.isValid() && instances[0] != INVALID_HANDLE_VALUE; }

        std::unique_ptr<HubBrokerPipe::Connection> accept (int slot) override
        {
            if (slot < 0 || slot >= (int) instances.size())
                return nullptr;

            while (! stopped.load())
            {
                const auto instance = getInstance (slot);

                if (instance == INVALID_HANDLE_VALUE)
                {
                    // The system refused another instance (resources): try again shortly.
                    ::WaitForSingleObject (stopEvent.handle, 250);
                    continue;
                }

                ScopedHandle connectEvent (::CreateEventW (nullptr, TRUE, FALSE, nullptr));

                if (! connectEvent.isValid())
                    return nullptr;

                OVERLAPPED overlapped {};
                overlapped.hEvent = connectEvent.handle;
                bool connected = ::ConnectNamedPipe (instance, &overlapped) != FALSE;

                if (! connected)
                {
                    const auto error = ::GetLastError();
                    DWORD unused = 0;

                    if (error == ERROR_PIPE_CONNECTED)
                        connected = true;
                    else if (error == ERROR_IO_PENDING)
                        connected = finishIo (instance, overlapped, stopEvent.handle, INFINITE, unused);
                    else if (error == ERROR_NO_DATA)
                        ::DisconnectNamedPipe (instance);    // a client that came and went already
                }

                if (connected && ! stopped.load())
                    return std::make_unique<PipeConnection> (instance, false, stopEvent.handle);

                if (connected)
                    ::DisconnectNamedPipe (instance);
            }

            return nullptr;
        }

        void stop() override
        {
            stopped = true;
            ::SetEvent (stopEvent.handle);
        }

        static HANDLE createInstance (const juce::String& pipePath, int maxConnections, bool first)
        {
            OwnerOnlySecurity security;

            if (security.get() == nullptr)
                return INVALID_HANDLE_VALUE;

            const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
            const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;

            return ::CreateNamedPipeW (pipePath.toWideCharPointer(), openMode, pipeMode, (DWORD) maxConnections,
                                       kBufferBytes, kBufferBytes, 0, security.get());
        }

    private:
        HANDLE getInstance (int slot)
        {
            // Slot 0 holds the first instance from creation to the end, so the name stays ours.
            auto& instance = instances[(size_t) slot];

            if (instance == nullptr || instance == INVALID_HANDLE_VALUE)
                instance = createInstance (path, (int) instances.size(), false);

            return instance;
        }

        const juce::String path;
        std::vector<HANDLE> instances;     // one per slot; each slot's thread alone touches its entry
        ScopedHandle stopEvent;
        std::atomic<bool> stopped { false };
    };
}

std::unique_ptr<HubBrokerPipe::Server> HubBrokerPipe::createServer (const juce::String& pipeName, int maxConnections)
{
    maxConnections = juce::jlimit (1, PIPE_UNLIMITED_INSTANCES - 1, maxConnections);
    const auto first = PipeServer::createInstance (getPipePath (pipeName), maxConnections, true);

    if (first == INVALID_HANDLE_VALUE)
        return nullptr;

    auto server = std::make_unique<PipeServer> (pipeName, maxConnections, first);
    return server->isValid() ? std::move (server) : nullptr;
}

juce::String HubBrokerPipe::getTransportName()
{
    return "length_prefixed_named_pipe";
}

void HubBrokerPipe::addEndpointMembers (juce::DynamicObject&, const juce::String&)
{
}

juce::String HubBrokerPipe::getEndpoint (const juce::var&, const juce::String& pipeName)
{
    return getPipePath (pipeName);
}

std::unique_ptr<HubBrokerPipe::Connection> HubBrokerPipe::connect (const juce::String& endpoint, juce::int64 serverPid,
                                                                   int timeoutMs, ConnectOutcome& outcome, juce::String& failure)
{
    outcome = ConnectOutcome::notYet;
    failure = "Could not connect to the broker.";

    const auto handle = ::CreateFileW (endpoint.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        // Every instance busy: wait a little for one to free up, then the caller tries again.
        if (::GetLastError() == ERROR_PIPE_BUSY)
            ::WaitNamedPipeW (endpoint.toWideCharPointer(), (DWORD) juce::jlimit (1, 250, timeoutMs));

        return nullptr;
    }

    auto connection = std::make_unique<PipeConnection> (handle, true, nullptr);
    ULONG pid = 0;
    const bool expectedServer = ::GetNamedPipeServerProcessId (handle, &pid) && (juce::int64) pid == serverPid;
    return acceptServer (std::move (connection), expectedServer, outcome, failure);
}

bool HubBrokerPipe::restrictToOwner (const juce::String&)
{
    return true;
}

juce::Array<juce::File> HubBrokerPipe::getPipeFiles (const juce::String&)
{
    return {};
}

void HubBrokerPipe::removeLeftoverPipe (const juce::String&, juce::int64)
{
}
