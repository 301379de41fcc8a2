#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Drawing shared by the community page's cards: the raised panel, the picture crop, section
    headings and the rows of text each card stacks from the top of its text area. Pure painting:
    no state, message thread only (like all painting).
*/
namespace communityDrawing
{
    /** The warm label colour of the community cards. */
    juce::Colour labelOrange();

    /** Shadow, highlight, body and edge of a card's panel, each a rounded rectangle. */
    void drawNeumorphicPanel (juce::Graphics&, juce::Rectangle<float> r, float radius);

    /** The part of an image of the given size that fills r without distortion: the full height
        around focusX (a fraction of the width) for an image wider than r, otherwise the full
        width, centred vertically. Empty when either has no area. */
    juce::Rectangle<float> getCoverCrop (int imageWidth, int imageHeight, juce::Rectangle<float> r, float focusX);

    /** Fills r with the cover crop of the image; nothing for an invalid image or an empty r. */
    void drawImageCover (juce::Graphics&, const juce::Image&, juce::Rectangle<float> r, float focusX);

    /** A cyan tag at the left (at most 205 wide) and a bold title in the rest of r. */
    void drawSectionHeading (juce::Graphics&, juce::Rectangle<int> r, const juce::String& tag, const juce::String& title);

    /** Takes a row of at most the given height from the top of the area. */
    juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height);

    /** One line, left-aligned and vertically centred, shortened with an ellipsis. */
    void drawLine (juce::Graphics&, const juce::String& text, juce::Rectangle<int> row,
                   juce::Font font, juce::Colour colour);

    /** Text fitted into the row from its top-left corner. */
    void drawFitted (juce::Graphics&, const juce::String& text, juce::Rectangle<int> row, juce::Font font,
                     juce::Colour colour, int maxLines, float minimumHorizontalScale,
                     juce::Justification justification = juce::Justification::topLeft);
}
