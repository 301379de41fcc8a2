#include "support/SilentSecretService.h"

SilentSecretService::SilentSecretService()
{
    callLog.getFile().create();

    if (! process.start (juce::StringArray { getProgram().getFullPathName(), callLog.getFile().getFullPathName() },
                         juce::ChildProcess::wantStdOut))
        return;

    // One line, "address=...", once the service owns its name; nothing (end of output) on failure.
    juce::String line;
    char c = 0;

    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line << juce::String::charToString ((juce::juce_wchar) (unsigned char) c);

    if (line.startsWith ("address="))
        address = line.fromFirstOccurrenceOf ("address=", false, false);
}

SilentSecretService::~SilentSecretService()
{
    // Its bus ends with it (the daemon is told when its parent dies).
    process.kill();
    process.waitForProcessToFinish (5000);
}

juce::StringArray SilentSecretService::getCallsReceived() const
{
    juce::StringArray lines;
    lines.addLines (callLog.getFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

juce::File SilentSecretService::getProgram()
{
    return juce::File (ZEVRA_SILENT_SECRET_SERVICE);
}
