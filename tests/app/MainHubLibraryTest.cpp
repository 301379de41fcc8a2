// The main component in process against the sample download server, with the temporary HOME of
// the test process: the product road a person takes, and every dialog it can end in, observed
// through the framework's own alert windows.

#include <gtest/gtest.h>

#include "SampleHttpServer.h"
#include "SamplePackages.h"
#include "app/MainHubComponent.h"
#include "catalogue/InstalledVersionDetector.h"
#include "community/CommunityHero.h"
#include "foundation/HubSecurity.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"

namespace
{
    using State = ProductInstance::State;

    /** A manifest listing the sample product twice: as itself and as "zevra-extras", both served
        from the sample packages. */
    juce::String makeTwoProductManifest (const juce::String& baseUrl)
    {
        // The first product of the generated manifest is cloned, renamed to a second ID and name,
        // and appended, so both entries point at the same sample package URLs.
        auto root = juce::JSON::parse (samplePackages::makeManifest (baseUrl, samplePackages::newestVersion));
        auto* products = root.getProperty ("products", {}).getArray();
        juce::var copy (products->getReference (0).getDynamicObject()->clone().get());
        copy.getDynamicObject()->setProperty ("id", "zevra-extras");
        copy.getDynamicObject()->setProperty ("name", "ZEVRA Extras");
        products->add (copy);
        // The products array is taken from the parsed manifest in place, so appending to it
        // changes root before it is serialised.
        return juce::JSON::toString (root, false);
    }

    juce::String packagePath()
    {
        // Only the Windows package of the newest sample version is looked up, so routes replaced
        // with these values affect that one download path; an empty result means no such package
        // exists.
        for (const auto& package : samplePackages::makeAllPackages())
            if (package.platform == "win" && package.version == samplePackages::newestVersion)
                return package.urlPath;
        return {};
    }

    juce::MemoryBlock packageBytes()
    {
        for (const auto& package : samplePackages::makeAllPackages())
            if (package.platform == "win" && package.version == samplePackages::newestVersion)
                return package.bytes;
        return {};
    }

    class MainHubLibraryTest : public ::testing::Test
    {
    protected:
        // Tests are skipped without desktop windows, since the hub's alerts and focus need them.
        // Port 0 lets the server pick a free port.
        void SetUp() override
        {
            ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
            ASSERT_TRUE (server.start (0));
            server.publishSamples();
            // The manifest text is built twice from the same base URL, once for its bytes and once
            // for its UTF-8 length, so the two agree.
            server.setBytes ("/manifest-two.json", juce::MemoryBlock (makeTwoProductManifest (server.getBaseUrl()).toRawUTF8(),
                                                                     makeTwoProductManifest (server.getBaseUrl()).getNumBytesAsUTF8()));
        }

        void TearDown() override
        {
            // Alerts are closed before the hub is destroyed, and the hub before the server stops,
            // so no dialog or download outlives what it refers to.
            uiTest::closeAlertWindows();
            hub.reset();
            server.stop();
        }

