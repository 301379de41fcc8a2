// The sample server's stand-in for the OpenAI Responses endpoint, as the hub's own client and a
// bare HTTP client see it: what the demo's key test talks to when there is no internet.

#include <gtest/gtest.h>

#include "SampleHttpServer.h"
#include "SampleOpenAiResponses.h"
#include "ai/AiTestSupport.h"
#include "ai/HubOpenAiClient.h"

namespace
{
    /** Sends one raw request and returns the status line's code and the body. */
    std::pair<int, juce::String> rawRequest (int port, const juce::String& request)
    {
        juce::StreamingSocket socket;

        // A failed connect returns -1 and an empty body. No case expects that status, so a server
        // that is not listening fails the status check.
        if (! socket.connect ("127.0.0.1", port, 5000))
            return { -1, {} };

        // The whole request, body included, goes out in one write. Requests that announce more
        // body than they carry depend on the server giving up while waiting.
        socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
        juce::MemoryOutputStream received;
        char buffer[4096];

        // Longer than the server's own 5-second wait for a body that never comes.
        while (socket.waitUntilReady (true, 15000) == 1)
        {
            // A non-blocking read, repeated until the peer closes (a read of 0 or less) or 15
            // seconds pass with nothing to read.
            const auto got = socket.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                break;

            received.write (buffer, (size_t) got);
        }

        // The status code is the number after the first space, so "HTTP/1.1 401 Unauthorized"
        // gives 401. The body is everything after the first blank line. If nothing came back, the
        // text is empty, which gives 0 and an empty body.
        const auto text = received.toString();
        return { text.fromFirstOccurrenceOf (" ", false, false).getIntValue(),
                 text.fromFirstOccurrenceOf ("\r\n\r\n", false, false) };
    }

    juce::String post (const juce::String& headers, const juce::String& body)
    {
        // Each header the caller passes must end in CRLF. Content-Length counts UTF-8 bytes, not
        // characters, so it stays right for non-ASCII bodies.
        return "POST /v1/responses HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers
             + "Content-Length: " + juce::String ((int) body.getNumBytesAsUTF8()) + "\r\n\r\n" + body;
    }
}

TEST (SampleOpenAiEndpoint, TheHubsClientGetsTheFixedAnswerOrARefusal)
{
    SampleHttpServer server;
    // The server is asked for port 0, so the tests read the real address back through getBaseUrl
    // and getPort.
    ASSERT_TRUE (server.start (0));
    server.publishSamples();

    FakeCredentialStore store;
    HubOpenAiClient client (store);
    ASSERT_TRUE (client.setEndpoint (server.getBaseUrl() + sampleOpenAi::responsesPath));

    struct Case { const char* key; bool ok; juce::String text; HubOpenAiClient::ErrorClass errorClass; int status; };
    // The table pins the server's key rule as the client sees it. Keys beginning "sk-bad" are
    // refused with 401. "sk-ba" is too short to match that prefix and is answered, and a key
    // without any "sk-" prefix is answered too.
    const Case cases[] = {
        { "sk-demo-Vb8Nm2Qw", true, "OK", HubOpenAiClient::ErrorClass::none, 200 },
        { "any_key.without-prefix", true, "OK", HubOpenAiClient::ErrorClass::none, 200 },
        { "sk-bad", false, {}, HubOpenAiClient::ErrorClass::invalidKey, 401 },
        { "sk-bad-Xc3Vb7Nm", false, {}, HubOpenAiClient::ErrorClass::invalidKey, 401 },
        { "sk-ba", true, "OK", HubOpenAiClient::ErrorClass::none, 200 },
    };

    for (const auto& c : cases)
    {
        const juce::MemoryBlock key (c.key, std::strlen (c.key));
        // Each completion runs off the message thread, and the key goes in as a pointer to its raw
        // bytes.
        const auto result = runOffMessageThread ([&] { return client.completeWithKey ("Reply with OK.", 128, &key); });

        EXPECT_EQ (result.ok, c.ok) << c.key << ": " << result.message;
        EXPECT_EQ (result.text, c.text) << c.key;
        EXPECT_EQ (result.errorClass, c.errorClass) << c.key;
        EXPECT_EQ (result.httpStatus, c.status) << c.key;

        // Every refusal carries the same fixed message, which contains nothing of the key.
        if (! c.ok)
            EXPECT_EQ (result.message, "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings.");
    }

    // Five cases and exactly five requests: the client made one request per call, with no retries
    // after a refusal.
    EXPECT_EQ (server.getRequestCount (sampleOpenAi::responsesPath), 5);
}

