/*
 * Unit tests for the image checks, from hand-built header windows to complete pictures. Small
 * builders write a PNG signature with an IHDR, or a JPEG start marker followed by chosen segments,
 * and the window sniff must accept or refuse each with the dimension limits applied.
 * Framework-written PNGs and JPEGs are then damaged in targeted ways, some with their CRCs
 * repaired, and both the trial decode and the file check must refuse them. Pictures made by
 * another encoder in other bit depths, colour types, interlacing and progressive modes must pass
 * every check.
 */
#include <gtest/gtest.h>

#include "creator/CreatorFixtures.h"
#include "creator/ImageSniffer.h"
#include "creator/ImageVariants.h"
#include "support/TestEnvironment.h"

#include <png.h>

using namespace creatorFixtures;

namespace
{
    using Bytes = std::vector<juce::uint8>;

    // Builds the 8-byte signature and a 13-byte IHDR with width and height big-endian; for 10 x 10
    // the width bytes are 0, 0, 0, 10.
    Bytes pngHeader (juce::uint32 width, juce::uint32 height, const char* chunkName = "IHDR")
    {
        Bytes b = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13 };
        b.insert (b.end(), chunkName, chunkName + 4);

        for (auto v : { width, height })
            for (int shift : { 24, 16, 8, 0 })
                b.push_back ((juce::uint8) (v >> shift));

        // Bit depth 8, colour type 2, then compression, filter and interlace as zero, followed by
        // four zero bytes where the CRC would go; the window sniff is still expected to accept it.
        b.insert (b.end(), { 8, 2, 0, 0, 0, 0, 0, 0, 0 });
        return b;
    }

    /** FF D8, the given segments, then padding so the scan does not end near the window's end. */
    Bytes jpegWith (std::initializer_list<Bytes> segments, size_t padding = 16)
    {
        Bytes b = { 0xFF, 0xD8 };

        for (const auto& s : segments)
            b.insert (b.end(), s.begin(), s.end());

        b.insert (b.end(), padding, 0x00);
        return b;
    }

    // Writes a frame segment as marker, big-endian length, precision, height, width, then 1s until
    // the segment is length + 2 bytes; the default 17 gives 19 bytes. With a length of 6 the nine
    // header bytes already exceed that, so no fill is added.
    Bytes sof (juce::uint8 code, int height, int width, int length = 17)
    {
        Bytes b = { 0xFF, code, (juce::uint8) (length >> 8), (juce::uint8) length, 8,
                    (juce::uint8) (height >> 8), (juce::uint8) height, (juce::uint8) (width >> 8), (juce::uint8) width };
        while ((int) b.size() < length + 2)
            b.push_back (1);
        return b;
    }

    // The filler fills length - 2 bytes, so the whole segment is the two marker bytes plus its
    // declared length; a length below 2 adds none.
    Bytes segment (juce::uint8 code, int length)
    {
        Bytes b = { 0xFF, code, (juce::uint8) (length >> 8), (juce::uint8) length };
        b.insert (b.end(), (size_t) juce::jmax (0, length - 2), 0x20);
        return b;
    }

    bool sniff (const Bytes& b, ImageSniffer::Dimensions* d = nullptr)
    {
        return ImageSniffer::sniffHeaderWindow (b.data(), b.size(), d);
    }
}

