#pragma once

#include <juce_core/juce_core.h>

/**
    How the desktop shows files and starts the Windows programs the hub installs. On Windows the
    system's file browser is Explorer and installed products start directly; the Linux port names
    its file manager and starts products through Wine when Wine is on the PATH.

    Every function is safe to call from any thread.
*/
struct HubDesktop
{
    /** The words of the menu item and link that reveal a file ("Show in Explorer" on Windows). */
    static juce::String getRevealLabel();

    /** True when this computer can start the hub's installed Windows programs. */
    static bool canRunWindowsPrograms();

    /** Starts an installed Windows executable without arguments; false when it did not start. */
    static bool startWindowsProgram (const juce::File& executable);

    /** The one sentence shown when canRunWindowsPrograms is false (empty on Windows). */
    static juce::String getWindowsProgramsUnavailableMessage();

    /** Hands a "mailto:" draft to the system's mail program. False when the system has none for
        it or its opener fails; whatever the opener prints goes nowhere. May wait for the opener
        (a few seconds at most, less when the calling juce::Thread is asked to exit): call it on a
        worker thread. */
    static bool openMailDraft (const juce::String& mailtoAddress);
};
