/*
 * Checks the hub's main window component from the outside: its starting page and size, the header,
 * sidebar and status bar geometry, painting, page switching, lazy page building and the wiring
 * between pages and the services it hosts. Each test builds a fresh MainHubComponent and reaches
 * its children by component ID through the helpers below, so the tests depend on the IDs in
 * MainHubComponent::Ids, LibraryPage::Ids and SettingsPage::Ids staying stable. Clicks and
 * callbacks that post messages are followed by a short run of the message loop before anything is
 * checked. Tests that touch disk state write files or settings before the hub is constructed,
 * because the hub reads them at startup.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainHubComponent.h"
#include "community/CommunityHero.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/ProductInstanceMerge.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    using Ids = MainHubComponent::Ids;
    using uiTest::find;

    // Each helper finds a child by its component ID and casts it to the expected type, so a
    // renamed ID or changed type shows up here rather than in every test.
    LibraryPage& libraryOf (MainHubComponent& hub)  { return find<LibraryPage> (hub, LibraryPage::Ids::page); }
    Sidebar& sidebarOf (MainHubComponent& hub)      { return find<Sidebar> (hub, Ids::sidebar); }
    ConnectionPill& pillOf (MainHubComponent& hub)  { return find<ConnectionPill> (hub, Ids::connectionPill); }
    juce::TextEditor& searchOf (MainHubComponent& hub) { return find<juce::TextEditor> (hub, Ids::searchBox); }
    SettingsPage& settingsOf (MainHubComponent& hub) { return find<SettingsPage> (hub, Ids::settingsPage); }

    /** The component that shows a page in the page area. */
    juce::Component& pageOf (MainHubComponent& hub, Sidebar::Tab page)
    {
        // Sidebar::Tab and MainHubComponent::Page are compared and passed interchangeably in these
        // tests, so one switch serves both.
        switch (page)
        {
            // Settings is hosted inside a scrolling viewport, so the viewport, not the
            // SettingsPage itself, is the component that is shown and hidden.
            case Sidebar::Tab::Settings:  return find (hub, Ids::settingsViewport);
            case Sidebar::Tab::About:     return find (hub, Ids::aboutPage);
            case Sidebar::Tab::Community: return find (hub, Ids::communityPage);
            case Sidebar::Tab::Library:
            // Any tab value outside the four known ones falls back to the library page, as the
            // hub's own page lookup does.
            default:                      return find (hub, LibraryPage::Ids::page);
        }
    }

    /** Whether a page is on screen; the Settings and About pages do not exist before their first showing. */
    bool isShown (MainHubComponent& hub, Sidebar::Tab page)
    {
        // These guards return before pageOf, which would otherwise look up a child that has not
        // been created yet.
        if (page == Sidebar::Tab::Settings && hub.findChildWithID (Ids::settingsViewport) == nullptr)
            return false;

        if (page == Sidebar::Tab::About && hub.findChildWithID (Ids::aboutPage) == nullptr)
            return false;

        // Library and Community exist from the start, so for them visibility alone decides.
        return pageOf (hub, page).isVisible();
    }

    /** Where a part of the window lies, in the window content's coordinates. */
    juce::Rectangle<int> boundsInHub (MainHubComponent& hub, juce::Component& part)
    {
        // getLocalArea converts the part's own bounds into the hub's coordinates, which matters
        // for components nested inside a viewport or page rather than placed directly on the hub.
        return hub.getLocalArea (&part, part.getLocalBounds());
    }
}

// Constructing the hub is also what creates the data folders, so the vault root must exist
// afterwards even in a fresh test home.
TEST (MainHubComponent, OpensOnCommunityAtItsSizeAndPreparesTheFolders)
{
    MainHubComponent hub;

    EXPECT_EQ (hub.getWidth(), 1100);
    EXPECT_EQ (hub.getHeight(), 720);
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Community);
    EXPECT_TRUE (hubSecurity::getVaultRoot().isDirectory());
}

