/*
 * Checks the community page's layout table and its buttons' texts, colours and actions. Recorder
 * builds a CommunityExperience whose four callbacks (email with a subject, profile wizard, drafts,
 * library) record subjects or bump counters, so a click shows which action ran. Expected
 * rectangles come from two layouts split at a content width of 760: two columns at page widths of
 * 808 and above, one column below.
 */
#include <gtest/gtest.h>

#include "community/CommunityExperience.h"
#include "community/CommunityFeaturedTrack.h"
#include "community/CommunityHero.h"
#include "community/CommunityParticipation.h"
#include "community/CommunityResource.h"
#include "community/CommunitySpotlight.h"
#include "community/CommunityTestSupport.h"

using namespace communityTest;

namespace
{
    struct Recorder
    {
        juce::StringArray emails;
        int wizard = 0, drafts = 0, library = 0;

        // The callbacks capture this, so the Recorder must outlive the experience and stay at the
        // same address. Assigning {} to it later resets the fields those callbacks still write to.
        std::unique_ptr<CommunityExperience> make()
        {
            return std::make_unique<CommunityExperience> (
                [this] (const juce::String& subject, const juce::String&) { emails.add (subject); },
                [this] { ++wizard; }, [this] { ++drafts; }, [this] { ++library; });
        }
    };

    using R = juce::Rectangle<int>;
}

TEST (CommunityExperience, CardsSitWhereTheLayoutTableSaysAtBothSidesOfTheColumnLimit)
{
    Recorder recorder;
    auto experience = recorder.make();

    struct Case { int width; R hero, featured, producer, artist, participation; };
    // Margins of 24 on each side leave c = width - 48. Two columns split c less a 14-pixel gap:
    // (760 - 14)/2 = 373, with the second column at 24 + 373 + 14 = 411; at c = 886 the values are
    // 436 and 474. In one column the cards grow taller and stack lower. At width 30, c clamps to 0
    // while positions and heights keep their one-column values.
    const Case cases[] = {
        // 808: two columns, c = 760
        { 808, { 24, 20, 760, 330 }, { 24, 374, 760, 280 }, { 24, 710, 373, 430 }, { 411, 710, 373, 430 }, { 24, 1164, 760, 178 } },
        // 807: one column, c = 759
        { 807, { 24, 20, 759, 530 }, { 24, 574, 759, 455 }, { 24, 1085, 759, 550 }, { 24, 1649, 759, 550 }, { 24, 2223, 759, 260 } },
        // the page's usual width inside a 1100 window (940 less the scroll bar): c = 886, odd split
        { 934, { 24, 20, 886, 330 }, { 24, 374, 886, 280 }, { 24, 710, 436, 430 }, { 474, 710, 436, 430 }, { 24, 1164, 886, 178 } },
        // narrower than the margins: nothing goes negative
        { 30, { 24, 20, 0, 530 }, { 24, 574, 0, 455 }, { 24, 1085, 0, 550 }, { 24, 1649, 0, 550 }, { 24, 2223, 0, 260 } },
    };

    for (const auto& c : cases)
    {
        // Sizing to the preferred height keeps every card inside the component.
        experience->setSize (c.width, experience->getPreferredHeight (c.width));
        EXPECT_EQ (experience->getHero().getBounds(), c.hero) << c.width;
        EXPECT_EQ (experience->getFeaturedTrack().getBounds(), c.featured) << c.width;
        EXPECT_EQ (experience->getProducerSpotlight().getBounds(), c.producer) << c.width;
        EXPECT_EQ (experience->getArtistSpotlight().getBounds(), c.artist) << c.width;
        EXPECT_EQ (experience->getParticipation().getBounds(), c.participation) << c.width;
    }
}

