#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The community page's text button: a stock text button; its cyan ring while it has keyboard
    focus comes from the hub's look and feel, like every other button's.

    Message thread only.
*/
class ActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
