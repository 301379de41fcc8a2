/*
 * Draws a creator spotlight card: a rounded panel whose top is a portrait cropped around focusX, a
 * fade from the portrait into the panel colour, three fixed text rows and one button near the
 * bottom. getPortraitHeight sizes the portrait from the card's size. paint places the texts under
 * it, and resized places the button, so all three must agree on the same offsets.
 */
#include "community/CommunitySpotlight.h"

#include "community/CommunityDrawing.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

using namespace communityDrawing;

namespace
{
    constexpr int kWideFrom = 760;
    constexpr int kTallPortrait = 370;
    constexpr int kShortPortrait = 250;
    // The heights of the three text rows that paint takes, 91 pixels in all.
    constexpr int kTextHeight = 17 + 27 + 47;
    constexpr int kMinimumPortrait = 120;
}

CommunityExperience::Spotlight::Spotlight (HubPicture portraitImage, juce::String spotlightName, float focus)
    : portrait (std::move (portraitImage)), name (std::move (spotlightName)), focusX (focus)
{
    addAndMakeVisible (button);
}

int CommunityExperience::Spotlight::getPortraitHeight() const
{
    if (getWidth() >= kWideFrom)
        return kShortPortrait;

    // A narrow card's portrait fills what its texts leave above the button, up to the tall
    // portrait: in the short two-column card (430 high) that is 261 pixels.
    const auto buttonTop = getHeight() - 53;
    // The 5 is the panel inset, 12 the gap under the fade and 8 the gap above the button, the same
    // amounts paint uses, so the texts end just above the button.
    const auto room = buttonTop - 8 - kTextHeight - 12 - 5;
    return juce::jlimit (kMinimumPortrait, kTallPortrait, room);
}

void CommunityExperience::Spotlight::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced (5.0f);
    const auto portraitHeight = (float) getPortraitHeight();

    drawNeumorphicPanel (g, panel, 12.0f);
    const auto portraitArea = panel.withHeight (portraitHeight);
    drawImageCover (g, portrait.getImageFor (g, portraitArea, HubPicture::Fit::cover, *this), portraitArea, focusX);

    // The fill covers only the portrait's lowest 66 pixels, while the gradient starts 120 pixels
    // below the panel top; with a 250 portrait the fill begins near half opacity (64 of 130).
    const auto fadeTop = panel.getY() + portraitHeight - 66.0f;
    const auto fadeBottom = panel.getY() + portraitHeight;
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, panel.getY() + 120.0f,
                                             HubLookAndFeel::bgRaised, 0.0f, fadeBottom, false));
    g.fillRect (juce::Rectangle<float> (panel.getX(), fadeTop, panel.getWidth(), fadeBottom - fadeTop));

    // Text starts 12 pixels under the portrait, but never lower than 8 pixels above the button.
    const auto textTop = juce::jmin ((int) fadeBottom + 12, button.getY() - 8);
    auto rows = juce::Rectangle<int> ((int) panel.getX() + 18, textTop,
                                      juce::jmax (0, (int) panel.getWidth() - 36),
                                      juce::jmax (0, (int) panel.getBottom() - textTop));

    drawLine (g, "FICTIONAL DEMO ARTWORK", takeRow (rows, 17), HubFont::bold (9.5f), labelOrange());
    drawLine (g, name, takeRow (rows, 27), HubFont::bold (18.0f), HubLookAndFeel::textPrimary);
    drawFitted (g, "Real ZEVRA creators can submit their story, portrait, and music for review. Nothing appears publicly without explicit approval.",
                takeRow (rows, 47), HubFont::plain (11.5f), HubLookAndFeel::textPrimary.withAlpha (0.76f), 3, 0.84f);
}

void CommunityExperience::Spotlight::resized()
{
    // The 53 must match buttonTop in getPortraitHeight; the 38-high button ends 15 pixels above
    // the card's bottom.
    button.setBounds (20, getHeight() - 53, juce::jmin (getWidth() - 40, 220), 38);
}
