/*
 * Paints community cards and drawing helpers into offscreen RGB images and samples single pixels.
 * The checks cover the cover-crop arithmetic, where pictures, panel shading, waveform bars and the
 * hero label land, how sizes move the hero copy and the spotlight portrait, and a focus ring that
 * needs a real desktop window. Striped test pictures reveal through their colour which source
 * columns a crop drew.
 */
#include <gtest/gtest.h>

#include "community/ActionButton.h"
#include "community/CommunityDrawing.h"
#include "community/CommunityExperience.h"
#include "community/CommunityFeaturedTrack.h"
#include "community/CommunityHero.h"
#include "community/CommunityResource.h"
#include "community/CommunitySpotlight.h"
#include "community/CommunityTestSupport.h"

using namespace communityTest;

namespace
{
    const auto red = juce::Colour (0xFFFF0000);
    const auto green = juce::Colour (0xFF00FF00);
    const auto blue = juce::Colour (0xFF0000FF);

    /** An image in three vertical bands: red left of a, green from a to b, blue from b. */
    juce::Image bands (int width, int height, int a, int b)
    {
        // The image is created without clearing, so the three bands must cover every pixel; this
        // needs 0 <= a <= b <= width.
        juce::Image image (juce::Image::RGB, width, height, false);
        juce::Graphics g (image);
        g.setColour (red);   g.fillRect (0, 0, a, height);
        g.setColour (green); g.fillRect (a, 0, b - a, height);
        g.setColour (blue);  g.fillRect (b, 0, width - b, height);
        return image;
    }

    // Fills the whole canvas first, so any pixel the painter leaves alone keeps exactly the
    // background colour.
    juce::Image paintInto (int width, int height, juce::Colour background, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        juce::Graphics g (image);
        g.fillAll (background);
        paint (g);
        return image;
    }

    // Unweighted sum of the channels, 0 to 765, used for rough lighter and darker comparisons.
    int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
}

TEST (CommunityDrawing, CoverCropKeepsTheAspectAroundTheFocusPoint)
{
    using F = juce::Rectangle<float>;
    struct Case { int w, h; F target; float focus; F crop; };
    // Crop rectangles are in source pixels. A 1200x800 image in a square target crops 800x800 at x
    // = focus*1200 - 400, clamped to 0..400, so 0.66 gives 792 - 400 = 392. A 4:1 target on
    // 1774x887 keeps the full width, height 1774/4 = 443.5, centred at (887 - 443.5)/2 = 221.75. A
    // zero-width target or a zero-width image gives an empty rectangle.
    const Case cases[] = {
        { 1200, 800, { 0, 0, 100, 100 }, 0.66f, { 392, 0, 800, 800 } },   // producer portrait, square band
        { 1200, 800, { 0, 0, 100, 100 }, 0.52f, { 224, 0, 800, 800 } },   // artist portrait
        { 1200, 800, { 0, 0, 100, 100 }, 0.95f, { 400, 0, 800, 800 } },   // clamped to the right edge
        { 1200, 800, { 0, 0, 100, 100 }, 0.05f, { 0, 0, 800, 800 } },     // clamped to the left edge
        { 1774, 887, { 0, 0, 400, 100 }, 0.5f,  { 0, 221.75f, 1774, 443.5f } }, // relatively taller: centred vertically
        { 1200, 800, { 0, 0, 0, 100 }, 0.5f,    {} },
        { 0, 800, { 0, 0, 100, 100 }, 0.5f,     {} },
    };

    for (const auto& c : cases)
    {
        const auto crop = communityDrawing::getCoverCrop (c.w, c.h, c.target, c.focus);
        EXPECT_NEAR (crop.getX(), c.crop.getX(), 0.01f) << c.w << "x" << c.h << " focus " << c.focus;
        EXPECT_NEAR (crop.getY(), c.crop.getY(), 0.01f) << c.w << "x" << c.h << " focus " << c.focus;
        EXPECT_NEAR (crop.getWidth(), c.crop.getWidth(), 0.01f) << c.w << "x" << c.h << " focus " << c.focus;
        EXPECT_NEAR (crop.getHeight(), c.crop.getHeight(), 0.01f) << c.w << "x" << c.h << " focus " << c.focus;
    }
}

