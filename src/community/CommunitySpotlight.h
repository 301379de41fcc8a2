#pragma once

#include "community/ActionButton.h"
#include "community/CommunityExperience.h"
#include "widgets/HubPicture.h"

/**
    A creator spotlight: a portrait cropped around its subject, fading into the card, a name, a
    short invitation and one button.

    Message thread only.
*/
class CommunityExperience::Spotlight : public juce::Component
{
public:
    /** focusX: where the subject stands in the portrait, as a fraction of its width. */
    Spotlight (HubPicture portrait, juce::String name, float focusX);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** How tall the portrait is drawn at the card's current size. */
    int getPortraitHeight() const;

    float getFocusX() const noexcept               { return focusX; }
    const juce::String& getName() const noexcept   { return name; }

    ActionButton button;

private:
    HubPicture portrait;
    juce::String name;
    float focusX;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spotlight)
};
