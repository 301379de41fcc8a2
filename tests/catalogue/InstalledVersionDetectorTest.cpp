/*
 * Checks that the installed-version detector turns an executable's fixed version resource into a
 * three-part product version, and returns an empty string whenever no version can be read.
 * Committed PE fixtures, each listed by peFixtures::all() with its expected string, go through
 * detectVersionAt, detectVersionWindows and the lower-level PeVersionReader. The reader's raw
 * fields are compared directly, so the product pair, not the file pair, is shown to be the one
 * used. Further cases cover which paths are examined at all, the flagship executable under the
 * products root, and executables built on the spot when the MinGW tools are present.
 */
#include <gtest/gtest.h>

#include "catalogue/InstalledVersionDetector.h"
#include "catalogue/PeVersionReader.h"
#include "foundation/HubSecurity.h"
#include "support/TestEnvironment.h"

#include "catalogue/PeFixtures.h"

TEST (InstalledVersionDetector, CommittedFixturesGiveTheProductVersion)
{
    // ASSERT on existence stops the loop at a missing fixture, so an absent file is reported by
    // its path rather than as a wrong version.
    for (const auto& f : peFixtures::all())
    {
        const auto file = peFixtures::folder().getChildFile (f.fileName);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        EXPECT_EQ (InstalledVersionDetector::detectVersionAt (file), juce::String (f.expectedVersion)) << f.fileName;
        EXPECT_EQ (InstalledVersionDetector::detectVersionWindows (file), juce::String (f.expectedVersion)) << f.fileName;
    }
}

TEST (InstalledVersionDetector, ReaderTakesTheProductVersionNotTheFileVersion)
{
    // Each 32-bit value holds two 16-bit parts: the high half of an MS value is the first part and
    // its low half the second, and the LS value gives the third and fourth.
    struct Case { const char* fileName; juce::uint32 fileMS, fileLS, productMS, productLS; };

    // File and product versions differ in three of the four rows, so reading the wrong pair fails;
    // the all-zero product row checks that the reader returns those zero fields as stored.
    const Case cases[] = {
        { "product-1.0.2.7-file-3.4.5.6.exe",   0x00030004, 0x00050006, 0x00010000, 0x00020007 },
        { "pe32-product-1.0.2.7.exe",           0x00030004, 0x00050006, 0x00010000, 0x00020007 },
        { "product-2.10.0.0.exe",               0x0002000a, 0x00000000, 0x0002000a, 0x00000000 },
        { "product-0.0.0.0-file-1.0.2.0.exe",   0x00010000, 0x00020000, 0x00000000, 0x00000000 },
    };

    for (const auto& c : cases)
    {
        PeVersionReader::FixedVersion v;
        ASSERT_TRUE (PeVersionReader::readFixedVersion (peFixtures::folder().getChildFile (c.fileName), v)) << c.fileName;
        EXPECT_EQ (v.fileVersionMS, c.fileMS) << c.fileName;
        EXPECT_EQ (v.fileVersionLS, c.fileLS) << c.fileName;
        EXPECT_EQ (v.productVersionMS, c.productMS) << c.fileName;
        EXPECT_EQ (v.productVersionLS, c.productLS) << c.fileName;
    }

    // Worked example: 0xffff0000 | 65534 gives parts 65535 and 65534, and 0x12340000 | 99 gives
    // 4660 (0x1234) and 99. The expected string keeps only the first three parts, so the fourth is
    // dropped and large values are not clamped.
    PeVersionReader::FixedVersion big;
    big.productVersionMS = 0xffff0000 | 65534;
    big.productVersionLS = 0x12340000 | 99;
    EXPECT_EQ (PeVersionReader::formatProductVersion (big), "65535.65534.4660");
}

