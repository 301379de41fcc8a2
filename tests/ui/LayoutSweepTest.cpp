// The whole window at the smallest, default-like, full-HD and large sizes, in every page and pane
// state a person reaches, plus the dialogs: nothing overlaps that the design does not stack, no
// child leaves its parent, no text is squeezed below its own height, and every focusable or
// clickable control tells a screen reader what it is. Every state is saved as a screenshot under
// build/test/screenshots/sweep for a reviewer.
#include <gtest/gtest.h>

#include "DesktopHubTest.h"

#include <functional>
#include <optional>
#include <typeinfo>

namespace
{
    using State = ProductInstance::State;

    // Only each rectangle's width and height are used, and each one yields its own screenshot and
    // fault prefix, such as "settings-1280x800".
    const juce::Rectangle<int> kSizes[] = { { 900, 600 }, { 1280, 800 }, { 1920, 1080 }, { 2560, 1440 } };

    juce::String describe (const juce::Component& c)
    {
        // Builds the label used in every fault line: the compiler's type name for the dynamic
        // type, then each non-empty component ID, name and title in quotes, so a label with ID "x"
        // and no name or title reads as its type name followed by 'x'.
        auto text = juce::String (typeid (c).name());
        for (const auto& extra : { c.getComponentID(), c.getName(), c.getTitle() })
            if (extra.isNotEmpty())
                text << " '" << extra << "'";
        return text;
    }

    /** Components the design draws over others on purpose: the framework's own overlays. */
    bool stacksByDesign (const juce::Component& c)
    {
        // Tooltip windows, carets and scroll bars are exempt from the containment check, and from
        // the overlap check on either side of a pair.
        return dynamic_cast<const juce::TooltipWindow*> (&c) != nullptr
            || dynamic_cast<const juce::CaretComponent*> (&c) != nullptr
            || dynamic_cast<const juce::ScrollBar*> (&c) != nullptr;
    }

    /** What a viewport scrolls: as tall as it needs, never wider than the viewport. */
    bool isScrolledPage (const juce::Component& c)
    {
        // Matches viewport, then its holder, then this component, and only when the viewport names
        // this component as its viewed one; anything else at that depth keeps the full containment
        // check.
        const auto* holder = c.getParentComponent();
        const auto* viewport = holder != nullptr ? dynamic_cast<const juce::Viewport*> (holder->getParentComponent()) : nullptr;
        return viewport != nullptr && viewport->getViewedComponent() == &c;
    }

    /** The font a text-bearing control draws with, and the height it has for one line. */
    std::optional<std::pair<float, int>> textNeed (juce::Component& c)
    {
        // A label must fit one line of its font in its height less the top and bottom border; for
        // example, a 20 px label with 2 px borders has 16 px for its font.
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && label->getText().isNotEmpty())
        {
            const auto border = label->getBorderSize();
            return std::make_pair (label->getFont().getHeight(), label->getHeight() - border.getTopAndBottom());
        }

