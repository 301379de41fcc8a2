#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>

#include "ai/HubCredentialStore.h"
#include "platform/HubWorkerThreads.h"

/**
    Sends one text prompt to the OpenAI Responses API with the user's own key and returns the
    output text or a classified failure with a sentence for the user.

    Threading: `complete` / `completeWithKey` block and must run off the message thread (on the
    broker's connection workers, or on a key-test job); completions never overlap (request lock).
    `cancel` may be called from any thread. The key-test entry points and the destructor are
    message-thread calls. Key tests run as jobs of the client's HubWorkerThreads ("ZEVRA Hub OpenAI
    test"); their callbacks run on the message thread and never after the client is gone (the
    workers' alive flag, read on the message thread, tells the posted result).

    Destruction: the workers stop first - the client counts as gone for posted results, a key test
    not yet sent is never sent, and the one in flight is cancelled (abandoned, never awaited for its
    30-second deadline) - and are joined. The framework notices a cancelled transfer within about a
    second (usually at once), so the destructor returns within about a second. A completion on a
    caller's own thread must have ended before: the broker, made after the client, stops (and
    cancels its completion) before the client goes.
*/
class HubOpenAiClient
{
public:
    enum class ErrorClass
    {
        none = 0,
        missingKey = 1,
        invalidKey = 2,
        billing = 3,
        rateLimited = 4,
        badRequest = 5,
        serviceUnavailable = 6,
        timeout = 7,
        network = 8,
        responseTooLarge = 9,
        invalidResponse = 10,
        internal = 11
    };

    struct Result
    {
        bool ok = false;
        juce::String text;
        juce::String upstreamRequestId;
        juce::String message;
        ErrorClass errorClass = ErrorClass::none;
        int httpStatus = 0;
    };

    using Callback = std::function<void (Result)>;

    static constexpr int maxPromptBytes = 262144;
    static constexpr int maxResponseBytes = 393216;
    static constexpr int requestTimeoutMs = 30000;
    static constexpr int connectTimeoutMs = 12000;
    static constexpr const char* modelName = "gpt-5.6-terra";

    explicit HubOpenAiClient (HubCredentialStore& store);

    /** One completion with the stored key. Blocks for at most about the request deadline. */
    Result complete (const juce::String& prompt, int maxOutputTokens);

    /** One completion; `keyOverride` (UTF-8 key bytes, not modified) replaces the stored key. */
    Result completeWithKey (const juce::String& prompt, int maxOutputTokens, const juce::MemoryBlock* keyOverride);

    /** Tests the stored key in the background; the callback gets the result on the message thread. */
    void testStoredKeyAsync (Callback callback);

    /** Tests a key as typed, without storing it. */
    void testEnteredKeyAsync (juce::String key, Callback callback);

    /** Cuts short the request in flight, if any. Any thread. */
    void cancel();

    /** The result for a finished exchange: the body's raw bytes, the status and whether a response
        was obtained at all. Bytes that are not UTF-8 read as an empty body. */
    static Result interpretResponse (int httpStatus, const juce::MemoryBlock& body, bool responseObtained,
                                     const juce::String& upstreamRequestId);
    static Result classifyFailure (int httpStatus, const juce::String& body, bool responseObtained,
                                   const juce::String& upstreamRequestId);
    static juce::String extractOutputText (const juce::String& body);
    static juce::String errorClassName (ErrorClass errorClass);

    //==============================================================================
    /** "https://api.openai.com/v1/responses". */
    static juce::String getDefaultEndpoint();

    /** True for the default endpoint and for plain http(s) addresses on a loopback host
        (127.0.0.0/8, localhost, ::1): the only places a request with the user's key may go. */
    static bool isAcceptableEndpoint (const juce::String& url);

    /** Points the client at a loopback server (end-to-end runs, tests). A remote address is
        refused and changes nothing. Call before any request. */
    bool setEndpoint (const juce::String& url);
    juce::String getEndpoint() const;

    /** Environment variable read by the constructor: a loopback endpoint override. */
    static constexpr const char* endpointEnvironmentVariable = "ZEVRA_HUB_OPENAI_ENDPOINT";

    /** Tests only: a shorter deadline than the 30 s one, so time-out cases stay fast. */
    void setRequestTimeoutForTesting (int milliseconds);

private:
    void dispatchTestAsync (juce::MemoryBlock keyBytes, bool useKeyBytes, Callback callback);
    /** What came back from one transfer. */
    struct Exchange
    {
        bool obtained = false;          // a response (of any status) arrived
        bool tooLarge = false;          // the body passed maxResponseBytes and was cut off
        int status = 0;
        juce::String upstreamRequestId;
        juce::MemoryBlock body;
    };

    Result performRequest (const juce::String& prompt, int maxOutputTokens, const juce::MemoryBlock* keyOverride);

    /** The key's bytes (the override or the stored key): none, or why there is no usable key
        (missingKey, invalidKey), with `keyBytes` then wiped. */
    ErrorClass fetchKey (const juce::MemoryBlock* keyOverride, juce::MemoryBlock& keyBytes);

    /** Registers the stream for cancel(), connects, reads the response and unregisters it. */
    Exchange runExchange (juce::WebInputStream& stream);
    void cancelActiveStream();

    HubCredentialStore& credentialStore;
    juce::CriticalSection requestLock;
    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;
    std::atomic<bool> cancelFlag { false };

    juce::String endpoint;
    std::atomic<int> deadlineMs { requestTimeoutMs };

    HubWorkerThreads testWorkers { "ZEVRA Hub OpenAI test" };   // last: stopped (and joined) before the rest goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubOpenAiClient)
};
