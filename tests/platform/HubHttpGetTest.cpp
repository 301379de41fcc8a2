// One GET against loopback servers: what arrives (status, headers, body, how it ended) for whole
// files, ranges, redirects, errors and lines that break off or fall silent, and a cancel from
// another thread that ends any wait at once.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "SampleHttpServer.h"
#include "platform/HubHttpGet.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
    using Ending = HubHttpGet::Ending;

    // Turns an Ending into text, so an EXPECT_STREQ failure shows a readable name rather than a
    // number; "?" covers a value outside the four listed.
    const char* nameOf (Ending ending)
    {
        switch (ending)
        {
            case Ending::complete:  return "complete";
            case Ending::cancelled: return "cancelled";
            case Ending::stopped:   return "stopped";
            case Ending::brokenOff: return "broken off";
        }

        return "?";
    }

    // A seeded Random fills the block with the same bytes on every run, so a failing comparison
    // repeats the same way.
    juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random (seed).fillBitsRandomly (block.getData(), size);
        return block;
    }

    // Copies the bytes from offset from to the end. For from 1000000 this is the body expected for
    // "Range: bytes=1000000-". from must not exceed the size.
    juce::MemoryBlock tailOf (const juce::MemoryBlock& bytes, size_t from)
    {
        return { static_cast<const char*> (bytes.getData()) + from, bytes.getSize() - from };
    }

    /** Everything one run() delivered. */
    struct Delivered
    {
        HubHttpGet::Result result;
        // Counts onAnswer calls, so a case can check that the answer came exactly once; answer
        // holds the last one delivered.
        int answers = 0;
        HubHttpGet::Answer answer;
        juce::MemoryBlock body;
        double seconds = 0.0;
    };

    // One value sets both the connect and the stall time-out. Cases pass 400 ms to reach a stall
    // quickly, or 60000 ms where only a cancel may end the wait.
    HubHttpGet::Request requestFor (const juce::String& address, int stallTimeoutMs = 10000,
                                    juce::StringArray extraHeaders = {})
    {
        HubHttpGet::Request request;
        request.address = address;
        request.extraHeaders = std::move (extraHeaders);
        request.connectTimeoutMs = stallTimeoutMs;
        request.stallTimeoutMs = stallTimeoutMs;
        return request;
    }

    // Both callbacks return true, so the transfer is never stopped by the caller. run() is timed
    // with the high-resolution counter so stall cases can be held to a few seconds.
    Delivered fetch (const HubHttpGet::Request& request, HubHttpGet& get)
    {
        Delivered delivered;
        get.onAnswer = [&delivered] (const HubHttpGet::Answer& answer)
        {
            ++delivered.answers;
            delivered.answer = answer;
            return true;
        };
        get.onBody = [&delivered] (const char* data, size_t size)
        {
            delivered.body.append (data, size);
            return true;
        };

        const auto started = juce::Time::getMillisecondCounterHiRes();
        delivered.result = get.run (request);
        delivered.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        return delivered;
    }

    // A fresh HubHttpGet for each fetch, so callbacks set here are never shared with another
    // fetch.
    Delivered fetch (const HubHttpGet::Request& request)
    {
        HubHttpGet get;
        return fetch (request, get);
    }

    // A plain-text "moved" response with a Location header; the status comes from the caller (301,
    // 302 and 307 below).
    LoopbackHttpServer::Response redirectTo (int status, const juce::String& location)
    {
        auto response = LoopbackHttpServer::Response::text (status, "moved");
        response.headers.push_back ({ "Location", location });
        return response;
    }

    class HubHttpGetTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // An ASSERT failure in SetUp keeps the test body from running, so no case runs against
            // a server that is not listening.
            ASSERT_TRUE (sample.start()) << "the sample server could not listen";
            ASSERT_TRUE (loopback.isRunning()) << "the loopback server could not listen";
            sample.setBytes ("/file.bin", bytes);
        }

        // 3 * 1024 * 1024 + 17 = 3145745 bytes, built before SetUp serves them as /file.bin.
        const juce::MemoryBlock bytes = randomBytes (3 * 1024 * 1024 + 17, 25);
        SampleHttpServer sample;
        LoopbackHttpServer loopback;
    };
}

