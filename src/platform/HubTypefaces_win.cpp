#include "platform/HubTypefaces.h"

// The framework's Windows typefaces ask the system for kerning pairs once per font, not once per
// glyph: there is nothing to replace.
struct HubTypefaces::Impl {};

HubTypefaces::HubTypefaces() = default;
HubTypefaces::~HubTypefaces() = default;

juce::Typeface::Ptr HubTypefaces::findEquivalent (const juce::Typeface&)
{
    return nullptr;
}

bool HubTypefaces::isReady() const
{
    return true;
}
