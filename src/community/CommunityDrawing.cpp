/*
 * Stateless painting helpers for the community cards. Cards stack text by cutting rows off the top
 * of their text area with takeRow and drawing into each row with drawLine or drawFitted; both skip
 * empty rows, so a row that takeRow clamped to nothing draws nothing. drawImageCover gets its
 * source rectangle from getCoverCrop.
 */
#include "community/CommunityDrawing.h"

#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace communityDrawing
{

juce::Colour labelOrange()
{
    return HubLookAndFeel::accentOrange.brighter (0.4f);
}

// Painted back to front: a dark copy shifted down-right, a faint light copy shifted up-left, then
// the body, which covers everything but the offset edges of both.
void drawNeumorphicPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius)
{
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (r.translated (3.0f, 4.0f), radius);

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRoundedRectangle (r.translated (-1.5f, -1.5f), radius);

    g.setColour (HubLookAndFeel::bgRaised);
    g.fillRoundedRectangle (r, radius);

    // The edge is inset half a pixel so the one-pixel stroke falls inside r; jmax keeps the size
    // from going negative for a panel under a pixel across.
    const auto edge = juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f,
                                              juce::jmax (0.0f, r.getWidth() - 1.0f),
                                              juce::jmax (0.0f, r.getHeight() - 1.0f));
    g.setColour (HubLookAndFeel::border.brighter (0.1f));
    g.drawRoundedRectangle (edge, radius, 1.0f);
}

juce::Rectangle<float> getCoverCrop (int imageWidth, int imageHeight, juce::Rectangle<float> r, float focusX)
{
    if (imageWidth <= 0 || imageHeight <= 0 || r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return {};

    const auto targetAspect = r.getWidth() / r.getHeight();
    const auto imageW = (float) imageWidth;
    const auto imageH = (float) imageHeight;

    // Example: a 1600×900 image in a 400×400 r is wider, so cropW = 900 and focusX 0.66 centres it
    // at 1056, giving left 606 within the allowed 0..700. An image that is taller or of equal
    // aspect ignores focusX.
    if (imageW / imageH > targetAspect)
    {
        const auto cropW = targetAspect * imageH;
        const auto left = juce::jlimit (0.0f, imageW - cropW, focusX * imageW - cropW * 0.5f);
        return { left, 0.0f, cropW, imageH };
    }

    const auto cropH = imageW / targetAspect;
    return { 0.0f, (imageH - cropH) * 0.5f, imageW, cropH };
}

void drawImageCover (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> r, float focusX)
{
    if (! image.isValid() || r.isEmpty())
        return;

    const auto crop = getCoverCrop (image.getWidth(), image.getHeight(), r, focusX);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    // Moves the crop's top-left to the origin, scales the crop's size to r's size and moves it to
    // r, so the crop fills r exactly; the clip hides the rest of the image.
    const auto transform = juce::AffineTransform::translation (-crop.getX(), -crop.getY())
                               .scaled (r.getWidth() / crop.getWidth(), r.getHeight() / crop.getHeight())
                               .translated (r.getX(), r.getY());
    g.drawImageTransformed (image, transform);
}

void drawSectionHeading (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& tag, const juce::String& title)
{
    // When r is under 205 wide the tag takes all of it and the title's empty row is skipped.
    auto tagArea = r.removeFromLeft (juce::jmin (r.getWidth(), 205));
    drawLine (g, tag, tagArea, HubFont::bold (10.5f), HubLookAndFeel::accentCyan);
    drawLine (g, title, r, HubFont::bold (17.0f), HubLookAndFeel::textPrimary);
}

juce::Rectangle<int> takeRow (juce::Rectangle<int>& area, int height)
{
    // The inner jmax keeps jlimit's range valid for an area of negative height; a negative request
    // gives an empty row and leaves the area unchanged.
    return area.removeFromTop (juce::jlimit (0, juce::jmax (0, area.getHeight()), height));
}

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> row,
               juce::Font font, juce::Colour colour)
{
    if (row.isEmpty())
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, row, juce::Justification::centredLeft, true);
}

void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> row, juce::Font font,
                 juce::Colour colour, int maxLines, float minimumHorizontalScale, juce::Justification justification)
{
    if (row.isEmpty())
        return;

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (text, row, justification, maxLines, minimumHorizontalScale);
}

} // namespace communityDrawing
