/*
 * Sets up the hub's services in dependency order: data folders, an optional manifest-cache wipe,
 * the manifest, download, vault and install services, then the credential store and the OpenAI
 * client built on it. The broker comes last because it takes the store, the client and the
 * publishing jobs by reference.
 */
#include "app/HubServices.h"

#include "foundation/HubDataPaths.h"
#include "foundation/HubSecurity.h"

HubServices::HubServices()
{
    ensureHubDataFolders();

    if (settings.shouldClearManifestCacheOnStartup())
        hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::manifestCacheFile).deleteFile();

    manifestService = std::make_unique<ManifestService> (settings);
    downloadService = std::make_unique<DownloadService>();
    vaultService = std::make_unique<VaultService>();        // settles interrupted promotions
    installService = std::make_unique<InstallService>();    // likewise, under the Products root

    credentialStore = HubCredentialStore::create();
    openAiClient = std::make_unique<HubOpenAiClient> (*credentialStore);
    creatorProfileStore = std::make_unique<CreatorProfileStore>();
    publishingJobService = std::make_unique<PublishingJobService>();
    aiBroker = std::make_unique<HubAiBrokerService> (*credentialStore, *openAiClient, *publishingJobService);

    downloadService->setSkipIntegrityChecks (settings.shouldSkipIntegrityChecks());

    juce::String brokerError;

    // A failed start only writes a fixed line to the log; the services stay up and brokerError is
    // not logged.
    if (! aiBroker->start (brokerError))
        juce::Logger::writeToLog ("[HUB.AI] broker startup failed");
}

HubServices::~HubServices() = default;
