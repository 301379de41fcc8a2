#include <gtest/gtest.h>

#include "creator/CreatorFileKind.h"
#include "creator/CreatorFixtures.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>

using namespace creatorFixtures;

// Opening a FIFO for reading waits for a writer: a source or picture that is one must be refused
// without ever being opened, or the broker thread (and the draft service's lock) would hang.
TEST (CreatorFileKindLinux, PipesAreRefusedWithoutBeingOpened)
{
    ScopedTempFolder temp ("fifo");
    const auto wavPipe = temp / "render.wav";
    const auto pngPipe = temp / "cover.png";
    ASSERT_EQ (::mkfifo (wavPipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::mkfifo (pngPipe.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (wavPipe.existsAsFile()) << "the framework counts a FIFO as a file";
    EXPECT_FALSE (CreatorFileKind::isRegularFile (wavPipe));

    PublishingJobService service (temp / "drafts");
    EXPECT_EQ (service.enqueueLocalDraft (toJson (validRequest (wavPipe))).error, juce::String ("invalid_source_wav"));

    const auto wav = temp / "real.wav";
    ASSERT_TRUE (writeBytes (wav, pcmWav (30.0)));
    const auto request = withMember (validRequest (wav), "coverArtPath", pngPipe.getFullPathName());
    EXPECT_EQ (service.enqueueLocalDraft (toJson (request)).error, juce::String ("invalid_cover_art"));

    EXPECT_FALSE (CreatorProfileStore::validImagePath (pngPipe.getFullPathName()));
}
