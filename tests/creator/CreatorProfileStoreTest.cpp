/*
 * Checks the creator profile store from outside: the validation rules and their error codes,
 * image-path checks, the one-line JSON file form, reading a parsed draft, and what happens to
 * drafts that cannot be read. Each test builds profiles from one valid profile, changing a field
 * or two, and compares only the returned error string or boolean. Store tests use a fresh
 * temporary folder with the profile file one folder deep. Once a draft is unreadable, saving is
 * refused until deleteDraft removes it. Export copies the stored bytes exactly and never changes
 * the stored file.
 */
#include <gtest/gtest.h>

#include "creator/CreatorFixtures.h"
#include "creator/CreatorProfileStore.h"
#include "support/TestEnvironment.h"

#include <cstring>

using namespace creatorFixtures;

namespace
{
    // Passes every rule as it stands, with step 3, two secondary roles, two genres, two https
    // links and the preview requested; the case tables depend on these counts.
    CreatorProfile namedProfile()
    {
        CreatorProfile p;
        p.currentStep = 3;
        p.displayName = "Ada Vox";
        p.primaryRole = "Producer";
        p.secondaryRoles = { "Mixer", "Songwriter" };
        p.genres = { "House", "Ambient" };
        p.styleDescription = "Warm pads\tand tape hiss.";
        p.accentColour = "#FF8800";
        p.backgroundTheme = "midnight";
        p.socialLinks.set ("SoundCloud", "https://soundcloud.example/ada");
        p.socialLinks.set ("Website", "https://ada.example");
        p.localWebsitePreviewRequested = true;
        return p;
    }

    // The boolean from validate is dropped; the error string alone is the result, empty for a
    // valid profile.
    juce::String codeFor (const CreatorProfile& p)
    {
        juce::String error;
        CreatorProfileStore::validate (p, error);
        return error;
    }

    // Applies the change to a fresh copy of the valid profile, so each case differs from it only
    // in what the lambda sets.
    template <typename Change>
    CreatorProfile changed (Change&& change)
    {
        auto p = namedProfile();
        change (p);
        return p;
    }

    // Takes strlen bytes, so the block holds the text without its terminating zero, as a file
    // written from it would.
    juce::MemoryBlock block (const char* text)
    {
        return juce::MemoryBlock (text, std::strlen (text));
    }

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // Members are built in declaration order, so the temporary folder exists before the file path
    // and the store are made from it.
    struct StoreFixture
    {
        ScopedTempFolder temp { "profile" };
        // The Creator subfolder does not exist yet, so the first save must create it.
        juce::File file = temp / "Creator/profile-v1.json";
        CreatorProfileStore store { file };
    };
}

