/*
 * Paints a rounded status badge whose dot colour and text both follow one flag. It also measures
 * that text so a layout can size the pill to fit it.
 */
#include "ui/ConnectionPill.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include <cmath>

ConnectionPill::ConnectionPill()
{
    // Neither the pill nor any child takes clicks, so they pass through to whatever lies
    // underneath.
    setInterceptsMouseClicks (false, false);
}

void ConnectionPill::setOnline (bool isOnline)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (online == isOnline)
        return;

    // Repaints only on a real change, so setting the same state again costs nothing.
    online = isOnline;
    repaint();
}

juce::String ConnectionPill::getStateText() const
{
    return online ? juce::String ("Connected")
                  : "Offline" + juce::String::fromUTF8 (" \xe2\x80\x94 updates unavailable");
}

int ConnectionPill::getIdealWidth() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (HubFont::plain (12.0f), getStateText(), 0.0f, 0.0f);
    // 26 pixels go before the text (the dot spans 10 to 20, then a gap) and 10 after it. This
    // matches paint's text box, which starts at x 26 and is the width minus 36 wide.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 36;
}

void ConnectionPill::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (HubLookAndFeel::bgRaised);
    g.fillRoundedRectangle (bounds, 12.0f);
    g.setColour (HubLookAndFeel::border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);

    const auto h = getHeight();
    g.setColour (online ? HubLookAndFeel::success : HubLookAndFeel::warning);
    g.fillEllipse (10.0f, (float) (h / 2 - 5), 10.0f, 10.0f);

    g.setColour (online ? HubLookAndFeel::textPrimary : HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (12.0f));
    g.drawText (getStateText(), juce::Rectangle<int> (26, 0, juce::jmax (0, getWidth() - 36), h),
                juce::Justification::centredLeft, true);
}
