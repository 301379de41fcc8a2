/*
 * Checks that WavHeaderReader::readDurationSeconds turns well-formed WAV byte images, built with
 * the creatorFixtures helpers, into their duration, and refuses malformed or out-of-range headers.
 * It also probes the accepted edges of channels, rate, bit depth and fmt size. Each table case
 * runs through its own in-memory stream, so a failure names its case. The last test gives the
 * reader a stream that claims over four gigabytes but holds only header bytes. This shows the
 * reader finds its chunks without reading the audio, and refuses an "fmt " that lies past the
 * first MiB.
 */
#include <gtest/gtest.h>

#include "creator/CreatorFixtures.h"
#include "creator/WavHeaderReader.h"

using namespace creatorFixtures;

namespace
{
    // The stream refers to the block's bytes instead of copying them, so the block must outlive
    // the call. Returns the reader's verdict and leaves the duration in seconds.
    bool durationOf (const juce::MemoryBlock& bytes, double& seconds)
    {
        juce::MemoryInputStream stream (bytes, false);
        return WavHeaderReader::readDurationSeconds (stream, seconds);
    }

    // Writes value little-endian, lowest byte first, so a test can overwrite one header field in
    // place. offset + 4 must not exceed the block's size.
    void poke32 (juce::MemoryBlock& bytes, size_t offset, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + (size_t) i] = (char) ((value >> (8 * i)) & 0xFF);
    }
}

TEST (WavHeaderReader, AcceptedLayoutsAndTheirDurations)
{
    struct Case { const char* name; juce::MemoryBlock bytes; double seconds; };

    // Duration is data bytes over bytes per second. Stereo 16-bit at 8000 Hz is 32000 B/s, so
    // 96000 bytes give 3.0 s; 8-bit mono is 8000 B/s, so 8001 bytes give 1.000125 s. In the
    // near-MiB case, 12 RIFF header bytes, 8 JUNK header bytes, the JUNK payload, 8 data header
    // bytes and 16000 data bytes put "fmt " at byte 1048574, two short of 1048576.
    const Case cases[] = {
        { "PCM 16-bit",               wavBytes ({ fmtChunk (1, 2, 8000, 16), dataChunk (8000 * 4 * 3) }), 3.0 },
        { "IEEE float 32-bit",        wavBytes ({ fmtChunk (3, 1, 8000, 32), dataChunk (8000 * 4 * 2) }), 2.0 },
        { "24-bit extensible, 40-byte fmt", wavBytes ({ fmtChunk (0xFFFE, 2, 8000, 24), dataChunk (8000 * 6) }), 1.0 },
        { "data before fmt",          wavBytes ({ dataChunk (16000), fmtChunk (1, 1, 8000, 16) }), 1.0 },
        { "odd chunk with pad byte",  wavBytes ({ junkChunk ("LIST", 5), fmtChunk (1, 1, 8000, 16), dataChunk (16000) }), 1.0 },
        { "odd data chunk",           wavBytes ({ fmtChunk (1, 1, 8000, 8), dataChunk (8001) }), 8001.0 / 8000.0 },
        { "fmt just inside the first MiB",
          wavBytes ({ junkChunk ("JUNK", 1048574 - 12 - 8 - 8 - 16000), dataChunk (16000), fmtChunk (1, 1, 8000, 16) }), 1.0 },
        { "fmt of 18 bytes",          wavBytes ({ fmtChunkRaw (1, 1, 8000, 16000, 2, 16, 18), dataChunk (16000) }), 1.0 },
    };

    for (const auto& c : cases)
    {
        // Starting at -1 makes a reader that returns true without writing a duration fail the
        // EXPECT_NEAR.
        double seconds = -1.0;
        EXPECT_TRUE (durationOf (c.bytes, seconds)) << c.name << ": expected a readable WAV";
        EXPECT_NEAR (seconds, c.seconds, 1e-9) << c.name;
    }
}

