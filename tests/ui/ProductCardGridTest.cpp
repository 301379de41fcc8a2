/*
 * Checks ProductGrid and ProductCard: the grid geometry arithmetic, the layout and empty-state
 * text painted into snapshots, card reuse when setProducts receives the same identities in the
 * same order, and the forwarding of card actions and selections through the grid callbacks. On the
 * card side it checks button layout, overflow menu contents, the asynchronous opening of that
 * menu, and badge text and colours, both as values and as painted pixels. Snapshots are painted
 * with the hub look and feel installed by a scoped helper. Where clicks or menus arrive through
 * the message loop, the test runs the dispatch loop before checking.
 */
#include <gtest/gtest.h>

#include "platform/HubDesktop.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/ProductGrid.h"

using uiTest::near;

namespace
{
    using State = ProductInstance::State;

    // Each instance gets an https Windows URL, so once the card is online its primary action is an
    // enabled "download".
    ProductInstance makeInstance (const juce::String& id, State state = State::NotInstalled)
    {
        ProductInstance instance;
        instance.product.id = id;
        instance.product.name = "Product " + id;
        instance.product.vendor = "ZEVRA";
        instance.product.version = "1.0.2";
        instance.product.platforms["win"].url = "https://downloads.example/" + id + ".zip";
        instance.state = state;
        return instance;
    }

    std::vector<ProductInstance> makeList (std::initializer_list<const char*> ids)
    {
        std::vector<ProductInstance> list;
        for (const auto* id : ids)
            list.push_back (makeInstance (id));
        return list;
    }

    // Looks the item up by id. "(missing)" makes an absent item fail the text comparison with a
    // readable value.
    juce::String itemText (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().text;
        return "(missing)";
    }

    // An absent item reads as disabled.
    bool itemEnabled (const juce::PopupMenu& menu, int id)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    }
}

// The numbers imply a 20 px outer margin, a 16 px gap between cards (288 - 20 - 252 = 16) and 380
// px tall cards. At width 1000 the card width is (1000 - 40 - 2·16)/3 = 309.3 → 309, and at width
// 2000 it is 1928/3 → 642, so columns stop at three. At width 280 one column gets 280 - 40 = 240.
TEST (ProductGrid, GeometryForWidths)
{
    struct Case { int width; int columns; int cardWidth; int secondX; };
    const Case cases[] = {
        { 280, 1, 240, -1 }, { 560, 2, 252, 288 }, { 1000, 3, 309, 345 }, { 100, 1, 60, -1 }, { 2000, 3, 642, 678 },
    };

    for (const auto& c : cases)
    {
        const auto g = ProductGrid::Geometry::forWidth (c.width);
        EXPECT_EQ (g.columns, c.columns) << c.width;
        EXPECT_EQ (g.cardWidth, c.cardWidth) << c.width;
        EXPECT_EQ (g.cardBounds (0), juce::Rectangle<int> (20, 20, c.cardWidth, 380)) << c.width;

        // A secondX of -1 marks the single-column widths, where card 1 wraps to the next row at y
        // = 20 + 380 + 16 = 416.
        if (c.secondX >= 0)
            EXPECT_EQ (g.cardBounds (1).getX(), c.secondX) << c.width;
        else
            EXPECT_EQ (g.cardBounds (1), juce::Rectangle<int> (20, 416, c.cardWidth, 380)) << c.width;
    }

    // Height is margin plus rows plus gaps plus margin: two rows give 20 + 380 + 16 + 380 + 20 =
    // 816, one row gives 420, and zero products give 0 rather than bare margins.
    EXPECT_EQ (ProductGrid::Geometry::contentHeight (1000, 4), 816);
    EXPECT_EQ (ProductGrid::Geometry::contentHeight (1000, 3), 420);
    EXPECT_EQ (ProductGrid::Geometry::contentHeight (280, 2), 816);
    EXPECT_EQ (ProductGrid::Geometry::contentHeight (1000, 0), 0);
}

