#pragma once

// A broker wired to a fake credential store, a real OpenAI client pointed at a loopback mock, and
// a real draft service on a scratch folder; plus raw pipe helpers for frames a DAW should not send.

#include <gtest/gtest.h>

#include "ai/AiTestSupport.h"
#include "ai/HubAiBrokerService.h"
#include "ai/HubBrokerClient.h"
#include "ai/HubBrokerProtocol.h"
#include "ai/HubOpenAiClient.h"
#include "creator/PublishingJobService.h"
#include "platform/HubPlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <cstdlib>

/** A HOME of this test process's own for the fixture's lifetime. Test processes that start
    together can be handed the same temporary HOME (and one deletes it when it ends); a broker
    test must not find another process's descriptor there. */
class ScopedPrivateHome
{
public:
    ScopedPrivateHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zevra-ai-test-" + juce::String (HubPlatform::getCurrentProcessId()) + "-"
                                    + HubBrokerProtocol::generateSecureTokenHex (8));
        folder.createDirectory();

       #if ! JUCE_WINDOWS
        if (const auto* home = std::getenv ("HOME"))
            previous = home;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
       #endif
    }

    ~ScopedPrivateHome()
    {
       #if ! JUCE_WINDOWS
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
       #endif

        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept                               { return folder; }
    juce::File operator/ (const juce::String& relative) const            { return folder.getChildFile (relative); }

private:
    juce::File folder;
    juce::String previous;
};

struct BrokerFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (server.isRunning());
        ASSERT_TRUE (openAi.setEndpoint (server.getUrl ("/v1/responses")));
    }

    void TearDown() override
    {
        broker.reset();
    }

    /** Starts the broker and waits until its descriptor is written. */
    void startBroker (int frameTimeoutMs = 5000)
    {
        broker->setFrameTimeoutForTesting (frameTimeoutMs);
        juce::String error = "stale";
        ASSERT_TRUE (broker->start (error)) << error;
        EXPECT_TRUE (error.isEmpty());
        ASSERT_TRUE (waitForReady()) << "no descriptor appeared";
    }

    bool waitForReady (int timeoutMs = 5000)
    {
        return TestEnvironment::runMessageLoopUntil ([this]
        {
            return broker->isReady() && HubAiBrokerService::getDescriptorFile().existsAsFile();
        }, timeoutMs);
    }

    /** The current descriptor; waits for it, since it is briefly absent between two instances. */
    HubBrokerClient::Descriptor readDescriptor()
    {
        EXPECT_TRUE (waitForReady()) << "no descriptor appeared";
        HubBrokerClient::Descriptor descriptor;
        const auto read = HubBrokerClient::readDescriptor (HubAiBrokerService::getDescriptorFile(), descriptor);
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
        return descriptor;
    }

    HubBrokerClient makeClient (int replyTimeoutMs = 20000)
    {
        HubBrokerClient client (HubAiBrokerService::getDescriptorFile());
        client.setRetryWindowMs (10000);
        client.setReplyTimeoutMs (replyTimeoutMs);
        return client;
    }

    HubBrokerClient::Reply send (const juce::String& op, const juce::String& input = {}, const juce::String& id = "req-1")
    {
        auto client = makeClient();
        return client.send (op, input, id);
    }

    /** The reply's members as "name=value" lines, for failure messages. */
    static juce::String show (const HubBrokerClient::Reply& reply)
    {
        return reply.delivered ? reply.text : "no reply: " + reply.failure;
    }

    ScopedPrivateHome home;
    LoopbackHttpServer server;
    FakeCredentialStore store;
    HubOpenAiClient openAi { store };
    PublishingJobService drafts { home / "drafts" };
    std::unique_ptr<HubAiBrokerService> broker = std::make_unique<HubAiBrokerService> (store, openAi, drafts);
};

/** A Responses API success body with one output_text part. */
inline juce::String openAiSuccessBody (const juce::String& text)
{
    return R"({"output":[{"type":"message","content":[{"type":"output_text","text":)" + juce::JSON::toString (text) + "}]}]}";
}

inline LoopbackHttpServer::Response openAiAnswer (int status, const juce::String& body)
{
    auto r = LoopbackHttpServer::Response::json (status, body);
    r.headers.insert (r.headers.begin(), { "Date", "Sat, 12 Dec 2026 23:00:00 GMT" });
    r.headers.push_back ({ "x-request-id", "req_upstream_1" });
    return r;
}
