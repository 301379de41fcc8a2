// The OpenAI client against a loopback server shaped like the Responses API: what is sent, how
// every answer is classified, the size limits, the deadline, cancellation and key tests.

#include <gtest/gtest.h>
#include <cstdlib>

#include "ai/AiTestSupport.h"
#include "ai/HubCancellationDeadline.h"
#include "ai/HubOpenAiClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

using Response = LoopbackHttpServer::Response;
using EC = HubOpenAiClient::ErrorClass;

namespace
{
    // Every character of this key is in the accepted set, so the happy-path tests get past the
    // client's key validation.
    const juce::String kKey = "sk-test_Key.0123456789";

    // Builds a 200 body in the Responses shape, with a reasoning item placed before the message.
    // The client therefore has to search the output array for the message's output_text rather
    // than take the first item. The text is JSON-escaped, so newlines and quotes survive.
    juce::String successBody (const juce::String& text)
    {
        return R"({"id":"resp_1","object":"response","output":[{"type":"reasoning","summary":[]},)"
               R"({"type":"message","role":"assistant","content":[{"type":"output_text","text":)"
               + juce::JSON::toString (text) + R"(,"annotations":[]}]}]})";
    }

    // Wraps a JSON response with extra headers around the request-id header. An empty header name
    // leaves the request id out altogether. The default id is the one the success test expects
    // back as upstreamRequestId.
    Response answer (int status, const juce::String& body, const juce::String& requestIdHeader = "x-request-id",
                     const juce::String& requestId = "req_abc123")
    {
        auto r = Response::json (status, body);
        // Never the first header: JUCE 7.0.5 can lose the first one.
        r.headers.insert (r.headers.begin(), { "Date", "Sat, 12 Dec 2026 23:00:00 GMT" });
        // An unrelated header placed after the body headers, so the client has to pick the request
        // id out of several headers.
        r.headers.push_back ({ "openai-processing-ms", "12" });

        if (requestIdHeader.isNotEmpty())
            r.headers.push_back ({ requestIdHeader, requestId });

        return r;
    }

    // Produces the error envelope with message, type, a null param and code. An empty code is
    // written as JSON null rather than an empty string, so those cases must be classified from the
    // status, the type or the message alone.
    juce::String errorBody (const juce::String& message, const juce::String& type, const juce::String& code)
    {
        return R"({"error":{"message":)" + juce::JSON::toString (message) + R"(,"type":)" + juce::JSON::toString (type)
               + R"(,"param":null,"code":)" + (code.isEmpty() ? juce::String ("null") : juce::JSON::toString (code)) + "}}";
    }

    // Each test gets a fresh loopback server, a fake credential store holding kKey, and a client
    // aimed at the server. store is declared before client, which takes it by reference, so the
    // store is built first and destroyed last.
    struct ClientFixture : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning());
            store.setRawKey (kKey);
            // setEndpoint returns false for hosts outside the allowed set. The loopback URL must
            // pass, or the client would keep its default endpoint.
            ASSERT_TRUE (client.setEndpoint (server.getUrl ("/v1/responses")));
        }

        // complete refuses to run on the message thread, so the tests call it through
        // runOffMessageThread. The default of 2048 tokens gives the body checks a known
        // max_output_tokens.
        HubOpenAiClient::Result completeOffThread (const juce::String& prompt, int tokens = 2048)
        {
            return runOffMessageThread ([&] { return client.complete (prompt, tokens); });
        }

        LoopbackHttpServer server;
        FakeCredentialStore store;
        HubOpenAiClient client { store };
    };

    // Sets the variable, or removes it when value is nullptr. On Windows, _putenv_s with an empty
    // value removes the variable.
    void setEnvironment (const char* name, const char* value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name, value != nullptr ? value : "");
       #else
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
       #endif
    }

    // A one-line dump of every Result field for failure messages, with text cut to 80 characters.
    juce::String describe (const HubOpenAiClient::Result& r)
    {
        return "ok=" + juce::String (r.ok ? "true" : "false") + " class=" + HubOpenAiClient::errorClassName (r.errorClass)
               + " status=" + juce::String (r.httpStatus) + " message=\"" + r.message + "\" text=\"" + r.text.substring (0, 80)
               + "\" upstream=\"" + r.upstreamRequestId + "\"";
    }
}

