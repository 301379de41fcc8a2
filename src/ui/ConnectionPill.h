#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A rounded badge in the header that says whether the manifest could be fetched: "Connected"
    with a green dot, or "Offline — updates unavailable" with an orange one. Ignores the mouse.

    Message thread only.
*/
class ConnectionPill : public juce::Component
{
public:
    ConnectionPill();

    void setOnline (bool isOnline);
    bool isOnline() const noexcept { return online; }

    juce::String getStateText() const;

    /** The state text's width in the pill's font, rounded up, plus room for the dot and padding. */
    int getIdealWidth() const;

    void paint (juce::Graphics&) override;

private:
    bool online = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionPill)
};
