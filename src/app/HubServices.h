#pragma once

#include "ai/HubAiBrokerService.h"
#include "ai/HubCredentialStore.h"
#include "ai/HubOpenAiClient.h"
#include "catalogue/ManifestService.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"
#include "foundation/HubSettings.h"
#include "vault/DownloadService.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"

#include <memory>

/**
    Every service of the hub, made in the order they depend on each other and destroyed in
    reverse: the settings are read, then the data folders are prepared; the Vault and install services settle
    interrupted promotions as they are made; the broker, which refers to the key store, the
    OpenAI client and the draft service, is made last and so stops first; the settings outlive
    every service that reads them. Knows nothing of windows or components, so a test can make
    the whole set without a display.

    Message thread only: made and destroyed there (the services' own workers are stopped by
    their destructors).
*/
class HubServices
{
public:
    /** Makes every service and starts the AI broker. A broker that cannot start is logged and
        left stopped: the hub runs on, and the DAW then finds no descriptor. */
    HubServices();
    ~HubServices();

    HubSettings& getSettings() noexcept                             { return settings; }
    ManifestService& getManifestService() const noexcept            { return *manifestService; }
    DownloadService& getDownloadService() const noexcept            { return *downloadService; }
    VaultService& getVaultService() const noexcept                  { return *vaultService; }
    InstallService& getInstallService() const noexcept              { return *installService; }
    HubCredentialStore& getCredentialStore() const noexcept         { return *credentialStore; }
    HubOpenAiClient& getOpenAiClient() const noexcept               { return *openAiClient; }
    CreatorProfileStore& getCreatorProfileStore() const noexcept    { return *creatorProfileStore; }
    PublishingJobService& getPublishingJobService() const noexcept  { return *publishingJobService; }
    HubAiBrokerService& getAiBroker() const noexcept                { return *aiBroker; }

private:
    // Declared in the order of making; C++ destroys them in reverse.
    HubSettings settings;
    std::unique_ptr<ManifestService> manifestService;
    std::unique_ptr<DownloadService> downloadService;
    std::unique_ptr<VaultService> vaultService;
    std::unique_ptr<InstallService> installService;
    std::unique_ptr<HubCredentialStore> credentialStore;
    std::unique_ptr<HubOpenAiClient> openAiClient;
    std::unique_ptr<CreatorProfileStore> creatorProfileStore;
    std::unique_ptr<PublishingJobService> publishingJobService;
    std::unique_ptr<HubAiBrokerService> aiBroker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubServices)
};