// Indices follow the tab order Community, Library, Settings, About; an index past the end, such as
// 7, yields the Library title.
TEST (MainHubComponent, PageTitles)
{
    EXPECT_EQ (MainHubComponent::getPageTitle (0), "COMMUNITY");
    EXPECT_EQ (MainHubComponent::getPageTitle (1), "LIBRARY");
    EXPECT_EQ (MainHubComponent::getPageTitle (2), "SETTINGS");
    EXPECT_EQ (MainHubComponent::getPageTitle (3), "ABOUT");
    EXPECT_EQ (MainHubComponent::getPageTitle (7), "LIBRARY");
}

// The default look-and-feel is set before the hub is built so every child picks up the palette,
// and reset to null only after the inner scope has destroyed the hub.
TEST (MainHubComponent, PaintsTheHeaderBandInThePalette)
{
    HubLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    {
        MainHubComponent hub;
        const auto image = hub.createComponentSnapshot (hub.getLocalBounds(), true, 1.0f);

        // The sidebar is 160 pixels wide and the header band 60 tall: row 59 is the band's bottom
        // border and row 60 is already page background.
        EXPECT_EQ (image.getPixelAt (80, 300), HubLookAndFeel::bgSunken) << "the sidebar";
        EXPECT_EQ (image.getPixelAt (1000, 30), HubLookAndFeel::bgPanel);
        EXPECT_EQ (image.getPixelAt (1000, 59), HubLookAndFeel::border);
        EXPECT_EQ (image.getPixelAt (1000, 60), HubLookAndFeel::bgMain);
        // Columns 159 and 161 straddle the sidebar's right edge, so the band begins after the
        // sidebar's border line rather than under it.
        EXPECT_EQ (image.getPixelAt (159, 30), HubLookAndFeel::border) << "the band starts right of the sidebar's edge";
        EXPECT_EQ (image.getPixelAt (161, 30), HubLookAndFeel::bgPanel);

        // The page title is drawn in text colour inside the band, from x = 176.
        int titlePixels = 0;
        // Counting bright pixels in a 124 by 20 patch avoids depending on the font; more than 30
        // shows that some title text was drawn there.
        for (int y = 20; y < 40; ++y)
            for (int x = 176; x < 300; ++x)
                titlePixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (titlePixels, 30);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The first hub starts with the setting off and must leave the cache in place; the setting is then
// written by a short-lived settings object so the second hub reads it on startup.
TEST (MainHubComponent, ClearsTheManifestCacheOnlyWhenAsked)
{
    ensureHubDataFolders();
    const auto cache = hubSecurity::getHubDataFolder().getChildFile ("manifest.json");

    cache.replaceWithText ("{}");
    { MainHubComponent hub; }
    EXPECT_TRUE (cache.existsAsFile());

    { HubSettings settings; settings.setClearManifestCacheOnStartup (true); }
    { MainHubComponent hub; }
    EXPECT_FALSE (cache.exists());
}

// The roaming folder is replaced by a directory link into a temporary folder; the test is skipped
// where such a link cannot be made, and otherwise checks that the hub refuses to write through it.
TEST (MainHubComponent, OpensEvenWhenTheDataFolderIsReachedThroughALink)
{
    const auto roaming = HubPlatform::getRoamingAppDataFolder();
    ScopedTempFolder elsewhere ("linked-appdata");
    roaming.deleteRecursively();

    // The second check catches platforms where createSymbolicLink reports success but leaves
    // something other than a link.
    if (! elsewhere.get().createSymbolicLink (roaming, true) || ! roaming.isSymbolicLink())
        GTEST_SKIP() << "this platform cannot create a directory link here";

    MainHubComponent hub;
    EXPECT_EQ (hub.getWidth(), 1100);

    // Give the broker's thread time for several attempts at its descriptor (it retries every 250 ms).
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 1500);
    EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "no hub folder, and no broker token, is created through the link";
    EXPECT_FALSE (hub.getServices().getAiBroker().isReady());
}

// Blank or whitespace-only lines do not activate the notice; the first list is prefixed "Vault:"
// and the second "Install:".
TEST (MainHubComponent, RecoveryNoticeCollectsTrimmedDistinctLinesPerService)
{
    const auto quiet = MainHubComponent::makeRecoveryNotice ({ "", "   " }, {});
    EXPECT_FALSE (quiet.active);

    // Within the vault list the two spellings of "same line" collapse into one entry after
    // trimming, while the identical line in the install list is still reported, so duplicates are
    // removed per service, not across services.
    const auto notice = MainHubComponent::makeRecoveryNotice ({ "  same line ", "same line", "other" },
                                                              { "same line", "" });
    ASSERT_TRUE (notice.active);
    EXPECT_EQ (notice.statusMessage, "Recovery attention required");
    EXPECT_EQ (notice.title, "ZEVRA Hub Recovery Notice");
    EXPECT_EQ (notice.message,
               "ZEVRA Hub protected the last-good product state during startup. The following recovery items "
               "need your attention:\n\nVault: same line\nVault: other\nInstall: same line");
}

TEST (MainHubComponent, HostsEveryServiceAndStartsTheBroker)
{
    MainHubComponent hub;

    // With no server configured, the product list still comes from the manifest embedded in the
    // application.
    EXPECT_FALSE (hub.getServices().getManifestService().getCurrentProducts().empty()) << "the embedded manifest at least";
    EXPECT_TRUE (hub.getServices().getVaultService().isAvailable());
    EXPECT_TRUE (find<StatusBar> (hub, Ids::statusBar).getStatusMessage().isEmpty()) << "no recovery notice";
    const auto descriptor = hubSecurity::getHubDataFolder().getChildFile ("Runtime/ai-broker.json");
    // The broker writes its descriptor asynchronously, so the loop is pumped for up to five
    // seconds until the file appears.
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return descriptor.existsAsFile(); }, 5000))
        << "the broker publishes its descriptor while the hub runs";
}