TEST (ProductGrid, LaysOutCardsAndShowsTheEmptyText)
{
    uiTest::ScopedHubLookAndFeel lf;
    ProductGrid grid;
    grid.setSize (560, 400);
    EXPECT_EQ (grid.getPreferredContentHeight (560), 0);
    const auto empty = uiTest::snapshot (grid, "grid-empty");
    // More than 20 pixels near textDim inside that rectangle means the empty-state message was
    // painted there; the streamed text names the expected message.
    EXPECT_GT (uiTest::countNear (empty, { 180, 190, 200, 20 }, HubLookAndFeel::textDim, 30), 20) << "No products available.";

    // Four cards at width 1000 fill three columns and wrap the fourth; card 2 sits at x = 20 +
    // 2·(309 + 16) = 670.
    grid.setProducts (makeList ({ "a", "b", "c", "d" }));
    grid.setSize (1000, 816);
    EXPECT_EQ (grid.getPreferredContentHeight (1000), 816);
    ASSERT_EQ (grid.getNumCards(), 4);
    EXPECT_EQ (grid.getCard (0)->getBounds(), juce::Rectangle<int> (20, 20, 309, 380));
    EXPECT_EQ (grid.getCard (2)->getBounds(), juce::Rectangle<int> (670, 20, 309, 380));
    EXPECT_EQ (grid.getCard (3)->getBounds(), juce::Rectangle<int> (20, 416, 309, 380));
    uiTest::snapshot (grid, "grid-four-cards");
}

TEST (ProductGrid, SameIdentitiesUpdateInPlaceAnyOtherListRebuilds)
{
    ProductGrid grid;
    grid.setSize (1000, 800);
    grid.setProducts (makeList ({ "a", "b" }));
    // Safe pointers: a deleted card's address may be reused by the next one.
    juce::Component::SafePointer<ProductCard> first (grid.getCard (0)), second (grid.getCard (1));

    // Same ids in the same order with a changed state keeps both card objects and refreshes their
    // content, so the vaulted card now shows INSTALL.
    auto changed = makeList ({ "a", "b" });
    changed[1].state = State::Vaulted;
    grid.setProducts (changed);
    EXPECT_EQ (grid.getCard (0), first.getComponent());
    EXPECT_EQ (grid.getCard (1), second.getComponent());
    EXPECT_EQ (second->getPrimaryButton().getButtonText(), "INSTALL");

    // Reversing the order counts as a different list, so every card is destroyed and rebuilt, and
    // both safe pointers go null.
    grid.setProducts (makeList ({ "b", "a" }));
    EXPECT_EQ (grid.getCard (0)->getProductInstance().product.id, "b");
    EXPECT_EQ (grid.getNumCards(), 2);
    EXPECT_EQ (first.getComponent(), nullptr) << "a new order makes new cards";
    EXPECT_EQ (second.getComponent(), nullptr) << "a new order makes new cards";

    // updateProduct changes one card without rebuilding: the same card object shows the new
    // progress and the grid's stored list holds the new state. An unknown id gives nullptr.
    auto* a = grid.findCard ("a");
    auto progress = makeInstance ("a", State::Downloading);
    progress.downloadProgress = 0.5;
    grid.updateProduct (progress);
    EXPECT_EQ (grid.findCard ("a"), a);
    EXPECT_EQ (a->getPrimaryButton().getButtonText(), "50%");
    EXPECT_EQ (grid.getProducts()[1].state, State::Downloading);
    EXPECT_EQ (grid.findCard ("zzz"), nullptr);
}

