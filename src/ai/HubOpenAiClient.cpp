#include "ai/HubOpenAiClient.h"
#include "ai/HubCancellationDeadline.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "platform/HubPlatform.h"

#include <cstdlib>
#include <cstring>

namespace
{
    const char kDefaultEndpoint[] = "https://api.openai.com/v1/responses";

    HubOpenAiClient::Result failure (HubOpenAiClient::ErrorClass errorClass, const juce::String& message)
    {
        HubOpenAiClient::Result result;
        result.errorClass = errorClass;
        result.message = message;
        return result;
    }

    void zeroAndRelease (juce::MemoryBlock& block)
    {
        HubPlatform::secureZero (block.getData(), block.getSize());
        block.reset();
    }

    /** Zeroes the text of a string this code created itself (so nobody else shares its buffer),
        then empties it. */
    void wipeOwnedString (juce::String& text)
    {
        if (text.isNotEmpty())
            HubPlatform::secureZero (text.getCharPointer().getAddress(), text.getNumBytesAsUTF8());

        text.clear();
    }

    /** A header text that carries the key. Declared before the stream that shares its buffer,
        it is destroyed after it, so the buffer is wiped once nobody else holds it. */
    struct KeyBearingText
    {
        ~KeyBearingText() { wipeOwnedString (text); }
        juce::String text;
    };

    bool currentThreadShouldExit()
    {
        auto* thread = juce::Thread::getCurrentThread();
        return thread != nullptr && thread->threadShouldExit();
    }

    const char kNoKeyMessage[] = "No OpenAI API key is stored in ZEVRA Hub.";
    const char kInvalidKeyMessage[] = "The stored API key is invalid.";

    /** The four members of the request: the model, the prompt, no storing, the output limit. */
    juce::String makeRequestBody (const juce::String& prompt, int maxOutputTokens)
    {
        auto* body = new juce::DynamicObject();
        body->setProperty ("model", HubOpenAiClient::modelName);
        body->setProperty ("input", prompt);
        body->setProperty ("store", false);
        body->setProperty ("max_output_tokens", juce::jlimit (1, 4096, maxOutputTokens));
        return HubJsonWriter::toString (juce::var (body), false);
    }

    /** Checks the key's grammar and writes the request's headers with it into `headers`. The key
        bytes and every copy made here are wiped, whatever the outcome. */
    bool writeRequestHeaders (juce::MemoryBlock& keyBytes, juce::String& headers)
    {
        auto key = juce::String::fromUTF8 (static_cast<const char*> (keyBytes.getData()), (int) keyBytes.getSize());
        zeroAndRelease (keyBytes);

        if (! HubCredentialStore::isValidOpenAiKey (key))
        {
            wipeOwnedString (key);
            return false;
        }

        // One buffer, sized up front: growing it would free copies of the key unwiped.
        static constexpr const char* prefix = "Content-Type: application/json\r\nAuthorization: Bearer ";
        headers.preallocateBytes (std::strlen (prefix) + key.getNumBytesAsUTF8() + 8);
        headers << prefix << key << "\r\n";
        wipeOwnedString (key);
        return true;
    }

    juce::String findUpstreamRequestId (const juce::StringPairArray& responseHeaders)
    {
        for (int i = 0; i < responseHeaders.size(); ++i)
        {
            const auto name = responseHeaders.getAllKeys()[i].trim();

            if (name.equalsIgnoreCase ("x-request-id") || name.equalsIgnoreCase ("openai-request-id"))
                return responseHeaders.getAllValues()[i].trim();
        }

        return {};
    }

    /** Reads the body up to the response limit; false (and the transfer cancelled) past it. */
    bool readLimitedBody (juce::WebInputStream& stream, juce::MemoryBlock& body)
    {
        juce::HeapBlock<char> chunk (8192);

        while (! stream.isExhausted())
        {
            const auto numRead = stream.read (chunk.get(), 8192);

            if (numRead <= 0)
                break;

            if (body.getSize() + (size_t) numRead > (size_t) HubOpenAiClient::maxResponseBytes)
            {
                stream.cancel();
                return false;
            }

            body.append (chunk.get(), (size_t) numRead);
        }

        return true;
    }

    bool isLoopbackHost (juce::String host)
    {
        host = host.toLowerCase();

        if (host == "localhost" || host == "[::1]")
            return true;

        const auto parts = juce::StringArray::fromTokens (host, ".", "");

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }
}

//==============================================================================
HubOpenAiClient::HubOpenAiClient (HubCredentialStore& store)
    : credentialStore (store), endpoint (kDefaultEndpoint)
{
    if (const auto* overrideUrl = std::getenv (endpointEnvironmentVariable))
        setEndpoint (juce::String::fromUTF8 (overrideUrl));
}

