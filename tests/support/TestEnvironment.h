#pragma once

#include <juce_core/juce_core.h>
#include <functional>

/** Per-process isolation and small helpers shared by every test file. */
namespace TestEnvironment
{
    /** Points HOME (and the XDG folders) at a fresh temporary folder for this process. On Windows,
        where the user folders do not follow HOME, it also clears the hub's folders in the user
        profile, but only when ZEVRA_TEST_ISOLATE=1 says the profile is a throw-away one; without
        it the process must not run (false). Also sends JUCE's log lines to stdout there. */
    bool prepareProcess();

    /** Removes the temporary HOME unless ZEVRA_KEEP_TEST_HOME is set. */
    void cleanUpProcess();

    /** The temporary HOME of this process. */
    juce::File getHome();

    /** Runs the message loop until the predicate holds or the time runs out; returns the predicate. */
    bool runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs = 10000);

    /** Destroys an owner (runs the function) and prints how long that took, under the label, on
        stdout: the bound an owner states for stopping its background jobs is shown in the log,
        never asserted (the machine's load would make such an assertion flaky). Returns the time
        in milliseconds. */
    double measureDestruction (const juce::String& label, const std::function<void()>& destroy);

    /** Path of the repository's source tree (for committed fixtures). On Windows under Wine the
        Unix path is reached through Wine's Z: drive. */
    juce::File getRepoFolder();

    /** True when this Windows program runs under Wine (always false elsewhere). Tests of what
        Wine cannot do skip themselves with a message saying so. */
    bool isRunningUnderWine();

    /** Empty when this process can put windows on the desktop, else the reason it cannot. The
        Windows suite runs under Wine's null graphics driver (no X server for each test), where a
        window on the desktop crashes inside JUCE; "app.wine_window_smoke" shows the real window
        there instead. Tests that add a component to the desktop begin with
        ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS(). Off-screen components and snapshots work everywhere. */
    juce::String whyNoDesktopWindows();

    /** True when any file below the folder (up to 10 MiB each) holds the text: a secret written
        anywhere it must not be. */
    bool anyFileContains (const juce::File& folder, const juce::String& text);

    /** Maps a path of the build machine to this process's view of it: unchanged on Linux, through
        Wine's Z: drive on Windows ("/work/x" becomes "Z:\\work\\x"). */
    juce::File fromBuildMachinePath (const juce::String& path);
}

#define ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS() \
    if (const auto zevraNoWindowsReason = TestEnvironment::whyNoDesktopWindows(); zevraNoWindowsReason.isNotEmpty()) \
        GTEST_SKIP() << zevraNoWindowsReason

/** A fresh folder inside the process's temporary HOME, deleted when the object goes. */
class ScopedTempFolder
{
public:
    explicit ScopedTempFolder (const juce::String& prefix = "tmp");
    ~ScopedTempFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};
