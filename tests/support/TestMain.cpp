// Every test process runs in its own temporary HOME, so settings, hub folders and the Products
// root land in a throw-away folder and never in a real user's profile.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

    TestEnvironment::prepareProcess();

    // With an application factory set, JUCE's X11 layer installs its error handler and enables
    // threads; without it the first X error under a bare Xvfb ends the process.
    juce::JUCEApplicationBase::createInstance = &createNoApplication;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    TestEnvironment::cleanUpProcess();
    return result;
}
