#include "support/JuceAssertionFailures.h"

#include <gtest/gtest.h>
#include <cstdio>

JuceAssertionFailures::JuceAssertionFailures()
    : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

JuceAssertionFailures::~JuceAssertionFailures()
{
    if (juce::Logger::getCurrentLogger() == this)
        juce::Logger::setCurrentLogger (previous);
}

bool JuceAssertionFailures::isAssertionLine (const juce::String& message)
{
    return message.startsWith ("JUCE Assertion failure");
}

void JuceAssertionFailures::logMessage (const juce::String& message)
{
    if (isAssertionLine (message))
        ADD_FAILURE() << message.toStdString()
                      << " (a JUCE assertion: the framework or our code was used against its contract)";

    // Printed here rather than handed on: the system's debug output is invisible under ctest on
    // Windows, and another logger could only be reached by swapping the current one, which other
    // threads may be logging through.
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
}
