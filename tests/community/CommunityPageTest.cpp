/*
 * Exercises the community page through its public accessors and by clicking buttons found by their
 * text. It covers the layout of the scrolling content and the profile wizard at several sizes,
 * switching between the two, the library button's callback, the local-drafts and guide message
 * boxes, keyboard focus, and screenshots. Each test builds a Fixture that owns a temporary folder,
 * the profile store and draft service the page reads, and the page itself. The fixture also swaps
 * the page's static folder-reveal hook for one that records paths. Tests that open message boxes
 * skip when no desktop windows are available.
 */
#include <gtest/gtest.h>

#include "community/CommunityHero.h"
#include "community/CommunityPage.h"
#include "community/CommunityTestSupport.h"

using namespace communityTest;

namespace
{
    struct Fixture
    {
        Fixture()
        {
            // The hook is static, so this replacement holds for the whole process. Recording the
            // path lets a test check what would be revealed without opening the platform's file
            // browser.
            CommunityPage::revealFolder = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); };
        }

        ~Fixture()
        {
            // Boxes still open, for example after a failed assertion, are closed first so the next
            // test starts with no top-level windows. Only then is the real reveal behaviour put
            // back.
            closeAllAlerts();
            CommunityPage::revealFolder = [] (const juce::File& f) { f.revealToUser(); };
        }

        // Creates the drafts folder if needed, then writes count files that each hold an empty
        // JSON object.
        void addDrafts (int count)
        {
            (folder / "Publish Drafts").createDirectory();
            // File names are the 1-based index in hex, left-padded with zeros to 32 characters.
            // For i = 0 that gives 31 zeros, then "1", then ".json".
            for (int i = 0; i < count; ++i)
                (folder / "Publish Drafts").getChildFile (juce::String::toHexString (i + 1).paddedLeft ('0', 32) + ".json")
                    .replaceWithText ("{}");
        }

        ScopedTempFolder folder { "community-page" };
        CreatorProfileStore profiles { folder / "profile-v1.json" };
        PublishingJobService drafts { folder / "Publish Drafts" };
        // Incremented by the callback handed to the page, so a test can count how often the page
        // asked for the library.
        int libraryRequests = 0;
        // Full paths that the page passed to the reveal hook, in call order.
        juce::StringArray revealed;
        // Declared last so the store, draft service and counter it uses already exist when it is
        // built. Members are destroyed in reverse order, so the page also goes first.
        std::unique_ptr<CommunityPage> page = std::make_unique<CommunityPage> (profiles, drafts, [this] { ++libraryRequests; });
    };
}

