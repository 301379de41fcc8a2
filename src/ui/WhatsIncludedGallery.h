#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

#include "widgets/HubPicture.h"

/**
    A grid of tiles, three columns or more (tiles never grow past a maximum width), presenting what comes with the DAW: the instrument engines
    (pictures and two drawn samplers) and the effects (each drawn as a small glyph in a circle).
    Fixed at construction; ignores the mouse.

    Message thread only.
*/
class WhatsIncludedGallery : public juce::Component
{
public:
    struct Tile
    {
        juce::String name;
        HubPicture image;
        bool drumSampler = false;
        bool melodicSampler = false;
        int effectKind = -1;
    };

    struct Section
    {
        juce::String title;
        juce::Array<Tile> tiles;
    };

    struct Metrics
    {
        int tileWidth = 0, imageHeight = 0, tileHeight = 0, columns = 3;
    };

    /** Tiles are at most this wide: a wide gallery gets more columns instead of bigger pictures. */
    static constexpr int maxTileWidth = 220;

    WhatsIncludedGallery();

    static void addTile (Section&, const juce::String& name, const void* data, int size);
    static void addProceduralSamplerTile (Section&, const juce::String& name, bool drums);
    static void addProceduralEffectTile (Section&, const juce::String& name, int kind);
    static HubPicture loadImage (const void* data, int size);

    static Metrics metricsFor (int width);
    int getContentHeight (int width) const;

    const juce::Array<Section>& getSections() const noexcept { return sections; }

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Where a tile's card lies at the gallery's current width, section by section. */
    juce::Rectangle<int> getTileBounds (int section, int tile) const;

private:
    juce::Array<Section> sections;
    /** One invisible item per tile, so that a screen reader can list what the pictures show. */
    std::vector<std::unique_ptr<juce::Component>> tileItems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsIncludedGallery)
};
