#pragma once

#include "community/ActionButton.h"
#include "community/CommunityExperience.h"

/**
    A resource card: category, tag, title, body and one button.

    Message thread only.
*/
class CommunityExperience::Resource : public juce::Component
{
public:
    Resource (juce::String category, juce::String title, juce::String body, juce::String tag);

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getCategory() const noexcept   { return category; }
    const juce::String& getCardTitle() const noexcept  { return title; }

    ActionButton button;

private:
    juce::String category, title, body, tag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Resource)
};
