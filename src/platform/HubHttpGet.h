#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    One GET of an address, its body handed over in large blocks as it arrives. Linux talks to
    libcurl directly (large receive buffers, a wait that cancel() ends at once, a stall time-out
    in milliseconds); Windows goes through the framework's WebInputStream (WinINet).

    HTTP and HTTPS are the addresses it is made for: certificates are verified, proxies come from
    the usual environment variables (Linux) or the system settings (Windows), and redirects are
    followed. On Linux other addresses libcurl reads (file:) work too; their answer has status 0.

    Threads: run() does the whole request on the calling thread, and onAnswer and onBody are called
    on that thread, inside run(). cancel() may be called from any thread for as long as the object
    exists, also before or during run(). One object makes one request.
*/
class HubHttpGet
{
public:
    struct Request
    {
        juce::String address;
        juce::StringArray extraHeaders;     // whole lines without line ends: "Range: bytes=100-"
        int connectTimeoutMs = 30000;
        int stallTimeoutMs = 30000;         // longest silence once connected: waiting for the answer
                                            // or for the next body bytes (Windows: the framework's one
                                            // time-out, the larger of the two, covers both)
        int maxRedirects = 5;
    };

    /** The final answer, after any redirects. */
    struct Answer
    {
        int status = 0;                     // 0 for addresses that are not HTTP
        juce::StringPairArray headers;      // names compared without case
        juce::int64 contentLength = -1;     // body bytes announced, -1 when unknown
    };

    enum class Ending
    {
        complete,       // the whole body arrived (an HTTP error status is an answer too)
        cancelled,      // cancel() was called
        stopped,        // onAnswer or onBody answered false
        brokenOff       // no answer came, or the body broke off or stalled before its end
    };

    struct Result
    {
        Ending ending = Ending::brokenOff;
        bool answered = false;              // onAnswer was called
    };

    HubHttpGet();
    ~HubHttpGet();

    /** Once, before any body bytes; false ends the request (Ending::stopped). Without it every
        answer is taken. */
    std::function<bool (const Answer&)> onAnswer;

    /** The next body bytes, in order; false ends the request (Ending::stopped). */
    std::function<bool (const char* data, size_t size)> onBody;

    /** Makes the request and returns when it has ended. */
    Result run (const Request& request);

    /** Ends run() as soon as possible: a connection attempt, a wait for bytes or a read. Any
        thread; a run() that has not started yet ends at once. */
    void cancel();

    bool isCancelled() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HubHttpGet)
};
