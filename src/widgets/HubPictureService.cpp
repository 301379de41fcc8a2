/*
 * Keeps decoded pictures keyed by data pointer and pixel size, and decodes missing ones on worker
 * jobs. request records the component to repaint in waiting, queues a Job under queueLock and
 * starts workers. Each worker runs drainQueue, decoding and reducing outside the lock and posting
 * the result to the message thread. There deliver caches the result or marks a failure, trims the
 * cache and repaints the waiters. cache, waiting, failed and the use stamps are touched on the
 * message thread; queue and activeWorkers are shared with the workers under queueLock.
 */
#include "widgets/HubPictureService.h"

#include <algorithm>
#include <tuple>

namespace
{
    constexpr int kMaxWorkers = 2;

    size_t bytesOf (const juce::Image& image)
    {
        // This counts four bytes per pixel whatever the format, and an invalid image counts as
        // zero, so replacing an empty entry subtracts nothing.
        return image.isValid() ? (size_t) image.getWidth() * (size_t) image.getHeight() * 4 : 0;
    }

    struct Sum
    {
        // These are channel totals over the source pixels that fall into one target pixel, divided
        // by count when the row is flushed.
        juce::uint32 a = 0, r = 0, g = 0, b = 0, count = 0;
    };

    void addPixel (Sum& sum, const juce::Image::BitmapData& bitmap, int x, int y)
    {
        const auto* pixel = bitmap.getPixelPointer (x, y);

        switch (bitmap.pixelFormat)
        {
            case juce::Image::ARGB:
            {
                // Summing premultiplied values gives a premultiplied average, which is what the
                // ARGB output stores.
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixel);   // premultiplied
                sum.a += p->getAlpha(); sum.r += p->getRed(); sum.g += p->getGreen(); sum.b += p->getBlue();
                break;
            }
            case juce::Image::RGB:
            {
                const auto* p = reinterpret_cast<const juce::PixelRGB*> (pixel);
                // An RGB source counts as fully opaque.
                sum.a += 255; sum.r += p->getRed(); sum.g += p->getGreen(); sum.b += p->getBlue();
                break;
            }
            case juce::Image::SingleChannel:
            case juce::Image::UnknownFormat:
            default:
            {
                const auto c = bitmap.getPixelColour (x, y).getPixelARGB();
                sum.a += c.getAlpha(); sum.r += c.getRed(); sum.g += c.getGreen(); sum.b += c.getBlue();
                break;
            }
        }

        ++sum.count;
    }
}

bool HubPictureService::Key::operator< (const Key& other) const noexcept
{
    // Ordering by data first keeps every size of one picture adjacent, which findAnySize relies on
    // with lower_bound from width and height 0.
    return std::tie (data, width, height) < std::tie (other.data, other.width, other.height);
}

std::shared_ptr<HubPictureService> HubPictureService::acquire()
{
    JUCE_ASSERT_MESSAGE_THREAD
    static std::weak_ptr<HubPictureService> current;

    if (auto existing = current.lock())
        return existing;

    auto created = std::make_shared<HubPictureService>();
    current = created;
    return created;
}

HubPictureService::HubPictureService() = default;

HubPictureService::~HubPictureService()
{
    workers.stopAll();
}

juce::Image HubPictureService::find (const void* data, juce::Point<int> size)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = cache.find ({ data, size.x, size.y });

    if (found == cache.end())
        return {};

    // The counter decides eviction order, and the millisecond stamp shields pictures drawn
    // recently from trim.
    found->second.lastUse = ++useCounter;
    found->second.lastUseMs = juce::Time::getMillisecondCounter();
    return found->second.image;
}

juce::Image HubPictureService::findAnySize (const void* data) const
{
    juce::Image best;

    for (auto it = cache.lower_bound ({ data, 0, 0 }); it != cache.end() && it->first.data == data; ++it)
        if (it->second.image.getWidth() > best.getWidth())
            best = it->second.image;

    return best;
}

bool HubPictureService::hasFailed (const void* data) const
{
    return failed.count (data) > 0;
}

void HubPictureService::request (const void* data, int dataSize, juce::Point<int> size, juce::Component& whoRepaints)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Key key { data, size.x, size.y };

    // Data that failed once is refused at every size.
    if (data == nullptr || dataSize <= 0 || size.x <= 0 || size.y <= 0 || hasFailed (data) || cache.count (key) > 0)
        return;

    auto& waiters = waiting[key];

    if (std::find (waiters.begin(), waiters.end(), &whoRepaints) == waiters.end())
        waiters.emplace_back (&whoRepaints);

    // A second distinct waiter means a job for this exact key already exists.
    if (waiters.size() > 1)
        return;   // already queued or decoding at this size

    {
        const std::lock_guard<std::mutex> lock (queueLock);
        const auto queued = std::find_if (queue.begin(), queue.end(), [data] (const Job& job) { return job.key.data == data; });

        // A still-queued job for the same data is retargeted instead of adding one. Example: 200 x
        // 100 is queued and 150 x 75 is asked for. The job now decodes 150 x 75, and the
        // components that waited for 200 x 100 join its waiters, so they are repainted when it
        // arrives.
        if (queued != queue.end())
        {
            // Not started yet: decode at the size wanted now, and tell those who wanted the old one.
            auto old = waiting.find (queued->key);

            if (old != waiting.end())
            {
                for (auto& waiter : old->second)
                    if (auto* component = waiter.getComponent();
                        component != nullptr && std::find (waiters.begin(), waiters.end(), component) == waiters.end())
                        waiters.emplace_back (component);

                waiting.erase (old);
            }

            queued->key = key;
            return;
        }

        queue.push_back ({ key, dataSize });
    }

    startWorkers();
}

