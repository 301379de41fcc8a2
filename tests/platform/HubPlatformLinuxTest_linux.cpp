/*
 * Checks the Linux folder and permission helpers against the environment. The config and data
 * folders follow the home folder and the XDG variables, a relative value is ignored, and an
 * existing hub folder under ~/.config stays in use until the XDG place has its own.
 * restrictToOwner must set owner-only modes and refuse links and missing paths. The tests unset
 * the XDG variables and delete their folders at the end, so later tests see the defaults.
 */
#include <gtest/gtest.h>

#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>
#include <cstdlib>

namespace
{
    // lstat reads a link itself rather than its target, and only the permission bits are kept; a
    // failed lstat leaves the zeroed struct, giving 0.
    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode & 0777;
    }
}

TEST (HubPlatformLinux, FolderLocationsFollowHomeAndXdg)
{
    const auto home = TestEnvironment::getHome();
    EXPECT_EQ (HubPlatform::getRoamingAppDataFolder(), home.getChildFile (".config"));
    EXPECT_EQ (HubPlatform::getLocalAppDataFolder(), home.getChildFile (".local/share"));

    ::setenv ("XDG_DATA_HOME", home.getChildFile ("xdg-data").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (HubPlatform::getLocalAppDataFolder(), home.getChildFile ("xdg-data"));

    ::setenv ("XDG_DATA_HOME", "relative/ignored", 1);
    // A relative XDG_DATA_HOME is ignored, and the folder falls back to ~/.local/share.
    EXPECT_EQ (HubPlatform::getLocalAppDataFolder(), home.getChildFile (".local/share"));
    ::unsetenv ("XDG_DATA_HOME");
}

TEST (HubPlatformLinux, ConfigFolderFollowsXdgConfigHomeButKeepsAnEarlierHubFolder)
{
    const auto home = TestEnvironment::getHome();
    const auto xdg = home.getChildFile ("xdg-config");
    const auto earlier = home.getChildFile (".config/ZEVRA Hub");

    struct Case { const char* name; const char* variable; bool earlierFolder, xdgHubFolder; juce::File expected; };
    const Case cases[] = {
        { "unset", nullptr, false, false, home.getChildFile (".config") },
        { "absolute", "xdg-config", false, false, xdg },
        { "relative: ignored", "relative/ignored", false, false, home.getChildFile (".config") },
        { "the earlier folder stays in use", "xdg-config", true, false, home.getChildFile (".config") },
        { "until the new place has its own", "xdg-config", true, true, xdg },
    };

    for (const auto& c : cases)
    {
        // Both hub folders are removed before each case, so one case's folders never decide the
        // next.
        earlier.deleteRecursively();
        xdg.deleteRecursively();

        if (c.earlierFolder)
        {
            ASSERT_TRUE (earlier.createDirectory());
        }
        if (c.xdgHubFolder)
        {
            ASSERT_TRUE (xdg.getChildFile ("ZEVRA Hub").createDirectory());
        }

        // Case values starting with "relative" are set as they stand; other values become absolute
        // paths under home.
        if (c.variable == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else if (juce::String (c.variable).startsWith ("relative"))
            ::setenv ("XDG_CONFIG_HOME", c.variable, 1);
        else
            ::setenv ("XDG_CONFIG_HOME", home.getChildFile (c.variable).getFullPathName().toRawUTF8(), 1);

        EXPECT_EQ (HubPlatform::getRoamingAppDataFolder(), c.expected) << c.name;
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    earlier.deleteRecursively();
    xdg.deleteRecursively();
}

TEST (HubPlatformLinux, RestrictToOwnerSetsOwnerOnlyModes)
{
    ScopedTempFolder temp ("modes");
    const auto folder = temp / "folder";
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
    const auto file = temp / "token.json";
    file.replaceWithText ("x");
    ::chmod (file.getFullPathName().toRawUTF8(), 0666);

    EXPECT_TRUE (HubPlatform::restrictToOwner (folder));
    EXPECT_TRUE (HubPlatform::restrictToOwner (file));
    EXPECT_EQ (modeOf (folder), (mode_t) 0700);
    EXPECT_EQ (modeOf (file), (mode_t) 0600);

    const auto link = temp / "link";
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    // The link points at the file that was just restricted, so false here comes from the path
    // being a link, not from the file's mode.
    EXPECT_FALSE (HubPlatform::restrictToOwner (link)) << "a link is never followed";
    EXPECT_FALSE (HubPlatform::restrictToOwner (temp / "missing"));
}
