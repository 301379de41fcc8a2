/*
 * Checks the hub's chrome widgets: the Sidebar's four tab buttons, the StatusBar's path
 * shortening, disk-space threshold, progress bar and vault link, and the ConnectionPill's state
 * text, width and dot. Texts and geometry are read straight from the components; colours are
 * checked on snapshots from uiTest::snapshot, which also saves each under its name, by counting
 * pixels near an expected colour inside fixed areas. Mouse handling is driven by calling mouseUp
 * directly with events built by uiTest::mouseEventAt.
 */
#include <gtest/gtest.h>

#include "support/UiTestSupport.h"
#include "ui/ConnectionPill.h"
#include "ui/Sidebar.h"
#include "ui/StatusBar.h"

using uiTest::near;

TEST (Sidebar, TabsInOrderWithTheirTextsAndOnlyLibraryBadged)
{
    Sidebar sidebar;
    sidebar.setSize (160, 680);

    // Tabs stack in 34-pixel rows of full sidebar width from y 84: 84, 118, 152, 186.
    struct Row { Sidebar::Tab tab; const char* label; const char* title; const char* description; int y; };
    const Row rows[] = {
        { Sidebar::Tab::Community, "Community", "ZEVRA Community", "Open creator spotlights, private profiles, local drafts, and resources.", 84 },
        { Sidebar::Tab::Library, "Library", "ZEVRA DAW Library", "Open ZEVRA DAW downloads, installation, updates, and included products.", 118 },
        { Sidebar::Tab::Settings, "Settings", "ZEVRA Hub Settings", "Open Hub, Vault, and private AI-key settings.", 152 },
        { Sidebar::Tab::About, "About", "About ZEVRA Hub", "Open ZEVRA ownership, version, and contact information.", 186 },
    };

    for (const auto& row : rows)
    {
        auto& button = sidebar.getTabButton (row.tab);
        SCOPED_TRACE (row.label);
        EXPECT_EQ (button.getButtonText(), row.label);
        EXPECT_EQ (button.getTitle(), row.title);
        EXPECT_EQ (button.getDescription(), row.description);
        EXPECT_EQ (button.getTooltip(), row.description);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, row.y, 160, 34));
        EXPECT_EQ (button.hasDawBadge(), row.tab == Sidebar::Tab::Library);
        // Community is the tab a new sidebar starts on.
        EXPECT_EQ (button.isActive(), row.tab == Sidebar::Tab::Community);
        EXPECT_TRUE (button.getWantsKeyboardFocus());
        EXPECT_FALSE (button.getClickingTogglesState());
    }

    // At height 100 the Community row starting at 84 keeps only 16 pixels, and rows starting past
    // the bottom get height 0.
    sidebar.setSize (160, 100);
    EXPECT_EQ (sidebar.getTabButton (Sidebar::Tab::Community).getHeight(), 16) << "the last room left";
    EXPECT_EQ (sidebar.getTabButton (Sidebar::Tab::Library).getHeight(), 0);
}

TEST (Sidebar, ClickingTheCurrentTabDoesNothingAndSetCurrentTabNeverReports)
{
    Sidebar sidebar;
    std::vector<Sidebar::Tab> reported;
    sidebar.onTabSelected = [&] (Sidebar::Tab tab) { reported.push_back (tab); };

    // The dispatch loop runs 50 ms after each click, so a report posted as a message would have
    // arrived before the check.
    sidebar.getTabButton (Sidebar::Tab::Community).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (reported.empty());

    sidebar.getTabButton (Sidebar::Tab::Settings).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_EQ (reported.size(), 1u);
    EXPECT_EQ (reported[0], Sidebar::Tab::Settings);
    EXPECT_TRUE (sidebar.getTabButton (Sidebar::Tab::Settings).isActive());
    EXPECT_FALSE (sidebar.getTabButton (Sidebar::Tab::Community).isActive());

    // Called twice with the same tab: programmatic selection moves the highlight but reports
    // nothing, neither on a change nor on a repeat.
    sidebar.setCurrentTab (Sidebar::Tab::Library);
    sidebar.setCurrentTab (Sidebar::Tab::Library);
    EXPECT_EQ (reported.size(), 1u);
    EXPECT_EQ (sidebar.getCurrentTab(), Sidebar::Tab::Library);
    EXPECT_TRUE (sidebar.getTabButton (Sidebar::Tab::Library).isActive());
}

