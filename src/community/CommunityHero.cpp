/*
 * Draws the community banner and places its three buttons, with a wide arrangement from 760 px
 * (picture across the whole panel, faded on the left behind the copy) and a narrow one (picture in
 * a 290 px top band fading downwards, copy below it). resized sets the button bounds, and both the
 * narrow getCopyArea and the library label in paint read them, so layout has to run before
 * painting for these to land in place. The picture and its fades are clipped to the panel's
 * rounded outline.
 */
#include "community/CommunityHero.h"

#include "community/CommunityDrawing.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

using namespace communityDrawing;

namespace
{
    constexpr float kRadius = 14.0f;
    // The same threshold is used in getCopyArea, paint and resized, so copy, picture and buttons
    // switch together.
    constexpr int kWideFrom = 760;
    constexpr int kNarrowPictureHeight = 290;
}

CommunityExperience::Hero::Hero (HubPicture heroPicture)
    : picture (std::move (heroPicture))
{
    addAndMakeVisible (profileButton);
    addAndMakeVisible (submitButton);
    addAndMakeVisible (libraryButton);
}

juce::Rectangle<float> CommunityExperience::Hero::getCopyArea() const
{
    const auto panel = getLocalBounds().toFloat().reduced (5.0f);

    if (getWidth() >= kWideFrom)
        return { panel.getX() + 24.0f, panel.getY() + 24.0f,
                 juce::jmax (0.0f, panel.getWidth() * 0.5f), juce::jmax (0.0f, panel.getHeight() - 48.0f) };

    // Narrow copy runs from y 288, just under the picture band, down to 8 px above the buttons; on
    // a card too short for that, top is clamped to bottom and the height becomes zero instead of
    // negative.
    const auto bottom = (float) profileButton.getY() - 8.0f;
    const auto top = juce::jmin (bottom, 288.0f);
    return { panel.getX() + 20.0f, top, juce::jmax (0.0f, panel.getWidth() - 40.0f), bottom - top };
}

void CommunityExperience::Hero::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced (5.0f);
    const auto wide = getWidth() >= kWideFrom;

    drawNeumorphicPanel (g, panel, kRadius);

    {
        // The saved state restores the clip when this block ends, so the border and the library
        // label drawn after it are not clipped to the outline.
        juce::Graphics::ScopedSaveState state (g);
        juce::Path outline;
        outline.addRoundedRectangle (panel, kRadius);
        g.reduceClipRegion (outline);

        if (wide)
        {
            drawImageCover (g, picture.getImageFor (g, panel, HubPicture::Fit::cover, *this), panel, 0.5f);

            // A horizontal fade from 22 % to 70 % of the panel width: solid panel colour on the
            // left, 88 % at stop 0.42, 18 % at 0.74 and transparent at the end, so the copy has a
            // solid backdrop while the picture shows on the right.
            juce::ColourGradient fade (HubLookAndFeel::bgRaised, panel.getX() + 0.22f * panel.getWidth(), 0.0f,
                                       juce::Colours::transparentBlack, panel.getX() + 0.7f * panel.getWidth(), 0.0f,
                                       false);
            fade.addColour (0.42, HubLookAndFeel::bgRaised.withAlpha (0.88f));
            fade.addColour (0.74, HubLookAndFeel::bgRaised.withAlpha (0.18f));
            g.setGradientFill (fade);
            g.fillRoundedRectangle (panel, kRadius);

            paintCopy (g, getCopyArea(), 32.0f);
        }
        else
        {
            const auto band = juce::Rectangle<float> (panel.getX(), panel.getY(), panel.getWidth(), (float) kNarrowPictureHeight);
            drawImageCover (g, picture.getImageFor (g, band, HubPicture::Fit::cover, *this), band, 0.66f);

            // A vertical fade over the band from y 168 to y 290: transparent up to stop 0.62
            // (about y 244), then blending into the panel colour at the band's lower edge so the
            // picture runs into the copy area.
            juce::ColourGradient fade (juce::Colours::transparentBlack, 0.0f, panel.getY() + 168.0f,
                                       HubLookAndFeel::bgRaised, 0.0f, panel.getY() + (float) kNarrowPictureHeight,
                                       false);
            fade.addColour (0.62, juce::Colours::transparentBlack);
            g.setGradientFill (fade);
            g.fillRect (band);

            paintCopy (g, getCopyArea(), 29.0f);
        }
    }

    g.setColour (HubLookAndFeel::border.brighter (0.14f));
    g.drawRoundedRectangle (panel.reduced (0.5f), kRadius, 1.0f);

    // The label appears only once resized has given the button non-empty bounds; it fills a 13 px
    // strip 15 px above the button.
    if (! libraryButton.getBounds().isEmpty())
    {
        const auto b = libraryButton.getBounds();
        g.setColour (labelOrange());
        g.setFont (HubFont::bold (8.5f));
        g.drawText ("OPENS LIBRARY", juce::Rectangle<int> (b.getX(), b.getY() - 15, b.getWidth(), 13),
                    juce::Justification::centred, true);
    }
}

void CommunityExperience::Hero::paintCopy (juce::Graphics& g, juce::Rectangle<float> area, float titleSize)
{
    auto rows = area.toNearestInt();

    drawLine (g, "ZEVRA COMMUNITY  /  PREVIEW", takeRow (rows, 20), HubFont::bold (10.5f), HubLookAndFeel::accentCyan);
    takeRow (rows, 3);
    drawFitted (g, "Your sound deserves a stage.", takeRow (rows, 73), HubFont::bold (titleSize),
                HubLookAndFeel::textPrimary, 2, 0.84f, juce::Justification::centredLeft);
    takeRow (rows, 4);
    drawFitted (g, "A musician-led home for creators to share their work, shape the future, and build something that stays independent.",
                takeRow (rows, 48), HubFont::plain (12.5f), HubLookAndFeel::textPrimary.withAlpha (0.8f), 3, 0.86f);
    drawLine (g, "DEMO ARTWORK  /  NO ENDORSEMENT IMPLIED", takeRow (rows, 20), HubFont::bold (10.0f),
              HubLookAndFeel::textPrimary.withAlpha (0.7f));
}

void CommunityExperience::Hero::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w >= kWideFrom)
    {
        profileButton.setBounds (28, h - 62, 140, 40);
        submitButton.setBounds (178, h - 62, 125, 40);
        libraryButton.setBounds (313, h - 62, 158, 40);
        return;
    }

    // Narrow: three buttons share the width minus 60 (two 20 px margins and two 10 px gaps), and
    // the last takes the remainder so rounding leaves no gap; for w 500, a is 146, buttons start
    // at 20, 176 and 332, and the last is 148 wide, ending at 480.
    const auto a = (w - 60) / 3;
    profileButton.setBounds (20, h - 56, a, 40);
    submitButton.setBounds (a + 30, h - 56, a, 40);
    libraryButton.setBounds (2 * a + 40, h - 56, w - 2 * a - 60, 40);
}
