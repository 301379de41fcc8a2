/*
 * Draws the featured-track card and places its two buttons, switching between a wide arrangement
 * (art at the top left, text to its right) and a narrow one (art centred on top, text below) at
 * one width threshold shared by getAlbumArtArea, getTextArea, paint and resized. paint fills the
 * text area from the top with fixed-height rows and puts the waveform strip between the texts. The
 * buttons sit at the card's bottom and only resized places them. The only state is the two child
 * buttons and the static bar heights.
 */
#include "community/CommunityFeaturedTrack.h"

#include "community/CommunityDrawing.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

using namespace communityDrawing;

namespace
{
    // The card width at which the wide arrangement starts; every method compares against this one
    // value, so art, text and buttons switch together.
    constexpr int kWideFrom = 760;
    // Bars with an index below this are drawn cyan and the other 13 of the 34 orange, splitting
    // the waveform into two colours after the 21st bar.
    constexpr int kCyanBars = 21;
}

const std::array<float, 34> CommunityExperience::FeaturedTrack::waveformAmplitudes {
    0.14f, 0.34f, 0.52f, 0.29f, 0.68f, 0.43f, 0.80f, 0.57f, 0.31f, 0.71f, 0.92f, 0.46f,
    0.64f, 0.38f, 0.83f, 0.54f, 0.24f, 0.61f, 0.86f, 0.48f, 0.73f, 0.35f, 0.58f, 0.79f,
    0.41f, 0.67f, 0.28f, 0.49f, 0.76f, 0.55f, 0.89f, 0.44f, 0.63f, 0.20f
};

CommunityExperience::FeaturedTrack::FeaturedTrack()
{
    addAndMakeVisible (playButton);
    addAndMakeVisible (submitButton);
}

juce::Rectangle<float> CommunityExperience::FeaturedTrack::getAlbumArtArea() const
{
    // Wide: a fixed 196 px square at the top left; its right edge at x 217 leaves a gap before the
    // text column at x 244.
    if (getWidth() >= kWideFrom)
        return { 21.0f, 22.0f, 196.0f, 196.0f };

    // Narrow: a 172 px square centred horizontally, for a 500 px card x = (500 - 172) / 2 = 164;
    // the integer division rounds before the conversion to float.
    return { (float) ((getWidth() - 172) / 2), 19.0f, 172.0f, 172.0f };
}

juce::Rectangle<int> CommunityExperience::FeaturedTrack::getTextArea() const
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Wide: the text column starts at x 244 with a 22 px right margin, so an 800 px card gives a
    // width of 534; jmax holds width and height at zero instead of negative on tiny cards.
    if (w >= kWideFrom)
        return { 244, 24, juce::jmax (0, w - 266), juce::jmax (0, h - 44) };

    // Narrow: the text starts at y 205, below the art that ends at 191, with 20 px margins on each
    // side.
    return { 20, 205, juce::jmax (0, w - 40), juce::jmax (0, h - 220) };
}

void CommunityExperience::FeaturedTrack::paint (juce::Graphics& g)
{
    drawNeumorphicPanel (g, getLocalBounds().toFloat().reduced (5.0f), 13.0f);
    paintAlbumArt (g, getAlbumArtArea());

    // The same rows rectangle goes to every takeRow in turn, so the order of these calls is the
    // order of the lines on the card.
    auto rows = getTextArea();
    drawLine (g, "FEATURED TRACK  /  MOCKUP", takeRow (rows, 18), HubFont::bold (10.0f), labelOrange());
    drawLine (g, "Your Track Could Be Here", takeRow (rows, 32), HubFont::bold (21.0f), HubLookAndFeel::textPrimary);
    drawLine (g, "MADE WITH ZEVRA  /  COMMUNITY PLAYER PREVIEW", takeRow (rows, 21), HubFont::bold (10.5f),
              HubLookAndFeel::textPrimary.withAlpha (0.74f));
    // The waveform strip is 58 px tall when wide and 48 px when narrow.
    paintWaveform (g, takeRow (rows, getWidth() >= kWideFrom ? 58 : 48));
    drawLine (g, "DEMO PLAYER  /  NO AUDIO LOADED  /  0:00", takeRow (rows, 18), HubFont::bold (10.0f),
              HubLookAndFeel::textPrimary.withAlpha (0.76f));
    drawFitted (g, "Approved community submissions can become a genuine rotating showcase. The original master stays yours.",
                takeRow (rows, 35), HubFont::plain (11.5f), HubLookAndFeel::textPrimary.withAlpha (0.72f), 2, 0.86f);
}