        /** Opens the hub on a manifest of the server and waits until it is online. */
        void openHub (const juce::String& manifestPath = "/manifest.json")
        {
            {
                HubSettings settings;
                // The manifest URL is written in its own scope before the hub is created, so the
                // hub's first refresh goes to this server.
                settings.setManifestUrl (server.getBaseUrl() + manifestPath);
            }

            hub = std::make_unique<MainHubComponent>();
            library = &uiTest::find<LibraryPage> (*hub, LibraryPage::Ids::page);
            statusBar = &uiTest::find<StatusBar> (*hub, MainHubComponent::Ids::statusBar);
            // Both file-browser hooks record paths instead of launching a browser, so tests can
            // assert on what would have been revealed or opened.
            library->revealInFileBrowser = [this] (const juce::File& f) { revealed.add (f.getFullPathName()); };
            library->openInFileBrowser = [this] (const juce::File& f) { opened.add (f.getFullPathName()); };
            auto& pill = uiTest::find<ConnectionPill> (*hub, MainHubComponent::Ids::connectionPill);
            // Waits up to 15 seconds for the first successful refresh; every test that opens the
            // hub starts from an online library.
            ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&pill] { return pill.isOnline(); }, 15000));
        }

        State stateOf (const juce::String& id) const
        {
            const auto* instance = library->findInstance (id);
            // An ID that is not in the list yields -1 cast to State, which the tests treat as "not
            // listed" and which waitForState will not mistake for the states they wait on.
            return instance != nullptr ? instance->state : (State) -1;
        }

        bool waitForState (const juce::String& id, State state, int timeoutMs = 30000)
        {
            return TestEnvironment::runMessageLoopUntil ([&] { return stateOf (id) == state; }, timeoutMs);
        }

        /** Waits for the framework to show an alert window and answers its title and text. */
        std::pair<juce::String, juce::String> waitForAlert (int timeoutMs = 5000)
        {
            // Waits at most timeoutMs; if no window appeared the title "(no alert)" is returned,
            // so an expectation on the title fails with a readable value.
            TestEnvironment::runMessageLoopUntil ([] { return ! uiTest::openAlertWindows().isEmpty(); }, timeoutMs);
            const auto alerts = uiTest::openAlertWindows();

            if (alerts.isEmpty())
                return { "(no alert)", {} };

            // The most recently opened window is taken, which is the newest dialog when several
            // are stacked.
            auto* alert = alerts.getLast();
            return { alert->getName(), uiTest::alertMessage (*alert) };
        }

        void dismissAlerts (int result = 0)
        {
            // Every open alert is ended with the same result, then the loop runs briefly so the
            // windows close.
            for (auto* alert : uiTest::openAlertWindows())
                alert->exitModalState (result);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        bool noAlertFor (int ms)
        {
            // Always pumps the full interval before checking, so an alert posted late within it is
            // still caught.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
            return uiTest::openAlertWindows().isEmpty();
        }

        /** The community page's library button, which follows the flagship's state. */
        ActionButton& communityLibraryButton()
        {
            return uiTest::find<CommunityPage> (*hub, MainHubComponent::Ids::communityPage).getExperience().getHero().libraryButton;
        }

        ProductCard* cardOf (const juce::String& id)
        {
            return uiTest::find<ProductGrid> (*hub, LibraryPage::Ids::grid).findCard (id);
        }

        SampleHttpServer server;
        std::unique_ptr<MainHubComponent> hub;
        LibraryPage* library = nullptr;
        StatusBar* statusBar = nullptr;
        juce::StringArray revealed, opened;
    };
}

