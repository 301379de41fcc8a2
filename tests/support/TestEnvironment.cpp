/*
 * Gives each test process its own newly made temporary HOME, claimed by creating the directory in
 * one step, and clears the XDG overrides so per-user files land below it. cleanUpProcess removes
 * that folder again. prepareProcess must run first: testHome stays an empty File until then, and
 * getHome and ScopedTempFolder read it. On Windows it first wipes the hub's profile folders, only
 * when isolation is confirmed, and sends JUCE's log to stdout. The rest are helpers: a polled
 * message loop with a deadline, timing of a destructor, Wine detection and mapping build-machine
 * paths through Wine's Z: drive.
 */
#include "support/TestEnvironment.h"

#include <iostream>

#include "platform/HubPlatform.h"

#include <juce_events/juce_events.h>
#include <cstdio>
#include <cstdlib>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

namespace
{
    // Shared by getHome, cleanUpProcess and ScopedTempFolder, and stays the default File until
    // prepareProcess claims a folder.
    juce::File testHome;

    void setEnvironment (const char* name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name, value.toRawUTF8());
       #else
        ::setenv (name, value.toRawUTF8(), 1);
       #endif
    }

    void unsetEnvironment (const char* name)
    {
       #if JUCE_WINDOWS
        // With an empty value _putenv_s removes the variable, so the same call serves for
        // unsetting.
        _putenv_s (name, "");
       #else
        ::unsetenv (name);
       #endif
    }

   #if JUCE_WINDOWS
    /** JUCE logs through OutputDebugString on Windows, which nobody sees under Wine or ctest. */
    class StdoutLogger : public juce::Logger
    {
    public:
        void logMessage (const juce::String& message) override
        {
            // Each message gets its own newline and is flushed at once, so it shows up immediately
            // in the captured output.
            std::fputs ((message + "\n").toRawUTF8(), stdout);
            std::fflush (stdout);
        }
    };

    StdoutLogger stdoutLogger;

    /** On Windows the user folders come from the user's profile, not from HOME, so every test
        process in the throw-away prefix starts by removing what an earlier process left there. */
    bool prepareWindowsProfile()
    {
        const auto* isolate = std::getenv ("ZEVRA_TEST_ISOLATE");

        // Only the exact value "1" allows the wipe; an unset variable or any other value refuses
        // to run.
        if (isolate == nullptr || juce::String (isolate) != "1")
        {
            std::fputs ("These tests write into the user's application-data folders (ZEVRA Hub, ZEVRA).\n"
                        "Run them in a throw-away Wine prefix through scripts/run-windows-tests.sh, or set\n"
                        "ZEVRA_TEST_ISOLATE=1 on a throw-away Windows account to let each test wipe them.\n", stderr);
            return false;
        }

        const auto roaming = HubPlatform::getRoamingAppDataFolder();
        const auto local = HubPlatform::getLocalAppDataFolder();

        for (const auto& folder : { roaming.getChildFile ("ZEVRA Hub"), local.getChildFile ("ZEVRA") })
        {
            // A test may have left a link here: remove the link, never what it points at.
            if (HubPlatform::isLinkOrReparsePoint (folder))
                ::RemoveDirectoryW (folder.getFullPathName().toWideCharPointer());
            else if (folder.exists())
                folder.deleteRecursively (false);

            // Checked after the removal attempt, so a folder or link that could not be removed
            // stops the process.
            if (folder.exists())
            {
                std::fprintf (stderr, "Could not clear %s before the test\n", folder.getFullPathName().toRawUTF8());
                return false;
            }
        }

        // A test may have removed the profile folders themselves.
        roaming.createDirectory();
        local.createDirectory();
        // The logger is installed only once the wipe succeeded, and cleanUpProcess detaches it.
        juce::Logger::setCurrentLogger (&stdoutLogger);
        return true;
    }
   #endif
}

