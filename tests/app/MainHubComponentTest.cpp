#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainHubComponent.h"
#include "community/CommunityHero.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "widgets/HubLookAndFeel.h"

TEST (MainHubComponent, OpensOnCommunityAtItsSizeAndPreparesTheFolders)
{
    MainHubComponent hub;

    EXPECT_EQ (hub.getWidth(), 1100);
    EXPECT_EQ (hub.getHeight(), 720);
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Community);
    EXPECT_TRUE (hubSecurity::getVaultRoot().isDirectory());
}

TEST (MainHubComponent, PageTitles)
{
    EXPECT_EQ (MainHubComponent::getPageTitle (0), "COMMUNITY");
    EXPECT_EQ (MainHubComponent::getPageTitle (1), "LIBRARY");
    EXPECT_EQ (MainHubComponent::getPageTitle (2), "SETTINGS");
    EXPECT_EQ (MainHubComponent::getPageTitle (3), "ABOUT");
    EXPECT_EQ (MainHubComponent::getPageTitle (7), "LIBRARY");
}

TEST (MainHubComponent, PaintsTheHeaderBandInThePalette)
{
    HubLookAndFeel lf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    {
        MainHubComponent hub;
        const auto image = hub.createComponentSnapshot (hub.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (80, 300), HubLookAndFeel::bgSunken) << "the sidebar";
        EXPECT_EQ (image.getPixelAt (1000, 30), HubLookAndFeel::bgPanel);
        EXPECT_EQ (image.getPixelAt (1000, 59), HubLookAndFeel::border);
        EXPECT_EQ (image.getPixelAt (1000, 60), HubLookAndFeel::bgMain);
        EXPECT_EQ (image.getPixelAt (159, 30), HubLookAndFeel::border) << "the band starts right of the sidebar's edge";
        EXPECT_EQ (image.getPixelAt (161, 30), HubLookAndFeel::bgPanel);

        // The page title is drawn in text colour inside the band, from x = 176.
        int titlePixels = 0;
        for (int y = 20; y < 40; ++y)
            for (int x = 176; x < 300; ++x)
                titlePixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (titlePixels, 30);
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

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

TEST (MainHubComponent, OpensEvenWhenTheDataFolderIsReachedThroughALink)
{
    const auto roaming = HubPlatform::getRoamingAppDataFolder();
    ScopedTempFolder elsewhere ("linked-appdata");
    roaming.deleteRecursively();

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

TEST (MainHubComponent, RecoveryNoticeCollectsTrimmedDistinctLinesPerService)
{
    const auto quiet = MainHubComponent::makeRecoveryNotice ({ "", "   " }, {});
    EXPECT_FALSE (quiet.active);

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

    EXPECT_FALSE (hub.getServices().getManifestService().getCurrentProducts().empty()) << "the embedded manifest at least";
    EXPECT_TRUE (hub.getServices().getVaultService().isAvailable());
    EXPECT_FALSE (hub.getRecoveryNotice().active);
    const auto descriptor = hubSecurity::getHubDataFolder().getChildFile ("Runtime/ai-broker.json");
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return descriptor.existsAsFile(); }, 5000))
        << "the broker publishes its descriptor while the hub runs";
}

TEST (MainHubComponent, OpensOnCommunityWithTheSearchBoxHidden)
{
    MainHubComponent hub;

    EXPECT_EQ (hub.getSidebar().getCurrentTab(), Sidebar::Tab::Community);
    EXPECT_TRUE (hub.getSidebar().getTabButton (Sidebar::Tab::Community).isActive());
    EXPECT_FALSE (hub.getSearchBox().isVisible());
    EXPECT_FALSE (hub.getLibraryViewport().isVisible());
    EXPECT_FALSE (hub.getDetailPane().isVisible());
    EXPECT_TRUE (hub.getPageComponent (MainHubComponent::Page::Community)->isVisible());
    EXPECT_FALSE (hub.getPageComponent (MainHubComponent::Page::Settings)->isVisible());
    EXPECT_TRUE (hub.getSidebar().isVisible() && hub.getConnectionPill().isVisible() && hub.getStatusBar().isVisible());
    EXPECT_FALSE (hub.getConnectionPill().isOnline());
}

