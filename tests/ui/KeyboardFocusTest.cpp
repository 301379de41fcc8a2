// The hub by keyboard, as a person without a mouse uses it: keys go through the window's peer
// to the focused control, the focus ring is judged by the pixels drawn, Tab by the framework's
// own traverser.
#include <gtest/gtest.h>

#include "DesktopHubTest.h"

#include <algorithm>
#include <functional>

namespace
{
    using uiTest::settle;

    /** How a failure names a control: its accessible title, else its text or name. */
    juce::String describe (const juce::Component& c)
    {
        // An accessible title is preferred, since it is what a keyboard user hears.
        if (c.getTitle().isNotEmpty())
            return c.getTitle();

        if (auto* button = dynamic_cast<const juce::Button*> (&c); button != nullptr && button->getButtonText().isNotEmpty())
            return button->getButtonText();

        // The type name is the last resort, for controls with no text at all.
        return c.getName().isNotEmpty() ? c.getName() : juce::String (typeid (c).name());
    }

    class KeyboardFocus : public uiTest::DesktopHubTest
    {
    protected:
        /** Presses a key as the window system delivers it: to the focused control, then up. */
        void press (const juce::KeyPress& key)
        {
            // Going through the peer delivers the key to whichever component has focus, as a real
            // key would, instead of calling a control directly.
            hub->getPeer()->handleKeyPress (key);
            settle();
        }

        void focus (juce::Component& c)
        {
            // A failed ASSERT here returns only from this helper, and the test goes on.
            c.grabKeyboardFocus();
            settle();
            ASSERT_TRUE (c.hasKeyboardFocus (false)) << c.getTitle();
        }

        juce::Component& settingsChild (const char* id)
        {
            auto* found = settingsPage().findChildWithID (id);
            EXPECT_NE (found, nullptr) << id;
            return *found;
        }

        /** Pixels of the accent within two pixels of the control's edge. */
        static int ringPixels (juce::Component& c)
        {
            // Snapshot of the control with its children at scale 1, so pixels map one to one onto
            // local coordinates.
            const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            // Only the band outside a 3-pixel inset is counted: for a 100 × 30 control, that is
            // everything outside (3, 3, 94, 24).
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

    // The whole walk runs once for Return and once for Space, so it must leave the page in the
    // same state it found it.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey) })
    {
        SCOPED_TRACE (key.getTextDescription());
        // The Community page is restored first, so that pressing the Settings tab changes the page
        // on both passes.
        hub->onSidebarNavigation (Page::Community);
        sidebar().setCurrentTab (Page::Community);

        focus (sidebar().getTabButton (Page::Settings));
        press (key);
        EXPECT_EQ (hub->getCurrentPage(), Page::Settings) << "a tab opens its page";

        auto& advanced = dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle));
        const auto switchShown = settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible();
        focus (advanced);
        press (key);
        EXPECT_NE (settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible(), switchShown) << "a text button is pressed";

        // On the second pass the switch was already shown, so the press hid it, and another press
        // brings it back.
        if (! settingsChild (SettingsPage::Ids::clearCacheSwitch).isVisible())
            press (key);

        auto& toggle = dynamic_cast<juce::ToggleButton&> (settingsChild (SettingsPage::Ids::clearCacheSwitch));
        const auto before = toggle.getToggleState();
        focus (toggle);
        press (key);
        EXPECT_NE (toggle.getToggleState(), before) << "a toggle switches";
        // The toggle writes straight through to the stored setting.
        EXPECT_EQ (hub->getServices().getSettings().shouldClearManifestCacheOnStartup(), toggle.getToggleState());
        // Switches the toggle back, so the next pass and the stored setting start as they were.
        press (key);

        int vaultOpenings = 0;
        statusBar().onVaultClicked = [&] { ++vaultOpenings; };
        focus (statusBar().getVaultLinkButton());
        press (key);
        EXPECT_EQ (vaultOpenings, 1) << "the status bar's Vault link opens the Vault";
    }
}

