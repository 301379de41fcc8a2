#include "support/TestEnvironment.h"
#include "platform/HubPlatform.h"

#include <juce_events/juce_events.h>
#include <cstdlib>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/stat.h>
#endif

namespace
{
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
        _putenv_s (name, "");
       #else
        ::unsetenv (name);
       #endif
    }
}

void TestEnvironment::prepareProcess()
{
    // Many test processes start at the same moment: the name must be claimed in one step, or two
    // of them could share a HOME and the first to finish would delete the other's files.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);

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
    unsetEnvironment ("XDG_DATA_HOME");
    unsetEnvironment ("XDG_CONFIG_HOME");
}

void TestEnvironment::cleanUpProcess()
{
    if (std::getenv ("ZEVRA_KEEP_TEST_HOME") == nullptr && testHome.isDirectory())
        testHome.deleteRecursively (false);
}

juce::File TestEnvironment::getHome()
{
    return testHome;
}

bool TestEnvironment::runMessageLoopUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return predicate();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

juce::File TestEnvironment::getRepoFolder()
{
    return juce::File (ZEVRA_REPO_DIR);
}

ScopedTempFolder::ScopedTempFolder (const juce::String& prefix)
{
    auto parent = testHome.isDirectory() ? testHome : juce::File::getSpecialLocation (juce::File::tempDirectory);
    folder = parent.getChildFile ("scratch").getNonexistentChildFile (prefix + "-", "", false);
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively (false);
}
