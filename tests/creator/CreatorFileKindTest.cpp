#include <gtest/gtest.h>

#include "creator/CreatorFileKind.h"
#include "creator/CreatorFixtures.h"
#include "support/TestEnvironment.h"

TEST (CreatorFileKind, OnlyPlainFilesAreRegular)
{
    ScopedTempFolder temp ("kind");
    const auto file = temp / "track.wav";
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    const auto folder = temp / "folder.wav";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    EXPECT_TRUE (CreatorFileKind::isRegularFile (file));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (folder));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (temp / "missing.wav"));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (temp / "con.wav")) << "a device name where Windows has one";
    EXPECT_FALSE (CreatorFileKind::isRegularFile (juce::File()));

    const auto link = temp / "link.wav";

    if (file.createSymbolicLink (link, true) && link.isSymbolicLink())
        EXPECT_FALSE (CreatorFileKind::isRegularFile (link)) << "a link to a regular file is not one itself";
}
