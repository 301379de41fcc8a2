#pragma once

#include <juce_core/juce_core.h>

/**
    The operating-system side of the broker's pipe, beside juce::NamedPipe.

    Windows: the pipe lives in the \\.\pipe\ namespace with the platform's default security;
    nothing here changes it.
    Linux: juce::NamedPipe turns a relative name into the two FIFOs "/tmp/<name>_in" and
    "/tmp/<name>_out", which it would create readable by everyone. The FIFOs are created here
    owner-only before JUCE opens them, so there is no moment at which another user could open one.

    Any thread.
*/
struct HubBrokerPipe
{
    /** Creates a fresh server instance of the pipe; false when a pipe (or a file of its FIFOs'
        names) already exists or nothing could be created. */
    static bool createServerPipe (juce::NamedPipe& pipe, const juce::String& pipeName);

    /** Makes the pipe owner-only (Linux: both FIFOs 0600, checked to be FIFOs owned by this user);
        true on Windows, where nothing is done. */
    static bool restrictToOwner (const juce::String& pipeName);

    /** Names the pipe instance now behind the name (Linux: the FIFOs' inode numbers; empty when
        absent). A client compares it before and after talking to notice that the instance it used
        was torn down and replaced. Always empty on Windows, where a client stays connected to
        one instance and notices its end as a failed read. */
    static juce::String getInstanceIdentity (const juce::String& pipeName);

    /** True where one pipe read returns what one write on the other end delivered, as far as it
        fits (Windows byte-mode pipes); false where a read waits for every byte it asks for
        (JUCE's POSIX FIFOs). Clients choose their reply reading by it. */
    static bool readsDeliverWholeWrites();

    /** After a hub died without stopping its broker (a crash, SIGTERM), its FIFOs stay in /tmp.
        Removes the two FIFOs of `pipeName` when they are this user's and the process `ownerPid`
        named in the stale descriptor no longer exists. Nothing to do on Windows, where a pipe
        ends with its process. */
    static void removeLeftoverPipe (const juce::String& pipeName, juce::int64 ownerPid);

    /** The files that carry the pipe (Linux: the two FIFOs; Windows: none). */
    static juce::Array<juce::File> getPipeFiles (const juce::String& pipeName);

    /**
        Lets the broker's thread sleep until a client has written something. JUCE's POSIX server
        read waits for data by waking every 30 ms for as long as its time-out runs, which keeps an
        idle hub busy all day; on Linux wait() instead blocks in one poll on the server's FIFO and
        on a wake-up pipe, for at most the time-out (the idle instance is still recycled when it
        runs out). On Windows, where the framework's read waits without waking, wait() returns
        true at once.

        wait() runs on the broker's thread; wake() on any thread, and it holds until the next
        wait() has seen it.
    */
    class IdleWait
    {
    public:
        IdleWait();
        ~IdleWait();

        /** True once the server pipe has data to read; false when the time ran out, it was woken
            or the pipe failed. */
        bool wait (juce::NamedPipe& serverPipe, const juce::String& pipeName, int timeoutMs);
        void wake();

    private:
        int wakeRead = -1, wakeWrite = -1;
        JUCE_DECLARE_NON_COPYABLE (IdleWait)
    };
};