TEST (CommunityPage, ContentAndWizardFillThePageAndTheContentTakesItsPreferredHeight)
{
    Fixture f;
    struct Case { int width, height, contentWidth, contentHeight; };
    // 814 is the narrowest width with two columns; at 813 the content drops to one column and
    // grows taller. The content is 6 narrower than the page, the scrollbar thickness checked
    // below. A width of 4 leaves a content width of 0 rather than a negative one.
    const Case cases[] = {
        { 940, 620, 934, 2030 },     // the page in a 1100 x 720 window
        { 814, 620, 808, 2030 },     // just wide enough for two columns
        { 813, 620, 807, 3753 },     // one column
        { 940, 4000, 934, 4000 },    // taller than the content: the content grows to the page
        { 4, 100, 0, 3753 },
    };

    for (const auto& c : cases)
    {
        f.page->setSize (c.width, c.height);
        // The viewport and the wizard both cover the whole page; only their visibility decides
        // which one is seen.
        EXPECT_EQ (f.page->getViewport().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (f.page->getWizard().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        EXPECT_EQ (f.page->getExperience().getWidth(), c.contentWidth) << c.width;
        EXPECT_EQ (f.page->getExperience().getHeight(), c.contentHeight) << c.width << "x" << c.height;
    }

    EXPECT_TRUE (f.page->getViewport().isVisible());
    EXPECT_FALSE (f.page->getWizard().isVisible());
    EXPECT_EQ (f.page->getViewport().getScrollBarThickness(), 6);
    // Only a vertical bar appears, because the content width already allows for the bar's
    // thickness.
    EXPECT_TRUE (f.page->getViewport().isVerticalScrollBarShown());
    EXPECT_FALSE (f.page->getViewport().isHorizontalScrollBarShown());
}

TEST (CommunityPage, ProfileButtonsShowTheWizardAndClosingItShowsTheContentAgain)
{
    Fixture f;
    f.page->setSize (940, 620);

    // Two differently labelled buttons must open the same wizard, and each must be closable.
    for (const auto* text : { "Create Your Profile", "Create / Edit Profile" })
    {
        click (*findButton (f.page->getExperience(), text));
        EXPECT_TRUE (f.page->getWizard().isVisible()) << text;
        EXPECT_FALSE (f.page->getViewport().isVisible()) << text;

        // Asserted first because calling an empty std::function would throw instead of failing the
        // test.
        ASSERT_TRUE (f.page->getWizard().onClose);
        f.page->getWizard().onClose();
        EXPECT_FALSE (f.page->getWizard().isVisible()) << text;
        EXPECT_TRUE (f.page->getViewport().isVisible()) << text;
    }
}

TEST (CommunityPage, LibraryButtonReachesTheOwnersCallbackWithTheLabelItWasGiven)
{
    Fixture f;
    f.page->setLibraryActionState ("MANAGE ZEVRA DAW", "Open Library to manage the installed ZEVRA DAW.");

    auto& button = f.page->getExperience().getHero().libraryButton;
    EXPECT_EQ (button.getButtonText(), "MANAGE ZEVRA DAW");
    // The accessible title is cased differently from the upper-case button text, so the page
    // derives it rather than copying the label.
    EXPECT_EQ (button.getTitle(), "Manage ZEVRA DAW");
    EXPECT_EQ (button.getTooltip(), "Open Library to manage the installed ZEVRA DAW.");

    click (button);
    EXPECT_EQ (f.libraryRequests, 1);
}

TEST (CommunityPage, DraftsReviewCountsTheDraftsAndOpensTheFolderOnlyWhenThereAreSome)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();

    struct Case { int drafts; const char* answer; const char* message; const char* firstButton; bool reveals; };
    // With no drafts the boxes offer OK and Close and never reveal anything. With drafts the first
    // button is Open Draft Folder, and only that answer reveals the drafts folder, exactly once.
    const Case cases[] = {
        { 0, "OK", "No local preview drafts have been saved yet. After a successful WAV render, use Prepare Preview in ZEVRA Hub from the DAW.", "OK", false },
        { 0, "Close", "No local preview drafts have been saved yet. After a successful WAV render, use Prepare Preview in ZEVRA Hub from the DAW.", "OK", false },
        { 1, "Open Draft Folder", "1 private local draft is saved on this computer. Nothing is uploaded or public. The DAW source WAV remains untouched.\n\nThe draft folder can be opened for owner-controlled export or deletion.", "Open Draft Folder", true },
        { 3, "Close", "3 private local drafts are saved on this computer. Nothing is uploaded or public. The DAW source WAV remains untouched.\n\nThe draft folder can be opened for owner-controlled export or deletion.", "Open Draft Folder", false },
        { 3, "Open Draft Folder", "3 private local drafts are saved on this computer. Nothing is uploaded or public. The DAW source WAV remains untouched.\n\nThe draft folder can be opened for owner-controlled export or deletion.", "Open Draft Folder", true },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, so the drafts folder and the recorded paths start empty.
        Fixture f;
        f.addDrafts (c.drafts);
        click (*findButton (f.page->getExperience(), "Review Local Drafts"));

        // Returns nullptr unless exactly one box is open, which also catches a box left over from
        // an earlier case.
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr) << c.drafts;
        EXPECT_EQ (alert->getName(), "Local Preview Drafts");
        EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::InfoIcon);
        EXPECT_EQ (alertMessage (*alert), c.message);
        EXPECT_EQ (alertButtons (*alert), juce::StringArray (c.firstButton, "Close"));

        answerAlert (*alert, c.answer);
        // Gives the box's asynchronous result handler time to run before the recorded paths are
        // checked.
        runFor (30);
        EXPECT_EQ (f.revealed, c.reveals ? juce::StringArray (f.drafts.getDraftsFolder().getFullPathName()) : juce::StringArray())
            << c.drafts << " drafts, answered " << c.answer;
    }
}