TEST_F (HubHttpGetTest, DeliversTheFinalAnswerAndItsBodyOrSaysWhereItEnded)
{
    const auto size = (juce::int64) bytes.getSize();
    const auto fileUrl = sample.getBaseUrl() + "/file.bin";
    // The ETag is fetched first because the If-Range cases must quote exactly the value the server
    // gives.
    const auto etag = fetch (requestFor (fileUrl)).answer.headers["ETag"];
    ASSERT_TRUE (etag.isNotEmpty()) << "the sample server gives every file a strong ETag";

    loopback.setRoute ("GET", "/one-hop", redirectTo (302, fileUrl));
    loopback.setRoute ("GET", "/two-hops", redirectTo (301, loopback.getUrl ("/one-hop")));
    loopback.setRoute ("GET", "/loop", redirectTo (307, loopback.getUrl ("/loop")));
    loopback.setRoute ("GET", "/missing", LoopbackHttpServer::Response::text (404, "no such file"));
    loopback.setRoute ("GET", "/unavailable", LoopbackHttpServer::Response::text (503, "busy"));
    loopback.setRoute ("GET", "/dropped", LoopbackHttpServer::Response::dropped());
    loopback.setRoute ("GET", "/silent", LoopbackHttpServer::Response::never());

    auto cut = LoopbackHttpServer::Response::text (200, juce::String::repeatedString ("x", 100000));
    // The answer announces 100000 bytes but the connection closes after 40000, so the case expects
    // brokenOff, Content-Length 100000 and exactly 40000 body bytes.
    cut.closeAfterBodyBytes = 40000;
    loopback.setRoute ("GET", "/cut", cut);

    auto stalls = LoopbackHttpServer::Response::text (200, juce::String::repeatedString ("y", 100000));
    // The first 30000-byte chunk arrives and then nothing for 60 s. With a 400 ms stall time-out,
    // the fetch must end broken off after those 30000 bytes.
    stalls.chunkBytes = 30000;
    stalls.delayBetweenChunksMs = 60000;
    loopback.setRoute ("GET", "/stalls", stalls);

    auto unannounced = LoopbackHttpServer::Response::text (200, juce::String::repeatedString ("z", 70000));
    // With no Content-Length, contentLength is expected to be -1, and the body is read until the
    // connection closes, 70000 bytes.
    unannounced.sendContentLength = false;
    loopback.setRoute ("GET", "/unannounced", unannounced);

    // A port where connections are refused, so that case expects no answer and zero body bytes.
    const auto refused = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/file.bin";

    struct Case
    {
        const char* name;
        HubHttpGet::Request request;
        Ending ending;
        bool answered;
        int status;
        juce::int64 contentLength;          // -2: not checked
        juce::MemoryBlock body;             // checked when expectBody
        bool expectBody;
        juce::int64 bodyBytes = -1;         // >= 0: exactly this many body bytes
        const char* header = "";            // a header the answer must carry ...
        juce::String headerValue = {};      // ... with this value
        bool endsByStallTimeOut = false;
    };

    // The Windows transfer leaves silence to WinINet's own receive time-out, which Wine does not
    // apply to a read that is waiting.
    const auto stallsAreTimed = ! TestEnvironment::isRunningUnderWine();

    // For the range case, size is 3145745, so Content-Range must read "bytes
    // 1000000-3145744/3145745" and the length must be 2145745. With a mismatching If-Range, the
    // whole file comes back with 200. The endless loop leaves the last 307 as the answer.
    const Case cases[] = {
        { "whole file", requestFor (fileUrl), Ending::complete, true, 200, size, bytes, true, -1, "ETag", etag },
        { "range from the middle", requestFor (fileUrl, 10000, { "Range: bytes=1000000-", "If-Range: " + etag }),
          Ending::complete, true, 206, size - 1000000, tailOf (bytes, 1000000), true, -1,
          "Content-Range", "bytes 1000000-" + juce::String (size - 1) + "/" + juce::String (size) },
        { "range for another version of the file: the whole file",
          requestFor (fileUrl, 10000, { "Range: bytes=1000000-", "If-Range: \"another\"" }),
          Ending::complete, true, 200, size, bytes, true },
        { "redirect followed", requestFor (loopback.getUrl ("/one-hop")), Ending::complete, true, 200, size, bytes, true },
        { "two redirects followed", requestFor (loopback.getUrl ("/two-hops")), Ending::complete, true, 200, size, bytes, true },
        { "endless redirects: the last one is the answer", requestFor (loopback.getUrl ("/loop")),
          Ending::complete, true, 307, -2, {}, false, -1, "Location", loopback.getUrl ("/loop") },
        { "404 with its body", requestFor (loopback.getUrl ("/missing")), Ending::complete, true, 404, 12,
          { "no such file", 12 }, true },
        { "503 with its body", requestFor (loopback.getUrl ("/unavailable")), Ending::complete, true, 503, 4, { "busy", 4 }, true },
        { "body of unannounced length", requestFor (loopback.getUrl ("/unannounced")), Ending::complete, true, 200, -1,
          {}, false, 70000 },
        { "body cut off", requestFor (loopback.getUrl ("/cut")), Ending::brokenOff, true, 200, 100000, {}, false, 40000 },
        { "body falls silent: stall time-out", requestFor (loopback.getUrl ("/stalls"), 400), Ending::brokenOff, true, 200,
          100000, {}, false, 30000, "", {}, true },
        { "no answer at all: stall time-out", requestFor (loopback.getUrl ("/silent"), 400), Ending::brokenOff, false, 0, -2,
          {}, false, 0, "", {}, true },
        { "closed without an answer", requestFor (loopback.getUrl ("/dropped")), Ending::brokenOff, false, 0, -2, {}, false, 0 },
        { "connection refused", requestFor (refused), Ending::brokenOff, false, 0, -2, {}, false, 0 },
    };

    for (const auto& c : cases)
    {
        // Cases that end by stall time-out are reported as skipped under Wine rather than failed.
        if (c.endsByStallTimeOut && ! stallsAreTimed)
        {
            std::cout << "[ skipped  ] " << c.name << ": Wine does not time out a waiting WinINet read" << std::endl;
            continue;
        }

        const auto got = fetch (c.request);

        EXPECT_STREQ (nameOf (got.result.ending), nameOf (c.ending)) << c.name;
        EXPECT_EQ (got.result.answered, c.answered) << c.name;
        // answers must be 1 exactly when the case was answered and 0 otherwise, which catches an
        // answer delivered twice or without a response.
        EXPECT_EQ (got.answers, c.answered ? 1 : 0) << c.name << ": the answer comes once, before the body";
        EXPECT_EQ (got.answer.status, c.status) << c.name;

        // -2 marks a length that is not checked; -1 is a real value, meaning no length was
        // announced.
        if (c.contentLength != -2)
            EXPECT_EQ (got.answer.contentLength, c.contentLength) << c.name;

        if (c.expectBody)
            EXPECT_TRUE (got.body == c.body) << c.name << ": " << got.body.getSize() << " bytes came";

        if (c.bodyBytes >= 0)
            EXPECT_EQ ((juce::int64) got.body.getSize(), c.bodyBytes) << c.name;

        if (juce::String (c.header).isNotEmpty())
            EXPECT_EQ (got.answer.headers[c.header], c.headerValue) << c.name;

        // A stall is judged in milliseconds, not whole seconds: far below the 60 s the server waits.
        EXPECT_LT (got.seconds, 10.0) << c.name;
    }
}

