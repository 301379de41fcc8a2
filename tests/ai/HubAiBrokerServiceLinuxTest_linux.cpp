// On Linux the broker listens on a Unix socket in the user's runtime folder and its token lies in
// a file: both must be the user's alone from the moment they exist, whatever the umask.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>

#include "ai/BrokerTestSupport.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"

namespace
{
    // This is a snapshot of one path. exists stays false when lstat fails.
    struct Mode { bool exists = false; mode_t type = 0; mode_t permissions = 0; uid_t owner = 0; };

    Mode modeOf (const juce::File& file)
    {
        struct stat info {};
        Mode m;

        // lstat reports a symlink as a link rather than what it points to.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            m.exists = true;
            m.type = info.st_mode & S_IFMT;
            // The mask keeps the setuid, setgid and sticky bits, so any of them set fails the
            // exact 0600 and 0700 checks.
            m.permissions = info.st_mode & 07777;
            m.owner = info.st_uid;
        }

        return m;
    }

}

TEST_F (BrokerFixture, PipeDescriptorAndRuntimeFolderAreOwnerOnlyEvenWithAPermissiveUmask)
{
    // With umask 0, any file or folder created without an explicit mode would be open to everyone.
    // It is restored only after the descriptor has been read.
    const auto previous = ::umask (0);
    startBroker();
    const auto descriptor = readDescriptor();
    ::umask (previous);

    const auto descriptorMode = modeOf (HubAiBrokerService::getDescriptorFile());
    EXPECT_EQ (descriptorMode.type, (mode_t) S_IFREG);
    EXPECT_EQ (descriptorMode.permissions, (mode_t) 0600) << std::oct << descriptorMode.permissions;

    const auto runtimeMode = modeOf (HubAiBrokerService::getDescriptorFile().getParentDirectory());
    EXPECT_EQ (runtimeMode.type, (mode_t) S_IFDIR);
    EXPECT_EQ (runtimeMode.permissions, (mode_t) 0700) << std::oct << runtimeMode.permissions;

    // Exactly one socket file must exist for the pipe name, at the path the descriptor gives.
    const auto sockets = HubBrokerPipe::getPipeFiles (descriptor.pipeName);
    ASSERT_EQ (sockets.size(), 1);
    const auto socket = sockets[0];
    EXPECT_EQ (socket.getFullPathName(), descriptor.endpoint) << "the descriptor's socketPath";
    EXPECT_EQ (socket.getFileName(), descriptor.pipeName);

    const auto socketMode = modeOf (socket);
    EXPECT_EQ (socketMode.type, (mode_t) S_IFSOCK) << socket.getFullPathName();
    EXPECT_EQ (socketMode.permissions, (mode_t) 0600) << std::oct << socketMode.permissions;
    EXPECT_EQ (socketMode.owner, ::geteuid());

    const auto folderMode = modeOf (socket.getParentDirectory());
    EXPECT_EQ (folderMode.type, (mode_t) S_IFDIR);
    // Only the group and other bits must be clear here; the owner bits are not checked.
    EXPECT_EQ (folderMode.permissions & 077, (mode_t) 0) << std::oct << folderMode.permissions;
    EXPECT_EQ (folderMode.owner, ::geteuid());

    // The hardening is an operation of the service: on the live socket it reports success.
    EXPECT_TRUE (broker->hardenPosixPipePermissions());
    EXPECT_TRUE (send ("broker.health").ok);

    broker->stop();
    // Stopping must remove the socket file.
    EXPECT_FALSE (modeOf (socket).exists) << socket.getFullPathName() << " left behind";
}

TEST_F (BrokerFixture, NeverUsesASocketFileSomeoneElsePrepared)
{
    startBroker();
    const auto descriptor = readDescriptor();
    // Stopping first frees the name, so the socket bound below is the only one at that path.
    broker->stop();

    // Pretend someone learnt the name and bound a socket of their own there first; the server must
    // refuse the name rather than replace or share it, and leave that file alone.
    const auto path = HubBrokerPipe::getPipeFiles (descriptor.pipeName)[0].getFullPathName();
    const int trap = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The zero-initialised address keeps sun_path terminated even when the path is cut at its last
    // byte.
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    ASSERT_EQ (::bind (trap, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    // The server must refuse a path already bound by another socket and leave that file in place.
    EXPECT_EQ (HubBrokerPipe::createServer (descriptor.pipeName, 4), nullptr);
    EXPECT_EQ (modeOf (juce::File (path)).type, (mode_t) S_IFSOCK) << "the prepared socket was removed";

    ::close (trap);
    ::unlink (path.toRawUTF8());
    // Once the path is gone, the same name works again, and dropping the server removes its file.
    auto server = HubBrokerPipe::createServer (descriptor.pipeName, 4);
    EXPECT_NE (server, nullptr);
    EXPECT_TRUE (HubBrokerPipe::restrictToOwner (descriptor.pipeName));
    server.reset();
    EXPECT_FALSE (juce::File (path).exists());
}

TEST_F (BrokerFixture, StartRemovesTheSocketOfAHubThatDiedButNotOfALiveOne)
{
    // Descriptors as a hub killed by a signal leaves them: its socket file is still there.
    struct Case { const char* what; juce::int64 pid; bool removed; };
    const Case cases[] = {
        { "a process that no longer exists", 2147483000, true },
        { "a process that is alive", (juce::int64) ::getppid(), false },
    };

    for (const auto& c : cases)
    {
        // A fresh random name each round keeps the two leftover sockets apart.
        const auto pipeName = "zevra_hub_ai_" + HubBrokerProtocol::generateSecureTokenHex (16);
        const auto leftovers = HubBrokerPipe::getPipeFiles (pipeName);
        ASSERT_EQ (leftovers.size(), 1);
        const int dead = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, leftovers[0].getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        // The socket is bound and then closed without unlinking, leaving a socket file with no
        // listener behind it.
        ASSERT_EQ (::bind (dead, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (dead);

        auto* stale = new juce::DynamicObject();
        stale->setProperty ("version", 2);
        stale->setProperty ("transport", "length_prefixed_named_pipe");
        stale->setProperty ("pipeName", pipeName);
        stale->setProperty ("token", juce::String::repeatedString ("ab", 32));
        // The pid decides the case. The second case uses the test's parent process, which stays
        // alive while the test runs.
        stale->setProperty ("pid", c.pid);
        stale->setProperty ("startedAt", "2026-12-12T10:00:00.000+00:00");
        const auto descriptor = HubAiBrokerService::getDescriptorFile();
        ASSERT_TRUE (descriptor.getParentDirectory().createDirectory());
        ASSERT_TRUE (descriptor.replaceWithText (juce::JSON::toString (juce::var (stale))));

        startBroker();
        // The new broker must never take over the stale descriptor's pipe name.
        EXPECT_NE (readDescriptor().pipeName, pipeName);

        // The leftover socket is removed only when its recorded process is not alive.
        EXPECT_EQ (leftovers[0].exists(), ! c.removed) << c.what << ": " << leftovers[0].getFullPathName();

        // Stopping and unlinking clears this round's files before the next round.
        broker->stop();
        ::unlink (leftovers[0].getFullPathName().toRawUTF8());
    }
}
