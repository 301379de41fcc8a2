#pragma once

#include "community/ActionButton.h"
#include "community/CommunityExperience.h"

#include <array>

/**
    The featured-track mock-up: generated album art, the track texts, a still waveform, a play
    control that never plays (no audio exists) and the "Submit a Track" button.

    Message thread only.
*/
class CommunityExperience::FeaturedTrack : public juce::Component
{
public:
    FeaturedTrack();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The fixed heights of the 34 waveform bars, as fractions of the strip's usable height. */
    static const std::array<float, 34> waveformAmplitudes;

    juce::Rectangle<float> getAlbumArtArea() const;
    juce::Rectangle<int> getTextArea() const;

    ActionButton playButton, submitButton;

private:
    void paintAlbumArt (juce::Graphics&, juce::Rectangle<float>);
    void paintWaveform (juce::Graphics&, juce::Rectangle<int> strip);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeaturedTrack)
};
