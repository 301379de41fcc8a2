/*
 * Drives the creator profile wizard as a user would, finding its labels, editors, combo boxes,
 * toggle and buttons by type and child order or by their text. It checks what gets saved through a
 * CreatorProfileStore on a temporary file. A Fixture can seed the store before the wizard is
 * built, so the wizard starts from that draft. Tests cover walking every step, Back and Skip, list
 * parsing, per-step refusals, Finish, unreadable drafts, the preview text, deletion, export and
 * image choice through the framework's own file chooser, the layout table, and screenshots. Tests
 * that need message boxes or choosers skip when those cannot run.
 */
#include <gtest/gtest.h>

#include "community/CommunityTestSupport.h"
#include "community/CreatorProfileWizard.h"

using namespace communityTest;

namespace
{
    // Hint the first step shows when the stored draft cannot be read.
    const juce::String recoveryHint { "Your previous local draft needs recovery. It was preserved. Use Export Draft before Delete Draft; nothing was overwritten." };
    // Hint the first step shows otherwise, including when no file exists.
    const juce::String welcomeHint { "This wizard is optional, works without internet or AI, and saves only a private local draft. You can leave at any time." };

    /** A wizard on a private profile file, with its controls found the way a user sees them. */
    struct Fixture
    {
        // prepare runs before the wizard exists, so the wizard loads whatever prepare wrote. The
        // tests below show it resuming at the stored step.
        explicit Fixture (std::function<void (CreatorProfileStore&)> prepare = {})
        {
            if (prepare)
                prepare (store);
            wizard = std::make_unique<CreatorProfileWizard> (store);
            wizard->setSize (1000, 640);
            // Counts closes instead of hiding anything, so a test can tell whether an action
            // closed the wizard.
            wizard->onClose = [this] { ++closes; };
        }

        ~Fixture() { closeAllAlerts(); }

        // Looks only at direct children, in child order. The tests treat 0 as the header, 1 as the
        // step counter, 2 as the question and 3 as the hint. at() throws std::out_of_range if
        // there are fewer labels.
        juce::Label& label (int index)
        {
            std::vector<juce::Label*> labels;
            for (auto* child : wizard->getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (child))
                    labels.push_back (l);
            return *labels.at ((size_t) index);
        }

        juce::String stepText()     { return label (1).getText(); }
        juce::String question()     { return label (2).getText(); }
        juce::String hint()         { return label (3).getText(); }
        // Found recursively in child order, so these indices depend on the order in which the
        // wizard adds its controls.
        juce::TextEditor& mainEditor()      { return *findAll<juce::TextEditor> (*wizard).at (0); }
        juce::TextEditor& secondaryEditor() { return *findAll<juce::TextEditor> (*wizard).at (1); }
        juce::ComboBox& roleCombo()         { return *findAll<juce::ComboBox> (*wizard).at (0); }
        juce::ComboBox& themeCombo()        { return *findAll<juce::ComboBox> (*wizard).at (1); }
        juce::ToggleButton& toggle()        { return *findAll<juce::ToggleButton> (*wizard).at (0); }

        // Adds a failure naming the text when no button below the wizard shows it.
        juce::Button& button (const juce::String& text)
        {
            auto* b = findButton (*wizard, text);
            EXPECT_NE (b, nullptr) << text;
            return *b;
        }

        void press (const juce::String& text) { click (button (text)); }

        /** Presses a button that must answer with a message box; returns its title and text. */
        std::pair<juce::String, juce::String> pressForAlert (const juce::String& text, juce::MessageBoxIconType* icon = nullptr)
        {
            press (text);
            auto* alert = waitForAlert();
            if (alert == nullptr)
                return { "(no message box)", {} };
            if (icon != nullptr)
                *icon = alert->getAlertType();
            std::pair<juce::String, juce::String> shown { alert->getName(), alertMessage (*alert) };
            answerAlert (*alert, alertButtons (*alert)[0]);
            return shown;
        }