TEST (ProductGrid, CardsReportActionsAndSelectionWithTheirIdentity)
{
    ProductGrid grid;
    grid.setSize (1000, 800);
    std::vector<std::pair<juce::String, juce::String>> actions;
    std::vector<juce::String> selected;
    grid.onProductAction = [&] (const juce::String& id, const juce::String& action) { actions.emplace_back (id, action); };
    grid.onProductSelected = [&] (const juce::String& id) { selected.push_back (id); };

    auto list = makeList ({ "a", "b", "c" });
    list[2].state = State::Downloading;
    grid.setProducts (list);
    // Without going online, the download on "b" would be disabled and send nothing.
    grid.setOnlineState (true);

    grid.findCard ("b")->getPrimaryButton().triggerClick();
    grid.findCard ("c")->getPrimaryButton().triggerClick();     // downloading: no action, and disabled anyway
    // Button clicks are delivered through the message loop, so the dispatch loop must run before
    // the recorded actions are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (actions.size(), 1u);
    EXPECT_EQ (actions[0], std::make_pair (juce::String ("b"), juce::String ("download")));
    EXPECT_FALSE (grid.findCard ("c")->getPrimaryButton().isEnabled());
    EXPECT_TRUE (grid.findCard ("c")->getPrimaryActionId().isEmpty());

    auto* card = grid.findCard ("a");
    // Only a mouse-up inside the card selects it; the release at x = -5 lies outside and is
    // ignored.
    card->mouseUp (uiTest::mouseEventAt (*card, { 50.0f, 50.0f }));
    card->mouseUp (uiTest::mouseEventAt (*card, { -5.0f, 50.0f }));
    ASSERT_EQ (selected.size(), 1u);
    EXPECT_EQ (selected[0], "a");
}

// The primary button is inset 10 px at the sides and bottom and is 36 px tall: 309 - 20 = 289 wide
// at y = 380 - 10 - 36 = 334. The 24 px overflow button sits 4 px from the top-right corner at x =
// 309 - 4 - 24 = 281.
TEST (ProductCard, LayoutOfButtons)
{
    ProductCard card (makeInstance ("a"));
    card.setSize (309, 380);
    EXPECT_EQ (card.getPrimaryButton().getBounds(), juce::Rectangle<int> (10, 334, 289, 36));
    EXPECT_EQ (card.getOverflowButton().getBounds(), juce::Rectangle<int> (281, 4, 24, 24));
    EXPECT_EQ (card.getOverflowButton().getName(), "More");
    EXPECT_EQ (card.getOverflowButton().getTooltip(), "More options");

    // On a 30 px tall card the button shrinks to whatever fits inside the 10 px insets: 30 - 20 =
    // 10 tall at y = 10.
    card.setSize (100, 30);
    EXPECT_EQ (card.getPrimaryButton().getBounds(), juce::Rectangle<int> (10, 10, 80, 10));
}

