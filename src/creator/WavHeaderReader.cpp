/*
 * Works out a WAV file's length in seconds from its headers alone. It checks the 12-byte RIFF/WAVE
 * header, then walks chunk headers from offset 12, validating the first 16 bytes of a "fmt " chunk
 * and noting the size of "data". It divides that size by the format's byte rate as soon as both
 * have been met. Every read goes through readExactly, so a failed seek or a short read ends the
 * walk with false. The File overload only opens a stream for the stream overload.
 */
#include "creator/WavHeaderReader.h"

#include <cmath>

namespace
{
    constexpr juce::int64 kMinFmtBytes = 16;
    constexpr juce::int64 kMaxFmtBytes = 4096;

    // Builds little-endian values byte by byte, so the host's byte order never matters: bytes 44
    // AC 00 00 give 44100.
    juce::uint32 readLE32 (const juce::uint8* p) noexcept
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    juce::uint16 readLE16 (const juce::uint8* p) noexcept
    {
        return (juce::uint16) (p[0] | (p[1] << 8));
    }

    bool readExactly (juce::InputStream& stream, juce::int64 position, void* destination, int numBytes)
    {
        return stream.setPosition (position) && stream.read (destination, numBytes) == numBytes;
    }

    // fmt must hold at least 16 bytes laid out as tag, channels, sample rate, byte rate, block
    // align and bits per sample. byteRate is written even when the answer is false, but it is only
    // used after true.
    bool isValidFormat (const juce::uint8* fmt, juce::uint32& byteRate) noexcept
    {
        const auto formatTag     = readLE16 (fmt);
        const auto channels      = readLE16 (fmt + 2);
        const auto sampleRate    = readLE32 (fmt + 4);
        byteRate                 = readLE32 (fmt + 8);
        const auto blockAlign    = readLE16 (fmt + 12);
        const auto bitsPerSample = readLE16 (fmt + 14);

        return (formatTag == 1 || formatTag == 3 || formatTag == 0xFFFE)
            && channels >= 1 && channels <= 64
            && sampleRate >= 8000 && sampleRate <= 384000
            && blockAlign != 0
            && byteRate != 0
            && bitsPerSample >= 8 && bitsPerSample <= 64;
    }

    /** A RIFF header naming WAVE, whose announced size the file holds. */
    bool isRiffWave (juce::InputStream& stream, juce::int64 fileSize)
    {
        juce::uint8 header[12] {};

        if (! readExactly (stream, 0, header, 12)
            || std::memcmp (header, "RIFF", 4) != 0
            || std::memcmp (header + 8, "WAVE", 4) != 0)
            return false;

        // The RIFF size counts the bytes after its own 8-byte prefix, so a declared 36 needs a
        // file of at least 44 bytes; trailing extra bytes are accepted.
        return fileSize >= (juce::int64) readLE32 (header + 4) + 8;
    }

    /** The "fmt " chunk's size and the format it describes; its byte rate on success. */
    bool readFormatChunk (juce::InputStream& stream, juce::int64 dataStart, juce::int64 chunkSize, juce::uint32& byteRate)
    {
        // The lower bound keeps the 16-byte read inside the chunk; beyond its first 16 bytes the
        // chunk is skipped by the walk, not read.
        if (chunkSize < kMinFmtBytes || chunkSize > kMaxFmtBytes)
            return false;

        juce::uint8 fmt[16] {};
        return readExactly (stream, dataStart, fmt, 16) && isValidFormat (fmt, byteRate);
    }
}

bool WavHeaderReader::readDurationSeconds (juce::InputStream& stream, double& seconds)
{
    seconds = 0.0;

    const auto fileSize = stream.getTotalLength();

    if (fileSize < kMinFileBytes)
        return false;

    if (! isRiffWave (stream, fileSize))
        return false;

    bool sawFormat = false, sawData = false;
    juce::uint32 byteRate = 0;
    juce::int64 dataSize = 0;
    juce::int64 offset = 12;

    // Only headers that start within kLastHeaderOffset are read, and each needs 8 bytes left, so a
    // WAV whose "fmt " or "data" header lies later answers false.
    while (offset <= kLastHeaderOffset && fileSize - offset >= 8)
    {
        juce::uint8 chunkHeader[8] {};

        if (! readExactly (stream, offset, chunkHeader, 8))
            return false;

        const auto chunkSize = (juce::int64) readLE32 (chunkHeader + 4);
        const auto dataStart = offset + 8;

        // No chunk may claim more bytes than follow its header, which also keeps the next offset
        // inside the file.
        if (chunkSize > fileSize - dataStart)
            return false;

        if (std::memcmp (chunkHeader, "fmt ", 4) == 0)
        {
            if (! readFormatChunk (stream, dataStart, chunkSize, byteRate))
                return false;

            sawFormat = true;
        }
        else if (std::memcmp (chunkHeader, "data", 4) == 0)
        {
            dataSize = chunkSize;
            sawData = true;
        }

        offset = dataStart + chunkSize;

        // Chunks are padded to even length: a 5-byte chunk whose data starts at 44 puts the next
        // header at 50, not 49; no pad byte is assumed when the chunk ends the file.
        if ((chunkSize & 1) != 0 && offset < fileSize)
            ++offset;

        // Tested after every chunk, so "fmt " and "data" may come in either order, and nothing
        // after the later of them is read.
        if (sawFormat && sawData)
        {
            // A "data" chunk of 1,764,000 bytes at a byte rate of 176,400 gives 10 seconds; an
            // empty data chunk gives 0 and so false.
            seconds = (double) dataSize / (double) byteRate;
            return std::isfinite (seconds) && seconds > 0.0;
        }
    }

    return false;
}

bool WavHeaderReader::readDurationSeconds (const juce::File& file, double& seconds)
{
    seconds = 0.0;
    juce::FileInputStream stream (file);
    return stream.openedOk() && readDurationSeconds (stream, seconds);
}
