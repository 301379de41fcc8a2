// Every test process runs in its own temporary HOME, so settings, hub folders and the Products
// root land in a throw-away folder and never in a real user's profile. On Windows the profile
// folders do not follow HOME: there each process runs in a throw-away Wine prefix and starts by
// clearing the hub's folders in it (TestEnvironment::prepareProcess).

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/JuceAssertionFailures.h"
#include "support/TestEnvironment.h"

namespace
{
    juce::JUCEApplicationBase* createNoApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Discovery only lists names: no folders, no JUCE.
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    if (! TestEnvironment::prepareProcess())
        return 2;

    // With an application factory set, JUCE's X11 layer installs its error handler and enables
    // threads; without it the first X error under a bare Xvfb ends the process.
    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        JuceAssertionFailures assertionsFailTests;
        result = RUN_ALL_TESTS();
    }

    TestEnvironment::cleanUpProcess();
    return result;
}
