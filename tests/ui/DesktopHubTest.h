#pragma once

// A fixture for tests of the whole window on the desktop (focus, keys and dialogs need a real
// window), and a walk through the profile wizard with enough input for each step.
#include <gtest/gtest.h>

#include "app/MainHubComponent.h"
#include "community/CreatorProfileWizard.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"

namespace uiTest
{
    inline void settle (int ms = 30) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    class DesktopHubTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
            hub = std::make_unique<MainHubComponent>();
            hub->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            hub->setVisible (true);
            hub->toFront (true);
            settle (50);
        }

        void TearDown() override
        {
            for (auto* alert : openAlertWindows())
                alert->exitModalState (0);
            settle (20);
            hub.reset();
        }

        // The window's parts, found by their component IDs.
        using Ids = MainHubComponent::Ids;
        LibraryPage& library()          { return find<LibraryPage> (*hub, LibraryPage::Ids::page); }
        ProductGrid& productGrid()      { return find<ProductGrid> (*hub, LibraryPage::Ids::grid); }
        DetailPane& detailPane()        { return find<DetailPane> (*hub, LibraryPage::Ids::detailPane); }
        Sidebar& sidebar()              { return find<Sidebar> (*hub, Ids::sidebar); }
        StatusBar& statusBar()          { return find<StatusBar> (*hub, Ids::statusBar); }
        SettingsPage& settingsPage()    { return find<SettingsPage> (*hub, Ids::settingsPage); }
        CommunityPage& communityPage()  { return find<CommunityPage> (*hub, Ids::communityPage); }
        juce::Component& part (const char* id) { return find (*hub, id); }

        std::unique_ptr<MainHubComponent> hub;
        ScopedHubLookAndFeel lookAndFeel;
    };

    /** Gives the wizard's shown inputs what its current step accepts. */
    inline void fillWizardStep (CreatorProfileWizard& wizard)
    {
        const auto step = wizard.getStep();

        for (auto* c : wizard.getChildren())
        {
            if (auto* combo = dynamic_cast<juce::ComboBox*> (c); combo != nullptr && combo->isVisible() && combo->getSelectedId() == 0)
                combo->setSelectedId (1);

            if (auto* editor = dynamic_cast<juce::TextEditor*> (c); editor != nullptr && editor->isVisible() && editor->isEmpty())
                editor->setText (step == 8 ? "Site: https://example.com/ada" : "Ada Loop");
        }
    }

    /** Moves on as a person would: Skip on the two picture steps, Next elsewhere. */
    inline void advanceWizard (CreatorProfileWizard& wizard)
    {
        const auto step = wizard.getStep();
        const juce::String label = step == 6 || step == 7 ? "Skip" : "Next";

        for (auto* c : wizard.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (c); button != nullptr && button->isVisible() && button->getButtonText() == label)
            {
                button->triggerClick();
                break;
            }

        settle (20);
    }
}