TEST_F (ClientFixture, SendsOnePostWithTheKeyAndTheFourBodyMembersAndReturnsTheFirstOutputText)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("Hello from the model")));

    const auto result = completeOffThread ("Write a hook.\nTwo lines.");

    EXPECT_TRUE (result.ok) << describe (result);
    EXPECT_EQ (result.text, "Hello from the model");
    EXPECT_EQ (result.upstreamRequestId, "req_abc123");
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_EQ (result.errorClass, EC::none);
    EXPECT_TRUE (result.message.isEmpty());

    // Exactly one request proves that the client neither retries nor sends anything before the
    // POST.
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, "/v1/responses");
    EXPECT_EQ (request.getHeader ("Authorization"), "Bearer " + kKey);
    EXPECT_EQ (request.getHeader ("Content-Type"), "application/json");

    const auto body = juce::JSON::parse (request.getBodyText());
    auto* object = body.getDynamicObject();
    ASSERT_NE (object, nullptr) << request.getBodyText();
    const auto& props = object->getProperties();
    // Both the count and the order of the names are checked: the body has exactly these four
    // members, in this sequence.
    ASSERT_EQ (props.size(), 4);
    EXPECT_EQ (props.getName (0).toString(), "model");
    EXPECT_EQ (props.getName (1).toString(), "input");
    EXPECT_EQ (props.getName (2).toString(), "store");
    EXPECT_EQ (props.getName (3).toString(), "max_output_tokens");
    EXPECT_EQ (body["model"].toString(), "gpt-5.6-terra");
    EXPECT_EQ (body["input"].toString(), "Write a hook.\nTwo lines.");
    // store must be a JSON boolean false, not a string or a number that reads as false.
    EXPECT_TRUE (body["store"].isBool());
    EXPECT_FALSE ((bool) body["store"]);
    EXPECT_EQ ((int) body["max_output_tokens"], 2048);
}

TEST_F (ClientFixture, ClampsTheOutputTokenLimit)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("ok")));

    // Pairs of asked and sent values. Anything below 1 is sent as 1 and anything above 4096 as
    // 4096, so -5 becomes 1 and 100000 becomes 4096, while values in range pass unchanged.
    const struct { int asked, sent; } cases[] = { { 0, 1 }, { -5, 1 }, { 100000, 4096 }, { 4096, 4096 }, { 128, 128 }, { 2048, 2048 } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (completeOffThread ("x", c.asked).ok);
        // getRequests accumulates across the loop, so back() is this iteration's request.
        const auto requests = server.getRequests();
        EXPECT_EQ ((int) juce::JSON::parse (requests.back().getBodyText())["max_output_tokens"], c.sent)
            << "asked for " << c.asked;
    }
}