        ScopedTempFolder folder { "wizard" };
        // Sits in a "Creator" subfolder that may not exist yet. Tests that write raw bytes create
        // the parent directory first.
        juce::File file = (folder / "Creator").getChildFile ("profile-v1.json");
        CreatorProfileStore store { file };
        std::unique_ptr<CreatorProfileWizard> wizard;
        int closes = 0;
    };

    // A complete profile that the wizard accepts, saved at the given step so a test can start the
    // wizard there.
    CreatorProfile namedProfile (int step)
    {
        CreatorProfile p;
        p.displayName = "Ada Loop";
        p.primaryRole = "Producer";
        p.genres = { "House", "Techno" };
        p.styleDescription = "Warm and dusty";
        p.accentColour = "#112233";
        p.backgroundTheme = "midnight";
        p.currentStep = step;
        return p;
    }

    std::function<void (CreatorProfileStore&)> stored (CreatorProfile p)
    {
        // The assertion aborts only this lambda. A failed save is still reported, with the store's
        // error text.
        return [p] (CreatorProfileStore& s) { juce::String e; ASSERT_TRUE (s.saveDraft (p, e)) << e; };
    }

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock block;
        f.loadFileAsData (block);
        return block;
    }

    /** Drives the framework's own file chooser window: types the path and presses its action button. */
    bool chooseInDialog (const juce::File& file)
    {
        juce::FileChooserDialogBox* box = nullptr;
        TestEnvironment::runMessageLoopUntil ([&box]
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if ((box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i))) != nullptr)
                    return true;
            return false;
        }, 5000);

        if (box == nullptr)
            return false;

        auto browsers = findAll<juce::FileBrowserComponent> (*box);
        if (browsers.empty())
            return false;
        browsers.front()->setFileName (file.getFullPathName());

        for (auto* b : findAll<juce::TextButton> (*box))
            if (b->getButtonText() == "Open" || b->getButtonText() == "Save")
            {
                b->triggerClick();
                runFor (100);
                return true;
            }
        return false;
    }

    // An empty result means choosers can be driven. A native dialog is not a component, so only
    // the framework's own chooser window can be found and worked.
    juce::String whyChoosersCannotBeDriven()
    {
        if (auto reason = TestEnvironment::whyNoDesktopWindows(); reason.isNotEmpty())
            return reason;
        if (juce::FileChooser::isPlatformDialogAvailable())
            return "this machine has a native file chooser, which tests cannot drive";
        return {};
    }
}