TEST (MainHubComponent, OpensOnCommunityWithTheSearchBoxHidden)
{
    MainHubComponent hub;

    EXPECT_EQ (sidebarOf (hub).getCurrentTab(), Sidebar::Tab::Community);
    EXPECT_TRUE (sidebarOf (hub).getTabButton (Sidebar::Tab::Community).isActive());
    EXPECT_FALSE (searchOf (hub).isVisible());
    EXPECT_FALSE (pageOf (hub, MainHubComponent::Page::Library).isVisible());
    EXPECT_FALSE (find<DetailPane> (hub, LibraryPage::Ids::detailPane).isVisible());
    EXPECT_TRUE (pageOf (hub, MainHubComponent::Page::Community).isVisible());
    EXPECT_FALSE (isShown (hub, MainHubComponent::Page::Settings));
    // The chrome around the pages is visible from the start; the pill reports offline because no
    // refresh has succeeded yet.
    EXPECT_TRUE (sidebarOf (hub).isVisible() && pillOf (hub).isVisible() && find<StatusBar> (hub, Ids::statusBar).isVisible());
    EXPECT_FALSE (pillOf (hub).isOnline());
}

// Walks the tabs in an order that visits each page once and ends back on Community, checking after
// each step that exactly the chosen page is shown.
TEST (MainHubComponent, NavigationShowsOnePageAtATime)
{
    MainHubComponent hub;
    using Tab = Sidebar::Tab;

    struct Step { Tab tab; bool library; };
    // The library flag marks the only step where both the library page and the search box should
    // be visible.
    const Step steps[] = { { Tab::Library, true }, { Tab::Settings, false }, { Tab::About, false }, { Tab::Community, false } };

    for (const auto& step : steps)
    {
        hub.onSidebarNavigation (step.tab);
        EXPECT_EQ (hub.getCurrentPage(), step.tab);
        EXPECT_EQ (isShown (hub, Tab::Library), step.library);
        EXPECT_EQ (searchOf (hub).isVisible(), step.library);

        for (auto page : { Tab::Settings, Tab::About, Tab::Community })
            EXPECT_EQ (isShown (hub, page), page == step.tab);
    }

    // 9 is not a defined tab value; the call must leave the current page, which is Community after
    // the last step.
    hub.onSidebarNavigation ((Tab) 9);
    EXPECT_EQ (hub.getCurrentPage(), Tab::Community) << "an unknown tab leaves the page";

    // A click on a tab reaches the component through the sidebar's callback.
    sidebarOf (hub).getTabButton (Tab::Library).triggerClick();
    // Button::triggerClick posts its click asynchronously, so the dispatch loop has to run before
    // the page changes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (hub.getCurrentPage(), Tab::Library);
}

