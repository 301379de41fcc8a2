#include "platform/HubDesktop.h"

#include <windows.h>
#include <shellapi.h>

juce::String HubDesktop::getRevealLabel()                      { return "Show in Explorer"; }
bool HubDesktop::canRunWindowsPrograms()                       { return true; }
juce::String HubDesktop::getWindowsProgramsUnavailableMessage() { return {}; }

bool HubDesktop::startWindowsProgram (const juce::File& executable)
{
    return executable.existsAsFile() && executable.startAsProcess();
}

bool HubDesktop::openMailDraft (const juce::String& mailtoAddress)
{
    if (! mailtoAddress.startsWithIgnoreCase ("mailto:"))
        return false;

    // The shell may hand the address to COM objects: this thread needs an apartment of its own.
    const auto com = CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    // No shell dialog when nothing is associated: the hub says so itself, with the address to copy.
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = mailtoAddress.toWideCharPointer();
    info.nShow = SW_SHOWNORMAL;
    const auto opened = ShellExecuteExW (&info) != FALSE;

    if (SUCCEEDED (com))
        CoUninitialize();

    return opened;
}
