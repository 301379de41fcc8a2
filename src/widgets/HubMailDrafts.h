#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/HubWorkerThreads.h"

#include <functional>

/**
    Opens the hub's "mailto:" drafts (the About page's feedback link, the community page's e-mail
    buttons) in the user's mail program. Handing a draft over can wait on the system, so it runs on
    a worker thread of this object. When the system cannot open it (no mail program, or the
    opener fails), one plain box says so and shows the address and the subject; "Copy Address"
    puts the address on the clipboard.

    One instance serves the whole program and is deleted at shutdown with the framework's other
    singletons, stopping its worker first. Use it on the message thread.
*/
class HubMailDrafts : private juce::DeletedAtShutdown
{
public:
    HubMailDrafts();
    ~HubMailDrafts() override;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (HubMailDrafts)

    /** Opens the draft, or shows the box when the system cannot. */
    void open (const juce::String& mailtoAddress);

    /** How the system opens a draft (HubDesktop::openMailDraft unless a test replaces it). Called
        on the worker thread; true when a mail program has the draft. */
    static std::function<bool (const juce::String&)> systemOpener;

    /** The box shown when no mail program took the draft. */
    static void showNoMailProgramBox (const juce::String& mailtoAddress);

    /** The address and the decoded subject of a "mailto:" draft. */
    static juce::String getAddress (const juce::String& mailtoAddress);
    static juce::String getSubject (const juce::String& mailtoAddress);

    static constexpr const char* noMailProgramTitle = "No Mail Program";
    static constexpr const char* copyAddressButton = "Copy Address";

private:
    HubWorkerThreads workers { "ZEVRA Hub mail draft" };

    JUCE_DECLARE_NON_COPYABLE (HubMailDrafts)
};
