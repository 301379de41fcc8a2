#pragma once

#include <juce_core/juce_core.h>

namespace hub
{
    /** A warning for the user: a status-bar line and a dialog. Inactive when there is none. */
    struct WarningNotice
    {
        bool active = false;
        juce::String statusMessage, title, message;
    };
}