// 401 and 403 are key problems, and 402 is billing. A 429 is billing when the body names quota,
// whether through type and code or only in the message text in capitals, and is rate limiting
// otherwise. 400, 404 and 422 are bad requests, 500 and 503 mean the service is unavailable, and
// 405 with a non-JSON body falls to internal.
TEST_F (ClientFixture, ClassifiesEveryHttpFailure)
{
    const struct
    {
        int status;
        juce::String body;
        EC expectedClass;
        juce::String expectedMessage;
    } cases[] = {
        { 401, errorBody ("Incorrect API key provided", "invalid_request_error", "invalid_api_key"), EC::invalidKey,
          "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings." },
        { 403, errorBody ("Project does not have access", "invalid_request_error", ""), EC::invalidKey,
          "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings." },
        { 402, errorBody ("Payment required", "billing_error", ""), EC::billing,
          "The OpenAI API account has no available credit or quota." },
        { 429, errorBody ("You exceeded your current quota", "insufficient_quota", "insufficient_quota"), EC::billing,
          "The OpenAI API account has no available credit or quota." },
        { 429, errorBody ("QUOTA EXHAUSTED", "requests", ""), EC::billing,
          "The OpenAI API account has no available credit or quota." },
        { 429, errorBody ("Rate limit reached for requests", "requests", "rate_limit_exceeded"), EC::rateLimited,
          "OpenAI rate-limited the request. Wait briefly and try again." },
        { 400, errorBody ("Unsupported parameter", "invalid_request_error", ""), EC::badRequest,
          "OpenAI rejected the pilot request configuration." },
        { 404, errorBody ("The model does not exist", "invalid_request_error", "model_not_found"), EC::badRequest,
          "OpenAI rejected the pilot request configuration." },
        { 422, errorBody ("Unprocessable", "invalid_request_error", ""), EC::badRequest,
          "OpenAI rejected the pilot request configuration." },
        { 405, "method not allowed", EC::internal, "The OpenAI request failed." },
        { 500, errorBody ("The server had an error", "server_error", ""), EC::serviceUnavailable,
          "OpenAI is temporarily unavailable. Try again later." },
        { 503, "overloaded", EC::serviceUnavailable, "OpenAI is temporarily unavailable. Try again later." },
    };

    for (const auto& c : cases)
    {
        // The header name is in mixed case here, while the default is lower case, so the id must
        // be read case-insensitively. Each status gets its own id, so an id carried over from the
        // previous iteration would fail.
        server.setRoute ("POST", "/v1/responses", answer (c.status, c.body, "X-Request-ID", "req_" + juce::String (c.status)));
        const auto result = completeOffThread ("hello");

        EXPECT_FALSE (result.ok) << c.status;
        EXPECT_EQ (result.errorClass, c.expectedClass) << "status " << c.status << ": " << describe (result);
        EXPECT_EQ (result.message, c.expectedMessage) << "status " << c.status;
        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.upstreamRequestId, "req_" + juce::String (c.status));
        EXPECT_TRUE (result.text.isEmpty());
    }
}

TEST_F (ClientFixture, DoesNotFollowARedirect)
{
    auto redirect = answer (302, "");
    redirect.headers.push_back ({ "Location", server.getUrl ("/elsewhere") });
    server.setRoute ("POST", "/v1/responses", redirect);
    // This route answers with success, so a followed redirect would show up both as ok and in the
    // count checked below.
    server.setRoute ("", "/elsewhere", answer (200, successBody ("should never be fetched")));

    const auto result = completeOffThread ("hello");

    // A 3xx answer is reported as internal, with its status kept.
    EXPECT_EQ (result.errorClass, EC::internal) << describe (result);
    EXPECT_EQ (result.message, "The OpenAI request failed.");
    EXPECT_EQ (result.httpStatus, 302);
    EXPECT_EQ (server.getRequestCount ("/elsewhere"), 0);
}

TEST_F (ClientFixture, ReadsTheOutputTextInEitherShapeAndRefusesEmptyOrForeignBodies)
{
    // A non-empty top-level output_text is used directly. An empty one falls through to the output
    // array, where the refusal item is skipped and the first output_text wins over the second. An
    // empty text, an empty array, a top-level array, non-JSON, 100000 nested brackets and an empty
    // body are all refused.
    const struct { juce::String body; bool ok; juce::String text; } cases[] = {
        { R"({"output_text":"top level"})", true, "top level" },
        { R"({"output_text":"","output":[{"type":"message","content":[{"type":"refusal","refusal":"no"},{"type":"output_text","text":"first"},{"type":"output_text","text":"second"}]}]})", true, "first" },
        { R"({"output":[{"type":"message","content":[{"type":"output_text","text":""}]}]})", false, "" },
        { R"({"output":[]})", false, "" },
        { R"([{"output_text":"an array is not a response"}])", false, "" },
        { "this is not JSON", false, "" },
        { "{\"output\":" + juce::String::repeatedString ("[", 100000) + "}", false, "" },
        { "", false, "" },
    };

    for (const auto& c : cases)
    {
        // A third spelling of the request-id header, with spaces around the value. The id must be
        // found and trimmed even when the body is refused.
        server.setRoute ("POST", "/v1/responses", answer (200, c.body, "openai-request-id", "  req_spaced  "));
        const auto result = completeOffThread ("hello");

        EXPECT_EQ (result.ok, c.ok) << c.body << " -> " << describe (result);
        EXPECT_EQ (result.text, c.text) << c.body;
        EXPECT_EQ (result.upstreamRequestId, "req_spaced") << "openai-request-id, trimmed";
        EXPECT_EQ (result.httpStatus, 200);

        if (! c.ok)
        {
            EXPECT_EQ (result.errorClass, EC::invalidResponse);
            EXPECT_EQ (result.message, "OpenAI returned an empty or unsupported response.");
        }
    }
}

