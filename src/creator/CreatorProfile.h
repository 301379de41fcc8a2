#pragma once

#include <juce_core/juce_core.h>

/**
    The user's private creator profile as the wizard edits it. A plain value: the JSON member
    names of "profile-v1.json" are the field names.
*/
struct CreatorProfile
{
    int currentStep = 0;
    bool completed = false;
    juce::String displayName;
    juce::String primaryRole;
    juce::StringArray secondaryRoles;
    juce::StringArray genres;
    juce::String styleDescription;
    juce::String accentColour { "#00BCEB" };
    juce::String backgroundTheme { "zevra-dark" };
    juce::String profileImagePath;
    juce::String bannerImagePath;
    juce::StringPairArray socialLinks { true };   // platform name -> https URL, keys ignore case
    bool localWebsitePreviewRequested = false;
    juce::String updatedAt;
};