TEST_F (HubHttpGetTest, CancelFromAnotherThreadEndsAnyWaitAtOnce)
{
    auto stalls = LoopbackHttpServer::Response::text (200, juce::String::repeatedString ("y", 100000));
    stalls.chunkBytes = 30000;
    stalls.delayBetweenChunksMs = 60000;
    loopback.setRoute ("GET", "/stalls", stalls);
    loopback.setRoute ("GET", "/silent", LoopbackHttpServer::Response::never());

    struct Case
    {
        const char* name;
        juce::String path;
        bool cancelBeforeRun;
        bool answered;
    };

    // One case per place where run() can block: before anything is sent, waiting for an answer
    // that never comes, and in a body that stalls after its first chunk.
    const Case cases[] = {
        { "before the request", "/stalls", true, false },
        { "waiting for the answer", "/silent", false, false },
        { "in a body that has fallen silent", "/stalls", false, true },
    };

    for (const auto& c : cases)
    {
        // The Windows transfer cancels by closing the framework's WinINet handles; Wine leaves a
        // call that is waiting for the server waiting.
        if (! c.cancelBeforeRun && TestEnvironment::isRunningUnderWine())
        {
            std::cout << "[ skipped  ] " << c.name << ": Wine does not end a waiting WinINet call when its handle is closed" << std::endl;
            continue;
        }

        // The count taken before this run lets the canceller wait for this run's own request, not
        // an earlier case's.
        const auto requestsBefore = loopback.getRequestCount (c.path);
        HubHttpGet get;
        std::atomic<bool> bodyStarted { false };

        // Cancelling before run() must make run() return cancelled without sending anything, which
        // the unchanged request count checks at the end.
        if (c.cancelBeforeRun)
            get.cancel();

        std::thread canceller ([&]
        {
            if (c.cancelBeforeRun)
                return;

            // Cancel once the request is waiting where the case says: the server has the
            // request, and for a body, the first bytes have come.
            loopback.waitForRequestCount (requestsBefore + 1, 10000);

            // For the body case, polls up to 1000 × 10 ms for onBody to have fired before
            // cancelling.
            for (int i = 0; i < 1000 && c.answered && ! bodyStarted.load(); ++i)
                juce::Thread::sleep (10);

            // A further 200 ms, so run() is already blocked in the wait the case names when
            // cancel() arrives.
            juce::Thread::sleep (200);
            get.cancel();
        });

        // A 60 s time-out, so within the 12 s bound below only the cancel can end the run.
        auto request = requestFor (loopback.getUrl (c.path), 60000);
        HubHttpGet::Answer answer;
        get.onAnswer = [&answer] (const HubHttpGet::Answer& a) { answer = a; return true; };
        get.onBody = [&bodyStarted] (const char*, size_t) { bodyStarted = true; return true; };

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto result = get.run (request);
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        // Joined before the checks because the canceller captures get and the case by reference.
        canceller.join();

        EXPECT_STREQ (nameOf (result.ending), nameOf (Ending::cancelled)) << c.name;
        EXPECT_EQ (result.answered, c.answered) << c.name;
        EXPECT_TRUE (get.isCancelled()) << c.name;
        EXPECT_LT (seconds, 12.0) << c.name << ": the server would have waited 60 s";

        if (c.cancelBeforeRun)
            EXPECT_EQ (loopback.getRequestCount (c.path), requestsBefore) << c.name << ": nothing may be sent";
    }
}

