#include "ui/HubFormat.h"

#include <cmath>

juce::String hub::formatPercent (double fraction)
{
    // std::nearbyint uses the default rounding mode: to nearest, ties to even.
    return juce::String ((juce::int64) std::nearbyint (fraction * 100.0)) + "%";
}

juce::String hub::formatByteSize (juce::int64 bytes)
{
    constexpr juce::int64 kib = 1024, mib = kib * 1024, gib = mib * 1024;

    if (bytes <= 0)   return "0 B";
    if (bytes < kib)  return juce::String (bytes) + " B";
    if (bytes < mib)  return juce::String ((double) bytes / (double) kib, 0) + " KB";
    if (bytes < gib)  return juce::String ((double) bytes / (double) mib, 0) + " MB";
    return juce::String ((double) bytes / (double) gib, 1) + " GB";
}
