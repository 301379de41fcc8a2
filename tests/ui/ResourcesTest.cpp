#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>

TEST (EmbeddedResources, EveryPictureDecodesAtItsSize)
{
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