void CommunityExperience::FeaturedTrack::paintWaveform (juce::Graphics& g, juce::Rectangle<int> strip)
{
    // An empty strip, as when the text area is used up, draws nothing.
    if (strip.isEmpty())
        return;

    // The dark well is the strip inset 7 px at top and bottom; a strip under 14 px tall gives a
    // well of zero height.
    const auto well = juce::Rectangle<float> ((float) strip.getX(), (float) strip.getY() + 7.0f,
                                              (float) strip.getWidth(), juce::jmax (0.0f, (float) strip.getHeight() - 14.0f));
    g.setColour (HubLookAndFeel::bgSunken);
    g.fillRoundedRectangle (well, 6.0f);

    // Bars may use the strip height minus 24, 5 px less than the well at each end, so even the
    // tallest bar (0.92) stays inside it: a 58 px strip gives a 44 px well, 34 px usable and a
    // tallest bar of about 31 px.
    const auto usable = juce::jmax (0.0f, (float) strip.getHeight() - 24.0f);
    const auto step = well.getWidth() / (float) waveformAmplitudes.size();
    const auto middle = well.getCentreY();

    for (size_t i = 0; i < waveformAmplitudes.size(); ++i)
    {
        // Each bar is centred in its own equal slot of well width / 34 and drawn 1 px wide,
        // reaching equally up and down from the well's centre line.
        const auto x = well.getX() + step * ((float) i + 0.5f);
        const auto length = waveformAmplitudes[i] * usable;
        g.setColour ((int) i < kCyanBars ? HubLookAndFeel::accentCyan.withAlpha (0.78f)
                                         : HubLookAndFeel::accentOrange.withAlpha (0.58f));
        g.fillRect (juce::Rectangle<float> (x - 0.5f, middle - length * 0.5f, 1.0f, length));
    }
}

// Draws in layers: a dark rounded base, a gradient disc inset 22 px, a darker inner disc inset 48
// px, a cyan ring inset 31 px lying between the two discs, then the labels.
void CommunityExperience::FeaturedTrack::paintAlbumArt (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (HubLookAndFeel::bgDark);
    g.fillRoundedRectangle (r, 10.0f);

    g.setGradientFill (juce::ColourGradient (HubLookAndFeel::accentCyan.withAlpha (0.55f), r.getBottomLeft(),
                                             HubLookAndFeel::accentOrange.withAlpha (0.34f), r.getTopRight(), true));
    g.fillEllipse (r.reduced (22.0f));

    g.setColour (HubLookAndFeel::bgDark.withAlpha (0.88f));
    g.fillEllipse (r.reduced (48.0f));

    g.setColour (HubLookAndFeel::accentCyan.withAlpha (0.78f));
    g.drawEllipse (r.reduced (31.0f), 2.0f);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (22.0f));
    g.drawText ("ZEVRA", r.reduced (12.0f), juce::Justification::centred, true);

    // The small label takes the bottom third (the top 66 % trimmed away), so it sits below the
    // centred title.
    const auto band = r.withTrimmedTop (r.getHeight() * 0.66f);
    g.setColour (labelOrange());
    g.setFont (HubFont::bold (9.0f));
    g.drawText ("COMMUNITY PREVIEW", band, juce::Justification::centred, true);
}

void CommunityExperience::FeaturedTrack::resized()
{
    const auto h = getHeight();

    // Buttons are pinned to the card's bottom; wide they line up with the text column at x 244,
    // narrow with the 20 px margin.
    if (getWidth() >= kWideFrom)
    {
        playButton.setBounds (244, h - 62, 42, 40);
        submitButton.setBounds (300, h - 62, 150, 40);
        return;
    }

    playButton.setBounds (20, h - 55, 42, 40);
    submitButton.setBounds (76, h - 55, 150, 40);
}
