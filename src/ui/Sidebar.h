#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/HubPicture.h"

#include <array>
#include <functional>
#include <memory>

/**
    The left navigation column: the logo and one tab button per page. A click on another tab
    makes it current and reports it; which page is then shown is the owner's decision.

    Message thread only.
*/
class Sidebar : public juce::Component
{
public:
    /** Also the main component's page numbers. */
    enum class Tab { Community = 0, Library = 1, Settings = 2, About = 3 };

    /** One tab: its label in capitals, the current tab underlined, keyboard focus outlined. */
    class TabButton : public juce::Button
    {
    public:
        TabButton (Sidebar& owner, Tab tab, const juce::String& label, const juce::String& title,
                   const juce::String& description, bool showDawBadge);

        Tab getTab() const noexcept             { return tab; }
        bool isActive() const noexcept          { return active; }
        bool hasDawBadge() const noexcept       { return showDawBadge; }

        /** Repaints only when the flag changes. */
        void setActive (bool shouldBeActive);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        Tab tab;
        bool active = false;
        bool showDawBadge = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButton)
    };

    Sidebar();
    ~Sidebar() override;

    Tab getCurrentTab() const noexcept { return currentTab; }

    /** Makes the tab current without reporting it. */
    void setCurrentTab (Tab tab);
    void refreshTabStates();
    /** A tab button's click: reports a tab that was not already current. */
    void handleTabClick (Tab tab);

    TabButton& getTabButton (Tab tab) { return *buttons[(size_t) tab]; }

    std::function<void (Tab)> onTabSelected;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Tab currentTab = Tab::Community;
    HubPicture logo;
    std::array<std::unique_ptr<TabButton>, 4> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sidebar)
};
