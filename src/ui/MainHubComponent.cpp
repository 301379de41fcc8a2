/*
 * Builds the content of the hub's window. It prepares the data folders, creates every service in a
 * fixed order, starts the broker, and turns the start-up recovery lines from the Vault and install
 * services into one deferred warning. The credential store must exist before the client and the
 * broker, which are handed references to it, and the job service must exist before the broker.
 * Once constructed, the component starts a manifest refresh in the background that only triggers a
 * repaint when it ends. Painting fills the background and draws a header band with the current
 * page's title to the right of a 160-pixel strip.
 */
#include "ui/MainHubComponent.h"
#include "ui/HubFont.h"
#include "ui/HubLookAndFeel.h"
#include "vault/HubSecurity.h"

MainHubComponent::MainHubComponent()
{
    ensureHubDataFolders();

    // The cached manifest is deleted before the manifest service is created, so that service never
    // starts from the stale file.
    if (settings.shouldClearManifestCacheOnStartup())
        hubSecurity::getHubDataFolder().getChildFile ("manifest.json").deleteFile();

    manifestService = std::make_unique<ManifestService> (settings);
    downloadService = std::make_unique<DownloadService>();
    vaultService = std::make_unique<VaultService>();        // settles interrupted promotions
    installService = std::make_unique<InstallService>();    // likewise, under the Products root

    credentialStore = HubCredentialStore::create();
    openAiClient = std::make_unique<HubOpenAiClient> (*credentialStore);
    creatorProfileStore = std::make_unique<CreatorProfileStore>();
    publishingJobService = std::make_unique<PublishingJobService>();
    aiBroker = std::make_unique<HubAiBrokerService> (*credentialStore, *openAiClient, *publishingJobService);

    // The hub runs on without a broker; the DAW then finds no descriptor.
    juce::String brokerError;

    // A failed start is only logged, and construction carries on; the error text filled into
    // brokerError is not written out.
    if (! aiBroker->start (brokerError))
        juce::Logger::writeToLog ("[HUB.AI] broker startup failed");

    // The setting is read once here and copied into the download service.
    downloadService->setSkipIntegrityChecks (settings.shouldSkipIntegrityChecks());

    recoveryNotice = makeRecoveryNotice (vaultService->getRecoveryMessages(), installService->getRecoveryMessages());

    // The box is posted with callAsync so it appears only after the constructor has returned. The
    // SafePointer drops it if the component is deleted before the message runs.
    if (recoveryNotice.active)
    {
        juce::Component::SafePointer<MainHubComponent> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        safeThis->recoveryNotice.title,
                                                        safeThis->recoveryNotice.message);
        });
    }

    setSize (1100, 720);
    refreshManifest();
}

// Trims each line, drops empty ones and adds the source prefix. Duplicates are skipped only after
// prefixing, so identical text from both services appears once per prefix. For example, vault {" a
// ", "a", ""} and install {"a"} give "Vault: a" and "Install: a". With no lines left the notice
// stays inactive with empty texts.
MainHubComponent::WarningNotice MainHubComponent::makeRecoveryNotice (const juce::StringArray& vaultLines,
                                                                      const juce::StringArray& installLines)
{
    juce::StringArray lines;

    auto collect = [&lines] (const juce::StringArray& source, const juce::String& prefix)
    {
        for (const auto& line : source)
        {
            const auto trimmed = line.trim();

            if (trimmed.isNotEmpty())
                lines.addIfNotAlreadyThere (prefix + trimmed);
        }
    };

    collect (vaultLines, "Vault: ");
    collect (installLines, "Install: ");

    WarningNotice notice;

    if (lines.isEmpty())
        return notice;

    notice.active = true;
    notice.statusMessage = "Recovery attention required";
    notice.title = "ZEVRA Hub Recovery Notice";
    notice.message = "ZEVRA Hub protected the last-good product state during startup. "
                     "The following recovery items need your attention:\n\n"
                   + lines.joinIntoString ("\n");
    return notice;
}

void MainHubComponent::refreshManifest()
{
    juce::Component::SafePointer<MainHubComponent> safeThis (this);

    // The product list and the online flag are ignored; the completion only repaints this
    // component if it still exists.
    manifestService->refreshManifestAsync ([safeThis] (const std::vector<Product>&, bool)
    {
        if (safeThis != nullptr)
            safeThis->repaint();
    });
}

MainHubComponent::~MainHubComponent() = default;

// Library and any number that matches no enumerator both fall to the default, LIBRARY.
juce::String MainHubComponent::getPageTitle (int page)
{
    switch (page)
    {
        case (int) Page::Community: return "COMMUNITY";
        case (int) Page::Settings:  return "SETTINGS";
        case (int) Page::About:     return "ABOUT";
        default:                    return "LIBRARY";
    }
}

void MainHubComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    g.fillAll (HubLookAndFeel::bgMain);

    g.setColour (HubLookAndFeel::bgPanel);
    // The band starts at x = 160 and spans the rest of the width, 60 px tall, with a 1-pixel
    // border along its foot at y = 59.
    g.fillRect (160, 0, width - 160, 60);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (160, 59, width - 160, 1);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    // The text box is inset 16 px from the band's left edge and 16 px from the right edge, and
    // jmax keeps its width non-negative on narrow windows. For example, a width of 1100 gives a
    // 908-pixel box.
    g.drawText (getPageTitle (currentPage), juce::Rectangle<int> (176, 0, juce::jmax (0, width - 192), 60),
                juce::Justification::centredLeft, true);
}

void MainHubComponent::resized()
{
}