TEST (ImageSniffer, PngHeaderWindow)
{
    struct Case { const char* name; Bytes bytes; bool expected; };

    auto shortHeader = pngHeader (10, 10);
    // Cutting to 23 bytes drops the last byte of the height, so a window missing any part of the
    // IHDR dimensions is refused.
    shortHeader.resize (23);
    auto badSignature = pngHeader (10, 10);
    // Byte 7 is the signature's last byte; changing it alone must be enough to refuse.
    badSignature[7] = 0x0B;

    const Case cases[] = {
        { "10 x 10",                    pngHeader (10, 10), true },
        { "8192 x 4096",                pngHeader (8192, 4096), true },
        { "1 x 8192",                   pngHeader (1, 8192), true },
        { "8192 x 4097 (too many pixels)", pngHeader (8192, 4097), false },
        { "8193 wide",                  pngHeader (8193, 1), false },
        { "0 wide",                     pngHeader (0, 10), false },
        { "0 high",                     pngHeader (10, 0), false },
        { "4 G wide",                   pngHeader (0xFFFFFFFFu, 1), false },
        { "first chunk not IHDR",       pngHeader (10, 10, "IDAT"), false },
        { "23 bytes",                   shortHeader, false },
        { "bad signature",              badSignature, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sniff (c.bytes), c.expected) << c.name;

    ImageSniffer::Dimensions d;
    ASSERT_TRUE (sniff (pngHeader (640, 480), &d));
    EXPECT_EQ (d.width, 640);
    EXPECT_EQ (d.height, 480);
}

TEST (ImageSniffer, JpegMarkerScan)
{
    struct Case { const char* name; Bytes bytes; bool expected; };

    // C4, C8 and CC fall in the frame-marker range yet are not frames, so their 9000 x 9000 values
    // must be skipped in favour of the real frame that follows. A length of 1 and a segment
    // running past the window both end the scan with a refusal.
    const Case cases[] = {
        { "SOF0 right after SOI",            jpegWith ({ sof (0xC0, 480, 640) }), true },
        { "APP0 and DQT before SOF2",        jpegWith ({ segment (0xE0, 16), segment (0xDB, 67), sof (0xC2, 10, 20) }), true },
        { "fill bytes before a marker",      jpegWith ({ { 0xFF, 0xFF, 0xFF }, sof (0xC1, 10, 20) }), true },
        { "stray bytes are skipped",         jpegWith ({ { 0x00, 0x12, 0x34 }, sof (0xC0, 10, 20) }), true },
        { "RST and EOI codes carry no length", jpegWith ({ { 0xFF, 0xD0, 0xFF, 0xD9 }, sof (0xC0, 10, 20) }), true },
        { "DHT (C4) is not a frame",         jpegWith ({ sof (0xC4, 9000, 9000), sof (0xC0, 10, 20) }), true },
        { "JPG (C8) is not a frame",         jpegWith ({ sof (0xC8, 9000, 9000), sof (0xC0, 10, 20) }), true },
        { "DAC (CC) is not a frame",         jpegWith ({ sof (0xCC, 9000, 9000), sof (0xC0, 10, 20) }), true },
        { "a frame of length 6 does not count", jpegWith ({ sof (0xC0, 9000, 9000, 6), sof (0xC0, 10, 20) }), true },
        { "8192 x 4096",                     jpegWith ({ sof (0xC0, 4096, 8192) }), true },
        { "8192 x 4097",                     jpegWith ({ sof (0xC0, 4097, 8192) }), false },
        { "height 0",                        jpegWith ({ sof (0xC0, 0, 20) }), false },
        { "width 8193",                      jpegWith ({ sof (0xCF, 1, 8193) }), false },
        { "length 1",                        jpegWith ({ { 0xFF, 0xE0, 0x00, 0x01 }, sof (0xC0, 10, 20) }), false },
        { "segment beyond the window",       jpegWith ({ { 0xFF, 0xE1, 0x40, 0x00 } }), false },
        { "no frame before the end",         jpegWith ({ segment (0xE0, 16) }), false },
        { "frame within 10 bytes of the end", jpegWith ({ segment (0xE0, 4), sof (0xC0, 10, 20, 7) }, 0), false },
        { "not FF D8",                       [] { auto b = jpegWith ({ sof (0xC0, 10, 20) }); b[1] = 0xD9; return b; }(), false },
        { "11 bytes",                        Bytes { 0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1 }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sniff (c.bytes), c.expected) << c.name;

    ImageSniffer::Dimensions d;
    // A frame segment stores height before width, so the 300 written first comes back as the
    // height.
    ASSERT_TRUE (sniff (jpegWith ({ segment (0xE0, 16), sof (0xC0, 300, 200) }), &d));
    EXPECT_EQ (d.width, 200);
    EXPECT_EQ (d.height, 300);
}

TEST (ImageSniffer, PicturesWrittenByTheFrameworkDecode)
{
    const auto png = pngBytes (64, 48);
    const auto jpeg = jpegBytes (64, 48);

    EXPECT_TRUE (ImageSniffer::sniffHeaderWindow (png.getData(), png.getSize()));
    EXPECT_TRUE (ImageSniffer::isPngStructureSound (png.getData(), png.getSize()));
    // Framework-written pictures must pass the header sniff and the trial decode; for the PNG, the
    // chunk walk too.
    EXPECT_TRUE (ImageSniffer::decodesCleanly (png.getData(), png.getSize()));
    EXPECT_TRUE (ImageSniffer::sniffHeaderWindow (jpeg.getData(), jpeg.getSize()));
    EXPECT_TRUE (ImageSniffer::decodesCleanly (jpeg.getData(), jpeg.getSize()));
}

// Each of these would make the framework's decoder meet a library error, which ends the process.
TEST (ImageSniffer, CorruptPngsAreRefusedBeforeTheFrameworkDecodes)
{
    const auto good = pngBytes (64, 48);
    const auto chunks = pngChunks (good);
    ASSERT_GE (chunks.size(), 3u);
    ASSERT_EQ (chunks.front().name, juce::String ("IHDR"));
    ASSERT_EQ (chunks.back().name, juce::String ("IEND"));

    const auto firstIdat = std::find_if (chunks.begin(), chunks.end(), [] (auto& c) { return c.name == "IDAT"; });
    ASSERT_NE (firstIdat, chunks.end());

    // Signature and IHDR but no image data at all.
    juce::MemoryBlock headerOnly (good.getData(), 8 + 25);
    // An empty IEND chunk with its fixed CRC, appended so the file ends properly yet holds no
    // image data.
    const juce::uint8 iend[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
    juce::MemoryBlock headerThenEnd (headerOnly);
    headerThenEnd.append (iend, sizeof (iend));

    // Removing 20 bytes drops the 12-byte IEND and the last 8 bytes of the chunk before it.
    juce::MemoryBlock truncated (good.getData(), good.getSize() - 20);

    auto badCrc = good;
    // Offset + 10 is the third byte of the first IDAT's data, past its 8-byte length and name; the
    // CRC is left stale.
    badCrc[firstIdat->offset + 10] ^= 0x55;

    // Image data damaged with a valid CRC: only a real decode can tell.
    auto damagedData = good;
    // Flips every third data byte from the third, then repairs the CRC so the chunk walk sees
    // nothing wrong.
    for (juce::uint32 i = 2; i < firstIdat->length; i += 3)
        damagedData[firstIdat->offset + 8 + i] ^= 0xA5;
    fixPngCrc (damagedData, firstIdat->offset);

    // IHDR declaring more rows than the data holds.
    auto tallerThanData = good;
    // Offset 23 is the height's low byte within IHDR, after the 8-byte signature and 8 bytes of
    // length and name; the high bytes are zero, so 48 becomes 200, and the IHDR CRC at offset 8 is
    // repaired.
    tallerThanData[8 + 8 + 7] = 200;   // height 48 -> 200
    fixPngCrc (tallerThanData, 8);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "IHDR only", headerOnly },
        { "IHDR then IEND", headerThenEnd },
        { "truncated", truncated },
        { "bad CRC", badCrc },
        { "damaged image data, valid CRC", damagedData },
        { "more rows declared than stored", tallerThanData },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (ImageSniffer::decodesCleanly (c.bytes.getData(), c.bytes.getSize())) << c.name;

        ScopedTempFolder temp ("png");
        const auto file = temp / "picture.png";
        ASSERT_TRUE (writeBytes (file, c.bytes));
        // The file check is given the file's own size and must refuse the same bytes the trial
        // decode refuses.
        EXPECT_FALSE (ImageSniffer::checkImageFile (file, file.getSize())) << c.name;
    }

    // The chunk walk passes the damaged but CRC-repaired data, which is why the trial decode is
    // needed as well.
    EXPECT_TRUE (ImageSniffer::isPngStructureSound (damagedData.getData(), damagedData.getSize()))
        << "the chunk walk alone cannot see damaged compressed data";
}

TEST (ImageSniffer, CorruptJpegsAreRefusedBeforeTheFrameworkDecodes)
{
    const auto good = jpegBytes (64, 48);
    const auto* bytes = static_cast<const juce::uint8*> (good.getData());

    auto findMarker = [&] (juce::uint8 code) -> size_t
    {
        // Starts past the two start bytes, so 0 can never be a found position and serves as the
        // not-found answer asserted against below.
        for (size_t i = 2; i + 1 < good.getSize(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == code)
                return i;
        return 0;
    };

    const auto dqt = findMarker (0xDB);
    const auto dht = findMarker (0xC4);
    const auto sos = findMarker (0xDA);
    ASSERT_NE (dqt, 0u);
    ASSERT_NE (dht, 0u);
    ASSERT_NE (sos, 0u);

    auto noQuantTable = good;      // the table becomes a comment: the frame refers to nothing
    // The byte after the FF is the marker code; FE turns the quantisation table segment into a
    // comment.
    noQuantTable[dqt + 1] = (char) 0xFE;

    auto badHuffmanIndex = good;      // table class 0, index 5: there are only four slots
    // dht + 4 is the first byte after the marker and two length bytes, holding the table class and
    // index.
    badHuffmanIndex[dht + 4] = (char) 0x05;

    auto bogusHuffmanCounts = good;   // 255 codes of length 1
    // dht + 5 is the first of the code counts, here set so 255 codes claim length 1.
    bogusHuffmanCounts[dht + 5] = (char) 0xFF;

    // Keeps every byte up to, but not including, the scan marker, so all tables are present but no
    // scan is.
    juce::MemoryBlock cutBeforeScan (good.getData(), sos);
    juce::MemoryBlock cutInScan (good.getData(), sos + (good.getSize() - sos) / 2);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "no quantisation table", noQuantTable },
        { "Huffman table index 5", badHuffmanIndex },
        { "bogus Huffman table", bogusHuffmanCounts },
        { "cut before the scan", cutBeforeScan },
        { "cut inside the scan", cutInScan },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (ImageSniffer::decodesCleanly (c.bytes.getData(), c.bytes.getSize())) << c.name;

        ScopedTempFolder temp ("jpeg");
        const auto file = temp / "picture.jpg";
        ASSERT_TRUE (writeBytes (file, c.bytes));
        EXPECT_FALSE (ImageSniffer::checkImageFile (file, file.getSize())) << c.name;
    }
}