TEST (CreatorProfileWizard, TenStepsFromWelcomeToWebsitePreferenceAreSavedByEditLater)
{
    Fixture f;
    EXPECT_EQ (f.wizard->getTitle(), "ZEVRA Creator Profile Wizard");
    EXPECT_EQ (f.wizard->getDescription(), "Optional offline creator profile draft editor");
    EXPECT_EQ (f.label (0).getText(), juce::String::fromUTF8 ("ZEVRA CREATOR PROFILE \xe2\x80\x94 OPTIONAL + OFFLINE"));

    struct Case { const char* question; bool back, skip; std::function<void()> input; };
    // Each case gives the question text, whether Back and Skip are enabled, and the input typed on
    // that step. The input exercises normalising: the name is trimmed; roles and genres drop empty
    // items and case-only duplicates; blank link lines are dropped.
    const Case steps[] = {
        { "Welcome to your creator profile.", false, false, [] {} },
        { "What should people call you?", true, false, [&f] { f.mainEditor().setText ("  Ada Loop  "); } },
        { "What kind of creator are you?", true, false, [&f]
          {
              // Id 2 is the entry saved as "Producer", as the load checks below confirm.
              f.roleCombo().setSelectedId (2);
              f.secondaryEditor().setText ("Composer, composer, Songwriter,,");
          } },
        { "Which genres describe your work?", true, true, [&f] { f.mainEditor().setText ("House, Techno, house,,"); } },
        { "Describe your style.", true, true, [&f] { f.mainEditor().setText ("Warm and dusty"); } },
        { "Choose local profile-preview styling.", true, true, [&f]
          {
              // The styling step starts from the default accent and theme before they are changed.
              EXPECT_EQ (f.mainEditor().getText(), "#00BCEB");
              EXPECT_EQ (f.themeCombo().getText(), "ZEVRA Dark");
              f.mainEditor().setText ("#112233");
              f.themeCombo().setSelectedId (2);
          } },
        { "Choose a profile picture.", true, true, [] {} },
        { "Choose a banner image.", true, true, [] {} },
        { "Add social links.", true, true, [&f]
          {
              EXPECT_TRUE (f.mainEditor().isMultiLine());
              f.mainEditor().setText ("Site: https://example.com/ada\n\n  site: https://example.com/ada2  \nVideo: https://example.org/ada");
          } },
        { "Save a local website-layout preference?", true, true, [&f] { f.toggle().setToggleState (true, juce::dontSendNotification); } },
    };

    // The image steps are left with Skip because no file is chosen. The last step presses nothing,
    // so Edit Later saves from step 9.
    for (int i = 0; i < CreatorProfileWizard::kNumSteps; ++i)
    {
        const auto& s = steps[i];
        ASSERT_EQ (f.wizard->getStep(), i);
        EXPECT_EQ (f.stepText(), juce::String::fromUTF8 ("Create Your ZEVRA Profile  \xc2\xb7  Step ") + juce::String (i + 1) + " of 10");
        EXPECT_EQ (f.question(), s.question) << i;
        EXPECT_EQ (f.button ("Back").isEnabled(), s.back) << i;
        EXPECT_EQ (f.button ("Skip").isEnabled(), s.skip) << i;
        // The main editor is shared by the name, genres, style, accent and links steps; the other
        // controls each belong to a single step.
        EXPECT_EQ (f.mainEditor().isVisible(), i == 1 || i == 3 || i == 4 || i == 5 || i == 8) << i;
        EXPECT_EQ (f.roleCombo().isVisible(), i == 2) << i;
        EXPECT_EQ (f.themeCombo().isVisible(), i == 5) << i;
        EXPECT_EQ (f.toggle().isVisible(), i == 9) << i;
        EXPECT_EQ (f.button ("Choose Image").isVisible(), i == 6 || i == 7) << i;

        s.input();
        if (i == 6 || i == 7)
            f.press ("Skip");
        else if (i < 9)
            f.press ("Next");
    }

    EXPECT_NE (findButton (*f.wizard, "Finish"), nullptr) << "the last step finishes";
    // Edit Later saves the working copy and closes at once when the draft is valid.
    f.press ("Edit Later");
    EXPECT_EQ (f.closes, 1) << "a valid draft closes without a message";
    EXPECT_TRUE (openAlerts().empty());

    const auto saved = f.store.load();
    EXPECT_EQ (saved.displayName, "Ada Loop");
    EXPECT_EQ (saved.primaryRole, "Producer");
    // "composer" is dropped as a case-only duplicate of "Composer", and the trailing empty items
    // vanish.
    EXPECT_EQ (saved.secondaryRoles, juce::StringArray ("Composer", "Songwriter"));
    EXPECT_EQ (saved.genres, juce::StringArray ("House", "Techno"));
    EXPECT_EQ (saved.styleDescription, "Warm and dusty");
    EXPECT_EQ (saved.accentColour, "#112233");
    EXPECT_EQ (saved.backgroundTheme, "midnight");
    EXPECT_EQ (saved.socialLinks.size(), 2);
    EXPECT_EQ (saved.socialLinks["SITE"], "https://example.com/ada2") << "a later line of the same platform wins";
    EXPECT_EQ (saved.socialLinks["Video"], "https://example.org/ada");
    EXPECT_TRUE (saved.localWebsitePreviewRequested);
    EXPECT_EQ (saved.currentStep, 9);
    EXPECT_FALSE (saved.completed) << "only Finish completes the profile";

    // A new wizard resumes where the user saved, with the inputs filled from the draft.
    CreatorProfileWizard again (f.store);
    EXPECT_EQ (again.getStep(), 9);
    // Pressed on the first wizard, which returns to the links step with its editor refilled from
    // the working copy.
    f.press ("Back");
    // Rewritten as one "Platform: URL" per line; the blank line and the replaced link are gone.
    EXPECT_EQ (f.mainEditor().getText(), "Site: https://example.com/ada2\nVideo: https://example.org/ada");
}

