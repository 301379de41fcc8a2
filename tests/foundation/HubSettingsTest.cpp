/*
 * Checks how HubSettings reads, defaults, stores and saves its values in the settings file. Each
 * setter saves at once, so a test can parse the file right after a change, while reading alone
 * never creates or rewrites the file. writeSettings plants a file holding exactly the given text,
 * with no byte-order mark, and readRaw returns it unparsed. Saves keep unknown keys in their
 * order. When the path is blocked a save fails silently and keeps the value in memory, and it
 * never follows a linked application-data folder.
 */
#include <gtest/gtest.h>

#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"

namespace
{
    juce::File settingsFile() { return HubSettings::getSettingsFile(); }

    void writeSettings (const juce::String& text)
    {
        // The hub folders must exist before the file can be written inside them.
        ensureHubDataFolders();
        // Passing false for both Unicode flags writes the text with no encoding header, so the
        // file holds exactly the bytes given.
        ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, "\n"));
    }

    juce::String readRaw()
    {
        juce::MemoryBlock bytes;
        settingsFile().loadFileAsData (bytes);
        // The raw block shows the file as stored, including the empty and broken contents.
        return bytes.toString();
    }
}

TEST (HubSettings, DefaultsWithoutAFile)
{
    HubSettings settings;

    EXPECT_EQ (settings.getManifestUrl(), HubSettings::getDefaultManifestUrl());
    EXPECT_TRUE (settings.getManifestUrl().startsWith ("https://"));
    EXPECT_TRUE (settings.getManifestUrl().endsWith ("/manifest.json"));
    EXPECT_TRUE (settings.isManifestUrlDefault());
    EXPECT_EQ (settings.getVaultPath(), hubSecurity::getVaultRoot());
    EXPECT_FALSE (settings.shouldSkipIntegrityChecks());
    EXPECT_FALSE (settings.shouldClearManifestCacheOnStartup());
    // Building the settings and reading the defaults leaves the disk untouched.
    EXPECT_FALSE (settingsFile().exists()) << "reading settings never writes them";
}

TEST (HubSettings, NonObjectFilesYieldDefaultsAndAreReplacedOnTheNextChange)
{
    // Each content is either valid JSON that is not an object or not JSON at all; both cases fall
    // back to defaults.
    for (const auto* content : { "[1, 2, 3]", "null", "42", "", "{ not json", "\"text\"" })
    {
        writeSettings (content);
        HubSettings settings;

        EXPECT_TRUE (settings.isManifestUrlDefault()) << content;
        // The bad content stays byte for byte until a setter saves.
        EXPECT_EQ (readRaw(), juce::String (content)) << "the bad file stays until the next save";

        // The save replaces the whole file with an object holding only the one key that was set,
        // dropping the bad content.
        settings.setSkipIntegrityChecks (true);
        const auto parsed = juce::JSON::parse (settingsFile());
        ASSERT_TRUE (parsed.isObject() && ! parsed.isArray()) << content;
        EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), 1) << content;
        EXPECT_TRUE ((bool) parsed["skipIntegrityChecks"]);
    }
}

TEST (HubSettings, ManifestAddressTrimmingAndDefault)
{
    HubSettings settings;

    settings.setManifestUrl ("  ");
    // A blank manifest address is stored as an empty string rather than removed, and the getter
    // then falls back to the default.
    EXPECT_EQ (settings.getProperty (HubSettings::kManifestUrl, "absent").toString(), "");
    EXPECT_EQ (settings.getManifestUrl(), HubSettings::getDefaultManifestUrl());
    EXPECT_TRUE (settings.isManifestUrlDefault());

    // The setter trims blanks and tabs at both ends.
    settings.setManifestUrl ("  http://127.0.0.1:8080/manifest.json \t");
    EXPECT_EQ (settings.getManifestUrl(), "http://127.0.0.1:8080/manifest.json");
    EXPECT_FALSE (settings.isManifestUrlDefault());

    settings.setManifestUrl (HubSettings::getDefaultManifestUrl());
    // isManifestUrlDefault compares the value itself, not whether a key is stored.
    EXPECT_TRUE (settings.isManifestUrlDefault()) << "a stored copy of the default counts as default";

    settings.setManifestUrl (HubSettings::getDefaultManifestUrl().toUpperCase());
    EXPECT_FALSE (settings.isManifestUrlDefault()) << "the comparison is case-sensitive";

    // Only the setter trims: a hand-edited value keeps its blanks.
    writeSettings ("{ \"manifestUrl\": \"  http://example.test/manifest.json  \" }");
    HubSettings reloaded;
    EXPECT_EQ (reloaded.getManifestUrl(), "  http://example.test/manifest.json  ");
}

