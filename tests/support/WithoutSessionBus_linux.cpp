/*
 * Reruns the current gtest case in a child copy of the test executable, with a filter naming only
 * that case, after changing this process's environment so the child inherits the changes. The
 * parent's values are saved first and put back right after the child starts, so later tests see
 * the environment as it was. A flag variable set only around the start lets the child recognise
 * itself through isChild. Values are put back through the same helper, so a variable that was
 * empty before ends unset.
 */
#include "support/WithoutSessionBus.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <iostream>

namespace
{
    constexpr const char* kChildFlag = "ZEVRA_TEST_NO_SESSION_BUS_CHILD";

    juce::String environmentValue (const char* name)
    {
        const auto* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    // Sets the variable, or unsets it when the value is empty; used both to apply the changes and
    // to put the saved values back.
    void restore (const char* name, const juce::String& value)
    {
        if (value.isNotEmpty())
            ::setenv (name, value.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }
}

namespace WithoutSessionBus
{
    bool isChild()
    {
        return std::getenv (kChildFlag) != nullptr;
    }

    void expectCurrentTestPassesInChild()
    {
        expectCurrentTestPassesInChildWith ({ { "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zevra-no-bus" },
                                              { "DISPLAY", {} } });
    }

    void expectCurrentTestPassesInChildWith (const Environment& changes)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // For suite AboutPage and case X this gives --gtest_filter=AboutPage.X, so the child runs
        // just this one test.
        const juce::String filter = juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

        Environment previous;

        for (const auto& change : changes)
        {
            // Saved before it changes, so the loop after the child starts can undo every change.
            previous.emplace_back (change.first, environmentValue (change.first.toRawUTF8()));
            restore (change.first.toRawUTF8(), change.second);
        }

        ::setenv (kChildFlag, "1", 1);

        juce::ChildProcess child;
        // The child takes the environment as it is at this moment, which is why the flag and
        // changes are set just before and undone just after.
        const bool started = child.start (juce::StringArray { self.getFullPathName(), filter });

        ::unsetenv (kChildFlag);

        for (const auto& p : previous)
            restore (p.first.toRawUTF8(), p.second);

        // Checked only after the environment has been put back, so a failed start cannot leave the
        // changes behind for later tests.
        ASSERT_TRUE (started);
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;

        // Times the child printed for the log ("[destroyed mid-job] ...", not gtest's "[ RUN ]").
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.startsWithChar ('[') && ! line.startsWith ("[ ") && ! line.startsWith ("[=") && ! line.startsWith ("[-"))
                std::cout << line << std::endl;
        // gtest also exits with 0 when the filter matches nothing, so the summary line is what
        // proves the single test ran and passed.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}
