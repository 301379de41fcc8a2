#include "ai/HubBrokerPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace
{
    // Where juce::NamedPipe puts the FIFOs of a relative pipe name.
    juce::String getFifoBase (const juce::String& pipeName)
    {
        return "/tmp/" + juce::File::createLegalFileName (pipeName);
    }

    bool isOwnerOnlyFifo (const juce::String& path)
    {
        struct stat info {};

        return ::lstat (path.toRawUTF8(), &info) == 0
               && S_ISFIFO (info.st_mode)
               && info.st_uid == ::geteuid()
               && (info.st_mode & 077) == 0;
    }
}

bool HubBrokerPipe::createServerPipe (juce::NamedPipe& pipe, const juce::String& pipeName)
{
    const auto base = getFifoBase (pipeName);
    const auto in = base + "_in", out = base + "_out";

    // mkfifo never widens the mode it is given, whatever the umask. Only names that did not
    // exist are accepted: a FIFO that someone else prepared is never reused.
    if (::mkfifo (in.toRawUTF8(), 0600) != 0)
        return false;

    if (::mkfifo (out.toRawUTF8(), 0600) != 0)
    {
        ::unlink (in.toRawUTF8());
        return false;
    }

    // JUCE accepts the existing FIFOs, opens them and removes them when the pipe closes.
    if (! pipe.createNewPipe (pipeName, false))
    {
        // JUCE normally removes them itself; never remove a file that is no longer ours.
        for (const auto& path : { in, out })
            if (isOwnerOnlyFifo (path))
                ::unlink (path.toRawUTF8());

        return false;
    }

    return true;
}

bool HubBrokerPipe::restrictToOwner (const juce::String& pipeName)
{
    const auto base = getFifoBase (pipeName);
    bool ok = true;

    for (const auto& path : { base + "_in", base + "_out" })
    {
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISFIFO (info.st_mode) || info.st_uid != ::geteuid())
        {
            ok = false;
            continue;
        }

        ::chmod (path.toRawUTF8(), 0600);
        ok = isOwnerOnlyFifo (path) && ok;
    }

    return ok;
}

juce::Array<juce::File> HubBrokerPipe::getPipeFiles (const juce::String& pipeName)
{
    const auto base = getFifoBase (pipeName);
    return { juce::File (base + "_in"), juce::File (base + "_out") };
}

juce::String HubBrokerPipe::getInstanceIdentity (const juce::String& pipeName)
{
    const auto base = getFifoBase (pipeName);
    struct stat in {}, out {};

    if (::lstat ((base + "_in").toRawUTF8(), &in) != 0 || ::lstat ((base + "_out").toRawUTF8(), &out) != 0)
        return {};

    return juce::String ((juce::uint64) in.st_dev) + ":" + juce::String ((juce::uint64) in.st_ino)
           + ":" + juce::String ((juce::uint64) out.st_ino);
}

bool HubBrokerPipe::readsDeliverWholeWrites()
{
    return false;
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

    // The hub that made them must be gone; a process we may not signal still exists.
    if (::kill ((pid_t) ownerPid, 0) == 0 || errno != ESRCH)
        return;

    const auto base = getFifoBase (pipeName);

    for (const auto& path : { base + "_in", base + "_out" })
    {
        struct stat info {};

        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode) && info.st_uid == ::geteuid())
            ::unlink (path.toRawUTF8());
    }
}

//==============================================================================
HubBrokerPipe::IdleWait::IdleWait()
{
    int ends[2] = { -1, -1 };

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
}

HubBrokerPipe::IdleWait::~IdleWait()
{
    for (auto fd : { wakeRead, wakeWrite })
        if (fd >= 0)
            ::close (fd);
}

bool HubBrokerPipe::IdleWait::wait (juce::NamedPipe& serverPipe, const juce::String& pipeName, int timeoutMs)
{
    if (wakeRead < 0)
        return true;   // no wake-up pipe: leave the waiting to the framework's read

    // A read of nothing opens the server's end of the FIFO (read-write, so it always has a
    // writer): bytes a client writes stay in it even after the descriptor below is closed.
    char none = 0;
    serverPipe.read (&none, 0, 0);

    const auto fifo = ::open ((getFifoBase (pipeName) + "_in").toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fifo < 0)
        return false;

    pollfd waits[2] = { { fifo, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
    int ready = -1;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    do
        ready = ::poll (waits, 2, (int) (deadline - juce::jmin (deadline, juce::Time::getMillisecondCounter())));
    while (ready < 0 && errno == EINTR);

    ::close (fifo);

    if (ready <= 0 || (waits[1].revents & POLLIN) != 0)
    {
        char drained[16];
        while (::read (wakeRead, drained, sizeof (drained)) > 0) {}
        return false;
    }

    return (waits[0].revents & POLLIN) != 0;
}

void HubBrokerPipe::IdleWait::wake()
{
    if (wakeWrite >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (wakeWrite, &byte, 1);
    }
}
