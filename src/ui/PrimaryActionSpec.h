#pragma once

#include "catalogue/ProductInstance.h"

#include <juce_graphics/juce_graphics.h>

namespace hub
{
    /** What a product's primary button shows and sends. */
    struct PrimaryActionSpec
    {
        juce::String label;
        juce::String action;        // empty for a button that does nothing
        juce::String tooltip;
        juce::Colour buttonColour;
        juce::Colour textColour;
        bool enabled = false;
    };

    /** The primary button for an instance; `online` is whether the last manifest refresh reached
        the remote manifest. Pure; message thread (reads the palette only). */
    PrimaryActionSpec getPrimaryActionSpec (const ProductInstance& instance, bool online);

    /** "Resume download (62 %)" for the fraction an interrupted download holds. */
    juce::String getResumeLabel (double fraction);

    /** True when the product has a "win" asset whose address begins with "http" (any case). */
    bool hasUsableWindowsDownload (const Product& product);
}
