#pragma once

// Linux only: runs a test again in a child process whose session bus is not the test command's
// (none at all, or one the test brings), so Secret Service calls meet that bus instead. The test
// body checks isChild() to tell the two runs apart.

#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace WithoutSessionBus
{
    /** True inside the child that expectCurrentTestPassesInChild started. */
    bool isChild();

    /** Runs the current test in a child whose bus address leads nowhere (and without DISPLAY, so
        no bus is launched for it either), and expects that run to pass. */
    void expectCurrentTestPassesInChild();

    /** Name and value of an environment variable for the child; an empty value removes it. */
    using Environment = std::vector<std::pair<juce::String, juce::String>>;

    /** Runs the current test in a child with these changes to the environment, and expects that
        run to pass. */
    void expectCurrentTestPassesInChildWith (const Environment& changes);
}