TEST (Sidebar, PaintsBadgeUnderlineAndDimmedLabels)
{
    uiTest::ScopedHubLookAndFeel lf;
    Sidebar sidebar;
    sidebar.setSize (160, 300);
    sidebar.setCurrentTab (Sidebar::Tab::Settings);
    const auto image = uiTest::snapshot (sidebar, "sidebar-settings-current");

    // The badge fill is accentOrange darkened by 0.42, tolerance 3, searched in the right 60
    // pixels of each row; only the Library row may contain it.
    const auto badgeFill = HubLookAndFeel::accentOrange.darker (0.42f);
    EXPECT_GT (uiTest::countNear (image, { 100, 118, 60, 34 }, badgeFill, 3), 100) << "the DAW badge on the Library tab";
    for (auto y : { 84, 152, 186 })
        EXPECT_EQ (uiTest::countNear (image, { 100, y, 60, 34 }, badgeFill, 3), 0);

    // The underline is 3 rows starting 31 below the tab's top, 8 pixels in from each side: 144 x 3
    // = 432 pixels, of which more than 400 must match.
    EXPECT_GT (uiTest::countNear (image, { 8, 152 + 31, 144, 3 }, HubLookAndFeel::accentCyan, 2), 400) << "the current tab's underline";
    EXPECT_EQ (uiTest::countNear (image, { 8, 84 + 31, 144, 3 }, HubLookAndFeel::accentCyan, 2), 0);
    // Column 159 is the sidebar's right-edge border, column 80 its sunken fill, both below the
    // last tab.
    EXPECT_TRUE (near (image.getPixelAt (159, 250), HubLookAndFeel::border, 1));
    EXPECT_TRUE (near (image.getPixelAt (80, 250), HubLookAndFeel::bgSunken, 1));

    // Brightest label pixel: full text colour on the badged and the current tab, 0.7 alpha elsewhere.
    auto brightest = [&] (int y)
    {
        // Scans rows 6 to 27 of the tab and columns 8 to 89, where the label is drawn.
        float best = 0;
        for (int yy = y + 6; yy < y + 28; ++yy)
            for (int x = 8; x < 90; ++x)
                best = juce::jmax (best, image.getPixelAt (x, yy).getBrightness());
        return best;
    };
    EXPECT_GT (brightest (118), 0.9f);
    EXPECT_GT (brightest (152), 0.9f);
    EXPECT_LT (brightest (84), 0.85f);
    EXPECT_LT (brightest (186), 0.85f);
}

TEST (StatusBar, PathShorteningAndLowSpaceThreshold)
{
    // Fifty characters is the limit: a 50-character path stays as it is; at 51 the head gives way
    // to one ellipsis character plus the last 49, 50 in all.
    const juce::String fifty = juce::String::repeatedString ("a", 49) + "Z";
    EXPECT_EQ (StatusBar::shortenPath (fifty), fifty);
    const auto fiftyOne = "X" + fifty;
    EXPECT_EQ (StatusBar::shortenPath (fiftyOne), juce::String::fromUTF8 ("\xe2\x80\xa6") + fiftyOne.getLastCharacters (49));

    // Low means more than 0 and less than 5 GiB: zero and negative sizes never warn, and exactly 5
    // GiB does not either.
    const std::pair<juce::int64, bool> cases[] = {
        { 0, false }, { -1, false }, { 1, true }, { 4LL << 30, true }, { (5LL << 30) - 1, true }, { 5LL << 30, false },
    };
    for (const auto& [bytes, low] : cases)
        EXPECT_EQ (StatusBar::isLowDiskSpace (bytes), low) << bytes;
}

TEST (StatusBar, ProgressIsClampedAndClearingShowsTheMessageAgain)
{
    uiTest::ScopedHubLookAndFeel lf;
    StatusBar bar;
    bar.setSize (1100, 40);
    bar.setVaultPath ("/home/user/.config/ZEVRA Hub/Vault");
    EXPECT_EQ (bar.getTooltip(), "Vault: /home/user/.config/ZEVRA Hub/Vault");
    bar.setFreeDisk (4LL << 30);
    bar.setStatusMessage ("Installing ZEVRA DAW");

    // 1.7 is clamped to 1.0; the track is the 150 x 4 area at x 938, y 15, and more than 146 full
    // columns of orange means the bar is full.
    bar.setDownloadProgress (1.7, "ZEVRA DAW");
    EXPECT_EQ (bar.getDownloadProgress(), 1.0);
    auto image = uiTest::snapshot (bar, "statusbar-progress-full");
    EXPECT_GT (uiTest::countNear (image, { 938, 15, 150, 4 }, HubLookAndFeel::accentOrange, 4), 146 * 4)
        << "a full 150-pixel bar (rounded corners aside)";

    bar.setDownloadProgress (-0.3, "ZEVRA DAW");
    EXPECT_EQ (bar.getDownloadProgress(), 0.0);
    image = uiTest::snapshot (bar, "statusbar-progress-zero");
    EXPECT_EQ (uiTest::countNear (image, { 938, 15, 150, 4 }, HubLookAndFeel::accentOrange, 4), 0);

    bar.clearDownloadProgress();
    // -1 marks no download: the label is cleared, the track goes and the status message area shows
    // the text again.
    EXPECT_EQ (bar.getDownloadProgress(), -1.0);
    EXPECT_TRUE (bar.getDownloadLabel().isEmpty());
    image = uiTest::snapshot (bar, "statusbar-message");
    EXPECT_EQ (uiTest::countNear (image, { 938, 15, 36, 4 }, HubLookAndFeel::bgRaised, 2), 0) << "no track without a download";
    EXPECT_GT (uiTest::countNear (image, { 800, 10, 290, 20 }, HubLookAndFeel::textDim, 30), 20) << "the status message is back";
}