TEST (CommunityDrawing, CoverDrawsOnlyTheBandAroundTheFocusPointInsideItsRectangle)
{
    // 1000 x 100 picture: only columns 610..710 are green. A 100 x 100 cover at focus 0.66 takes
    // exactly the columns 610..710, so the target shows green only; the canvas around stays black.
    const auto picture = bands (1000, 100, 610, 710);
    const auto image = paintInto (140, 140, juce::Colours::black, [&] (juce::Graphics& g)
    {
        communityDrawing::drawImageCover (g, picture, { 20.0f, 20.0f, 100.0f, 100.0f }, 0.66f);
    });

    // Samples near each inside corner and at the centre. The tolerance of 40 allows for smoothing
    // at the edges of the green band.
    for (const auto point : { juce::Point<int> (22, 22), juce::Point<int> (70, 70), juce::Point<int> (117, 117), juce::Point<int> (22, 117) })
        EXPECT_TRUE (near (image.getPixelAt (point.x, point.y), green, 40)) << point.toString() << " is " << image.getPixelAt (point.x, point.y).toDisplayString (false);

    // These points lie just outside each side of the 20..120 square. Exact black shows nothing was
    // drawn beyond the target.
    for (const auto point : { juce::Point<int> (10, 70), juce::Point<int> (130, 70), juce::Point<int> (70, 10), juce::Point<int> (70, 130) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colours::black) << "outside the target at " << point.toString();

    // The artist's focus 0.52 takes columns 470..570 of the same width.
    const auto artistPicture = bands (1000, 100, 470, 570);
    // The crop starts at 0.52*1000 - 50 = 470, matching the green band.
    const auto artist = paintInto (100, 100, juce::Colours::black, [&] (juce::Graphics& g)
    {
        communityDrawing::drawImageCover (g, artistPicture, { 0.0f, 0.0f, 100.0f, 100.0f }, 0.52f);
    });
    for (const auto x : { 2, 50, 97 })
        EXPECT_TRUE (near (artist.getPixelAt (x, 50), green, 40)) << x << " is " << artist.getPixelAt (x, 50).toDisplayString (false);

    // An invalid picture draws nothing.
    const auto nothing = paintInto (50, 50, juce::Colours::black, [] (juce::Graphics& g)
    {
        // A default-constructed juce::Image is invalid.
        communityDrawing::drawImageCover (g, juce::Image(), { 0.0f, 0.0f, 50.0f, 50.0f }, 0.5f);
    });
    EXPECT_EQ (nothing.getPixelAt (25, 25), juce::Colours::black);
}

TEST (CommunityDrawing, PanelHasShadowHighlightBodyAndEdge)
{
    CommunityExperience::Resource card ("Sounds", "T", "B", "Tag");
    card.setSize (400, 180);
    const auto image = paintInto (400, 180, HubLookAndFeel::bgMain, [&] (juce::Graphics& g) { card.paintEntireComponent (g, true); });

    // Samples the body at (380, 150), the edge at x = 5, the shadow at x = 397 and y = 177, and
    // the highlight at x = 4. Shadow and highlight are judged by channel sum against the page
    // background.
    EXPECT_TRUE (near (image.getPixelAt (380, 150), HubLookAndFeel::bgRaised, 2)) << "body";
    EXPECT_TRUE (near (image.getPixelAt (5, 90), HubLookAndFeel::border.brighter (0.1f), 12)) << "left edge "
        << image.getPixelAt (5, 90).toDisplayString (false);
    EXPECT_LT (brightness (image.getPixelAt (397, 100)), brightness (HubLookAndFeel::bgMain) - 20) << "shadow to the right";
    EXPECT_LT (brightness (image.getPixelAt (200, 177)), brightness (HubLookAndFeel::bgMain) - 20) << "shadow below";
    EXPECT_GT (brightness (image.getPixelAt (4, 90)), brightness (HubLookAndFeel::bgMain) + 6) << "highlight up-left";
}

TEST (CommunityDrawing, WaveformBarsStandAtTheirPlacesInTheirColours)
{
    CommunityExperience::FeaturedTrack track;
    track.setSize (886, 280);
    const auto image = paintInto (886, 280, HubLookAndFeel::bgMain, [&] (juce::Graphics& g) { track.paintEntireComponent (g, true); });

    // Text area (244, 24, 620, 236): the strip starts below three rows (18 + 32 + 21), 58 high;
    // the well is 7 pixels in from top and bottom; bars are centred on its middle.
    const auto left = 244.0f, width = 620.0f;
    // The strip's top is 24 + 18 + 32 + 21 = 95. The well starts 7 lower, at 102, and is 58 - 14 =
    // 44 high, so its middle row is 102 + 22 = 124.
    const auto middle = 95 + 7 + 22;
    // A bar at full amplitude spans 34 pixels, 24 less than the strip height.
    const auto usable = 58.0f - 24.0f;

    for (int i = 0; i < 34; ++i)
    {
        // Bars are centred in 34 equal slots: bar 0 at 244 + 620/34 * 0.5 ≈ 253.1, sampled in
        // column 253.
        const auto x = left + width / 34.0f * ((float) i + 0.5f);
        const auto column = (int) std::floor (x);
        const auto pixel = image.getPixelAt (column, middle);
        const auto length = CommunityExperience::FeaturedTrack::waveformAmplitudes[(size_t) i] * usable;

        // Bars 0 to 20 must be cyan and the rest orange, told apart by the gap between blue and
        // red.
        if (i <= 20)
            EXPECT_GT (pixel.getBlue() - pixel.getRed(), 40) << "bar " << i << " is cyan: " << pixel.toDisplayString (false);
        else
            EXPECT_GT (pixel.getRed() - pixel.getBlue(), 40) << "bar " << i << " is orange: " << pixel.toDisplayString (false);

        // Inside the bar near its end, and the well just beyond it.
        const auto inside = image.getPixelAt (column, (int) std::ceil (middle - length * 0.5f) + 1);
        // One pixel inside the bar's top end must still be strongly coloured.
        EXPECT_GT (std::abs (inside.getBlue() - inside.getRed()), 25) << "bar " << i << " reaches its length";
        const auto beyond = image.getPixelAt (column, (int) std::floor (middle - length * 0.5f) - 2);
        // Checked only while the sampled pixel, two rows above the bar's top end, stays below the
        // well's top edge at 102; taller bars would sample outside the well.
        if (middle - length * 0.5f - 2 > 102)
            EXPECT_TRUE (near (beyond, HubLookAndFeel::bgSunken, 4)) << "bar " << i << " ends at its length";
    }

    // Between two bars the well shows.
    const auto gap = (int) (left + width / 34.0f * 5.0f);
    // 244 + 620/34 * 5 ≈ 335.2 is the boundary between slots 4 and 5, halfway between two bar
    // centres.
    EXPECT_TRUE (near (image.getPixelAt (gap, middle), HubLookAndFeel::bgSunken, 4));
}

TEST (CommunityDrawing, HeroDrawsOpensLibraryOnlyAboveAButtonThatHasASize)
{
    CommunityExperience::Hero hero ({});
    hero.setSize (886, 330);
    hero.libraryButton.setButtonText ({});

    // Repaints the hero for each call and counts the pixels in the band whose red exceeds blue by
    // more than 60, that is, orange ones.
    const auto count = [&hero] (juce::Rectangle<int> band)
    {
        const auto image = paintInto (hero.getWidth(), hero.getHeight(), HubLookAndFeel::bgMain,
                                      [&] (juce::Graphics& g) { hero.paintEntireComponent (g, true); });
        int orange = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                orange += image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getBlue() > 60 ? 1 : 0;
        return orange;
    };

    // The band is the 13 rows ending 2 above the library button, which sits at (313, 268) and is
    // 158 wide at this hero size.
    const auto label = juce::Rectangle<int> (313, 268 - 15, 158, 13);
    EXPECT_GT (count (label), 10) << "the label stands above the library button";

    // Only the width drops to zero; the height stays 40.
    hero.libraryButton.setSize (0, 40);
    EXPECT_EQ (count (label), 0) << "no label over a button without width";
}

TEST (CommunityDrawing, NarrowHeroCopyStartsNoLowerThan288AndEndsAboveTheButtons)
{
    CommunityExperience::Hero hero ({});
    struct Case { int height; float top; float bottom; };
    // The expected bottom is the height less 64 (466, 336, 236), and the top is 288 unless the
    // bottom is higher. At a height of 300 the copy area is therefore empty.
    const Case cases[] = { { 530, 288.0f, 466.0f }, { 400, 288.0f, 336.0f }, { 300, 236.0f, 236.0f } };

    for (const auto& c : cases)
    {
        hero.setSize (700, c.height);
        const auto copy = hero.getCopyArea();
        EXPECT_EQ (copy.getY(), c.top) << c.height;
        EXPECT_EQ (copy.getBottom(), c.bottom) << c.height;
        // Margins of 25 on a width of 700 leave 650.
        EXPECT_EQ (copy.getX(), 25.0f);
        EXPECT_EQ (copy.getWidth(), 650.0f);
    }
}

TEST (CommunityDrawing, SpotlightPortraitLeavesRoomForItsTexts)
{
    CommunityExperience::Spotlight spotlight ({}, "Future producer spotlight", 0.66f);
    struct Case { int width, height, portrait; };
    // At widths of 760 and above the portrait stays 250. Below that, for example, 430 high gives
    // 261 and 300 high gives 131.
    const Case cases[] = { { 759, 550, 370 }, { 436, 430, 261 }, { 500, 460, 291 }, { 436, 300, 131 },
                           { 760, 430, 250 }, { 900, 550, 250 } };

    for (const auto& c : cases)
    {
        spotlight.setSize (c.width, c.height);
        EXPECT_EQ (spotlight.getPortraitHeight(), c.portrait) << c.width << "x" << c.height;
        // The texts (91 pixels) end at least 8 above the button.
        if (c.width < 760)
            EXPECT_LE (5 + c.portrait + 12 + 91, spotlight.button.getY() - 8) << c.width << "x" << c.height;
        // The button sits 20 from the left and ends 15 from the bottom (top at h - 53, 38 high),
        // with its width capped at 220.
        EXPECT_EQ (spotlight.button.getBounds(), juce::Rectangle<int> (20, c.height - 53, juce::jmin (c.width - 40, 220), 38));
    }
}

TEST (CommunityDrawing, ActionButtonShowsTheRingOnlyWithKeyboardFocus)
{
    // Keyboard focus can only be granted to a component on the desktop.
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    ScopedHubLook look;

    juce::Component window;
    ActionButton button ("Go");
    window.setSize (200, 100);
    button.setBounds (20, 20, 120, 40);
    button.setWantsKeyboardFocus (true);
    window.addAndMakeVisible (button);
    window.addToDesktop (0);
    window.setVisible (true);
    runFor (50);

    // Snapshots just the button and reads pixel (1, 20), on its left edge at half of its 40-pixel
    // height, where a ring would be drawn.
    const auto ringAt = [&] { return button.createComponentSnapshot (button.getLocalBounds()).getPixelAt (1, 20); };
    EXPECT_FALSE (near (ringAt(), HubLookAndFeel::accentCyan, 30));

    button.grabKeyboardFocus();
    runFor (30);
    // Stops the test if the platform refused focus, so a missing ring is not blamed on the
    // drawing.
    ASSERT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_TRUE (near (ringAt(), HubLookAndFeel::accentCyan, 30)) << ringAt().toDisplayString (false);

    // Takes the window off the desktop before the components are destroyed.
    window.removeFromDesktop();
}
