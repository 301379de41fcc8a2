// Short fuzz runs over the parsers that read outside files. The Linux test build runs under
// AddressSanitizer and UBSan, so any read outside a buffer ends the test with a report. Each run
// is bounded by a fixed number of cases from a fixed seed, so failures reproduce.

#include <gtest/gtest.h>

#include "creator/CreatorFixtures.h"
#include "creator/ImageSniffer.h"
#include "creator/WavHeaderReader.h"

#include <cmath>
#include <vector>

using namespace creatorFixtures;

namespace
{
    /** Flips, overwrites, truncates or splices a few bytes of a valid file. */
    juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
    {
        juce::MemoryBlock b (original);

        switch (random.nextInt (4))
        {
            case 0:   // truncate
                b.setSize ((size_t) random.nextInt ((int) b.getSize() + 1));
                break;

            case 1:   // flip a few bits
                for (int i = random.nextInt (8) + 1; --i >= 0 && b.getSize() > 0;)
                    b[(size_t) random.nextInt ((int) b.getSize())] ^= (char) (1 << random.nextInt (8));
                break;

            case 2:   // overwrite a run with extreme values
                if (b.getSize() > 0)
                {
                    const auto start = (size_t) random.nextInt ((int) b.getSize());
                    const auto value = random.nextBool() ? (char) 0xFF : (char) 0x00;
                    for (size_t i = start; i < juce::jmin (b.getSize(), start + 1 + (size_t) random.nextInt (6)); ++i)
                        b[i] = value;
                }
                break;

            default:  // cut a piece out of the middle
                if (b.getSize() > 2)
                {
                    const auto start = (size_t) random.nextInt ((int) b.getSize() - 1);
                    const auto length = (size_t) random.nextInt ((int) (b.getSize() - start));
                    b.removeSection (start, length);
                }
                break;
        }

        return b;
    }

    juce::MemoryBlock randomBytes (juce::Random& random, int maxSize)
    {
        juce::MemoryBlock b ((size_t) random.nextInt (maxSize + 1), false);
        random.fillBitsRandomly (b.getData(), b.getSize());
        return b;
    }

    /** Copies into an exactly sized heap buffer so that any overread is caught. */
    template <typename Check>
    void onExactBuffer (const juce::MemoryBlock& bytes, Check&& check)
    {
        std::vector<juce::uint8> exact (static_cast<const juce::uint8*> (bytes.getData()),
                                        static_cast<const juce::uint8*> (bytes.getData()) + bytes.getSize());
        check (exact.empty() ? nullptr : exact.data(), exact.size());
    }
}

TEST (CreatorFuzz, WavWalkerOverRandomAndDamagedFiles)
{
    juce::Random random (0x5eed01);
    const juce::MemoryBlock seeds[] = {
        pcmWav (0.25),
        wavBytes ({ junkChunk ("LIST", 7), dataChunk (1001), fmtChunk (0xFFFE, 2, 44100, 24) }),
        wavBytes ({ fmtChunk (3, 1, 8000, 32), dataChunk (64) }),
    };

    int accepted = 0;

    for (int i = 0; i < 3000; ++i)
    {
        const auto bytes = i % 5 == 0 ? randomBytes (random, 256) : mutate (seeds[i % 3], random);
        juce::MemoryInputStream stream (bytes, false);
        double seconds = -1.0;

        if (WavHeaderReader::readDurationSeconds (stream, seconds))
        {
            ++accepted;
            EXPECT_TRUE (std::isfinite (seconds) && seconds > 0.0);
        }
    }

    EXPECT_GT (accepted, 0) << "the mutations never left a readable file: the run tested nothing";
}

TEST (CreatorFuzz, ImageSniffAndChunkWalkOverRandomAndDamagedFiles)
{
    juce::Random random (0x5eed02);
    const juce::MemoryBlock seeds[] = { pngBytes (24, 16), jpegBytes (24, 16) };

    for (int i = 0; i < 4000; ++i)
    {
        const auto bytes = i % 4 == 0 ? randomBytes (random, 300) : mutate (seeds[i % 2], random);

        onExactBuffer (bytes, [] (const juce::uint8* data, size_t size)
        {
            ImageSniffer::Dimensions d;

            if (ImageSniffer::sniffHeaderWindow (data, size, &d))
                EXPECT_TRUE (ImageSniffer::withinLimits (d.width, d.height));

            ImageSniffer::isPngStructureSound (data, size);
        });
    }
}

// The trial decode must absorb every library error, and whatever it passes must then decode in the
// framework without taking the process down.
TEST (CreatorFuzz, TrialDecodeThenFrameworkDecodeOverDamagedPictures)
{
    juce::Random random (0x5eed03);
    const juce::MemoryBlock seeds[] = { pngBytes (24, 16), jpegBytes (24, 16) };
    int passed = 0, refused = 0;

    for (int i = 0; i < 600; ++i)
    {
        auto bytes = mutate (seeds[i % 2], random);

        // Damage inside PNG chunks with their CRCs repaired, so the decoder itself meets it.
        if (i % 2 == 0 && random.nextBool())
            for (const auto& chunk : pngChunks (bytes))
                if (chunk.offset + 12 + chunk.length <= bytes.getSize())
                    fixPngCrc (bytes, chunk.offset);

        onExactBuffer (bytes, [&] (const juce::uint8* data, size_t size)
        {
            if (ImageSniffer::decodesCleanly (data, size))
            {
                ++passed;
                const auto image = juce::ImageFileFormat::loadFrom (data, size);
                EXPECT_TRUE (image.isValid());
            }
            else
            {
                ++refused;
            }
        });
    }

    EXPECT_GT (refused, 0);
    EXPECT_GT (passed, 0);
}
