#include <gtest/gtest.h>

#include "foundation/DiskSnapshot.h"
#include "foundation/HubSecurity.h"
#include "support/TestEnvironment.h"
#include "vault/InstallService.h"

#include <thread>

// What a snapshot remembers is the disk as it was at the first question: answers inside it stay
// put while the disk changes, and the next snapshot (or none) sees the change. That is what lets
// the library's rebuild ask once per folder; these tests pin that the memory ends with the
// snapshot and never reaches another thread.

TEST (DiskSnapshot, AnswersStayAsFirstReadUntilTheSnapshotEnds)
{
    ScopedTempFolder temp ("snapshot");
    const auto dir = temp.get();
    dir.getChildFile ("zevra-daw").createDirectory();

    {
        const DiskSnapshot snapshot;
        EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw"));

        dir.getChildFile ("Zevra-DAW").createDirectory();

        if (dir.findChildFiles (juce::File::findDirectories, false).size() == 1)
            GTEST_SKIP() << "this file system ignores case: the two names are one folder";

        EXPECT_FALSE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw")) << "the first listing holds";
        EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "ZEVRA-DAW")) << "the same listing answers every name";
    }

    EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw")) << "without a snapshot the disk is read again";

    {
        const DiskSnapshot snapshot;
        EXPECT_TRUE (hubSecurity::hasCaseCollidingEntry (dir, "zevra-daw")) << "a new snapshot reads afresh";
    }
}

TEST (DiskSnapshot, TheInstallRecordIsReadOncePerSnapshotAndWritersStillSeeTheDisk)
{
    const auto exe = hubSecurity::getProductsRoot().getChildFile ("zevra-daw").getChildFile ("ZEVRA DAW.exe");
    ASSERT_TRUE (exe.getParentDirectory().createDirectory());
    ASSERT_TRUE (exe.replaceWithText ("MZ"));
    InstallService::getInstallRecordFile().deleteFile();

    const auto other = hubSecurity::getProductsRoot().getChildFile ("zevra-fx").getChildFile ("Studio.exe");
    ASSERT_TRUE (other.getParentDirectory().createDirectory());
    ASSERT_TRUE (other.replaceWithText ("MZ"));

    {
        const DiskSnapshot snapshot;
        EXPECT_EQ (InstallService::findInstalledLocation ("zevra-fx"), juce::File()) << "no record, no matching name";

        // A writer inside a snapshot reads the record from disk, so it keeps what was there.
        juce::String error;
        ASSERT_TRUE (InstallService::recordInstall ("zevra-daw", exe, error)) << error;
        ASSERT_TRUE (InstallService::recordInstall ("zevra-fx", other, error)) << error;
        EXPECT_TRUE (InstallService::getInstallRecordFile().loadFileAsString().contains ("zevra-daw"));

        EXPECT_EQ (InstallService::findInstalledLocation ("zevra-fx"), juce::File()) << "the record as first read";
    }

    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-fx"), other);
    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), exe);
}

TEST (DiskSnapshot, BelongsToOneThreadAndNests)
{
    EXPECT_EQ (DiskSnapshot::current(), nullptr);

    const DiskSnapshot outer;
    EXPECT_EQ (DiskSnapshot::current(), &outer);

    const DiskSnapshot* seenByWorker = &outer;
    std::thread ([&seenByWorker] { seenByWorker = DiskSnapshot::current(); }).join();
    EXPECT_EQ (seenByWorker, nullptr) << "a worker thread reads the disk, never the message thread's memory";

    DiskSnapshot::current()->remember ("key", [] { return juce::var (1); });
    {
        const DiskSnapshot inner;
        EXPECT_EQ (DiskSnapshot::current(), &inner);
        EXPECT_EQ (DiskSnapshot::current()->remember ("key", [] { return juce::var (2); }), juce::var (2)) << "an inner snapshot starts empty";
    }

    EXPECT_EQ (DiskSnapshot::current(), &outer);
    EXPECT_EQ (DiskSnapshot::current()->remember ("key", [] { return juce::var (3); }), juce::var (1));
}
