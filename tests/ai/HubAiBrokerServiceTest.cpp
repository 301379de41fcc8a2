// The broker in-process: its descriptor and life, every operation and error reply, frames that a
// client gets wrong, connections served side by side, stopping mid-request, and what reaches the log.

#include "ai/BrokerTestSupport.h"
#include "creator/CreatorFixtures.h"
#include "ai/HubBrokerPipe.h"
#include "platform/HubPlatform.h"

#include <thread>

using Response = LoopbackHttpServer::Response;

namespace
{
    juce::StringArray memberNames (const juce::var& object)
    {
        juce::StringArray names;

        if (auto* o = object.getDynamicObject())
            for (const auto& p : o->getProperties())
                names.add (p.name.toString());

        return names;
    }

    void expectError (const HubBrokerClient::Reply& reply, const juce::String& requestId, const juce::String& code,
                      const juce::String& message, int httpStatus)
    {
        ASSERT_TRUE (reply.delivered) << reply.failure;
        EXPECT_FALSE (reply.ok) << reply.text;
        EXPECT_EQ (reply.json["requestId"].toString(), requestId) << reply.text;
        EXPECT_EQ (reply.json["error"].toString(), code) << reply.text;
        EXPECT_EQ (reply.json["message"].toString(), message) << reply.text;
        EXPECT_EQ ((int) reply.json["httpStatus"], httpStatus) << reply.text;
    }

    /** Connects to the broker with a raw connection, as a misbehaving client would. */
    struct RawConnection
    {
        explicit RawConnection (const HubBrokerClient::Descriptor& d) : descriptor (d)
        {
            auto outcome = HubBrokerPipe::ConnectOutcome::notYet;
            juce::String failure;
            connection = HubBrokerPipe::connect (descriptor.endpoint, descriptor.pid, 2000, outcome, failure);
            connected = connection != nullptr;
        }

        bool writeBytes (const void* data, int size)
        {
            return connected && connection->writeAll (data, (size_t) size, 2000);
        }

        /** Whether any reply byte arrives within the time (false also when the broker hangs up). */
        bool receivesAnything (int timeoutMs)
        {
            char byte = 0;
            return connected && connection->readExactly (&byte, 1, timeoutMs);
        }

        HubBrokerClient::Descriptor descriptor;
        std::unique_ptr<HubBrokerPipe::Connection> connection;
        bool connected = false;
    };

   #if JUCE_WINDOWS
    const juce::StringArray descriptorMembers { "version", "transport", "pipeName", "token", "pid", "startedAt" };
    const juce::String transport = "length_prefixed_named_pipe";
   #else
    const juce::StringArray descriptorMembers { "version", "transport", "pipeName", "socketPath", "token", "pid", "startedAt" };
    const juce::String transport = "length_prefixed_unix_socket";
   #endif
}