TEST (CreatorProfileWizard, BackKeepsWhatWasTypedAndSkipLeavesTheStepUnread)
{
    // Seeded at the genres step; the editor shows the stored genres joined with ", ".
    Fixture f (stored (namedProfile (3)));
    EXPECT_EQ (f.mainEditor().getText(), "House, Techno");

    f.mainEditor().setText ("Jazz");
    // Back reads the current step's input before moving, so "Jazz" replaces the stored genres.
    f.press ("Back");
    EXPECT_EQ (f.wizard->getStep(), 2);
    EXPECT_EQ (f.roleCombo().getText(), "Producer");
    EXPECT_EQ (f.wizard->getWorkingCopy().genres, juce::StringArray ("Jazz"));

    f.press ("Next");
    f.mainEditor().setText ("Ignored, Genres");
    // Skip moves on without reading, so the typed genres are ignored.
    f.press ("Skip");
    EXPECT_EQ (f.wizard->getStep(), 4);
    EXPECT_EQ (f.wizard->getWorkingCopy().genres, juce::StringArray ("Jazz"));
}

TEST (CreatorProfileWizard, ListsSplitAtCommasAndLinesAndJoinWithCommas)
{
    struct Case { const char* text; juce::StringArray items; };
    // Splitting happens at commas and at both line-ending styles, with trimming. Empty items go,
    // and case-only duplicates keep the first spelling. A quoted item keeps its comma and its
    // quotes.
    const Case cases[] = {
        { "House, house, Techno,,", { "House", "Techno" } },
        { "a\nb\r\nc", { "a", "b", "c" } },
        { "  , ,\n", {} },
        { "\"Drum, Bass\", Jungle", { "\"Drum, Bass\"", "Jungle" } },
        { "Lo-Fi, LO-FI, lo-fi", { "Lo-Fi" } },
    };

    for (const auto& c : cases)
    {
        const auto items = CreatorProfileWizard::splitList (c.text);
        EXPECT_EQ (items, c.items) << c.text;
        // Joining and splitting again gives the same list, including the quoted item.
        EXPECT_EQ (CreatorProfileWizard::splitList (CreatorProfileWizard::joinList (items)), items) << "round trip of " << c.text;
    }
    EXPECT_EQ (CreatorProfileWizard::joinList ({ "a", "b" }), "a, b");
}