        // The look and feel is asked for the font it would pick at the button's current height,
        // and the whole height is the room.
        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && button->getButtonText().isNotEmpty())
            return std::make_pair (button->getLookAndFeel().getTextButtonFont (*button, button->getHeight()).getHeight(),
                                   button->getHeight());

        // A toggle's font is not queried; a fixed 12 px line stands for it.
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c); toggle != nullptr && toggle->getButtonText().isNotEmpty())
            return std::make_pair (12.0f, toggle->getHeight());

        // Only single-line editors are measured, and even an empty one is, unlike labels and
        // buttons; the top indent is taken from the room.
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c); editor != nullptr && ! editor->isMultiLine())
            return std::make_pair (editor->getFont().getHeight(), editor->getHeight() - editor->getTopIndent());

        // Any other component, or an empty label or button, gets no text check.
        return {};
    }

    /** Every fault of the visible tree under `root`, one line each. */
    juce::StringArray findLayoutFaults (juce::Component& root)
    {
        juce::StringArray faults;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
        {
            // Only visible children with non-empty bounds are collected, and the recursion follows
            // only these, so a hidden or zero-sized child's whole subtree goes unchecked.
            juce::Array<juce::Component*> shown;

            for (auto* child : parent.getChildren())
                if (child->isVisible() && ! child->getBounds().isEmpty())
                    shown.add (child);

            for (auto* child : shown)
            {
                // A scrolled page may grow taller than its holder, so it is held only to the
                // parent's width; everything else must lie fully inside the parent's local bounds.
                const auto inside = isScrolledPage (*child)
                                        ? child->getWidth() <= parent.getWidth()
                                        : parent.getLocalBounds().contains (child->getBounds());

                if (! inside && ! stacksByDesign (*child))
                    faults.add (describe (*child) + " " + child->getBounds().toString() + " leaves "
                                + describe (parent) + " " + parent.getLocalBounds().toString());

                // The half-pixel allowance lets a 15.4 px font pass in 15 px (15 + 0.5 ≥ 15.4)
                // while a 15.6 px font fails.
                if (auto need = textNeed (*child); need && (float) need->second + 0.5f < need->first)
                    faults.add (describe (*child) + " is " + juce::String (need->second) + " px high for a "
                                + juce::String (need->first, 1) + " px line: its text is cut");

                // The pointer comparison checks each unordered pair of siblings once, so every
                // overlap is reported a single time; components at different depths are never
                // compared.
                for (auto* other : shown)
                    if (other > child && child->getBounds().intersects (other->getBounds())
                        && ! stacksByDesign (*child) && ! stacksByDesign (*other))
                        faults.add (describe (*child) + " " + child->getBounds().toString() + " overlaps "
                                    + describe (*other) + " " + other->getBounds().toString());

                // Depth-first, so a parent's faults come before those of its descendants.
                visit (*child);
            }
        };

        visit (root);
        return faults;
    }

    /** Focusable or clickable controls without a title, or with a tooltip but no help text. */
    juce::StringArray findUnnamedControls (juce::Component& root)
    {
        juce::StringArray faults;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            // An invisible component ends the walk for its whole subtree, but, unlike the layout
            // walk, zero-sized components are still checked.
            if (! c.isVisible())
                return;

            // A control counts when it wants keyboard focus or is any button or combo box, whether
            // or not it is enabled.
            const auto interactive = c.getWantsKeyboardFocus() || dynamic_cast<juce::Button*> (&c) != nullptr
                                  || dynamic_cast<juce::ComboBox*> (&c) != nullptr;

            // A component with accessibility turned off is not reported, yet its children are
            // still visited below.
            if (interactive && c.isAccessible())
            {
                auto* handler = c.getAccessibilityHandler();

                if (handler == nullptr)
                    faults.add (describe (c) + " has no accessibility handler");
                else
                {
                    // A title of only spaces counts as missing.
                    if (handler->getTitle().trim().isEmpty())
                        faults.add (describe (c) + " has no accessible title");

                    // A viewport takes the keyboard to scroll; it is a named region, not a control.
                    if (handler->getRole() == juce::AccessibilityRole::unspecified && dynamic_cast<juce::Viewport*> (&c) == nullptr)
                        faults.add (describe (c) + " has no accessible role");

                    // Any tooltip client with a non-empty tooltip must also hand the screen reader
                    // a help text or a description.
                    auto* tip = dynamic_cast<juce::TooltipClient*> (&c);

                    if (tip != nullptr && tip->getTooltip().isNotEmpty() && handler->getHelp().isEmpty()
                        && handler->getDescription().isEmpty())
                        faults.add (describe (c) + " shows a tooltip that a screen reader does not get");
                }
            }

            for (auto* child : c.getChildren())
                visit (*child);
        };

        visit (root);
        return faults;
    }

    // Fills every product field the cards and the detail pane show; the id also forms the single
    // "win" download URL, and no other platform gets an entry.
    ProductInstance makeInstance (const juce::String& id, const juce::String& name, State state)
    {
        ProductInstance instance;
        instance.product.id = id;
        instance.product.name = name;
        instance.product.vendor = "ZEVRA";
        instance.product.version = "1.0.2";
        instance.product.category = "Instrument";
        instance.product.sizeBytes = 30000000;
        instance.product.description = "A product of the library, described in a sentence or two so that the pane has text to wrap.";
        instance.product.platforms["win"].url = "https://downloads.example/" + id + ".zip";
        instance.state = state;
        return instance;
    }

    // Each test drives the fixture's hub into a state, then calls sweep, which resizes it to every
    // size, saves a screenshot per size and turns each fault into a non-fatal failure.
    class LayoutSweep : public uiTest::DesktopHubTest
    {
    protected:
        /** At every size: lays the window out, saves it and collects its faults. */
        void sweep (const juce::String& state)
        {
            for (const auto& size : kSizes)
            {
                hub->setSize (size.getWidth(), size.getHeight());
                // setSize calls resized only when the size changes, so the explicit call re-lays
                // out a new state even when the hub already has this size.
                hub->resized();
                // A short dispatch lets posted updates and repaints run before the snapshot and
                // the checks.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

                const auto name = state + "-" + juce::String (size.getWidth()) + "x" + juce::String (size.getHeight());
                uiTest::snapshot (*hub, "sweep/" + name);

                for (const auto& fault : findLayoutFaults (*hub))
                    ADD_FAILURE() << name << ": " << fault;
            }

            // Naming does not depend on size, so the accessibility walk runs once per state, on
            // the tree as laid out at the last size.
            for (const auto& fault : findUnnamedControls (*hub))
                ADD_FAILURE() << state << ": " << fault;
        }

        void showLibrary (const std::vector<ProductInstance>& instances)
        {
            // The page is shown before the products are set, and the library is re-laid out
            // afterwards so its cards get bounds before the sweep.
            hub->onSidebarNavigation (MainHubComponent::Page::Library);
            productGrid().setProducts (instances);
            library().resized();
        }

    };
}

