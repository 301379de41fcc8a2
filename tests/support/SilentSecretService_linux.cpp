/*
 * Starts the silent Secret Service program as a child, passing the call log's path as its only
 * argument. It then reads one line of its standard output to learn the bus address, and kills it
 * again on destruction. expectCurrentTestPassesInChild hands the address, the keyring time limit
 * and the call log path to a child test run through environment variables. getCallsReceivedInChild
 * reads the log back through the same variable inside that child.
 */
#include "support/SilentSecretService.h"
#include "support/WithoutSessionBus.h"
#include "ai/HubCredentialStore.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace
{
    constexpr const char* kCallLogVariable = "ZEVRA_TEST_SILENT_CALL_LOG";
}

SilentSecretService::SilentSecretService()
{
    callLog.getFile().create();

    if (! process.start (juce::StringArray { getProgram().getFullPathName(), callLog.getFile().getFullPathName() },
                         juce::ChildProcess::wantStdOut))
        return;

    // One line, "address=...", once the service owns its name; nothing (end of output) on failure.
    juce::String line;
    char c = 0;

    // Reads one byte at a time up to the first newline, so nothing after the address line is
    // consumed. End of output also ends the loop. Each byte goes through unsigned char so bytes
    // above 127 are not widened as negative values.
    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line << juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

    // Any other line, or none at all, leaves the address empty, and isRunning() then reports
    // false.
    if (line.startsWith ("address="))
        address = line.fromFirstOccurrenceOf ("address=", false, false);
}

SilentSecretService::~SilentSecretService()
{
    // Its bus ends with it (the daemon is told when its parent dies).
    process.kill();
    process.waitForProcessToFinish (5000);
}

void SilentSecretService::expectCurrentTestPassesInChild (int timeLimitMs) const
{
    ASSERT_TRUE (isRunning()) << "the silent Secret Service did not start";
    // A time limit of zero or less is passed as empty text for the time-limit variable instead of
    // a number.
    WithoutSessionBus::expectCurrentTestPassesInChildWith ({
        { "DBUS_SESSION_BUS_ADDRESS", address },
        { HubCredentialStore::timeLimitEnvironmentVariable, timeLimitMs > 0 ? juce::String (timeLimitMs) : juce::String() },
        { kCallLogVariable, getCallLog().getFullPathName() } });
}

juce::String SilentSecretService::getCallsReceivedInChild()
{
    const auto* path = std::getenv (kCallLogVariable);
    // Outside such a child the variable is unset and the result is empty text.
    return path != nullptr ? juce::File (juce::String::fromUTF8 (path)).loadFileAsString() : juce::String();
}

juce::File SilentSecretService::getProgram()
{
    return juce::File (ZEVRA_SILENT_SECRET_SERVICE);
}
