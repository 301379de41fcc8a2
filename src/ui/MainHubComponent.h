#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HubSettings.h"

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

    /** The title painted in the header band for a page. */
    static juce::String getPageTitle (int page);

private:
    int currentPage = (int) Page::Community;
    HubSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHubComponent)
};
