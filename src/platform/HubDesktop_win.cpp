#include "platform/HubDesktop.h"

juce::String HubDesktop::getRevealLabel()                      { return "Show in Explorer"; }
bool HubDesktop::canRunWindowsPrograms()                       { return true; }
juce::String HubDesktop::getWindowsProgramsUnavailableMessage() { return {}; }

bool HubDesktop::startWindowsProgram (const juce::File& executable)
{
    return executable.existsAsFile() && executable.startAsProcess();
}
