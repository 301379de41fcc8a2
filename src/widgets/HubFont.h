#pragma once

#include <juce_graphics/juce_graphics.h>

/** The hub's one way to make a font: the default sans-serif typeface at a height, plain or bold.
    (JUCE 7 has no FontOptions; keeping this in one place makes a later move a one-line change.) */
struct HubFont
{
    static juce::Font plain (float height) { return juce::Font (height, juce::Font::plain); }
    static juce::Font bold (float height)  { return juce::Font (height, juce::Font::bold); }
};