TEST (CreatorProfileWizard, EachStepSaysWhatIsWrongAndStays)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();

    struct Case { int step; std::function<void (Fixture&)> input; const char* message; };
    const Case cases[] = {
        { 1, [] (Fixture& f) { f.mainEditor().setText ("   "); }, "Creator name is required to finish." },
        { 2, [] (Fixture& f) { f.roleCombo().setSelectedId (0); }, "Primary role is required to finish." },
        { 5, [] (Fixture& f) { f.mainEditor().setText ("red"); }, "invalid_creator_profile" },
        { 8, [] (Fixture& f) { f.mainEditor().setText ("Site: https://example.com/a\nhttps//example.com/b"); },
          "Use Platform: https://\xe2\x80\xa6 for each link." },
        { 8, [] (Fixture& f) { f.mainEditor().setText ("Site: http://example.com/a"); }, "invalid_social_link" },
        { 8, [] (Fixture& f) { f.mainEditor().setText (": https://example.com/a"); }, "Use Platform: https://\xe2\x80\xa6 for each link." },
    };

    for (const auto& c : cases)
    {
        // A fresh wizard seeded at the step under test, so each case starts from a valid draft.
        Fixture f (stored (namedProfile (c.step)));
        c.input (f);
        juce::MessageBoxIconType icon {};
        const auto shown = f.pressForAlert ("Next", &icon);
        EXPECT_EQ (shown.first, "Check This Step") << c.step;
        EXPECT_EQ (shown.second, juce::String::fromUTF8 (c.message)) << c.step;
        EXPECT_EQ (icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (f.wizard->getStep(), c.step) << "the step is unchanged";
    }

    // The plain-http link passed the wizard's own reading and is kept; only the store refuses it.
    Fixture f (stored (namedProfile (8)));
    f.mainEditor().setText ("Site: http://example.com/a");
    // After the refusal, the working copy still holds the link the wizard parsed.
    f.pressForAlert ("Next");
    EXPECT_EQ (f.wizard->getWorkingCopy().socialLinks["Site"], "http://example.com/a");
    // The save is refused with the same code, plus a note that existing data was left alone.
    EXPECT_EQ (f.pressForAlert ("Save Draft"),
               std::make_pair (juce::String ("Profile Draft Needs Attention"),
                               juce::String ("invalid_social_link\n\nExisting recovery data was not overwritten.")));
}

TEST (CreatorProfileWizard, FinishCompletesSavesAndStaysOnTheLastStep)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    // Seeded on the last step, so Finish is shown.
    Fixture f (stored (namedProfile (9)));

    juce::MessageBoxIconType icon {};
    // Finish marks the draft completed, confirms with an information box, stays on the last step
    // and does not call onClose.
    const auto shown = f.pressForAlert ("Finish", &icon);
    EXPECT_EQ (shown.first, "Local Draft Saved");
    EXPECT_EQ (shown.second, "Your private creator profile draft was saved on this computer. Nothing was uploaded or published.");
    EXPECT_EQ (icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (f.wizard->getStep(), 9);
    EXPECT_TRUE (f.store.load().completed);
    EXPECT_EQ (f.closes, 0);

    // Finishing without a role is refused, whichever way the last step is left.
    CreatorProfile noRole = namedProfile (9);
    noRole.primaryRole = {};
    Fixture g (stored (noRole));
    // Skip on the last step also tries to save. It fails with the same reason, shown in the
    // save-failure box.
    EXPECT_EQ (g.pressForAlert ("Finish").second, "Primary role is required to finish.");
    EXPECT_EQ (g.pressForAlert ("Skip"),
               std::make_pair (juce::String ("Profile Draft Needs Attention"),
                               juce::String ("Primary role is required to finish.\n\nExisting recovery data was not overwritten.")));
    EXPECT_FALSE (g.store.load().completed);
}

TEST (CreatorProfileWizard, UnreadableDraftOpensWithTheRecoveryHintAndIsNeverOverwritten)
{
    // No file at all gives the welcome hint on the first step.
    Fixture plain;
    EXPECT_EQ (plain.wizard->getStep(), 0);
    EXPECT_EQ (plain.hint(), welcomeHint);

    // A JSON file the store does not accept as its draft, so the wizard opens in recovery mode.
    Fixture f ([] (CreatorProfileStore& s) { s.getProfileFile().getParentDirectory().createDirectory();
                                             s.getProfileFile().replaceWithText ("{\"schemaVersion\": 2}"); });
    EXPECT_EQ (f.wizard->getStep(), 0);
    EXPECT_EQ (f.hint(), recoveryHint);

    // Placed after the hint checks so those still run without desktop windows.
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    // Raw bytes before the refused save, to prove that nothing was written.
    const auto before = bytesOf (f.file);
    EXPECT_EQ (f.pressForAlert ("Save Draft"),
               std::make_pair (juce::String ("Profile Draft Needs Attention"),
                               juce::String ("creator_draft_recovery_required\n\nExisting recovery data was not overwritten.")));
    EXPECT_EQ (bytesOf (f.file), before);

    // Edit Later saves first; the failure shows the same attention box and the wizard stays open.
    f.press ("Edit Later");
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Profile Draft Needs Attention");
    answerAlert (*alert, "OK");
    EXPECT_EQ (f.closes, 0) << "a failed save keeps the wizard open";
}