bool TestEnvironment::prepareProcess()
{
   #if JUCE_WINDOWS
    if (! prepareWindowsProfile())
        return false;
   #endif

    // Many test processes start at the same moment: the name must be claimed in one step, or two
    // of them could share a HOME and the first to finish would delete the other's files.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // Up to 100 attempts. Each name joins the process id and a random 64-bit value in hex. mkdir
    // and CreateDirectoryW fail when the name already exists, so a name is taken only by the
    // process that created it. The loop ends at the first success, and the 0700 mode keeps the
    // folder private to the owner.
    for (int attempt = 0; attempt < 100 && testHome == juce::File(); ++attempt)
    {
        const auto candidate = base.getChildFile ("zevra-test-home-"
                                                  + juce::String ((int) HubPlatform::getCurrentProcessId()) + "-"
                                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
       #if JUCE_WINDOWS
        if (::CreateDirectoryW (candidate.getFullPathName().toWideCharPointer(), nullptr))
       #else
        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
       #endif
            testHome = candidate;
    }

    setEnvironment ("HOME", testHome.getFullPathName());
    // Unsetting XDG_DATA_HOME and XDG_CONFIG_HOME makes the XDG defaults fall back to folders
    // under the new HOME.
    unsetEnvironment ("XDG_DATA_HOME");
    unsetEnvironment ("XDG_CONFIG_HOME");
    return true;
}

void TestEnvironment::cleanUpProcess()
{
   #if JUCE_WINDOWS
    // Detaches the logger only while it is still this file's one, leaving a logger set elsewhere
    // alone.
    if (juce::Logger::getCurrentLogger() == &stdoutLogger)
        juce::Logger::setCurrentLogger (nullptr);
   #endif

    // Setting ZEVRA_KEEP_TEST_HOME to any value, even an empty one, keeps the folder for
    // inspection.
    if (std::getenv ("ZEVRA_KEEP_TEST_HOME") == nullptr && testHome.isDirectory())
        testHome.deleteRecursively (false);
}

juce::File TestEnvironment::getHome()
{
    return testHome;
}

bool TestEnvironment::runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    // The predicate is checked once more after the deadline passes, so a condition that became
    // true during the last slice still counts.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return predicate();

        // Each pass dispatches messages for at most 5 ms before the predicate is polled again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

double TestEnvironment::measureDestruction (const juce::String& label, const std::function<void()>& destroy)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    destroy();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    std::cout << "[destroyed mid-job] " << label << ": the destructor returned after "
              << juce::String (elapsed, 1) << " ms" << std::endl;
    return elapsed;
}

juce::File TestEnvironment::getRepoFolder()
{
    return fromBuildMachinePath (ZEVRA_REPO_DIR);
}

bool TestEnvironment::isRunningUnderWine()
{
   #if JUCE_WINDOWS
    // wine_get_version is exported only by Wine's ntdll, so finding it tells Wine apart from real
    // Windows.
    if (auto* ntdll = ::GetModuleHandleW (L"ntdll.dll"))
        return ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
   #endif
    return false;
}

juce::String TestEnvironment::whyNoDesktopWindows()
{
    if (isRunningUnderWine())
        return "windows on the desktop need Wine's X11 driver and an X server; this suite runs with the null driver (app.wine_window_smoke covers the real window)";

    return {};
}

bool TestEnvironment::anyFileContains (const juce::File& folder, const juce::String& text)
{
    // Searches recursively over files only. Files of 10 MiB or more are skipped instead of loaded,
    // so they never count as a match.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (entry.getFile().getSize() < 10 * 1024 * 1024 && entry.getFile().loadFileAsString().contains (text))
            return true;

    return false;
}

juce::File TestEnvironment::fromBuildMachinePath (const juce::String& path)
{
   #if JUCE_WINDOWS
    // Only paths starting with '/' are rewritten; relative and drive-letter paths pass through
    // unchanged.
    if (path.startsWithChar ('/'))
        return juce::File ("Z:" + path.replaceCharacter ('/', '\\'));
   #endif
    return juce::File (path);
}

ScopedTempFolder::ScopedTempFolder (const juce::String& prefix)
{
    // Falls back to the system temp folder when no test HOME was claimed.
    auto parent = testHome.isDirectory() ? testHome : juce::File::getSpecialLocation (juce::File::tempDirectory);
    // With the default prefix the name becomes "tmp-" plus whatever suffix makes it unused.
    // createDirectory also creates the missing "scratch" parent.
    folder = parent.getChildFile ("scratch").getNonexistentChildFile (prefix + "-", "", false);
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    // Passing false means links inside the folder are removed without touching what they point at.
    folder.deleteRecursively (false);
}
