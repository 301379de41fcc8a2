/*
 * Builds a fixed two-section gallery of tiles (instrument engines, then effects), lays them out in
 * a grid whose column count and tile size come from the width through metricsFor, and paints each
 * tile as a picture or as drawn art. The constructor fills the sections through the static add
 * helpers, then creates one invisible TileItem per tile in section-then-tile order. resized()
 * places those items using getTileBounds. paint, getTileBounds and getContentHeight each repeat
 * the same layout: a 22-pixel heading, rows of tileHeight, 8-pixel column gaps and 14 pixels
 * between sections. A change to any of these spacings has to be made in all three.
 */
#include "ui/WhatsIncludedGallery.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    /** Paints nothing: it gives one tile a name and a place for assistive technology. */
    class TileItem : public juce::Component
    {
    public:
        // Carries the tile's name as its title and the section heading as its description. It
        // ignores the mouse, so the items stay transparent over the painted cards.
        TileItem (const juce::String& name, const juce::String& section)
        {
            setTitle (name);
            setDescription (section);
            setInterceptsMouseClicks (false, false);
        }

        // The listItem role pairs with the gallery's own list role, so a screen reader presents
        // the tiles as entries of one list.
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
        {
            return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::listItem);
        }
    };

    constexpr float pi = juce::MathConstants<float>::pi;

    // Fills the area with a faint rounded backdrop, then draws either a 4 x 4 pad grid (drum
    // sampler) or a waveform (melodic sampler) in the stronger cyan.
    void drawSamplerArt (juce::Graphics& g, const WhatsIncludedGallery::Tile& tile, juce::Rectangle<float> area)
    {
        g.setColour (HubLookAndFeel::accentCyan.withAlpha (0.1f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (HubLookAndFeel::accentCyan.withAlpha (0.55f));

        if (tile.drumSampler)
        {
            // Pad size is chosen so that four pads plus three 3-pixel gaps fill the shorter side
            // exactly. For a 100 x 60 area: s = (60 - 9) / 4 = 12.75 and grid = 4 * 12.75 + 9 =
            // 60, centred both ways.
            const auto s = (juce::jmin (area.getHeight(), area.getWidth()) - 9.0f) * 0.25f;
            const auto grid = 4.0f * s + 9.0f;
            const auto left = area.getCentreX() - grid / 2.0f, top = area.getCentreY() - grid / 2.0f;

            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    g.drawRoundedRectangle (left + (float) column * (s + 3.0f), top + (float) row * (s + 3.0f), s, s, 2.0f, 1.0f);
            return;
        }

        juce::Path wave;
        const auto centre = area.getCentreY();
        wave.startNewSubPath (area.getX(), centre);

        // 48 segments from left to right. sin(pi f) is an envelope that starts and ends at zero,
        // so the line begins and ends on the centre line. sin(10 pi f) gives five cycles. The peak
        // swing is 0.34 of the height, which keeps the wave inside the area.
        for (int t = 1; t <= 48; ++t)
        {
            const auto f = (float) t / 48.0f;
            wave.lineTo (area.getX() + f * area.getWidth(),
                         centre + std::sin (pi * f) * std::sin (10.0f * pi * f) * area.getHeight() * 0.34f);
        }

        g.strokePath (wave, juce::PathStrokeType (1.5f));
    }

    /** Each effect's own glyph, drawn in a 44 x 36 design box around (0, 0); the caller scales
        and centres it in the effect's circle. */
    juce::Path makeEffectGlyph (int kind)
    {
        juce::Path glyph;

        // Any kind outside 0 to 7 falls to the default and returns an empty path, which
        // drawEffectArt checks before scaling.
        switch (kind)
        {
            case 0: // EQ: a bell
                glyph.startNewSubPath (-22, 8);
                glyph.cubicTo (-10, 8, -8, -15, 4, -15);
                glyph.cubicTo (16, -15, 18, 8, 22, 8);
                break;

            case 1: // Tape: two reels and the tape between them
                glyph.addEllipse (-20, -12, 16, 16);
                glyph.addEllipse (4, -12, 16, 16);
                glyph.addEllipse (-14, -6, 4, 4);
                glyph.addEllipse (10, -6, 4, 4);
                glyph.startNewSubPath (-12, 4);
                glyph.lineTo (-6, 12);
                glyph.lineTo (6, 12);
                glyph.lineTo (12, 4);
                break;

            case 2: // Bus Comp: a soft knee
                glyph.startNewSubPath (-22, 16);
                glyph.lineTo (-6, 0);
                glyph.quadraticTo (0, -6, 22, -10);
                break;

            case 3: // Channel Comp: a hard knee with its threshold
                glyph.startNewSubPath (-22, 16);
                glyph.lineTo (0, -6);
                glyph.lineTo (22, -12);
                glyph.startNewSubPath (0, -16);
                glyph.lineTo (0, 16);
                break;

            case 4: // Delay: three echoes, each fainter
                for (int j = 0; j < 3; ++j)
                {
                    // The echoes start at x = -24, -8 and 8. Their peaks sit at -10, -7 and -4, so
                    // each echo is lower than the one before.
                    const auto a = -24.0f + 16.0f * (float) j;
                    glyph.startNewSubPath (a, 10);
                    glyph.lineTo (a + 8, -10 + 3.0f * (float) j);
                    glyph.lineTo (a + 16, 10);
                }
                break;

            case 5: // Limiter: a ramp that meets its ceiling
                glyph.startNewSubPath (-22, 16);
                glyph.lineTo (2, -8);
                glyph.lineTo (22, -8);
                glyph.startNewSubPath (-22, -14);
                glyph.lineTo (22, -14);
                break;

            case 6: // Reverb: spreading arcs
                for (int n = 0; n < 4; ++n)
                {
                    const auto fn = (float) n;
                    // Each arc is inset 5 units across and 4 down from the one before. Angles are
                    // in radians clockwise from 12 o'clock, so -1.1 to 1.1 draws the top of each
                    // ellipse.
                    glyph.addArc (-22 + 5 * fn, -18 + 4 * fn, 44 - 10 * fn, 36 - 8 * fn, -1.1f, 1.1f, true);
                }
                break;

            case 7: // Groove: long and short beats
                for (int j = 0; j < 6; ++j)
                {
                    // Six strokes at x = -20, -12, …, 20. Even-numbered strokes rise to -12 and
                    // odd ones to 0.
                    const auto x = -20.0f + 8.0f * (float) j;
                    glyph.startNewSubPath (x, 12);
                    glyph.lineTo (x, j % 2 == 0 ? -12.0f : 0.0f);
                }
                break;

            default:
                break;
        }

        return glyph;
    }

    void drawEffectArt (juce::Graphics& g, const WhatsIncludedGallery::Tile& tile, int x, int y,
                        const WhatsIncludedGallery::Metrics& m)
    {
        const auto kind = tile.effectKind;
        // Kinds 1, 4 and 7 are orange and the rest cyan. Because the kind follows the order of
        // names in the constructor, reordering that list changes the colours.
        const auto colour = (kind == 1 || kind == 4 || kind == 7) ? HubLookAndFeel::accentOrange : HubLookAndFeel::accentCyan;
        // Circle diameter fits the art band, which is imageHeight - 15 tall and tileWidth - 24
        // wide. Tiny tiles clamp it to 0. Example: tileWidth 169 and imageHeight 105 give min(90,
        // 145) = 90.
        const auto d = (float) juce::jmax (0, juce::jmin (m.imageHeight - 15, m.tileWidth - 24));
        const auto cx = (float) x + (float) m.tileWidth / 2.0f;
        // The art band starts 9 pixels below the tile's top, so cy is that band's middle.
        const auto cy = (float) y + 9.0f + (float) (m.imageHeight - 15) / 2.0f;
        const juce::Rectangle<float> circle (cx - d / 2.0f, cy - d / 2.0f, d, d);

        g.setColour (colour.withAlpha (0.08f));
        g.fillEllipse (circle);
        g.setColour (colour.withAlpha (0.42f));
        g.drawEllipse (circle, 1.0f);

        // The glyph takes a little under half the circle, centred above its middle so that the
        // word below it stays clear even in the smallest tiles.
        auto glyph = makeEffectGlyph (kind);

        if (! glyph.isEmpty() && d > 0.0f)
        {
            // Example with d = 90: a 39.6-pixel square centred 9 pixels above the circle's middle.
            // The proportional fit keeps each glyph's 44 x 36 shape.
            const auto box = juce::Rectangle<float> (d * 0.44f, d * 0.44f).withCentre ({ cx, cy - d * 0.1f });
            glyph.applyTransform (glyph.getTransformToScaleToFit (box, true));
            g.setColour (colour.withAlpha (0.82f));
            g.strokePath (glyph, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        g.setColour (colour.withAlpha (0.82f));
        g.setFont (HubFont::bold (8.0f));
        // Drawn in the same band as the circle, bottom-centred, so the word sits below the raised
        // glyph.
        g.drawText ("ZEVRA", x + 12, y + 9, m.tileWidth - 24, m.imageHeight - 15, juce::Justification::centredBottom, true);
    }
}

WhatsIncludedGallery::WhatsIncludedGallery()
{
    // Ignores clicks for itself and its children.
    setInterceptsMouseClicks (false, false);
    setTitle ("What's included in ZEVRA DAW");

    Section instruments { "INSTRUMENT ENGINES", {} };
    addTile (instruments, "Drums", BinaryData::drums_bg_png, BinaryData::drums_bg_pngSize);
    addTile (instruments, "Bass", BinaryData::bass_bg_png, BinaryData::bass_bg_pngSize);
    addTile (instruments, "Keys", BinaryData::keys_bg_png, BinaryData::keys_bg_pngSize);
    addTile (instruments, "Guitar", BinaryData::guitar_bg_png, BinaryData::guitar_bg_pngSize);
    addTile (instruments, "Synth", BinaryData::synth_bg_png, BinaryData::synth_bg_pngSize);
    addTile (instruments, "Sound Generator", BinaryData::sound_designer_bg_png, BinaryData::sound_designer_bg_pngSize);
    addProceduralSamplerTile (instruments, "500 Drum Sampler", true);
    addProceduralSamplerTile (instruments, "500 Sampler", false);
    sections.add (instruments);

    Section effects { "PROFESSIONAL EFFECTS", {} };
    // kind counts up in list order, so EQ gets 0 and Groove 7, matching the cases of
    // makeEffectGlyph.
    int kind = 0;

    for (const auto* name : { "EQ", "Tape", "Bus Comp", "Channel Comp", "Delay", "Limiter", "Reverb", "Groove" })
        addProceduralEffectTile (effects, name, kind++);

    sections.add (effects);

    // Items are created in the same section-then-tile order that resized() walks. That matching
    // order is what ties each item to its card.
    for (const auto& section : sections)
        for (const auto& tile : section.tiles)
        {
            auto item = std::make_unique<TileItem> (tile.name, section.title);
            addAndMakeVisible (*item);
            tileItems.push_back (std::move (item));
        }
}

HubPicture WhatsIncludedGallery::loadImage (const void* data, int size)
{
    return { data, size };
}

// A picture tile: it has an image and no sampler or effect flags, so paint draws the picture.
void WhatsIncludedGallery::addTile (Section& section, const juce::String& name, const void* data, int size)
{
    Tile tile;
    tile.name = name;
    tile.image = loadImage (data, size);
    section.tiles.add (tile);
}

// Exactly one of the two sampler flags is set, which is how paint picks drawSamplerArt and how
// that function picks pads or wave.
void WhatsIncludedGallery::addProceduralSamplerTile (Section& section, const juce::String& name, bool drums)
{
    Tile tile;
    tile.name = name;
    tile.drumSampler = drums;
    tile.melodicSampler = ! drums;
    section.tiles.add (tile);
}

// Left without an image, so paint draws the effect glyph for this kind.
void WhatsIncludedGallery::addProceduralEffectTile (Section& section, const juce::String& name, int kind)
{
    Tile tile;
    tile.name = name;
    tile.effectKind = kind;
    section.tiles.add (tile);
}

WhatsIncludedGallery::Metrics WhatsIncludedGallery::metricsFor (int width)
{
    Metrics m;
    const auto usable = juce::jmax (1, width);

    // Three columns, or as many more as it takes to keep each tile within the maximum width.
    m.columns = juce::jmax (3, (usable + 8 + maxTileWidth + 8 - 1) / (maxTileWidth + 8));
    // What is left after the gaps, shared out and rounded down. For 700 and 4 columns that is (700
    // - 24) / 4 = 169.
    m.tileWidth = (usable - 8 * (m.columns - 1)) / m.columns;
    // The picture is 0.62 as tall as wide, so 169 gives 105. Of the 22 extra pixels, 14 are the
    // name strip and 8 are the gap before the next row.
    m.imageHeight = juce::jmax (1, juce::roundToInt ((double) m.tileWidth * 0.62));
    m.tileHeight = m.imageHeight + 22;
    return m;
}

// Empty gallery: 0. Example at width 700: 4 columns with tileHeight 127, and 8 tiles per section
// give 2 rows each. Height = (22 + 254 + 14) + (22 + 254) = 566.
int WhatsIncludedGallery::getContentHeight (int width) const
{
    if (sections.isEmpty())
        return 0;

    const auto m = metricsFor (width);
    int height = 0;

    for (int i = 0; i < sections.size(); ++i)
    {
        const auto rows = (sections[i].tiles.size() + m.columns - 1) / m.columns;
        height += 22 + rows * m.tileHeight + (i + 1 < sections.size() ? 14 : 0);
    }

    return height;
}

void WhatsIncludedGallery::paint (juce::Graphics& g)
{
    const auto m = metricsFor (getWidth());
    int y = 0;

    for (int s = 0; s < sections.size(); ++s)
    {
        const auto& section = sections.getReference (s);

        g.setColour (HubLookAndFeel::accentCyan);
        g.setFont (HubFont::bold (10.0f));
        g.drawText (section.title, 0, y, getWidth(), 22, juce::Justification::centredLeft, false);

        const auto tileStart = y + 22;

        for (int i = 0; i < section.tiles.size(); ++i)
        {
            const auto& tile = section.tiles.getReference (i);
            // Tiles fill rows left to right. With 4 columns, tile 5 lands in column 1, row 1: x =
            // 177 and top = tileStart + 127.
            const auto x = (i % m.columns) * (m.tileWidth + 8);
            const auto top = tileStart + (i / m.columns) * m.tileHeight;
            // The card covers the picture plus the 14-pixel name strip. The rest of tileHeight is
            // the gap below it.
            const juce::Rectangle<float> card ((float) x, (float) top, (float) m.tileWidth, (float) (m.imageHeight + 14));

            g.setColour (HubLookAndFeel::bgSunken);
            g.fillRoundedRectangle (card, 4.0f);

            // A picture is inset 3 pixels and centred, and it is only ever shrunk, never enlarged.
            // Otherwise the flags pick sampler art, or an effect kind from 0 to 7 picks its glyph.
            // A tile with none of these shows only the empty card.
            if (tile.image.isValid())
            {
                // Only a tile in sight asks for its picture.
                if (g.clipRegionIntersects (card.getSmallestIntegerContainer()))
                    tile.image.drawWithin (g, juce::Rectangle<int> (x + 3, top + 3, juce::jmax (0, m.tileWidth - 6), juce::jmax (0, m.imageHeight - 3)).toFloat(),
                                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, *this);
            }
            else if (tile.drumSampler || tile.melodicSampler)
                drawSamplerArt (g, tile, { (float) x + 9.0f, (float) top + 9.0f, (float) (m.tileWidth - 18), (float) (m.imageHeight - 15) });
            else if (tile.effectKind >= 0 && tile.effectKind <= 7)
                drawEffectArt (g, tile, x, top, m);

            // A half-pixel inset puts the 1-pixel outline on whole pixel rows, inside the filled
            // card.
            g.setColour (HubLookAndFeel::border);
            g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                                    juce::jmax (0.0f, card.getHeight() - 1.0f), 4.0f, 1.0f);

            g.setColour (HubLookAndFeel::textDim);
            g.setFont (HubFont::plain (10.0f));
            g.drawText (tile.name, x, top + m.imageHeight, m.tileWidth, 14, juce::Justification::centred, true);
        }

        const auto rows = (section.tiles.size() + m.columns - 1) / m.columns;
        // Same advance as getContentHeight, so painting and the reported height agree.
        y = tileStart + rows * m.tileHeight + (s + 1 < sections.size() ? 14 : 0);
    }
}

// Repeats paint's walk over the sections and returns the same card rectangle. An unknown section
// index gives an empty rectangle. The tile index is not checked against the section's size.
juce::Rectangle<int> WhatsIncludedGallery::getTileBounds (int sectionIndex, int tileIndex) const
{
    const auto m = metricsFor (getWidth());
    int y = 0;

    for (int s = 0; s < sections.size(); ++s)
    {
        const auto tileStart = y + 22;

        if (s == sectionIndex)
            return { (tileIndex % m.columns) * (m.tileWidth + 8), tileStart + (tileIndex / m.columns) * m.tileHeight,
                     m.tileWidth, m.imageHeight + 14 };

        const auto rows = (sections.getReference (s).tiles.size() + m.columns - 1) / m.columns;
        // Adding 14 here regardless of position is harmless, because this value is only used when
        // a later section follows.
        y = tileStart + rows * m.tileHeight + 14;
    }

    return {};
}

// The items were pushed in flat section-then-tile order, so a running index pairs each item with
// its tile. The size check stops at the number of items built.
void WhatsIncludedGallery::resized()
{
    size_t item = 0;

    for (int s = 0; s < sections.size(); ++s)
        for (int t = 0; t < sections.getReference (s).tiles.size(); ++t)
            if (item < tileItems.size())
                tileItems[item++]->setBounds (getTileBounds (s, t));
}

// The list role makes the TileItem children read as its entries.
std::unique_ptr<juce::AccessibilityHandler> WhatsIncludedGallery::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::list);
}
