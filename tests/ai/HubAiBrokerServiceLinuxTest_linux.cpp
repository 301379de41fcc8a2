// On Linux the broker's pipe is two FIFOs in /tmp and its token lies in a file: both must be the
// user's alone from the moment they exist, whatever the umask.

#include <sys/stat.h>
#include <unistd.h>

#include "ai/BrokerTestSupport.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"

namespace
{
    struct Mode { bool exists = false; mode_t type = 0; mode_t permissions = 0; uid_t owner = 0; };

    Mode modeOf (const juce::File& file)
    {
        struct stat info {};
        Mode m;

        if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        {
            m.exists = true;
            m.type = info.st_mode & S_IFMT;
            m.permissions = info.st_mode & 07777;
            m.owner = info.st_uid;
        }

        return m;
    }

}

TEST_F (BrokerFixture, PipeDescriptorAndRuntimeFolderAreOwnerOnlyEvenWithAPermissiveUmask)
{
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

    const auto fifos = HubBrokerPipe::getPipeFiles (descriptor.pipeName);
    ASSERT_EQ (fifos.size(), 2);
    EXPECT_EQ (fifos[0].getFullPathName(), "/tmp/" + descriptor.pipeName + "_in");
    EXPECT_EQ (fifos[1].getFullPathName(), "/tmp/" + descriptor.pipeName + "_out");

    for (const auto& fifo : fifos)
    {
        const auto m = modeOf (fifo);
        EXPECT_TRUE (m.exists) << fifo.getFullPathName();
        EXPECT_EQ (m.type, (mode_t) S_IFIFO) << fifo.getFullPathName();
        EXPECT_EQ (m.permissions, (mode_t) 0600) << fifo.getFullPathName() << " mode " << std::oct << m.permissions;
        EXPECT_EQ (m.owner, ::geteuid());
    }

    // The hardening is an operation of the service: on the live instance it reports success.
    EXPECT_TRUE (broker->hardenPosixPipePermissions());

    // Every recycled instance is made the same way.
    ::umask (0);
    EXPECT_TRUE (send ("broker.health").ok);
    ASSERT_TRUE (waitForReady());
    ::umask (previous);

    for (const auto& fifo : fifos)
        EXPECT_EQ (modeOf (fifo).permissions, (mode_t) 0600) << fifo.getFullPathName();

    EXPECT_EQ (modeOf (HubAiBrokerService::getDescriptorFile()).permissions, (mode_t) 0600);

    broker->stop();

    for (const auto& fifo : fifos)
        EXPECT_FALSE (modeOf (fifo).exists) << fifo.getFullPathName() << " left behind";
}

TEST_F (BrokerFixture, NeverReusesFifosSomeoneElsePrepared)
{
    startBroker();
    const auto descriptor = readDescriptor();
    broker->stop();

    // Pretend an attacker learnt the name and set a trap with world-writable FIFOs; the broker
    // must not open them. (A restart picks a new random name anyway, so test the pipe layer.)
    const auto base = "/tmp/" + descriptor.pipeName;
    ASSERT_EQ (::mkfifo ((base + "_in").toRawUTF8(), 0666), 0);
    ::chmod ((base + "_in").toRawUTF8(), 0666);

    juce::NamedPipe pipe;
    EXPECT_FALSE (HubBrokerPipe::createServerPipe (pipe, descriptor.pipeName));
    EXPECT_FALSE (juce::File (base + "_out").exists()) << "nothing half-made is left";

    ::unlink ((base + "_in").toRawUTF8());
    EXPECT_TRUE (HubBrokerPipe::createServerPipe (pipe, descriptor.pipeName));
    EXPECT_TRUE (HubBrokerPipe::restrictToOwner (descriptor.pipeName));
    pipe.close();
    EXPECT_FALSE (juce::File (base + "_in").exists());
}

TEST_F (BrokerFixture, StartRemovesTheFifosOfAHubThatDiedButNotOfALiveOne)
{
    // Descriptors as a hub killed by a signal leaves them: its FIFOs are still in /tmp.
    struct Case { const char* what; juce::int64 pid; bool removed; };
    const Case cases[] = {
        { "a process that no longer exists", 2147483000, true },
        { "a process that is alive", (juce::int64) ::getppid(), false },
    };

    for (const auto& c : cases)
    {
        const auto pipeName = "zevra_hub_ai_" + HubBrokerProtocol::generateSecureTokenHex (16);
        const auto fifos = HubBrokerPipe::getPipeFiles (pipeName);

        for (const auto& fifo : fifos)
            ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

        auto* stale = new juce::DynamicObject();
        stale->setProperty ("version", 2);
        stale->setProperty ("transport", "length_prefixed_named_pipe");
        stale->setProperty ("pipeName", pipeName);
        stale->setProperty ("token", juce::String::repeatedString ("ab", 32));
        stale->setProperty ("pid", c.pid);
        stale->setProperty ("startedAt", "2026-12-12T10:00:00.000+00:00");
        const auto descriptor = HubAiBrokerService::getDescriptorFile();
        ASSERT_TRUE (descriptor.getParentDirectory().createDirectory());
        ASSERT_TRUE (descriptor.replaceWithText (juce::JSON::toString (juce::var (stale))));

        startBroker();
        EXPECT_NE (readDescriptor().pipeName, pipeName);

        for (const auto& fifo : fifos)
            EXPECT_EQ (fifo.exists(), ! c.removed) << c.what << ": " << fifo.getFullPathName();

        broker->stop();

        for (const auto& fifo : fifos)
            ::unlink (fifo.getFullPathName().toRawUTF8());
    }
}
