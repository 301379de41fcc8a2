#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/**
    The bodies of the fuzzing harnesses: each feeds one input to one reader of outside data the
    way the hub does. They are shared by the libFuzzer programs (tests/fuzz/harness) and by the
    normal suite, which replays the committed regression inputs (tests/fuzz/corpus/<name>/) on
    every run, so what once failed keeps being checked under the sanitizers.

    Harnesses that read files write them inside the hub's folders under the current HOME (the
    test process's or the fuzzing program's own temporary one) or in a scratch folder there.
    One input at a time, on one thread.
*/
namespace FuzzTargets
{
    using Body = void (*) (const std::uint8_t* data, std::size_t size);

    struct Harness
    {
        const char* name;
        Body body;
    };

    /** Every harness, in a fixed order; names are also the corpus folder names. */
    const std::vector<Harness>& all();

    /** The harness of that name, or nullptr. */
    const Harness* find (const juce::String& name);

    /** A folder for the file harnesses' scratch files, under HOME, created on first use. */
    juce::File scratchFolder();
}
