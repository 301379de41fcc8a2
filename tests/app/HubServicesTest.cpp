#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "app/HubServices.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubSecurity.h"
#include "support/TestEnvironment.h"

// The whole set of services, made and destroyed without a window: what the main component
// relies on when it holds them as its first member.
TEST (HubServices, PreparesTheDataFoldersStartsTheBrokerAndStopsItWhenDestroyed)
{
    const auto dataFolder = hubSecurity::getHubDataFolder();
    const auto descriptor = dataFolder.getChildFile (hubDataPaths::brokerFile);

    {
        // A setting stored by an earlier run reaches the service that obeys it.
        HubSettings earlier;
        earlier.setSkipIntegrityChecks (true);
        earlier.save();
    }

    {
        HubServices services;

        for (const auto* relative : hubDataPaths::foldersMadeAtStart)
            EXPECT_TRUE (dataFolder.getChildFile (relative).isDirectory()) << relative;

        EXPECT_TRUE (services.getVaultService().isAvailable());
        EXPECT_TRUE (services.getDownloadService().getSkipIntegrityChecks());
        // The broker opens its pipe and writes its descriptor on its own thread.
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return services.getAiBroker().isReady(); }, 30000));
        EXPECT_TRUE (descriptor.existsAsFile()) << "the broker announced itself";
        EXPECT_EQ (services.getDownloadService().getQueueSize(), 0);
    }

    EXPECT_FALSE (descriptor.existsAsFile()) << "the broker stopped and took its descriptor with it";
}
