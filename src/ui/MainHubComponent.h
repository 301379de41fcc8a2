#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ai/HubAiBrokerService.h"
#include "ai/HubCredentialStore.h"
#include "ai/HubOpenAiClient.h"
#include "app/HubSettings.h"
#include "catalogue/ManifestService.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"
#include "vault/DownloadService.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"

/**
    The content of the hub's only window: owns every service and every page, lays them out and
    paints the header band. Members are destroyed in the reverse order of their declaration.

    Message thread only.
*/
class MainHubComponent : public juce::Component
{
public:
    /** The pages, in the sidebar's order. */
    enum class Page { Community = 0, Library = 1, Settings = 2, About = 3 };

    MainHubComponent();
    ~MainHubComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    Page getCurrentPage() const noexcept { return (Page) currentPage; }
    HubSettings& getSettings() noexcept { return settings; }
    ManifestService& getManifestService() noexcept { return *manifestService; }
    DownloadService& getDownloadService() noexcept { return *downloadService; }
    VaultService& getVaultService() noexcept { return *vaultService; }
    InstallService& getInstallService() noexcept { return *installService; }
    HubCredentialStore& getCredentialStore() noexcept { return *credentialStore; }
    HubOpenAiClient& getOpenAiClient() noexcept { return *openAiClient; }
    CreatorProfileStore& getCreatorProfileStore() noexcept { return *creatorProfileStore; }
    PublishingJobService& getPublishingJobService() noexcept { return *publishingJobService; }
    HubAiBrokerService& getAiBroker() noexcept { return *aiBroker; }

    /** What start-up recovery left for the user: empty unless something needs attention. */
    struct WarningNotice
    {
        bool active = false;
        juce::String statusMessage, title, message;
    };

    /** Collects the Vault's and the install service's recovery lines into one notice. */
    static WarningNotice makeRecoveryNotice (const juce::StringArray& vaultLines,
                                             const juce::StringArray& installLines);

    const WarningNotice& getRecoveryNotice() const noexcept { return recoveryNotice; }

    /** Starts a remote manifest refresh; the service replaces its products when it ends. */
    void refreshManifest();

    /** The title painted in the header band for a page. */
    static juce::String getPageTitle (int page);

private:
    int currentPage = (int) Page::Community;
    HubSettings settings;

    // Created in this order in the constructor, after the data folders are prepared, and
    // destroyed in reverse: the broker stops before anything it refers to goes away, and the
    // settings outlive every service that reads them.
    std::unique_ptr<ManifestService> manifestService;
    std::unique_ptr<DownloadService> downloadService;
    std::unique_ptr<VaultService> vaultService;
    std::unique_ptr<InstallService> installService;
    std::unique_ptr<HubCredentialStore> credentialStore;
    std::unique_ptr<HubOpenAiClient> openAiClient;
    std::unique_ptr<CreatorProfileStore> creatorProfileStore;
    std::unique_ptr<PublishingJobService> publishingJobService;
    std::unique_ptr<HubAiBrokerService> aiBroker;

    WarningNotice recoveryNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHubComponent)
};
