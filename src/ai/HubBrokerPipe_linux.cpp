#include "ai/HubBrokerPipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/eventfd.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{
    juce::uint32 now()      { return juce::Time::getMillisecondCounter(); }

    int remainingUntil (juce::uint32 end)
    {
        const auto t = now();
        return t >= end ? 0 : (int) (end - t);
    }

    bool isOwnerOnlyFolder (const char* path)
    {
        struct stat info {};
        return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
               && (info.st_mode & 077) == 0;
    }

    /** $XDG_RUNTIME_DIR when it is an owner-only folder of this user, else "/tmp/zevra-hub-<uid>",
        made owner-only here; empty when neither can be trusted (someone else owns the /tmp one). */
    juce::String getSocketFolder()
    {
        if (const auto* xdg = std::getenv ("XDG_RUNTIME_DIR"))
            if (xdg[0] == '/' && isOwnerOnlyFolder (xdg))
                return juce::String::fromUTF8 (xdg);

        const auto folder = "/tmp/zevra-hub-" + juce::String ((juce::uint64) ::geteuid());

        if (::mkdir (folder.toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return {};

        struct stat info {};

        // Never a link, never another user's folder; a mode widened by someone with our own rights
        // is narrowed again.
        if (::lstat (folder.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return {};

        if ((info.st_mode & 077) != 0 && ::chmod (folder.toRawUTF8(), 0700) != 0)
            return {};

        return folder;
    }

    juce::String getSocketPath (const juce::String& pipeName)
    {
        const auto folder = getSocketFolder();
        return folder.isEmpty() ? juce::String() : folder + "/" + juce::File::createLegalFileName (pipeName);
    }

    bool makeAddress (const juce::String& path, sockaddr_un& address)
    {
        address = {};
        address.sun_family = AF_UNIX;
        const auto bytes = path.getNumBytesAsUTF8();

        if (path.isEmpty() || bytes >= sizeof (address.sun_path))
            return false;

        std::memcpy (address.sun_path, path.toRawUTF8(), bytes);
        return true;
    }

    bool isOwnSocket (const juce::String& path, bool ownerOnly)
    {
        struct stat info {};
        return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode) && info.st_uid == ::geteuid()
               && (! ownerOnly || (info.st_mode & 077) == 0);
    }

    bool getPeer (int fd, ucred& peer)
    {
        socklen_t length = sizeof (peer);
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof (peer);
    }

    /** Waits for `events` on fd or for the stop descriptor (-1: none). True when fd is ready. */
    bool waitFor (int fd, short events, int stopFd, int timeoutMs)
    {
        const auto end = now() + (juce::uint32) juce::jmax (0, timeoutMs);

        for (;;)
        {
            pollfd fds[2] = { { fd, events, 0 }, { stopFd, POLLIN, 0 } };
            const auto n = ::poll (fds, stopFd >= 0 ? 2 : 1, timeoutMs < 0 ? -1 : remainingUntil (end));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0 || (stopFd >= 0 && (fds[1].revents & POLLIN) != 0))
                return false;

            return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    class SocketConnection : public HubBrokerPipe::Connection
    {
    public:
        SocketConnection (int socketFd, int stop) : fd (socketFd), stopFd (stop) {}
        ~SocketConnection() override   { ::close (fd); }

        bool readExactly (void* data, size_t size, int timeoutMs) override
        {
            return move (true, static_cast<char*> (data), size, timeoutMs);
        }

        bool writeAll (const void* data, size_t size, int timeoutMs) override
        {
            return move (false, static_cast<char*> (const_cast<void*> (data)), size, timeoutMs);
        }

        void awaitHangUp (int) override
        {
            // A closed Unix socket keeps what it already handed to the peer: nothing to wait for.
        }

    private:
        bool move (bool reading, char* p, size_t size, int timeoutMs)
        {
            const auto end = now() + (juce::uint32) juce::jmax (0, timeoutMs);

            while (size > 0)
            {
                if (! waitFor (fd, reading ? POLLIN : POLLOUT, stopFd, remainingUntil (end)))
                    return false;

                const auto n = reading ? ::recv (fd, p, size, MSG_DONTWAIT)
                                       : ::send (fd, p, size, MSG_DONTWAIT | MSG_NOSIGNAL);

                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;

                if (n <= 0)
                    return false;

                p += n;
                size -= (size_t) n;
            }

            return true;
        }

        const int fd, stopFd;
    };

    class SocketServer : public HubBrokerPipe::Server
    {
    public:
        SocketServer (int listening, int stop, juce::String socketPath)
            : listenFd (listening), stopFd (stop), path (std::move (socketPath)) {}

        ~SocketServer() override
        {
            // Only our own socket file is removed, never one that replaced it.
            if (isOwnSocket (path, false))
                ::unlink (path.toRawUTF8());

            ::close (listenFd);
            ::close (stopFd);
        }

        std::unique_ptr<HubBrokerPipe::Connection> accept (int) override
        {
            while (! stopped.load())
            {
                if (! waitFor (listenFd, POLLIN, stopFd, -1))
                    continue;

                const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

                if (fd < 0)
                {
                    // Another slot took it, or the client gave up: wait for the next one.
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                        juce::Thread::sleep (20);

                    continue;
                }

                ucred peer {};

                if (! getPeer (fd, peer) || peer.uid != ::geteuid())
                {
                    ::close (fd);
                    continue;
                }

                return std::make_unique<SocketConnection> (fd, stopFd);
            }

            return nullptr;
        }

        void stop() override
        {
            stopped = true;
            const juce::uint64 one = 1;
            [[maybe_unused]] const auto written = ::write (stopFd, &one, sizeof (one));
        }

    private:
        const int listenFd, stopFd;
        const juce::String path;
        std::atomic<bool> stopped { false };
    };
}

std::unique_ptr<HubBrokerPipe::Server> HubBrokerPipe::createServer (const juce::String& pipeName, int maxConnections)
{
    const auto path = getSocketPath (pipeName);
    sockaddr_un address {};

    if (! makeAddress (path, address))
        return nullptr;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return nullptr;

    // bind never replaces an existing file, so a socket someone else prepared is never used; the
    // owner-only folder keeps everyone else out until the socket's own mode is narrowed.
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        return nullptr;
    }

    const int stopFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    if (::chmod (path.toRawUTF8(), 0600) != 0 || ! isOwnSocket (path, true)
        || ::listen (fd, juce::jmax (4, maxConnections * 4)) != 0 || stopFd < 0)
    {
        if (stopFd >= 0)
            ::close (stopFd);

        ::unlink (path.toRawUTF8());
        ::close (fd);
        return nullptr;
    }

    return std::make_unique<SocketServer> (fd, stopFd, path);
}

juce::String HubBrokerPipe::getTransportName()
{
    return "length_prefixed_unix_socket";
}

void HubBrokerPipe::addEndpointMembers (juce::DynamicObject& descriptor, const juce::String& pipeName)
{
    descriptor.setProperty ("socketPath", getSocketPath (pipeName));
}

juce::String HubBrokerPipe::getEndpoint (const juce::var& descriptor, const juce::String& pipeName)
{
    const auto path = descriptor.getProperty ("socketPath", {}).toString();

    if (! path.startsWithChar ('/') || ! path.endsWith ("/" + pipeName) || path.contains ("/../"))
        return {};

    return path;
}

std::unique_ptr<HubBrokerPipe::Connection> HubBrokerPipe::connect (const juce::String& endpoint, juce::int64 serverPid,
                                                                   int timeoutMs, ConnectOutcome& outcome, juce::String& failure)
{
    outcome = ConnectOutcome::notYet;
    failure = "Could not connect to the broker.";
    sockaddr_un address {};

    if (! makeAddress (endpoint, address))
    {
        outcome = ConnectOutcome::refused;
        return nullptr;
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return nullptr;

    auto connection = std::make_unique<SocketConnection> (fd, -1);

    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        // A full backlog refuses at once on a non-blocking Unix socket: that is "not yet" too.
        if (errno != EINPROGRESS || ! waitFor (fd, POLLOUT, -1, timeoutMs))
            return nullptr;

        int error = 0;
        socklen_t length = sizeof (error);

        if (::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return nullptr;
    }

    ucred peer {};
    const bool expectedServer = getPeer (fd, peer) && peer.uid == ::geteuid() && (juce::int64) peer.pid == serverPid;
    return acceptServer (std::move (connection), expectedServer, outcome, failure);
}

bool HubBrokerPipe::restrictToOwner (const juce::String& pipeName)
{
    const auto path = getSocketPath (pipeName);

    if (! isOwnSocket (path, false))
        return false;

    ::chmod (path.toRawUTF8(), 0600);
    return isOwnSocket (path, true);
}

juce::Array<juce::File> HubBrokerPipe::getPipeFiles (const juce::String& pipeName)
{
    const auto path = getSocketPath (pipeName);

    if (path.isEmpty())
        return {};

    return { juce::File (path) };
}

void HubBrokerPipe::removeLeftoverPipe (const juce::String& pipeName, juce::int64 ownerPid)
{
    // Only names of the broker's own grammar: the text comes from a file.
    const juce::String prefix ("zevra_hub_ai_");
    const auto suffix = pipeName.substring (prefix.length());

    if (! pipeName.startsWith (prefix) || suffix.length() != 32 || ! suffix.containsOnly ("0123456789abcdef"))
        return;

    if (ownerPid <= 0 || ownerPid > 0x7fffffff || ownerPid == (juce::int64) ::getpid())
        return;

    // The hub that made it must be gone; a process we may not signal still exists.
    if (::kill ((pid_t) ownerPid, 0) == 0 || errno != ESRCH)
        return;

    const auto path = getSocketPath (pipeName);

    if (isOwnSocket (path, false))
        ::unlink (path.toRawUTF8());
}