TEST (CreatorProfileStore, ValidationRules)
{
    // Each case's expected value is the error code, with an empty string meaning the profile is
    // valid.
    struct Case { const char* name; CreatorProfile profile; juce::String expected; };

    // Limits come in pairs, one in range and one past it: name 80/81, step 9/10, style 500/501,
    // 16/17 genres, 12/13 links. Secondary roles reach 17 as the profile's 2 plus 15 added; the
    // long link is the 20-character prefix plus 2029 characters, 2049 in all. The last two cases
    // fix the order of checks: field rules first, then completion, then links.
    const Case cases[] = {
        { "a full profile",              namedProfile(), "" },
        { "the defaults",                CreatorProfile(), "" },
        { "display name of 80",          changed ([] (auto& p) { p.displayName = repeat ("n", 80); }), "" },
        { "display name of 81",          changed ([] (auto& p) { p.displayName = repeat ("n", 81); }), "invalid_creator_profile" },
        { "display name with a line break", changed ([] (auto& p) { p.displayName = "Ada\nVox"; }), "invalid_creator_profile" },
        { "display name with a tab",     changed ([] (auto& p) { p.displayName = "Ada\tVox"; }), "" },
        { "display name with DEL-free non-ASCII", changed ([] (auto& p) { p.displayName = juce::String (juce::CharPointer_UTF8 ("J\xc3\xbcrgen \xe2\x99\xab")); }), "" },
        { "step -1",                     changed ([] (auto& p) { p.currentStep = -1; }), "invalid_creator_profile" },
        { "step 9",                      changed ([] (auto& p) { p.currentStep = 9; }), "" },
        { "step 10",                     changed ([] (auto& p) { p.currentStep = 10; }), "invalid_creator_profile" },
        { "primary role of 49",          changed ([] (auto& p) { p.primaryRole = repeat ("r", 49); }), "invalid_creator_profile" },
        { "16 genres",                   changed ([] (auto& p) { p.genres.clear(); for (int i = 0; i < 16; ++i) p.genres.add ("g" + juce::String (i)); }), "" },
        { "17 genres",                   changed ([] (auto& p) { p.genres.clear(); for (int i = 0; i < 17; ++i) p.genres.add ("g" + juce::String (i)); }), "invalid_creator_profile" },
        { "an empty genre",              changed ([] (auto& p) { p.genres.add (""); }), "invalid_creator_profile" },
        { "a genre of 49",               changed ([] (auto& p) { p.genres.add (repeat ("g", 49)); }), "invalid_creator_profile" },
        { "17 secondary roles",          changed ([] (auto& p) { for (int i = 0; i < 15; ++i) p.secondaryRoles.add ("r" + juce::String (i)); }), "invalid_creator_profile" },
        { "style of 500",                changed ([] (auto& p) { p.styleDescription = repeat ("s", 500); }), "" },
        { "style of 501",                changed ([] (auto& p) { p.styleDescription = repeat ("s", 501); }), "invalid_creator_profile" },
        { "style with a carriage return", changed ([] (auto& p) { p.styleDescription = "a\rb"; }), "invalid_creator_profile" },
        { "accent in upper case",        changed ([] (auto& p) { p.accentColour = "#00BCEB"; }), "" },
        { "accent in lower case",        changed ([] (auto& p) { p.accentColour = "#00bceb"; }), "" },
        { "accent of six characters",    changed ([] (auto& p) { p.accentColour = "#00BCE"; }), "invalid_creator_profile" },
        { "accent without #",            changed ([] (auto& p) { p.accentColour = "00BCEB"; }), "invalid_creator_profile" },
        { "accent not hex",              changed ([] (auto& p) { p.accentColour = "#00BCEG"; }), "invalid_creator_profile" },
        { "accent empty",                changed ([] (auto& p) { p.accentColour = ""; }), "invalid_creator_profile" },
        { "theme soft-light",            changed ([] (auto& p) { p.backgroundTheme = "soft-light"; }), "" },
        { "theme Midnight",              changed ([] (auto& p) { p.backgroundTheme = "Midnight"; }), "invalid_creator_profile" },
        { "relative image path",         changed ([] (auto& p) { p.profileImagePath = "me.png"; }), "invalid_creator_profile" },
        { "missing banner",              changed ([] (auto& p) { p.bannerImagePath = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("nope.png").getFullPathName(); }), "invalid_creator_profile" },
        { "completed",                   changed ([] (auto& p) { p.completed = true; }), "" },
        { "completed with a blank name", changed ([] (auto& p) { p.completed = true; p.displayName = "   "; }), "creator_profile_incomplete" },
        { "completed without a role",    changed ([] (auto& p) { p.completed = true; p.primaryRole = ""; }), "creator_profile_incomplete" },
        { "12 links",                    changed ([] (auto& p) { p.socialLinks.clear(); for (int i = 0; i < 12; ++i) p.socialLinks.set ("site" + juce::String (i), "https://example.com/" + juce::String (i)); }), "" },
        { "13 links",                    changed ([] (auto& p) { p.socialLinks.clear(); for (int i = 0; i < 13; ++i) p.socialLinks.set ("site" + juce::String (i), "https://example.com/" + juce::String (i)); }), "too_many_social_links" },
        { "an http link",                changed ([] (auto& p) { p.socialLinks.set ("Blog", "http://blog.example"); }), "invalid_social_link" },
        { "an HTTPS link in capitals",   changed ([] (auto& p) { p.socialLinks.set ("Blog", "HTTPS://blog.example"); }), "invalid_social_link" },
        { "an empty link",               changed ([] (auto& p) { p.socialLinks.set ("Blog", ""); }), "invalid_social_link" },
        { "a link of 2049",              changed ([] (auto& p) { p.socialLinks.set ("Blog", "https://example.com/" + repeat ("a", 2029)); }), "invalid_social_link" },
        { "a platform name of 33",       changed ([] (auto& p) { p.socialLinks.set (repeat ("p", 33), "https://example.com"); }), "invalid_social_link" },
        { "a platform name with a line break", changed ([] (auto& p) { p.socialLinks.set ("a\nb", "https://example.com"); }), "invalid_social_link" },
        { "incomplete wins over links",  changed ([] (auto& p) { p.completed = true; p.primaryRole = " "; p.socialLinks.set ("Blog", "http://x"); }), "creator_profile_incomplete" },
        { "fields win over completion",  changed ([] (auto& p) { p.completed = true; p.primaryRole = ""; p.backgroundTheme = "x"; }), "invalid_creator_profile" },
    };

    // The case name is streamed into the failure message, since the loop otherwise gives no hint
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (codeFor (c.profile), c.expected) << c.name;
}

