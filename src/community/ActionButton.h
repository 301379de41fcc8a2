#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The community page's text button: a stock text button that shows a cyan ring while it has
    keyboard focus, so keyboard users can see where they are on the page.

    Message thread only.
*/
class ActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void paintOverChildren (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