TEST_F (ClientFixture, AcceptsA384KiBBodyAndStopsReadingPastIt)
{
    const auto limit = HubOpenAiClient::maxResponseBytes;
    const auto json = successBody ("big");

    // Pads the same JSON with trailing spaces to an exact UTF-8 byte count: padded (limit) is
    // exactly maxResponseBytes bytes, and padded (limit + 1) is one byte over. Trailing spaces
    // keep the JSON valid, so only the size decides the outcome.
    auto padded = [&] (int size) { return json + juce::String::repeatedString (" ", size - (int) json.getNumBytesAsUTF8()); };

    server.setRoute ("POST", "/v1/responses", answer (200, padded (limit)));
    const auto atLimit = completeOffThread ("hello");
    EXPECT_TRUE (atLimit.ok) << describe (atLimit);
    EXPECT_EQ (atLimit.text, "big");

    server.setRoute ("POST", "/v1/responses", answer (200, padded (limit + 1)));
    const auto over = completeOffThread ("hello");
    EXPECT_EQ (over.errorClass, EC::responseTooLarge) << describe (over);
    EXPECT_EQ (over.message, "The OpenAI response exceeded the 384 KB safety limit.");
    EXPECT_EQ (over.httpStatus, 200);
    // The status and the request id are kept even when the body is refused for its size.
    EXPECT_EQ (over.upstreamRequestId, "req_abc123");

    // Twice the limit and not JSON at all, yet the result is responseTooLarge and not
    // invalidResponse, so size is judged before parsing.
    auto huge = answer (200, juce::String::repeatedString ("x", 2 * limit));
    server.setRoute ("POST", "/v1/responses", huge);
    EXPECT_EQ (completeOffThread ("hello").errorClass, EC::responseTooLarge);
}

TEST_F (ClientFixture, ChecksThePromptSizeBeforeTouchingTheKeyOrTheNetwork)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("ok")));

    // A prompt of exactly maxPromptBytes ASCII bytes is accepted and sent.
    const auto maxPrompt = juce::String::repeatedString ("a", HubOpenAiClient::maxPromptBytes);
    EXPECT_TRUE (completeOffThread (maxPrompt).ok);
    EXPECT_EQ (server.getRequestCount(), 1);

    // The refused prompts below must not raise the fake store's load count.
    const auto loadsBefore = store.loadCount.load();

    // An empty prompt, an ASCII prompt one byte over the limit, and a prompt of repeated non-ASCII
    // characters are all refused with status 0, because nothing was sent.
    for (const auto& prompt : { juce::String(), maxPrompt + "a", juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 131073) })
    {
        const auto result = completeOffThread (prompt);
        EXPECT_EQ (result.errorClass, EC::badRequest) << prompt.getNumBytesAsUTF8() << " bytes";
        EXPECT_EQ (result.message, "The AI request is empty or exceeds the 256 KB limit.");
        EXPECT_EQ (result.httpStatus, 0);
    }

    EXPECT_EQ (store.loadCount.load(), loadsBefore) << "the key is not loaded for a refused prompt";
    EXPECT_EQ (server.getRequestCount(), 1) << "nothing is sent for a refused prompt";
}

