/*
 * Exercises the product detail pane and its gallery of included instruments and effects. Most
 * tests build a pane from a hand-made ProductInstance, size it, and check the bounds, visibility,
 * tooltips and pixels that result. Layout is read back through contentTopForGallery,
 * galleryHeadingTop and getContentHeight, so expected rectangles are derived from those values
 * rather than fixed. The gallery tests pin metricsFor's column and tile sizes, the fixed list of
 * sixteen tiles, and the drawn glyphs, judged by counting pixels near theme colours in snapshots.
 * Button tests pump the message loop, because triggerClick delivers its click asynchronously.
 */
#include <gtest/gtest.h>

#include "platform/HubDesktop.h"
#include "support/TestEnvironment.h"
#include "support/UiTestSupport.h"
#include "ui/DetailPane.h"

using uiTest::near;

namespace
{
    using State = ProductInstance::State;

    // Builds a product with one "win" platform that has a download URL and no size, in the given
    // state. The caller picks the id, and only the gallery test's id makes the pane show the
    // gallery.
    ProductInstance makeInstance (const juce::String& id, State state)
    {
        ProductInstance instance;
        instance.product.id = id;
        instance.product.name = "ZEVRA DAW";
        instance.product.vendor = "ZEVRA";
        instance.product.version = "1.0.2";
        instance.product.platforms["win"].url = "https://downloads.example/zevra.zip";
        instance.state = state;
        return instance;
    }

    // The prefix each line from getFactLines starts with, so the expected strings can be assembled
    // from it.
    const juce::String bullet = juce::String::fromUTF8 ("\xe2\x80\xa2 ");
}

TEST (DetailPane, WithoutAProductOnlyThePlaceholderAndCloseButton)
{
    uiTest::ScopedHubLookAndFeel lf;
    DetailPane pane;
    pane.setSize (320, 620);

    EXPECT_TRUE (pane.getCloseButton().isVisible());
    EXPECT_FALSE (pane.getPrimaryButton().isVisible());
    EXPECT_FALSE (pane.getReinstallButton().isVisible());
    EXPECT_FALSE (pane.getRevealButton().isVisible());
    EXPECT_FALSE (pane.getGallery().isVisible());
    EXPECT_EQ (pane.getProductId(), "");
    // With no product the facts end at 257, which is where a gallery would start.
    EXPECT_EQ (pane.contentTopForGallery(), 257);
    // The close button is a 24-pixel square in the top-right corner with a 16-pixel margin: 320 -
    // 16 - 24 = 280.
    EXPECT_EQ (pane.getCloseButton().getBounds(), juce::Rectangle<int> (280, 16, 24, 24));
    EXPECT_EQ (pane.getCloseButton().getTooltip(), "Close details");

    const auto image = uiTest::snapshot (pane, "detail-empty");
    // The placeholder text is drawn in the dim text colour across the middle of the pane.
    EXPECT_GT (uiTest::countNear (image, { 60, 300, 200, 20 }, HubLookAndFeel::textDim, 30), 20);
    // The pane's left edge column is painted in the border colour.
    EXPECT_TRUE (near (image.getPixelAt (0, 300), HubLookAndFeel::border, 1));
}