juce::String HubOpenAiClient::getDefaultEndpoint()
{
    return kDefaultEndpoint;
}

bool HubOpenAiClient::isAcceptableEndpoint (const juce::String& url)
{
    if (url == kDefaultEndpoint)
        return true;

    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();

    if ((scheme != "http" && scheme != "https") || ! url.contains ("://"))
        return false;

    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false);

    if (authority.isEmpty() || authority.containsAnyOf ("@?#\\ \t\r\n"))
        return false;

    juce::String host = authority, port;

    if (authority.startsWithChar ('['))
    {
        host = authority.upToFirstOccurrenceOf ("]", true, false);
        port = authority.fromFirstOccurrenceOf ("]", false, false);
    }
    else if (authority.containsChar (':'))
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        port = authority.fromFirstOccurrenceOf (":", true, false);
    }

    if (port.isNotEmpty())
    {
        const auto digits = port.substring (1);

        if (! port.startsWithChar (':') || digits.isEmpty() || digits.length() > 5
            || ! digits.containsOnly ("0123456789") || digits.getIntValue() > 65535)
            return false;
    }

    return isLoopbackHost (host);
}

bool HubOpenAiClient::setEndpoint (const juce::String& url)
{
    if (! isAcceptableEndpoint (url))
        return false;

    const juce::ScopedLock sl (streamLock);
    endpoint = url;
    return true;
}

juce::String HubOpenAiClient::getEndpoint() const
{
    const juce::ScopedLock sl (streamLock);
    return endpoint;
}

void HubOpenAiClient::setRequestTimeoutForTesting (int milliseconds)
{
    deadlineMs = milliseconds;
}

//==============================================================================
HubOpenAiClient::Result HubOpenAiClient::complete (const juce::String& prompt, int maxOutputTokens)
{
    return completeWithKey (prompt, maxOutputTokens, nullptr);
}

HubOpenAiClient::Result HubOpenAiClient::completeWithKey (const juce::String& prompt, int maxOutputTokens,
                                                          const juce::MemoryBlock* keyOverride)
{
    const juce::ScopedLock requestScope (requestLock);

    if (juce::MessageManager::existsAndIsCurrentThread())
        return failure (ErrorClass::internal, "The AI request must run on a Hub worker thread.");

    const auto promptBytes = prompt.getNumBytesAsUTF8();

    if (promptBytes == 0 || promptBytes > (size_t) maxPromptBytes)
        return failure (ErrorClass::badRequest, "The AI request is empty or exceeds the 256 KB limit.");

    cancelFlag = false;

    HubCancellationDeadline deadline (deadlineMs.load(), [this]
    {
        cancelFlag = true;
        cancelActiveStream();
    });

    deadline.start();
    auto result = performRequest (prompt, maxOutputTokens, keyOverride);
    deadline.finish();

    if (deadline.expired)
        return failure (ErrorClass::timeout, "The OpenAI request timed out. Try again.");

    return result;
}

void HubOpenAiClient::cancel()
{
    cancelFlag = true;
    cancelActiveStream();
}

void HubOpenAiClient::cancelActiveStream()
{
    // The framework's transfer notices the cancel under its own lock while it connects or waits
    // for data, which is where a request spends its time. Only a cancel that lands between two
    // body reads meets the framework's unlocked test of its connection handle at the start of the
    // next read: that test reads either the old or the cleared handle, and either way the read
    // stops at the framework's locked check right after, so the request ends as a cut-off body.
    const juce::ScopedLock sl (streamLock);

    if (activeStream != nullptr)
        activeStream->cancel();
}

HubOpenAiClient::Result HubOpenAiClient::performRequest (const juce::String& prompt, int maxOutputTokens,
                                                         const juce::MemoryBlock* keyOverride)
{
    juce::MemoryBlock keyBytes;

    if (const auto keyProblem = fetchKey (keyOverride, keyBytes); keyProblem != ErrorClass::none)
        return failure (keyProblem, keyProblem == ErrorClass::missingKey ? kNoKeyMessage : kInvalidKeyMessage);

    // Declared before the stream that shares its buffer, it is wiped after the stream is gone.
    KeyBearingText headers;

    if (! writeRequestHeaders (keyBytes, headers.text))
        return failure (ErrorClass::invalidKey, kInvalidKeyMessage);

    juce::WebInputStream stream (juce::URL (getEndpoint()).withPOSTData (makeRequestBody (prompt, maxOutputTokens)), true);

    // JUCE applies this one time-out to the connection and to every later wait for data (curl's
    // low-speed limit, WinINet's receive time-outs). Kept at 12 s, a server that accepts and then
    // stays silent or trickles would end as "network" before the request deadline could report
    // "timeout": the limit is therefore never shorter than the deadline plus a margin.
    stream.withConnectionTimeout (juce::jmax (connectTimeoutMs, deadlineMs.load() + 5000))
          .withNumRedirectsToFollow (0)
          .withExtraHeaders (headers.text);

    const auto exchange = runExchange (stream);

    if (exchange.tooLarge)
    {
        Result result;
        result.upstreamRequestId = exchange.upstreamRequestId;
        result.httpStatus = exchange.status;
        result.errorClass = ErrorClass::responseTooLarge;
        result.message = "The OpenAI response exceeded the 384 KB safety limit.";
        return result;
    }

    return interpretResponse (exchange.status, exchange.body, exchange.obtained, exchange.upstreamRequestId);
}

