#pragma once

#include "community/ActionButton.h"
#include "community/CommunityExperience.h"

/**
    The participation card: what stays private, and the profile, drafts-review and submission
    buttons, in a row when wide and stacked when narrow.

    Message thread only.
*/
class CommunityExperience::Participation : public juce::Component
{
public:
    Participation();

    void paint (juce::Graphics&) override;
    void resized() override;

    ActionButton profileButton, reviewDraftsButton, submitButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Participation)
};
