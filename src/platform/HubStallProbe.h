#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

/**
    A watchdog for the message thread, for measuring: a thread of its own posts a small message to
    the message thread, waits for it to be handled, and notes every wait longer than the threshold
    as a stall (when it began and how long it lasted). At destruction it writes the longest stalls
    to its report file, longest first, one per line: the duration and the start, both in
    milliseconds, the start since the epoch (so a script can line the stalls up with what it did).

    Off unless ZEVRA_HUB_STALL_PROBE names the report file: then startFromEnvironment() starts one.
    When off, nothing of it exists.

    Create and destroy on the message thread; the pings are answered there.
*/
class HubStallProbe : private juce::Thread
{
public:
    struct Stall
    {
        double startMs = 0.0, durationMs = 0.0;
    };

    /** A running probe when ZEVRA_HUB_STALL_PROBE is set, else nothing. */
    static std::unique_ptr<HubStallProbe> startFromEnvironment();

    HubStallProbe (juce::File reportFile, double thresholdMs, int stallsToKeep);

    /** Stops the watchdog and writes the report. */
    ~HubStallProbe() override;

    /** The stalls so far, longest first (at most the number kept). Any thread. */
    std::vector<Stall> getLongestStalls() const;

    /** Milliseconds since the epoch, with the clock's full resolution. */
    static double nowMs();

private:
    struct Ping;

    void run() override;
    void note (Stall);
    void writeReport() const;

    const juce::File report;
    const double threshold;
    const size_t keep;
    std::shared_ptr<Ping> ping;
    mutable juce::CriticalSection lock;
    std::vector<Stall> stalls;

    JUCE_DECLARE_NON_COPYABLE (HubStallProbe)
};