TEST_F (ClientFixture, RefusesToRunOnTheMessageThread)
{
    // Called directly on the thread running the test, not through completeOffThread, so the client
    // must refuse without sending anything.
    const auto result = client.complete ("hello", 16);

    EXPECT_EQ (result.errorClass, EC::internal);
    EXPECT_EQ (result.message, "The AI request must run on a Hub worker thread.");
    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (ClientFixture, MissingOrMalformedKeysNeverReachTheNetwork)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("ok")));

    juce::String ignored;
    store.deleteOpenAiKey (ignored);
    auto result = completeOffThread ("hello");
    EXPECT_EQ (result.errorClass, EC::missingKey);
    EXPECT_EQ (result.message, "No OpenAI API key is stored in ZEVRA Hub.") << "the store's own text is not passed on";

    // A space, a newline, a colon, and one character over 2048. setRawKey bypasses the store's own
    // check, so these exercise the client's validation of a loaded key.
    const juce::String badKeys[] = { "sk-with space", "sk-new\nline", "sk-colon:", juce::String::repeatedString ("k", 2049) };

    for (const auto& key : badKeys)
    {
        store.setRawKey (key);
        result = completeOffThread ("hello");
        EXPECT_EQ (result.errorClass, EC::invalidKey) << key.substring (0, 20);
        EXPECT_EQ (result.message, "The stored API key is invalid.");
    }

    EXPECT_EQ (server.getRequestCount(), 0);
}

TEST_F (ClientFixture, UnreachableServerIsANetworkFailure)
{
    // Nothing listens on this port, so the connection fails before any HTTP exchange.
    ASSERT_TRUE (client.setEndpoint ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/v1/responses"));

    const auto result = completeOffThread ("hello");

    EXPECT_EQ (result.errorClass, EC::network) << describe (result);
    EXPECT_EQ (result.message, "ZEVRA Hub could not reach OpenAI. Check your connection.");
    EXPECT_EQ (result.httpStatus, 0);
}

TEST_F (ClientFixture, ASilentServerOrASlowBodyTimesOutAtTheDeadline)
{
    SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS();

    client.setRequestTimeoutForTesting (1200);

    // The body is over 1000 bytes, sent 16 bytes at a time with 200 ms gaps: more than 60 chunks,
    // or over 12 s, far past the 1200 ms deadline.
    auto slow = answer (200, successBody (juce::String::repeatedString ("slow ", 200)));
    slow.chunkBytes = 16;
    slow.delayBetweenChunksMs = 200;

    // A server that never answers and one that answers too slowly must both end as timeout.
    const Response responses[] = { Response::never(), slow };

    for (const auto& response : responses)
    {
        server.setRoute ("POST", "/v1/responses", response);
        const auto start = juce::Time::getMillisecondCounter();
        const auto result = completeOffThread ("hello");
        const auto elapsed = elapsedSince (start);

        EXPECT_EQ (result.errorClass, EC::timeout) << describe (result);
        EXPECT_EQ (result.message, "The OpenAI request timed out. Try again.");
        EXPECT_TRUE (result.upstreamRequestId.isEmpty());
        EXPECT_EQ (result.httpStatus, 0);
        // The bounds bracket the 1200 ms deadline, leaving slack for counter granularity and for
        // the cancel to take effect.
        EXPECT_GE (elapsed, 1100u);
        EXPECT_LT (elapsed, 6000u) << "the deadline cancels the request";
    }

    // A deadline longer than the 12 s connection time-out: a silent server still ends as a
    // time-out at the deadline, not as a network failure when the transport gives up.
    client.setRequestTimeoutForTesting (13000);
    server.setRoute ("POST", "/v1/responses", Response::never());
    const auto start = juce::Time::getMillisecondCounter();
    const auto result = completeOffThread ("hello");
    EXPECT_EQ (HubOpenAiClient::errorClassName (result.errorClass), "timeout")
        << "expected \"The OpenAI request timed out. Try again.\", got " << describe (result);
    // Just under the 13000 ms deadline, which shows the client waited for its own deadline.
    EXPECT_GE (elapsedSince (start), 12900u);
}

TEST_F (ClientFixture, CancelStopsTheRequestInFlightButNotALaterOne)
{
    SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS();

    server.setRoute ("POST", "/v1/responses", Response::never());

    HubOpenAiClient::Result result;
    // A plain std::thread, so this thread stays free to call cancel while complete is blocked.
    std::thread worker ([&] { result = client.complete ("hello", 16); });

    // Waiting until the server holds the request makes cancel hit a request in flight rather than
    // land before it starts.
    ASSERT_TRUE (server.waitForRequestCount (1, 5000));
    const auto start = juce::Time::getMillisecondCounter();
    client.cancel();
    worker.join();

    // A cancelled request is reported as network, not timeout, and it must end within 3 s of the
    // cancel.
    EXPECT_EQ (result.errorClass, EC::network) << describe (result);
    EXPECT_LT (elapsedSince (start), 3000u);

    // A cancel that comes before a request does not stop it.
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("later")));
    // A cancel with nothing running has no lasting effect, so the next complete succeeds.
    client.cancel();
    EXPECT_TRUE (completeOffThread ("hello").ok);
}