TEST (WavHeaderReader, RefusedLayouts)
{
    // The RIFF size field counts the file less its first 8 bytes, so writing the whole size there
    // declares 8 bytes that do not exist.
    auto riffTooLarge = pcmWav (1.0);
    poke32 (riffTooLarge, 4, (juce::uint32) riffTooLarge.getSize());

    auto notWave = pcmWav (1.0);
    notWave[8] = 'X';

    // Offset 40 follows 12 RIFF header bytes, the 8-byte fmt header, its 16-byte payload and the
    // 4-byte "data" id. Writing 1000 there declares 900 bytes more than follow.
    auto dataOverrunsFile = wavBytes ({ fmtChunk (1, 1, 8000, 16), dataChunk (100) });
    poke32 (dataOverrunsFile, 40, 1000);   // the data chunk's size

    struct Case { const char* name; juce::MemoryBlock bytes; };

    // Each bound refused here sits one step past a value accepted elsewhere in this file: 0 and 65
    // channels against 1 and 64, 7999 and 384001 Hz against 8000 and 384000, 7 and 65 bits against
    // 8 and 64, and fmt sizes of 14 and 4098 against 16 and 4096. The 43 zero bytes are one short
    // of the 44 bytes that the RIFF, fmt and data headers need.
    const Case cases[] = {
        { "43 bytes",                 juce::MemoryBlock (43, true) },
        { "not RIFF",                 [] { auto b = pcmWav (1.0); b[0] = 'X'; return b; }() },
        { "not WAVE",                 notWave },
        { "RIFF size beyond the file", riffTooLarge },
        { "no data chunk",            wavBytes ({ fmtChunk (1, 1, 8000, 16), junkChunk ("LIST", 40) }) },
        { "no fmt chunk",             wavBytes ({ junkChunk ("LIST", 40), dataChunk (16000) }) },
        { "fmt beyond the first MiB", wavBytes ({ dataChunk (16000), junkChunk ("JUNK", 1048576), fmtChunk (1, 1, 8000, 16) }) },
        { "data chunk beyond the file end", dataOverrunsFile },
        { "empty data",               wavBytes ({ fmtChunk (1, 1, 8000, 16), dataChunk (0), junkChunk ("LIST", 40) }) },
        { "fmt of 14 bytes",          wavBytes ({ { "fmt ", juce::MemoryBlock (14, true) }, dataChunk (16000) }) },
        { "fmt of 4098 bytes",        wavBytes ({ fmtChunkRaw (1, 1, 8000, 16000, 2, 16, 4098), dataChunk (16000) }) },
        { "format tag 2 (ADPCM)",     wavBytes ({ fmtChunkRaw (2, 1, 8000, 16000, 2, 16), dataChunk (16000) }) },
        { "0 channels",               wavBytes ({ fmtChunkRaw (1, 0, 8000, 16000, 2, 16), dataChunk (16000) }) },
        { "65 channels",              wavBytes ({ fmtChunkRaw (1, 65, 8000, 16000, 2, 16), dataChunk (16000) }) },
        { "7999 Hz",                  wavBytes ({ fmtChunkRaw (1, 1, 7999, 16000, 2, 16), dataChunk (16000) }) },
        { "384001 Hz",                wavBytes ({ fmtChunkRaw (1, 1, 384001, 16000, 2, 16), dataChunk (16000) }) },
        { "block align 0",            wavBytes ({ fmtChunkRaw (1, 1, 8000, 16000, 0, 16), dataChunk (16000) }) },
        { "byte rate 0",              wavBytes ({ fmtChunkRaw (1, 1, 8000, 0, 2, 16), dataChunk (16000) }) },
        { "7 bits",                   wavBytes ({ fmtChunkRaw (1, 1, 8000, 16000, 2, 7), dataChunk (16000) }) },
        { "65 bits",                  wavBytes ({ fmtChunkRaw (1, 1, 8000, 16000, 2, 65), dataChunk (16000) }) },
    };

    for (const auto& c : cases)
    {
        double seconds = -1.0;
        EXPECT_FALSE (durationOf (c.bytes, seconds)) << c.name << ": expected a refusal, got " << seconds << " s";
    }
}

TEST (WavHeaderReader, BoundaryValuesOfTheFormat)
{
    // These sets sit on accepted edges. The first also declares a byte rate and block align of 1
    // for 64 channels of 64 bits, so acceptance does not depend on those fields matching channels
    // times bits.
    const std::vector<Chunk> accepted[] = {
        { fmtChunkRaw (1, 64, 384000, 1, 1, 64), dataChunk (16) },
        { fmtChunkRaw (3, 1, 8000, 16000, 1, 8), dataChunk (16) },
        { fmtChunkRaw (1, 1, 8000, 16000, 2, 16, 4096), dataChunk (16) },
    };

    for (const auto& chunks : accepted)
    {
        double seconds = 0.0;
        EXPECT_TRUE (durationOf (wavBytes (chunks), seconds));
    }
}

