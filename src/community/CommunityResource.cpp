/*
 * Paints one resource card from the four strings it was built with and places its single button at
 * the bottom. paint stacks category, title and body from the top of the inner area and draws the
 * tag on its own at the top right.
 */
#include "community/CommunityResource.h"

#include "community/CommunityDrawing.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

using namespace communityDrawing;

CommunityExperience::Resource::Resource (juce::String categoryText, juce::String titleText,
                                         juce::String bodyText, juce::String tagText)
    : category (std::move (categoryText)), title (std::move (titleText)),
      body (std::move (bodyText)), tag (std::move (tagText))
{
    addAndMakeVisible (button);
}

void CommunityExperience::Resource::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced (5.0f);
    drawNeumorphicPanel (g, panel, 10.0f);

    // Inner area: the panel inset 18 px at the sides and 13 px at top and bottom, clamped to zero
    // on small cards.
    auto rows = juce::Rectangle<int> ((int) panel.getX() + 18, (int) panel.getY() + 13,
                                      juce::jmax (0, (int) panel.getWidth() - 36),
                                      juce::jmax (0, (int) panel.getHeight() - 26));

    drawLine (g, category, takeRow (rows, 16), HubFont::bold (9.5f), labelOrange());

    g.setColour (HubLookAndFeel::textPrimary.withAlpha (0.68f));
    g.setFont (HubFont::bold (9.0f));
    // The tag sits in a fixed 120 px box ending 24 px from the card's right edge, apart from the
    // rows; the last argument shortens text that is too long with an ellipsis.
    g.drawText (tag, juce::Rectangle<int> (getWidth() - 144, 17, 120, 16), juce::Justification::centredRight, true);

    takeRow (rows, 3);
    // Spacer rows of 3 px separate the category, the two-line title and the three-line body.
    drawFitted (g, title, takeRow (rows, 36), HubFont::bold (15.0f), HubLookAndFeel::textPrimary, 2, 0.88f,
                juce::Justification::centredLeft);
    takeRow (rows, 3);
    drawFitted (g, body, takeRow (rows, 45), HubFont::plain (11.5f), HubLookAndFeel::textPrimary.withAlpha (0.76f), 3, 0.84f);
}

void CommunityExperience::Resource::resized()
{
    // The button is at most 205 px wide, narrower only on cards under 241 px, and sits 52 px above
    // the bottom.
    button.setBounds (18, getHeight() - 52, juce::jmin (getWidth() - 36, 205), 38);
}