TEST (MainHubComponent, NavigationShowsOnePageAtATime)
{
    MainHubComponent hub;
    using Tab = Sidebar::Tab;

    struct Step { Tab tab; bool library; };
    const Step steps[] = { { Tab::Library, true }, { Tab::Settings, false }, { Tab::About, false }, { Tab::Community, false } };

    for (const auto& step : steps)
    {
        hub.onSidebarNavigation (step.tab);
        EXPECT_EQ (hub.getCurrentPage(), step.tab);
        EXPECT_EQ (hub.getLibraryViewport().isVisible(), step.library);
        EXPECT_EQ (hub.getSearchBox().isVisible(), step.library);

        for (auto page : { Tab::Settings, Tab::About, Tab::Community })
            EXPECT_EQ (hub.getPageComponent (page)->isVisible(), page == step.tab);
    }

    hub.onSidebarNavigation ((Tab) 9);
    EXPECT_EQ (hub.getCurrentPage(), Tab::Community) << "an unknown tab leaves the page";

    // A click on a tab reaches the component through the sidebar's callback.
    hub.getSidebar().getTabButton (Tab::Library).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (hub.getCurrentPage(), Tab::Library);
}

TEST (MainHubComponent, NavigateToLibraryMarksTheTabAndFocusesTheLibrary)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    MainHubComponent hub;
    hub.addToDesktop (0);
    hub.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    hub.navigateToLibrary();
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Library);
    EXPECT_TRUE (hub.getSidebar().getTabButton (Sidebar::Tab::Library).isActive());
    EXPECT_TRUE (hub.getLibraryViewport().hasKeyboardFocus (false));
    hub.removeFromDesktop();
}

TEST (MainHubComponent, HeaderAndPageGeometry)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Library);

    EXPECT_EQ (hub.getSearchBox().getBounds(), juce::Rectangle<int> (884, 15, 200, 30));
    EXPECT_EQ (hub.getConnectionPill().getRight(), 884 - 12);
    EXPECT_EQ (hub.getConnectionPill().getBounds().withX (0), juce::Rectangle<int> (0, 17, hub.getConnectionPill().getIdealWidth(), 26));
    EXPECT_EQ (hub.getStatusBar().getBounds(), juce::Rectangle<int> (0, 680, 1100, 40));
    EXPECT_EQ (hub.getSidebar().getBounds(), juce::Rectangle<int> (0, 0, 160, 680));
    EXPECT_EQ (hub.getLibraryViewport().getBounds(), juce::Rectangle<int> (160, 60, 940, 620));
    EXPECT_EQ (hub.getPageComponent (Sidebar::Tab::Settings)->getBounds(), juce::Rectangle<int> (160, 60, 940, 620));

    // The search box's read-only placeholder.
    auto& search = hub.getSearchBox();
    EXPECT_TRUE (search.isReadOnly());
    EXPECT_FALSE (search.isCaretVisible());
    EXPECT_EQ (search.getTextToShowWhenEmpty(), juce::String::fromUTF8 ("Search products\xe2\x80\xa6  (coming in v2)"));
    EXPECT_EQ (search.getTooltip(), "Search is coming in v2");
    EXPECT_EQ (search.getLeftIndent(), 8);
    EXPECT_EQ (search.getTopIndent(), 6);

    // Library content: grid, then the gallery header 8 below it, then the gallery.
    const auto C = 940 - 6;
    const auto G = hub.getProductGrid().getPreferredContentHeight (C);
    EXPECT_EQ (hub.getProductGrid().getBounds(), juce::Rectangle<int> (0, 0, C, G));
    EXPECT_EQ (hub.getGalleryHeader().getBounds(), juce::Rectangle<int> (0, G + 8, C, 28));
    EXPECT_EQ (hub.getGallery().getBounds(), juce::Rectangle<int> (20, G + 44, C - 40, hub.getGallery().getContentHeight (C - 40)));

    struct Case { int width; int paneWidth; int libraryWidth; };
    const Case cases[] = { { 900, 320, 420 }, { 1100, 320, 620 } };

    hub.showDetail ("zevra-daw");
    for (const auto& c : cases)
    {
        hub.setSize (c.width, 720);
        EXPECT_TRUE (hub.getDetailPane().isVisible());
        EXPECT_EQ (hub.getDetailPane().getBounds(), juce::Rectangle<int> (c.width - c.paneWidth, 60, c.paneWidth, 620));
        EXPECT_EQ (hub.getLibraryViewport().getWidth(), c.libraryWidth);
    }

    hub.setSize (400, 300);
    EXPECT_EQ (hub.getSearchBox().getBounds(), juce::Rectangle<int> (176 + 208 - 200, 15, 200, 30));
    EXPECT_EQ (hub.getConnectionPill().getWidth(), hub.getConnectionPill().getIdealWidth()) << "the pill keeps its width, centred on what is left";
}

