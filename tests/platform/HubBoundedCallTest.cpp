// A blocking call into the outside world is waited for at most its time limit, or until the
// waiting thread is asked to exit; a call given up on is cancelled once, keeps what it owns alive
// until it ends on its own thread, and is counted until then (what a vault's owner waits for on
// the way out). Credential Manager, which cannot be cancelled, relies on exactly this.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

#include "platform/HubBoundedCall.h"

namespace
{
    /** A call that blocks until released, as a keyring stuck on a prompt does. */
    struct BlockedCall
    {
        juce::WaitableEvent release;
        std::atomic<bool> ended { false };
        std::atomic<int> cancels { 0 };
    };

    struct Waiter final : public juce::Thread
    {
        explicit Waiter (std::function<void()> f) : juce::Thread ("bounded-call waiter"), body (std::move (f)) {}
        void run() override  { body(); }
        std::function<void()> body;
    };
}

TEST (HubBoundedCall, ReturnsWhenTheCallDoesOrGivesUpAtTheLimitOrWhenItsThreadMustExit)
{
    using Outcome = HubBoundedCall::Outcome;

    struct Case
    {
        const char* name;
        int callTakesMs;       // -1: blocks until released by the test
        int limitMs;
        bool onAThreadAskedToExit;
        Outcome expected;
        int cancelsExpected;
    };

    const Case cases[] = {
        { "a call that answers in time",                  20, 5000, false, Outcome::finished, 0 },
        { "a call that never answers",                    -1,  300, false, Outcome::timedOut, 1 },
        { "a call that never answers; its thread quits",  -1, 60000, true, Outcome::stopped, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto call = std::make_shared<BlockedCall>();
        std::weak_ptr<int> ownedWatch;
        Outcome outcome = Outcome::notStarted;

        const auto wait = [&, call]
        {
            auto owned = std::make_shared<int> (42);   // what the call owns must outlive the wait
            ownedWatch = owned;

            outcome = HubBoundedCall::run ([call, owned, takes = c.callTakesMs]
            {
                if (takes >= 0)
                    juce::Thread::sleep (takes);
                else
                    call->release.wait (-1);

                EXPECT_EQ (*owned, 42) << "what the call owns died before it ended";
                call->ended = true;
            },
            c.limitMs,
            [call] { ++call->cancels; });
        };

        if (c.onAThreadAskedToExit)
        {
            Waiter waiter (wait);
            waiter.startThread();
            juce::Thread::sleep (200);
            waiter.signalThreadShouldExit();
            EXPECT_TRUE (waiter.waitForThreadToExit (10000)) << "the wait ignored its thread's exit";
        }
        else
        {
            wait();
        }

        EXPECT_EQ (outcome, c.expected);
        EXPECT_EQ (call->cancels.load(), c.cancelsExpected);

        if (c.expected == Outcome::finished)
        {
            EXPECT_TRUE (call->ended.load());
            EXPECT_EQ (HubBoundedCall::getNumAbandoned(), 0);
            continue;
        }

        // Abandoned: still running and counted, holding what it owns, until the outside world lets go.
        EXPECT_FALSE (call->ended.load());
        EXPECT_EQ (HubBoundedCall::getNumAbandoned(), 1);
        EXPECT_FALSE (ownedWatch.expired());
        EXPECT_FALSE (HubBoundedCall::waitForAbandoned (50));

        call->release.signal();
        EXPECT_TRUE (HubBoundedCall::waitForAbandoned (10000));
        EXPECT_TRUE (call->ended.load());
        EXPECT_EQ (HubBoundedCall::getNumAbandoned(), 0);

        for (int i = 0; i < 100 && ! ownedWatch.expired(); ++i)
            juce::Thread::sleep (10);

        EXPECT_TRUE (ownedWatch.expired()) << "the call's captures outlived it";
    }
}
