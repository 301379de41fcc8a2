#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <juce_events/juce_events.h>

#include "support/JuceAssertionFailures.h"

#include <thread>

// The harness itself: an assertion anywhere in a test process must fail the test that runs.
TEST (JuceAssertionFailures, AnAssertionOnAnyThreadFailsTheRunningTest)
{
   #if ! JUCE_DEBUG
    GTEST_SKIP() << "assertions are compiled out of this Release tree";
   #endif

    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");

    // The contract check of a message-thread-only function, broken from another thread.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (std::thread ([] { JUCE_ASSERT_MESSAGE_THREAD; }).join(),
                                            "JUCE Assertion failure");
}

TEST (JuceAssertionFailures, OtherLinesAreOnlyPrinted)
{
    juce::Logger::writeToLog ("JUCE is mentioned here, but nothing failed");
    EXPECT_FALSE (JuceAssertionFailures::isAssertionLine ("JUCE is mentioned here, but nothing failed"));
    EXPECT_TRUE (JuceAssertionFailures::isAssertionLine ("JUCE Assertion failure in juce_String.cpp:338"));
}
