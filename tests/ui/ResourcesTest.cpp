/*
 * Checks the resources compiled in through BinaryData: named pictures decode with JUCE at their
 * expected sizes and stay under 1 MiB, the fallback manifest is embedded under its filename and
 * parses, and every embedded PNG stores its rows unfiltered. That last check reads the PNG bytes
 * directly, joining the IDAT chunks, inflating them and reading each row's filter byte.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

#include <cstring>

TEST (EmbeddedResources, EveryPictureDecodesAtItsSize)
{
    // A width of 0 leaves the size unpinned; such pictures need only be 64 or more pixels wide.
    struct Case { const char* name; int width; int height; };
    const Case cases[] = {
        { "ZevraSplashLogo_png", 1600, 1000 },
        { "zevra_community_hero_people_v1_png", 1774, 887 },
        { "fictional_black_male_producer_preview_png", 1200, 800 },
        { "fictional_black_female_producer_preview_png", 1200, 800 },
        { "fictional_producer_preview_png", 0, 0 },
        { "ZevraAppIcon_png", 0, 0 },
        { "drums_bg_png", 1536, 1024 },
        { "bass_bg_png", 1536, 1024 },
        { "keys_bg_png", 1536, 1024 },
        { "guitar_bg_png", 1536, 1024 },
        { "synth_bg_png", 1536, 1024 },
        { "sound_designer_bg_png", 1536, 1024 },
    };

    for (const auto& c : cases)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_LT (size, 1024 * 1024) << c.name << " must stay well under 1 MiB";

        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << c.name;

        if (c.width > 0)
        {
            EXPECT_EQ (image.getWidth(), c.width) << c.name;
            EXPECT_EQ (image.getHeight(), c.height) << c.name;
        }
        else
        {
            EXPECT_GE (image.getWidth(), 64) << c.name;
        }
    }
}

TEST (EmbeddedResources, FallbackManifestIsEmbedded)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("FallbackManifest_json", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename ("FallbackManifest_json")), "FallbackManifest.json");
    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (data, size));
    EXPECT_EQ ((int) parsed["manifestVersion"], 1);
}

// Ten of these pictures are decoded before the first window opens; rows stored with PNG's
// adaptive filters (Paeth, mostly) cost more than twice as much to decode as unfiltered ones.
// Fails when a picture was written by another encoder than resources/artwork's.
TEST (EmbeddedResources, EveryPictureStoresItsRowsUnfiltered)
{
    int pictures = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);

        if (! name.endsWith ("_png"))
            continue;

        ++pictures;
        int size = 0;
        const auto* bytes = static_cast<const juce::uint8*> ((const void*) BinaryData::getNamedResource (name.toRawUTF8(), size));
        ASSERT_NE (bytes, nullptr) << name;
        // 33 bytes is the 8-byte signature plus the whole IHDR chunk (8 header bytes, 13 data, 4
        // CRC), so every offset read below lies inside the buffer.
        ASSERT_GT (size, 33) << name;

        const auto be32 = [bytes] (int at) { return (juce::uint32) juce::ByteOrder::bigEndianInt (bytes + at); };
        const auto width = (int) be32 (16), height = (int) be32 (20);
        // IHDR data starts at byte 16, so width, height, bit depth, colour type and interlace
        // method sit at 16, 20, 24, 25 and 28.
        const int bitDepth = bytes[24], colourType = bytes[25], interlace = bytes[28];
        ASSERT_EQ (bitDepth, 8) << name;
        ASSERT_EQ (interlace, 0) << name;
        // Only 8-bit RGBA (type 6) and RGB (type 2) are handled; any other type gives 0 channels
        // and stops here.
        const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 0;
        ASSERT_NE (channels, 0) << name;

        juce::MemoryBlock compressed;

        // Each chunk is length, type, data and CRC, hence the step of 12 plus length; the IDAT
        // payloads are joined in order because together they form one zlib stream.
        for (int at = 8; at + 12 <= size;)
        {
            const auto length = (int) be32 (at);
            if (std::memcmp (bytes + at + 4, "IDAT", 4) == 0)
                compressed.append (bytes + at + 8, (size_t) length);
            at += 12 + length;
        }

        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryBlock rows;
        inflater.readIntoMemoryBlock (rows);

        // Every row is one filter byte plus width times channels bytes: a 1536-wide RGBA row is
        // 6145 bytes, and 1024 rows inflate to 6,292,480.
        const auto stride = (size_t) (1 + width * channels);
        ASSERT_EQ (rows.getSize(), stride * (size_t) height) << name;

        int filtered = 0;
        // A non-zero leading byte marks a row stored with a filter.
        for (int y = 0; y < height; ++y)
            filtered += static_cast<const juce::uint8*> (rows.getData())[(size_t) y * stride] != 0 ? 1 : 0;

        EXPECT_EQ (filtered, 0) << name << ": rows stored with a filter";
    }

    EXPECT_EQ (pictures, 12);
}