TEST (HubSettings, TruthValuesOfTheSwitches)
{
    struct Case { const char* json; bool skip; bool clear; };
    // The switches treat the string "true" and the number 1 as true, and 0, false or a missing key
    // as false.
    const Case cases[] = {
        { "{ \"skipIntegrityChecks\": \"true\", \"clearManifestCacheOnStartup\": 1 }", true, true },
        { "{ \"skipIntegrityChecks\": 0, \"clearManifestCacheOnStartup\": false }", false, false },
        { "{ \"skipIntegrityChecks\": true }", true, false },
        { "{}", false, false },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.json);
        HubSettings settings;
        EXPECT_EQ (settings.shouldSkipIntegrityChecks(), c.skip) << c.json;
        EXPECT_EQ (settings.shouldClearManifestCacheOnStartup(), c.clear) << c.json;
    }
}

TEST (HubSettings, FileFormKeepsUnknownKeysInOrderWithCrLfAndNoBom)
{
    // The planted file is a single line with the unknown keys theme and nested, so the save must
    // keep them while rewriting the layout.
    writeSettings ("{ \"theme\": \"dark\", \"skipIntegrityChecks\": false, \"nested\": { \"a\": [1, 2] } }");

    HubSettings settings;
    settings.setClearManifestCacheOnStartup (true);
    // Two keys absent from the file are added by two separate saves; the order check below expects
    // them after the existing keys, in the order they were set.
    settings.setVaultPath (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("v"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
    const auto* raw = static_cast<const unsigned char*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_FALSE (raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) << "no byte-order mark";

    const auto text = bytes.toString();
    // The saved form uses the multi-line layout with two-space indents and CR LF endings, and it
    // starts with the first key already in the file.
    EXPECT_TRUE (text.startsWith ("{\r\n  \"theme\": \"dark\",\r\n"));
    // The first LF must follow the first CR directly, and the loop then checks every other LF.
    EXPECT_EQ (text.indexOf ("\n"), text.indexOf ("\r\n") + 1);

    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n')
            ASSERT_EQ (text[i - 1], '\r') << "line ending at " << i;

    const auto theme = text.indexOf ("\"theme\"");
    const auto skip = text.indexOf ("\"skipIntegrityChecks\"");
    const auto nested = text.indexOf ("\"nested\"");
    const auto clear = text.indexOf ("\"clearManifestCacheOnStartup\"");
    const auto vault = text.indexOf ("\"vaultPath\"");
    // Keys keep their file order, and new keys follow in the order they were first set.
    EXPECT_TRUE (theme < skip && skip < nested && nested < clear && clear < vault) << text;

    HubSettings reloaded;
    // getProperty returns an unknown key unchanged, so settings the hub does not know survive a
    // save and reload.
    EXPECT_EQ (reloaded.getProperty ("theme", {}).toString(), "dark");
    EXPECT_TRUE (reloaded.shouldClearManifestCacheOnStartup());
    EXPECT_EQ (reloaded.getVaultPath().getFileName(), "v");
}

TEST (HubSettings, EnsureHubDataFoldersCreatesTheLayout)
{
    // Returns true once all four folders exist as directories, including the nested drafts folder.
    EXPECT_TRUE (ensureHubDataFolders());

    const auto hub = hubSecurity::getHubDataFolder();
    for (const auto* sub : { "Vault", "Runtime", "Creator", "Creator/Publish Drafts" })
        EXPECT_TRUE (hub.getChildFile (sub).isDirectory()) << sub;

    // Running again on an existing layout still succeeds.
    EXPECT_TRUE (ensureHubDataFolders()) << "a second run finds everything in place";
}

TEST (HubSettings, EnsureHubDataFoldersStopsAtAFileAndDeletesNothing)
{
    const auto hub = hubSecurity::getHubDataFolder();
    hub.createDirectory();
    // A plain file named Runtime blocks the second folder in the layout.
    hub.getChildFile ("Runtime").replaceWithText ("not a folder");

    // Folders are made in the order Vault, Runtime, Creator, and creation stops at the first
    // failure with false.
    EXPECT_FALSE (ensureHubDataFolders());
    EXPECT_TRUE (hub.getChildFile ("Vault").isDirectory()) << "folders before the obstacle are made";
    EXPECT_TRUE (hub.getChildFile ("Runtime").existsAsFile()) << "the obstacle is left alone";
    EXPECT_FALSE (hub.getChildFile ("Creator").exists()) << "nothing after it is made";
}

TEST (HubSettings, LinkedApplicationDataFolderIsNeverFollowed)
{
    const auto roaming = HubPlatform::getRoamingAppDataFolder();
    ScopedTempFolder elsewhere ("real-appdata");

    // The roaming folder is deleted so that a link to another temporary folder can take its place.
    roaming.deleteRecursively();
    if (! elsewhere.get().createSymbolicLink (roaming, true) || ! roaming.isSymbolicLink())
        GTEST_SKIP() << "this platform cannot create a directory link here";

    // A linked application-data folder makes setup fail, and nothing is made through the link.
    EXPECT_FALSE (ensureHubDataFolders());
    EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "nothing is created through the link";

    HubSettings settings;
    // The setter keeps the new value in memory even though the save cannot happen, and no error is
    // raised.
    settings.setManifestUrl ("http://127.0.0.1/manifest.json");
    EXPECT_EQ (settings.getManifestUrl(), "http://127.0.0.1/manifest.json") << "the value stays in memory";
    EXPECT_EQ (elsewhere.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "the save fails silently";
}

TEST (HubSettings, ObstructedSaveFailsSilentlyAndKeepsTheValueInMemory)
{
    HubSettings settings;
    settings.setManifestUrl ("http://first.test/manifest.json");

    // A folder where the file must go makes the replacement fail, even as root.
    settingsFile().deleteFile();
    // A directory with a file inside stands where the settings file belongs, so the replacement
    // cannot succeed whatever the permissions.
    ASSERT_TRUE (settingsFile().createDirectory());
    ASSERT_TRUE (settingsFile().getChildFile ("keep").replaceWithText ("x"));
    settings.setManifestUrl ("http://second.test/manifest.json");

    EXPECT_TRUE (settingsFile().isDirectory()) << "nothing replaced the obstacle";
    EXPECT_EQ (settings.getManifestUrl(), "http://second.test/manifest.json");
    // Counting files named settings* in the hub folder confirms that the failed save left no
    // temporary or partial file behind.
    EXPECT_EQ (hubSecurity::getHubDataFolder().getNumberOfChildFiles (juce::File::findFiles, "settings*"), 0)
        << "no temporary sibling is left behind";

    // With the obstacle gone, the save made by an unrelated setter also writes the address kept
    // earlier, since each save writes every value held in memory.
    settingsFile().deleteRecursively();
    settings.setSkipIntegrityChecks (true);
    EXPECT_EQ (juce::JSON::parse (settingsFile())["manifestUrl"].toString(), "http://second.test/manifest.json")
        << "the next successful save writes what was kept in memory";
}