TEST (InstalledVersionDetector, OnlyExistingExeFilesAreExamined)
{
    ScopedTempFolder temp ("exe-names");
    const auto source = peFixtures::folder().getChildFile ("product-1.0.2.7-file-3.4.5.6.exe");

    struct Case { const char* name; const char* expected; };
    // The extension must be the last suffix and is compared without regard to case. A name with
    // .exe elsewhere, or with no .exe at all, yields an empty string even though every copy holds
    // the same valid program.
    const Case cases[] = {
        { "app.exe", "1.0.2" },
        { "App.EXE", "1.0.2" },
        { "ZEVRA DAW.Exe", "1.0.2" },
        { "app.exe.bak", "" },
        { "app.exe.zip", "" },
        { "app", "" },
        { "app.dll", "" },
        { "appexe", "" },
    };

    for (const auto& c : cases)
    {
        const auto target = temp / c.name;
        ASSERT_TRUE (source.copyFileTo (target)) << c.name;
        EXPECT_EQ (InstalledVersionDetector::detectVersionAt (target), juce::String (c.expected)) << "file name '" << c.name << "'";
    }

    // Each of the next paths must give an empty string rather than fail: a directory, a path that
    // does not exist, a default-constructed File, a zero-length file and a short text file.
    const auto folder = temp / "Folder.exe";
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (folder), "") << "a folder whose name ends in .exe";
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (temp / "missing.exe"), "");
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (juce::File()), "");

    const auto empty = temp / "empty.exe";
    ASSERT_TRUE (empty.create());
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (empty), "");

    const auto text = temp / "text.exe";
    // The text starts with the MZ signature, so it is the absent headers after the signature that
    // must make the reader give up.
    ASSERT_TRUE (text.replaceWithText ("MZ this is not really a program"));
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (text), "");
}

TEST (InstalledVersionDetector, FlagshipLocationUnderTheProductsRoot)
{
    const auto exe = InstalledVersionDetector::getFlagshipExecutable();
    EXPECT_EQ (exe, hubSecurity::getProductsRoot().getChildFile ("zevra-daw").getChildFile ("ZEVRA DAW.exe"));

    // Deleting the whole parent folder gives the not-installed state: isInstalled is false and the
    // version is empty.
    exe.getParentDirectory().deleteRecursively();
    EXPECT_FALSE (InstalledVersionDetector::isInstalled());
    EXPECT_EQ (InstalledVersionDetector::detectInstalledVersion(), "");

    ASSERT_TRUE (exe.getParentDirectory().createDirectory());
    ASSERT_TRUE (peFixtures::folder().getChildFile ("product-2.10.0.0.exe").copyFileTo (exe));
    EXPECT_TRUE (InstalledVersionDetector::isInstalled());
    EXPECT_EQ (InstalledVersionDetector::detectInstalledVersion(), "2.10.0");

    // Overwriting with a file that lacks a version resource shows that isInstalled depends on the
    // file being present, not on a readable version.
    ASSERT_TRUE (peFixtures::folder().getChildFile ("no-version-resource.exe").copyFileTo (exe));
    EXPECT_TRUE (InstalledVersionDetector::isInstalled());
    EXPECT_EQ (InstalledVersionDetector::detectInstalledVersion(), "") << "installed, version unknown";

    // The folder is removed again, so the test leaves no flagship executable behind.
    exe.getParentDirectory().deleteRecursively();
}

TEST (InstalledVersionDetector, FreshlyBuiltExecutablesWhenMinGwIsInstalled)
{
    if (TestEnvironment::isRunningUnderWine())
        GTEST_SKIP() << "the MinGW tools live on the build host, not inside Wine; the committed fixtures cover the same cases";

    ScopedTempFolder temp ("mingw");
    // buildWithMinGw returns an empty list when the cross tools are missing, and the next check
    // turns that into a skip.
    const auto built = peFixtures::buildWithMinGw (temp.get());

    if (built.empty())
        GTEST_SKIP() << "x86_64-w64-mingw32-windres/-gcc not installed; the committed fixtures cover the same cases";

    for (const auto& b : built)
    {
        ASSERT_TRUE (b.file.existsAsFile()) << b.file.getFullPathName();
        EXPECT_EQ (InstalledVersionDetector::detectVersionAt (b.file), b.expectedVersion) << b.file.getFileName();
        // The reader is also called directly, so a mismatch shows which of the two layers
        // disagrees.
        EXPECT_EQ (PeVersionReader::readProductVersion (b.file), b.expectedVersion) << b.file.getFileName();
    }
}