TEST_F (ClientFixture, KeyTestsRunOnTheirOwnThreadAndReportOnTheMessageThread)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("OK")));

    bool called = false;
    bool onMessageThread = false;
    HubOpenAiClient::Result seen;

    client.testStoredKeyAsync ([&] (HubOpenAiClient::Result r)
    {
        called = true;
        onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        seen = r;
    });

    // Pumps the message loop, because the callback is delivered there.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return called; }, 10000));
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (seen.ok) << describe (seen);
    // The fake store records which thread loaded the key, proving the load ran on the key test's
    // own named worker thread.
    EXPECT_EQ (store.getLastLoadThreadName(), "ZEVRA Hub OpenAI test");

    const auto body = juce::JSON::parse (server.getRequests().back().getBodyText());
    // A key test sends a fixed prompt with a 128-token cap.
    EXPECT_EQ (body["input"].toString(), "Reply with OK.");
    EXPECT_EQ ((int) body["max_output_tokens"], 128);
}

TEST_F (ClientFixture, AnEnteredKeyIsTestedWithoutBeingStored)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("OK")));
    juce::String ignored;
    store.deleteOpenAiKey (ignored);

    bool called = false;
    HubOpenAiClient::Result seen;
    client.testEnteredKeyAsync ("sk-entered.Key_42", [&] (HubOpenAiClient::Result r) { called = true; seen = r; });

    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return called; }, 10000));
    EXPECT_TRUE (seen.ok) << describe (seen);
    EXPECT_EQ (server.getRequests().back().getHeader ("Authorization"), "Bearer sk-entered.Key_42");
    // The entered key reaches only the Authorization header: the store stays empty and is never
    // loaded.
    EXPECT_FALSE (store.hasOpenAiKey());
    EXPECT_EQ (store.loadCount.load(), 0);

    called = false;
    // An invalid entered key still reports through the callback, with the same message as an
    // invalid stored key.
    client.testEnteredKeyAsync ("sk bad key", [&] (HubOpenAiClient::Result r) { called = true; seen = r; });
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return called; }, 10000));
    EXPECT_EQ (seen.errorClass, EC::invalidKey);
    EXPECT_EQ (seen.message, "The stored API key is invalid.");
}

TEST_F (ClientFixture, ASecondKeyTestCancelsTheFirstAndBothCallbacksRun)
{
    SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS();

    std::atomic<int> served { 0 };
    server.setHandler ("POST", "/v1/responses", [&] (const LoopbackHttpServer::Request&)
    {
        // The first request hangs; the second one answers.
        return ++served == 1 ? Response::never() : answer (200, successBody ("OK"));
    });

    juce::Array<HubOpenAiClient::Result> results;
    client.testStoredKeyAsync ([&] (HubOpenAiClient::Result r) { results.add (r); });
    // The second test is started only after the first request is in flight, so it has something to
    // cancel.
    ASSERT_TRUE (server.waitForRequestCount (1, 5000));

    client.testStoredKeyAsync ([&] (HubOpenAiClient::Result r) { results.add (r); });

    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return results.size() == 2; }, 15000));
    // Results are appended in callback order. The first test's callback runs before the second's,
    // and reports its cancelled request as network.
    EXPECT_FALSE (results[0].ok);
    EXPECT_EQ (results[0].errorClass, EC::network) << describe (results[0]);
    EXPECT_TRUE (results[1].ok) << describe (results[1]);
}

