/*
 * Decides whether a picture's bytes may reach the framework's decoder, in stages of growing cost.
 * sniffHeaderWindow reads only the declared size, from the PNG IHDR or the first JPEG frame
 * header. isPngStructureSound walks every PNG chunk through PngChunkOrder, checking lengths,
 * names, CRCs and order, and decodesCleanly adds the ImageDecodeProbe trial decode. checkImageFile
 * reads a file once into one buffer and runs all of these on it before the framework decode; each
 * stage applies withinLimits to the sizes it finds, and no state outlives a call except the CRC
 * table built on first use.
 */
#include "creator/ImageSniffer.h"
#include "creator/ImageDecodeProbe.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace
{
    const juce::uint8 kPngSignature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

    // Four bytes, most significant first, as PNG stores its lengths, sizes and CRCs; the caller
    // must ensure all four are present.
    juce::uint32 readBE32 (const juce::uint8* p) noexcept
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
    }

    // Two bytes, most significant first, as JPEG segment lengths and frame sizes are stored, so
    // the result is 0 to 65535.
    int readBE16 (const juce::uint8* p) noexcept
    {
        return (p[0] << 8) | p[1];
    }

    bool isPngSignature (const juce::uint8* data, size_t size) noexcept
    {
        return size >= 8 && std::memcmp (data, kPngSignature, 8) == 0;
    }

    bool sniffPng (const juce::uint8* data, size_t size, ImageSniffer::Dimensions& dimensions) noexcept
    {
        // Needs 24 bytes: the signature at 0 to 7, the first chunk's length at 8 to 11, its name
        // at 12 to 15, then width at 16 to 19 and height at 20 to 23, so the first chunk must be
        // IHDR.
        if (size <= 23 || ! isPngSignature (data, size) || std::memcmp (data + 12, "IHDR", 4) != 0)
            return false;

        // Widened to 64 bits, so a width such as 0x80000000 reaches withinLimits as a large
        // positive number rather than a negative int.
        const auto width = (juce::int64) readBE32 (data + 16);
        const auto height = (juce::int64) readBE32 (data + 20);

        if (! ImageSniffer::withinLimits (width, height))
            return false;

        // Both fit in int once withinLimits has passed, since each side is then at most kMaxSide.
        dimensions = { (int) width, (int) height };
        return true;
    }

    bool isStartOfFrame (int code) noexcept
    {
        // Codes 0xC0 to 0xCF count as frame headers, except the three excluded values.
        return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    }

    bool sniffJpeg (const juce::uint8* data, size_t size, ImageSniffer::Dimensions& dimensions) noexcept
    {
        // Fewer than 12 bytes cannot hold the opening pair plus a frame header.
        if (size < 12 || data[0] != 0xFF || data[1] != 0xD8)
            return false;

        size_t pos = 2;

        // Runs only while bytes pos through pos + 10 exist, so a frame header lying nearer the end
        // than that is never read and the sniff answers false.
        while (pos + 10 < size)
        {
            // Bytes outside a marker are stepped over one at a time, so stray data between
            // segments does not stop the scan.
            if (data[pos] != 0xFF)
            {
                ++pos;
                continue;
            }

            // A run of 0xFF fill bytes before a marker code is skipped as one.
            while (pos < size && data[pos] == 0xFF)
                ++pos;

            if (pos >= size)
                return false;

            const int code = data[pos++];

            // Codes 0xD0 to 0xD9 are read as having no length field, so the scan moves straight
            // on.
            if (code >= 0xD0 && code <= 0xD9)
                continue;

            if (size - pos < 2)
                return false;

            // The length counts its own two bytes, hence the lower bound of 2; the upper bound
            // keeps the whole segment inside the buffer.
            const auto length = (size_t) readBE16 (data + pos);

            if (length < 2 || length > size - pos)
                return false;

            // A length above 6 puts the height at pos + 3 and 4 and the width at pos + 5 and 6
            // inside the checked segment; for example, a segment at pos 20 of length 17 covers
            // bytes 20 to 36.
            if (isStartOfFrame (code) && length > 6)
            {
                const auto height = (juce::int64) readBE16 (data + pos + 3);
                const auto width = (juce::int64) readBE16 (data + pos + 5);

                if (! ImageSniffer::withinLimits (width, height))
                    return false;

                dimensions = { (int) width, (int) height };
                return true;
            }

            pos += length;
        }

        return false;
    }

    juce::uint32 crc32Of (const juce::uint8* data, size_t size) noexcept
    {
        // Built on the first call and kept; the language initialises a function-local static only
        // once, even when first calls race.
        static const auto table = []
        {
            std::array<juce::uint32, 256> t {};

            for (juce::uint32 n = 0; n < 256; ++n)
            {
                auto c = n;

                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;

                t[n] = c;
            }

            return t;
        }();

        // Starts from all ones and inverts at the end, so the result compares directly with the
        // CRC stored after a chunk.
        juce::uint32 crc = 0xFFFFFFFFu;

        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);

        return crc ^ 0xFFFFFFFFu;
    }

    bool isValidBitDepthForColourType (int bitDepth, int colourType) noexcept
    {
        switch (colourType)
        {
            case 0:  return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
            case 3:  return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
            case 2:
            case 4:
            case 6:  return bitDepth == 8 || bitDepth == 16;
            default: return false;
        }
    }

    bool chunkNameIs (const juce::uint8* name, const char* expected) noexcept
    {
        return std::memcmp (name, expected, 4) == 0;
    }

    /** A chunk of `length` data bytes at `chunk`, with `remaining` bytes (at least 12) left in the
        file: its length fits, its name is four letters and its CRC matches. */
    bool isChunkFramingSound (const juce::uint8* chunk, size_t length, size_t remaining) noexcept
    {
        // The caller guarantees remaining is at least 12, so the subtraction cannot wrap; 12 bytes
        // are kept for length, name and CRC, so 40 remaining bytes allow a length of at most 28.
        if (length > 0x7FFFFFFFu || length > remaining - 12)
            return false;

        const auto* name = chunk + 4;

        for (int i = 0; i < 4; ++i)
            if (! ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z')))
                return false;

        // The CRC covers the name and the data, length + 4 bytes, and is stored right after the
        // data.
        return crc32Of (name, length + 4) == readBE32 (name + 4 + length);
    }

    /** The order rules of a PNG's chunks, fed one chunk at a time: the header first and once, a
        palette only where the colour type allows it and before the image data, the image data in
        one run, and an empty end chunk after it. */
    struct PngChunkOrder
    {
        // readOn asks for the next chunk; sound and unsound both end the walk.
        enum class Verdict { readOn, sound, unsound };

        Verdict take (const juce::uint8* name, const juce::uint8* content, size_t length) noexcept
        {
            const bool isHeader = chunkNameIs (name, "IHDR");

            if (! sawHeader && ! isHeader)
                return Verdict::unsound;

            if (isHeader)
            {
                // A second IHDR is refused even when its values are fine.
                if (sawHeader || ! isHeaderSound (content, length))
                    return Verdict::unsound;

                sawHeader = true;
            }
            else if (chunkNameIs (name, "PLTE"))
            {
                // Grey images may not carry a palette; indexed ones need 1 to 256 entries before IDAT.
                if (sawPalette || sawImageData || colourType == 0 || colourType == 4
                    || length == 0 || length > 768 || length % 3 != 0)
                    return Verdict::unsound;

                sawPalette = true;
            }
            else if (chunkNameIs (name, "IDAT"))
            {
                // After any other chunk has followed the image data, a further IDAT is refused; an
                // indexed image must have had its palette first.
                if (imageDataEnded || (colourType == 3 && ! sawPalette))
                    return Verdict::unsound;

                sawImageData = true;
            }
            else if (chunkNameIs (name, "IEND"))
            {
                // IEND ends the walk either way: sound only after at least one IDAT and with no
                // data of its own.
                return sawImageData && length == 0 ? Verdict::sound : Verdict::unsound;
            }
            else if ((name[0] & 0x20) == 0)
            {
                return Verdict::unsound;   // an unknown critical chunk: the decoder would give up on it
            }

            // Set only after the checks, so the chunk that closes the IDAT run is itself accepted.
            if (sawImageData && ! chunkNameIs (name, "IDAT"))
                imageDataEnded = true;

            return Verdict::readOn;
        }

    private:
        bool isHeaderSound (const juce::uint8* content, size_t length) noexcept
        {
            if (length != 13)
                return false;

            const auto width = (juce::int64) readBE32 (content);
            const auto height = (juce::int64) readBE32 (content + 4);
            const int bitDepth = content[8];
            // Kept even before the checks below, because the PLTE and IDAT branches read it in
            // later calls.
            colourType = content[9];

            // The last three header bytes must be 0, 0 and at most 1.
            return ImageSniffer::withinLimits (width, height)
                && isValidBitDepthForColourType (bitDepth, colourType)
                && content[10] == 0 && content[11] == 0 && content[12] <= 1;
        }

        // These flags carry the order across calls to take, so one PngChunkOrder serves exactly
        // one walk.
        bool sawHeader = false, sawPalette = false, sawImageData = false, imageDataEnded = false;
        int colourType = -1;
    };
}