// Follows one product from not installed through download to the vault and then through install,
// checking the card, status bar and community button at each stage.
TEST_F (MainHubLibraryTest, DownloadThenInstallReachesInstalledWithTheProductsVersion)
{
    openHub();
    EXPECT_EQ (stateOf ("zevra-daw"), State::NotInstalled);
    EXPECT_TRUE (cardOf ("zevra-daw")->getPrimaryButton().isEnabled()) << "online: DOWNLOAD is enabled";

    library->handleProductAction ("zevra-daw", "download");
    EXPECT_EQ (stateOf ("zevra-daw"), State::Downloading);
    // A started download shows progress 0.0 at once; -1.0 later means the readout is hidden.
    EXPECT_EQ (statusBar->getDownloadProgress(), 0.0);
    EXPECT_EQ (statusBar->getDownloadLabel(), "ZEVRA DAW");
    EXPECT_EQ (communityLibraryButton().getDescription(), "Open Library to view the current ZEVRA DAW download.");

    ASSERT_TRUE (waitForState ("zevra-daw", State::Vaulted));
    EXPECT_TRUE (library->getActiveDownloads().empty());
    EXPECT_EQ (statusBar->getDownloadProgress(), -1.0) << "the readout goes when no download remains";
    EXPECT_EQ (cardOf ("zevra-daw")->getPrimaryButton().getButtonText(), "INSTALL");
    EXPECT_TRUE (noAlertFor (200)) << "a clean download shows no dialog";

    library->handleProductAction ("zevra-daw", "install");
    EXPECT_EQ (stateOf ("zevra-daw"), State::Installing);
    EXPECT_EQ (statusBar->getStatusMessage(), juce::String::fromUTF8 ("Installing ZEVRA DAW\xe2\x80\xa6"));

    ASSERT_TRUE (waitForState ("zevra-daw", State::Installed));
    EXPECT_EQ (library->findInstance ("zevra-daw")->installedVersion, "1.0.2");
    EXPECT_TRUE (statusBar->getStatusMessage().isEmpty());
    EXPECT_EQ (communityLibraryButton().getButtonText(), "MANAGE ZEVRA DAW");

    const auto [title, message] = waitForAlert();
    EXPECT_EQ (title, "Install Complete");
    EXPECT_TRUE (message.isNotEmpty());
    dismissAlerts();

    // Reveal prefers the vaulted installer; with it deleted, the installed executable.
    library->handleProductAction ("zevra-daw", "reveal");
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], library->findInstance ("zevra-daw")->vaultedInstaller.getFullPathName());
}

// 4096 bytes every 150 ms keeps the first transfer running long enough that the second download is
// still queued behind it.
TEST_F (MainHubLibraryTest, ASecondQueuedDownloadKeepsTheReadoutWhenTheFirstCompletes)
{
    // The first transfer trickles, so the second is still queued behind it when it ends.
    SampleHttpServer::Response slow;
    slow.body = packageBytes();
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 150;
    server.setRoute (packagePath(), slow);
    openHub ("/manifest-two.json");

    library->handleProductAction ("zevra-daw", "download");
    library->handleProductAction ("zevra-extras", "download");
    // Both requests are accepted into the download queue, so the second does not wait for the
    // first to finish before being counted.
    EXPECT_EQ (hub->getServices().getDownloadService().getQueueSize(), 2);

    ASSERT_TRUE (waitForState ("zevra-daw", State::Vaulted, 60000));
    EXPECT_EQ (stateOf ("zevra-extras"), State::Downloading);
    // The readout must stay visible while any download remains queued or running.
    EXPECT_GE (statusBar->getDownloadProgress(), 0.0) << "one download is still queued or running";

    ASSERT_TRUE (waitForState ("zevra-extras", State::Vaulted, 60000));
    EXPECT_EQ (statusBar->getDownloadProgress(), -1.0);
}

TEST_F (MainHubLibraryTest, CancelShowsNoDialogAndRestoresThePreviousState)
{
    // With 1024 bytes every 300 ms the transfer is still in progress when cancel is requested.
    SampleHttpServer::Response slow;
    slow.body = packageBytes();
    slow.chunkSize = 1024;
    slow.chunkDelayMs = 300;
    server.setRoute (packagePath(), slow);
    openHub();

    library->handleProductAction ("zevra-daw", "download");
    ASSERT_EQ (stateOf ("zevra-daw"), State::Downloading);

    library->handleProductAction ("zevra-daw", "cancel");
    // A cancelled download returns the product to its state before the download, here
    // NotInstalled, with no dialog.
    ASSERT_TRUE (waitForState ("zevra-daw", State::NotInstalled, 10000));
    EXPECT_TRUE (library->getActiveDownloads().empty());
    EXPECT_EQ (statusBar->getDownloadProgress(), -1.0);
    EXPECT_TRUE (noAlertFor (300));
}