namespace
{
    /** A stream as long as a huge render whose bytes past the headers must never be read. */
    class HeadersOnlyStream final : public juce::InputStream
    {
    public:
        HeadersOnlyStream (juce::MemoryBlock headerBytes, juce::int64 length)
            : header (std::move (headerBytes)), totalLength (length) {}

        juce::int64 getTotalLength() override       { return totalLength; }
        bool isExhausted() override                 { return position >= totalLength; }
        juce::int64 getPosition() override          { return position; }
        // Clamps into [0, totalLength] and always reports success, so a seek past the end lands at
        // the end instead of failing.
        bool setPosition (juce::int64 p) override   { position = juce::jlimit ((juce::int64) 0, totalLength, p); return true; }

        int read (void* destination, int numBytes) override
        {
            // Serves the header's bytes, then zeros for every later position up to totalLength.
            // Each zero is counted, so a test can prove that no audio byte was requested. At the
            // end, available is 0 and the call returns 0.
            const auto available = (int) juce::jmin ((juce::int64) numBytes, totalLength - position);

            for (int i = 0; i < available; ++i)
            {
                const auto at = position + i;

                if (at >= (juce::int64) header.getSize())
                    ++bytesReadOutsideHeaders;

                static_cast<char*> (destination)[i] = at < (juce::int64) header.getSize() ? header[(size_t) at] : 0;
            }

            position += available;
            return available;
        }

        juce::int64 bytesReadOutsideHeaders = 0;

    private:
        juce::MemoryBlock header;
        juce::int64 totalLength;
        juce::int64 position = 0;
    };
}

TEST (WavHeaderReader, NeverReadsTheAudioOfALargeRender)
{
    // 48 kHz stereo 16-bit, 4 GiB - 2 of declared audio after a "LIST" chunk, "fmt " last.
    const juce::int64 dataSize = 0xFFFFFFF0LL;
    // This header carries no "fmt " before the audio, so the only one sits at byte 20 + dataSize,
    // far past the first MiB.
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) 0xFFFFFFF8u);
    header.write ("WAVE", 4);
    header.write ("data", 4);
    header.writeInt ((int) (juce::uint32) dataSize);

    const auto fmt = fmtChunk (1, 2, 48000, 16);
    juce::MemoryBlock tail;
    tail.append ("fmt ", 4);
    const juce::uint32 fmtSize = 16;
    tail.append (&fmtSize, 4);
    tail.append (fmt.payload.getData(), 16);

    // The stream's bytes: the header, then silence, then "fmt " right after the audio.
    HeadersOnlyStream plain (header.getMemoryBlock(), 20 + dataSize + 24);
    double seconds = 0.0;
    // Combined with the zero count below, the refusal shows that the reader gave up on where the
    // next chunk lies rather than reading there.
    EXPECT_FALSE (WavHeaderReader::readDurationSeconds (plain, seconds))
        << "a \"fmt \" that starts beyond the first MiB is never read";
    EXPECT_EQ (plain.bytesReadOutsideHeaders, 0);

    // Here "fmt " comes first: 12 + 24 + 8 = 44 header bytes precede the audio, which matches the
    // stream length of 44 + dataSize.
    juce::MemoryOutputStream good;
    good.write ("RIFF", 4);
    good.writeInt ((int) 0xFFFFFFF8u);
    good.write ("WAVE", 4);
    good.write (tail.getData(), tail.getSize());
    good.write ("data", 4);
    good.writeInt ((int) (juce::uint32) dataSize);

    HeadersOnlyStream large (good.getMemoryBlock(), 44 + dataSize);
    EXPECT_TRUE (WavHeaderReader::readDurationSeconds (large, seconds));
    // 48000 Hz × 2 channels × 2 bytes is 192000 B/s, so 4294967280 data bytes last about 22369.6
    // s.
    EXPECT_NEAR (seconds, (double) dataSize / 192000.0, 1e-6);
    EXPECT_EQ (large.bytesReadOutsideHeaders, 0) << "the audio data was read";
}
