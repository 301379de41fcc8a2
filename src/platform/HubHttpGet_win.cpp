#include "platform/HubHttpGet.h"

#include <atomic>

namespace
{
    constexpr int kLargestReadBytes = 1 << 20;
    constexpr int kFirstReadBytes = 64 * 1024;
    constexpr int kSmallestReadBytes = 16 * 1024;

    void configure (juce::WebInputStream& stream, const HubHttpGet::Request& request)
    {
        stream.withConnectionTimeout (juce::jmax (request.connectTimeoutMs, request.stallTimeoutMs));
        stream.withNumRedirectsToFollow (request.maxRedirects);

        if (! request.extraHeaders.isEmpty())
            stream.withExtraHeaders (request.extraHeaders.joinIntoString ("\r\n"));
    }

    /** The answer of a connected stream; false when nothing was reached. */
    bool readAnswer (juce::WebInputStream& stream, const juce::URL& url, HubHttpGet::Answer& answer)
    {
        const auto scheme = url.getScheme().toLowerCase();
        const auto http = scheme == "http" || scheme == "https";
        const auto status = stream.getStatusCode();

        // The framework answers true even when nothing was reached: a zero status (or, off HTTP,
        // the error) tells a line that is down. An error with a status means the answer came and
        // broke off while the framework was still connecting: what it holds of the body is read
        // afterwards.
        if (http ? status <= 0 : stream.isError())
            return false;

        answer.status = http ? status : 0;
        answer.headers = stream.getResponseHeaders();
        answer.contentLength = stream.getTotalLength();
        return true;
    }

    /** Hands the body to onBody until it ends, breaks off, is cancelled or refused. */
    HubHttpGet::Ending readBody (juce::WebInputStream& stream, juce::int64 contentLength,
                                 const std::atomic<bool>& cancelled,
                                 const std::function<bool (const char*, size_t)>& onBody)
    {
        using Ending = HubHttpGet::Ending;

        // The framework's read returns only when the whole request is filled: large requests keep
        // a fast line at full speed, small ones keep the bytes moving on a slow one. The request
        // grows while reads come back quickly and shrinks when they take long.
        juce::HeapBlock<char> buffer ((size_t) kLargestReadBytes);
        auto readSize = kFirstReadBytes;
        juce::int64 received = 0;

        for (;;)
        {
            if (cancelled.load())
                return Ending::cancelled;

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
                return Ending::stopped;
        }

        if (cancelled.load())
            return Ending::cancelled;

        if (stream.isError() || (contentLength >= 0 && received < contentLength))
            return Ending::brokenOff;

        return Ending::complete;
    }
}

struct HubHttpGet::Impl
{
    std::atomic<bool> cancelled { false };
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;

    /** Makes the stream the one cancel() reaches; false when the request was cancelled already. */
    bool attach (juce::WebInputStream& newStream)
    {
        const juce::ScopedLock lock (streamLock);

        if (cancelled.load())
            return false;

        stream = &newStream;
        return true;
    }

    /** Forgets the stream when the request ends, however it ends. */
    struct Detach
    {
        Impl& impl;
        ~Detach() { const juce::ScopedLock lock (impl.streamLock); impl.stream = nullptr; }
    };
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
    result.ending = Ending::cancelled;

    const juce::URL url (request.address);
    juce::WebInputStream stream (url, false);
    configure (stream, request);

    if (! impl->attach (stream))
        return result;

    const Impl::Detach detach { *impl };
    stream.connect (nullptr);

    if (impl->cancelled.load())
        return result;

    Answer answer;

    if (! readAnswer (stream, url, answer))
    {
        result.ending = Ending::brokenOff;
        return result;
    }

    result.answered = true;

    if (onAnswer && ! onAnswer (answer))
    {
        result.ending = Ending::stopped;
        return result;
    }

    result.ending = readBody (stream, answer.contentLength, impl->cancelled, onBody);
    return result;
}
