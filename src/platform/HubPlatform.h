#pragma once

#include <juce_core/juce_core.h>

/**
    The few operating-system services the hub needs beyond JUCE. Services call these instead of
    OS functions; HubPlatform_win.cpp and HubPlatform_linux.cpp implement them.

    Every function is safe to call from any thread and never throws.
*/
struct HubPlatform
{
    /** The per-user roaming application-data folder (Windows: %APPDATA%; Linux: ~/.config). */
    static juce::File getRoamingAppDataFolder();

    /** The per-user local application-data folder (Windows: %LOCALAPPDATA%;
        Linux: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share). */
    static juce::File getLocalAppDataFolder();

    /** True when the path exists and is a symbolic link or (on Windows) any reparse point,
        such as a junction. Attributes that cannot be read count as "not a link". */
    static bool isLinkOrReparsePoint (const juce::File& path);

    /** True when the platform's file names differ by case (Linux); false on Windows. */
    static bool fileNamesAreCaseSensitive();

    /** Fills the buffer from the operating system's cryptographic generator.
        Returns false (and leaves the buffer zeroed) when the generator fails. */
    static bool fillSecureRandom (void* destination, size_t numBytes);

    /** The id of the running process. */
    static juce::uint32 getCurrentProcessId();

    /** Restricts a file (0600) or folder (0700) to its owner where the platform has such
        modes; Windows keeps its inherited per-user security and answers true. */
    static bool restrictToOwner (const juce::File& path);

    /** Puts a complete, closed temporary file in the place of `target` so that a power cut leaves
        either the old file or the whole new one, never a renamed but empty file: the temporary
        file's data reaches the disk before the rename, and the rename itself is made durable
        (Linux: fsync, rename, fsync of the folder; Windows: FlushFileBuffers, then MoveFileEx
        with MOVEFILE_WRITE_THROUGH, retried briefly while another program holds the target).
        Returns false, leaving the target as it was, when the data cannot be flushed or the rename
        fails; the temporary file is then left for the caller to remove. */
    static bool replaceFileDurably (const juce::File& temporary, const juce::File& target);

    /** Overwrites memory in a way the optimiser may not remove (for keys and tokens). */
    static void secureZero (void* data, size_t numBytes) noexcept;

    /** Shows a line of the application log where a developer watching the program looks: the
        terminal it was started from (Linux, only when standard error is one), the debugger's
        output (Windows). */
    static void echoLogLine (const juce::String& line);

    /** Makes large blocks go back to the system as soon as they are freed. Linux: glibc's
        threshold for giving a block its own mapping rises to the size of the largest block freed
        so far, after which blocks of that size (a picture decoded at its file's size) come from a
        thread's heap and stay resident when freed; a fixed threshold keeps them out of the heaps.
        Windows: nothing (the heap does this itself). Call once at start, before threads run. */
    static void returnLargeBlocksWhenFreed() noexcept;

    /** True when the session names a message bus that can be reached without having one started
        (Linux: DBUS_SESSION_BUS_ADDRESS, or the per-user socket in XDG_RUNTIME_DIR). With none,
        GIO "autolaunches" a bus daemon through dbus-launch, one that outlives the hub and that
        nothing else in the session would use. Windows: false (there is no such bus). */
    static bool sessionBusIsNamed();

    /** Creates the framework's desktop object; call once on the message thread, before anything
        else uses it. Linux: as it is created the framework runs the desktop's settings tool to
        read the theme, and with no session bus that tool would have a bus daemon autolaunched;
        it is then given its settings from memory for that one run. */
    static void createFrameworkDesktop();
};