TEST_F (MainHubLibraryTest, AMissingPackageEndsInDownloadFailed)
{
    // Removing the package route makes the download request fail, which must end in the failure
    // dialog and leave the product not installed.
    server.removeRoute (packagePath());
    openHub();

    library->handleProductAction ("zevra-daw", "download");
    const auto [title, message] = waitForAlert (30000);
    EXPECT_EQ (title, "Download Failed");
    EXPECT_TRUE (message.startsWith ("ZEVRA DAW could not be downloaded.\n\n")) << message;
    EXPECT_TRUE (message.endsWith ("\n\nAlready-vaulted installers are unaffected.")) << message;
    EXPECT_EQ (stateOf ("zevra-daw"), State::NotInstalled);
}

TEST_F (MainHubLibraryTest, InstallWithoutAVaultedInstallerSaysNotInVault)
{
    openHub();
    library->handleProductAction ("zevra-daw", "download");
    ASSERT_TRUE (waitForState ("zevra-daw", State::Vaulted));

    // Deleted outside the hub: the list still says Vaulted until the next rebuild.
    hub->getServices().getVaultService().getVaultedInstallerPath ("zevra-daw").deleteFile();
    library->handleProductAction ("zevra-daw", "install");

    const auto [title, message] = waitForAlert();
    EXPECT_EQ (title, "Not in Vault");
    EXPECT_EQ (message, "There is no cached installer for ZEVRA DAW in the Vault. Download it once, and reinstalls will work offline forever after.");
    EXPECT_TRUE (library->getActiveInstalls().empty());
    // The refused install must not start a job or leave the product in Installing.
    EXPECT_NE (stateOf ("zevra-daw"), State::Installing);
}

TEST_F (MainHubLibraryTest, DeleteFromVaultAsksFirstAndCancelKeepsTheInstaller)
{
    openHub();
    library->handleProductAction ("zevra-daw", "download");
    ASSERT_TRUE (waitForState ("zevra-daw", State::Vaulted));
    const auto installer = library->findInstance ("zevra-daw")->vaultedInstaller;

    library->handleProductAction ("zevra-daw", "delete-vault");
    auto [title, message] = waitForAlert();
    EXPECT_EQ (title, "Delete from Vault");
    EXPECT_EQ (message, "Remove the cached installer for ZEVRA DAW from the Vault?\n\nInstalled copies are not affected, but you "
                        "will need to download the installer again before you can reinstall offline.");
    auto* box = uiTest::openAlertWindows().getLast();
    // The confirmation offers exactly Delete and Cancel, in that order.
    EXPECT_EQ (uiTest::alertButtons (*box), juce::StringArray ({ "Delete", "Cancel" }));

    box->triggerButtonClick ("Cancel");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (installer.existsAsFile());
    EXPECT_EQ (stateOf ("zevra-daw"), State::Vaulted);

    library->handleProductAction ("zevra-daw", "delete-vault");
    waitForAlert();
    uiTest::openAlertWindows().getLast()->triggerButtonClick ("Delete");
    // Only after Delete is clicked does the installer go; the product drops to NotInstalled within
    // two seconds.
    ASSERT_TRUE (waitForState ("zevra-daw", State::NotInstalled, 2000));
    EXPECT_FALSE (installer.exists());
}

TEST_F (MainHubLibraryTest, DispatchOfTheRemainingActionsAndTheIdentityCase)
{
    openHub();

    // Letter case matters: nothing happens for "ZEVRA-DAW".
    for (const auto* action : { "download", "install", "reveal", "delete-vault", "open" })
        library->handleProductAction ("ZEVRA-DAW", action);
    library->handleProductAction ("zevra-daw", "no-such-action");
    EXPECT_TRUE (library->getActiveDownloads().empty());
    EXPECT_TRUE (revealed.isEmpty() && opened.isEmpty());
    EXPECT_TRUE (noAlertFor (200));

    // Nothing vaulted or installed: reveal opens the Vault folder.
    library->handleProductAction ("zevra-daw", "reveal");
    // With nothing vaulted or installed, reveal falls back to opening the Vault folder inside the
    // hub data folder.
    EXPECT_EQ (opened, juce::StringArray (hubSecurity::getHubDataFolder().getChildFile ("Vault").getFullPathName()));
    statusBar->onVaultClicked();
    // The status bar's vault button goes through the same open hook, adding a second entry.
    EXPECT_EQ (opened.size(), 2);

    library->handleProductAction ("zevra-daw", "open");
    const auto [title, message] = waitForAlert();
    EXPECT_EQ (title, "Open Failed");
    EXPECT_EQ (message, "No installed copy of ZEVRA DAW could be found. Use Install (or Reinstall from the Vault) first.");
    dismissAlerts();

    // "update" downloads like "download".
    library->handleProductAction ("zevra-daw", "update");
    EXPECT_EQ (stateOf ("zevra-daw"), State::Downloading);
    ASSERT_TRUE (waitForState ("zevra-daw", State::Vaulted));
}