TEST (MainHubComponent, DetailPaneOpensOnAProductAndClosesWhenItLeavesTheList)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Library);
    ASSERT_NE (hub.findInstance ("zevra-daw"), nullptr) << "the embedded manifest lists the DAW";
    EXPECT_EQ (hub.findInstance ("ZEVRA-DAW"), nullptr);

    hub.getProductGrid().findCard ("zevra-daw")->onSelected();
    EXPECT_TRUE (hub.isDetailShown());
    EXPECT_EQ (hub.getDetailPane().getProductId(), "zevra-daw");
    EXPECT_TRUE (hub.getDetailPane().isVisible());

    hub.getDetailPane().getCloseButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (hub.isDetailShown());
    EXPECT_FALSE (hub.getDetailPane().isVisible());
    EXPECT_EQ (hub.getSelectedProduct(), "");

    // A local manifest without the DAW replaces the list; the next refresh closes the pane.
    hub.showDetail ("zevra-daw");
    ManifestService::getLocalOverrideFile().replaceWithText (
        ManifestService::getEmbeddedManifestText().replace ("\"zevra-daw\"", "\"other-product\""));
    hub.getServices().getManifestService().clearCachedManifest();
    hub.rebuildProductInstances();
    ASSERT_EQ (hub.findInstance ("zevra-daw"), nullptr);
    hub.refreshLibraryUI();
    EXPECT_FALSE (hub.isDetailShown());
    EXPECT_FALSE (hub.getDetailPane().isVisible());
}

TEST (MainHubComponent, OfflineLibraryShowsTheFallbackProductWithADisabledDownload)
{
    uiTest::ScopedHubLookAndFeel lf;
    {
        HubSettings settings;
        settings.setManifestUrl ("http://127.0.0.1:9/manifest.json");
    }

    MainHubComponent hub;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);   // the refresh fails at once
    hub.onSidebarNavigation (Sidebar::Tab::Library);

    auto* card = hub.getProductGrid().findCard ("zevra-daw");
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getPrimaryButton().getButtonText(), "DOWNLOAD");
    EXPECT_FALSE (card->getPrimaryButton().isEnabled());
    EXPECT_EQ (card->getPrimaryButton().getTooltip(), juce::String::fromUTF8 ("Offline \xe2\x80\x94 downloads unavailable"));

    const auto image = uiTest::snapshot (hub, "main-library-offline");
    const auto pill = hub.getConnectionPill().getBounds();
    EXPECT_TRUE (uiTest::near (image.getPixelAt (pill.getX() + 15, pill.getY() + 13), HubLookAndFeel::warning, 2));

    hub.showDetail ("zevra-daw");
    uiTest::snapshot (hub, "main-library-detail");
    hub.onSidebarNavigation (Sidebar::Tab::Community);
    uiTest::snapshot (hub, "main-community-placeholder");
}