// Returning false from onAnswer or onBody ends the run as stopped; answered stays true in both
// cases because the answer came first.
TEST_F (HubHttpGetTest, CallerMayStopAtTheAnswerOrInTheBody)
{
    struct Case
    {
        const char* name;
        bool acceptAnswer;
        size_t stopAfterBytes;
    };

    const Case cases[] = {
        { "answer declined", false, 0 },
        { "body declined after the first bytes", true, 1 },
    };

    for (const auto& c : cases)
    {
        HubHttpGet get;
        size_t received = 0;
        get.onAnswer = [&c] (const HubHttpGet::Answer&) { return c.acceptAnswer; };
        // With stopAfterBytes 1, the first chunk of any size brings received to at least 1, so
        // onBody returns false on its first call.
        get.onBody = [&] (const char*, size_t size) { received += size; return received < c.stopAfterBytes; };

        const auto result = get.run (requestFor (sample.getBaseUrl() + "/file.bin"));

        EXPECT_STREQ (nameOf (result.ending), nameOf (Ending::stopped)) << c.name;
        EXPECT_TRUE (result.answered) << c.name;
        // Fewer bytes than the file holds shows that the transfer ended early rather than running
        // to the end.
        EXPECT_LT (received, bytes.getSize()) << c.name;

        if (! c.acceptAnswer)
            EXPECT_EQ (received, 0u) << c.name << ": no body after a declined answer";
    }
}

// A file: address has no HTTP status, so its answer carries status 0 and the file size as
// contentLength; a missing file ends broken off and unanswered.
TEST_F (HubHttpGetTest, FileAddressesAnswerWithoutAStatus)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "the Windows transfer (WinINet) does not read file: addresses";
   #else
    ScopedTempFolder folder ("http-get");
    const auto file = folder / "local.bin";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto whole = fetch (requestFor (juce::URL (file).toString (false)));
    EXPECT_STREQ (nameOf (whole.result.ending), nameOf (Ending::complete));
    EXPECT_EQ (whole.answer.status, 0);
    EXPECT_EQ (whole.answer.contentLength, (juce::int64) bytes.getSize());
    EXPECT_TRUE (whole.body == bytes);

    const auto missing = fetch (requestFor (juce::URL (folder / "missing.bin").toString (false)));
    EXPECT_STREQ (nameOf (missing.result.ending), nameOf (Ending::brokenOff));
    EXPECT_FALSE (missing.result.answered);
   #endif
}