TEST (MainHubComponent, SettingsAndAboutAreBuiltOnTheirFirstShowingAndKept)
{
    MainHubComponent hub;
    using Tab = Sidebar::Tab;

    EXPECT_EQ (hub.findChildWithID (Ids::settingsViewport), nullptr) << "a start does not build the Settings page";
    EXPECT_EQ (hub.findChildWithID (Ids::aboutPage), nullptr) << "nor the About page";

    sidebarOf (hub).getTabButton (Tab::Settings).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    auto* settings = hub.findChildWithID (Ids::settingsViewport);
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->isVisible());
    // 160, 60, 940, 620 is the page area of the 1100 by 720 window: right of the 160-wide sidebar,
    // below the 60-tall header and above the 40-tall status bar.
    EXPECT_EQ (settings->getBounds(), juce::Rectangle<int> (160, 60, 940, 620)) << "placed as it is built";
    EXPECT_EQ (settingsOf (hub).getBounds(), juce::Rectangle<int> (0, 0, 940, 620));
    EXPECT_EQ (hub.findChildWithID (Ids::aboutPage), nullptr);

    // At 900 by 600 the page area becomes 740 by 500, which the About page must take at
    // construction and the existing Settings page must take on resize.
    hub.setSize (900, 600);
    hub.onSidebarNavigation (Tab::About);
    auto* about = hub.findChildWithID (Ids::aboutPage);
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (160, 60, 740, 500)) << "a page built after a resize takes the current size";
    EXPECT_FALSE (settings->isVisible());

    hub.onSidebarNavigation (Tab::Settings);
    EXPECT_EQ (hub.findChildWithID (Ids::settingsViewport), settings) << "shown again, not built again";
    EXPECT_EQ (settings->getBounds(), juce::Rectangle<int> (160, 60, 740, 500));
    EXPECT_FALSE (about->isVisible());
}

TEST (MainHubComponent, NavigateToLibraryMarksTheTabAndFocusesTheLibrary)
{
    // Keyboard focus needs a real desktop window, so this test is skipped where none can be
    // created and adds the hub to the desktop before checking focus.
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    MainHubComponent hub;
    hub.addToDesktop (0);
    hub.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    hub.navigateToLibrary();
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Library);
    EXPECT_TRUE (sidebarOf (hub).getTabButton (Sidebar::Tab::Library).isActive());
    EXPECT_TRUE (find<juce::Viewport> (hub, LibraryPage::Ids::viewport).hasKeyboardFocus (false));
    hub.removeFromDesktop();
}