TEST (MainHubComponent, HostsTheSettingsAboutAndCommunityPagesInThePageArea)
{
    MainHubComponent hub;
    using Tab = Sidebar::Tab;

    EXPECT_EQ (hub.getPageComponent (Tab::Settings), &hub.getSettingsViewport());
    EXPECT_EQ (hub.getSettingsViewport().getViewedComponent(), &hub.getSettingsPage());
    EXPECT_EQ (hub.getPageComponent (Tab::About), &hub.getAboutPage());
    EXPECT_EQ (hub.getPageComponent (Tab::Community), &hub.getCommunityPage());
    EXPECT_TRUE (hub.getCommunityPage().isVisible()) << "the hub opens on the community page";

    for (auto* page : std::initializer_list<juce::Component*> { &hub.getSettingsViewport(), &hub.getAboutPage(), &hub.getCommunityPage() })
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (160, 60, 940, 620));

    EXPECT_EQ (hub.getSettingsPage().getBounds(), juce::Rectangle<int> (0, 0, 940, 620)) << "a page that fits fills its area";

    hub.setSize (900, 600);
    EXPECT_EQ (hub.getAboutPage().getBounds(), juce::Rectangle<int> (160, 60, 740, 500));

    // Taller than the window (the advanced block open at the smallest size), the settings scroll
    // and every row keeps its own height.
    hub.onSidebarNavigation (Tab::Settings);
    auto& page = hub.getSettingsPage();
    dynamic_cast<juce::Button*> (page.findChildWithID (SettingsPage::Ids::advancedToggle))->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    const auto preferred = page.getPreferredHeight (734);
    EXPECT_GT (preferred, 500);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 734, preferred));
    EXPECT_TRUE (hub.getSettingsViewport().getVerticalScrollBar().isVisible());
    EXPECT_EQ (page.findChildWithID (SettingsPage::Ids::checkForUpdates)->getHeight(), 26);
    EXPECT_EQ (page.findChildWithID (SettingsPage::Ids::checkForUpdates)->getBottom() + 24, preferred);

    dynamic_cast<juce::Button*> (page.findChildWithID (SettingsPage::Ids::advancedToggle))->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 740, 500)) << "closed again, the page fits";
}

TEST (MainHubComponent, SettingsCallbacksReachTheServices)
{
    MainHubComponent hub;
    hub.onSidebarNavigation (Sidebar::Tab::Settings);

    juce::File opened;
    hub.openInFileBrowser = [&opened] (const juce::File& f) { opened = f; };
    ASSERT_NE (hub.getSettingsPage().onOpenVault, nullptr);
    hub.getSettingsPage().onOpenVault();
    EXPECT_EQ (opened, hubSecurity::getVaultRoot());

    EXPECT_FALSE (hub.getServices().getDownloadService().getSkipIntegrityChecks());
    hub.getServices().getSettings().setSkipIntegrityChecks (true);
    hub.getSettingsPage().onSettingsChanged();
    EXPECT_TRUE (hub.getServices().getDownloadService().getSkipIntegrityChecks());
}

TEST (MainHubComponent, ClearAllCacheDeletesTheCacheReloadsTheListAndSaysSo)
{
    // A cached list with one product the fallback does not have, in place before the start.
    ensureHubDataFolders();
    const auto cache = hubSecurity::getHubDataFolder().getChildFile ("manifest.json");
    ASSERT_TRUE (cache.replaceWithText (R"({ "manifestVersion": 1, "products": [ { "id": "cached-only",
        "name": "Cached Only", "version": "1.0.0", "platforms": { "win": { "url": "https://zevra.example/c.exe" } } } ] })"));

    MainHubComponent hub;
    ASSERT_EQ (hub.getProductInstances().size(), 1u);
    ASSERT_EQ (hub.getProductInstances().front().product.id, "cached-only");

    hub.getSettingsPage().onClearCache();
    EXPECT_FALSE (cache.exists());
    ASSERT_FALSE (hub.getProductInstances().empty());
    EXPECT_EQ (hub.getProductInstances().front().product.id, "zevra-daw") << "the library shows the fallback";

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
    auto& button = hub.getCommunityPage().getExperience().getHero().libraryButton;

    // Offline with nothing vaulted: the fallback DAW is not installed.
    EXPECT_EQ (button.getButtonText(), hub.getCommunityLibraryAction().label);
    EXPECT_EQ (button.getButtonText(), "GET ZEVRA DAW");

    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (hub.getCurrentPage(), MainHubComponent::Page::Library);
    EXPECT_TRUE (hub.getSidebar().getTabButton (Sidebar::Tab::Library).isActive());
}