TEST (CommunityExperience, ResourceCardsFillTwoColumnsWideAndOneNarrow)
{
    Recorder recorder;
    auto experience = recorder.make();
    ASSERT_EQ (experience->getNumResources(), 6);

    struct Case { int width; R cards[6]; };
    // Wide layouts place two 180-high cards per row, rows 194 apart (180 plus a 14 gap). Narrow
    // layouts stack one card per row with the same step.
    const Case cases[] = {
        { 808, { { 24, 1398, 373, 180 }, { 411, 1398, 373, 180 }, { 24, 1592, 373, 180 },
                 { 411, 1592, 373, 180 }, { 24, 1786, 373, 180 }, { 411, 1786, 373, 180 } } },
        { 807, { { 24, 2539, 759, 180 }, { 24, 2733, 759, 180 }, { 24, 2927, 759, 180 },
                 { 24, 3121, 759, 180 }, { 24, 3315, 759, 180 }, { 24, 3509, 759, 180 } } },
    };

    for (const auto& c : cases)
    {
        experience->setSize (c.width, experience->getPreferredHeight (c.width));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (experience->getResource (i).getBounds(), c.cards[i]) << "width " << c.width << ", card " << i;

        // 64 pixels remain below the last card for the footer line.
        EXPECT_EQ (experience->getHeight() - experience->getResource (5).getBottom(), 64) << c.width;
    }

    // computeLayout is static and returns the table without a component. Each 28-high heading sits
    // 32 above the first card of its section.
    const auto headings = CommunityExperience::computeLayout (808, 6);
    EXPECT_EQ (headings.firstHeading, R (24, 678, 760, 28));
    EXPECT_EQ (headings.secondHeading, R (24, 1366, 760, 28));
    const auto narrowHeadings = CommunityExperience::computeLayout (807, 6);
    EXPECT_EQ (narrowHeadings.firstHeading, R (24, 1053, 759, 28));
    EXPECT_EQ (narrowHeadings.secondHeading, R (24, 2507, 759, 28));
}

TEST (CommunityExperience, PreferredHeightLeavesRoomForEveryRow)
{
    Recorder recorder;
    auto experience = recorder.make();

    // The height depends only on which side of 808 the width falls. Wide layouts give 2030, the
    // last card's bottom at 1966 plus 64. Narrow layouts give 3753, that is 3689 plus 64, even at
    // width 0.
    const std::pair<int, int> cases[] = { { 808, 2030 }, { 2000, 2030 }, { 807, 3753 }, { 400, 3753 }, { 0, 3753 } };
    for (const auto& [width, height] : cases)
        EXPECT_EQ (experience->getPreferredHeight (width), height) << width;
}

TEST (CommunityExperience, CardButtonsSitWhereTheirCardsPutThem)
{
    Recorder recorder;
    auto experience = recorder.make();

    struct Case { int width; const char* button; R bounds; };
    // Bounds are relative to each button's parent card. In the narrow hero the three buttons share
    // (759 - 40 - 20)/3 = 233 with 10-pixel gaps: x = 20, 263, 506.
    const Case cases[] = {
        // wide page (c = 886): hero and featured track wide, spotlights narrower than 760
        { 934, "Create Your Profile", { 28, 268, 140, 40 } },
        { 934, "Submit Your Music", { 178, 268, 125, 40 } },
        { 934, "GET ZEVRA DAW", { 313, 268, 158, 40 } },
        { 934, "Submit a Track", { 300, 218, 150, 40 } },
        { 934, "Submit for a Premiere", { 20, 377, 220, 38 } },
        { 934, "Create / Edit Profile", { 22, 122, 178, 38 } },
        { 934, "Review Local Drafts", { 212, 122, 178, 38 } },
        { 934, "Submit Music", { 402, 122, 142, 38 } },
        { 934, "View Setup Guide", { 18, 128, 205, 38 } },
        // narrow page (c = 759): a = 233
        { 807, "Create Your Profile", { 20, 474, 233, 40 } },
        { 807, "Submit Your Music", { 263, 474, 233, 40 } },
        { 807, "GET ZEVRA DAW", { 506, 474, 233, 40 } },
        { 807, "Submit a Track", { 76, 400, 150, 40 } },
        { 807, "Create / Edit Profile", { 20, 120, 719, 36 } },
        { 807, "Review Local Drafts", { 20, 164, 719, 36 } },
        { 807, "Submit Music", { 20, 208, 719, 36 } },
    };

    for (const auto& c : cases)
    {
        experience->setSize (c.width, experience->getPreferredHeight (c.width));
        auto* button = findButton (*experience, c.button);
        ASSERT_NE (button, nullptr) << c.button;
        EXPECT_EQ (button->getBounds(), c.bounds) << c.button << " at width " << c.width;
    }

    // The decorative play button follows the same two layouts.
    experience->setSize (934, 2030);
    EXPECT_EQ (experience->getFeaturedTrack().playButton.getBounds(), R (244, 218, 42, 40));
    experience->setSize (807, 3753);
    EXPECT_EQ (experience->getFeaturedTrack().playButton.getBounds(), R (20, 400, 42, 40));
}