TEST_F (BrokerFixture, StartWritesAFreshDescriptorAndASecondStartChangesNothing)
{
    // The fixture must begin with no descriptor on disk, so the checks below cannot be reading a
    // file that an earlier broker left behind.
    EXPECT_FALSE (HubAiBrokerService::getDescriptorFile().exists());
    startBroker();

    EXPECT_EQ (broker->getThreadName(), "ZEVRA Hub AI broker");
    EXPECT_TRUE (broker->isThreadRunning());

    const auto file = HubAiBrokerService::getDescriptorFile();
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Runtime");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "ZEVRA Hub");

    const auto text = file.loadFileAsString();
    // The descriptor text is checked as raw text for CR LF line endings before it is parsed, since
    // parsing would hide how lines end.
    EXPECT_TRUE (text.contains ("\r\n")) << "CR LF line ends";
    const auto json = juce::JSON::parse (text);
    // memberNames keeps the stored order, so an extra member, a missing one or a reordered one all
    // fail this comparison.
    EXPECT_EQ (memberNames (json), descriptorMembers);
    EXPECT_EQ ((int) json["version"], 2);
    EXPECT_EQ (json["transport"].toString(), transport);
    EXPECT_TRUE (json["pipeName"].toString().startsWith ("zevra_hub_ai_"));
    // The pipe name is the 13-character prefix "zevra_hub_ai_" followed by 32 lowercase hex
    // digits, 45 characters in all.
    EXPECT_EQ (json["pipeName"].toString().length(), 13 + 32);
    EXPECT_TRUE (json["pipeName"].toString().substring (13).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (json["token"].toString().length(), 64);
    EXPECT_TRUE (json["token"].toString().containsOnly ("0123456789abcdef"));
    // The broker runs inside the test process, so the descriptor's pid must be this process; the
    // forged-descriptor test below shows clients relying on it.
    EXPECT_EQ ((juce::int64) json["pid"], (juce::int64) HubPlatform::getCurrentProcessId());
    EXPECT_GT (juce::Time::fromISO8601 (json["startedAt"].toString()).toMilliseconds(), 0);

    juce::String error;
    // A second start on a running broker returns true, and the unchanged token and pipe name show
    // that the descriptor was not regenerated.
    EXPECT_TRUE (broker->start (error));
    const auto again = readDescriptor();
    EXPECT_EQ (again.token, json["token"].toString());
    EXPECT_EQ (again.pipeName, json["pipeName"].toString());
}

TEST_F (BrokerFixture, StopRemovesTheDescriptorAndARestartMakesNewSecrets)
{
   #if JUCE_WINDOWS
    EXPECT_TRUE (broker->hardenPosixPipePermissions()) << "on Windows the pipe hardening does nothing and succeeds";
   #endif

    startBroker();
    const auto first = readDescriptor();

    // stop() returns only once the descriptor file is gone, the ready flag is cleared and the
    // thread has ended, so these checks can run straight after it.
    broker->stop();
    EXPECT_FALSE (HubAiBrokerService::getDescriptorFile().exists());
    EXPECT_FALSE (broker->isReady());
    EXPECT_FALSE (broker->isThreadRunning());

    startBroker();
    const auto second = readDescriptor();
    // A restart makes a new token and a new pipe name, so a client still holding the first
    // descriptor's values no longer matches the running broker.
    EXPECT_NE (second.token, first.token);
    EXPECT_NE (second.pipeName, first.pipeName);
    EXPECT_TRUE (send ("broker.health").ok);

    // Destroying the broker without calling stop() must also remove the descriptor.
    broker.reset();
    EXPECT_FALSE (HubAiBrokerService::getDescriptorFile().exists()) << "destruction stops the broker too";
}

TEST_F (BrokerFixture, HealthAndKeyStatusAnswerWithTheirPayloads)
{
    startBroker();

    // The third argument is the requestId, which the reply echoes back.
    const auto health = send ("broker.health", {}, "health-1");
    ASSERT_TRUE (health.ok) << show (health);
    // A success reply carries exactly these four members, in this order.
    EXPECT_EQ (memberNames (health.json), juce::StringArray ({ "version", "requestId", "ok", "payload" }));
    EXPECT_EQ (health.json["requestId"].toString(), "health-1");
    EXPECT_EQ (memberNames (health.json["payload"]), juce::StringArray ({ "ready", "model" }));
    EXPECT_TRUE ((bool) health.json["payload"]["ready"]);
    EXPECT_EQ (health.json["payload"]["model"].toString(), "gpt-5.6-terra");

    const auto noKey = send ("key.status", {}, "key-1");
    ASSERT_TRUE (noKey.ok) << show (noKey);
    EXPECT_EQ (memberNames (noKey.json["payload"]), juce::StringArray ({ "present", "backend" }));
    EXPECT_FALSE ((bool) noKey.json["payload"]["present"]);
    // With no key stored, present is false while backend still names the credential store; this
    // test expects the same backend string on every host.
    EXPECT_EQ (noKey.json["payload"]["backend"].toString(), "Windows Credential Manager");

    // The key is stored through the fixture's store while the broker runs, and the next key.status
    // sees it without a restart.
    store.setRawKey ("sk-present");
    const auto withKey = send ("key.status", {}, "key-2");
    EXPECT_TRUE ((bool) withKey.json["payload"]["present"]) << show (withKey);
}

TEST_F (BrokerFixture, CompletionsGoThroughTheOpenAiClient)
{
    store.setRawKey ("sk-broker-key");
    // The loopback server stands in for OpenAI's /v1/responses endpoint, so the route must be set
    // before the broker sends anything.
    server.setRoute ("POST", "/v1/responses", openAiAnswer (200, openAiSuccessBody ("A chorus about rain")));
    startBroker();

    const auto reply = send ("openai.complete", "Write a chorus", "c-1");
    ASSERT_TRUE (reply.ok) << show (reply);
    EXPECT_EQ (memberNames (reply.json["payload"]), juce::StringArray ({ "text", "upstreamRequestId" }));
    EXPECT_EQ (reply.json["payload"]["text"].toString(), "A chorus about rain");
    EXPECT_EQ (reply.json["payload"]["upstreamRequestId"].toString(), "req_upstream_1");

    const auto sent = juce::JSON::parse (server.getRequests().back().getBodyText());
    EXPECT_EQ (sent["input"].toString(), "Write a chorus");
    EXPECT_EQ ((int) sent["max_output_tokens"], 2048);
}

TEST_F (BrokerFixture, CompletionFailuresCarryTheClientsClassMessageAndStatus)
{
    startBroker();

    // With no key stored the reply is missing_key, with httpStatus 0.
    expectError (send ("openai.complete", "hello", "m-1"), "m-1", "missing_key", "No OpenAI API key is stored in ZEVRA Hub.", 0);

    store.setRawKey ("sk-broker-key");

    // Each row pairs an upstream status and body with the broker's error code and message. Both
    // 429 rows share a status but differ in the body's error code, insufficient_quota against
    // rate_limit_exceeded, which makes billing and rate_limited. A 200 with an empty output still
    // fails, and reports httpStatus 200.
    const struct { int status; juce::String body; const char* code; const char* message; } cases[] = {
        { 401, R"({"error":{"message":"bad key","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
          "invalid_key", "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings." },
        { 429, R"({"error":{"message":"quota","type":"insufficient_quota","param":null,"code":"insufficient_quota"}})",
          "billing", "The OpenAI API account has no available credit or quota." },
        { 429, R"({"error":{"message":"slow down","type":"requests","param":null,"code":"rate_limit_exceeded"}})",
          "rate_limited", "OpenAI rate-limited the request. Wait briefly and try again." },
        { 500, "{}", "service_unavailable", "OpenAI is temporarily unavailable. Try again later." },
        { 200, R"({"output":[]})", "invalid_response", "OpenAI returned an empty or unsupported response." },
    };

    for (const auto& c : cases)
    {
        // The route is replaced for each case, and the request id embeds the status, so both 429
        // rows use "e-429".
        server.setRoute ("POST", "/v1/responses", openAiAnswer (c.status, c.body));
        expectError (send ("openai.complete", "hello", "e-" + juce::String (c.status)), "e-" + juce::String (c.status),
                     c.code, c.message, c.status);
    }

    // The deadline's case needs a request that can be cut short (see SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS).
    if (! isRunningUnderWine())
    {
        // An 800 ms deadline against a route that never answers ends in timeout quickly; no status
        // came back, so httpStatus is 0.
        openAi.setRequestTimeoutForTesting (800);
        server.setRoute ("POST", "/v1/responses", Response::never());
        expectError (send ("openai.complete", "hello", "t-1"), "t-1", "timeout", "The OpenAI request timed out. Try again.", 0);
    }
}

TEST_F (BrokerFixture, ProtocolErrorsAreRejectedWithTheIdAsFarAsItWasRead)
{
    startBroker();
    const auto token = readDescriptor().token;
    // A raw client with bodies built by makeRequestBody lets each request vary one field (token,
    // operation, id or input) while the others stay valid.
    auto client = makeClient();

    auto body = [] (const juce::String& json) { return juce::MemoryBlock (json.toRawUTF8(), json.getNumBytesAsUTF8()); };
    // Only the last hex digit changes: to "1" if it was "0", otherwise to "0". A token ending
    // "…a0" becomes "…a1", so length and format stay valid and exactly one character differs.
    const juce::String wrongToken = token.substring (0, 63) + (token.endsWith ("0") ? "1" : "0");

    // A request that fails authentication gets an empty requestId: its id is not echoed back.
    expectError (client.sendBody (HubBrokerClient::makeRequestBody (wrongToken, "broker.health", "w-1", {})),
                 "", "unauthorized", "The local broker request was rejected.", 0);
    // Operation names are matched case-sensitively. Once the token passes, the request's id is
    // echoed even for an unknown operation.
    expectError (client.sendBody (HubBrokerClient::makeRequestBody (token, "Broker.Health", "cap-1", {})),
                 "cap-1", "unsupported_operation", "The local broker request was rejected.", 0);
    // An id containing a space is refused as invalid_request_id, yet it comes back verbatim in the
    // reply.
    expectError (client.sendBody (HubBrokerClient::makeRequestBody (token, "broker.health", "bad id", {})),
                 "bad id", "invalid_request_id", "The local broker request was rejected.", 0);
    // openai.complete with empty input is refused with input_size before any upstream call is
    // needed.
    expectError (client.sendBody (HubBrokerClient::makeRequestBody (token, "openai.complete", "in-1", {})),
                 "in-1", "input_size", "The local broker request was rejected.", 0);
    // A JSON array, and an object that has only a version, yield no id, since none could be read.
    // All of these protocol rejections share one generic message and differ only in their code.
    expectError (client.sendBody (body ("[\"not an object\"]")), "", "invalid_json", "The local broker request was rejected.", 0);
    expectError (client.sendBody (body ("{\"version\":1}")), "", "protocol_version", "The local broker request was rejected.", 0);
}

TEST_F (BrokerFixture, AMaximalHostileFrameBeforeAuthenticationIsRefusedAndTheBrokerStaysUp)
{
    startBroker();
    auto client = makeClient();

    // Frames of the largest allowed size whose brackets the framework's parser would follow
    // until its stack ran out, hidden from a careless guard behind a NUL or a quote after '-'.
    const auto maxBytes = (size_t) HubBrokerProtocol::maxFrameBytes;
    // The prefixes are a NUL after '-', a quote after '-', an object member, and a number with a
    // huge exponent; each is at most 9 bytes.
    const std::string prefixes[] = { std::string ("[-") + '\0' + ",", "[-\",", "{\"a\":", "[1e99999," };

    for (const auto& prefix : prefixes)
    {
        // Padding with '[' brings every frame to exactly maxFrameBytes; because the prefixes are
        // short, the subtraction cannot underflow.
        auto text = prefix + std::string (maxBytes - prefix.size(), '[');
        ASSERT_EQ (text.size(), maxBytes);

        expectError (client.sendBody (juce::MemoryBlock (text.data(), text.size())),
                     "", "invalid_json", "The local broker request was rejected.", 0);

        // A health check after each hostile frame shows that the broker thread survived and still
        // answers on a fresh request.
        const auto health = send ("broker.health", {}, "after-hostile");
        EXPECT_TRUE (health.ok) << show (health);
    }
}

TEST_F (BrokerFixture, RepliesLargerThanThePipeBufferArriveWhole)
{
    // An invalid requestId is echoed unchecked, which makes a large reply without OpenAI. On
    // Windows the server disconnects right after writing and unread bytes would be lost.
    startBroker();
    const auto token = readDescriptor().token;
    // 150000 'a' characters followed by a trailing space: the space is what makes the id invalid.
    const auto longId = juce::String::repeatedString ("a", 150000) + " ";
    auto client = makeClient();

    // Three rounds on one client show that the large reply arrives whole every time, not just
    // once.
    for (int i = 0; i < 3; ++i)
    {
        const auto reply = client.sendBody (HubBrokerClient::makeRequestBody (token, "broker.health", longId, {}));
        ASSERT_TRUE (reply.delivered) << reply.failure;
        EXPECT_EQ (reply.json["error"].toString(), "invalid_request_id");
        // The comparison is made with == inside EXPECT_TRUE, so a failure prints only the message
        // and not both 150001-character strings.
        EXPECT_TRUE (reply.json["requestId"].toString() == longId) << "the echoed id arrived cut";
    }
}

TEST_F (BrokerFixture, DraftRequestsReachTheDraftServiceAndItsRefusalsAreReported)
{
    startBroker();

    // Every refused input here ends in unsupported_schema. The third case wraps 100000 '[' in an
    // object that claims schemaVersion 1.
    const struct { juce::String input; const char* code; } cases[] = {
        { "{}", "unsupported_schema" },
        { "not json at all", "unsupported_schema" },
        // Would overflow the JSON parser's stack: refused before parsing.
        { "{\"schemaVersion\":1,\"x\":" + juce::String::repeatedString ("[", 100000) + "}", "unsupported_schema" },
    };

    for (const auto& c : cases)
        expectError (send ("creator.preview.draft.save", c.input, "d-1"), "d-1", c.code,
                     "ZEVRA Hub could not save the local preview draft.", 0);

    // After the refused drafts, a health check shows that the broker thread is still serving.
    EXPECT_TRUE (send ("broker.health").ok) << "the broker still serves";
}

TEST_F (BrokerFixture, AValidDraftIsSavedAndAnIdenticalOneIsAReplay)
{
    // The capturing logger is created before the broker starts, and its text is checked at the end
    // for the request lines and for the absence of the WAV path.
    CapturingLogger log;
    startBroker();

    const auto wav = home / "renders/track.wav";
    // A real WAV file under the test home gives the draft request an existing render to reference.
    ASSERT_TRUE (creatorFixtures::writeBytes (wav, creatorFixtures::pcmWav (45.0)));
    const auto request = creatorFixtures::validRequest (wav);
    const auto jobId = request["jobId"].toString();

    const auto first = send ("creator.preview.draft.save", creatorFixtures::toJson (request), "draft-1");
    ASSERT_TRUE (first.ok) << show (first);
    const auto payload = first.json["payload"];
    // The payload carries exactly these six members, in this order.
    EXPECT_EQ (memberNames (payload), juce::StringArray ({ "accepted", "jobId", "status", "idempotentReplay",
                                                           "serviceAvailable", "requiresFreshHubConfirmation" }));
    EXPECT_TRUE ((bool) payload["accepted"]);
    EXPECT_EQ (payload["jobId"].toString(), jobId);
    EXPECT_EQ (payload["status"].toString(), "draft-local");
    EXPECT_FALSE ((bool) payload["idempotentReplay"]);
    // The draft is kept only locally: serviceAvailable is false and requiresFreshHubConfirmation
    // is true.
    EXPECT_FALSE ((bool) payload["serviceAvailable"]);
    EXPECT_TRUE ((bool) payload["requiresFreshHubConfirmation"]);
    // Exactly one draft is stored after the first save.
    EXPECT_EQ (drafts.getDraftCount(), 1);

    // The same JSON under a new requestId is accepted as an idempotent replay rather than stored
    // as a second draft.
    const auto replay = send ("creator.preview.draft.save", creatorFixtures::toJson (request), "draft-2");
    ASSERT_TRUE (replay.ok) << show (replay);
    EXPECT_TRUE ((bool) replay.json["payload"]["idempotentReplay"]);

    // The same jobId with a different title is refused with job_id_conflict rather than
    // overwriting the stored draft.
    const auto conflict = send ("creator.preview.draft.save",
                                creatorFixtures::toJson (creatorFixtures::withMember (request, "title", "Another title")), "draft-3");
    expectError (conflict, "draft-3", "job_id_conflict", "ZEVRA Hub could not save the local preview draft.", 0);

    const auto text = log.getText();
    // Creator requests are logged with a [HUB.CREATOR] tag, their id and status, plus a reason
    // when rejected; the WAV file's full path must not appear.
    EXPECT_TRUE (text.contains ("[HUB.CREATOR] request id=draft-1 status=draft_saved")) << text;
    EXPECT_TRUE (text.contains ("[HUB.CREATOR] request id=draft-3 status=draft_rejected reason=job_id_conflict")) << text;
    EXPECT_FALSE (text.contains (wav.getFullPathName())) << text;
}

TEST_F (BrokerFixture, ASilentClientIsDroppedAfterAboutFiveSecondsAndOthersAreServedMeanwhile)
{
    // The real 5-second frame time-out: the one test that waits for it.
    startBroker();
    const auto before = readDescriptor();

    // This connection never sends a byte, so the broker has to give up on its frame by itself.
    RawConnection silent (before);
    ASSERT_TRUE (silent.connected);
    const auto start = juce::Time::getMillisecondCounter();

    const auto health = send ("broker.health", {}, "beside-silent");
    EXPECT_TRUE (health.ok) << show (health);
    // answeredAt is measured from the moment the silent client connected, the same start as
    // droppedAt.
    const auto answeredAt = elapsedSince (start);

    // The wait of up to 10 s returns false once the broker hangs up, so droppedAt marks the moment
    // the silent client was dropped.
    EXPECT_FALSE (silent.receivesAnything (10000)) << "a silent client got a reply";
    const auto droppedAt = elapsedSince (start);
    // The health answer must come at least 500 ms before the drop, which shows it was not queued
    // behind the silent client. The drop itself must fall between 4000 and 7000 ms.
    EXPECT_GT (droppedAt, answeredAt + 500) << "the health check was answered only once the silent client was gone";
    EXPECT_GE (droppedAt, 4000u) << "dropped before the frame time-out";
    EXPECT_LT (droppedAt, 7000u) << "held its slot beyond the frame time-out";

    // Dropping one client must not restart the broker, so the token and pipe name stay the same.
    const auto after = readDescriptor();
    EXPECT_EQ (after.token, before.token);
    EXPECT_EQ (after.pipeName, before.pipeName);
    EXPECT_TRUE (send ("broker.health").ok);
}

TEST_F (BrokerFixture, SilentClientsInEverySlotKeepTheDawOutNoLongerThanTheFrameTimeout)
{
    startBroker (1000);
    const auto descriptor = readDescriptor();
    std::vector<std::unique_ptr<RawConnection>> silent;

    // Every one of maxConnections slots is filled with a connection that never sends.
    for (int i = 0; i < HubAiBrokerService::maxConnections; ++i)
    {
        silent.push_back (std::make_unique<RawConnection> (descriptor));
        ASSERT_TRUE (silent.back()->connected) << "slot " << i;
    }

    // With every slot held, the health check still has to be answered.
    const auto health = send ("broker.health", {}, "after-silent");
    EXPECT_TRUE (health.ok) << show (health);

    for (auto& client : silent)
        EXPECT_FALSE (client->receivesAnything (3000)) << "a silent client got a reply";
}

TEST_F (BrokerFixture, FourClientsAreAnsweredWhileACompletionWaitsForOpenAi)
{
    store.setRawKey ("sk-broker-key");
    // This event is signalled only after all four side clients have joined.
    juce::WaitableEvent othersAnswered;

    // The stand-in answers the completion only after the other clients have their replies: a
    // broker that made them wait for the completion would never see them answered in time.
    server.setHandler ("POST", "/v1/responses", [&othersAnswered] (const LoopbackHttpServer::Request&)
    {
        // The handler blocks for up to 20 s. Its answer text records whether the signal came first
        // or the wait ran out, so the final check can tell the two apart.
        const bool afterTheOthers = othersAnswered.wait (20000);
        return openAiAnswer (200, openAiSuccessBody (afterTheOthers ? "after the others" : "before the others"));
    });
    startBroker();

    HubBrokerClient::Reply completion;
    std::thread daw ([&]
    {
        auto client = makeClient (40000);
        completion = client.send ("openai.complete", "a slow one", "slow-1");
    });

    // The result is asserted only after both threads have joined: an ASSERT that returned early
    // would destroy a joinable std::thread, which calls std::terminate.
    const bool reachedOpenAi = server.waitForRequestCount (1, 10000);

    const char* ops[] = { "broker.health", "key.status", "broker.health", "key.status" };
    std::vector<HubBrokerClient::Reply> replies (4);
    std::vector<std::thread> clients;

    // Each side client has its own thread, its own connection and its own slot in replies, so the
    // threads never write the same element.
    for (int i = 0; i < 4; ++i)
        clients.emplace_back ([&, i]
        {
            auto client = makeClient();
            replies[(size_t) i] = client.send (ops[i], {}, "side-" + juce::String (i));
        });

    for (auto& client : clients)
        client.join();

    // The signal goes out only after all four replies are in; the blocked handler then answers
    // "after the others".
    othersAnswered.signal();
    daw.join();

    ASSERT_TRUE (reachedOpenAi) << "the completion never reached the stand-in";

    for (int i = 0; i < 4; ++i)
    {
        const auto& reply = replies[(size_t) i];
        EXPECT_TRUE (reply.ok) << ops[i] << ": " << show (reply);
        EXPECT_EQ (reply.json["requestId"].toString(), "side-" + juce::String (i));
        // Even indexes sent broker.health, whose payload has model; odd indexes sent key.status,
        // whose payload has present.
        EXPECT_TRUE (reply.json["payload"].hasProperty (i % 2 == 0 ? "model" : "present")) << show (reply);
    }

    ASSERT_TRUE (completion.ok) << show (completion);
    // "after the others" shows that the completion was still pending while the side clients got
    // their answers.
    EXPECT_EQ (completion.json["payload"]["text"].toString(), "after the others");
}

TEST_F (BrokerFixture, TheClientRefusesAServerThatIsNotTheDescriptorsProcess)
{
    CapturingLogger log;
    startBroker();

    // A descriptor that names another process: whoever serves the pipe is not the hub it names,
    // so the client must not hand it the token.
    auto copy = juce::JSON::parse (HubAiBrokerService::getDescriptorFile().loadFileAsString());
    ASSERT_TRUE (copy.isObject());
    // Only the pid changes, to a value that is not this process; the pipe named in the copy is the
    // live one.
    copy.getDynamicObject()->setProperty ("pid", (juce::int64) HubPlatform::getCurrentProcessId() + 1);
    const auto forged = home / "forged.json";
    ASSERT_TRUE (forged.replaceWithText (juce::JSON::toString (copy)));

    HubBrokerClient client (forged);
    // The retry window of 2000 ms bounds how long this client keeps trying before it gives up.
    client.setRetryWindowMs (2000);
    const auto reply = client.send ("broker.health", {}, "forged-1");
    EXPECT_FALSE (reply.delivered) << reply.text;
    // The failure text names the mismatch between the descriptor's process and the one serving the
    // pipe.
    EXPECT_TRUE (reply.failure.contains ("not served by the process")) << reply.failure;

    EXPECT_TRUE (send ("broker.health", {}, "genuine-1").ok) << "the genuine descriptor still works";
    const auto text = log.getText();
    EXPECT_TRUE (text.contains ("request id=genuine-1")) << text;
    // The log holds genuine-1 but never forged-1, so the forged request never reached the broker.
    EXPECT_FALSE (text.contains ("forged-1")) << "the refused request reached the broker:\n" << text;
}

TEST_F (BrokerFixture, AHeaderAloneOrHalfABodyGetsNoReply)
{
    startBroker (1000);

    const auto token = readDescriptor().token;
    // A valid frame is encoded first, and each case then writes only a prefix of it.
    const auto body = HubBrokerClient::makeRequestBody (token, "broker.health", "half-1", {});
    juce::MemoryBlock frame;
    juce::String error;
    ASSERT_TRUE (HubBrokerProtocol::encodeFrame (body, frame, error));

    // With a 200-byte body, for example, the half case writes 4 + 100 = 104 bytes.
    const struct { const char* what; int bytes; } cases[] = {
        { "the header alone", 4 },
        { "the header and half the body", 4 + (int) body.getSize() / 2 },
        { "two bytes of the header", 2 },
    };

    for (const auto& c : cases)
    {
        // Each case opens a fresh connection only once the broker reports ready.
        ASSERT_TRUE (waitForReady());
        RawConnection raw (readDescriptor());
        ASSERT_TRUE (raw.connected) << c.what;
        ASSERT_TRUE (raw.writeBytes (frame.getData(), c.bytes)) << c.what;
        // An incomplete frame must get no byte within 2500 ms, whether the broker stays silent or
        // hangs up.
        EXPECT_FALSE (raw.receivesAnything (2500)) << c.what << " got a reply";
    }

    // An oversized announcement is dropped without reading further.
    ASSERT_TRUE (waitForReady());
    {
        RawConnection raw (readDescriptor());
        // Only this 4-byte header is written; no body follows it.
        const juce::uint8 tooBig[4] = { 0x00, 0x08, 0x00, 0x01 };
        ASSERT_TRUE (raw.writeBytes (tooBig, 4));
        EXPECT_FALSE (raw.receivesAnything (2500));
    }

    // After the broken and oversized frames, a normal request is still answered.
    EXPECT_TRUE (send ("broker.health").ok);
}

TEST_F (BrokerFixture, StoppingDuringALongCompletionReturnsWithinSecondsWithoutAReply)
{
    SKIP_IF_WINE_CANNOT_CANCEL_REQUESTS();

    store.setRawKey ("sk-broker-key");
    server.setRoute ("POST", "/v1/responses", Response::never());
    startBroker();

    HubBrokerClient::Reply reply;
    std::thread daw ([&]
    {
        auto client = makeClient (40000);
        // A short retry window keeps the client from retrying for long once the broker is gone.
        client.setRetryWindowMs (500);
        reply = client.send ("openai.complete", "a long one", "long-1");
    });

    ASSERT_TRUE (server.waitForRequestCount (1, 10000));

    const auto start = juce::Time::getMillisecondCounter();
    broker->stop();
    // elapsed covers stop() alone, before the client thread is joined.
    const auto elapsed = elapsedSince (start);
    daw.join();

    EXPECT_LT (elapsed, 5000u) << "stop waited for the OpenAI deadline";
    // The interrupted request gets no reply at all, not even an error.
    EXPECT_FALSE (reply.delivered) << reply.text;
    EXPECT_FALSE (HubAiBrokerService::getDescriptorFile().exists());
}

TEST_F (BrokerFixture, BacksOffWhileTheDescriptorCannotBeWrittenAndRecovers)
{
    // A file where the Runtime folder belongs: the descriptor cannot be written.
    const auto runtime = HubAiBrokerService::getDescriptorFile().getParentDirectory();
    // A file placed where the Runtime folder belongs stops the descriptor from being written.
    runtime.deleteRecursively();
    ASSERT_TRUE (runtime.getParentDirectory().createDirectory());
    ASSERT_TRUE (runtime.replaceWithText ("in the way"));

    juce::String error;
    // start() itself succeeds; the write failure shows up only as the broker never becoming ready
    // within 1500 ms.
    ASSERT_TRUE (broker->start (error)) << error;
    EXPECT_FALSE (waitForReady (1500));
    EXPECT_TRUE (runtime.existsAsFile());

    // Once the blocking file is removed, a later attempt succeeds within 3 s.
    ASSERT_TRUE (runtime.deleteFile());
    EXPECT_TRUE (waitForReady (3000)) << "the next attempt after the back-off succeeds";
    EXPECT_TRUE (send ("broker.health").ok);
}

TEST_F (BrokerFixture, TheLogNamesRequestsButNeverTheTokenKeyInputOrOutput)
{
    CapturingLogger log;
    // Distinct marker strings make any leak into the log detectable with a plain contains().
    const juce::String key = "sk-LOGCHECK-key-0123456789";
    const juce::String prompt = "PROMPT-SHOULD-NOT-BE-LOGGED";
    const juce::String output = "OUTPUT-SHOULD-NOT-BE-LOGGED";

    store.setRawKey (key);
    server.setRoute ("POST", "/v1/responses", openAiAnswer (200, openAiSuccessBody (output)));
    startBroker();
    const auto token = readDescriptor().token;

    EXPECT_TRUE (send ("broker.health", {}, "log-1").ok);
    EXPECT_TRUE (send ("key.status", {}, "log-2").ok);
    EXPECT_TRUE (send ("openai.complete", prompt, "log-3").ok);
    server.setRoute ("POST", "/v1/responses", openAiAnswer (429, "{}"));
    // A 429 with an empty body is logged as rate_limited.
    EXPECT_FALSE (send ("openai.complete", prompt, "log-4").ok);
    // A refused draft whose JSON carries the prompt shows that refused creator input is kept out
    // of the log too.
    EXPECT_FALSE (send ("creator.preview.draft.save", "{\"secret\":\"" + prompt + "\"}", "log-5").ok);
    auto client = makeClient();
    // Dropping the first character and appending "x" keeps the token 64 characters long but makes
    // it wrong.
    EXPECT_FALSE (client.sendBody (HubBrokerClient::makeRequestBody (token.substring (1) + "x", "broker.health", "log-6", {})).ok);

    const auto text = log.getText();
    EXPECT_TRUE (text.contains ("[HUB.AI] request id=log-1 status=health_ok")) << text;
    EXPECT_TRUE (text.contains ("[HUB.AI] request id=log-2 status=key_status")) << text;
    EXPECT_TRUE (text.contains ("[HUB.AI] request id=log-3 status=complete_ok")) << text;
    EXPECT_TRUE (text.contains ("[HUB.AI] request id=log-4 status=rate_limited")) << text;
    EXPECT_TRUE (text.contains ("[HUB.CREATOR] request id=log-5 status=draft_rejected reason=unsupported_schema")) << text;
    // Protocol rejections leave no log line at all, so the id log-6 never appears.
    EXPECT_FALSE (text.contains ("log-6")) << "protocol rejections are not logged";

    // None of the token, the key, the prompt or the model output may appear anywhere in the log.
    for (const auto& secret : { token, key, prompt, output })
        EXPECT_FALSE (text.contains (secret)) << "the log holds \"" << secret << "\":\n" << text;
}