bool ImageSniffer::withinLimits (juce::int64 width, juce::int64 height) noexcept
{
    // The sides are checked before the product, so width * height is at most kMaxSide squared and
    // cannot overflow; 8192 by 4096 gives 33554432 and passes, while 8192 by 8192 gives 67108864
    // and fails.
    return width >= 1 && width <= kMaxSide
        && height >= 1 && height <= kMaxSide
        && width * height <= kMaxPixels;
}

bool ImageSniffer::sniffHeaderWindow (const void* data, size_t size, Dimensions* dimensions)
{
    if (data == nullptr)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    // Copied out only on success, so *dimensions is left untouched when the answer is false.
    Dimensions found;

    // Anything that is not PNG is tried as JPEG, and sniffJpeg refuses bytes that do not open with
    // the JPEG pair.
    const auto ok = isPngSignature (bytes, size) ? sniffPng (bytes, size, found)
                                                 : sniffJpeg (bytes, size, found);

    if (ok && dimensions != nullptr)
        *dimensions = found;

    return ok;
}

bool ImageSniffer::isPngStructureSound (const void* data, size_t size)
{
    if (data == nullptr)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (! isPngSignature (bytes, size))
        return false;

    PngChunkOrder order;

    // Goes on while a chunk's 12 framing bytes still fit; running out before IEND answers false,
    // and any bytes after IEND are not examined.
    for (size_t pos = 8; size - pos >= 12;)
    {
        const auto length = (size_t) readBE32 (bytes + pos);

        if (! isChunkFramingSound (bytes + pos, length, size - pos))
            return false;

        const auto verdict = order.take (bytes + pos + 4, bytes + pos + 8, length);

        if (verdict != PngChunkOrder::Verdict::readOn)
            return verdict == PngChunkOrder::Verdict::sound;

        // The chunk fits in what remains, as isChunkFramingSound checked.
        pos += 12 + length;
    }

    return false;
}

