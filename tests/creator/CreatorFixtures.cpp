/*
 * Builds test inputs for the creator code: RIFF/WAVE byte images assembled from chunk lists, PNG
 * and JPEG pictures, and a draft-request object with a helper to change one member. fmtChunkRaw
 * writes header fields exactly as given, so a test can build an inconsistent header, while
 * fmtChunk derives consistent ones; wavBytes wraps any chunk list. pngChunks and fixPngCrc work as
 * a pair: a test finds a chunk's offset, edits its bytes, then recomputes the CRC so only the
 * intended damage remains.
 */
#include "creator/CreatorFixtures.h"

namespace creatorFixtures
{
namespace
{
    // Writes the low numBytes bytes of value, least significant first, and drops higher bytes;
    // 0x1234 with 2 bytes gives 0x34 then 0x12.
    void putLE (juce::MemoryOutputStream& out, juce::uint32 value, int numBytes)
    {
        for (int i = 0; i < numBytes; ++i)
            out.writeByte ((char) ((value >> (8 * i)) & 0xFF));
    }

    juce::uint32 crc32 (const juce::uint8* data, size_t size)
    {
        // Bitwise CRC without a table: start at all ones, xor in each byte, shift right eight
        // times (xoring the constant whenever the dropped bit is 1), then invert the result.
        juce::uint32 crc = 0xFFFFFFFFu;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }

        return crc ^ 0xFFFFFFFFu;
    }

    juce::uint32 readBE32 (const juce::uint8* p)
    {
        // Reads four bytes most significant first; 00 00 00 0D gives 13.
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }

    juce::Image testPicture (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::darkcyan);
        // Only the top-left quarter is filled, plus one pixel so a 1x1 image is still painted;
        // larger images therefore get two colours.
        g.fillRect (0, 0, width / 2 + 1, height / 2 + 1);
        return image;
    }
}