TEST_F (LayoutSweep, EveryPageAndLibraryState)
{
    // This sweep runs before any navigation, on the page the hub opens with.
    sweep ("community");

    hub->onSidebarNavigation (MainHubComponent::Page::Settings);
    sweep ("settings");
    // If no button with that ID is found, nothing is clicked, and "settings-advanced" only repeats
    // the plain settings layout.
    if (auto* toggle = dynamic_cast<juce::Button*> (settingsPage().findChildWithID (SettingsPage::Ids::advancedToggle)))
        toggle->triggerClick();
    // Lets the click's handler and the relayout it causes run before sweeping.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    sweep ("settings-advanced");

    hub->onSidebarNavigation (MainHubComponent::Page::About);
    sweep ("about");

    showLibrary ({});
    sweep ("library-empty");

    std::vector<ProductInstance> many;
    // i % 3 cycles through the states: i = 0, 3, … 12 are installed (5), i = 1, 4, … 13 are
    // vaulted (5) and i = 2, 5, 8, 11 are not installed (4); names count from 1, so "product-0" is
    // "Product Number 1".
    for (int i = 0; i < 14; ++i)
        many.push_back (makeInstance ("product-" + juce::String (i), "Product Number " + juce::String (i + 1),
                                      i % 3 == 0 ? State::Installed : (i % 3 == 1 ? State::Vaulted : State::NotInstalled)));
    showLibrary (many);
    sweep ("library-many");

    auto downloading = makeInstance ("zevra-daw", "ZEVRA DAW", State::Downloading);
    downloading.downloadProgress = 0.62;
    // many[1] is vaulted and many[2] is not installed, so the downloading card sits beside both
    // other kinds of card.
    showLibrary ({ downloading, many[1], many[2] });
    sweep ("library-downloading");

    // The DAW, installed, with its details open: the pane's longest column.
    auto installed = makeInstance ("zevra-daw", "ZEVRA DAW", State::Installed);
    installed.installedVersion = "1.0.2";
    installed.product.releaseDate = "2025-01-15";
    showLibrary ({ installed, many[1] });
    // The pane is opened by ID and then handed the same instance; the hub is re-laid out so the
    // pane takes its space before the sweep.
    library().showDetail ("zevra-daw");
    detailPane().setProduct (installed);
    hub->resized();
    sweep ("library-detail-installed");
    // Checked after the last sweep, so a resize that hid the pane is caught.
    EXPECT_TRUE (detailPane().isVisible());
}

TEST_F (LayoutSweep, EveryWizardStep)
{
    auto& community = communityPage();
    hub->onSidebarNavigation (MainHubComponent::Page::Community);
    community.openProfileWizard();
    auto& wizard = community.getWizard();

    for (int step = 0; step < CreatorProfileWizard::kNumSteps; ++step)
    {
        // Fatal, so a step that failed to advance stops the loop instead of sweeping the same step
        // again; the screenshot name counts steps from 1.
        ASSERT_EQ (wizard.getStep(), step);
        sweep ("wizard-step-" + juce::String (step + 1));
        // Each step is swept before it is filled, so the screenshots show the fields empty.
        uiTest::fillWizardStep (wizard);
        uiTest::advanceWizard (wizard);
    }
}

