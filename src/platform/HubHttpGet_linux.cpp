/*
 * Carries out one GET through libcurl's multi interface, so the calling thread waits in short
 * polls, detects a stall by its own clock and wakes at once when cancel() is called. run sets up
 * an easy handle whose header, write and pre-request callbacks feed the Impl. headerLine collects
 * each header block and delivers only the final answer, body passes the bytes on, and
 * prerequestCallback marks the connection as made. perform drives the transfer, and endingFor
 * turns libcurl's result and the flags set by the callbacks into an Ending.
 */
#include "platform/HubHttpGet.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>

namespace
{
    // Large receive buffers keep a fast line to a few hundred callbacks per 100 MiB.
    constexpr long kReceiveBufferBytes = 512 * 1024;

    // Upper bound of one wait, so a stall is noticed close to its time-out.
    constexpr int kLongestWaitMs = 250;

    using Clock = std::chrono::steady_clock;

    void initialiseLibcurlOnce()
    {
        // The first initialisation must not race another thread's; later calls are free.
        static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT);
        juce::ignoreUnused (initialised);
    }

    /** Header bytes as text: UTF-8 when they are valid UTF-8, otherwise one character per byte
        (the framework's string would carry invalid UTF-8 into later reads past its end). */
    juce::String textOf (const char* data, size_t size)
    {
        // Example: the bytes 0xE9 and 'a' are not valid UTF-8, so they become the two characters
        // U+00E9 and 'a'.
        if (juce::CharPointer_UTF8::isValidString (data, (int) size))
            return juce::String::fromUTF8 (data, (int) size);

        juce::String text;
        // Each byte above 0x7F takes two bytes in the string's UTF-8, hence twice the size.
        text.preallocateBytes (size * 2);

        for (size_t i = 0; i < size; ++i)
            text += (juce::juce_wchar) (unsigned char) data[i];

        return text;
    }

    /** The codes libcurl follows when it is told to follow redirects. */
    bool isFollowedRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
}

struct HubHttpGet::Impl
{
    HubHttpGet& owner;
    CURLM* multi = nullptr;
    // Set by cancel() from any thread; read by the callbacks and by the transfer loop.
    std::atomic<bool> cancelled { false };

    // The state of one run(), touched only by the thread in it.
    const Request* request = nullptr;
    Answer pending;                     // the answer whose headers are arriving
    bool sawStatusLine = false;
    bool answerDelivered = false;
    bool skippingRedirectBody = false;
    bool stoppedByCaller = false;
    // Only once this is set does perform apply the stall limit; before that, libcurl's own connect
    // time-out governs.
    bool connected = false;
    int redirectsSeen = 0;
    // The last time headers, body bytes or a connection arrived; the stall check measures from
    // here.
    Clock::time_point lastActivity;

    explicit Impl (HubHttpGet& o) : owner (o)
    {
        initialiseLibcurlOnce();
        // May fail and stay null; run then ends as brokenOff without sending a request.
        multi = curl_multi_init();
    }

