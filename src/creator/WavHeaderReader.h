#pragma once

#include <juce_core/juce_core.h>

/**
    Reads a WAV file's duration from its chunk headers alone: "RIFF"/"WAVE", then a walk of the
    chunks whose headers start within the first MiB until a valid "fmt " and a "data" chunk have
    been seen. The audio data itself is never read.

    Stateless; safe to call from any thread.
*/
class WavHeaderReader
{
public:
    static constexpr juce::int64 kMinFileBytes = 44;
    static constexpr juce::int64 kLastHeaderOffset = 1048575;

    /** Answers false for anything that is not a WAV as described; otherwise the duration in
        seconds (finite, above zero). The stream's total length is taken as the file size. */
    static bool readDurationSeconds (juce::InputStream& stream, double& seconds);

    static bool readDurationSeconds (const juce::File& file, double& seconds);
};
