#include "ui/WhatsIncludedGallery.h"
#include "ui/HubFont.h"
#include "ui/HubLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    void drawSamplerArt (juce::Graphics& g, const WhatsIncludedGallery::Tile& tile, juce::Rectangle<float> area)
    {
        g.setColour (HubLookAndFeel::accentCyan.withAlpha (0.1f));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (HubLookAndFeel::accentCyan.withAlpha (0.55f));

        if (tile.drumSampler)
        {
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

        for (int t = 1; t <= 48; ++t)
        {
            const auto f = (float) t / 48.0f;
            wave.lineTo (area.getX() + f * area.getWidth(),
                         centre + std::sin (pi * f) * std::sin (10.0f * pi * f) * area.getHeight() * 0.34f);
        }

        g.strokePath (wave, juce::PathStrokeType (1.5f));
    }

    void drawEffectArt (juce::Graphics& g, const WhatsIncludedGallery::Tile& tile, int x, int y,
                        const WhatsIncludedGallery::Metrics& m)
    {
        const auto kind = tile.effectKind;
        const auto colour = (kind == 1 || kind == 4 || kind == 7) ? HubLookAndFeel::accentOrange : HubLookAndFeel::accentCyan;
        const auto d = (float) juce::jmin (m.imageHeight - 15, m.tileWidth - 24);
        const auto cx = (float) x + (float) m.tileWidth / 2.0f;
        const auto cy = (float) y + 9.0f + (float) (m.imageHeight - 15) / 2.0f;
        const juce::Rectangle<float> circle (cx - d / 2.0f, cy - d / 2.0f, d, d);

        g.setColour (colour.withAlpha (0.08f));
        g.fillEllipse (circle);
        g.setColour (colour.withAlpha (0.42f));
        g.drawEllipse (circle, 1.0f);

        const auto L = circle.getX() + 10.0f, R = circle.getRight() - 10.0f;
        juce::Path glyph;

        switch (kind)
        {
            case 0:
                glyph.startNewSubPath (L, cy + 8);
                glyph.cubicTo (L + 12, cy + 8, L + 14, cy - 15, L + 26, cy - 15);
                glyph.cubicTo (L + 38, cy - 15, L + 40, cy + 8, R, cy + 8);
                break;

            case 2: case 3: case 5:
                glyph.startNewSubPath (L, cy - 13);
                glyph.lineTo (L + 18, cy - 13);
                glyph.lineTo (R - 13, cy + 11);
                glyph.lineTo (R, cy + 11);
                break;

            case 4:
                for (int j = 0; j < 3; ++j)
                {
                    const auto a = L + 16.0f * (float) j;
                    glyph.startNewSubPath (a, cy + 10);
                    glyph.lineTo (a + 8, cy - 10 + 3.0f * (float) j);
                    glyph.lineTo (a + 16, cy + 10);
                }
                break;

            case 6:
                for (int n = 0; n < 4; ++n)
                {
                    const auto fn = (float) n;
                    glyph.addArc (L + 5 * fn, cy - 18 + 4 * fn, 44 - 10 * fn, 36 - 8 * fn, -1.1f, 1.1f, true);
                }
                break;

            case 1: case 7:
                glyph.startNewSubPath (L, cy);
                for (int j = 1; j <= 8; ++j)
                    glyph.lineTo (L + (float) j * (R - L) / 8.0f, (j % 2 == 1) ? cy - 10 : cy + 10);
                break;

            default:
                break;
        }

        g.setColour (colour.withAlpha (0.82f));
        g.strokePath (glyph, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setFont (HubFont::bold (8.0f));
        g.drawText ("ZEVRA", x + 12, y + 9, m.tileWidth - 24, m.imageHeight - 15, juce::Justification::centredBottom, true);
    }
}

WhatsIncludedGallery::WhatsIncludedGallery()
{
    setInterceptsMouseClicks (false, false);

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
    int kind = 0;

    for (const auto* name : { "EQ", "Tape", "Bus Comp", "Channel Comp", "Delay", "Limiter", "Reverb", "Groove" })
        addProceduralEffectTile (effects, name, kind++);

    sections.add (effects);
}

HubPicture WhatsIncludedGallery::loadImage (const void* data, int size)
{
    return { data, size };
}

void WhatsIncludedGallery::addTile (Section& section, const juce::String& name, const void* data, int size)
{
    Tile tile;
    tile.name = name;
    tile.image = loadImage (data, size);
    section.tiles.add (tile);
}

void WhatsIncludedGallery::addProceduralSamplerTile (Section& section, const juce::String& name, bool drums)
{
    Tile tile;
    tile.name = name;
    tile.drumSampler = drums;
    tile.melodicSampler = ! drums;
    section.tiles.add (tile);
}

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
    m.tileWidth = (juce::jmax (1, width) - 16) / 3;
    m.imageHeight = juce::jmax (1, juce::roundToInt ((double) m.tileWidth * 0.62));
    m.tileHeight = m.imageHeight + 22;
    return m;
}

int WhatsIncludedGallery::getContentHeight (int width) const
{
    if (sections.isEmpty())
        return 0;

    const auto m = metricsFor (width);
    int height = 0;

    for (int i = 0; i < sections.size(); ++i)
    {
        const auto rows = (sections[i].tiles.size() + 2) / 3;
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
            const auto x = (i % 3) * (m.tileWidth + 8);
            const auto top = tileStart + (i / 3) * m.tileHeight;
            const juce::Rectangle<float> card ((float) x, (float) top, (float) m.tileWidth, (float) (m.imageHeight + 14));

            g.setColour (HubLookAndFeel::bgSunken);
            g.fillRoundedRectangle (card, 4.0f);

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

            g.setColour (HubLookAndFeel::border);
            g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                                    juce::jmax (0.0f, card.getHeight() - 1.0f), 4.0f, 1.0f);

            g.setColour (HubLookAndFeel::textDim);
            g.setFont (HubFont::plain (10.0f));
            g.drawText (tile.name, x, top + m.imageHeight, m.tileWidth, 14, juce::Justification::centred, true);
        }

        const auto rows = (section.tiles.size() + 2) / 3;
        y = tileStart + rows * m.tileHeight + (s + 1 < sections.size() ? 14 : 0);
    }
}