TEST (CreatorProfileWizard, PreviewShowsTheLocalSummary)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();

    // Seeded at the style step; the preview reads the working copy into a fixed summary.
    Fixture f (stored (namedProfile (4)));
    EXPECT_EQ (f.pressForAlert ("Preview"),
               std::make_pair (juce::String ("Creator Profile Preview"),
                               juce::String ("LOCAL PROFILE PREVIEW\n\nAda Loop\nProducer\nGenres: House, Techno\nStyle: Warm and dusty\n"
                                             "Theme: midnight  Accent: #112233\nWebsite-layout preference: Not requested\n\n"
                                             "This is a private local preview. It is not a website or public profile.")));

    // Without a draft, placeholders and the default theme and accent appear.
    Fixture empty;
    EXPECT_EQ (empty.pressForAlert ("Preview").second,
               "LOCAL PROFILE PREVIEW\n\nUnnamed creator\nRole not selected\nGenres: Not added\nStyle: Not added\n"
               "Theme: zevra-dark  Accent: #00BCEB\nWebsite-layout preference: Not requested\n\n"
               "This is a private local preview. It is not a website or public profile.");

    Fixture bad (stored (namedProfile (5)));
    // An accent the profile check refuses. The preview reads the editor first and shows the
    // store's code instead of a summary.
    bad.mainEditor().setText ("#12");
    EXPECT_EQ (bad.pressForAlert ("Preview"),
               std::make_pair (juce::String ("Preview Needs Attention"), juce::String ("invalid_creator_profile")));
}

TEST (CreatorProfileWizard, DeleteAsksFirstThenRemovesTheDraftAndStartsOver)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    Fixture f (stored (namedProfile (4)));
    ASSERT_TRUE (f.file.existsAsFile());

    // Deleting asks first; Cancel must leave both the file and the step as they were.
    f.press ("Delete Draft");
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Delete Local Creator Draft?");
    EXPECT_EQ (alertMessage (*alert), "This permanently deletes the local profile draft. No public data exists.");
    EXPECT_EQ (alert->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alertButtons (*alert), juce::StringArray ("Delete Draft", "Cancel"));
    answerAlert (*alert, "Cancel");
    EXPECT_TRUE (f.file.existsAsFile());
    EXPECT_EQ (f.wizard->getStep(), 4);

    f.press ("Delete Draft");
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    // Confirming removes the file and resets the working copy to defaults on the first step.
    answerAlert (*alert, "Delete Draft");
    EXPECT_FALSE (f.file.exists());
    EXPECT_EQ (f.wizard->getStep(), 0);
    EXPECT_EQ (f.wizard->getWorkingCopy().displayName, "");
    EXPECT_EQ (f.wizard->getWorkingCopy().accentColour, "#00BCEB");
    EXPECT_EQ (f.wizard->getWorkingCopy().backgroundTheme, "zevra-dark");
    // Checks the name editor itself, not just the working copy, for a leftover name.
    f.press ("Next");
    EXPECT_EQ (f.mainEditor().getText(), "") << "the name field starts empty again";

    // Confirmed after the wizard has gone: nothing happens.
    Fixture g (stored (namedProfile (4)));
    g.press ("Delete Draft");
    alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    // The wizard is destroyed with its box still open; the later answer must not delete anything.
    g.wizard.reset();
    answerAlert (*alert, "Delete Draft");
    EXPECT_TRUE (g.file.existsAsFile());
}