TEST_F (ClientFixture, NoCallbackAfterTheClientIsGone)
{
    server.setRoute ("POST", "/v1/responses", answer (200, successBody ("OK")));

    auto ephemeral = std::make_unique<HubOpenAiClient> (store);
    ASSERT_TRUE (ephemeral->setEndpoint (server.getUrl ("/v1/responses")));

    std::atomic<bool> called { false };
    ephemeral->testStoredKeyAsync ([&] (HubOpenAiClient::Result) { called = true; });
    // Destroyed before the message loop runs, so any callback would have to arrive after the
    // client is gone.
    ephemeral.reset();

    // The timeout is the expected outcome here, so the return value is ignored.
    TestEnvironment::runMessageLoopUntil ([&] { return called.load(); }, 1500);
    EXPECT_FALSE (called.load());
}

TEST_F (ClientFixture, DestroyingTheClientDuringAKeyTestAbandonsTheRequest)
{
    SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS();

    // The server takes the request and never answers: only the destructor's cancel ends it, long
    // before the 30-second deadline would.
    server.setRoute ("POST", "/v1/responses", Response::never());

    auto ephemeral = std::make_unique<HubOpenAiClient> (store);
    ASSERT_TRUE (ephemeral->setEndpoint (server.getUrl ("/v1/responses")));

    std::atomic<bool> called { false };
    ephemeral->testStoredKeyAsync ([&] (HubOpenAiClient::Result) { called = true; });
    ASSERT_TRUE (server.waitForRequestCount (1, 5000));

    // Times the reset, which must end the hanging request instead of waiting out the deadline.
    TestEnvironment::measureDestruction ("OpenAI key test waiting for an answer", [&] { ephemeral.reset(); });
    EXPECT_EQ (server.getRequestCount(), 1) << "no request may start once the client is going";

    TestEnvironment::runMessageLoopUntil ([&] { return called.load(); }, 1500);
    EXPECT_FALSE (called.load()) << "a key test of a destroyed client must not call back";
}

