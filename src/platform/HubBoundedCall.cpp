#include "platform/HubBoundedCall.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
    struct Abandoned
    {
        std::mutex lock;
        std::condition_variable ended;
        int count = 0;
    };

    /** Never destroyed: an abandoned call may end while the process is already exiting. */
    Abandoned& abandoned()
    {
        static auto* instance = new Abandoned();
        return *instance;
    }

    /** What the waiting thread and the call's thread share. */
    struct Exchange
    {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        bool stopRequested = false;
        bool isAbandoned = false;
    };

    /** Wakes the wait when the waiting juce::Thread is asked to exit. */
    struct ExitWatch final : public juce::Thread::Listener
    {
        explicit ExitWatch (Exchange& e) : exchange (e) {}

        void exitSignalSent() override
        {
            const std::lock_guard<std::mutex> l (exchange.lock);
            exchange.stopRequested = true;
            exchange.changed.notify_all();
        }

        Exchange& exchange;
    };
}

HubBoundedCall::Outcome HubBoundedCall::run (std::function<void()> call, int timeLimitMs,
                                             std::function<void()> cancel)
{
    auto exchange = std::make_shared<Exchange>();

    try
    {
        std::thread ([exchange, call = std::move (call)] () mutable
        {
            call();
            call = nullptr;   // what the call owns dies here, on its own thread

            const std::lock_guard<std::mutex> l (exchange->lock);
            exchange->done = true;

            if (exchange->isAbandoned)
            {
                auto& a = abandoned();
                const std::lock_guard<std::mutex> al (a.lock);
                --a.count;
                a.ended.notify_all();
            }

            exchange->changed.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        return Outcome::notStarted;
    }

    auto* waitingThread = juce::Thread::getCurrentThread();
    ExitWatch watch (*exchange);

    if (waitingThread != nullptr)
    {
        waitingThread->addListener (&watch);

        // An exit requested before the watch was in place would otherwise go unseen.
        if (waitingThread->threadShouldExit())
            watch.exitSignalSent();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (1, timeLimitMs));
    Outcome outcome;

    {
        std::unique_lock<std::mutex> l (exchange->lock);
        exchange->changed.wait_until (l, deadline, [&] { return exchange->done || exchange->stopRequested; });

        if (exchange->done)
        {
            outcome = Outcome::finished;
        }
        else
        {
            outcome = exchange->stopRequested ? Outcome::stopped : Outcome::timedOut;
            exchange->isAbandoned = true;

            auto& a = abandoned();
            const std::lock_guard<std::mutex> al (a.lock);
            ++a.count;
        }
    }

    // Returns only once no exit signal is being delivered to the watch any more.
    if (waitingThread != nullptr)
        waitingThread->removeListener (&watch);

    if (outcome != Outcome::finished && cancel)
        cancel();

    return outcome;
}

int HubBoundedCall::getNumAbandoned()
{
    auto& a = abandoned();
    const std::lock_guard<std::mutex> l (a.lock);
    return a.count;
}

bool HubBoundedCall::waitForAbandoned (int timeoutMs)
{
    auto& a = abandoned();
    std::unique_lock<std::mutex> l (a.lock);
    return a.ended.wait_for (l, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [&a] { return a.count == 0; });
}
