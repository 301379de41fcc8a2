#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/HubPicture.h"

/**
    A grid of tiles in three columns presenting what comes with the DAW: the instrument engines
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
        int tileWidth = 0, imageHeight = 0, tileHeight = 0;
    };

    WhatsIncludedGallery();

    static void addTile (Section&, const juce::String& name, const void* data, int size);
    static void addProceduralSamplerTile (Section&, const juce::String& name, bool drums);
    static void addProceduralEffectTile (Section&, const juce::String& name, int kind);
    static HubPicture loadImage (const void* data, int size);

    static Metrics metricsFor (int width);
    int getContentHeight (int width) const;

    const juce::Array<Section>& getSections() const noexcept { return sections; }

    void paint (juce::Graphics&) override;

private:
    juce::Array<Section> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsIncludedGallery)
};
