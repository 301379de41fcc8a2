/*
 * Holds the community content in a vertical viewport and the profile wizard as an overlay of the
 * same size, switching visibility between the two, and carries out the content's actions that
 * leave the page. The content's e-mail callback is the static openContactEmail, which builds a
 * mailto address and passes it to the replaceable launchUrl. Draft review reads the count from the
 * draft service and may pass the drafts folder to the replaceable revealFolder. resized sizes the
 * content to the width beside the scroll bar, at least as tall as both its preferred height and
 * the page.
 */
#include "community/CommunityPage.h"

#include "widgets/HubContact.h"
#include "widgets/HubLookAndFeel.h"
#include "widgets/HubMailDrafts.h"

// Default: passes the address text, query included, to the mail-drafts singleton.
std::function<void (const juce::URL&)> CommunityPage::launchUrl = [] (const juce::URL& url)
{
    HubMailDrafts::getInstance()->open (url.toString (false));
};

std::function<void (const juce::File&)> CommunityPage::revealFolder = [] (const juce::File& folder)
{
    folder.revealToUser();
};

CommunityPage::CommunityPage (CreatorProfileStore& profileStore, PublishingJobService& drafts,
                              std::function<void()> onOpenLibrary)
    : draftService (drafts),
      experience (&CommunityPage::openContactEmail,
                  [this] { openProfileWizard(); },
                  [this] { reviewLocalDrafts(); },
                  std::move (onOpenLibrary)),
      wizard (profileStore)
{
    // false: the content is a member of this page, so the viewport must not delete it.
    viewport.setViewedComponent (&experience, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (6);
    viewport.setTitle ("Community page");
    addAndMakeVisible (viewport);

    // Closing the wizard brings the viewport back; it takes focus only when it is actually on
    // screen.
    wizard.onClose = [this]
    {
        wizard.setVisible (false);
        viewport.setVisible (true);
        if (viewport.isShowing())
            viewport.grabKeyboardFocus();
    };
    addChildComponent (wizard);
}

CommunityPage::~CommunityPage()
{
    viewport.setViewedComponent (nullptr, false);
}

void CommunityPage::openProfileWizard()
{
    JUCE_ASSERT_MESSAGE_THREAD
    viewport.setVisible (false);
    wizard.setVisible (true);
    // Lays out again so the newly visible wizard has current bounds before it takes focus.
    resized();

    // Focus can only go to what is on screen; a page not yet shown keeps none.
    if (wizard.isShowing())
        wizard.grabKeyboardFocus();
}

void CommunityPage::reviewLocalDrafts()
{
    const auto count = draftService.getDraftCount();

    // One draft and several drafts get singular and plural wording; zero gets a hint instead, and
    // the first button is then just OK.
    const auto message = count > 0
        ? juce::String (count) + (count == 1 ? " private local draft is" : " private local drafts are")
              + " saved on this computer. Nothing is uploaded or public. The DAW source WAV remains untouched.\n\n"
                "The draft folder can be opened for owner-controlled export or deletion."
        : juce::String ("No local preview drafts have been saved yet. After a successful WAV render, use Prepare Preview in ZEVRA Hub from the DAW.");

    // The weak reference lets the modal callback notice a page deleted while the box was still
    // open.
    juce::WeakReference<CommunityPage> page (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Local Preview Drafts", message,
                                        count > 0 ? "Open Draft Folder" : "OK", "Close", nullptr,
                                        juce::ModalCallbackFunction::create ([page, count] (int result)
                                        {
                                            // Result 1 is the first button; with no drafts that
                                            // button is only OK, so the count check stops a
                                            // reveal.
                                            if (page == nullptr || result != 1 || count <= 0)
                                                return;

                                            if (revealFolder)
                                                revealFolder (page->draftService.getDraftsFolder());
                                        }));
}

juce::String CommunityPage::makeContactEmailAddress (const juce::String& subject, const juce::String& body)
{
    // Subject and body are escaped, so spaces, '&' and '=' in them cannot break the query.
    return "mailto:" + juce::String (hub::makerContactAddress)
         + "?subject=" + juce::URL::addEscapeChars (subject, true, true)
         + "&body=" + juce::URL::addEscapeChars (body, true, true);
}

void CommunityPage::openContactEmail (const juce::String& subject, const juce::String& body)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Unparsed, so the mail program receives exactly the escaped text (a parsed URL would drop
    // the "=" of an empty subject or body).
    if (launchUrl)
        launchUrl (juce::URL::createWithoutParsing (makeContactEmailAddress (subject, body)));
}

void CommunityPage::setLibraryActionState (const juce::String& label, const juce::String& description)
{
    JUCE_ASSERT_MESSAGE_THREAD
    experience.setLibraryActionState (label, description);
}

void CommunityPage::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgMain);
}

void CommunityPage::resized()
{
    viewport.setBounds (getLocalBounds());
    wizard.setBounds (getLocalBounds());

    // The scroll bar's thickness is always taken off the width; the height is at least the page's,
    // so the content fills the viewport even when it needs less.
    const auto contentWidth = juce::jmax (0, getWidth() - viewport.getScrollBarThickness());
    experience.setSize (contentWidth, juce::jmax (experience.getPreferredHeight (contentWidth), getHeight()));
}
