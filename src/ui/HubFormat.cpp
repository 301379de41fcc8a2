#include "ui/HubFormat.h"

#include <cmath>
#include <iterator>

juce::String hub::formatPercent (double fraction)
{
    // std::nearbyint uses the default rounding mode: to nearest, ties to even.
    return juce::String ((juce::int64) std::nearbyint (fraction * 100.0)) + "%";
}

juce::String hub::formatByteSize (juce::int64 bytes)
{
    if (bytes <= 0)
        return "0 B";

    if (bytes < 1024)
        return juce::String (bytes) + " B";

    // Three significant digits read at a glance ("1.07 KB", "28.6 MB"); 1000 to 1023 of a unit
    // stay whole numbers, and what would round up to 1024 is shown in the next unit.
    const char* const units[] = { "KB", "MB", "GB", "TB" };
    auto value = (double) bytes / 1024.0;
    size_t unit = 0;

    while (unit + 1 < std::size (units) && std::round (value) >= 1024.0)
    {
        value /= 1024.0;
        ++unit;
    }

    // (juce::String's 0 decimals means "as many as needed", so whole numbers are made here.)
    const auto text = value < 9.995 ? juce::String (value, 2)
                    : value < 99.95 ? juce::String (value, 1)
                                    : juce::String ((juce::int64) std::round (value));
    return text + " " + units[unit];
}
