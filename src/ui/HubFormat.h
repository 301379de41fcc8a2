#pragma once

#include <juce_core/juce_core.h>

/** Number texts the library shows in several places. Pure functions, any thread. */
namespace hub
{
    /** A fraction as a whole percentage: fraction × 100 rounded to the nearest integer, an exact
        half to the even neighbour (0.125 → "12%"), followed by "%". */
    juce::String formatPercent (double fraction);

    /** A byte count in binary units: "0 B" for 0 or less, whole bytes below 1 KiB, then KB, MB,
        GB or TB with three significant digits ("1.07 KB", "28.6 MB", "512 MB"); 1000 to 1023
        of a unit are whole numbers ("1010 KB"). */
    juce::String formatByteSize (juce::int64 bytes);
}