TEST (MainHubComponent, HeaderAndPageGeometry)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Library);

    // The search box is 200 wide with a 16-pixel right margin: 1100 - 16 - 200 = 884.
    EXPECT_EQ (searchOf (hub).getBounds(), juce::Rectangle<int> (884, 15, 200, 30));
    // The connection pill sits 12 pixels left of the search box, at its ideal width and 26 pixels
    // tall.
    EXPECT_EQ (pillOf (hub).getRight(), 884 - 12);
    EXPECT_EQ (pillOf (hub).getBounds().withX (0), juce::Rectangle<int> (0, 17, pillOf (hub).getIdealWidth(), 26));
    EXPECT_EQ (find<StatusBar> (hub, Ids::statusBar).getBounds(), juce::Rectangle<int> (0, 680, 1100, 40));
    EXPECT_EQ (sidebarOf (hub).getBounds(), juce::Rectangle<int> (0, 0, 160, 680));
    auto& viewport = find<juce::Viewport> (hub, LibraryPage::Ids::viewport);
    EXPECT_EQ (boundsInHub (hub, viewport), juce::Rectangle<int> (160, 60, 940, 620));

    // The search box's read-only placeholder.
    auto& search = searchOf (hub);
    EXPECT_TRUE (search.isReadOnly());
    EXPECT_FALSE (search.isCaretVisible());
    EXPECT_EQ (search.getTextToShowWhenEmpty(), juce::String::fromUTF8 ("Search products\xe2\x80\xa6  (coming in v2)"));
    EXPECT_EQ (search.getTooltip(), "Search is coming in v2");
    EXPECT_EQ (search.getLeftIndent(), 8);
    EXPECT_EQ (search.getTopIndent(), 6);

    // Library content: grid, then the gallery header 8 below it, then the gallery.
    const auto C = 940 - 6;
    const auto G = find<ProductGrid> (hub, LibraryPage::Ids::grid).getPreferredContentHeight (C);
    EXPECT_EQ (find<ProductGrid> (hub, LibraryPage::Ids::grid).getBounds(), juce::Rectangle<int> (0, 0, C, G));
    EXPECT_EQ (find (hub, LibraryPage::Ids::galleryHeader).getBounds(), juce::Rectangle<int> (0, G + 8, C, 28));
    auto& gallery = find<WhatsIncludedGallery> (hub, LibraryPage::Ids::gallery);
    // The gallery starts 36 below the header's top (8 gap plus 28 header) plus another 8, and is
    // inset 20 on each side.
    EXPECT_EQ (gallery.getBounds(), juce::Rectangle<int> (20, G + 44, C - 40, gallery.getContentHeight (C - 40)));

    struct Case { int width; int paneWidth; int libraryWidth; };
    // The detail pane keeps 320 pixels and the library viewport gets the rest of the page area:
    // 740 - 320 = 420 at width 900, 940 - 320 = 620 at width 1100.
    const Case cases[] = { { 900, 320, 420 }, { 1100, 320, 620 } };

    libraryOf (hub).showDetail ("zevra-daw");
    for (const auto& c : cases)
    {
        hub.setSize (c.width, 720);
        EXPECT_TRUE (find<DetailPane> (hub, LibraryPage::Ids::detailPane).isVisible());
        EXPECT_EQ (boundsInHub (hub, find (hub, LibraryPage::Ids::detailPane)), juce::Rectangle<int> (c.width - c.paneWidth, 60, c.paneWidth, 620));
        EXPECT_EQ (viewport.getWidth(), c.libraryWidth);
    }

    hub.setSize (400, 300);
    // At width 400 the box still ends 16 from the right edge: 400 - 16 - 200 = 184, which the
    // expression 176 + 208 - 200 also gives.
    EXPECT_EQ (searchOf (hub).getBounds(), juce::Rectangle<int> (176 + 208 - 200, 15, 200, 30));
    EXPECT_EQ (pillOf (hub).getWidth(), pillOf (hub).getIdealWidth()) << "the pill keeps its width, centred on what is left";
}

TEST (MainHubComponent, DetailPaneOpensOnAProductAndClosesWhenItLeavesTheList)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Library);
    // Product lookups compare IDs exactly, so the upper-case spelling finds nothing.
    ASSERT_NE (libraryOf (hub).findInstance ("zevra-daw"), nullptr) << "the embedded manifest lists the DAW";
    EXPECT_EQ (libraryOf (hub).findInstance ("ZEVRA-DAW"), nullptr);

    find<ProductGrid> (hub, LibraryPage::Ids::grid).findCard ("zevra-daw")->onSelected();
    EXPECT_TRUE (libraryOf (hub).isDetailShown());
    EXPECT_EQ (find<DetailPane> (hub, LibraryPage::Ids::detailPane).getProductId(), "zevra-daw");
    EXPECT_TRUE (find<DetailPane> (hub, LibraryPage::Ids::detailPane).isVisible());

    find<DetailPane> (hub, LibraryPage::Ids::detailPane).getCloseButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (libraryOf (hub).isDetailShown());
    EXPECT_FALSE (find<DetailPane> (hub, LibraryPage::Ids::detailPane).isVisible());
    EXPECT_EQ (libraryOf (hub).getSelectedProduct(), "");

    // A local manifest without the DAW replaces the list; the next refresh closes the pane.
    libraryOf (hub).showDetail ("zevra-daw");
    // The local override file replaces the product list once the cached manifest is cleared;
    // libraryChanged then rebuilds the instances, and a detail pane showing a product no longer
    // listed is closed.
    ManifestService::getLocalOverrideFile().replaceWithText (
        ManifestService::getEmbeddedManifestText().replace ("\"zevra-daw\"", "\"other-product\""));
    hub.getServices().getManifestService().clearCachedManifest();
    libraryOf (hub).libraryChanged();
    ASSERT_EQ (libraryOf (hub).findInstance ("zevra-daw"), nullptr);
    EXPECT_FALSE (libraryOf (hub).isDetailShown());
    EXPECT_FALSE (find<DetailPane> (hub, LibraryPage::Ids::detailPane).isVisible());
}

