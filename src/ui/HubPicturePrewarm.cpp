/*
 * Decodes the embedded pictures in parallel on a small thread pool, then, on the message thread,
 * puts each one into the image cache under the key getFromMemory uses. The constructor queues one
 * job per picture, and each job writes only its own slot of decoded. The last job to finish
 * signals allDecoded, which waitUntilDone blocks on before it fills the cache. The destructor
 * drops jobs that have not started and waits for running ones.
 */
#include "ui/HubPicturePrewarm.h"

#include "BinaryData.h"

namespace
{
    // The data address serves twice: as the bytes to decode and as the picture's cache key.
    struct Picture { const void* data; int size; };

    // Largest first, so the workers finish together.
    const Picture kPictures[] = {
        { BinaryData::drums_bg_png,                               BinaryData::drums_bg_pngSize },
        { BinaryData::zevra_community_hero_people_v1_png,         BinaryData::zevra_community_hero_people_v1_pngSize },
        { BinaryData::guitar_bg_png,                              BinaryData::guitar_bg_pngSize },
        { BinaryData::synth_bg_png,                               BinaryData::synth_bg_pngSize },
        { BinaryData::bass_bg_png,                                BinaryData::bass_bg_pngSize },
        { BinaryData::fictional_black_male_producer_preview_png,   BinaryData::fictional_black_male_producer_preview_pngSize },
        { BinaryData::fictional_black_female_producer_preview_png, BinaryData::fictional_black_female_producer_preview_pngSize },
        { BinaryData::sound_designer_bg_png,                      BinaryData::sound_designer_bg_pngSize },
        { BinaryData::keys_bg_png,                                BinaryData::keys_bg_pngSize },
        { BinaryData::ZevraSplashLogo_png,                        BinaryData::ZevraSplashLogo_pngSize },
    };
}

// The pool is clamped to one to four threads, so two cores give two workers and sixteen cores give
// four; remaining starts at the picture count.
HubPicturePrewarm::HubPicturePrewarm()
    : decoded (std::size (kPictures)),
      remaining (std::size (kPictures)),
      pool (juce::jlimit (1, 4, juce::SystemStats::getNumCpus()))
{
    // decoded is sized before any job is queued, so jobs write only into existing slots and never
    // reallocate the vector under each other.
    for (size_t i = 0; i < decoded.size(); ++i)
        pool.addJob ([this, i]
        {
            decoded[i] = juce::ImageFileFormat::loadFrom (kPictures[i].data, (size_t) kPictures[i].size);

            // The atomic pre-decrement lets exactly one job see zero. A picture that fails to
            // decode still counts down, so the wait always ends.
            if (--remaining == 0)
                allDecoded.signal();
        });
}

HubPicturePrewarm::~HubPicturePrewarm()
{
    // Pictures not started yet are dropped; one being decoded is waited for.
    pool.removeAllJobs (false, -1);
}

void HubPicturePrewarm::waitUntilDone()
{
    // The event was made with manual reset, so it stays signalled, and -1 waits without a timeout.
    allDecoded.wait (-1);

    // The cache knows an embedded picture by its data's address: the key getFromMemory looks for.
    for (size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i].isValid() && juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) kPictures[i].data).isNull())
            juce::ImageCache::addImageToCache (decoded[i], (juce::int64) (juce::pointer_sized_int) kPictures[i].data);

    // Assigning empty images releases the vector's references; the cache keeps its own.
    decoded.assign (decoded.size(), {});
}
