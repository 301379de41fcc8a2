#pragma once

#include <juce_graphics/juce_graphics.h>

/** Builders for the files the creator checks: WAVs chunk by chunk, pictures written by the
    framework's own encoders, and draft requests. Nothing large is committed; all is made here. */
namespace creatorFixtures
{
    struct Chunk
    {
        juce::String id;            // four characters
        juce::MemoryBlock payload;
        juce::int64 declaredSize = -1;   // -1: the payload's size
    };

    /** A "fmt " chunk; extensible formats get the 40-byte form. */
    Chunk fmtChunk (int formatTag, int channels, int sampleRate, int bitsPerSample);
    Chunk fmtChunkRaw (int formatTag, int channels, int sampleRate, juce::uint32 byteRate, int blockAlign, int bitsPerSample, int size = 16);
    Chunk dataChunk (juce::int64 numBytes);
    Chunk junkChunk (const juce::String& id, juce::int64 numBytes);

    /** "RIFF" size "WAVE" followed by the chunks, each padded to an even size. */
    juce::MemoryBlock wavBytes (const std::vector<Chunk>& chunks);

    /** A PCM 16-bit mono WAV at 8 kHz lasting the given seconds. */
    juce::MemoryBlock pcmWav (double seconds);

    bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

    /** Byte equality that also holds for two empty blocks (MemoryBlock's own compare does not). */
    bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

    juce::MemoryBlock pngBytes (int width, int height);
    juce::MemoryBlock jpegBytes (int width, int height);
    juce::File writePng (const juce::File& file, int width, int height);
    juce::File writeJpeg (const juce::File& file, int width, int height);

    /** Makes a directory link, or answers false where the platform cannot (Wine). */
    bool makeDirectoryLink (const juce::File& target, const juce::File& link);

    /** A request that passes every rule, pointing at the given WAV. */
    juce::var validRequest (const juce::File& wav);
    juce::String toJson (const juce::var& request);

    /** Replaces (or with a void value removes) one member of a copy of the request. */
    juce::var withMember (const juce::var& request, const juce::String& name, const juce::var& value);

    juce::String repeat (const juce::String& text, int count);

    /** The PNG's chunks as (offset, length, name), for targeted corruption. */
    struct PngChunk { size_t offset; juce::uint32 length; juce::String name; };
    std::vector<PngChunk> pngChunks (const juce::MemoryBlock& png);

    /** Recomputes the CRC of the chunk at the given offset after its content was changed. */
    void fixPngCrc (juce::MemoryBlock& png, size_t chunkOffset);
}
