#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HubPictureService;

/**
    A picture a component draws: either an embedded PNG, decoded on demand by HubPictureService at
    the size it is drawn, or an image that is already decoded.

    The picture's own size is read from the PNG header, so where it goes is known before any pixel
    is decoded: the component lays out and paints its frame at once, and the picture fills its
    place when the decode arrives (the component is repainted then). Until then the place shows
    what the component painted under it; a picture whose data does not decode never appears.

    A cheap value (components may copy it). Message thread only.
*/
class HubPicture
{
public:
    enum class Fit
    {
        within,   // the whole picture inside the area, only ever scaled down
        cover     // the area filled, the picture cropped (never scaled up beyond its own size)
    };

    /** No picture. */
    HubPicture() = default;

    /** An encoded picture that lives as long as the program (an embedded resource). */
    HubPicture (const void* data, int dataSize);

    /** A picture that is already decoded; drawn as it is. */
    explicit HubPicture (juce::Image decoded);

    /** An image, or data whose header gives a picture's size. Says nothing of whether the rest of
        the data decodes: a picture that fails to decode is then simply not drawn. */
    bool isValid() const noexcept   { return natural.x > 0 && natural.y > 0; }

    /** The picture's own size in pixels (0 x 0 when not valid). */
    juce::Point<int> getSize() const noexcept   { return natural; }

    /** The image to draw into the area now: the picture decoded at the area's size on this
        display when it is ready, else another size of it already decoded, else an invalid image
        (and the right size is asked for; whoRepaints is repainted when it comes). */
    juce::Image getImageFor (juce::Graphics&, juce::Rectangle<float> area, Fit, juce::Component& whoRepaints) const;

    /** Draws the picture where the placement puts a picture of its own size within the area, so a
        reduced decode lands exactly where the full picture would. */
    void drawWithin (juce::Graphics&, juce::Rectangle<float> area, juce::RectanglePlacement,
                     juce::Component& whoRepaints) const;

    /** The size in pixels a picture of this own size needs to fill the area at the given display
        scale: never more than its own size, at least 1 x 1. */
    static juce::Point<int> pixelSizeFor (juce::Point<int> natural, juce::Rectangle<float> area, Fit, float displayScale);

    /** Width and height from a PNG header; 0 x 0 for anything else. */
    static juce::Point<int> readPngSize (const void* data, int dataSize);

private:
    const void* data = nullptr;
    int dataSize = 0;
    juce::Point<int> natural;
    juce::Image decoded;
    std::shared_ptr<HubPictureService> service;
};
