#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/HubDesktop.h"
#include "support/TestEnvironment.h"
#include "ui/DetailPane.h"

using uiTest::near;

namespace
{
    using State = ProductInstance::State;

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
    EXPECT_FALSE (pane.getGalleryViewport().isVisible());
    EXPECT_EQ (pane.getProductId(), "");
    EXPECT_EQ (pane.contentTopForGallery(), 257);
    EXPECT_EQ (pane.getCloseButton().getBounds(), juce::Rectangle<int> (280, 16, 24, 24));
    EXPECT_EQ (pane.getCloseButton().getTooltip(), "Close details");

    const auto image = uiTest::snapshot (pane, "detail-empty");
    EXPECT_GT (uiTest::countNear (image, { 60, 300, 200, 20 }, HubLookAndFeel::textDim, 30), 20);
    EXPECT_TRUE (near (image.getPixelAt (0, 300), HubLookAndFeel::border, 1));
}

TEST (DetailPane, ReinstallRules)
{
    ScopedTempFolder folder ("reinstall");
    const auto installer = folder / "setup.zip";
    installer.create();

    struct Case { State state; bool vaulted; bool shown; bool enabled; const char* tooltipStart; };
    const Case cases[] = {
        { State::NotInstalled, false, false, false, "" },
        { State::Vaulted, true, false, false, "" },
        { State::Installed, true, true, true, "Reinstall from the Vault (no download needed)" },
        { State::UpdateAvailable, true, true, true, "Reinstall from the Vault (no download needed)" },
        { State::Installed, false, true, false, "Installer not in the Vault " },
    };

    for (const auto& c : cases)
    {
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

    DetailPane pane;
    pane.setProduct (makeInstance ("other", State::Installed));
    EXPECT_EQ (pane.getReinstallButton().getTooltip(),
               juce::String::fromUTF8 ("Installer not in the Vault \xe2\x80\x94 download it once to enable offline reinstall"));
}

TEST (DetailPane, ButtonLayoutWithAndWithoutReinstall)
{
    DetailPane pane;
    pane.setSize (320, 620);
    pane.setProduct (makeInstance ("other", State::Vaulted));

    EXPECT_EQ (pane.getRevealButton().getBounds(), juce::Rectangle<int> (16, 584, 288, 20));
    EXPECT_EQ (pane.getPrimaryButton().getBounds(), juce::Rectangle<int> (16, 540, 288, 36));
    EXPECT_EQ (pane.getRevealButton().getButtonText(), HubDesktop::getRevealLabel());

    pane.setProduct (makeInstance ("other", State::Installed));
    EXPECT_EQ (pane.getReinstallButton().getBounds(), juce::Rectangle<int> (16, 540, 288, 36));
    EXPECT_EQ (pane.getPrimaryButton().getBounds(), juce::Rectangle<int> (16, 496, 288, 36));
    EXPECT_EQ (pane.getPrimaryButton().getButtonText(), "Open");
}

TEST (DetailPane, FactLines)
{
    auto instance = makeInstance ("other", State::Installed);
    instance.product.sizeBytes = 3 * 1048576;
    instance.installedVersion = "1.0.2";
    EXPECT_EQ (DetailPane::getFactLines (instance).joinIntoString ("|"),
               bullet + "Version: 1.0.2|" + bullet + "Size: 3.00 MB|" + bullet + "Installed: v1.0.2");

    auto full = makeInstance ("other", State::NotInstalled);
    full.product.releaseDate = "2025-01-15";
    full.product.category = "DAW";
    full.product.platforms["win"].sizeBytes = 2048;
    EXPECT_EQ (DetailPane::getFactLines (full).joinIntoString ("|"),
               bullet + "Version: 1.0.2|" + bullet + "Released: 2025-01-15|" + bullet + "Category: DAW|" + bullet + "Size: 2.00 KB");

    auto unsized = makeInstance ("other", State::NotInstalled);
    unsized.product.platforms.clear();
    EXPECT_EQ (DetailPane::getFactLines (unsized).joinIntoString ("|"), bullet + "Version: 1.0.2");
}

TEST (DetailPane, GalleryOnlyForTheDawAndOnlyWhenThereIsRoom)
{
    uiTest::ScopedHubLookAndFeel lf;
    DetailPane pane;
    pane.setSize (320, 620);

    pane.setProduct (makeInstance ("other", State::NotInstalled));
    EXPECT_FALSE (pane.getGalleryViewport().isVisible());

    auto daw = makeInstance ("zevra-daw", State::NotInstalled);
    daw.product.description = "The DAW.";
    pane.setProduct (daw);
    EXPECT_EQ (pane.contentTopForGallery(), 322 + 17 * 1 + 7) << "one fact line below the description";
    ASSERT_TRUE (pane.getGalleryViewport().isVisible());
    EXPECT_EQ (pane.getGalleryViewport().getBounds(), juce::Rectangle<int> (16, 372, 288, 540 - 8 - 372));
    EXPECT_EQ (pane.getGallery().getWidth(), 282);
    EXPECT_EQ (pane.getGallery().getHeight(), pane.getGallery().getContentHeight (282));
    uiTest::snapshot (pane, "detail-daw");

    // 40 pixels or less between the heading and the primary button: no gallery, heading still painted.
    pane.setSize (320, 500);
    EXPECT_FALSE (pane.getGalleryViewport().isVisible());
    const auto image = uiTest::snapshot (pane, "detail-daw-short");
    EXPECT_GT (uiTest::countNear (image, { 16, 354, 120, 18 }, HubLookAndFeel::textPrimary, 40), 10) << "What's Included";

    pane.setSize (320, 501);
    EXPECT_TRUE (pane.getGalleryViewport().isVisible());

    pane.clearProduct();
    EXPECT_FALSE (pane.getGalleryViewport().isVisible());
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
    pane.onAction = [&] (const juce::String& a) { sent.add (a); };
    pane.onClose = [&] { ++closes; };

    auto instance = makeInstance ("other", State::Installed);
    instance.vaultedInstaller = installer;
    pane.setProduct (instance);

    pane.getPrimaryButton().triggerClick();
    pane.getReinstallButton().triggerClick();
    pane.getRevealButton().triggerClick();
    pane.getCloseButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (sent, juce::StringArray ({ "open", "reinstall", "reveal" }));
    EXPECT_EQ (closes, 1);

    pane.setProduct (makeInstance ("other", State::Installing));
    pane.getPrimaryButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (sent.size(), 3) << "an empty action sends nothing";
}

TEST (WhatsIncludedGallery, MetricsContentAndTiles)
{
    const auto m = WhatsIncludedGallery::metricsFor (316);
    EXPECT_EQ (m.tileWidth, 100);
    EXPECT_EQ (m.imageHeight, 62);
    EXPECT_EQ (m.tileHeight, 84);

    WhatsIncludedGallery gallery;
    EXPECT_EQ (gallery.getContentHeight (316), 22 + 252 + 14 + 22 + 252);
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
    EXPECT_TRUE (sections[0].tiles[6].drumSampler);
    EXPECT_TRUE (sections[0].tiles[7].melodicSampler);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (sections[1].tiles[i].effectKind, i);
    bool self = true, children = true;
    gallery.getInterceptsMouseClicks (self, children);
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
    const auto effectsTop = 22 + 252 + 14 + 22;
    EXPECT_GT (uiTest::countNear (image, { 108, effectsTop, 100, 76 }, HubLookAndFeel::accentOrange, 90), 20) << "Tape";
    EXPECT_EQ (uiTest::countNear (image, { 0, effectsTop, 100, 76 }, HubLookAndFeel::accentOrange, 40), 0) << "EQ is cyan";

    const char garbage[] = "not a picture at all";
    WhatsIncludedGallery::Section section;
    WhatsIncludedGallery::addTile (section, "Broken", garbage, (int) sizeof (garbage));
    ASSERT_EQ (section.tiles.size(), 1);
    EXPECT_FALSE (section.tiles[0].image.isValid());
    EXPECT_EQ (section.tiles[0].effectKind, -1);
    EXPECT_FALSE (section.tiles[0].drumSampler || section.tiles[0].melodicSampler);
}
