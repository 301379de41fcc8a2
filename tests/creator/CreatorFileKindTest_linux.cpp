/*
 * Linux-only checks use mkfifo to put named pipes where a source WAV, cover picture or profile
 * file is expected. Each consumer must refuse the pipe: the file-kind check, the draft service's
 * enqueue, the profile store's image check, and its load, save and export.
 */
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

    // Because an existence check alone lets the pipe through, a separate kind check is needed.
    EXPECT_TRUE (wavPipe.existsAsFile()) << "the framework counts a FIFO as a file";
    EXPECT_FALSE (CreatorFileKind::isRegularFile (wavPipe));

    PublishingJobService service (temp / "drafts");
    EXPECT_EQ (service.enqueueLocalDraft (toJson (validRequest (wavPipe))).error, juce::String ("invalid_source_wav"));

    // A real 30-second source makes the source check pass, so the error that comes back is the one
    // about the cover path.
    const auto wav = temp / "real.wav";
    ASSERT_TRUE (writeBytes (wav, pcmWav (30.0)));
    const auto request = withMember (validRequest (wav), "coverArtPath", pngPipe.getFullPathName());
    EXPECT_EQ (service.enqueueLocalDraft (toJson (request)).error, juce::String ("invalid_cover_art"));

    EXPECT_FALSE (CreatorProfileStore::validImagePath (pngPipe.getFullPathName()));
}

TEST (CreatorFileKindLinux, APipeInThePlaceOfTheProfileIsNeitherReadNorOverwritten)
{
    // The pipe sits at the profile's own path, inside a folder that must exist first for mkfifo to
    // succeed.
    ScopedTempFolder temp ("fifo-profile");
    const auto file = temp / "Creator/profile-v1.json";
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

    CreatorProfileStore store (file);
    store.load();
    // Load can't treat the pipe as a profile, so the store is left needing recovery.
    EXPECT_EQ (store.getRecoveryError(), juce::String ("creator_draft_recovery_required"));

    juce::String error;
    // Once recovery is required, saving keeps refusing with that same error instead of writing
    // over the path.
    EXPECT_FALSE (store.saveDraft ({}, error));
    EXPECT_EQ (error, juce::String ("creator_draft_recovery_required"));
    EXPECT_FALSE (store.exportDraft (temp / "copy.json", error));
    EXPECT_EQ (error, juce::String ("creator_export_failed"));
    // The path is still a pipe afterwards, which shows nothing replaced it with a regular file.
    EXPECT_FALSE (CreatorFileKind::isRegularFile (file));
}