TEST (ProductCard, MenuItemsFollowTheState)
{
    // A real file is needed because the menu checks whether the vaulted installer exists.
    ScopedTempFolder folder ("card-menu");
    const auto installer = folder / "setup.zip";
    installer.create();

    struct Case { State state; bool vaulted; bool cancelOffered; bool deleteEnabled; };
    const Case cases[] = {
        { State::NotInstalled, false, false, false },
        { State::Vaulted, true, false, true },
        { State::Downloading, true, true, false },     // even with an older installer vaulted
        { State::Installed, true, false, true },
        { State::Installed, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (ProductInstance::getStateName (c.state) + (c.vaulted ? " vaulted" : ""));
        auto instance = makeInstance ("a", c.state);
        if (c.vaulted)
            instance.vaultedInstaller = installer;

        ProductCard card (instance);
        const auto menu = card.createOverflowMenu();

        // Separators are recorded as 0, so both the item order and the separator position are
        // compared.
        juce::Array<int> ids;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ids.add (it.getItem().isSeparator ? 0 : it.getItem().itemID);

        // Reveal (1) and Uninstall (2) come first. Cancel (4) appears only while downloading. A
        // separator then precedes Delete from Vault (3).
        const auto expectedIds = c.cancelOffered ? juce::Array<int> { 1, 2, 4, 0, 3 } : juce::Array<int> { 1, 2, 0, 3 };
        EXPECT_EQ (ids, expectedIds);
        EXPECT_EQ (itemText (menu, 1), HubDesktop::getRevealLabel());
        EXPECT_TRUE (itemEnabled (menu, 1));
        EXPECT_EQ (itemText (menu, 2), "Uninstall (coming in v2)");
        EXPECT_FALSE (itemEnabled (menu, 2));
        EXPECT_EQ (itemText (menu, 3), "Delete from Vault");
        // Delete is enabled only when a vaulted installer exists and no download is running.
        EXPECT_EQ (itemEnabled (menu, 3), c.deleteEnabled);
        if (c.cancelOffered)
            EXPECT_EQ (itemText (menu, 4), "Cancel Download");
    }

    struct Result { int id; const char* action; };
    // Only ids 1, 3 and 4 map to actions; a dismissed menu (0), the disabled Uninstall (2) and
    // unknown ids give an empty action.
    const Result results[] = { { 0, "" }, { 1, "reveal" }, { 2, "" }, { 3, "delete-vault" }, { 4, "cancel" }, { 99, "" } };
    for (const auto& r : results)
        EXPECT_EQ (ProductCard::getActionForMenuResult (r.id), r.action) << r.id;
}

TEST (ProductCard, TheMenuOpensAsynchronouslyAndADismissalSendsNothing)
{
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    uiTest::ScopedHubLookAndFeel lf;

    juce::Component window;
    window.setBounds (100, 100, 400, 420);
    ProductCard card (makeInstance ("a", State::Downloading));
    card.setBounds (10, 10, 309, 380);
    window.addAndMakeVisible (card);
    // The card needs a real desktop peer, because the pop-up menu is shown on screen.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // A pop-up menu closes at once while its process is not the foreground one; with no window
    // manager on the test display, focus goes where it is put.
    window.toFront (true);
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 3000))
        << "the test window never became the active one";

    juce::StringArray sent;
    card.onAction = [&] (const juce::String& action) { sent.add (action); };
    card.getOverflowButton().triggerClick();

    // The wait polls until a modal component exists, which proves the menu opened later on the
    // message loop rather than inside triggerClick.
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 3000))
        << "the menu opens on the message loop, not inside the click";
    // The dispatch loop then runs long enough for any late callback; the dismissal maps to result
    // 0 and so sends no action.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu was open";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_TRUE (sent.isEmpty());

    window.removeFromDesktop();
}

// Filled badges have no outline, and outlined badges have no fill. Downloading uses the same
// half-to-even percent (0.125 → "12%"), and the installed version is appended only when it is
// known. The out-of-range state 17 falls back to "Not Installed".
TEST (ProductCard, BadgeTextsAndColours)
{
    using LF = HubLookAndFeel;
    const auto none = juce::Colours::transparentBlack;

    struct Case { State state; double progress; const char* installed; juce::String text; juce::Colour fill, outline, textColour; };
    const Case cases[] = {
        { State::NotInstalled, 0, "", "Not Installed", none, LF::accentCyan, LF::accentCyan },
        { State::Downloading, 0.125, "", "Downloading 12%", LF::warning, none, LF::bgDark },
        { State::Vaulted, 0, "", "Cached", none, LF::border, LF::textDim },
        { State::Installing, 0, "", juce::String::fromUTF8 ("Installing\xe2\x80\xa6"), LF::warning, none, LF::bgDark },
        { State::Installed, 0, "1.0.2", juce::String::fromUTF8 ("\xe2\x9c\x93 Installed v1.0.2"), LF::success, none, LF::bgDark },
        { State::Installed, 0, "", juce::String::fromUTF8 ("\xe2\x9c\x93 Installed"), LF::success, none, LF::bgDark },
        { State::UpdateAvailable, 0, "1.0.1", juce::String::fromUTF8 ("\xe2\x86\xbb Update to 1.0.2"), LF::warning, none, LF::bgDark },
        { (State) 17, 0, "", "Not Installed", none, LF::accentCyan, LF::accentCyan },
    };

    for (const auto& c : cases)
    {
        auto instance = makeInstance ("a", c.state);
        instance.downloadProgress = c.progress;
        instance.installedVersion = c.installed;
        // This makeInstance does not set availableVersion, and the update badge reads it.
        if (c.state == State::UpdateAvailable)
            instance.availableVersion = "1.0.2";

        const auto badge = ProductCard::getBadge (instance);
        SCOPED_TRACE (c.text);
        EXPECT_EQ (badge.text, c.text);
        EXPECT_EQ (badge.fill, c.fill);
        EXPECT_EQ (badge.outline, c.outline);
        EXPECT_EQ (badge.textColour, c.textColour);
    }
}

