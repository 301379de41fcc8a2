#include "ui/MainHubComponent.h"
#include "ui/HubFont.h"
#include "ui/HubLookAndFeel.h"
#include "vault/HubSecurity.h"

MainHubComponent::MainHubComponent()
    : credentialStore (HubCredentialStore::create()),
      openAiClient (*credentialStore),
      aiBroker (*credentialStore, openAiClient, publishingJobService)
{
    ensureHubDataFolders();

    if (settings.shouldClearManifestCacheOnStartup())
        hubSecurity::getHubDataFolder().getChildFile ("manifest.json").deleteFile();

    // The hub runs on without a broker; the DAW then finds no descriptor.
    juce::String brokerError;

    if (! aiBroker.start (brokerError))
        juce::Logger::writeToLog ("[HUB.AI] broker startup failed");

    setSize (1100, 720);
}

MainHubComponent::~MainHubComponent() = default;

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
    g.fillRect (160, 0, width - 160, 60);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (160, 59, width - 160, 1);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    g.drawText (getPageTitle (currentPage), juce::Rectangle<int> (176, 0, juce::jmax (0, width - 192), 60),
                juce::Justification::centredLeft, true);
}

void MainHubComponent::resized()
{
}
