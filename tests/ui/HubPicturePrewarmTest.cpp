/*
 * Checks that the background picture prewarm puts each embedded picture into juce::ImageCache
 * under the key that the components' own getFromMemory calls use, so that those calls get the
 * already-decoded image. The test empties the cache, runs the prewarm to completion, keeps the
 * images it cached, and then compares pixel-data pointers with fresh lookups. A second test
 * destroys an unwaited prewarm and checks that the splash logo was not cached.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/HubPicturePrewarm.h"
#include "ui/WhatsIncludedGallery.h"

#include <BinaryData.h>

// The prewarm only pays off if the components' own getFromMemory calls find its pictures: a
// picture filed under any other key would be decoded a second time on the message thread.
TEST (HubPicturePrewarm, TheComponentsFindEveryPictureAlreadyDecoded)
{
    // Drops cached images that nothing else references, so that the check below can require an
    // empty start.
    juce::ImageCache::releaseUnusedImages();

    const std::pair<const void*, int> pictures[] = {
        { BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize },
        { BinaryData::zevra_community_hero_people_v1_png, BinaryData::zevra_community_hero_people_v1_pngSize },
        { BinaryData::fictional_black_male_producer_preview_png, BinaryData::fictional_black_male_producer_preview_pngSize },
        { BinaryData::fictional_black_female_producer_preview_png, BinaryData::fictional_black_female_producer_preview_pngSize },
        { BinaryData::drums_bg_png, BinaryData::drums_bg_pngSize },
        { BinaryData::bass_bg_png, BinaryData::bass_bg_pngSize },
        { BinaryData::keys_bg_png, BinaryData::keys_bg_pngSize },
        { BinaryData::guitar_bg_png, BinaryData::guitar_bg_pngSize },
        { BinaryData::synth_bg_png, BinaryData::synth_bg_pngSize },
        { BinaryData::sound_designer_bg_png, BinaryData::sound_designer_bg_pngSize },
    };

    // getFromMemory files an image under its data pointer used as the hash code, so that same key
    // finds what the prewarm cached.
    for (const auto& picture : pictures)
        ASSERT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) picture.first).isNull())
            << "the cache must start without the pictures";

    std::vector<juce::Image> cached;
    {
        HubPicturePrewarm prewarm;
        prewarm.waitUntilDone();

        // The images are held in a vector before the prewarm is destroyed, so that they remain
        // referenced and stay cached afterwards.
        for (const auto& picture : pictures)
            cached.push_back (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) picture.first));
    }

    for (size_t i = 0; i < cached.size(); ++i)
    {
        ASSERT_TRUE (cached[i].isValid()) << "picture " << i << " was not put in the cache";
        const auto fromComponents = juce::ImageCache::getFromMemory (pictures[i].first, pictures[i].second);
        // The same pixel-data pointer shows that getFromMemory returned the cached image instead
        // of decoding the picture again.
        EXPECT_EQ (fromComponents.getPixelData(), cached[i].getPixelData()) << "picture " << i << " was decoded again";
    }

    // The gallery's tiles take the very same pictures.
    const WhatsIncludedGallery gallery;
    // The first instrument tile, Drums, uses drums_bg, which is entry 4 in the list above.
    EXPECT_EQ (gallery.getSections()[0].tiles[0].image.getPixelData(), cached[4].getPixelData());
}

TEST (HubPicturePrewarm, DestroyedUnwaitedItStopsWithoutFillingTheCache)
{
    juce::ImageCache::releaseUnusedImages();
    {
        HubPicturePrewarm prewarm;
    }

    // With no wait, destruction must end the work before the first picture reaches the cache.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) BinaryData::ZevraSplashLogo_png).isNull());
}
