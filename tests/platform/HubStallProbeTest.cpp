#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>

#include "platform/HubStallProbe.h"
#include "support/TestEnvironment.h"

// Two blocks of the message thread, 120 ms and 60 ms, with free time between them: both are
// caught, the longer first, and the report file says the same at the probe's end. (A stall is
// timed from the watchdog's next ping, which a loaded machine may send late: the shorter block
// must only be caught well over the 16 ms threshold.)
TEST (HubStallProbe, CatchesMessageThreadStallsAndReportsTheLongestFirst)
{
    EXPECT_TRUE (HubStallProbe::startFromEnvironment() == nullptr) << "off unless asked for";

    const auto report = TestEnvironment::getHome().getChildFile ("stalls.txt");
    std::vector<HubStallProbe::Stall> stalls;

    {
        HubStallProbe probe (report, 16.0, 10);
        const auto freeFor = [] (int ms) { TestEnvironment::runMessageLoopUntil ([] { return false; }, ms); };

        freeFor (150);
        const auto before = HubStallProbe::nowMs();
        juce::MessageManager::callAsync ([] { juce::Thread::sleep (120); });
        freeFor (200);
        juce::MessageManager::callAsync ([] { juce::Thread::sleep (60); });
        freeFor (200);
        stalls = probe.getLongestStalls();

        ASSERT_GE (stalls.size(), 2u);
        EXPECT_GE (stalls[0].durationMs, 110.0);
        EXPECT_GE (stalls[0].startMs, before - 20.0) << "the stall's start is when it began";

        for (size_t i = 1; i < stalls.size(); ++i)
            EXPECT_LE (stalls[i].durationMs, stalls[i - 1].durationMs);

        EXPECT_TRUE (std::any_of (stalls.begin() + 1, stalls.end(), [] (const HubStallProbe::Stall& s) { return s.durationMs >= 30.0; }))
            << "the 60 ms block is caught too";
    }

    juce::StringArray lines;
    lines.addLines (report.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[0].startsWith ("#"));
    EXPECT_NEAR (lines[1].upToFirstOccurrenceOf (" ", false, false).getDoubleValue(), stalls[0].durationMs, 0.1);
}