TEST_F (KeyboardFocus, EveryKindOfFocusableControlShowsTheAccentRing)
{
    using Page = MainHubComponent::Page;
    hub->onSidebarNavigation (Page::Settings);
    sidebar().setCurrentTab (Page::Settings);
    // Opens the advanced settings so that the switches in the cases below exist.
    dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle)).triggerClick();
    settle();

    struct Case { const char* name; std::function<juce::Component&()> control; std::function<void()> before; };
    // The cases run in order and build on one another: "card menu" uses the library opened by
    // "product card", and "detail link" uses the pane opened by "detail close".
    const Case cases[] = {
        { "sidebar tab", [this]() -> juce::Component& { return sidebar().getTabButton (Page::About); }, [] {} },
        { "text button", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::openVault); }, [] {} },
        { "toggle", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::skipIntegritySwitch); }, [] {} },
        { "check button", [this]() -> juce::Component& { return settingsChild (SettingsPage::Ids::checkForUpdates); }, [] {} },
        { "product card", [this]() -> juce::Component& { return *productGrid().getCard (0); },
          [this] { hub->onSidebarNavigation (Page::Library); } },
        { "card menu", [this]() -> juce::Component& { return productGrid().getCard (0)->getOverflowButton(); }, [] {} },
        { "detail close", [this]() -> juce::Component& { return detailPane().getCloseButton(); },
          [this] { library().showDetail (library().getProductInstances().front().product.id); } },
        { "detail link", [this]() -> juce::Component& { return detailPane().getRevealButton(); }, [] {} },
        { "vault link", [this]() -> juce::Component& { return statusBar().getVaultLinkButton(); }, [] {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        settle();
        auto& control = c.control();
        ASSERT_TRUE (control.isShowing());

        // The focus goes elsewhere first: to the tab of the page shown, which is always on screen.
        sidebar().getTabButton (hub->getCurrentPage()).grabKeyboardFocus();
        settle();
        const auto without = ringPixels (control);

        focus (control);
        const auto with = ringPixels (control);
        uiTest::snapshot (*control.getParentComponent(), juce::String ("focus-ring-") + juce::String (c.name).replace (" ", "-"));
        // A ring around the edge means more accent pixels in the band than the control is wide.
        EXPECT_GT (with, control.getWidth()) << "the ring runs round the control (" << without << " accent pixels without focus)";
        // The focused count must be at least four times the unfocused one, so accent colour drawn
        // anyway is not mistaken for a ring.
        EXPECT_LT (without, with / 4);
    }
}

TEST_F (KeyboardFocus, NoRingStaysOnATabThatIsNotTheCurrentPage)
{
    using Page = MainHubComponent::Page;
    auto& settingsTab = sidebar().getTabButton (Page::Settings);
    focus (settingsTab);

    // The community page's library button changes the page without the sidebar.
    hub->navigateToLibrary();
    settle();
    EXPECT_FALSE (settingsTab.hasKeyboardFocus (false));
    // Fewer than 4 accent pixels are allowed, leaving room for anti-aliasing.
    EXPECT_LT (ringPixels (settingsTab), 4);

    focus (settingsTab);
    // Changing the sidebar's current tab moves focus to the new tab.
    sidebar().setCurrentTab (Page::About);
    settle();
    EXPECT_FALSE (settingsTab.hasKeyboardFocus (false)) << "the focus went to the tab of the page now shown";
    EXPECT_TRUE (sidebar().getTabButton (Page::About).hasKeyboardFocus (false));
}

