#include "platform/HubHttpGet.h"

#include <atomic>

namespace
{
    constexpr int kLargestReadBytes = 1 << 20;
    constexpr int kFirstReadBytes = 64 * 1024;
    constexpr int kSmallestReadBytes = 16 * 1024;
}

struct HubHttpGet::Impl
{
    std::atomic<bool> cancelled { false };
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
};

HubHttpGet::HubHttpGet() : impl (std::make_unique<Impl>()) {}
HubHttpGet::~HubHttpGet() = default;

void HubHttpGet::cancel()
{
    impl->cancelled.store (true);

    const juce::ScopedLock lock (impl->streamLock);

    if (impl->stream != nullptr)
        impl->stream->cancel();
}

bool HubHttpGet::isCancelled() const noexcept
{
    return impl->cancelled.load();
}

HubHttpGet::Result HubHttpGet::run (const Request& request)
{
    Result result;
    const juce::URL url (request.address);
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (juce::jmax (request.connectTimeoutMs, request.stallTimeoutMs));
    stream.withNumRedirectsToFollow (request.maxRedirects);

    if (! request.extraHeaders.isEmpty())
        stream.withExtraHeaders (request.extraHeaders.joinIntoString ("\r\n"));

    {
        const juce::ScopedLock lock (impl->streamLock);

        if (impl->cancelled.load())
        {
            result.ending = Ending::cancelled;
            return result;
        }

        impl->stream = &stream;
    }

    struct Unregister
    {
        Impl& i;
        ~Unregister() { const juce::ScopedLock lock (i.streamLock); i.stream = nullptr; }
    } unregister { *impl };

    stream.connect (nullptr);

    if (impl->cancelled.load())
    {
        result.ending = Ending::cancelled;
        return result;
    }

    const auto scheme = url.getScheme().toLowerCase();
    const auto http = scheme == "http" || scheme == "https";
    const auto status = stream.getStatusCode();

    // The framework answers true even when nothing was reached: a zero status (or, off HTTP, the
    // error) tells a line that is down. An error with a status means the answer came and broke
    // off while the framework was still connecting: what it holds of the body is read below.
    if (http ? status <= 0 : stream.isError())
        return result;

    Answer answer;
    answer.status = http ? status : 0;
    answer.headers = stream.getResponseHeaders();
    answer.contentLength = stream.getTotalLength();
    result.answered = true;

    if (onAnswer && ! onAnswer (answer))
    {
        result.ending = Ending::stopped;
        return result;
    }

    // The framework's read returns only when the whole request is filled: large requests keep a
    // fast line at full speed, small ones keep the bytes moving on a slow one. The request grows
    // while reads come back quickly and shrinks when they take long.
    juce::HeapBlock<char> buffer ((size_t) kLargestReadBytes);
    auto readSize = kFirstReadBytes;
    juce::int64 received = 0;

    for (;;)
    {
        if (impl->cancelled.load())
        {
            result.ending = Ending::cancelled;
            return result;
        }

        const auto started = juce::Time::getMillisecondCounter();
        const auto got = stream.read (buffer.get(), readSize);
        const auto took = juce::Time::getMillisecondCounter() - started;

        if (took < 50)
            readSize = juce::jmin (kLargestReadBytes, readSize * 2);
        else if (took > 250)
            readSize = juce::jmax (kSmallestReadBytes, readSize / 2);

        if (got <= 0)
            break;

        received += got;

        if (onBody && ! onBody (buffer.get(), (size_t) got))
        {
            result.ending = Ending::stopped;
            return result;
        }
    }

    if (impl->cancelled.load())
        result.ending = Ending::cancelled;
    else if (stream.isError() || (answer.contentLength >= 0 && received < answer.contentLength))
        result.ending = Ending::brokenOff;
    else
        result.ending = Ending::complete;

    return result;
}