    ~Impl()
    {
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    bool deliverAnswer()
    {
        answerDelivered = true;

        // With no onAnswer set, every answer is accepted.
        if (owner.onAnswer && ! owner.onAnswer (pending))
        {
            stoppedByCaller = true;
            return false;
        }

        return true;
    }

    void headerLine (const juce::String& line, CURL* easy)
    {
        lastActivity = Clock::now();

        if (line.startsWith ("HTTP/"))
        {
            // Each status line starts a new header block, so headers from an interim or redirect
            // answer do not carry over into the next one.
            pending = {};
            // Example: "HTTP/1.1 404 Not Found" gives "404 Not Found", whose leading number 404
            // becomes the status.
            pending.status = line.fromFirstOccurrenceOf (" ", false, false).trim().getIntValue();
            sawStatusLine = true;
            skippingRedirectBody = false;
            return;
        }

        if (line.isNotEmpty())
        {
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();

            // A line without a colon gives a name equal to the whole line, and containsChar rules
            // it out. A repeated header name keeps its last value.
            if (name.isNotEmpty() && line.containsChar (':'))
                pending.headers.set (name, line.fromFirstOccurrenceOf (":", false, false).trim());

            return;
        }

        // The empty line that ends a header block. Interim answers (1xx) and redirects that will
        // be followed are not the answer the caller asked for.
        if (! sawStatusLine || pending.status < 200)
            return;

        // Matches libcurl's limit. With maxRedirects 5, the first five redirects that carry a
        // Location are skipped as libcurl follows them; a sixth is delivered as the answer, and
        // libcurl ends with CURLE_TOO_MANY_REDIRECTS. With 0, no redirect is skipped.
        if (isFollowedRedirect (pending.status) && pending.headers["Location"].isNotEmpty()
            && redirectsSeen < request->maxRedirects)
        {
            ++redirectsSeen;
            skippingRedirectBody = true;
            connected = false;          // the next connection has the connect time-out again
            return;
        }

        pending.contentLength = contentLengthOf (easy);
        deliverAnswer();
    }

    juce::int64 contentLengthOf (CURL* easy) const
    {
        const auto announced = pending.headers["Content-Length"].trim();

        // At most 18 digits always fits a signed 64-bit value, while 19 digits could overflow.
        // Longer or non-digit text falls through to libcurl's figure.
        if (announced.isNotEmpty() && announced.length() <= 18 && announced.containsOnly ("0123456789"))
            return announced.getLargeIntValue();

        curl_off_t length = -1;

        // libcurl's figure is used only when no Transfer-Encoding header was sent, or for
        // addresses that have no headers.
        if (curl_easy_getinfo (easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0
            && (! sawStatusLine || pending.headers["Transfer-Encoding"].isEmpty()))
            return (juce::int64) length;

        return -1;
    }

    bool body (const char* data, size_t size, CURL* easy)
    {
        // Returning false makes writeCallback return 0, which libcurl treats as a write error and
        // uses to end the transfer.
        if (cancelled.load())
            return false;

        lastActivity = Clock::now();

        // The body of a redirect that libcurl will follow is consumed without being passed on.
        if (skippingRedirectBody)
            return true;

        // Addresses without HTTP headers (file:) have their answer with the first bytes.
        if (! answerDelivered)
        {
            pending.contentLength = contentLengthOf (easy);

            if (! deliverAnswer())
                return false;
        }

        if (owner.onBody && ! owner.onBody (data, size))
        {
            stoppedByCaller = true;
            return false;
        }

        return true;
    }

    static size_t writeCallback (char* data, size_t, size_t size, void* context)
    {
        auto& call = *static_cast<std::pair<Impl*, CURL*>*> (context);
        // The context is the pair built in run: this Impl and its easy handle. libcurl passes an
        // item size of 1, so the last count is the number of bytes.
        return call.first->body (data, size, call.second) ? size : 0;
    }

    static size_t headerCallback (char* data, size_t, size_t size, void* context)
    {
        auto& call = *static_cast<std::pair<Impl*, CURL*>*> (context);

        if (call.first->cancelled.load())
            return 0;

        // trimEnd removes the CR LF that ends every header line, so the blank line that ends a
        // block arrives as an empty string.
        call.first->headerLine (textOf (data, size).trimEnd(), call.second);
        // Returning less than size aborts the transfer once the caller's onAnswer has refused.
        return call.first->stoppedByCaller ? 0 : size;
    }

    static int prerequestCallback (void* context, char*, char*, int, int)
    {
        // Connected (and, for HTTPS, past the handshake): from here on silence counts as a stall.
        auto& impl = *static_cast<Impl*> (context);
        impl.connected = true;
        impl.lastActivity = Clock::now();
        // A cancel that arrived while connecting stops the request before it is sent.
        return impl.cancelled.load() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    Result run (const Request& r)
    {
        request = &r;
        Result result;

        // A cancel made before run, or a multi handle that failed to open, ends the request at
        // once without sending it.
        if (cancelled.load() || multi == nullptr)
        {
            result.ending = cancelled.load() ? Ending::cancelled : Ending::brokenOff;
            return result;
        }

        auto* easy = curl_easy_init();

        if (easy == nullptr)
            return result;

        // Header lines are trimmed and blank ones dropped; curl_slist_append copies each string.
        curl_slist* headers = nullptr;

        for (const auto& line : r.extraHeaders)
            if (line.trim().isNotEmpty())
                headers = curl_slist_append (headers, line.trim().toRawUTF8());

        std::pair<Impl*, CURL*> context { this, easy };
        const auto* version = curl_version_info (CURLVERSION_NOW);
        const auto userAgent = juce::String ("curl/") + (version != nullptr ? version->version : "");

        curl_easy_setopt (easy, CURLOPT_URL, r.address.toRawUTF8());
        // Stops libcurl from using signals for its time-outs, which it needs when it runs on a
        // thread other than the main one.
        curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8());
        curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, r.maxRedirects > 0 ? 1L : 0L);
        curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) juce::jmax (0, r.maxRedirects));
        curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, r.connectTimeoutMs));
        curl_easy_setopt (easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        // Header lines from a proxy's CONNECT answer are not passed to headerCallback, so they are
        // never taken as the final answer.
        curl_easy_setopt (easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt (easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &Impl::writeCallback);
        curl_easy_setopt (easy, CURLOPT_WRITEDATA, &context);
        curl_easy_setopt (easy, CURLOPT_HEADERFUNCTION, &Impl::headerCallback);
        curl_easy_setopt (easy, CURLOPT_HEADERDATA, &context);
        curl_easy_setopt (easy, CURLOPT_PREREQFUNCTION, &Impl::prerequestCallback);
        curl_easy_setopt (easy, CURLOPT_PREREQDATA, this);

        // The stall clock starts here, but perform applies it only after prerequestCallback has
        // set connected.
        lastActivity = Clock::now();
        const auto code = perform (easy, r.stallTimeoutMs);

        result.ending = endingFor (code, easy);
        result.answered = answerDelivered;

        // The easy handle is taken off the multi handle before it is freed. The header list is
        // freed after it, because the easy handle refers to the list until cleanup.
        curl_multi_remove_handle (multi, easy);
        curl_easy_cleanup (easy);
        curl_slist_free_all (headers);
        request = nullptr;
        return result;
    }

    /** Drives the transfer until it ends; CURLE_OPERATION_TIMEDOUT for a stall. */
    CURLcode perform (CURL* easy, int stallTimeoutMs)
    {
        if (curl_multi_add_handle (multi, easy) != CURLM_OK)
            return CURLE_FAILED_INIT;

        const auto stallLimit = std::chrono::milliseconds (juce::jmax (1, stallTimeoutMs));

        for (;;)
        {
            int running = 0;

            // Each round lets libcurl do all the work it can without blocking; the callbacks run
            // on this thread inside this call.
            if (curl_multi_perform (multi, &running) != CURLM_OK)
                return CURLE_RECV_ERROR;

            // Checked after every perform, so a cancel that wakes the poll ends the loop within
            // one round.
            if (cancelled.load())
                return CURLE_ABORTED_BY_CALLBACK;

            if (running == 0)
                break;

            auto waitMs = kLongestWaitMs;

            if (connected)
            {
                const auto silentFor = Clock::now() - lastActivity;

                if (silentFor >= stallLimit)
                    return CURLE_OPERATION_TIMEDOUT;

                // The wait ends just past the stall deadline and lasts at most 250 ms. With a
                // 30000 ms limit and 29900 ms of silence, left is 100 and the wait is 101 ms;
                // after 1000 ms of silence it is 250 ms.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (stallLimit - silentFor).count();
                waitMs = (int) juce::jlimit<juce::int64> (1, kLongestWaitMs, left + 1);
            }

            // curl_multi_poll returns early when a socket is ready or when cancel() calls
            // curl_multi_wakeup.
            if (curl_multi_poll (multi, nullptr, 0, waitMs, nullptr) != CURLM_OK)
                return CURLE_RECV_ERROR;
        }

        int queued = 0;

        // Once nothing is running, the transfer's own result code is read from libcurl's message
        // queue; if no message is found, the transfer counts as broken off.
        while (auto* message = curl_multi_info_read (multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                return message->data.result;

        return CURLE_RECV_ERROR;
    }

    Ending endingFor (CURLcode code, CURL* easy)
    {
        // A cancel is checked first and a refusal by the caller second, because both also make
        // libcurl report an error.
        if (cancelled.load())
            return Ending::cancelled;

        if (stoppedByCaller)
            return Ending::stopped;

        if (code == CURLE_OK || code == CURLE_TOO_MANY_REDIRECTS)
        {
            // A body-less answer, or the last redirect of too many: the caller judges its status.
            if (! answerDelivered && (sawStatusLine || code == CURLE_OK))
            {
                // An answer with no body never reaches body. A file: address with empty content
                // has no status line, so its answer, with status 0, is delivered here.
                pending.contentLength = contentLengthOf (easy);

                if (! deliverAnswer())
                    return Ending::stopped;
            }

            // CURLE_TOO_MANY_REDIRECTS without any status line has nothing to deliver and ends as
            // brokenOff.
            return answerDelivered ? Ending::complete : Ending::brokenOff;
        }

        return Ending::brokenOff;
    }
};

HubHttpGet::HubHttpGet() : impl (std::make_unique<Impl> (*this)) {}
HubHttpGet::~HubHttpGet() = default;

HubHttpGet::Result HubHttpGet::run (const Request& request)
{
    return impl->run (request);
}

void HubHttpGet::cancel()
{
    impl->cancelled.store (true);

    // Wakes a curl_multi_poll that is waiting inside perform, so run sees the flag without waiting
    // out its poll.
    if (impl->multi != nullptr)
        curl_multi_wakeup (impl->multi);
}

bool HubHttpGet::isCancelled() const noexcept
{
    return impl->cancelled.load();
}
