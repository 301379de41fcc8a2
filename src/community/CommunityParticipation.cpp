/*
 * Paints the participation card's heading and privacy note and lays out its three buttons: in one
 * row from 760 px wide, otherwise stacked at full width along the bottom.
 */
#include "community/CommunityParticipation.h"

#include "community/CommunityDrawing.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

using namespace communityDrawing;

CommunityExperience::Participation::Participation()
{
    addAndMakeVisible (profileButton);
    addAndMakeVisible (reviewDraftsButton);
    addAndMakeVisible (submitButton);
}

void CommunityExperience::Participation::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced (5.0f);
    drawNeumorphicPanel (g, panel, 12.0f);

    // The text is inset 22 px at the sides and 17 px at top and bottom of the panel, and its rows
    // are taken from the top down.
    auto rows = panel.reduced (22.0f, 17.0f).toNearestInt();
    drawLine (g, "YOUR COMMUNITY HOME", takeRow (rows, 18), HubFont::bold (10.0f), HubLookAndFeel::accentCyan);
    drawLine (g, "Build your place in ZEVRA", takeRow (rows, 31), HubFont::bold (21.0f), HubLookAndFeel::textPrimary);
    drawFitted (g, "Profiles and preview drafts stay private on this computer. Nothing is uploaded or public.",
                takeRow (rows, 34), HubFont::plain (11.5f), HubLookAndFeel::textPrimary.withAlpha (0.78f), 2, 0.86f);
}

void CommunityExperience::Participation::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Wide: three buttons 38 px tall in a row with 12 px gaps, 56 px above the bottom.
    if (w >= 760)
    {
        profileButton.setBounds (22, h - 56, 178, 38);
        reviewDraftsButton.setBounds (212, h - 56, 178, 38);
        submitButton.setBounds (402, h - 56, 142, 38);
        return;
    }

    // Narrow: three 36 px buttons at a 44 px pitch, the last 52 px above the bottom, so the stack
    // needs 140 px below the text.
    profileButton.setBounds (20, h - 140, w - 40, 36);
    reviewDraftsButton.setBounds (20, h - 96, w - 40, 36);
    submitButton.setBounds (20, h - 52, w - 40, 36);
}