TEST (ProductCard, PaintsBadgeDisabledButtonAndDots)
{
    uiTest::ScopedHubLookAndFeel lf;

    struct Case { State state; const char* name; juce::Colour badgeInside; juce::Colour badgeEdge; };
    const Case cases[] = {
        { State::Installed, "card-installed", HubLookAndFeel::success, HubLookAndFeel::success },
        { State::Vaulted, "card-vaulted", HubLookAndFeel::bgPanel, HubLookAndFeel::border },
        { State::NotInstalled, "card-offline", HubLookAndFeel::bgPanel, HubLookAndFeel::accentCyan },
        { State::Downloading, "card-downloading", HubLookAndFeel::warning, HubLookAndFeel::warning },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto instance = makeInstance ("a", c.state);
        instance.installedVersion = "1.0.2";
        instance.downloadProgress = 0.4;
        ProductCard card (instance);
        card.setSize (309, 380);
        const auto image = uiTest::snapshot (card, c.name);

        // Pixel (14, 242) lies inside the badge and (12, 242) on its edge. A filled badge shows
        // its fill at both points, while an outlined badge shows the panel inside and the outline
        // colour on the edge.
        EXPECT_TRUE (near (image.getPixelAt (14, 242), c.badgeInside, 3)) << image.getPixelAt (14, 242).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (12, 242), c.badgeEdge, 3)) << image.getPixelAt (12, 242).toDisplayString (true);
        // (150, 300) lies between the badge and the button, where only the panel background should
        // appear.
        EXPECT_TRUE (near (image.getPixelAt (150, 300), HubLookAndFeel::bgPanel, 1));

        // Overflow dots: three dim dots at the button's centre line, nothing between them.
        EXPECT_TRUE (near (image.getPixelAt (293, 16), HubLookAndFeel::textDim, 30));
        // The dots are 5 px apart around x = 293, the centre of the overflow button (281 + 12), on
        // its centre line y = 4 + 12 = 16.
        EXPECT_TRUE (near (image.getPixelAt (288, 16), HubLookAndFeel::textDim, 30));
        EXPECT_TRUE (near (image.getPixelAt (298, 16), HubLookAndFeel::textDim, 30));
    }

    // Offline, a NotInstalled card's button is disabled: only an outline, the card shows through.
    ProductCard offline (makeInstance ("a"));
    offline.setSize (309, 380);
    const auto image = uiTest::snapshot (offline, "card-offline-button");
    // A new card starts offline, so its download button is disabled.
    EXPECT_FALSE (offline.getPrimaryButton().isEnabled());
    // (60, 345) inside the disabled button shows the panel, while (150, 334) on the button's top
    // edge shows the border colour.
    EXPECT_TRUE (near (image.getPixelAt (60, 345), HubLookAndFeel::bgPanel, 1));
    EXPECT_TRUE (near (image.getPixelAt (150, 334), HubLookAndFeel::border, 3));

    offline.setOnlineState (true);
    const auto online = uiTest::snapshot (offline, "card-online-button");
    // Once online, the same pixel shows the orange fill of an enabled button.
    EXPECT_TRUE (near (online.getPixelAt (60, 345), HubLookAndFeel::accentOrange, 2));
}