TEST (CommunityPage, DraftsReviewAnsweredAfterThePageHasGoneDoesNothing)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    Fixture f;
    f.addDrafts (2);
    f.page->reviewLocalDrafts();
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);

    // The box outlives the page here; answering it must not reach the destroyed page or the hook.
    f.page.reset();
    answerAlert (*alert, "Open Draft Folder");
    EXPECT_TRUE (f.revealed.isEmpty());
}

TEST (CommunityPage, GuidesOpenInInformationBoxes)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();

    struct Case { const char* button; const char* title; const char* start; const char* end; };
    const Case cases[] = {
        { "View Setup Guide", "16-Channel Multitimbral Recording", "ZEVRA starter workflow\n\n1. Choose Add Track > Multitimbral MIDI Group.",
          "This bundled guide is local content; it does not download or install files." },
        { "Open Script Guide", "ZEVRA Script Starter", "Open the ZEVRA Script Engine, paste or type JavaScript, then Run.",
          "ZEVRA.getMeter(track), and ZEVRA.wait(ms)." },
        { "Read Starter Tip", "ZEVRA Tip 001 - Preserve Headroom", "Set input gain before reaching for processors.",
          "then add processing only when each move supports the music." },
    };

    Fixture f;
    // One fixture serves all the guides. Each box is answered before the next click so that a
    // single box is open when waitForAlert looks.
    for (const auto& c : cases)
    {
        click (*findButton (f.page->getExperience(), c.button));
        auto* alert = waitForAlert();
        ASSERT_NE (alert, nullptr) << c.button;
        EXPECT_EQ (alert->getName(), c.title);
        EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::InfoIcon);
        EXPECT_TRUE (alertMessage (*alert).startsWith (c.start)) << alertMessage (*alert);
        EXPECT_TRUE (alertMessage (*alert).endsWith (c.end)) << alertMessage (*alert);
        EXPECT_EQ (alertButtons (*alert).size(), 1);
        answerAlert (*alert, alertButtons (*alert)[0]);
    }
}

TEST (CommunityPage, OpeningTheWizardGivesItTheFocusAndClosingGivesItBack)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    Fixture f;
    f.page->setSize (940, 620);
    // The page must be on the desktop for keyboard focus to be granted; the wait lets the window
    // appear.
    f.page->addToDesktop (0);
    f.page->setVisible (true);
    runFor (50);

    f.page->openProfileWizard();
    runFor (30);
    EXPECT_TRUE (f.page->getWizard().hasKeyboardFocus (true));

    // Called directly, as the wizard's own close control would call it.
    f.page->getWizard().onClose();
    runFor (30);
    EXPECT_TRUE (f.page->getViewport().hasKeyboardFocus (true));
    f.page->removeFromDesktop();
}

TEST (CommunityPage, ScreenshotsWideAndNarrow)
{
    // Makes the hub look the default so screenshots match what the application draws.
    ScopedHubLook look;
    Fixture f;
    f.page->setLibraryActionState ("GET ZEVRA DAW", "Open Library to find ZEVRA DAW.");

    for (const auto width : { 814, 813 })
    {
        // The whole content, top to bottom, at the page's content width.
        f.page->setSize (width, 620);
        auto& content = f.page->getExperience();
        const auto image = snapshot (content);
        ASSERT_TRUE (image.isValid());
        // The suffix comes from the resulting content width: page width 814 gives content width
        // 808, "-wide"; 813 gives 807, "-narrow".
        saveScreenshot (image, "community-" + juce::String (content.getWidth()) + (content.getWidth() > 807 ? "-wide" : "-narrow"));

        // The footer names the maker's address in text colour near the bottom.
        int footerPixels = 0;
        // Counts pixels brighter than 0.6 in a band 42 to 24 pixels above the content's bottom,
        // for x from 24 to 299. More than 40 of them means text was drawn there.
        for (int y = content.getHeight() - 42; y < content.getHeight() - 24; ++y)
            for (int x = 24; x < 300; ++x)
                footerPixels += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
        EXPECT_GT (footerPixels, 40) << width;
    }

    // A 940 x 620 page, the same size as the first layout case.
    f.page->setSize (1100 - 160, 720 - 100);
    saveScreenshot (snapshot (*f.page), "community-page-1100");
}