TEST (CommunityExperience, ButtonsCarryTheirTitlesDescriptionsAndActions)
{
    enum Action { email, wizard, drafts, library, guide };
    struct Case { const char* text; const char* title; const char* description; bool primary; Action action; const char* subject; };
    // The guide action opens a message box, so clicking guide buttons is left out below.
    const Case cases[] = {
        { "Create Your Profile", "Create your ZEVRA profile", "Open the optional private creator-profile editor.", true, wizard, "" },
        { "Submit Your Music", "Submit your music", "Open an email draft to submit music you own or control for review.", false, email, "Made with ZEVRA Submission" },
        { "GET ZEVRA DAW", "Get ZEVRA DAW", "Open Library to download or install ZEVRA DAW.", false, library, "" },
        { "Submit a Track", "Submit a track for review", "Open an email draft to submit a track you own or control.", true, email, "Made with ZEVRA Submission" },
        { "Submit for a Premiere", "Future producer spotlight", "Open an email draft to submit an owned portrait, story, and track for consideration.", false, email, "Made with ZEVRA Producer Premiere Submission" },
        { "Send Your Story + Track", "Future artist spotlight", "Open an email draft to submit an owned portrait, story, and track for consideration.", false, email, "Made with ZEVRA Artist Story Submission" },
        { "Create / Edit Profile", "Create or edit your profile", "Open the private local creator-profile editor.", true, wizard, "" },
        { "Review Local Drafts", "Review local preview drafts", "Review private preview-draft references stored on this computer.", false, drafts, "" },
        { "Submit Music", "Submit owned music", "Open an email draft to submit music you own or control.", false, email, "Made with ZEVRA Submission" },
        { "View Setup Guide", "16-Channel Multitimbral Recording", "Open the local multitimbral setup guide.", false, guide, "" },
        { "Open Script Guide", "Purpose-Built ZEVRA Workflows", "Open the local ZEVRA Script Engine starter guide.", false, guide, "" },
        { "Suggest a Sound", "Shape Future Community Packs", "Open an email draft with a sound suggestion template.", false, email, "ZEVRA Sound Suggestion" },
        { "Read Starter Tip", "A Clean Starting Point", "Open the local headroom and gain-staging tip.", false, guide, "" },
        { "Write to ZEVRA", "Help Shape the Next Session", "Open an email draft addressed to ZEVRA support.", false, email, "ZEVRA DAW Feedback" },
        { "Join the Interest List", "Help Build the ZEVRA Team", "Open a ZEVRA Team introduction email draft.", false, email, "ZEVRA Team Introduction" },
    };

    Recorder recorder;
    auto experience = recorder.make();
    experience->setSize (934, 2030);

    for (const auto& c : cases)
    {
        auto* button = findButton (*experience, c.text);
        ASSERT_NE (button, nullptr) << c.text;
        EXPECT_EQ (button->getTitle(), c.title) << c.text;
        EXPECT_EQ (button->getDescription(), c.description) << c.text;
        EXPECT_EQ (button->getTooltip(), c.description) << c.text;
        EXPECT_TRUE (button->getWantsKeyboardFocus()) << c.text;
        EXPECT_TRUE (button->isEnabled()) << c.text;

        // The library button has its own orange colours, checked after the loop.
        if (c.action != library)
        {
            const auto fill = button->findColour (juce::TextButton::buttonColourId);
            const auto text = button->findColour (juce::TextButton::textColourOffId);
            // Primary buttons get a darkened cyan fill with primary text; the others get the
            // sunken fill with cyan text.
            EXPECT_EQ (fill, c.primary ? HubLookAndFeel::accentCyan.darker (0.52f) : HubLookAndFeel::bgSunken) << c.text;
            EXPECT_EQ (text, c.primary ? HubLookAndFeel::textPrimary : HubLookAndFeel::accentCyan) << c.text;
        }

        if (c.action == guide)
            continue; // the guides open message boxes: CommunityPage tests watch those

        // Resets the counters in place. The callbacks hold this, which still points at the same
        // object.
        recorder = {};
        click (*button);
        // An email button must record exactly its subject; every other button records none.
        EXPECT_EQ (recorder.emails, c.action == email ? juce::StringArray (c.subject) : juce::StringArray()) << c.text;
        EXPECT_EQ (recorder.wizard, c.action == wizard ? 1 : 0) << c.text;
        EXPECT_EQ (recorder.drafts, c.action == drafts ? 1 : 0) << c.text;
        EXPECT_EQ (recorder.library, c.action == library ? 1 : 0) << c.text;
    }

    auto& libraryButton = experience->getHero().libraryButton;
    EXPECT_EQ (libraryButton.findColour (juce::TextButton::buttonColourId), HubLookAndFeel::accentOrange.darker (0.48f));
    EXPECT_EQ (libraryButton.findColour (juce::TextButton::buttonOnColourId), HubLookAndFeel::accentOrange.darker (0.62f));
    EXPECT_EQ (libraryButton.findColour (juce::TextButton::textColourOffId), HubLookAndFeel::textPrimary);

    EXPECT_EQ (experience->getTitle(), "ZEVRA Community and Resources");
    EXPECT_EQ (experience->getHero().getTitle(), "ZEVRA Community preview");
    EXPECT_EQ (experience->getFeaturedTrack().getTitle(), "Community player preview");
    EXPECT_EQ (experience->getProducerSpotlight().getTitle(), "Future producer spotlight");
    EXPECT_EQ (experience->getArtistSpotlight().getTitle(), "Future artist spotlight");
    EXPECT_EQ (experience->getParticipation().getTitle(), "Build your place in ZEVRA");
    EXPECT_EQ (experience->getResource (3).getTitle(), "A Clean Starting Point");
    EXPECT_EQ (experience->getResource (3).getDescription(),
               "Start with healthy gain and headroom; add processing only when it supports the music.");
}

