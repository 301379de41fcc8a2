#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <cstdlib>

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
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    testHome = base.getNonexistentChildFile ("zevra-test-home-", "", false);
    testHome.createDirectory();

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
