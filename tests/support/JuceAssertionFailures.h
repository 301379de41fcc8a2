#pragma once

#include <juce_core/juce_core.h>

/**
    Turns every JUCE assertion into a failed test.

    In the Debug trees that build the tests, juce::logAssertion is compiled with
    JUCE_LOG_ASSERTIONS, so a failed jassert (in the framework or in our code,
    JUCE_ASSERT_MESSAGE_THREAD included) reaches the current juce::Logger as
    "JUCE Assertion failure in <file>:<line>" instead of only being printed. While installed, this
    logger records such a line as a failure of the test that is running (from whichever thread
    asserted) and prints every line on standard error.

    Made and destroyed on the message thread, around RUN_ALL_TESTS. A test that installs a logger of
    its own takes the lines for its lifetime; it should pass them on to the one it replaced.
*/
class JuceAssertionFailures  : public juce::Logger
{
public:
    JuceAssertionFailures();
    ~JuceAssertionFailures() override;

    /** True for the line JUCE logs when an assertion fails. */
    static bool isAssertionLine (const juce::String& message);

private:
    void logMessage (const juce::String& message) override;

    juce::Logger* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (JuceAssertionFailures)
};