TEST (DetailPane, ReinstallRules)
{
    ScopedTempFolder folder ("reinstall");
    const auto installer = folder / "setup.zip";
    installer.create();

    struct Case { State state; bool vaulted; bool shown; bool enabled; const char* tooltipStart; };
    // Reinstall is hidden until the product is installed (or has an update), and it is enabled
    // only when a vaulted installer file exists. An Installed product without one shows a disabled
    // button whose tooltip explains why.
    const Case cases[] = {
        { State::NotInstalled, false, false, false, "" },
        { State::Vaulted, true, false, false, "" },
        { State::Installed, true, true, true, "Reinstall from the Vault (no download needed)" },
        { State::UpdateAvailable, true, true, true, "Reinstall from the Vault (no download needed)" },
        { State::Installed, false, true, false, "Installer not in the Vault " },
    };

    for (const auto& c : cases)
    {
        // Labels failures with the state name, plus " vaulted" for the cases that have an
        // installer.
        SCOPED_TRACE (ProductInstance::getStateName (c.state) + (c.vaulted ? " vaulted" : ""));
        DetailPane pane;
        pane.setSize (320, 620);
        auto instance = makeInstance ("other", c.state);
        if (c.vaulted)
            instance.vaultedInstaller = installer;
        pane.setProduct (instance);

        EXPECT_EQ (pane.getReinstallButton().isVisible(), c.shown);
        if (! c.shown)
            continue;

        EXPECT_EQ (pane.getReinstallButton().isEnabled(), c.enabled);
        EXPECT_TRUE (pane.getReinstallButton().getTooltip().startsWith (c.tooltipStart)) << pane.getReinstallButton().getTooltip();
        EXPECT_EQ (pane.getReinstallButton().getButtonText(), "REINSTALL");
    }

    // The full tooltip for an installed product without a vaulted installer, checked on an unsized
    // pane.
    DetailPane pane;
    pane.setProduct (makeInstance ("other", State::Installed));
    EXPECT_EQ (pane.getReinstallButton().getTooltip(),
               juce::String::fromUTF8 ("Installer not in the Vault \xe2\x80\x94 download it once to enable offline reinstall"));
}