HubOpenAiClient::ErrorClass HubOpenAiClient::fetchKey (const juce::MemoryBlock* keyOverride, juce::MemoryBlock& keyBytes)
{
    if (keyOverride != nullptr)
    {
        keyBytes.append (keyOverride->getData(), keyOverride->getSize());
    }
    else
    {
        juce::String storeError;

        // The deadline has only just started: the key's look-up gets no longer than it.
        const HubCredentialStore::ScopedTimeLimit lookUpWithinTheDeadline (deadlineMs.load());

        if (! credentialStore.loadOpenAiKey (keyBytes, storeError))
        {
            zeroAndRelease (keyBytes);
            return ErrorClass::missingKey;
        }
    }

    if (keyBytes.getSize() == 0 || keyBytes.getSize() > HubCredentialStore::maxKeyBytes)
    {
        zeroAndRelease (keyBytes);
        return ErrorClass::invalidKey;
    }

    return ErrorClass::none;
}

HubOpenAiClient::Exchange HubOpenAiClient::runExchange (juce::WebInputStream& stream)
{
    {
        const juce::ScopedLock sl (streamLock);
        activeStream = &stream;

        // Checked under the stream lock that every cancel takes too: a request is either
        // registered before a cancel (and cut short by it) or sees the cancel here. A key-test
        // job being stopped has been asked to exit before its stop hook cancels.
        if (cancelFlag || currentThreadShouldExit())
            stream.cancel();
    }

    Exchange exchange;
    exchange.obtained = stream.connect (nullptr);
    exchange.status = stream.getStatusCode();

    if (exchange.obtained)
    {
        exchange.upstreamRequestId = findUpstreamRequestId (stream.getResponseHeaders());
        exchange.tooLarge = ! readLimitedBody (stream, exchange.body);
    }

    {
        const juce::ScopedLock sl (streamLock);
        activeStream = nullptr;
    }

    return exchange;
}

HubOpenAiClient::Result HubOpenAiClient::interpretResponse (int httpStatus, const juce::MemoryBlock& body,
                                                            bool responseObtained, const juce::String& upstreamRequestId)
{
    // Bytes that are not UTF-8 make the body unreadable: no string operation ever sees them.
    const auto text = HubJsonReader::toText (body);

    if (! responseObtained || httpStatus < 200 || httpStatus > 299)
        return classifyFailure (httpStatus, text, responseObtained, upstreamRequestId);

    Result result;
    result.upstreamRequestId = upstreamRequestId;
    result.httpStatus = httpStatus;
    result.text = extractOutputText (text);
    result.ok = result.text.isNotEmpty();

    if (! result.ok)
    {
        result.errorClass = ErrorClass::invalidResponse;
        result.message = "OpenAI returned an empty or unsupported response.";
    }

    return result;
}

//==============================================================================
void HubOpenAiClient::testStoredKeyAsync (Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    dispatchTestAsync ({}, false, std::move (callback));
}

void HubOpenAiClient::testEnteredKeyAsync (juce::String key, Callback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::MemoryBlock keyBytes;
    const auto numBytes = key.getNumBytesAsUTF8();

    if (numBytes > 0)
        keyBytes.append (key.toRawUTF8(), numBytes);

    // The caller may share this buffer (a text editor's content): drop the reference, do not wipe.
    key.clear();
    dispatchTestAsync (std::move (keyBytes), true, std::move (callback));
}

