/*
 * Keeps one hub per user and profile on Linux through a named local socket. claim() tries to bind
 * a listening socket under an abstract name built from the user id and a hash of the profile
 * folder; whoever binds first is the running instance and starts a background thread that accepts
 * connections and calls the callback for each caller of the same user. A later start finds the
 * name taken, connects, checks that the peer is its own user, and writes one line. The destructor
 * wakes the thread's poll by shutting the socket down, then stops the thread and closes the
 * socket.
 */
#include "platform/HubInstanceGuard.h"
#include "platform/HubPlatform.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>
#include <cstring>

namespace
{
    /** An abstract socket name for this user and this profile: it vanishes with the process, so a
        crashed hub never leaves a stale lock behind. */
    juce::String makeSocketName()
    {
        const auto profile = HubPlatform::getRoamingAppDataFolder().getFullPathName();
        return "zevra-hub-" + juce::String ((int) ::getuid()) + "-"
             + juce::String::toHexString (profile.hashCode64());
    }

    socklen_t fillAddress (sockaddr_un& address, const juce::String& name)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        const auto* raw = name.toRawUTF8();
        // The first byte of sun_path stays zero, which makes the name abstract; the cap of two
        // bytes less than sun_path leaves room for that byte, so an over-long name is cut short
        // rather than overflowing.
        const auto length = juce::jmin ((size_t) std::strlen (raw), sizeof (address.sun_path) - 2);
        std::memcpy (address.sun_path + 1, raw, length);
        // Abstract names are not terminated, so the length counts only the leading zero and the
        // name's bytes; any trailing zero bytes would become part of the name.
        return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);
    }

    bool peerIsSameUser (int fd)
    {
        ucred credentials {};
        socklen_t size = sizeof (credentials);
        // SO_PEERCRED gives the user id of the process at the other end; when it cannot be read
        // the peer counts as a stranger.
        return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
            && credentials.uid == ::getuid();
    }
}

struct HubInstanceGuard::Impl : private juce::Thread
{
    Impl() : juce::Thread ("ZEVRA Hub instance guard") {}

    ~Impl() override
    {
        signalThreadShouldExit();

        // Wakes the listening thread's poll, which otherwise waits for a client without end.
        if (listener >= 0)
            ::shutdown (listener, SHUT_RDWR);

        // Waits up to 2000 ms for run() to see the exit flag after the shutdown has woken its
        // poll.
        stopThread (2000);

        if (listener >= 0)
            ::close (listener);
    }

    bool claim (std::function<void()> callback)
    {
        onAnotherStart = std::move (callback);
        const auto name = makeSocketName();

        sockaddr_un address;
        const auto length = fillAddress (address, name);

        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listener < 0)
            return true;

        // bind fails when another process already holds the name, which is how a running instance
        // is detected.
        if (::bind (listener, (sockaddr*) &address, length) == 0 && ::listen (listener, 4) == 0)
        {
            startThread();
            return true;
        }

        ::close (listener);
        listener = -1;

        // Returns false only when a running hub of this user was actually told; a failed connect,
        // a foreign owner or a failed write lets this start run (true).
        return ! askRunningInstanceToRaise (address, length);
    }

private:
    static bool askRunningInstanceToRaise (const sockaddr_un& address, socklen_t length)
    {
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        bool asked = false;

        // Only a hub of our own user counts; someone squatting on the name does not stop us.
        if (::connect (fd, (const sockaddr*) &address, length) == 0 && peerIsSameUser (fd))
            asked = ::write (fd, "raise\n", 6) == 6;

        ::close (fd);
        return asked;
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd waiting { listener, POLLIN, 0 };

            // With no timeout the poll waits until a client arrives or the socket is shut down;
            // errors and interruptions just loop back to the exit check.
            if (::poll (&waiting, 1, -1) <= 0)
                continue;

            const auto client = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

            if (client < 0)
                continue;

            // The callback runs here, on the guard's thread, once per accepted caller of the same
            // user.
            if (peerIsSameUser (client) && onAnotherStart != nullptr)
                onAnotherStart();

            ::close (client);
        }
    }

    int listener = -1;
    std::function<void()> onAnotherStart;
};

bool HubInstanceGuard::frameworkHandlesSingleInstance() { return false; }

HubInstanceGuard::HubInstanceGuard() : impl (std::make_unique<Impl>()) {}
HubInstanceGuard::~HubInstanceGuard() = default;

bool HubInstanceGuard::claim (std::function<void()> onAnotherStart)
{
    return impl->claim (std::move (onAnotherStart));
}
