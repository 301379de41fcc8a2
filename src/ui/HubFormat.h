#pragma once

#include <juce_core/juce_core.h>

/** Number texts the library shows in several places. Pure functions, any thread. */
namespace hub
{
    /** A fraction as a whole percentage: fraction × 100 rounded to the nearest integer, an exact
        half to the even neighbour (0.125 → "12%"), followed by "%". */
    juce::String formatPercent (double fraction);

    /** A byte count in binary units: "0 B" for 0 or less, then B, KB and MB with no decimals
        (general notation, so 1.5 MiB reads "1.5 MB") and GB with one ("3.0 GB"). */
    juce::String formatByteSize (juce::int64 bytes);
}
