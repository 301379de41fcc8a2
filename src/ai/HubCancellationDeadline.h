#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>

/**
    A hard time limit for one blocking request: a thread that waits for the time-out and then
    calls the expiry callback (on this thread) unless `finish` came first.

    Owned and driven by one thread; the callback runs on the "ZEVRA Hub request deadline" thread.
*/
class HubCancellationDeadline : public juce::Thread
{
public:
    /** A time-out of 0 or less is raised to 1 ms. */
    HubCancellationDeadline (int timeoutMs, std::function<void()> onExpiry);
    ~HubCancellationDeadline() override;

    /** Starts the countdown. */
    void start();

    /** Ends the countdown without firing (unless it already fired) and waits for the thread. */
    void finish();

    /** Whether the callback fired. Read it after `finish`. */
    std::atomic<bool> expired { false };

private:
    void run() override;

    const int timeoutMs;
    std::function<void()> onExpiry;
    juce::WaitableEvent event;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubCancellationDeadline)
};