TEST_F (KeyboardFocus, TabFollowsReadingOrderOnEveryPageAndInTheWizard)
{
    using Page = MainHubComponent::Page;
    using State = ProductInstance::State;

    // Controls of a region are visited top to bottom, and left to right within a row.
    auto expectReadingOrder = [] (juce::Component& root, const juce::String& where, size_t leastControls = 3)
    {
        // This uses the framework's own traverser, so the order checked is the one Tab really
        // follows.
        const auto order = root.createKeyboardFocusTraverser()->getAllComponents (&root);
        ASSERT_GE (order.size(), leastControls) << where;

        for (size_t i = 1; i < order.size(); ++i)
        {
            const auto a = order[i - 1]->getScreenBounds(), b = order[i]->getScreenBounds();
            // Two controls share a row when their vertical spans overlap: a at y 10–30 and b at y
            // 20–40 do, so b must lie to the right of a. Otherwise b must start at or below a's
            // bottom.
            const auto sameRow = b.getY() < a.getBottom() && a.getY() < b.getBottom();
            EXPECT_TRUE (sameRow ? b.getX() > a.getX() : b.getY() >= a.getBottom())
                << where << ": " << describe (*order[i - 1]) << " " << a.toString() << " then "
                << describe (*order[i]) << " " << b.toString();
        }
    };

    // The window is read region by region (the sidebar, the header, the page's columns from left
    // to right, the status bar): Tab finishes one region before it enters the next, and every
    // control it reaches lies in one of them.
    auto expectRegionOrder = [this] (const std::vector<juce::Component*>& regions, const juce::String& where)
    {
        // Walks every focusable control in the window and maps each to the first region that is or
        // contains it.
        const auto order = hub->createKeyboardFocusTraverser()->getAllComponents (hub.get());
        size_t region = 0;

        for (auto* control : order)
        {
            auto inside = [control] (juce::Component* r) { return r == control || r->isParentOf (control); };
            const auto found = std::find_if (regions.begin(), regions.end(), inside);
            ASSERT_NE (found, regions.end()) << where << ": " << describe (*control) << " lies in none of the regions";

            const auto index = (size_t) std::distance (regions.begin(), found);
            // The region index may never fall back: once Tab enters a region, the earlier ones are
            // finished.
            EXPECT_GE (index, region) << where << ": Tab goes back to " << describe (*regions[index])
                                      << " at " << describe (*control);
            region = juce::jmax (region, index);
        }

        // The highest region reached must be the last one, the status bar.
        EXPECT_EQ (region, regions.size() - 1) << where << ": Tab never reaches the status bar";
    };

    // The library with cards of three states, and the installed one's details open (Open,
    // REINSTALL from the Vault and the folder link all enabled).
    auto makeInstance = [] (const juce::String& id, State state)
    {
        ProductInstance instance;
        instance.product.id = id;
        instance.product.name = id.toUpperCase();
        instance.product.version = "1.0.2";
        instance.product.platforms["win"].url = "https://downloads.example/" + id + ".zip";
        instance.state = state;
        return instance;
    };

    // The vaulted installer must exist on disk for REINSTALL to be enabled, so the temporary file
    // is given content.
    juce::TemporaryFile vaulted (".zip");
    ASSERT_TRUE (vaulted.getFile().replaceWithText ("installer"));
    auto installed = makeInstance ("zevra-daw", State::Installed);
    installed.installedVersion = "1.0.2";
    installed.vaultedInstaller = vaulted.getFile();
    const std::vector<ProductInstance> products { installed, makeInstance ("zevra-keys", State::Vaulted),
                                                  makeInstance ("zevra-drums", State::NotInstalled) };

    struct Case
    {
        const char* name;
        std::function<void()> open;
        std::function<std::vector<juce::Component*>()> regions;    // in Tab order
        std::function<std::vector<juce::Component*>()> readRows;   // each read top to bottom
    };

    const Case cases[] = {
        { "settings",
          [this] {
              hub->onSidebarNavigation (Page::Settings);
              dynamic_cast<juce::Button&> (settingsChild (SettingsPage::Ids::advancedToggle)).triggerClick();
          },
          [this] { return std::vector<juce::Component*> { &sidebar(), &part (Ids::settingsViewport), &statusBar() }; },
          [this] { return std::vector<juce::Component*> { &settingsPage() }; } },
        { "library with the detail pane open",
          [this, &installed, &products] {
              hub->onSidebarNavigation (Page::Library);
              productGrid().setProducts (products);
              library().showDetail (installed.product.id);
              detailPane().setProduct (installed);
              // Lays the window out again now that the detail pane is open, so the screen bounds
              // compared below are current.
              hub->resized();
          },
          [this] { return std::vector<juce::Component*> { &sidebar(), &part (Ids::searchBox), &part (LibraryPage::Ids::viewport),
                                                          &detailPane(), &statusBar() }; },
          [this] { return std::vector<juce::Component*> { &part (LibraryPage::Ids::content), &detailPane() }; } },
        { "about",
          [this] { hub->onSidebarNavigation (Page::About); },
          [this] { return std::vector<juce::Component*> { &sidebar(), &part (Ids::aboutPage), &statusBar() }; },
          [this] { return std::vector<juce::Component*> { &part (Ids::aboutPage) }; } },
        { "community",
          [this] { hub->onSidebarNavigation (Page::Community); },
          [this] { return std::vector<juce::Component*> { &sidebar(), &communityPage(), &statusBar() }; },
          [this] { return std::vector<juce::Component*> { &communityPage() }; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        settle();
        expectRegionOrder (c.regions(), c.name);
        // The sidebar is read in every case, because its contents stay the same on every page.
        expectReadingOrder (sidebar(), juce::String (c.name) + ", sidebar");

        for (auto* region : c.readRows())
            expectReadingOrder (*region, juce::String (c.name) + ", " + describe (*region), 2);
    }

    hub->onSidebarNavigation (Page::Community);
    communityPage().openProfileWizard();
    auto& wizard = communityPage().getWizard();

    // Every step's order is checked before the step is filled and left, so each step is seen with
    // its own controls.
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
    communityPage().openProfileWizard();
    auto& wizard = communityPage().getWizard();

    juce::TextEditor* links = nullptr;

    // Step 8 is where fillWizardStep enters link text, and the loop stops there to test Return in
    // that step's editor.
    while (wizard.getStep() < 8)
    {
        const auto step = wizard.getStep();
        uiTest::fillWizardStep (wizard);

        // Ctrl+Return continues from a single-line step too.
        if (step == 1 || step == 3)
        {
            // Every visible editor gets focus in turn, so the last one holds focus when
            // Ctrl+Return is pressed.
            for (auto* c : wizard.getChildren())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (c); editor != nullptr && editor->isVisible())
                    focus (*editor);
            press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0));
        }
        else
        {
            uiTest::advanceWizard (wizard);
        }

        // Each pass must move exactly one step, whether by Ctrl+Return or by the button.
        ASSERT_EQ (wizard.getStep(), step + 1);
    }

    // The last visible editor on this step is taken as the links box.
    for (auto* c : wizard.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (c); editor != nullptr && editor->isVisible())
            links = editor;

    ASSERT_NE (links, nullptr);
    focus (*links);
    // Text is set without a change message and the caret is moved to the end, so the Return below
    // adds a new line after the existing link.
    links->setText ("Site: https://example.com/ada", false);
    links->moveCaretToEnd();
    press (juce::KeyPress (juce::KeyPress::returnKey));
    // Each character is typed as its own key press, with the character as both key code and text.
    for (const auto character : juce::String ("Video: https://example.org/ada"))
        press (juce::KeyPress ((int) character, {}, character));

    EXPECT_EQ (wizard.getStep(), 8) << "Return stays on the step";
    // Plain Return inserted a newline instead of moving on to the next step.
    EXPECT_EQ (links->getText(), "Site: https://example.com/ada\nVideo: https://example.org/ada");

    press (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (wizard.getStep(), 9);
    // The two lines become two social links once Ctrl+Return moves on to step 9.
    EXPECT_EQ (wizard.getWorkingCopy().socialLinks.size(), 2);
}