// Fields are written without checking that they agree. Sizes above 16 add cbSize as size minus 18;
// from 40 up, the extensible fields follow; any room left up to size is zero-filled. A size of 16
// or less writes only the 16 base bytes.
Chunk fmtChunkRaw (int formatTag, int channels, int sampleRate, juce::uint32 byteRate, int blockAlign, int bitsPerSample, int size)
{
    juce::MemoryOutputStream out;
    putLE (out, (juce::uint32) formatTag, 2);
    putLE (out, (juce::uint32) channels, 2);
    putLE (out, (juce::uint32) sampleRate, 4);
    putLE (out, byteRate, 4);
    putLE (out, (juce::uint32) blockAlign, 2);
    putLE (out, (juce::uint32) bitsPerSample, 2);

    if (size > 16)
    {
        putLE (out, (juce::uint32) (size - 18), 2);   // cbSize

        if (size >= 40)
        {
            putLE (out, (juce::uint32) bitsPerSample, 2);   // valid bits
            putLE (out, 4, 4);                               // channel mask
            const juce::uint8 pcmSubFormat[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
            out.write (pcmSubFormat, 16);
        }

        while ((int) out.getDataSize() < size)
            out.writeByte (0);
    }

    return { "fmt ", out.getMemoryBlock() };
}

Chunk fmtChunk (int formatTag, int channels, int sampleRate, int bitsPerSample)
{
    // Mono 16-bit at 8000 Hz gives blockAlign 1*16/8 = 2 and byteRate 16000. Tag 0xFFFE selects
    // the 40-byte layout and every other tag 16.
    const auto blockAlign = channels * bitsPerSample / 8;
    return fmtChunkRaw (formatTag, channels, sampleRate, (juce::uint32) (sampleRate * blockAlign), blockAlign,
                        bitsPerSample, formatTag == 0xFFFE ? 40 : 16);
}

Chunk dataChunk (juce::int64 numBytes)
{
    // The payload is zero-filled, which is enough for size-based checks.
    return { "data", juce::MemoryBlock ((size_t) numBytes, true) };
}

Chunk junkChunk (const juce::String& id, juce::int64 numBytes)
{
    return { id, juce::MemoryBlock ((size_t) numBytes, true) };
}

juce::MemoryBlock wavBytes (const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream body;
    body.write ("WAVE", 4);

    for (const auto& chunk : chunks)
    {
        body.write (chunk.id.toRawUTF8(), 4);
        // A non-negative declaredSize replaces the real length, so a chunk can claim more or less
        // than it holds; a negative one writes the payload size.
        putLE (body, (juce::uint32) (chunk.declaredSize >= 0 ? chunk.declaredSize : (juce::int64) chunk.payload.getSize()), 4);
        body.write (chunk.payload.getData(), chunk.payload.getSize());

        // An odd payload gets one pad byte, which is left out of the chunk's size but counted in
        // the RIFF size.
        if ((chunk.payload.getSize() & 1) != 0)
            body.writeByte (0);
    }

    // The body is built first so its full length, including "WAVE" and any pad bytes, can go into
    // the RIFF header.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    putLE (out, (juce::uint32) body.getDataSize(), 4);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

juce::MemoryBlock pcmWav (double seconds)
{
    // 8000 Hz mono 16-bit is 16000 bytes a second, so 30 seconds gives a 480000-byte data chunk;
    // any fraction of a byte is truncated.
    return wavBytes ({ fmtChunk (1, 1, 8000, 16), dataChunk ((juce::int64) (seconds * 16000.0)) });
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The folder result is ignored; if the folder can't be made, the write below fails and reports
    // it.
    file.getParentDirectory().createDirectory();

    // replaceWithData deletes the file for zero bytes; an empty file is wanted here.
    if (bytes.isEmpty())
        return file.deleteFile() && file.create().wasOk() && file.getSize() == 0;

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // Empty blocks compare equal without memcmp touching their data pointers.
    return a.getSize() == b.getSize()
        && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

juce::MemoryBlock pngBytes (int width, int height)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (testPicture (width, height), out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpegBytes (int width, int height)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (testPicture (width, height), out);
    return out.getMemoryBlock();
}

juce::File writePng (const juce::File& file, int width, int height)
{
    // The write result is discarded; only the file is returned.
    writeBytes (file, pngBytes (width, height));
    return file;
}

juce::File writeJpeg (const juce::File& file, int width, int height)
{
    writeBytes (file, jpegBytes (width, height));
    return file;
}

bool makeDirectoryLink (const juce::File& target, const juce::File& link)
{
    // This is true only when the link exists afterwards, so callers can skip link cases where the
    // system refuses links.
    return target.createSymbolicLink (link, true) && link.isSymbolicLink();
}

juce::var validRequest (const juce::File& wav)
{
    // The returned var holds the object by reference count, so nothing frees it by hand.
    auto* object = new juce::DynamicObject();
    object->setProperty ("schemaVersion", 1);
    object->setProperty ("jobId", "0123456789abcdef0123456789abcdef");
    object->setProperty ("sourcePath", wav.getFullPathName());
    object->setProperty ("title", "Night Drive");
    object->setProperty ("description", "Rendered in the DAW.\nSecond line.");
    object->setProperty ("genre", "Synthwave");
    object->setProperty ("tags", juce::Array<juce::var> { "retro", "night" });
    object->setProperty ("visibility", "private");
    object->setProperty ("rightsConfirmed", true);
    object->setProperty ("rightsConfirmedAt", "2026-03-01T10:15:30.000+01:00");
    object->setProperty ("origin", "zevra-daw-render-complete");
    object->setProperty ("previewStartSeconds", 0);
    object->setProperty ("previewDurationSeconds", 30);
    object->setProperty ("coverArtPath", "");
    object->setProperty ("fullReleaseUrl", "");
    return juce::var (object);
}

juce::String toJson (const juce::var& request)
{
    return juce::JSON::toString (request, true);
}

juce::var withMember (const juce::var& request, const juce::String& name, const juce::var& value)
{
    // A JSON round trip makes a deep copy, so the caller's request is left unchanged. A void value
    // removes the member instead of setting it.
    auto copy = juce::JSON::parse (toJson (request));

    if (value.isVoid())
        copy.getDynamicObject()->removeProperty (name);
    else
        copy.getDynamicObject()->setProperty (name, value);

    return copy;
}

juce::String repeat (const juce::String& text, int count)
{
    return juce::String::repeatedString (text, count);
}

namespace
{
    // A damaged file's chunk type may be any four bytes; only ASCII letters make a name.
    juce::String chunkName (const juce::uint8* type)
    {
        juce::String name;

        // Bytes from 0x20 to 0x7E are kept and every other byte becomes ?, so the name always has
        // four characters.
        for (int i = 0; i < 4; ++i)
            name << (type[i] >= 0x20 && type[i] < 0x7f ? juce::String::charToString ((juce::juce_wchar) type[i])
                                                       : juce::String ("?"));

        return name;
    }
}

std::vector<PngChunk> pngChunks (const juce::MemoryBlock& png)
{
    std::vector<PngChunk> chunks;
    const auto* bytes = static_cast<const juce::uint8*> (png.getData());
    // Skips the 8-byte signature. Each chunk takes length, type, data and CRC, hence 12 plus its
    // length. The loop stops once fewer than 12 bytes remain, but a chunk whose length runs past
    // the end is still listed.
    size_t pos = 8;

    while (pos + 12 <= png.getSize())
    {
        const auto length = readBE32 (bytes + pos);
        chunks.push_back ({ pos, length, chunkName (bytes + pos + 4) });
        pos += 12 + length;
    }

    return chunks;
}

void fixPngCrc (juce::MemoryBlock& png, size_t chunkOffset)
{
    auto* bytes = static_cast<juce::uint8*> (png.getData());
    const auto length = readBE32 (bytes + chunkOffset);
    // chunkOffset must point at a chunk lying wholly inside png. The CRC covers the type and the
    // data and is stored most significant byte first, right after the data.
    const auto crc = crc32 (bytes + chunkOffset + 4, length + 4);
    auto* at = bytes + chunkOffset + 8 + length;
    at[0] = (juce::uint8) (crc >> 24); at[1] = (juce::uint8) (crc >> 16); at[2] = (juce::uint8) (crc >> 8); at[3] = (juce::uint8) crc;
}
}
