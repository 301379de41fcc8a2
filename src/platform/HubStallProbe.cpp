/*
 * Measures message-thread latency: the probe's thread posts a numbered ping with callAsync, waits
 * until the message thread stores that number in the shared Ping, and records the round trip as a
 * Stall when it exceeds the threshold. note() keeps the list sorted longest first and cut to the
 * kept count under the lock. The destructor stops the thread and then writes the report from that
 * list.
 */
#include "platform/HubStallProbe.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace
{
    constexpr double kThresholdMs = 16.0;
    constexpr int kStallsKept = 200;
    constexpr int kPingGapMs = 4;   // between an answered ping and the next: the probe's resolution
}

/** What a ping and its answer share; outlives the probe while a ping is still queued. */
struct HubStallProbe::Ping
{
    std::atomic<juce::uint64> answered { 0 };
    juce::WaitableEvent event;
};

std::unique_ptr<HubStallProbe> HubStallProbe::startFromEnvironment()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("ZEVRA_HUB_STALL_PROBE", {});

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return nullptr;

    return std::make_unique<HubStallProbe> (juce::File (path), kThresholdMs, kStallsKept);
}

HubStallProbe::HubStallProbe (juce::File reportFile, double thresholdMs, int stallsToKeep)
    : juce::Thread ("ZEVRA Hub stall probe"),
      report (std::move (reportFile)),
      threshold (thresholdMs),
      keep ((size_t) juce::jmax (1, stallsToKeep)),
      ping (std::make_shared<Ping>())
{
    JUCE_ASSERT_MESSAGE_THREAD
    startThread();
}

HubStallProbe::~HubStallProbe()
{
    JUCE_ASSERT_MESSAGE_THREAD
    signalThreadShouldExit();
    // Wakes the ping wait at once, so the thread sees the exit flag without waiting out its 5 ms
    // timeout.
    ping->event.signal();
    stopThread (2000);
    writeReport();
}

double HubStallProbe::nowMs()
{
    using namespace std::chrono;
    return (double) duration_cast<microseconds> (system_clock::now().time_since_epoch()).count() / 1000.0;
}

void HubStallProbe::run()
{
    for (juce::uint64 sequence = 1; ! threadShouldExit(); ++sequence)
    {
        const auto posted = nowMs();

        // The lambda holds its own reference to Ping, so a ping still queued after the probe is
        // destroyed writes to memory that is still alive.
        juce::MessageManager::callAsync ([shared = ping, sequence]
        {
            shared->answered.store (sequence);
            shared->event.signal();
        });

        // Waits in 5 ms slices, so an exit request is noticed even when the message thread never
        // answers.
        while (ping->answered.load() != sequence && ! threadShouldExit())
            ping->event.wait (5);

        if (threadShouldExit())
            return;

        // Example: a ping posted at time t and answered 20 ms later is noted as a 20 ms stall
        // starting at t, while an answer after 3 ms is not noted.
        if (const auto waited = nowMs() - posted; waited > threshold)
            note ({ posted, waited });

        wait (kPingGapMs);
    }
}

void HubStallProbe::note (Stall stall)
{
    const juce::ScopedLock scope (lock);
    stalls.push_back (stall);
    std::sort (stalls.begin(), stalls.end(), [] (const Stall& a, const Stall& b) { return a.durationMs > b.durationMs; });

    if (stalls.size() > keep)
        stalls.resize (keep);
}

std::vector<HubStallProbe::Stall> HubStallProbe::getLongestStalls() const
{
    const juce::ScopedLock scope (lock);
    return stalls;
}

void HubStallProbe::writeReport() const
{
    juce::String text ("# message-thread stalls over " + juce::String (threshold, 0) + " ms, longest first: duration_ms start_ms\n");

    for (const auto& stall : getLongestStalls())
        text << juce::String (stall.durationMs, 1) << ' ' << juce::String (stall.startMs, 1) << '\n';

    report.replaceWithText (text, false, false, "\n");
}
