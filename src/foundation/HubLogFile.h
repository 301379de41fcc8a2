#pragma once

#include "foundation/HubDataPaths.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    The application log as a file a user can send: every line given to juce::Logger::writeToLog
    while this logger is installed is appended, with its time, to "hub.log" in the hub data
    folder. The file stays small: once a line would take it past the limit it becomes
    "hub.previous.log" (replacing the one before) and a new "hub.log" begins, so at most two
    files are kept. Each line is also echoed (HubPlatform::echoLogLine: the terminal the hub was
    started from, the debugger on Windows).

    Lines never carry secrets by design; as a second guard anything shaped like an OpenAI key
    ("sk-" and 16 or more key characters) or a bearer credential is replaced by "[redacted]"
    before it is written or echoed.

    Line breaks inside a message become blanks, so text from outside cannot forge lines.

    The log is not written through a link or reparse point (hubSecurity's trusted ancestry);
    when the file cannot be opened the lines are still echoed.

    logMessage is safe to call from any thread.
*/
class HubLogFile : public juce::Logger
{
public:
    static constexpr const char* fileName = hubDataPaths::logFile;
    static constexpr const char* previousFileName = hubDataPaths::previousLogFile;
    static constexpr juce::int64 defaultLimitBytes = 1024 * 1024;

    using Echo = std::function<void (const juce::String&)>;

    explicit HubLogFile (const juce::File& folder, juce::int64 limitBytes = defaultLimitBytes, Echo echo = {});
    ~HubLogFile() override;

    void logMessage (const juce::String& message) override;

    juce::File getFile() const       { return folder.getChildFile (fileName); }

    /** The line with key-shaped and bearer-credential text replaced by "[redacted]". */
    static juce::String redactSecrets (const juce::String& line);

private:
    bool openLocked (bool mayRotate = true);
    void rotateLocked();

    const juce::File folder;
    const juce::int64 limitBytes;
    const Echo echo;

    juce::CriticalSection lock;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool openFailed = false;

    JUCE_DECLARE_NON_COPYABLE (HubLogFile)
};
