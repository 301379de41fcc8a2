// One promotion as the download service makes it: a staged installer moved into the product's
// Vault folder under a journal, with a new record written beside it, then committed. The
// reference in the same run writes the same installer and record plainly (no journal, no
// temporary files, no flush), so the ratio shows what the crash and power-cut safety costs.
// Usage: zevra-promotion-bench <scratch folder> [promotions]

#include "foundation/HubSettings.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/PromotionFileOps.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Takes the samples by value because sorting reorders them. With an even count it returns the
    // upper of the two middle values, so 200 rounds give the sample at sorted index 100. The
    // vector is never empty here, since main runs at least five rounds.
    double medianOf (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Both paths write this same text, so the promoted and the plain folder end up holding
    // identical bytes.
    const juce::String kRecord = "{\n  \"productId\": \"zevra-daw\",\n  \"version\": \"1.0.2\",\n"
                                 "  \"sha256\": \"8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4\"\n}";

    // The staging write happens inside this call, so main's timer counts it as part of the
    // promotion's cost.
    bool promoteOnce (const juce::File& folder, const juce::MemoryBlock& installer, int round, juce::String& error)
    {
        const auto target = folder.getChildFile ("ZEVRA-DAW-Setup.exe");
        // The round suffix gives each round its own staged name: round 12, for example, stages
        // "…staged-12".
        const auto staged = folder.getChildFile ("ZEVRA-DAW-Setup.exe.staged-" + juce::String (round));
        const auto record = folder.getChildFile ("vault.json");

        if (! staged.replaceWithData (installer.getData(), installer.getSize()))
            return false;

        hubSecurity::PathPromotionTransaction transaction;

        // The record file is handed to activate together with the installer, which ties the record
        // written next to the same transaction. On failure, error holds the text that main prints.
        if (! transaction.activate (staged, target, error, record))
            return false;

        // A failed record write rolls the transaction back, with the step name and the same error
        // string, before the round reports failure.
        if (! hubSecurity::PromotionFileOps::writeTextThroughTemporary (record, kRecord, {}))
        {
            transaction.rollbackAfterFailure ("record", error);
            return false;
        }

        // Only commit's boolean decides the round; the note it fills is dropped.
        juce::String note;
        return transaction.commit (note);
    }

    // The reference path writes straight to the final names, in a folder the promotion path never
    // touches.
    void writePlainly (const juce::File& folder, const juce::MemoryBlock& installer)
    {
        folder.getChildFile ("ZEVRA-DAW-Setup.exe").replaceWithData (installer.getData(), installer.getSize());
        folder.getChildFile ("vault.json").replaceWithText (kRecord);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: zevra-promotion-bench <scratch folder> [promotions]\n";
        return 2;
    }

    // A relative argument resolves against the current working directory.
    const juce::File scratch (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // Defaults to 200. Any smaller count is raised to 5: "3", or text that getIntValue reads as 0,
    // both give 5 rounds.
    const int rounds = argc > 2 ? juce::jmax (5, juce::String (argv[2]).getIntValue()) : 200;
    const auto promoted = scratch.getChildFile ("promoted");
    const auto plain = scratch.getChildFile ("plain");
    // Separate folders keep the two paths from overwriting or reading each other's files.
    promoted.createDirectory();
    plain.createDirectory();

    // 256 × 1024 = 262144 bytes. The fixed seed makes every run write the same installer bytes.
    juce::MemoryBlock installer (256 * 1024);
    juce::Random random (7);
    random.fillBitsRandomly (installer.getData(), installer.getSize());

    std::vector<double> promotion, reference;

    // Each round times a promotion and then a plain write, so the two sample sets cover the same
    // stretch of the run.
    for (int round = 0; round < rounds; ++round)
    {
        auto start = Clock::now();
        juce::String error;

        // One failed promotion ends the run with exit code 1, before any median is printed.
        if (! promoteOnce (promoted, installer, round, error))
        {
            std::cerr << "promotion " << round << " failed: " << error << "\n";
            return 1;
        }

        // Each sample is wall time in milliseconds, as a double.
        promotion.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());

        start = Clock::now();
        writePlainly (plain, installer);
        reference.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    // Medians keep a few slow rounds from moving the result the way they would move a mean.
    const auto p = medianOf (promotion), r = medianOf (reference);
    // When the plain median is 0 the ratio prints as 0 rather than dividing by zero.
    std::cout << "promotion of a 256 KiB installer with its record: median " << p << " ms over " << rounds
              << " rounds\nplain write of the same bytes:                  median " << r << " ms\n"
              << "promotion / plain write: " << (r > 0 ? p / r : 0.0) << "\n";
    return 0;
}