TEST (HubOpenAiClientEndpoint, OnlyTheOpenAiHostOrALoopbackAddressIsAccepted)
{
    const struct { const char* url; bool accepted; } cases[] = {
        { "https://api.openai.com/v1/responses", true },
        { "http://127.0.0.1:8080/v1/responses", true },
        { "http://127.1.2.3/v1/responses", true },
        { "http://localhost:9/v1/responses", true },
        { "http://[::1]:8080/v1/responses", true },
        { "https://api.openai.com.evil.example/v1/responses", false },
        { "https://api.example.com/v1/responses", false },
        { "http://127.0.0.1@evil.example/v1/responses", false },
        { "http://127.0.0.1.evil.example/v1/responses", false },
        { "http://128.0.0.1/v1/responses", false },
        { "http://127.0.0.1:99999/v1/responses", false },
        { "ftp://127.0.0.1/v1/responses", false },
        { "127.0.0.1:8080/v1/responses", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HubOpenAiClient::isAcceptableEndpoint (c.url), c.accepted) << c.url;

    // The default endpoint is the OpenAI host, and a refused setEndpoint keeps the previous value.
    FakeCredentialStore store;
    HubOpenAiClient client (store);
    EXPECT_EQ (client.getEndpoint(), "https://api.openai.com/v1/responses");
    EXPECT_FALSE (client.setEndpoint ("https://evil.example/v1/responses"));
    EXPECT_EQ (client.getEndpoint(), "https://api.openai.com/v1/responses");
}

TEST (HubOpenAiClientEndpoint, TheEnvironmentOverrideIsHonouredOnlyForLoopback)
{
    // The variable is read when a client is constructed, so each case builds its client inside its
    // own scope.
    setEnvironment (HubOpenAiClient::endpointEnvironmentVariable, "https://evil.example/v1/responses");
    {
        FakeCredentialStore store;
        HubOpenAiClient client (store);
        EXPECT_EQ (client.getEndpoint(), "https://api.openai.com/v1/responses");
    }

    setEnvironment (HubOpenAiClient::endpointEnvironmentVariable, "http://127.0.0.1:4321/v1/responses");
    {
        FakeCredentialStore store;
        HubOpenAiClient client (store);
        EXPECT_EQ (client.getEndpoint(), "http://127.0.0.1:4321/v1/responses");
    }

    // Removes the variable so later tests in this process get the default endpoint.
    setEnvironment (HubOpenAiClient::endpointEnvironmentVariable, nullptr);
}

TEST (HubOpenAiClientStatics, ClassifyFailureAndWireNames)
{
    // With the third argument false, even status 200 classifies as network, and status 0 is
    // network too.
    const auto unreachable = HubOpenAiClient::classifyFailure (200, "", false, "");
    EXPECT_EQ (unreachable.errorClass, EC::network);
    EXPECT_EQ (HubOpenAiClient::classifyFailure (0, "", true, "").errorClass, EC::network);
    // On a 429, billing is also recognised from message text such as insufficient funds or a
    // billing hard limit.
    EXPECT_EQ (HubOpenAiClient::classifyFailure (429, "Insufficient funds", true, "").errorClass, EC::billing);
    EXPECT_EQ (HubOpenAiClient::classifyFailure (429, "billing hard limit", true, "").errorClass, EC::billing);

    const auto kept = HubOpenAiClient::classifyFailure (500, "", true, "req_9");
    EXPECT_EQ (kept.upstreamRequestId, "req_9");
    EXPECT_EQ (kept.httpStatus, 500);
    EXPECT_FALSE (kept.ok);

    // Thirteen names for indices 0 to 12; indices 11 and 12 both read internal.
    const char* names[] = { "none", "missing_key", "invalid_key", "billing", "rate_limited", "bad_request",
                            "service_unavailable", "timeout", "network", "response_too_large", "invalid_response",
                            "internal", "internal" };

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (HubOpenAiClient::errorClassName ((EC) i), names[i]) << i;

    // A default Result has class none but is not ok, so ok, and not errorClass, marks success.
    const HubOpenAiClient::Result fresh;
    EXPECT_FALSE (fresh.ok);
    EXPECT_EQ (fresh.errorClass, EC::none);
    EXPECT_EQ (fresh.httpStatus, 0);
}

TEST (HubCancellationDeadline, FiresOnItsOwnThreadOnlyWhenNotFinishedInTime)
{
    std::atomic<bool> fired { false };
    juce::String threadName;

    {
        // The callback records the name of the thread it runs on.
        HubCancellationDeadline deadline (50, [&] { threadName = juce::Thread::getCurrentThread()->getThreadName(); fired = true; });
        deadline.start();
        // 400 ms is well past the 50 ms time-out, so the callback has fired and expired is set
        // before finish.
        juce::Thread::sleep (400);
        deadline.finish();
        EXPECT_TRUE (deadline.expired.load());
    }

    EXPECT_TRUE (fired.load());
    EXPECT_EQ (threadName, "ZEVRA Hub request deadline");

    fired = false;
    {
        // A 10 s deadline finished at once: finish must return promptly, and the callback must
        // never run.
        HubCancellationDeadline deadline (10000, [&] { fired = true; });
        deadline.start();
        const auto start = juce::Time::getMillisecondCounter();
        deadline.finish();
        EXPECT_LT (elapsedSince (start), 2000u) << "finish does not wait for the time-out";
        EXPECT_FALSE (deadline.expired.load());
    }
    EXPECT_FALSE (fired.load());

    // A zero time-out is raised to 1 ms, so it still fires.
    HubCancellationDeadline immediate (0, [&] { fired = true; });
    immediate.start();
    juce::Thread::sleep (200);
    immediate.finish();
    EXPECT_TRUE (fired.load());
}
