#pragma once

#include <juce_core/juce_core.h>

/** Pictures in the forms other programs write (interlaced, palette, grey, 16-bit PNGs;
    progressive and grey JPEGs), made with libpng and libjpeg directly, since the framework's
    own encoders write only one kind of each. Empty blocks when the library refused. */
namespace imageVariants
{
    juce::MemoryBlock png (int width, int height, int bitDepth, int colourType, bool interlaced);
    juce::MemoryBlock jpeg (int width, int height, int components, bool progressive);
}
