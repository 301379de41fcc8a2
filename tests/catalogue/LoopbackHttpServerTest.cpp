// The loopback server is the ground truth of every network test: these checks make sure a failing
// network test points at the code under test, not at the fixture.

#include <gtest/gtest.h>

#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

namespace
{
    // Outcome of one request. When no stream could be created, status stays -1, opened stays false
    // and body stays empty.
    struct Fetched
    {
        int status = -1;
        juce::String body;
        juce::StringPairArray headers;
        bool opened = false;
    };

    // Issues one request through juce::URL with the given connection time-out. A non-empty
    // postBody makes it a POST carrying that body; otherwise any query stays in the address. The
    // status code and response headers are written into the result through the pointers handed to
    // the options.
    Fetched fetch (const juce::String& address, int timeoutMs = 4000, const juce::String& postBody = {})
    {
        juce::URL url (address);

        if (postBody.isNotEmpty())
            url = url.withPOSTData (postBody);

        Fetched result;
        auto options = juce::URL::InputStreamOptions (postBody.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                                            : juce::URL::ParameterHandling::inAddress)
                           .withConnectionTimeoutMs (timeoutMs)
                           .withStatusCode (&result.status)
                           .withResponseHeaders (&result.headers);

        // The body is read only when a stream opened, so a refused or dropped connection leaves it
        // empty.
        if (auto stream = url.createInputStream (options))
        {
            result.opened = true;
            result.body = stream->readEntireStreamAsString();
        }

        return result;
    }
}

TEST (LoopbackHttpServer, ServesRoutesCountsRequestsAndFallsBackTo404)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isRunning());

    auto hello = LoopbackHttpServer::Response::text (200, "hi there");
    hello.headers.push_back ({ "X-First", "one" });
    hello.headers.push_back ({ "X-Second", "two" });
    server.setRoute ("GET", "/hello", hello);

    // The query is split off before route matching: /hello?x=1 hits the /hello route and is
    // recorded with path /hello and query x=1.
    auto ok = fetch (server.getUrl ("/hello?x=1"));
    EXPECT_EQ (ok.status, 200);
    EXPECT_EQ (ok.body, "hi there");
    EXPECT_EQ (ok.headers["Content-Type"], "text/plain; charset=utf-8") << ok.headers.getDescription();
    EXPECT_EQ (ok.headers["X-First"], "one") << ok.headers.getDescription();
    EXPECT_EQ (ok.headers["X-Second"], "two");

    // An unmatched path gets 404 but is still counted, so the total becomes 2 while /hello alone
    // counts 1.
    auto missing = fetch (server.getUrl ("/nothing"));
    EXPECT_EQ (missing.status, 404);

    EXPECT_EQ (server.getRequestCount(), 2);
    EXPECT_EQ (server.getRequestCount ("/hello"), 1);

    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/hello");
    EXPECT_EQ (requests[0].query, "x=1");
}

TEST (LoopbackHttpServer, HandlerSeesPostedBody)
{
    LoopbackHttpServer server;
    juce::String seen;

    server.setHandler ("POST", "/echo", [&seen] (const LoopbackHttpServer::Request& r)
    {
        seen = r.getBodyText();
        return LoopbackHttpServer::Response::json (201, "{\"echo\":" + juce::String (r.body.getSize()) + "}");
    });

    // Three characters repeated 2000 times make 6000 bytes, which the handler reports back in its
    // JSON reply.
    const auto big = juce::String::repeatedString ("abc", 2000); // past curl's Expect threshold
    auto result = fetch (server.getUrl ("/echo"), 4000, big);

    EXPECT_EQ (result.status, 201);
    EXPECT_EQ (result.body, "{\"echo\":6000}");
    EXPECT_EQ (seen, big);
}

TEST (LoopbackHttpServer, SlowChunkedBodyAndFileBodyArriveWhole)
{
    LoopbackHttpServer server;
    ScopedTempFolder temp;

    auto r = LoopbackHttpServer::Response::text (200, "0123456789abcdef");
    // The 16 bytes go out in six writes, five of 3 bytes and a last one of 1, with a 5 ms pause
    // between them.
    r.chunkBytes = 3;
    r.delayBetweenChunksMs = 5;
    server.setRoute ("GET", "/slow", r);

    // The value drifts with i / 251 as well as i * 7, so the pattern does not simply repeat every
    // 256 bytes, and a lost, repeated or reordered block changes the content.
    juce::MemoryBlock blob (300000);
    for (size_t i = 0; i < blob.getSize(); ++i)
        blob[i] = (char) (i * 7 + i / 251);
    const auto file = temp / "blob.bin";
    ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    server.setRoute ("GET", "/blob", LoopbackHttpServer::Response::file (file));

    EXPECT_EQ (fetch (server.getUrl ("/slow")).body, "0123456789abcdef");

    juce::MemoryBlock received;
    {
        // The binary body is read straight into a MemoryBlock rather than through fetch, which
        // would read it as a string.
        auto stream = juce::URL (server.getUrl ("/blob"))
                          .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
        ASSERT_NE (stream, nullptr);
        stream->readIntoMemoryBlock (received);
    }
    EXPECT_EQ (received, blob);
}

TEST (LoopbackHttpServer, RefusedPortAndDroppedConnectionFailQuickly)
{
    LoopbackHttpServer server;
    server.setRoute ("GET", "/drop", LoopbackHttpServer::Response::dropped());

    // The timer spans both requests. The 3000 ms limit is below fetch's default 4000 ms connection
    // time-out, so passing means neither call waited that time-out out.
    const auto start = juce::Time::getMillisecondCounter();
    auto refused = fetch ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/x");
    auto dropped = fetch (server.getUrl ("/drop"));
    const auto elapsed = juce::Time::getMillisecondCounter() - start;

    EXPECT_TRUE (refused.body.isEmpty());
    EXPECT_NE (refused.status, 200);
    EXPECT_TRUE (dropped.body.isEmpty());
    EXPECT_NE (dropped.status, 200);
    // The dropped route still counts one request, so the server read it before closing the
    // connection.
    EXPECT_EQ (server.getRequestCount ("/drop"), 1);
    EXPECT_LT (elapsed, 3000u) << "a refused or dropped connection should not wait for a time-out";
}

TEST (LoopbackHttpServer, ShutsDownWithHangingClientsAndSilentRoutes)
{
    // Held in a unique_ptr so the test can destroy the server while clients are still connected.
    auto server = std::make_unique<LoopbackHttpServer>();
    server->setRoute ("GET", "/never", LoopbackHttpServer::Response::never());

    // A client that connects and never sends a request.
    juce::StreamingSocket idle;
    ASSERT_TRUE (idle.connect ("127.0.0.1", server->getPort(), 1000));

    // A client waiting for an answer that never comes.
    std::atomic<bool> done { false };
    // The thread allows 20000 ms, far longer than the 2000 ms shutdown limit. Waiting for the
    // request count makes sure the request has reached the server before shutdown starts.
    std::thread waiting ([&] { fetch (server->getUrl ("/never"), 20000); done = true; });
    ASSERT_TRUE (server->waitForRequestCount (1, 5000));

    const auto start = juce::Time::getMillisecondCounter();
    // Destroying the server must deal with both the idle socket and the unanswered request within
    // 2000 ms.
    server.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

    // join waits for fetch to return; done confirms the thread ran to its end.
    waiting.join();
    EXPECT_TRUE (done);
}