TEST (CreatorProfileWizard, ExportCopiesTheStoredDraftByteForByteEvenWhenItNeedsRecovery)
{
    if (const auto reason = whyChoosersCannotBeDriven(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    // Export copies the stored bytes whether the draft is readable or not.
    for (const bool unreadable : { false, true })
    {
        Fixture f ([unreadable] (CreatorProfileStore& s)
        {
            if (! unreadable)
                return stored (namedProfile (2)) (s);
            s.getProfileFile().getParentDirectory().createDirectory();
            // Raw bytes that are not JSON. The copy length drops the string's terminating zero.
            const char garbage[] = "not json at all \xff";
            s.getProfileFile().replaceWithData (garbage, sizeof (garbage) - 1);
        });

        const auto destination = (f.folder / "backup").getChildFile ("mine.json");
        destination.getParentDirectory().createDirectory();
        f.press ("Export Draft");
        ASSERT_TRUE (chooseInDialog (destination));
        // The copy may be written after the chooser returns, so the test waits up to 3 s for the
        // file to appear.
        TestEnvironment::runMessageLoopUntil ([&] { return destination.existsAsFile(); }, 3000);

        EXPECT_EQ (bytesOf (destination), bytesOf (f.file)) << (unreadable ? "unreadable draft" : "stored draft");
        EXPECT_TRUE (openAlerts().empty()) << "success shows nothing";
    }

    // Nothing stored: the store's code in "Export Failed".
    Fixture none;
    none.press ("Export Draft");
    // A path is chosen, but with no draft stored the export fails and names the store's code.
    ASSERT_TRUE (chooseInDialog (none.folder / "nothing.json"));
    auto* alert = waitForAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Export Failed");
    EXPECT_EQ (alertMessage (*alert), "creator_draft_missing");
}

TEST (CreatorProfileWizard, ChosenImageIsShownAndCheckedByTheStoreWhenSaved)
{
    if (const auto reason = whyChoosersCannotBeDriven(); reason.isNotEmpty())
        GTEST_SKIP() << reason;

    // Seeded at the profile-picture step, which shows the image hint.
    Fixture f (stored (namedProfile (6)));
    EXPECT_EQ (f.hint(), "Optional PNG or JPEG, stored as a local file reference.");

    const auto picture = f.folder / "me.png";
    {
        // A blank 16 x 16 PNG. The block closes the stream so the file is complete before it is
        // chosen.
        juce::Image image (juce::Image::RGB, 16, 16, true);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    f.press ("Choose Image");
    ASSERT_TRUE (chooseInDialog (picture));
    // Choosing finishes asynchronously; the hint switches to the chosen file's full path once it
    // is accepted.
    TestEnvironment::runMessageLoopUntil ([&] { return f.hint() == picture.getFullPathName(); }, 3000);
    EXPECT_EQ (f.hint(), picture.getFullPathName());
    EXPECT_EQ (f.wizard->getWorkingCopy().profileImagePath, picture.getFullPathName());

    // Edit Later saves the path, and the store must accept the image for the wizard to close.
    f.press ("Edit Later");
    EXPECT_EQ (f.closes, 1);
    EXPECT_EQ (f.store.load().profileImagePath, picture.getFullPathName());
}

TEST (CreatorProfileWizard, ControlsSitInTheirRowsAndTheButtonsAtTheBottom)
{
    using R = juce::Rectangle<int>;
    // A static, pure function of bounds and step. The panel is inset 26 x 18, and the content a
    // further 24 x 16. Header 22, counter 38, question 34 and hint 44 stack from y 34 to 172, then
    // 8 pixels of gap. The bottom row ends at the content's bottom, 606, so 32-pixel buttons sit
    // at 574. Buttons pack leftwards from the right edge with 8-pixel gaps, for example Next 854
    // to 950 and Edit Later 750 to 846. Export and Delete sit 8 above that row.
    const auto plain = CreatorProfileWizard::computeLayout ({ 0, 0, 1000, 640 }, 1);
    EXPECT_EQ (plain.panel, R (26, 18, 948, 604));
    EXPECT_EQ (plain.content, R (50, 34, 900, 572));
    EXPECT_EQ (plain.header, R (50, 34, 900, 22));
    EXPECT_EQ (plain.stepCounter, R (50, 56, 900, 38));
    EXPECT_EQ (plain.question, R (50, 94, 900, 34));
    EXPECT_EQ (plain.hint, R (50, 128, 900, 44));
    EXPECT_EQ (plain.fieldLabel, R (50, 180, 900, 22));
    EXPECT_EQ (plain.inputRow, R (50, 202, 900, 34));
    EXPECT_EQ (plain.chooseImage, R (50, 202, 180, 34));
    EXPECT_EQ (plain.secondFieldLabel, R (50, 248, 900, 22));
    EXPECT_EQ (plain.secondInput, R (50, 270, 900, 90));
    EXPECT_EQ (plain.themeCombo, R (50, 270, 900, 34));
    EXPECT_EQ (plain.exportDraft, R (842, 536, 108, 30));
    EXPECT_EQ (plain.deleteDraft, R (722, 536, 112, 30));
    EXPECT_EQ (plain.back, R (50, 574, 72, 32));
    EXPECT_EQ (plain.skip, R (130, 574, 72, 32));
    EXPECT_EQ (plain.next, R (854, 574, 96, 32));
    EXPECT_EQ (plain.editLater, R (750, 574, 96, 32));
    EXPECT_EQ (plain.preview, R (660, 574, 82, 32));
    EXPECT_EQ (plain.saveDraft, R (552, 574, 100, 32));

    // On the links step the input row is 90 tall, which pushes the second label to 202 + 90 + 12 =
    // 304.
    const auto links = CreatorProfileWizard::computeLayout ({ 0, 0, 1000, 640 }, 8);
    EXPECT_EQ (links.inputRow, R (50, 202, 900, 90));
    EXPECT_EQ (links.secondFieldLabel, R (50, 304, 900, 22));

    // On a real wizard the controls follow the same table.
    Fixture f (stored (namedProfile (8)));
    // The live wizard at that step puts its controls on the computed rectangles.
    EXPECT_EQ (f.mainEditor().getBounds(), links.inputRow);
    EXPECT_EQ (f.button ("Next").getBounds(), links.next);
    EXPECT_EQ (f.button ("Export Draft").getBounds(), links.exportDraft);
}

TEST (CreatorProfileWizard, ScreenshotOfEveryStep)
{
    ScopedHubLook look;
    // Seeded at the first step with a full profile, so every later step can be reached with Next
    // or Skip.
    Fixture f (stored (namedProfile (0)));

    for (int i = 0; i < CreatorProfileWizard::kNumSteps; ++i)
    {
        ASSERT_EQ (f.wizard->getStep(), i);
        const auto image = snapshot (*f.wizard);
        saveScreenshot (image, "wizard-step-" + juce::String (i + 1));

        // Panel body in the raised shade, page background outside it.
        EXPECT_EQ (image.getPixelAt (10, 10), HubLookAndFeel::bgMain);
        // Inside the panel, in the raised shade.
        EXPECT_EQ (image.getPixelAt (40, 400), HubLookAndFeel::bgRaised);

        // Makes sure the name check passes when Next leaves step 1.
        if (i == 1)
            f.mainEditor().setText ("Ada Loop");
        // The image steps are left with Skip, as nothing is chosen; the last step presses nothing.
        if (i < 9)
            f.press (i == 6 || i == 7 ? "Skip" : "Next");
    }
}