TEST_F (MainHubLibraryTest, CompletionsWithNotesAndEmptyMessages)
{
    openHub();

    struct Case { bool success; const char* message; const char* title; };
    // A null title means no dialog is expected: a success with an empty or blank message, or a
    // failure whose message is "Cancelled". A success with text is reported as a cleanup warning.
    const Case cases[] = {
        { true, "", nullptr },
        { true, "   \n ", nullptr },
        { false, "Cancelled", nullptr },
        { true, "  kept /x/y.part  ", "Download Completed with a Cleanup Warning" },
        { false, "Boom.", "Download Failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        library->handleDownloadComplete ("zevra-daw", c.success, c.message);

        if (c.title == nullptr)
        {
            EXPECT_TRUE (noAlertFor (100));
            continue;
        }

        const auto [title, message] = waitForAlert();
        EXPECT_EQ (title, c.title);
        dismissAlerts();
    }

    // The status line keeps the cleanup message from the earlier successful completion that
    // carried a note, even after the later failure.
    EXPECT_EQ (statusBar->getStatusMessage(), "Download complete - cleanup attention required");

    // An ID not in the list still gets a failure dialog, naming the raw ID where the product name
    // is unknown.
    library->handleDownloadComplete ("gone-product", false, "Boom.");
    EXPECT_EQ (waitForAlert().second, "gone-product could not be downloaded.\n\nBoom.\n\nAlready-vaulted installers are unaffected.");
    dismissAlerts();

    library->handleInstallComplete ("zevra-daw", true, "");
    EXPECT_TRUE (noAlertFor (100)) << "an install with an empty message shows nothing";
    library->handleInstallComplete ("zevra-daw", false, "Disk full.");
    EXPECT_EQ (waitForAlert().second, "ZEVRA DAW could not be installed.\n\nDisk full.");
}

TEST (MainHubRecovery, ARecoveryItemLeftOnDiskGivesTheNoticeAndTheStatusLine)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    ensureHubDataFolders();
    // A backup file with no journal is left in a product's vault folder before the hub starts, so
    // startup recovery finds it and reports it.
    const auto folder = hubSecurity::getVaultRoot().getChildFile ("zevra-daw");
    folder.createDirectory();
    const auto orphan = folder.getChildFile ("vault.json.promotion-backup-0a1b");
    orphan.replaceWithText ("{}");

    MainHubComponent hub;
    // The status line is set during construction, while the notice dialog itself appears
    // asynchronously and is awaited below.
    EXPECT_EQ (uiTest::find<StatusBar> (hub, MainHubComponent::Ids::statusBar).getStatusMessage(), "Recovery attention required");

    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return ! uiTest::openAlertWindows().isEmpty(); }, 5000));
    auto* alert = uiTest::openAlertWindows().getLast();
    EXPECT_EQ (alert->getName(), "ZEVRA Hub Recovery Notice");
    EXPECT_EQ (uiTest::alertMessage (*alert),
               "ZEVRA Hub protected the last-good product state during startup. The following recovery items need your "
               "attention:\n\nVault: Metadata backup without a journal was retained for review: " + orphan.getFullPathName());
    uiTest::closeAlertWindows();
}
