#include "community/ActionButton.h"

#include "ui/HubLookAndFeel.h"

void ActionButton::paintOverChildren (juce::Graphics& g)
{
    if (! hasKeyboardFocus (false))
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto ring = juce::Rectangle<float> (bounds.getX() + 1.5f, bounds.getY() + 1.5f,
                                              juce::jmax (0.0f, bounds.getWidth() - 3.0f),
                                              juce::jmax (0.0f, bounds.getHeight() - 3.0f));
    g.setColour (HubLookAndFeel::accentCyan);
    g.drawRoundedRectangle (ring, 4.0f, 2.0f);
}