TEST (DetailPane, ActionsFollowTheFactsInOneColumn)
{
    ScopedTempFolder folder ("pane-layout");
    const auto installer = folder / "setup.zip";
    installer.create();

    // Every state at the pane's smallest and default heights: the actions stand right under the
    // facts' divider, in this order, and nothing overlaps what is painted above them.
    struct Case { State state; bool description; int height; };
    // Covers each state at 500 and 620 pixels high, with and without a description, so that both
    // the scrolling and the fitting layouts are checked.
    const Case cases[] = {
        { State::Vaulted, false, 620 }, { State::Installed, false, 620 }, { State::Installed, true, 500 },
        { State::UpdateAvailable, true, 500 }, { State::NotInstalled, true, 620 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (ProductInstance::getStateName (c.state) + " " + juce::String (c.height));
        DetailPane pane;
        pane.setSize (320, c.height);
        auto instance = makeInstance ("other", c.state);
        instance.vaultedInstaller = installer;
        // Only the Installed case gets an installed version, so only it adds an "Installed" fact
        // line.
        instance.installedVersion = c.state == State::Installed ? "1.0.2" : "";
        instance.product.category = "DAW";
        instance.product.sizeBytes = 30000000;
        if (c.description)
            instance.product.description = "A complete studio.";
        pane.setProduct (instance);

        // A column taller than the pane scrolls, and the scroll bar takes its 6 pixels.
        const auto scrolls = pane.getContentHeight() > c.height;
        EXPECT_EQ (pane.getScroller().getVerticalScrollBar().isVisible(), scrolls);
        // The action width is the body width minus a 16-pixel margin on each side: 320 - 32 = 288
        // when nothing scrolls, and 314 - 32 = 282 when the 6-pixel scroll bar takes its share.
        const auto v = (scrolls ? 314 : 320) - 32;

        const auto factsEnd = pane.contentTopForGallery();
        const auto& primary = pane.getPrimaryButton();
        // The primary button sits 14 pixels below the end of the facts and is 36 pixels tall.
        EXPECT_EQ (primary.getBounds(), juce::Rectangle<int> (16, factsEnd + 14, v, 36));

        auto below = primary.getBottom() + 8;

        if (pane.getReinstallButton().isVisible())
        {
            EXPECT_EQ (pane.getReinstallButton().getBounds(), juce::Rectangle<int> (16, below, v, 36));
            // Moves down past the 36-pixel reinstall button and its 8-pixel gap.
            below += 44;
        }

        EXPECT_EQ (pane.getRevealButton().getBounds(), juce::Rectangle<int> (16, below, v, 20));
        // The body fills the pane, or grows to 16 pixels below the reveal link when the content is
        // taller, which is what makes the pane scroll.
        EXPECT_EQ (pane.getBody().getHeight(), juce::jmax (c.height, pane.getRevealButton().getBottom() + 16));
        if (c.height >= 620)
            EXPECT_FALSE (scrolls) << "at the default height a product without a gallery fits";
    }
}

TEST (DetailPane, FactLines)
{
    auto instance = makeInstance ("other", State::Installed);
    // 3 × 1048576 bytes is shown as "3.00 MB". The installed version adds a final "Installed:
    // v1.0.2" line.
    instance.product.sizeBytes = 3 * 1048576;
    instance.installedVersion = "1.0.2";
    EXPECT_EQ (DetailPane::getFactLines (instance).joinIntoString ("|"),
               bullet + "Version: 1.0.2|" + bullet + "Size: 3.00 MB|" + bullet + "Installed: v1.0.2");

    auto full = makeInstance ("other", State::NotInstalled);
    full.product.releaseDate = "2025-01-15";
    full.product.category = "DAW";
    // With no product size, the size is taken from the platform entry: 2048 bytes gives "2.00 KB".
    // Released and Category lines appear only when those fields are set, between Version and Size.
    full.product.platforms["win"].sizeBytes = 2048;
    EXPECT_EQ (DetailPane::getFactLines (full).joinIntoString ("|"),
               bullet + "Version: 1.0.2|" + bullet + "Released: 2025-01-15|" + bullet + "Category: DAW|" + bullet + "Size: 2.00 KB");

    auto unsized = makeInstance ("other", State::NotInstalled);
    unsized.product.platforms.clear();
    // With no platforms and no product size, no Size line is produced, leaving only the version.
    EXPECT_EQ (DetailPane::getFactLines (unsized).joinIntoString ("|"), bullet + "Version: 1.0.2");
}

TEST (DetailPane, TheDawsGalleryFollowsTheActionsAndThePaneScrolls)
{
    uiTest::ScopedHubLookAndFeel lf;
    DetailPane pane;
    pane.setSize (320, 620);

    pane.setProduct (makeInstance ("other", State::NotInstalled));
    EXPECT_FALSE (pane.getGallery().isVisible());
    EXPECT_FALSE (pane.getScroller().getVerticalScrollBar().isVisible());

    ScopedTempFolder folder ("pane-gallery");
    auto daw = makeInstance ("zevra-daw", State::Installed);
    daw.product.description = "The DAW.";
    daw.installedVersion = "1.0.2";
    daw.vaultedInstaller = folder / "setup.zip";
    daw.vaultedInstaller.create();

    // One height that scrolls, the default, and one tall enough that the body is stretched to fill
    // the pane.
    for (const auto height : { 500, 620, 1340 })
    {
        SCOPED_TRACE (height);
        pane.setSize (320, height);
        pane.setProduct (daw);

        const auto& gallery = pane.getGallery();
        const auto& body = pane.getBody();
        const auto scrolls = pane.getContentHeight() > height;
        // 322 + 2 × 17 + 7 = 363: the facts end two 17-pixel fact lines plus 7 pixels below 322.
        EXPECT_EQ (pane.contentTopForGallery(), 322 + 17 * 2 + 7) << "two fact lines below the description";
        ASSERT_TRUE (gallery.isVisible());
        EXPECT_EQ (pane.getScroller().getVerticalScrollBar().isVisible(), scrolls);
        // The body loses 6 pixels of width to the scroll bar whenever it scrolls.
        EXPECT_EQ (body.getWidth(), scrolls ? 314 : 320);
        // The tiles start 26 pixels below the heading, span the body less 16-pixel margins, and
        // are as tall as the gallery reports for that width.
        EXPECT_EQ (gallery.getBounds(), juce::Rectangle<int> (16, pane.galleryHeadingTop() + 26, body.getWidth() - 32,
                                                              gallery.getContentHeight (body.getWidth() - 32)));
        EXPECT_GE (pane.galleryHeadingTop(), pane.getRevealButton().getBottom() + 8);
        // The body ends 16 pixels below the gallery, unless the pane is taller.
        EXPECT_EQ (body.getHeight(), juce::jmax (height, gallery.getBottom() + 16));
        uiTest::snapshot (pane, "detail-daw-" + juce::String (height));
    }

    // The heading is painted between the actions and the tiles.
    pane.setSize (320, 620);
    const auto image = uiTest::snapshot (pane, "detail-daw");
    EXPECT_GT (uiTest::countNear (image, { 16, pane.galleryHeadingTop(), 120, 22 }, HubLookAndFeel::textPrimary, 40), 10)
        << "What's Included";

    // A scrolled pane starts at the top again for another product, and empties on clear.
    pane.getScroller().setViewPosition (0, 200);
    pane.setProduct (makeInstance ("other", State::NotInstalled));
    // setProduct resets the scroll position to the top even though the view had been moved to 200.
    EXPECT_EQ (pane.getScroller().getViewPositionY(), 0);
    pane.clearProduct();
    EXPECT_FALSE (pane.getGallery().isVisible());
}

TEST (DetailPane, ButtonsSendTheirActions)
{
    ScopedTempFolder folder ("pane-actions");
    const auto installer = folder / "setup.zip";
    installer.create();

    DetailPane pane;
    pane.setSize (320, 620);
    juce::StringArray sent;
    int closes = 0;
    // Actions are collected by name so that both their order and their count can be checked.
    pane.onAction = [&] (const juce::String& a) { sent.add (a); };
    pane.onClose = [&] { ++closes; };

    auto instance = makeInstance ("other", State::Installed);
    instance.vaultedInstaller = installer;
    pane.setProduct (instance);

    pane.getPrimaryButton().triggerClick();
    pane.getReinstallButton().triggerClick();
    pane.getRevealButton().triggerClick();
    pane.getCloseButton().triggerClick();
    // triggerClick posts the click, so the callbacks run only once the loop is pumped.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Open, reinstall and reveal each send their action name, while close goes to onClose and
    // sends no action.
    EXPECT_EQ (sent, juce::StringArray ({ "open", "reinstall", "reveal" }));
    EXPECT_EQ (closes, 1);

    // An Installing product's primary button carries no action, so clicking it must leave the
    // count at three.
    pane.setProduct (makeInstance ("other", State::Installing));
    pane.getPrimaryButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (sent.size(), 3) << "an empty action sends nothing";
}

TEST (WhatsIncludedGallery, MetricsContentAndTiles)
{
    // At 316 pixels: three 100-pixel columns, 62-pixel pictures and 84-pixel tiles.
    const auto m = WhatsIncludedGallery::metricsFor (316);
    EXPECT_EQ (m.tileWidth, 100);
    EXPECT_EQ (m.imageHeight, 62);
    EXPECT_EQ (m.tileHeight, 84);

    WhatsIncludedGallery gallery;
    // Each section has a 22-pixel heading and three rows of 84 (8 tiles in 3 columns), and 14
    // pixels separate the sections: 22 + 252 + 14 + 22 + 252 = 562.
    EXPECT_EQ (gallery.getContentHeight (316), 22 + 252 + 14 + 22 + 252);
    // A zero width is not clamped: the tile width goes negative, while the picture height stays at
    // 1.
    EXPECT_EQ (WhatsIncludedGallery::metricsFor (0).tileWidth, -5);
    EXPECT_EQ (WhatsIncludedGallery::metricsFor (0).imageHeight, 1);

    const auto& sections = gallery.getSections();
    ASSERT_EQ (sections.size(), 2);
    EXPECT_EQ (sections[0].title, "INSTRUMENT ENGINES");
    EXPECT_EQ (sections[1].title, "PROFESSIONAL EFFECTS");

    juce::StringArray names;
    for (const auto& section : sections)
        for (const auto& tile : section.tiles)
            names.add (tile.name);
    EXPECT_EQ (names, juce::StringArray ({ "Drums", "Bass", "Keys", "Guitar", "Synth", "Sound Generator", "500 Drum Sampler",
                                           "500 Sampler", "EQ", "Tape", "Bus Comp", "Channel Comp", "Delay", "Limiter", "Reverb", "Groove" }));

    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (sections[0].tiles[i].image.isValid()) << sections[0].tiles[i].name;
    // Tiles 6 and 7 of the instruments are marked as the two samplers. Only the first six are
    // checked for a picture.
    EXPECT_TRUE (sections[0].tiles[6].drumSampler);
    EXPECT_TRUE (sections[0].tiles[7].melodicSampler);
    // Each effect tile's kind is its index: EQ is 0 and Groove is 7.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (sections[1].tiles[i].effectKind, i);
    bool self = true, children = true;
    gallery.getInterceptsMouseClicks (self, children);
    // The gallery takes no mouse clicks, for itself or its children, so clicks fall through to the
    // pane beneath.
    EXPECT_FALSE (self || children);
}

TEST (WhatsIncludedGallery, PaintsTilesAndAnUndecodablePictureAsAnEmptyCard)
{
    uiTest::ScopedHubLookAndFeel lf;
    WhatsIncludedGallery gallery;
    gallery.setSize (316, gallery.getContentHeight (316));
    const auto image = uiTest::snapshot (gallery, "gallery-316");

    // Section title in cyan, tile cards sunken, the Tape tile (orange) and EQ tile (cyan) drawn.
    EXPECT_GT (uiTest::countNear (image, { 0, 0, 150, 22 }, HubLookAndFeel::accentCyan, 40), 20);
    // The effects section starts below the whole instrument section and the effects heading: 22 +
    // 252 + 14 + 22 = 310.
    const auto effectsTop = 22 + 252 + 14 + 22;
    // The second column starts at 100 + 8 = 108 at this width, which is where the Tape tile lies.
    EXPECT_GT (uiTest::countNear (image, { 108, effectsTop, 100, 76 }, HubLookAndFeel::accentOrange, 90), 20) << "Tape";
    EXPECT_EQ (uiTest::countNear (image, { 0, effectsTop, 100, 76 }, HubLookAndFeel::accentOrange, 40), 0) << "EQ is cyan";

    const char garbage[] = "not a picture at all";
    WhatsIncludedGallery::Section section;
    // Bytes that decode to no picture still add a tile, with an invalid image, no effect kind and
    // no sampler flag.
    WhatsIncludedGallery::addTile (section, "Broken", garbage, (int) sizeof (garbage));
    ASSERT_EQ (section.tiles.size(), 1);
    EXPECT_FALSE (section.tiles[0].image.isValid());
    EXPECT_EQ (section.tiles[0].effectKind, -1);
    EXPECT_FALSE (section.tiles[0].drumSampler || section.tiles[0].melodicSampler);
}

TEST (WhatsIncludedGallery, WideGalleriesGetMoreColumnsNotBiggerTiles)
{
    struct Case { int width; int columns; int tileWidth; };
    // 676 and 677 straddle the point where a fourth column appears: 3 × 220 + 16 = 676, and 4 ×
    // 163 + 24 = 676 ≤ 677.
    const Case cases[] = {
        { 282, 3, 88 }, { 316, 3, 100 }, { 676, 3, 220 }, { 677, 4, 163 }, { 1394, 7, 192 }, { 2314, 11, 203 },
    };

    WhatsIncludedGallery gallery;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto m = WhatsIncludedGallery::metricsFor (c.width);
        EXPECT_EQ (m.columns, c.columns);
        EXPECT_EQ (m.tileWidth, c.tileWidth);
        EXPECT_LE (m.tileWidth, WhatsIncludedGallery::maxTileWidth);
        // Columns plus 8-pixel gaps fit the width: at 316, 3 × 100 + 2 × 8 = 316 exactly.
        EXPECT_LE (m.columns * m.tileWidth + (m.columns - 1) * 8, c.width);

        // Every tile's item lies inside the gallery, one per tile, none on another.
        gallery.setSize (c.width, gallery.getContentHeight (c.width));
        juce::Array<juce::Rectangle<int>> seen;

        for (auto* item : gallery.getChildren())
        {
            EXPECT_TRUE (gallery.getLocalBounds().contains (item->getBounds())) << item->getTitle();
            for (const auto& other : seen)
                EXPECT_FALSE (other.intersects (item->getBounds())) << item->getTitle();
            seen.add (item->getBounds());
        }

        // Each of the sixteen tiles is one child item.
        EXPECT_EQ (seen.size(), 16);
        // Section 1, tile 7 is the last effect, so its bottom is the bottom of the last row.
        const auto lastRowBottom = gallery.getTileBounds (1, 7).getBottom();
        EXPECT_EQ (gallery.getContentHeight (c.width), lastRowBottom + 8) << "the height ends one row gap below the last card";
    }
}