TEST (CommunityExperience, LibraryButtonTakesTheOwnersLabelAndSaysWhereItLeads)
{
    struct Case { const char* label; const char* description; const char* title; };
    // The label is shown exactly as given, and the description doubles as the tooltip. The title
    // follows the label: "update" in either case gives the Update title, even next to "Manage";
    // otherwise "MANAGE" gives Manage, and anything else gives Get.
    const Case cases[] = {
        { "GET ZEVRA DAW", "Open Library to find ZEVRA DAW.", "Get ZEVRA DAW" },
        { "GET ZEVRA DAW", "Open Library to install the ZEVRA DAW copy saved in your Vault.", "Get ZEVRA DAW" },
        { "MANAGE ZEVRA DAW", "Open Library to manage the installed ZEVRA DAW.", "Manage ZEVRA DAW" },
        { "UPDATE ZEVRA DAW", "Open Library to review the verified ZEVRA DAW update.", "Update ZEVRA DAW" },
        { "Update available", "any", "Update ZEVRA DAW" },
        { "Manage or update", "any", "Update ZEVRA DAW" },
        { "OPEN LIBRARY", "any", "Get ZEVRA DAW" },
    };

    Recorder recorder;
    auto experience = recorder.make();
    auto& button = experience->getHero().libraryButton;

    for (const auto& c : cases)
    {
        experience->setLibraryActionState (c.label, c.description);
        EXPECT_EQ (button.getButtonText(), c.label);
        EXPECT_EQ (button.getTitle(), c.title) << c.label;
        EXPECT_EQ (button.getDescription(), c.description) << c.label;
        EXPECT_EQ (button.getTooltip(), c.description) << c.label;

        // Reset per label so each click must count exactly once.
        recorder.library = 0;
        click (button);
        EXPECT_EQ (recorder.library, 1) << "whatever its label, the button leads to the Library: " << c.label;
    }
}

TEST (CommunityExperience, PlayControlIsDecorativeNeverEnabledNeverFocused)
{
    Recorder recorder;
    auto experience = recorder.make();
    auto& play = experience->getFeaturedTrack().playButton;

    // U+25B6, a right-pointing triangle.
    EXPECT_EQ (play.getButtonText(), juce::String::charToString ((juce::juce_wchar) 0x25B6));
    EXPECT_EQ (play.getTitle(), "Demo player unavailable");
    EXPECT_EQ (play.getDescription(), "Decorative preview control. No audio is loaded and playback is disabled.");
    EXPECT_EQ (play.getTooltip(), "Demo player - no audio loaded");
    EXPECT_FALSE (play.isEnabled());
    EXPECT_FALSE (play.getWantsKeyboardFocus());
    EXPECT_FALSE (play.getMouseClickGrabsKeyboardFocus());

    // Neither changing the library state nor relaying the page may enable the control.
    experience->setLibraryActionState ("UPDATE ZEVRA DAW", "x");
    experience->setSize (807, 3753);
    EXPECT_FALSE (play.isEnabled()) << "nothing the page does enables it";

    // Everything above also runs headless; only the real mouse events below need a desktop.
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    experience->setSize (934, 2030);
    experience->addToDesktop (0);
    experience->setVisible (true);
    runFor (50);

    // A real press and release through the window's peer, as the mouse would deliver them.
    auto* peer = experience->getPeer();
    ASSERT_NE (peer, nullptr);
    // The button's centre, converted into the experience's coordinates, the space the peer's mouse
    // events use.
    const auto where = experience->getLocalPoint (&play, play.getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    // A left press and a release 10 ms later at the same point, which an enabled button would
    // treat as a click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, now + 10);
    runFor (30);
    click (play);
    // Neither the real press nor the helper's click may give the control focus.
    EXPECT_FALSE (play.hasKeyboardFocus (true));
    EXPECT_FALSE (play.isEnabled());

    experience->removeFromDesktop();
}
