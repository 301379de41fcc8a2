// The broker's transport on its own: the name belongs to the first server that takes it.

#include <gtest/gtest.h>

#include "ai/AiTestSupport.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"
#include "platform/HubPlatform.h"

#include <atomic>
#include <thread>

TEST (HubBrokerPipe, ASecondServerUnderTheSameNameIsRefusedWhileTheFirstLives)
{
    // Under Wine, first-instance pipe creation is not enforced, so this test is skipped there.
    if (isRunningUnderWine())
        GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE: a second server of the same pipe "
                        "name is not refused there (on Windows it is).";

    // A fresh random name on each run keeps other tests' servers from holding it.
    const auto name = "zevra_hub_ai_" + HubBrokerProtocol::generateSecureTokenHex (16);
    auto first = HubBrokerPipe::createServer (name, 4);
    ASSERT_NE (first, nullptr);

    // A second server is refused whether it asks for one connection or four.
    for (const int connections : { 1, 4 })
        EXPECT_EQ (HubBrokerPipe::createServer (name, connections), nullptr)
            << "a second server took the name beside the first (" << connections << " connections)";

    // Destroying the first server releases the name.
    first.reset();
    EXPECT_NE (HubBrokerPipe::createServer (name, 4), nullptr) << "the name is free again once the first has ended";
}

TEST (HubBrokerPipe, AStoppedServerEndsEveryWaitAtOnce)
{
    const auto name = "zevra_hub_ai_" + HubBrokerProtocol::generateSecureTokenHex (16);
    auto server = HubBrokerPipe::createServer (name, 2);
    ASSERT_NE (server, nullptr);

    // The endpoint is built the way a descriptor carries it; the var takes over the
    // DynamicObject's reference count.
    auto* members = new juce::DynamicObject();
    HubBrokerPipe::addEndpointMembers (*members, name);
    const auto endpoint = HubBrokerPipe::getEndpoint (juce::var (members), name);
    auto outcome = HubBrokerPipe::ConnectOutcome::notYet;
    juce::String failure;
    const auto client = HubBrokerPipe::connect (endpoint, (juce::int64) HubPlatform::getCurrentProcessId(), 1000, outcome, failure);
    ASSERT_NE (client, nullptr) << failure;

    // Slot 0 holds a client that never sends a byte; slot 1 waits for a client that never comes.
    const auto silent = server->accept (0);
    ASSERT_NE (silent, nullptr);

    std::atomic<int> ended { 0 };
    // Each thread counts only a wait that ends with no byte or no client; both must end because of
    // stop().
    std::thread reading ([&] { char byte = 0; if (! silent->readExactly (&byte, 1, 60000)) ++ended; });
    std::thread waiting ([&] { if (server->accept (1) == nullptr) ++ended; });

    juce::Thread::sleep (300);
    EXPECT_EQ (ended.load(), 0) << "a wait ended before the stop";
    const auto start = juce::Time::getMillisecondCounter();
    server->stop();
    reading.join();
    waiting.join();

    EXPECT_EQ (ended.load(), 2);
    // Both waits return within 10 s of stop(), rather than running on to their own 60-second or
    // open-ended limits.
    EXPECT_LT (elapsedSince (start), 10000u) << "a wait ran on after the stop";
}