TEST (MainHubComponent, OfflineLibraryShowsTheFallbackProductWithADisabledDownload)
{
    uiTest::ScopedHubLookAndFeel lf;
    {
        HubSettings settings;
        // The settings object lives only in this block so the unreachable manifest URL is in place
        // before the hub starts its refresh.
        settings.setManifestUrl ("http://127.0.0.1:9/manifest.json");
    }

    MainHubComponent hub;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // the refresh fails at once
    hub.onSidebarNavigation (Sidebar::Tab::Library);

    auto* card = find<ProductGrid> (hub, LibraryPage::Ids::grid).findCard ("zevra-daw");
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getPrimaryButton().getButtonText(), "DOWNLOAD");
    EXPECT_FALSE (card->getPrimaryButton().isEnabled());
    EXPECT_EQ (card->getPrimaryButton().getTooltip(), juce::String::fromUTF8 ("Offline \xe2\x80\x94 downloads unavailable"));

    const auto image = uiTest::snapshot (hub, "main-library-offline");
    const auto pill = pillOf (hub).getBounds();
    // The pixel 15 in and 13 down from the pill's corner is compared to the warning colour with a
    // tolerance of 2, as antialiasing may shift it slightly.
    EXPECT_TRUE (uiTest::near (image.getPixelAt (pill.getX() + 15, pill.getY() + 13), HubLookAndFeel::warning, 2));

    libraryOf (hub).showDetail ("zevra-daw");
    uiTest::snapshot (hub, "main-library-detail");
    hub.onSidebarNavigation (Sidebar::Tab::Community);
    uiTest::snapshot (hub, "main-community-placeholder");
}

TEST (MainHubComponent, HostsTheSettingsAboutAndCommunityPagesInThePageArea)
{
    MainHubComponent hub;
    using Tab = Sidebar::Tab;

    hub.onSidebarNavigation (Tab::Settings);
    hub.onSidebarNavigation (Tab::About);
    hub.onSidebarNavigation (Tab::Community);

    // Settings is reached through its PageViewport, which must hold the SettingsPage as its viewed
    // component.
    EXPECT_EQ (&pageOf (hub, Tab::Settings), &find<PageViewport> (hub, Ids::settingsViewport));
    EXPECT_EQ (find<PageViewport> (hub, Ids::settingsViewport).getViewedComponent(), &settingsOf (hub));

    EXPECT_TRUE (find<CommunityPage> (hub, Ids::communityPage).isVisible()) << "the hub opens on the community page";

    // Every page shares the same area below the header and right of the sidebar, 940 by 620 in the
    // default window.
    for (auto page : { Tab::Library, Tab::Settings, Tab::About, Tab::Community })
        EXPECT_EQ (pageOf (hub, page).getBounds(), juce::Rectangle<int> (160, 60, 940, 620));

    EXPECT_EQ (settingsOf (hub).getBounds(), juce::Rectangle<int> (0, 0, 940, 620)) << "a page that fits fills its area";

    hub.setSize (900, 600);
    EXPECT_EQ (find<AboutPage> (hub, Ids::aboutPage).getBounds(), juce::Rectangle<int> (160, 60, 740, 500));

    // Taller than the window (the advanced block open at the smallest size), the settings scroll
    // and every row keeps its own height.
    hub.onSidebarNavigation (Tab::Settings);
    auto& page = settingsOf (hub);
    dynamic_cast<juce::Button*> (page.findChildWithID (SettingsPage::Ids::advancedToggle))->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    const auto preferred = page.getPreferredHeight (734);
    EXPECT_GT (preferred, 500);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 734, preferred));
    EXPECT_TRUE (find<PageViewport> (hub, Ids::settingsViewport).getVerticalScrollBar().isVisible());
    EXPECT_EQ (page.findChildWithID (SettingsPage::Ids::checkForUpdates)->getHeight(), 26);
    // The last row, Check for Updates, is 26 tall and sits 24 above the bottom of the preferred
    // height, so the preferred height includes a bottom margin.
    EXPECT_EQ (page.findChildWithID (SettingsPage::Ids::checkForUpdates)->getBottom() + 24, preferred);

    dynamic_cast<juce::Button*> (page.findChildWithID (SettingsPage::Ids::advancedToggle))->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    // Closing the advanced block shrinks the preferred height back below the area, and the page is
    // then stretched to fill the full 740 by 500.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 740, 500)) << "closed again, the page fits";
}

