// The hub by keyboard, as a person without a mouse uses it: keys go through the window's peer
// to the focused control, the focus ring is judged by the pixels drawn, Tab by the framework's
// own traverser.
#include <gtest/gtest.h>

#include "DesktopHubTest.h"

#include <functional>

namespace
{
    using uiTest::settle;

    class KeyboardFocus : public uiTest::DesktopHubTest
    {
    protected:
        /** Presses a key as the window system delivers it: to the focused control, then up. */
        void press (const juce::KeyPress& key)
        {
            hub->getPeer()->handleKeyPress (key);
            settle();
        }

        void focus (juce::Component& c)
        {
            c.grabKeyboardFocus();
            settle();
            ASSERT_TRUE (c.hasKeyboardFocus (false)) << c.getTitle();
        }

        juce::Component& settingsChild (const char* id)
        {
            auto* found = hub->getSettingsPage().findChildWithID (id);
            EXPECT_NE (found, nullptr) << id;
            return *found;
        }

        /** Pixels of the accent within two pixels of the control's edge. */
        static int ringPixels (juce::Component& c)
        {
            const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            const auto inner = c.getLocalBounds().reduced (3);
            int count = 0;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (! inner.contains (x, y) && uiTest::near (image.getPixelAt (x, y), HubLookAndFeel::accentCyan, 40))
                        ++count;

            return count;
        }

    };
}

TEST_F (KeyboardFocus, SpaceAndReturnActivateTabsAndButtons)
{
    using Page = MainHubComponent::Page;

    for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey) })
    {
        SCOPED_TRACE (key.getTextDescription());
        hub->onSidebarNavigation (Page::Community);
        hub->getSidebar().setCurrentTab (Page::Community);

        focus (hub->getSidebar().getTabButton (Page::Settings));
        press (key);
        EXPECT_EQ (hub->getCurrentPage(), Page::Settings) << "a tab opens its page";

        auto& advanced = dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle));
        const auto switchShown = settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible();
        focus (advanced);
        press (key);
        EXPECT_NE (settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible(), switchShown) << "a text button is pressed";

        if (! settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible())
            press (key);

        auto& toggle = dynamic_cast<juce::ToggleButton&> (settingsChild (SettingsPage::Ids::clearCacheSwitch));
        const auto before = toggle.getToggleState();
        focus (toggle);
        press (key);
        EXPECT_NE (toggle.getToggleState(), before) << "a toggle switches";
        EXPECT_EQ (hub->getSettings().shouldClearManifestCacheOnStartup(), toggle.getToggleState());
        press (key);
    }
}

TEST_F (KeyboardFocus, EveryKindOfFocusableControlShowsTheAccentRing)
{
    using Page = MainHubComponent::Page;
    hub->onSidebarNavigation (Page::Settings);
    hub->getSidebar().setCurrentTab (Page::Settings);
    dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle)).triggerClick();
    settle();

    struct Case { const char* name; std::function<juce::Component&()> control; std::function<void()> before; };
    const Case cases[] = {
        { "sidebar tab", [this]() -> juce::Component& { return hub->getSidebar().getTabButton (Page::About); }, [] {} },
        { "text button", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::openVault); }, [] {} },
        { "toggle", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::skipIntegritySwitch); }, [] {} },
        { "check button", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::checkForUpdates); }, [] {} },
        { "product card", [this]() -> juce::Component& { return *hub->getProductGrid().getCard (0); },
          [this] { hub->onSidebarNavigation (Page::Library); } },
        { "card menu", [this]() -> juce::Component& { return hub->getProductGrid().getCard (0)->getOverflowButton(); }, [] {} },
        { "detail close", [this]() -> juce::Component& { return hub->getDetailPane().getCloseButton(); },
          [this] { hub->showDetail (hub->getProductInstances().front().product.id); } },
        { "detail link", [this]() -> juce::Component& { return hub->getDetailPane().getRevealButton(); }, [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        settle();
        auto& control = c.control();
        ASSERT_TRUE (control.isShowing());

        hub->getSearchBox().grabKeyboardFocus();
        settle();
        const auto without = ringPixels (control);

        focus (control);
        const auto with = ringPixels (control);
        EXPECT_GT (with, control.getWidth()) << "the ring runs round the control (" << without << " accent pixels without focus)";
        EXPECT_LT (without, with / 4);
    }
}

