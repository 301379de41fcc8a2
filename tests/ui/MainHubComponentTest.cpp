/*
 * Checks a hub built on its own, without the sweep fixture: its size and first page, page titles,
 * the header band's colours and the title drawn in it, and clearing the manifest cache only when a
 * saved setting asks for it. It also checks startup when the roaming folder is a directory link,
 * how the recovery notice merges its lines, and that the hub runs its services and publishes the
 * broker's descriptor. Several tests build a hub in a nested scope so that it is destroyed before
 * the check that follows.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"
#include "ui/HubLookAndFeel.h"
#include "ui/MainHubComponent.h"
#include "vault/HubSecurity.h"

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
    // An index past the four pages still gives "LIBRARY".
    EXPECT_EQ (MainHubComponent::getPageTitle (7), "LIBRARY");
}

TEST (MainHubComponent, PaintsTheHeaderBandInThePalette)
{
    HubLookAndFeel lf;
    // The look and feel outlives the hub, which is destroyed at the end of the inner block before
    // the default is cleared.
    juce::LookAndFeel::setDefaultLookAndFeel (&lf);
    {
        MainHubComponent hub;
        const auto image = hub.createComponentSnapshot (hub.getLocalBounds(), true, 1.0f);

        EXPECT_EQ (image.getPixelAt (80, 300), HubLookAndFeel::bgMain);
        EXPECT_EQ (image.getPixelAt (1000, 30), HubLookAndFeel::bgPanel);
        // Rows up to 59 are the band, with its last row in the border colour; row 60 is back to
        // the main background.
        EXPECT_EQ (image.getPixelAt (1000, 59), HubLookAndFeel::border);
        EXPECT_EQ (image.getPixelAt (1000, 60), HubLookAndFeel::bgMain);
        EXPECT_EQ (image.getPixelAt (100, 30), HubLookAndFeel::bgMain) << "the band starts right of the sidebar";

        // The page title is drawn in text colour inside the band, from x = 176.
        int titlePixels = 0;
        // Counts pixels brighter than 0.8 in a 124 × 20 area; more than 30 of them means the title
        // was drawn.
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

    // A cache holding "{}" must survive a hub built while the setting is off.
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
    // Removed so the link can be created at its place.
    roaming.deleteRecursively();

    if (! elsewhere.get().createSymbolicLink (roaming, true) || ! roaming.isSymbolicLink())
        GTEST_SKIP() << "this platform cannot create a directory link here";

    MainHubComponent hub;
    EXPECT_EQ (hub.getWidth(), 1100);

    // Give the broker's thread time for several attempts at its descriptor (it retries every 250 ms).
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 1500);
    EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "no hub folder, and no broker token, is created through the link";
    EXPECT_FALSE (hub.getAiBroker().isReady());
}

TEST (MainHubComponent, RecoveryNoticeCollectsTrimmedDistinctLinesPerService)
{
    const auto quiet = MainHubComponent::makeRecoveryNotice ({ "", "   " }, {});
    EXPECT_FALSE (quiet.active);

    // After trimming, both vault lines read "same line" and merge into one, while the install line
    // of the same text is kept because it belongs to another service; the empty line is dropped
    // and the order is kept.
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

    EXPECT_FALSE (hub.getManifestService().getCurrentProducts().empty()) << "the embedded manifest at least";
    EXPECT_TRUE (hub.getVaultService().isAvailable());
    EXPECT_FALSE (hub.getRecoveryNotice().active);
    const auto descriptor = hubSecurity::getHubDataFolder().getChildFile ("Runtime/ai-broker.json");
    // The descriptor is written from another thread, so the test waits up to 5000 ms for it.
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return descriptor.existsAsFile(); }, 5000))
        << "the broker publishes its descriptor while the hub runs";
}
