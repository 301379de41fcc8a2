#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

/**
    Decodes the embedded pictures the main window shows (the logo, the community pictures and the
    gallery's backgrounds: ten large PNGs, most of the time it takes to open the window) on one
    worker thread per processor, and puts them into the framework's image cache. The components
    then find them there with juce::ImageCache::getFromMemory, as they always do, instead of
    decoding them one after the other on the message thread.

    Created, waited for and destroyed on the message thread. The workers only decode; the cache is
    filled on the message thread. Destroying it waits for decodes in progress to end.
*/
class HubPicturePrewarm
{
public:
    HubPicturePrewarm();
    ~HubPicturePrewarm();

    /** Returns once every picture is decoded and in the cache (one that does not decode is left
        out, and getFromMemory later fails on it as it would have). */
    void waitUntilDone();

private:
    std::vector<juce::Image> decoded;
    std::atomic<size_t> remaining;
    juce::WaitableEvent allDecoded { true };
    juce::ThreadPool pool;     // last: its threads are stopped before the rest goes

    JUCE_DECLARE_NON_COPYABLE (HubPicturePrewarm)
};