TEST (StatusBar, FreeSpaceColour)
{
    uiTest::ScopedHubLookAndFeel lf;
    struct Case { juce::int64 bytes; bool warning; const char* name; };
    // 0 bytes and 5 GiB draw the free-space text dim, 4 GiB in the warning colour; the wide
    // tolerances absorb antialiased text.
    const Case cases[] = { { 0, false, "statusbar-free-0" }, { 4LL << 30, true, "statusbar-free-4gib" }, { 5LL << 30, false, "statusbar-free-5gib" } };

    for (const auto& c : cases)
    {
        StatusBar bar;
        bar.setSize (1100, 40);
        bar.setFreeDisk (c.bytes);
        const auto image = uiTest::snapshot (bar, c.name);
        const juce::Rectangle<int> middle (450, 5, 200, 30);
        // In the same middle area exactly one of the two colours must appear, so each case proves
        // both which colour is used and which is not.
        EXPECT_EQ (uiTest::countNear (image, middle, HubLookAndFeel::warning, 40) > 10, c.warning) << c.bytes;
        EXPECT_EQ (uiTest::countNear (image, middle, HubLookAndFeel::textDim, 20) > 10, ! c.warning) << c.bytes;
    }
}

TEST (StatusBar, OnlyAClickOnThePathOpensTheVault)
{
    uiTest::ScopedHubLookAndFeel lf;
    StatusBar bar;
    bar.setSize (1100, 40);
    bar.setVaultPath ("/tmp/Vault");
    int clicks = 0;
    bar.onVaultClicked = [&] { ++clicks; };

    // Calls mouseUp directly, so only the bar's own test against its link box decides whether the
    // click counts.
    auto click = [&] (juce::Point<float> at) { bar.mouseUp (uiTest::mouseEventAt (bar, at)); };

    click ({ 60.0f, 20.0f });
    EXPECT_EQ (clicks, 0) << "before the first paint there is no link box";

    // The link box is set while the bar paints, so a snapshot comes before the clicks that should
    // hit it.
    uiTest::snapshot (bar, "statusbar-link");
    const auto link = bar.getVaultLinkBounds();
    ASSERT_GT (link.getWidth(), 20);
    EXPECT_EQ (link.getY(), 0);
    EXPECT_EQ (link.getHeight(), 40);

    click (link.getCentre().toFloat());
    EXPECT_EQ (clicks, 1);
    // Points 40 past the link's right edge and at x 6 lie outside the box, so the count stays at
    // 1.
    click ({ (float) link.getRight() + 40.0f, 20.0f });
    click ({ 6.0f, 20.0f });
    EXPECT_EQ (clicks, 1);
}

TEST (ConnectionPill, TextsWidthAndDot)
{
    uiTest::ScopedHubLookAndFeel lf;
    ConnectionPill pill;
    EXPECT_EQ (pill.getStateText(), juce::String::fromUTF8 ("Offline \xe2\x80\x94 updates unavailable"));
    bool self = true, children = true;
    // The pill takes no clicks for itself or its children, so they reach whatever lies beneath it.
    pill.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // Sized to its ideal width; pixel (15, 13) lies on the status dot, warning when offline and
    // success once online.
    pill.setSize (pill.getIdealWidth(), 26);
    auto image = uiTest::snapshot (pill, "pill-offline");
    EXPECT_TRUE (near (image.getPixelAt (15, 13), HubLookAndFeel::warning, 2));

    const auto offlineWidth = pill.getIdealWidth();
    pill.setOnline (true);
    EXPECT_EQ (pill.getStateText(), "Connected");
    // The shorter online text gives a narrower pill, yet still wider than 36 pixels.
    EXPECT_LT (pill.getIdealWidth(), offlineWidth);
    EXPECT_GT (pill.getIdealWidth(), 36);
    pill.setSize (pill.getIdealWidth(), 26);
    image = uiTest::snapshot (pill, "pill-online");
    EXPECT_TRUE (near (image.getPixelAt (15, 13), HubLookAndFeel::success, 2));
}