TEST (MainHubComponent, SettingsCallbacksReachTheServices)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Settings);

    juce::File opened;
    // The settings page opens the vault through the library page's file-browser hook, so replacing
    // that hook captures the folder without launching a browser.
    libraryOf (hub).openInFileBrowser = [&opened] (const juce::File& f) { opened = f; };
    ASSERT_NE (settingsOf (hub).onOpenVault, nullptr);
    settingsOf (hub).onOpenVault();
    EXPECT_EQ (opened, hubSecurity::getVaultRoot());

    EXPECT_FALSE (hub.getServices().getDownloadService().getSkipIntegrityChecks());
    hub.getServices().getSettings().setSkipIntegrityChecks (true);
    // onSettingsChanged is what copies the saved skip-integrity flag into the download service;
    // changing the setting alone is not checked here.
    settingsOf (hub).onSettingsChanged();
    EXPECT_TRUE (hub.getServices().getDownloadService().getSkipIntegrityChecks());
}

TEST (MainHubComponent, ClearAllCacheDeletesTheCacheReloadsTheListAndSaysSo)
{
    // A cached list with one product the fallback does not have, in place before the start.
    ensureHubDataFolders();
    const auto cache = hubSecurity::getHubDataFolder().getChildFile ("manifest.json");
    // The cache is written before the hub exists, so the hub starts from it and lists only
    // "cached-only".
    ASSERT_TRUE (cache.replaceWithText (R"({ "manifestVersion": 1, "products": [ { "id": "cached-only",
        "name": "Cached Only", "version": "1.0.0", "platforms": { "win": { "url": "https://zevra.example/c.exe" } } } ] })"));

    MainHubComponent hub;
    ASSERT_EQ (libraryOf (hub).getProductInstances().size(), 1u);
    ASSERT_EQ (libraryOf (hub).getProductInstances().front().product.id, "cached-only");

    hub.onSidebarNavigation (Sidebar::Tab::Settings);
    settingsOf (hub).onClearCache();
    EXPECT_FALSE (cache.exists());
    ASSERT_FALSE (libraryOf (hub).getProductInstances().empty());
    EXPECT_EQ (libraryOf (hub).getProductInstances().front().product.id, "zevra-daw") << "the library shows the fallback";

    // The confirmation dialog is shown asynchronously, so the loop is pumped until exactly one
    // alert window is open, then dismissed so it does not outlive the test.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return uiTest::openAlertWindows().size() == 1; }));
    auto* box = uiTest::openAlertWindows().getFirst();
    EXPECT_EQ (box->getName(), "Cache Cleared");
    EXPECT_EQ (uiTest::alertMessage (*box), "The cached manifest was deleted. The library now shows the bundled fallback "
                                            "until the next successful refresh. Your Vault was not touched.");
    box->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (MainHubComponent, CommunityLibraryButtonFollowsTheFlagshipAndOpensTheLibrary)
{
    MainHubComponent hub;
    auto& button = find<CommunityPage> (hub, Ids::communityPage).getExperience().getHero().libraryButton;

    // Offline with nothing vaulted: the fallback DAW is not installed.
    EXPECT_EQ (button.getButtonText(), hub::getCommunityLibraryAction (libraryOf (hub).getProductInstances()).label);
    EXPECT_EQ (button.getButtonText(), "GET ZEVRA DAW");

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Library);
    EXPECT_TRUE (sidebarOf (hub).getTabButton (Sidebar::Tab::Library).isActive());
}
