#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/**
    Holds one page and lets it scroll vertically once the page needs more height than the window
    gives it; otherwise the page fills the viewport exactly. The page says how tall it wants to be
    for a width; it calls `layoutPage` when that changes.

    Message thread only.
*/
class PageViewport : public juce::Viewport
{
public:
    PageViewport (juce::Component& page, std::function<int (int width)> preferredHeight);

    /** Sizes the page to the viewport's width (less the scroll bar when one is needed) and to
        the larger of the viewport's height and what the page asks for. */
    void layoutPage();

    void resized() override;

    /** Brings a control that takes the keyboard focus into view. */
    void scrollToShow (juce::Component& descendant);

private:
    juce::Component& page;
    std::function<int (int)> preferredHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageViewport)
};
