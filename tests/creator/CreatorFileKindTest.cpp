/*
 * Checks two path rules: isRegularFile accepts only an existing plain file, and isAbsolutePathText
 * judges path text by the rules of whichever separator the platform uses.
 */
#include <gtest/gtest.h>

#include "creator/CreatorFileKind.h"
#include "creator/CreatorFileRules.h"
#include "creator/CreatorFixtures.h"
#include "support/TestEnvironment.h"

TEST (CreatorFileKind, OnlyPlainFilesAreRegular)
{
    ScopedTempFolder temp ("kind");
    const auto file = temp / "track.wav";
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    // A directory given an audio extension shows that the check looks at the kind of entry, not at
    // its name.
    const auto folder = temp / "folder.wav";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    EXPECT_TRUE (CreatorFileKind::isRegularFile (file));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (folder));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (temp / "missing.wav"));
    EXPECT_FALSE (CreatorFileKind::isRegularFile (temp / "con.wav")) << "a device name where Windows has one";
    // A default-constructed File has an empty path and must also count as not regular.
    EXPECT_FALSE (CreatorFileKind::isRegularFile (juce::File()));

    const auto link = temp / "link.wav";

    // Making links can fail on some systems, so the link case runs only when a link was really
    // made and reads back as one.
    if (file.createSymbolicLink (link, true) && link.isSymbolicLink())
        EXPECT_FALSE (CreatorFileKind::isRegularFile (link)) << "a link to a regular file is not one itself";
}

TEST (CreatorFileRules, AbsolutePathText)
{
    struct Case { const char* name; juce::String text; bool absolute; };

    // With backslashes, only drive-plus-folder paths and network shares are absolute. Otherwise,
    // only text starting at the root is absolute.
    const bool backslashes = juce::File::getSeparatorChar() == '\\';

    const std::vector<Case> cases = backslashes
        ? std::vector<Case> {
            { "drive and folder",           "C:\\Renders\\track.wav", true },
            { "network share",              "\\\\server\\share\\track.wav", true },
            { "drive-relative",             "C:track.wav", false },
            { "drive-relative in a folder", "C:Renders\\track.wav", false },
            { "no drive",                   "\\Renders\\track.wav", false },
            { "forward slashes",            "C:/Renders/track.wav", false },
            { "relative",                   "Renders\\track.wav", false } }
        : std::vector<Case> {
            { "from the root",              "/home/ada/track.wav", true },
            { "relative",                   "home/ada/track.wav", false },
            { "home shorthand",             "~/track.wav", false },
            { "empty",                      "", false } };

    // Each message names the case and its text, so one loop still shows which entry failed.
    for (const auto& c : cases)
        EXPECT_EQ (creatorFiles::isAbsolutePathText (c.text), c.absolute)
            << c.name << " (" << c.text << "): expected " << (c.absolute ? "absolute" : "refused");
}