TEST (CreatorProfileStore, ImagePaths)
{
    ScopedTempFolder temp ("images");
    // 8192 x 4096 is 33,554,432 pixels and passes, while one more row fails, so the limit is on
    // the pixel total.
    const auto png = writePng (temp / "avatar.png", 8192, 4096);
    const auto tooMany = writePng (temp / "too-many.png", 8192, 4097);
    // JPEG bytes under a .png name are expected to pass, so the content is checked, not matched to
    // the extension.
    const auto jpegAsPng = temp / "photo.png";
    ASSERT_TRUE (writeBytes (jpegAsPng, jpegBytes (64, 64)));
    const auto jpeg = writeJpeg (temp / "banner.jpeg", 200, 50);
    const auto emptyJpg = temp / "empty.jpg";
    ASSERT_TRUE (emptyJpg.create().wasOk());
    const auto bmp = temp / "avatar.bmp";
    // Valid PNG bytes under a .bmp name are expected to fail, so the extension alone is enough to
    // refuse.
    ASSERT_TRUE (writeBytes (bmp, pngBytes (8, 8)));
    const auto big = temp / "big.png";
    {
        auto bytes = pngBytes (8, 8);
        // Grows the 8 x 8 PNG to 20 MiB plus one byte, zero-filled, so only the size rule can
        // refuse it.
        bytes.setSize (20971521, true);
        ASSERT_TRUE (writeBytes (big, bytes));
    }

    struct Case { const char* name; juce::String path; bool valid; };

    const Case cases[] = {
        { "empty path",              "", true },
        { "PNG 8192 x 4096",         png.getFullPathName(), true },
        { "PNG 8192 x 4097",         tooMany.getFullPathName(), false },
        { "JPEG under a .png name",  jpegAsPng.getFullPathName(), true },
        { "JPEG",                    jpeg.getFullPathName(), true },
        { "0-byte .jpg",             emptyJpg.getFullPathName(), false },
        { ".bmp extension",          bmp.getFullPathName(), false },
        { "over 20 MiB",             big.getFullPathName(), false },
        { "relative",                "avatar.png", false },
        { "a folder",                temp.get().getFullPathName(), false },
        { "2049 characters",         temp.get().getFullPathName() + juce::File::getSeparatorString() + repeat ("a", 2049), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CreatorProfileStore::validImagePath (c.path), c.valid) << c.name;

    const auto linked = temp / "linked";

    // Only runs where a directory link could be made; the linked path reaches a file that passes
    // through its real folder, so refusal comes from the link alone.
    if (makeDirectoryLink (temp.get(), linked))
        EXPECT_FALSE (CreatorProfileStore::validImagePath (linked.getChildFile ("photo.png").getFullPathName()))
            << "an image path through a linked folder";
}

TEST (CreatorProfileStore, FileFormAndRoundTrip)
{
    StoreFixture f;
    juce::String error;
    const auto profile = namedProfile();

    // The error is streamed on failure, and checked as empty afterwards, since a successful save
    // is expected to clear it.
    ASSERT_TRUE (f.store.saveDraft (profile, error)) << error;
    EXPECT_EQ (error, juce::String (""));

    const auto raw = bytesOf (f.file).toString();
    // The draft is one line, and its text starts with the schema version and step in this exact
    // form, spacing included.
    EXPECT_FALSE (raw.containsChar ('\n')) << "one line";
    EXPECT_TRUE (raw.startsWith ("{\"schemaVersion\": 1, \"currentStep\": 3,")) << raw;

    const auto parsed = juce::JSON::parse (raw);
    juce::StringArray names;
    for (const auto& m : parsed.getDynamicObject()->getProperties())
        names.add (m.name.toString());

    // Member order in the file is fixed; comparing the joined names checks both the set of members
    // and their order.
    EXPECT_EQ (names.joinIntoString (","),
               "schemaVersion,currentStep,completed,displayName,primaryRole,secondaryRoles,genres,styleDescription,"
               "accentColour,backgroundTheme,profileImagePath,bannerImagePath,socialLinks,localWebsitePreviewRequested,updatedAt");

    const auto links = parsed["socialLinks"];
    ASSERT_TRUE (links.isObject());
    // Links keep the order in which they were set on the profile.
    EXPECT_EQ (links.getDynamicObject()->getProperties().getName (0).toString(), juce::String ("SoundCloud"));
    EXPECT_EQ (links.getDynamicObject()->getProperties().getName (1).toString(), juce::String ("Website"));
    // updatedAt must parse as an ISO 8601 time after the epoch, since a string that does not parse
    // gives zero or less here.
    EXPECT_TRUE (juce::Time::fromISO8601 (parsed["updatedAt"].toString()).toMilliseconds() > 0);

    const auto loaded = f.store.load();
    EXPECT_EQ (f.store.getRecoveryError(), juce::String (""));
    EXPECT_EQ (loaded.currentStep, 3);
    EXPECT_EQ (loaded.displayName, profile.displayName);
    EXPECT_EQ (loaded.secondaryRoles, profile.secondaryRoles);
    EXPECT_EQ (loaded.genres, profile.genres);
    EXPECT_EQ (loaded.styleDescription, profile.styleDescription);
    EXPECT_EQ (loaded.accentColour, juce::String ("#FF8800"));
    EXPECT_EQ (loaded.backgroundTheme, juce::String ("midnight"));
    // The stored name is "Website" but the lookup uses "website", and the value is still expected
    // back.
    EXPECT_EQ (loaded.socialLinks["website"], juce::String ("https://ada.example"));
    EXPECT_TRUE (loaded.localWebsitePreviewRequested);
    EXPECT_EQ (loaded.updatedAt, parsed["updatedAt"].toString());

    // Saving again replaces the file as a whole and leaves nothing beside it.
    auto next = loaded;
    next.currentStep = 4;
    ASSERT_TRUE (f.store.saveDraft (next, error)) << error;
    EXPECT_EQ (f.store.load().currentStep, 4);
    // After the second save the Creator folder holds exactly one entry, so no temporary or backup
    // file remains beside the draft.
    EXPECT_EQ (f.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (CreatorProfileStore, ReadingTheFile)
{
    struct Case { const char* name; const char* json; juce::String expectedError; };

    // A non-object and a missing schema version both count as an unsupported schema, while a
    // missing accent colour is a field error; a genre of one space fails as empty, so names are
    // trimmed before checking.
    const Case cases[] = {
        { "not an object",      "[1]", "unsupported_creator_schema" },
        { "schema version 2",   "{\"schemaVersion\": 2, \"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\"}", "unsupported_creator_schema" },
        { "no schema version",  "{\"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\"}", "unsupported_creator_schema" },
        { "no accent colour",   "{\"schemaVersion\": 1, \"backgroundTheme\": \"zevra-dark\"}", "invalid_creator_profile" },
        { "minimal",            "{\"schemaVersion\": 1, \"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\"}", "" },
        { "an empty genre",     "{\"schemaVersion\": 1, \"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\", \"genres\": [\" \"]}", "invalid_creator_profile" },
        { "an http link",       "{\"schemaVersion\": 1, \"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\", \"socialLinks\": {\"a\": \"http://x.example\"}}", "invalid_social_link" },
    };

    for (const auto& c : cases)
    {
        CreatorProfile profile;
        profile.displayName = "untouched";
        juce::String error;
        const auto ok = CreatorProfileStore::fromVar (juce::JSON::parse (c.json), profile, error);

        EXPECT_EQ (error, c.expectedError) << c.name;
        EXPECT_EQ (ok, c.expectedError.isEmpty()) << c.name;

        // On failure the target profile must keep its prior values, so fromVar fills nothing until
        // the whole input passes.
        if (! ok)
            EXPECT_EQ (profile.displayName, juce::String ("untouched")) << c.name << ": filled on failure";
    }

    CreatorProfile merged;
    juce::String error;
    // Mixes duplicates, a non-list role member, links whose names differ only in case, and an
    // unknown "extra" member that must be ignored.
    ASSERT_TRUE (CreatorProfileStore::fromVar (juce::JSON::parse (
        "{\"schemaVersion\": 1, \"accentColour\": \"#00bceb\", \"backgroundTheme\": \"soft-light\","
        " \"genres\": [\"House\", \" House \", \"house\", \"Techno\"], \"secondaryRoles\": \"not a list\","
        " \"socialLinks\": {\"Site\": \"https://a.example\", \"SITE\": \"https://b.example\"}, \"extra\": true}"), merged, error)) << error;

    // "House" and " House " merge after trimming, while "house" stays because the match is
    // case-sensitive, leaving three genres.
    EXPECT_EQ (merged.genres.joinIntoString ("|"), juce::String ("House|house|Techno")) << "duplicates merged after trimming, case-sensitive";
    EXPECT_TRUE (merged.secondaryRoles.isEmpty());
    EXPECT_EQ (merged.socialLinks.size(), 1);
    EXPECT_EQ (merged.socialLinks["site"], juce::String ("https://b.example")) << "a later name differing only in case replaces the earlier";
}

TEST (CreatorProfileStore, UnreadableDraftsAreNeverOverwrittenButExportable)
{
    struct Case { const char* name; juce::MemoryBlock content; juce::String recoveryError; };

    // 600,000 bytes of 'x' is expected to count as too large to read, giving the recovery error
    // rather than a schema error.
    juce::MemoryBlock large (600000, false);
    large.fillWith ('x');

    // Too large and empty files give the recovery code; unparsable text and wrong versions give
    // the schema code; a parsed bad field gives the field code.
    const Case cases[] = {
        { "600,000 bytes",      large, "creator_draft_recovery_required" },
        { "empty file",         juce::MemoryBlock(), "creator_draft_recovery_required" },
        { "schema version 2",   block ("{\"schemaVersion\": 2}"), "unsupported_creator_schema" },
        { "not JSON",           block ("{{{"), "unsupported_creator_schema" },
        { "a bad field",        block ("{\"schemaVersion\": 1, \"accentColour\": \"red\"}"), "invalid_creator_profile" },
    };

    for (const auto& c : cases)
    {
        StoreFixture f;
        ASSERT_TRUE (writeBytes (f.file, c.content));

        const auto loaded = f.store.load();
        EXPECT_EQ (f.store.getRecoveryError(), c.recoveryError) << c.name;
        // A failed load still returns a default profile, whose accent colour is the default.
        EXPECT_EQ (loaded.accentColour, juce::String ("#00BCEB")) << c.name << ": defaults expected";
        EXPECT_TRUE ((bool) f.store.makeStatusPayload()["recoveryRequired"]) << c.name;

        juce::String error;
        EXPECT_FALSE (f.store.saveDraft (namedProfile(), error)) << c.name;
        EXPECT_EQ (error, juce::String ("creator_draft_recovery_required")) << c.name;
        // The refused save must leave the unreadable bytes exactly as they were, even for the
        // empty file.
        EXPECT_TRUE (sameBytes (bytesOf (f.file), c.content)) << c.name << ": the stored bytes changed";

        const auto exported = f.temp / "rescue/profile-copy.json";
        ASSERT_TRUE (exported.getParentDirectory().createDirectory().wasOk());
        // An existing file at the export path is expected to be replaced, not kept or appended to.
        ASSERT_TRUE (exported.replaceWithText ("an older export"));

        EXPECT_TRUE (f.store.exportDraft (exported, error)) << c.name << ": " << error;
        EXPECT_EQ (error, juce::String (""));
        EXPECT_TRUE (sameBytes (bytesOf (exported), c.content)) << c.name << ": export is not byte for byte";

        // Deleting clears the recovery error and the file, and only after that does a save succeed
        // again.
        EXPECT_TRUE (f.store.deleteDraft (error)) << c.name;
        EXPECT_EQ (f.store.getRecoveryError(), juce::String (""));
        EXPECT_FALSE (f.file.exists());
        EXPECT_TRUE (f.store.saveDraft (namedProfile(), error)) << c.name << ": after deleting, saving works: " << error;
    }
}

TEST (CreatorProfileStore, AnImageDeletedAfterSavingBlocksSavingUntilDeleted)
{
    StoreFixture f;
    const auto picture = writePng (f.temp / "me.png", 64, 64);
    auto profile = namedProfile();
    profile.profileImagePath = picture.getFullPathName();

    juce::String error;
    ASSERT_TRUE (f.store.saveDraft (profile, error)) << error;
    const auto stored = bytesOf (f.file);

    ASSERT_TRUE (picture.deleteFile());

    // Loading validates the image path again, so a picture removed after saving makes the whole
    // draft invalid and yields defaults.
    const auto loaded = f.store.load();
    EXPECT_EQ (f.store.getRecoveryError(), juce::String ("invalid_creator_profile"));
    EXPECT_EQ (loaded.displayName, juce::String ("")) << "defaults";

    profile.profileImagePath.clear();
    // The new profile no longer names the picture, yet saving is still refused while the stored
    // draft is unreadable.
    EXPECT_FALSE (f.store.saveDraft (profile, error));
    EXPECT_EQ (error, juce::String ("creator_draft_recovery_required"));
    EXPECT_TRUE (sameBytes (bytesOf (f.file), stored));

    ASSERT_TRUE (f.store.deleteDraft (error));
    EXPECT_TRUE (f.store.saveDraft (profile, error)) << error;
}

TEST (CreatorProfileStore, ExportAndDeleteErrors)
{
    StoreFixture f;
    juce::String error;

    // With no draft on disk, export fails with its own code before any destination is looked at.
    EXPECT_FALSE (f.store.exportDraft (f.temp / "out.json", error));
    EXPECT_EQ (error, juce::String ("creator_draft_missing"));

    // Deleting when no draft exists counts as success and leaves the error empty.
    EXPECT_TRUE (f.store.deleteDraft (error)) << "deleting nothing succeeds";
    EXPECT_EQ (error, juce::String (""));

    ASSERT_TRUE (f.store.saveDraft (namedProfile(), error)) << error;
    const auto stored = bytesOf (f.file);

    // Exporting onto the profile file itself is refused as a bad destination and the stored bytes
    // stay unchanged.
    EXPECT_FALSE (f.store.exportDraft (f.file, error));
    EXPECT_EQ (error, juce::String ("creator_export_destination_invalid"));
    EXPECT_TRUE (sameBytes (bytesOf (f.file), stored));

    const auto blocked = f.temp / "blocked";
    ASSERT_TRUE (blocked.replaceWithText ("a file where a folder is needed"));
    // A plain file where the destination's parent folder should be makes the copy fail with the
    // generic export code.
    EXPECT_FALSE (f.store.exportDraft (blocked.getChildFile ("out.json"), error));
    EXPECT_EQ (error, juce::String ("creator_export_failed"));

    const auto folderDestination = f.temp / "a-folder";
    ASSERT_TRUE (folderDestination.getChildFile ("inside.txt").create().wasOk());
    // An existing folder as the destination also fails with the generic code rather than the
    // destination code.
    EXPECT_FALSE (f.store.exportDraft (folderDestination, error));
    EXPECT_EQ (error, juce::String ("creator_export_failed"));

    const auto nested = f.temp / "new/deeper/out.json";
    // Missing parent folders are created, here two levels, and the copy equals the stored bytes.
    EXPECT_TRUE (f.store.exportDraft (nested, error)) << error;
    EXPECT_TRUE (sameBytes (bytesOf (nested), stored));
}

TEST (CreatorProfileStore, StorageFailures)
{
    {
        ScopedTempFolder temp ("blocked");
        // A file named like the store's folder makes the folder impossible to create, which gives
        // the storage code.
        ASSERT_TRUE ((temp / "Creator").replaceWithText ("a file where the folder should be"));
        CreatorProfileStore store (temp / "Creator/profile-v1.json");
        juce::String error;
        EXPECT_FALSE (store.saveDraft (namedProfile(), error));
        EXPECT_EQ (error, juce::String ("creator_storage_unavailable"));
    }
    {
        ScopedTempFolder temp ("folder");
        const auto file = temp / "profile-v1.json";
        // A folder at the profile path makes the write fail with the save code, and the folder's
        // content must survive.
        ASSERT_TRUE (file.getChildFile ("inside.txt").create().wasOk());   // a folder under the file's name
        CreatorProfileStore store (file);
        juce::String error;
        EXPECT_FALSE (store.saveDraft (namedProfile(), error));
        EXPECT_EQ (error, juce::String ("creator_save_failed"));
        EXPECT_TRUE (file.getChildFile ("inside.txt").existsAsFile());
    }
    {
        StoreFixture f;
        juce::String error;
        auto bad = namedProfile();
        bad.backgroundTheme = "Midnight";
        EXPECT_FALSE (f.store.saveDraft (bad, error));
        EXPECT_EQ (error, juce::String ("invalid_creator_profile"));
        // Validation runs before anything touches the disk, so not even the Creator folder's file
        // appears.
        EXPECT_FALSE (f.file.exists()) << "nothing written for an invalid profile";
    }
}

TEST (CreatorProfileStore, StatusPayload)
{
    StoreFixture f;

    auto status = f.store.makeStatusPayload();
    juce::StringArray names;
    for (const auto& m : status.getDynamicObject()->getProperties())
        names.add (m.name.toString());

    // The status payload's member order is fixed, as for the draft file.
    EXPECT_EQ (names.joinIntoString (","),
               "schemaVersion,configured,completed,status,displayName,primaryRole,updatedAt,serviceAvailable,websitePreview,recoveryRequired");
    EXPECT_EQ ((int) status["schemaVersion"], 1);
    EXPECT_FALSE ((bool) status["configured"]);
    EXPECT_EQ (status["status"].toString(), juce::String ("draft"));
    EXPECT_EQ (status["websitePreview"].toString(), juce::String ("not-requested"));
    EXPECT_FALSE ((bool) status["recoveryRequired"]);
    // serviceAvailable must be a real boolean false, not a missing or void member that would also
    // read as false.
    EXPECT_TRUE (status["serviceAvailable"].isBool() && ! (bool) status["serviceAvailable"]);

    auto profile = namedProfile();
    profile.completed = true;
    juce::String error;
    ASSERT_TRUE (f.store.saveDraft (profile, error)) << error;

    status = f.store.makeStatusPayload();
    EXPECT_TRUE ((bool) status["configured"]);
    EXPECT_TRUE ((bool) status["completed"]);
    EXPECT_EQ (status["status"].toString(), juce::String ("complete"));
    EXPECT_EQ (status["displayName"].toString(), juce::String ("Ada Vox"));
    EXPECT_EQ (status["primaryRole"].toString(), juce::String ("Producer"));
    // A completed profile with the preview requested reports "local-draft"; without any draft it
    // reports "not-requested".
    EXPECT_EQ (status["websitePreview"].toString(), juce::String ("local-draft"));
    EXPECT_EQ (status["updatedAt"].toString(), f.store.load().updatedAt);
}

TEST (CreatorProfileStore, DefaultLocation)
{
    CreatorProfileStore store;
    // The default constructor puts the file in a Creator folder, one level below the folder whose
    // name is checked next.
    EXPECT_EQ (store.getProfileFile().getFileName(), juce::String ("profile-v1.json"));
    EXPECT_EQ (store.getProfileFile().getParentDirectory().getFileName(), juce::String ("Creator"));
    EXPECT_EQ (store.getProfileFile().getParentDirectory().getParentDirectory().getFileName(), juce::String ("ZEVRA Hub"));
    EXPECT_EQ (store.load().accentColour, juce::String ("#00BCEB"));
    EXPECT_EQ (store.getRecoveryError(), juce::String (""));
}
