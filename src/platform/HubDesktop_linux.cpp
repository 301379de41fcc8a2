#include "platform/HubDesktop.h"

#include <unistd.h>

namespace
{
    /** The first executable "wine" on the PATH, or an empty file. */
    juce::File findWine()
    {
        juce::StringArray folders;
        folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});

        for (const auto& folder : folders)
        {
            if (! juce::File::isAbsolutePath (folder))
                continue;

            const auto candidate = juce::File (folder).getChildFile ("wine");

            if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }
}

juce::String HubDesktop::getRevealLabel() { return "Show in File Manager"; }

bool HubDesktop::canRunWindowsPrograms() { return findWine() != juce::File(); }

juce::String HubDesktop::getWindowsProgramsUnavailableMessage()
{
    return "Wine is needed to run Windows programs on Linux.";
}

bool HubDesktop::startWindowsProgram (const juce::File& executable)
{
    const auto wine = findWine();

    if (! executable.existsAsFile() || wine == juce::File())
        return false;

    // Arguments go to exec directly, so no shell ever reads the path; output is discarded.
    juce::ChildProcess process;
    return process.start (juce::StringArray { wine.getFullPathName(), executable.getFullPathName() }, 0);
}