TEST (ImageSniffer, PicturesFromOtherEncodersPass)
{
    struct Case { const char* name; juce::MemoryBlock bytes; };

    const Case cases[] = {
        { "grey 1-bit",                 imageVariants::png (33, 17, 1, PNG_COLOR_TYPE_GRAY, false) },
        { "grey 16-bit interlaced",     imageVariants::png (33, 17, 16, PNG_COLOR_TYPE_GRAY, true) },
        { "grey + alpha 8-bit",         imageVariants::png (20, 9, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false) },
        { "palette 4-bit with tRNS",    imageVariants::png (31, 5, 4, PNG_COLOR_TYPE_PALETTE, false) },
        { "palette 8-bit interlaced",   imageVariants::png (40, 40, 8, PNG_COLOR_TYPE_PALETTE, true) },
        { "RGB 16-bit",                 imageVariants::png (12, 12, 16, PNG_COLOR_TYPE_RGB, false) },
        { "RGBA 8-bit interlaced",      imageVariants::png (64, 3, 8, PNG_COLOR_TYPE_RGB_ALPHA, true) },
        { "1 x 1 RGBA 16-bit",          imageVariants::png (1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, true) },
        { "grey JPEG",                  imageVariants::jpeg (50, 30, 1, false) },
        { "progressive JPEG",           imageVariants::jpeg (50, 30, 3, true) },
        { "progressive grey JPEG",      imageVariants::jpeg (9, 70, 1, true) },
    };

    for (const auto& c : cases)
    {
        // An empty block is taken as the builder having failed, which stops the test rather than
        // testing nothing.
        ASSERT_GT (c.bytes.getSize(), 0u) << c.name << ": the fixture could not be written";
        EXPECT_TRUE (ImageSniffer::sniffHeaderWindow (c.bytes.getData(), c.bytes.getSize())) << c.name;
        EXPECT_TRUE (ImageSniffer::decodesCleanly (c.bytes.getData(), c.bytes.getSize())) << c.name;

        ScopedTempFolder temp ("variant");
        // JPEGs are also written under a .png name, which the file check is expected to accept
        // since it reads the content.
        const auto file = temp / "picture.png";
        ASSERT_TRUE (writeBytes (file, c.bytes));
        EXPECT_TRUE (ImageSniffer::checkImageFile (file, file.getSize())) << c.name;
    }
}
