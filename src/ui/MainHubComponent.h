#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ai/HubAiBrokerService.h"
#include "ai/HubCredentialStore.h"
#include "ai/HubOpenAiClient.h"
#include "app/HubSettings.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"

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
    HubCredentialStore& getCredentialStore() noexcept { return *credentialStore; }
    HubOpenAiClient& getOpenAiClient() noexcept { return openAiClient; }
    CreatorProfileStore& getCreatorProfileStore() noexcept { return creatorProfileStore; }
    PublishingJobService& getPublishingJobService() noexcept { return publishingJobService; }
    HubAiBrokerService& getAiBroker() noexcept { return aiBroker; }

    /** The title painted in the header band for a page. */
    static juce::String getPageTitle (int page);

private:
    int currentPage = (int) Page::Community;
    HubSettings settings;

    // Declared (and so created) in this order and destroyed in reverse: the broker stops before
    // anything it refers to goes away.
    std::unique_ptr<HubCredentialStore> credentialStore;
    HubOpenAiClient openAiClient;
    CreatorProfileStore creatorProfileStore;
    PublishingJobService publishingJobService;
    HubAiBrokerService aiBroker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHubComponent)
};