bool ImageSniffer::decodesCleanly (const void* data, size_t size)
{
    if (data == nullptr)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    int width = 0, height = 0;

    if (isPngSignature (bytes, size))
    {
        // The structure walk runs first, so libpng only ever sees files whose chunks have already
        // passed.
        if (! isPngStructureSound (bytes, size) || ! ImageDecodeProbe::pngDecodesCleanly (bytes, size, width, height))
            return false;
    }
    else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    {
        // A JPEG needs three leading bytes here, one more than sniffJpeg checks.
        if (! ImageDecodeProbe::jpegDecodesCleanly (bytes, size, width, height))
            return false;
    }
    else
    {
        return false;
    }

    // The probe's sizes meet the same limits as the sniff's; a probe that leaves width or height
    // at 0 fails here.
    return withinLimits (width, height);
}

bool ImageSniffer::checkImageFile (const juce::File& file, juce::int64 fileSize)
{
    // Bounding fileSize by kMaxFileBytes keeps the int casts below in range.
    if (fileSize < 1 || fileSize > kMaxFileBytes)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // The buffer for the whole file is allocated up front at the declared size.
    juce::MemoryBlock bytes ((size_t) fileSize, false);
    // A 300 KB file is sniffed whole and restBytes is 0; for a 5 MiB file the first 1 MiB is
    // sniffed before the other 4 MiB are read.
    const auto windowBytes = (int) juce::jmin (fileSize, kHeaderWindowBytes);

    // Only the window is sniffed, so a JPEG whose first frame header lies beyond the first MiB is
    // refused here.
    if (stream.read (bytes.getData(), windowBytes) != windowBytes
        || ! sniffHeaderWindow (bytes.getData(), (size_t) windowBytes))
        return false;

    // The decode below works on these very bytes, so a file changed after the checks cannot
    // reach the decoder unchecked.
    const auto restBytes = (int) (fileSize - windowBytes);

    if (restBytes > 0 && stream.read (static_cast<char*> (bytes.getData()) + windowBytes, restBytes) != restBytes)
        return false;

    char extra = 0;

    if (stream.read (&extra, 1) != 0)
        return false;   // the file grew since its size was taken

    if (! decodesCleanly (bytes.getData(), bytes.getSize()))
        return false;

    // The framework decode is the last check, on the same buffer, and its own reported size must
    // pass the limits too.
    const auto image = juce::ImageFileFormat::loadFrom (bytes.getData(), bytes.getSize());
    return image.isValid() && withinLimits (image.getWidth(), image.getHeight());
}