TEST_F (KeyboardFocus, NoRingStaysOnATabThatIsNotTheCurrentPage)
{
    using Page = MainHubComponent::Page;
    auto& settingsTab = hub->getSidebar().getTabButton (Page::Settings);
    focus (settingsTab);

    // The community page's library button changes the page without the sidebar.
    hub->navigateToLibrary();
    settle();
    EXPECT_FALSE (settingsTab.hasKeyboardFocus (false));
    EXPECT_LT (ringPixels (settingsTab), 4);

    focus (settingsTab);
    hub->getSidebar().setCurrentTab (Page::About);
    settle();
    EXPECT_FALSE (settingsTab.hasKeyboardFocus (false)) << "the focus went to the tab of the page now shown";
    EXPECT_TRUE (hub->getSidebar().getTabButton (Page::About).hasKeyboardFocus (false));
}

TEST_F (KeyboardFocus, TabFollowsReadingOrderOnTheSettingsPageAndInTheWizard)
{
    using Page = MainHubComponent::Page;

    // Controls of a form are visited top to bottom, and left to right within a row.
    auto expectReadingOrder = [] (juce::Component& root, const juce::String& where)
    {
        const auto order = root.createKeyboardFocusTraverser()->getAllComponents (&root);
        ASSERT_GT (order.size(), 2u) << where;

        for (size_t i = 1; i < order.size(); ++i)
        {
            const auto a = order[i - 1]->getScreenBounds(), b = order[i]->getScreenBounds();
            const auto sameRow = b.getY() < a.getBottom() && a.getY() < b.getBottom();
            EXPECT_TRUE (sameRow ? b.getX() > a.getX() : b.getY() >= a.getBottom())
                << where << ": " << order[i - 1]->getTitle() << " " << a.toString() << " then "
                << order[i]->getTitle() << " " << b.toString();
        }
    };

    hub->onSidebarNavigation (Page::Settings);
    dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle)).triggerClick();
    settle();
    expectReadingOrder (hub->getSettingsPage(), "settings");

    hub->onSidebarNavigation (Page::Community);
    hub->getCommunityPage().openProfileWizard();
    auto& wizard = hub->getCommunityPage().getWizard();

    for (int step = 0; step < CreatorProfileWizard::kNumSteps; ++step)
    {
        expectReadingOrder (wizard, "wizard step " + juce::String (step + 1));
        uiTest::fillWizardStep (wizard);
        uiTest::advanceWizard (wizard);
    }
}

TEST_F (KeyboardFocus, ReturnStartsANewLineOnTheLinksStepAndCtrlReturnContinues)
{
    using Page = MainHubComponent::Page;
    hub->onSidebarNavigation (Page::Community);
    hub->getCommunityPage().openProfileWizard();
    auto& wizard = hub->getCommunityPage().getWizard();

    juce::TextEditor* links = nullptr;

    while (wizard.getStep() < 8)
    {
        const auto step = wizard.getStep();
        uiTest::fillWizardStep (wizard);

        // Ctrl+Return continues from a single-line step too.
        if (step == 1 || step == 3)
        {
            for (auto* c : wizard.getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (c); editor != nullptr && editor->isVisible())
                    focus (*editor);
            press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0));
        }
        else
        {
            uiTest::advanceWizard (wizard);
        }

        ASSERT_EQ (wizard.getStep(), step + 1);
    }

    for (auto* c : wizard.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (c); editor != nullptr && editor->isVisible())
            links = editor;

    ASSERT_NE (links, nullptr);
    focus (*links);
    links->setText ("Site: https://example.com/ada", false);
    links->moveCaretToEnd();
    press (juce::KeyPress (juce::KeyPress::returnKey));
    for (const auto character : juce::String ("Video: https://example.org/ada"))
        press (juce::KeyPress ((int) character, {}, character));

    EXPECT_EQ (wizard.getStep(), 8) << "Return stays on the step";
    EXPECT_EQ (links->getText(), "Site: https://example.com/ada\nVideo: https://example.org/ada");

    press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (wizard.getStep(), 9);
    EXPECT_EQ (wizard.getWorkingCopy().socialLinks.size(), 2);
}