void HubOpenAiClient::dispatchTestAsync (juce::MemoryBlock keyBytes, bool useKeyBytes, Callback callback)
{
    // A newer test replaces the one in flight: that one is cut short and reports its
    // cancellation; the request lock makes the new one wait until it has ended.
    cancelFlag = true;
    cancelActiveStream();

    struct TestJob
    {
        HubOpenAiClient* client = nullptr;                // valid: the destructor joins the job
        std::shared_ptr<const std::atomic<bool>> alive;   // read on the message thread only
        juce::MemoryBlock keyBytes;
        bool useKeyBytes = false;
        Callback callback;
    };

    auto job = std::make_shared<TestJob>();
    job->client = this;
    job->alive = testWorkers.getAliveFlag();
    job->keyBytes = std::move (keyBytes);
    job->useKeyBytes = useKeyBytes;
    job->callback = std::move (callback);

    const auto launched = testWorkers.launch ([job]
    {
        // Stopping the workers (the client going) cuts the request short like a cancel.
        const HubWorkerThreads::ScopedStopHook cancelOnStop ([client = job->client] { client->cancel(); });
        Result result;

        // A client being destroyed has asked this thread to exit before it waits for it.
        if (! juce::Thread::currentThreadShouldExit())
            result = job->client->completeWithKey ("Reply with OK.", 128, job->useKeyBytes ? &job->keyBytes : nullptr);

        zeroAndRelease (job->keyBytes);

        juce::MessageManager::callAsync ([alive = job->alive, callbackToRun = job->callback, result]
        {
            if (alive->load() && callbackToRun)
                callbackToRun (result);
        });
    });

    if (! launched)
        zeroAndRelease (job->keyBytes);
}

//==============================================================================
HubOpenAiClient::Result HubOpenAiClient::classifyFailure (int httpStatus, const juce::String& body,
                                                          bool responseObtained, const juce::String& upstreamRequestId)
{
    Result result;
    result.upstreamRequestId = upstreamRequestId;
    result.httpStatus = httpStatus;

    auto set = [&result] (ErrorClass errorClass, const char* message)
    {
        result.errorClass = errorClass;
        result.message = message;
        return result;
    };

    if (! responseObtained || httpStatus == 0)
        return set (ErrorClass::network, "ZEVRA Hub could not reach OpenAI. Check your connection.");

    if (httpStatus == 401 || httpStatus == 403)
        return set (ErrorClass::invalidKey, "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings.");

    if (httpStatus == 402)
        return set (ErrorClass::billing, "The OpenAI API account has no available credit or quota.");

    if (httpStatus == 429)
    {
        const auto lower = body.toLowerCase();

        if (lower.contains ("quota") || lower.contains ("billing") || lower.contains ("insufficient"))
            return set (ErrorClass::billing, "The OpenAI API account has no available credit or quota.");

        return set (ErrorClass::rateLimited, "OpenAI rate-limited the request. Wait briefly and try again.");
    }

    if (httpStatus == 400 || httpStatus == 404 || httpStatus == 422)
        return set (ErrorClass::badRequest, "OpenAI rejected the pilot request configuration.");

    if (httpStatus < 500)
        return set (ErrorClass::internal, "The OpenAI request failed.");

    return set (ErrorClass::serviceUnavailable, "OpenAI is temporarily unavailable. Try again later.");
}

juce::String HubOpenAiClient::extractOutputText (const juce::String& body)
{
    // A body that is not strict JSON is no response of the API's.
    const auto parsed = HubJsonReader::parse (body);

    if (! HubJsonReader::isObject (parsed))
        return {};

    const auto direct = parsed.getProperty ("output_text", juce::var());

    if (! direct.isVoid() && ! direct.isObject() && ! direct.isArray())
        if (const auto text = direct.toString(); text.isNotEmpty())
            return text;

    if (const auto* output = parsed.getProperty ("output", juce::var()).getArray())
    {
        for (const auto& item : *output)
        {
            if (! HubJsonReader::isObject (item))
                continue;

            if (const auto* content = item.getProperty ("content", juce::var()).getArray())
                for (const auto& part : *content)
                    if (HubJsonReader::isObject (part) && part.getProperty ("type", juce::var()).toString() == "output_text")
                        return part.getProperty ("text", juce::var()).toString();
        }
    }

    return {};
}

juce::String HubOpenAiClient::errorClassName (ErrorClass errorClass)
{
    switch (errorClass)
    {
        case ErrorClass::none:               return "none";
        case ErrorClass::missingKey:         return "missing_key";
        case ErrorClass::invalidKey:         return "invalid_key";
        case ErrorClass::billing:            return "billing";
        case ErrorClass::rateLimited:        return "rate_limited";
        case ErrorClass::badRequest:         return "bad_request";
        case ErrorClass::serviceUnavailable: return "service_unavailable";
        case ErrorClass::timeout:            return "timeout";
        case ErrorClass::network:            return "network";
        case ErrorClass::responseTooLarge:   return "response_too_large";
        case ErrorClass::invalidResponse:    return "invalid_response";
        case ErrorClass::internal:           break;
    }

    return "internal";
}
