/*
 * Implements the mail-draft singleton. open copies the current systemOpener and the worker's alive
 * flag into a job on the worker thread. If the opener is empty or returns false, the job posts
 * back to the message thread, which shows the box only while the alive flag is still set; if the
 * worker refuses the job, the box appears at once. getAddress and getSubject take a draft apart
 * for that box.
 */
#include "widgets/HubMailDrafts.h"

#include "platform/HubDesktop.h"

JUCE_IMPLEMENT_SINGLETON (HubMailDrafts)

std::function<bool (const juce::String&)> HubMailDrafts::systemOpener = &HubDesktop::openMailDraft;

HubMailDrafts::HubMailDrafts() = default;

HubMailDrafts::~HubMailDrafts()
{
    // The worker is stopped before the singleton pointer is cleared.
    workers.stopAll();
    clearSingletonInstance();
}

void HubMailDrafts::open (const juce::String& mailtoAddress)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto alive = workers.getAliveFlag();
    auto opener = systemOpener;

    const auto launched = workers.launch ([mailtoAddress, alive, opener]
    {
        if (opener != nullptr && opener (mailtoAddress))
            return;

        juce::MessageManager::callAsync ([mailtoAddress, alive]
        {
            if (*alive)
                showNoMailProgramBox (mailtoAddress);
        });
    });

    // When the worker takes no job, the box is shown at once on this, the message thread.
    if (! launched)
        showNoMailProgramBox (mailtoAddress);
}

juce::String HubMailDrafts::getAddress (const juce::String& mailtoAddress)
{
    // The prefix is matched ignoring case. For example, "mailto:user@host?subject=Hi" gives
    // "user@host"; without a "mailto:" prefix the result is empty.
    return juce::URL::removeEscapeChars (mailtoAddress.fromFirstOccurrenceOf ("mailto:", false, true)
                                                      .upToFirstOccurrenceOf ("?", false, false));
}

juce::String HubMailDrafts::getSubject (const juce::String& mailtoAddress)
{
    juce::StringArray fields;
    // Field names are compared ignoring case, and the first "subject" field wins. For example,
    // "?cc=x&subject=A%20B" gives "A B"; with no "?" the subject is empty.
    fields.addTokens (mailtoAddress.fromFirstOccurrenceOf ("?", false, false), "&", {});

    for (const auto& field : fields)
        if (field.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase ("subject"))
            return juce::URL::removeEscapeChars (field.fromFirstOccurrenceOf ("=", false, false));

    return {};
}

void HubMailDrafts::showNoMailProgramBox (const juce::String& mailtoAddress)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto address = getAddress (mailtoAddress);
    const auto subject = getSubject (mailtoAddress);

    juce::String message;
    message << "No mail program could open this e-mail. Write to the address below"
            << (subject.isNotEmpty() ? " with this subject" : "") << " from the mail program or web mail you use.\n\n"
            << "To: " << address;

    if (subject.isNotEmpty())
        message << "\nSubject: " << subject;

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, noMailProgramTitle, message,
                                        copyAddressButton, "Close", nullptr,
                                        juce::ModalCallbackFunction::create ([address] (int result)
                                        {
                                            // Result 1 is the first button, "Copy Address".
                                            // "Close" or dismissing the box leaves the clipboard
                                            // untouched.
                                            if (result == 1)
                                                juce::SystemClipboard::copyTextToClipboard (address);
                                        }));
}