void HubPictureService::startWorkers()
{
    if (held)
        return;

    const std::lock_guard<std::mutex> lock (queueLock);

    // Workers are launched up to min(2, queued jobs): one job starts one worker, five start two. A
    // failed launch stops trying.
    while (activeWorkers < juce::jmin (kMaxWorkers, (int) queue.size()))
    {
        if (! workers.launch ([this] { drainQueue(); }))
            break;

        ++activeWorkers;
    }
}

void HubPictureService::drainQueue()
{
    for (;;)
    {
        Job job;

        {
            const std::lock_guard<std::mutex> lock (queueLock);

            if (queue.empty() || juce::Thread::currentThreadShouldExit())
            {
                // The decrement happens under the lock, so startWorkers counts only workers still
                // draining.
                --activeWorkers;
                return;
            }

            job = queue.front();
            queue.pop_front();
        }

        // Decoding and reducing run without the lock, so other workers and request are not
        // blocked.
        auto image = reduceTo (juce::ImageFileFormat::loadFrom (job.key.data, (size_t) job.dataSize),
                               { job.key.width, job.key.height });

        // An invalid image is posted too, so deliver can record the failure. The delivery runs
        // only while the flag from workers.getAliveFlag() is set.
        juce::MessageManager::callAsync ([alive = workers.getAliveFlag(), this, key = job.key, image]
        {
            if (*alive)
                deliver (key, image);
        });
    }
}

void HubPictureService::deliver (Key key, juce::Image image)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (image.isValid())
    {
        auto& entry = cache[key];
        cachedBytes -= bytesOf (entry.image);
        entry.image = image;
        entry.lastUse = ++useCounter;
        entry.lastUseMs = juce::Time::getMillisecondCounter();
        cachedBytes += bytesOf (image);
        trim();
    }
    else
    {
        failed.insert (key.data);
    }

    const auto found = waiting.find (key);

    if (found == waiting.end())
        return;

    // The list is moved out and erased before repainting, so a request made during the repaint
    // starts a fresh list.
    const auto waiters = std::move (found->second);
    waiting.erase (found);

    for (const auto& waiter : waiters)
        if (waiter != nullptr)
            waiter->repaint();
}

void HubPictureService::trim()
{
    const auto now = juce::Time::getMillisecondCounter();

    while (cachedBytes > cacheLimit)
    {
        auto oldest = cache.end();

        for (auto it = cache.begin(); it != cache.end(); ++it)
            if ((int) (now - it->second.lastUseMs) >= onScreenTime
                && (oldest == cache.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;

        // When every entry is on screen, the cache is left above its limit.
        if (oldest == cache.end())
            return;

        cachedBytes -= bytesOf (oldest->second.image);
        cache.erase (oldest);
    }
}

void HubPictureService::setCacheLimit (size_t bytes, int onScreenMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cacheLimit = bytes;
    // A negative time becomes 0, and with 0 every entry can be evicted.
    onScreenTime = juce::jmax (0, onScreenMs);
    trim();
}

int HubPictureService::getNumPending() const
{
    // This counts keys with waiters, so decodes in progress count as well as queued ones.
    return (int) waiting.size();
}

void HubPictureService::holdDecodes (bool shouldHold)
{
    JUCE_ASSERT_MESSAGE_THREAD
    held = shouldHold;
    // Releasing the hold launches workers for the jobs queued meanwhile.
    startWorkers();
}

juce::Image HubPictureService::reduceTo (const juce::Image& source, juce::Point<int> size)
{
    if (! source.isValid())
        return {};

    const auto sw = source.getWidth(), sh = source.getHeight();
    // The target is clamped to between 1 and the source size, so reduceTo never enlarges.
    const auto dw = juce::jlimit (1, sw, size.x), dh = juce::jlimit (1, sh, size.y);

    if (dw == sw && dh == sh)
        return source;

    juce::Image result (juce::Image::ARGB, dw, dh, false);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    std::vector<int> targetColumn ((size_t) sw);

    for (int x = 0; x < sw; ++x)
        targetColumn[(size_t) x] = (int) ((juce::int64) x * dw / sw);

    std::vector<Sum> sums ((size_t) dw);
    int row = 0;

    const auto flush = [&]
    {
        for (int x = 0; x < dw; ++x)
        {
            auto& s = sums[(size_t) x];
            // The count is at least 1, so a division by zero cannot happen.
            const auto n = juce::jmax<juce::uint32> (1, s.count);
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, row))
                ->setARGB ((juce::uint8) (s.a / n), (juce::uint8) (s.r / n), (juce::uint8) (s.g / n), (juce::uint8) (s.b / n));
            s = {};
        }
    };

    for (int y = 0; y < sh; ++y)
    {
        // Target rows never decrease as y grows, and dh is at most sh, so each output row collects
        // one run of source rows and every row is reached.
        const auto target = (int) ((juce::int64) y * dh / sh);

        if (target != row)
        {
            flush();
            row = target;
        }

        for (int x = 0; x < sw; ++x)
            addPixel (sums[(size_t) targetColumn[(size_t) x]], in, x, y);
    }

    // The last target row is only written here.
    flush();
    return result;
}
