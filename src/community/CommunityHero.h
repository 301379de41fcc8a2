#pragma once

#include "community/ActionButton.h"
#include "community/CommunityExperience.h"
#include "widgets/HubPicture.h"

/**
    The community page's banner: the hero picture under a fading panel, the invitation copy and
    three buttons (profile, submit, library). Wide (760 px and more) it puts the copy beside the
    picture, narrow it puts the picture on top.

    Message thread only.
*/
class CommunityExperience::Hero : public juce::Component
{
public:
    explicit Hero (HubPicture picture);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where the copy goes: beside the picture when wide, between picture and buttons when narrow. */
    juce::Rectangle<float> getCopyArea() const;

    ActionButton profileButton, submitButton, libraryButton;

private:
    void paintCopy (juce::Graphics&, juce::Rectangle<float> area, float titleSize);

    HubPicture picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Hero)
};
