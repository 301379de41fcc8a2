/*
 * Sizes a single page inside a viewport that only scrolls vertically, and scrolls focused controls
 * into view. The page is not owned (setViewedComponent with false), so it must outlive the
 * viewport. Each resize re-runs layoutPage, which may call the preferredHeight callback up to
 * three times.
 */
#include "ui/PageViewport.h"

PageViewport::PageViewport (juce::Component& pageToShow, std::function<int (int)> preferred)
    : page (pageToShow), preferredHeight (std::move (preferred))
{
    setViewedComponent (&page, false);
    setScrollBarsShown (true, false);
    setScrollBarThickness (6);
}

void PageViewport::resized()
{
    juce::Viewport::resized();
    layoutPage();
}

void PageViewport::layoutPage()
{
    const auto height = getHeight();
    auto width = getWidth();

    // When the page will not fit, its width is narrowed by the scroll bar and the height is asked
    // for again at that width. For example, a 600-pixel-high viewport with a page wanting 900 at
    // 800 wide gets a page 794 wide.
    if (preferredHeight (width) > height)
        width = juce::jmax (0, width - getScrollBarThickness());

    page.setSize (width, juce::jmax (height, preferredHeight (width)));
}

void PageViewport::scrollToShow (juce::Component& descendant)
{
    if (! page.isParentOf (&descendant))
        return;

    const auto area = page.getLocalArea (&descendant, descendant.getLocalBounds());
    const auto top = getViewPositionY();
    const auto visible = getMaximumVisibleHeight();

    // Scrolls up so the control's top sits 12 px below the view's top, or down so its bottom sits
    // 12 px above the view's bottom. A control that is already fully visible causes no scrolling.
    if (area.getY() < top)
        setViewPosition (0, juce::jmax (0, area.getY() - 12));
    else if (area.getBottom() > top + visible)
        setViewPosition (0, area.getBottom() + 12 - visible);
}
