#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/HubWorkerThreads.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

/**
    Decodes the hub's embedded pictures off the message thread, at the size they are drawn, and
    keeps the results in a cache with a byte bound.

    A component that draws a picture asks for it at the pixel size it needs (HubPicture works out
    that size from the drawn area and the display's scale). Nothing is decoded before that, so the
    window never waits for a picture: it is painted with the pictures' places empty, and each
    component is repainted when its picture arrives. A file is decoded whole on a worker, reduced
    there to the requested size, and only the reduced image reaches the message thread.

    The cache is the only owner of decoded pictures: components keep none between paints, so once
    the bound is passed the pictures used longest ago (those of pages that are not shown) go. A
    picture drawn within the last second stays even then: what is on screen is never dropped
    only to be decoded again at the next paint.

    Workers: at most two jobs of HubWorkerThreads drain the queue and end when it is empty, so an
    idle hub has no picture thread. A request for a picture that is still queued at another size
    replaces that size (a window being resized does not pile up decodes).

    Message thread only, including its creation and destruction (acquire() hands out the one
    instance that lives while anyone holds it). Destroying it waits for decodes in progress.
*/
class HubPictureService
{
public:
    /** The process's instance, created when nobody holds one. */
    static std::shared_ptr<HubPictureService> acquire();

    HubPictureService();
    ~HubPictureService();

    /** Decoded pictures beyond this many bytes are dropped, least recently drawn first. */
    static constexpr size_t defaultCacheLimit = 16 * 1024 * 1024;

    /** The picture decoded at exactly this size, or an invalid image; counts as a use. */
    juce::Image find (const void* data, juce::Point<int> size);

    /** The largest size of this picture in the cache, for drawing while another size decodes. */
    juce::Image findAnySize (const void* data) const;

    /** True once a decode of this data has failed: it is not tried again. */
    bool hasFailed (const void* data) const;

    /** Queues a decode of the data (which must outlive the program: an embedded resource) at this
        size unless it is cached, queued or being decoded; the component is repainted when it is
        done, if it still exists. */
    void request (const void* data, int dataSize, juce::Point<int> size, juce::Component& whoRepaints);

    /** The bound, and how long after being drawn a picture counts as on screen. */
    void setCacheLimit (size_t bytes, int onScreenMs = 1000);
    size_t getCachedBytes() const noexcept   { return cachedBytes; }

    /** Decodes queued or in progress. */
    int getNumPending() const;

    /** A test seam: while held, requests are queued and no decode starts. */
    void holdDecodes (bool shouldHold);

    /** Reduces an image to the given size by averaging the pixels each target pixel covers (a
        box filter: sharp and free of the moiré a sampling reduction leaves). Any thread. */
    static juce::Image reduceTo (const juce::Image& source, juce::Point<int> size);

private:
    struct Key
    {
        const void* data;
        int width, height;
        bool operator< (const Key& other) const noexcept;
    };

    struct Entry
    {
        juce::Image image;
        juce::uint64 lastUse = 0;
        juce::uint32 lastUseMs = 0;
    };

    struct Job
    {
        Key key {};
        int dataSize = 0;
    };

    void startWorkers();
    void drainQueue();
    void deliver (Key key, juce::Image image);
    void trim();

    std::map<Key, Entry> cache;
    size_t cachedBytes = 0, cacheLimit = defaultCacheLimit;
    int onScreenTime = 1000;
    juce::uint64 useCounter = 0;
    std::set<const void*> failed;
    std::map<Key, std::vector<juce::Component::SafePointer<juce::Component>>> waiting;
    bool held = false;

    // Shared with the workers.
    mutable std::mutex queueLock;
    std::deque<Job> queue;
    int activeWorkers = 0, decoding = 0;

    HubWorkerThreads workers { "ZEVRA Hub pictures" };   // last: stopped before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubPictureService)
};