TEST (SampleOpenAiEndpoint, MalformedRequestsAreRefusedAndTheKeyIsNeverEchoed)
{
    SampleHttpServer server;
    ASSERT_TRUE (server.start (0));
    server.publishSamples();

    const juce::String key = "sk-echo-Pq9Wr4Ty";
    const juce::String goodBody = R"({"model":"gpt-5.6-terra","input":"Reply with OK.","store":false,"max_output_tokens":128})";
    const auto auth = "Authorization: Bearer " + key + "\r\n";

    struct Case { const char* name; juce::String request; int status; const char* bodyHas; };
    // 500 announced bytes against the two sent makes the server wait for a body that never comes.
    // 2000000 is past 1 MiB (1048576), which is refused. An empty bodyHas is contained in any
    // body, so those cases check only the status.
    const Case cases[] = {
        { "accepted", post (auth, goodBody), 200, "\"output_text\"" },
        { "lower-case header and scheme", post ("authorization: bearer " + key + "\r\n", goodBody), 200, "\"OK\"" },
        { "no key", post ({}, goodBody), 401, "missing_api_key" },
        { "an empty bearer", post ("Authorization: Bearer \r\n", goodBody), 401, "missing_api_key" },
        { "another scheme", post ("Authorization: Basic " + key + "\r\n", goodBody), 401, "missing_api_key" },
        { "a refused key", post ("Authorization: Bearer sk-bad-" + key + "\r\n", goodBody), 401, "invalid_api_key" },
        { "not JSON", post (auth, "Reply with OK."), 400, "invalid_request" },
        { "a JSON array", post (auth, "[1,2]"), 400, "invalid_request" },
        { "no input", post (auth, R"({"model":"gpt-5.6-terra"})"), 400, "invalid_request" },
        { "a body shorter than announced", "POST /v1/responses HTTP/1.1\r\n" + auth + "Content-Length: 500\r\n\r\n{}", 400, "" },
        { "a body over 1 MiB announced", "POST /v1/responses HTTP/1.1\r\n" + auth + "Content-Length: 2000000\r\n\r\n", 400, "" },
        { "GET", "GET /v1/responses HTTP/1.1\r\n" + auth + "\r\n", 405, "" },
    };

    for (const auto& c : cases)
    {
        const auto [status, body] = rawRequest (server.getPort(), c.request);
        EXPECT_EQ (status, c.status) << c.name;
        EXPECT_TRUE (body.contains (c.bodyHas)) << c.name << ": " << body;
        EXPECT_FALSE (body.contains ("Pq9Wr4Ty")) << c.name << ": the answer repeats the key";
    }
}

TEST (SampleOpenAiEndpoint, AnswersAfterAHundredContinue)
{
    SampleHttpServer server;
    ASSERT_TRUE (server.start (0));
    server.publishSamples();

    // A raw socket, so the interim response and the final one can be read apart.
    juce::StreamingSocket socket;
    ASSERT_TRUE (socket.connect ("127.0.0.1", server.getPort(), 5000));
    const juce::String body = R"({"model":"m","input":"Reply with OK."})";
    const juce::String head = "POST /v1/responses HTTP/1.1\r\nAuthorization: Bearer sk-x\r\nExpect: 100-continue\r\n"
                              "Content-Length: " + juce::String ((int) body.length()) + "\r\n\r\n";
    socket.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());

    // The buffer starts zeroed, and each read leaves its last byte free, so the text stays
    // NUL-terminated for the String constructor.
    char buffer[256] = {};
    // The interim response must arrive within 5 seconds and before any of the body is sent.
    ASSERT_EQ (socket.waitUntilReady (true, 5000), 1);
    const auto got = socket.read (buffer, (int) sizeof (buffer) - 1, false);
    ASSERT_GT (got, 0);
    EXPECT_TRUE (juce::String (buffer).startsWith ("HTTP/1.1 100 Continue")) << buffer;

    socket.write (body.toRawUTF8(), (int) body.getNumBytesAsUTF8());
    juce::MemoryOutputStream rest;
    while (socket.waitUntilReady (true, 5000) == 1)
    {
        // The buffer is reused, but only n bytes are copied out, so stale bytes from the interim
        // response do not leak into rest.
        const auto n = socket.read (buffer, (int) sizeof (buffer) - 1, false);
        if (n <= 0)
            break;
        rest.write (buffer, (size_t) n);
    }

    // The final response must start rest. The first read therefore took the whole interim response
    // and none of the final one.
    EXPECT_TRUE (rest.toString().startsWith ("HTTP/1.1 200 OK")) << rest.toString();
}