TEST_F (LayoutSweep, DialogsInTheHubsPaletteWithTheirIconWhole)
{
    // Three of the hub's own dialogs: a warning, a question and a notice.
    struct Case { const char* name; std::function<void()> open; juce::Colour icon; };
    // Each case holds its trace and screenshot name, the action that opens the dialog, and the
    // colour its icon must be drawn in.
    const Case cases[] = {
        { "not-in-vault", [this] { library().handleProductAction ("zevra-daw", "install"); }, HubLookAndFeel::warning },
        { "delete-from-vault", [this] { library().confirmDeleteFromVault ("zevra-daw", "ZEVRA DAW"); }, HubLookAndFeel::accentCyan },
        { "cache-cleared", [this] { hub->clearManifestCache(); }, HubLookAndFeel::accentCyan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        // Dialogs open asynchronously, so the test waits up to 5000 ms for one to appear before it
        // looks.
        ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return ! uiTest::openAlertWindows().isEmpty(); }, 5000));
        auto* alert = uiTest::openAlertWindows().getLast();
        const auto image = uiTest::snapshot (*alert, juce::String ("sweep/dialog-") + c.name);

        // Samples 12 px in from the right edge at mid-height, within a tolerance of 2.
        EXPECT_TRUE (uiTest::near (image.getPixelAt (alert->getWidth() - 12, alert->getHeight() / 2), HubLookAndFeel::bgPanel, 2))
            << "the box is the hub's panel colour";

        const auto icon = HubLookAndFeel::getAlertIconArea().toNearestInt();
        EXPECT_TRUE (alert->getLocalBounds().contains (icon));
        // More than 40 pixels within tolerance 40 of the icon colour must lie in the icon area.
        EXPECT_GT (uiTest::countNear (image, icon, c.icon, 40), 40) << "the icon is drawn";
        // The 8 px band right above the icon area must hold no pixel of the icon's colour.
        EXPECT_EQ (uiTest::countNear (image, icon.withY (icon.getY() - 8).withHeight (8), c.icon, 40), 0)
            << "nothing of the icon is left above its circle";

        for (const auto& fault : findLayoutFaults (*alert))
            ADD_FAILURE() << fault;

        for (const auto& fault : findUnnamedControls (*alert))
            ADD_FAILURE() << fault;

        // Closes the dialog and lets it go, so the next case's getLast finds that case's own
        // alert.
        alert->exitModalState (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

TEST_F (LayoutSweep, ADialogClosesMenusAndTooltipsAndTheCardUnderItIsNotHovered)
{
    // A fixed size and origin make the card's screen position, and so the pointer moves, the same
    // in every run.
    hub->setSize (1280, 800);
    hub->setTopLeftPosition (0, 0);
    hub->onSidebarNavigation (MainHubComponent::Page::Library);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto& card = *productGrid().getCard (0);
    // The tooltip window is searched only among the hub's direct children; without one the test
    // stops.
    auto* tooltip = [this]() -> juce::TooltipWindow*
    {
        for (auto* c : hub->getChildren())
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (c))
                return t;
        return nullptr;
    }();
    ASSERT_NE (tooltip, nullptr);

    const auto cardCentre = card.getScreenBounds().getCentre();
    const juce::Point<int> cardBody (card.getWidth() / 2, 200);   // below the picture: the hover colour
    // Takes a fresh snapshot on each call, so the colour follows the card's current hover
    // painting.
    auto cardBodyColour = [&] { return card.createComponentSnapshot (card.getLocalBounds()).getPixelAt (cardBody.x, cardBody.y); };

    // A person's move: the real pointer goes there (the hover test asks the X server where it
    // is), and the window under it is told of the move through its peer, as the X event would
    // (a warp alone is not always reported to the window on Xvfb).
    auto movePointer = [] (juce::Point<int> to, const std::function<bool()>& arrived)
    {
        juce::Desktop::setMousePosition (to);
        auto* under = juce::Desktop::getInstance().findComponentAt (to);
        // Returns false when no component, or no window peer, lies under the point; otherwise it
        // sends a plain move with no buttons or modifiers and waits up to 5000 ms for the given
        // condition.
        auto* peer = under != nullptr ? under->getTopLevelComponent()->getPeer() : nullptr;

        if (peer == nullptr)
            return false;

        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                peer->globalToLocal (to.toFloat()), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        return TestEnvironment::runMessageLoopUntil (arrived, 5000);
    };

    // The real pointer over the card: hovered.
    ASSERT_TRUE (movePointer (cardCentre, [&] { return card.isMouseOver (true); }))
        << "the pointer never reached the card " << card.getScreenBounds().toString() << ": it is at "
        << juce::Desktop::getMousePosition().toString() << " over "
        << (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr
                ? describe (*juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()) : juce::String ("nothing"));
    // Tolerance 3 on the raised colour that the hovered body is painted in.
    EXPECT_TRUE (uiTest::near (cardBodyColour(), HubLookAndFeel::bgRaised, 3)) << "hovered: " << cardBodyColour().toDisplayString (false);

    // Its menu is open (a window of its own) and a tooltip shows when the confirmation comes up.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    // Menus and tooltips open asynchronously, later on a loaded machine: wait for each.
    card.getOverflowButton().triggerClick();
    // The menu is a window of its own, so the desktop's count of top-level components growing
    // shows that it opened.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }, 5000))
        << "the card menu is open";
    // Shown directly at the card centre rather than after the hover delay.
    tooltip->displayTip (cardCentre, "More options");
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return tooltip->isVisible(); }, 5000));

    library().confirmDeleteFromVault ("zevra-daw", "ZEVRA DAW");
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return ! uiTest::openAlertWindows().isEmpty(); }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_FALSE (tooltip->isVisible()) << "no tooltip over the dialog";
    // One more than before: the menu's window is gone and the dialog's window has been added.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1) << "the dialog's window replaced the menu's";
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "no menu is left open behind the dialog";

    // The pointer is still over the card here, yet the card must paint as not hovered.
    EXPECT_TRUE (uiTest::near (cardBodyColour(), HubLookAndFeel::bgPanel, 3)) << "no hover under a dialog: " << cardBodyColour().toDisplayString (false);

    // The person moves to the dialog's button, away from the card, and closes it there: the hub
    // that comes back shows no card hovered, neither the part that lay under the dialog nor the rest.
    auto* dialog = uiTest::openAlertWindows().getLast();
    const auto dialogBounds = dialog->getScreenBounds();
    // A point 12 px in from the dialog's bottom-right corner, where its button lies and away from
    // the card.
    const auto away = dialogBounds.getBottomRight() - juce::Point<int> (12, 12);
    ASSERT_FALSE (card.getScreenBounds().contains (away)) << "the dialog " << dialogBounds.toString() << " covers the card";
    // The move must leave the card, so the hover cleared below is not merely the dialog hiding it.
    ASSERT_TRUE (movePointer (away, [&] { return ! card.isMouseOver (true); })) << "the pointer never left the card";

    dialog->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    ASSERT_TRUE (uiTest::openAlertWindows().isEmpty());

    const auto image = card.createComponentSnapshot (card.getLocalBounds());
    // The dialog's screen bounds are turned into card coordinates and kept only below y = 170, the
    // body whose colour shows hover.
    const auto underDialog = card.getLocalArea (nullptr, dialogBounds).getIntersection (card.getLocalBounds().withTrimmedTop (170));
    EXPECT_FALSE (card.isMouseOver (true));
    EXPECT_TRUE (uiTest::near (image.getPixelAt (cardBody.x, cardBody.y), HubLookAndFeel::bgPanel, 3))
        << "after the dialog: " << image.getPixelAt (cardBody.x, cardBody.y).toDisplayString (false);
    // Skipped when the dialog lay wholly over the picture or off the card; the 2 px inset leaves
    // out anti-aliased edges.
    if (! underDialog.isEmpty())
        EXPECT_EQ (uiTest::countNear (image, underDialog.reduced (2), HubLookAndFeel::bgRaised, 3), 0)
            << "the part of the card that lay under the dialog is painted hovered";
    uiTest::snapshot (*hub, "sweep/after-dialog-pointer-elsewhere");
}