TEST (WhatsIncludedGallery, EachEffectGlyphIsItsOwnAndCentredInItsCircle)
{
    uiTest::ScopedHubLookAndFeel lf;

    // At a small and a large tile: the glyph's ink is centred on the circle, and no two effects
    // draw the same picture.
    for (const auto width : { 282, 676 })
    {
        SCOPED_TRACE (width);
        WhatsIncludedGallery gallery;
        gallery.setSize (width, gallery.getContentHeight (width));
        const auto image = uiTest::snapshot (gallery, "gallery-effects-" + juce::String (width));
        const auto m = WhatsIncludedGallery::metricsFor (width);
        std::vector<std::vector<bool>> masks;

        for (int kind = 0; kind < 8; ++kind)
        {
            const auto card = gallery.getTileBounds (1, kind);
            // The circle diameter is the picture height less 15, or the tile width less 24 if that
            // is smaller. At the 316 metrics this is min(62 - 15, 100 - 24) = 47.
            const auto d = juce::jmin (m.imageHeight - 15, m.tileWidth - 24);
            // The circle is centred across the tile and 9 pixels plus half of (imageHeight - 15)
            // down the card.
            const auto circle = juce::Rectangle<int> (d, d).withCentre ({ card.getX() + m.tileWidth / 2,
                                                                           card.getY() + 9 + (m.imageHeight - 15) / 2 });
            // The glyph's own area: inside the circle, above the word under it.
            const auto area = circle.reduced (d / 6).withTrimmedBottom (d / 6);
            // Kinds 1, 4 and 7 (Tape, Delay and Groove in the tile order pinned above) are drawn
            // in orange, and the rest in cyan.
            const auto colour = (kind == 1 || kind == 4 || kind == 7) ? HubLookAndFeel::accentOrange : HubLookAndFeel::accentCyan;

            double sumX = 0, count = 0;
            std::vector<bool> mask;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto ink = uiTest::near (image.getPixelAt (x, y), colour, 90);
                    mask.push_back (ink);
                    sumX += ink ? x : 0;
                    count += ink ? 1 : 0;
                }

            // At least d/2 inked pixels must be found, or the centring check below would divide by
            // a tiny count.
            ASSERT_GT (count, d / 2) << "effect " << kind << " draws a glyph";
            // The mean x of the ink must lie within 12% of the diameter of the circle's centre.
            EXPECT_NEAR (sumX / count, circle.getCentreX(), d * 0.12) << "effect " << kind << " is centred across its circle";
            masks.push_back (mask);
        }

        // All masks at one width cover same-sized areas, so they can be compared pixel by pixel.
        // Any pair differing in 10 pixels or fewer counts as the same glyph.
        for (size_t a = 0; a < masks.size(); ++a)
            for (size_t b = a + 1; b < masks.size(); ++b)
            {
                int differing = 0;
                for (size_t i = 0; i < masks[a].size(); ++i)
                    differing += masks[a][i] != masks[b][i] ? 1 : 0;
                EXPECT_GT (differing, 10) << "effects " << a << " and " << b << " draw the same glyph";
            }
    }
}
