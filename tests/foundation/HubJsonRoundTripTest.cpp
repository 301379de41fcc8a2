// Texts the hub stores come back as the same code points, through every store that keeps JSON:
// each store writes a text with its own writer, the stored JSON (file, frame or request) may be
// edited the way another program or an earlier version would have left it, and the store reads
// it back its own way.

#include <gtest/gtest.h>

#include "ai/HubBrokerClient.h"
#include "ai/HubBrokerProtocol.h"
#include "catalogue/ManifestService.h"
#include "creator/CreatorFixtures.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "support/TestEnvironment.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"

#include <functional>
#include <optional>

namespace
{
    // Wraps the bytes in CharPointer_UTF8 so each multi-byte sequence in the sample literals
    // becomes one code point, rather than being taken one byte at a time.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** Changes the stored JSON text before the store reads it back. */
    using Edit = std::function<juce::String (const juce::String&)>;

    /** What a store gives back: every field it read, as one object (its text under "text"), or
        nothing when it refused the stored JSON. */
    using View = std::optional<juce::DynamicObject::Ptr>;

    /** Stores the text, lets the edit change the stored JSON, reads it back. */
    using RoundTrip = std::function<View (const juce::String& text, const Edit& edit)>;

    // saveDraft reads the stored draft back from kJobId + ".json", so this must be the name the
    // publishing service gives the draft of the fixture request.
    const juce::String kJobId { "0123456789abcdef0123456789abcdef" };
    // 64 hex characters, the 16-character block repeated four times. The same token goes into
    // makeRequestBody and into parseRequest, so a frame is turned down only when the edit has
    // broken it.
    const juce::String kToken = juce::String::repeatedString ("0123456789abcdef", 4);

    // The baseline edit: the stored JSON is read back exactly as the store wrote it.
    juce::String unchanged (const juce::String& stored) { return stored; }

    // Runs the edit on a file the store has already written, so the store's next read sees the
    // edited text.
    void editFile (const juce::File& file, const Edit& edit)
    {
        const auto text = file.loadFileAsString();
        // The "\r\n" argument writes every line end as CR LF, the way the tests expect files from
        // other programs to look. A failing ASSERT_TRUE here leaves only this helper, not the
        // calling test.
        ASSERT_TRUE (file.replaceWithText (edit (text), false, false, "\r\n")) << file.getFullPathName();
    }

    // Builds a View from name/value pairs. setProperty replaces any earlier value, so a repeated
    // name keeps its last value.
    juce::DynamicObject::Ptr viewOf (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        juce::DynamicObject::Ptr view (new juce::DynamicObject());

        for (const auto& [name, value] : fields)
            view->setProperty (name, value);

        return view;
    }

    /** Every member of a stored object but the ones that differ from one write to the next. */
    juce::DynamicObject::Ptr viewOfObject (const juce::var& object, const juce::String& textMember)
    {
        // Expects object to hold a DynamicObject.
        juce::DynamicObject::Ptr view (new juce::DynamicObject());

        for (const auto& property : object.getDynamicObject()->getProperties())
        {
            const auto name = property.name.toString();

            // Timestamps and the payload hash differ between writes, and would make describe()
            // differ between two round trips of the same text. The member with an empty name is
            // dropped so a member added by another program cannot change the view.
            if (name.isNotEmpty() && name != "savedAt" && name != "updatedAt" && name != "payloadHash")
                view->setProperty (property.name, property.value);
        }

        // The store's own text member stays in the view as well. Copying it under "text" lets
        // every test read each store's text from one name.
        view->setProperty ("text", object[juce::Identifier (textMember)]);
        return view;
    }

    // The free text goes only into the Vault folder name. The other settings are fixed values that
    // show whether the rest of the file survived the edit.
    View settingsRoundTrip (const juce::String& text, const Edit& edit)
    {
        // Starts from no file, so nothing from an earlier case carries into this one.
        HubSettings::getSettingsFile().deleteFile();
        // For example, the text "Beat X" gives a folder named "Vault Beat X".
        const auto vault = TestEnvironment::getHome().getChildFile ("Vault " + text);

        {
            // This instance lives in its own scope and is gone before editFile runs. The edit and
            // the second instance then see only what it left on disk.
            HubSettings settings;
            settings.setManifestUrl ("http://example.test/manifest.json");
            settings.setSkipIntegrityChecks (true);
            settings.setProperty ("theme", "dark");
            settings.setVaultPath (vault);
        }

        editFile (HubSettings::getSettingsFile(), edit);

        // A fresh instance, so the values below come from the edited file and not from memory.
        HubSettings settings;

        // The first instance set a non-default URL, so a default one means nothing was read.
        if (settings.isManifestUrlDefault())
            return std::nullopt; // the file was refused: every setting fell back to its default

        // Drops the "Vault " prefix, so "Vault Beat X" gives back "Beat X".
        return viewOf ({ { "text", settings.getVaultPath().getFileName().fromFirstOccurrenceOf ("Vault ", false, false) },
                         { "vaultPath", settings.getVaultPath().getFullPathName() },
                         { "manifestUrl", settings.getManifestUrl() },
                         { "skip", settings.shouldSkipIntegrityChecks() },
                         { "clear", settings.shouldClearManifestCacheOnStartup() },
                         { "theme", settings.getProperty ("theme", {}) } });
    }

    // Builds a manifest with one product and one "win" asset. The text sits in the name, and
    // inside the description.
    View manifestCacheRoundTrip (const juce::String& text, const Edit& edit)
    {
        auto* win = new juce::DynamicObject();
        win->setProperty ("url", "https://example.test/Setup.exe");
        win->setProperty ("sha256", juce::String::repeatedString ("ab", 32));
        win->setProperty ("sizeBytes", 1234);

        auto* platforms = new juce::DynamicObject();
        platforms->setProperty ("win", juce::var (win));

        auto* product = new juce::DynamicObject();
        product->setProperty ("id", "round-trip");
        product->setProperty ("name", text);
        product->setProperty ("vendor", "Round Trip Vendor");
        product->setProperty ("version", "1.0.0");
        product->setProperty ("description", "A product named " + text);
        product->setProperty ("platforms", juce::var (platforms));

        auto* manifest = new juce::DynamicObject();
        manifest->setProperty ("manifestVersion", 1);
        manifest->setProperty ("products", juce::Array<juce::var> { juce::var (product) });

        // The cache holds the server's text as it came; a server writes JSON like the hub does.
        ensureHubDataFolders();
        const auto cache = ManifestService::getCacheFile();
        // Writes with the hub's writer, as a server would, and passes that text through the edit
        // before it lands in the cache file. EXPECT is used because the function must return a
        // View.
        EXPECT_TRUE (cache.replaceWithText (edit (HubJsonWriter::toString (juce::var (manifest), false)), false, false, "\r\n"));

        // Only the product with id "round-trip" counts, so any other products the load returns are
        // ignored.
        for (const auto& p : ManifestService::loadManifestWithPrecedence())
            if (p.id == "round-trip")
                return viewOf ({ { "text", p.name }, { "vendor", p.vendor }, { "version", p.version },
                                 { "description", p.description },
                                 { "url", p.findAsset ("win") != nullptr ? p.findAsset ("win")->url : juce::String() },
                                 { "size", p.sizeBytes } });

        return std::nullopt; // the cache was refused: the embedded manifest took its place
    }

    View vaultRecordRoundTrip (const juce::String& text, const Edit& edit)
    {
        // The Vault root is wiped first, so the product written here is the only one vaulted.
        const auto root = hubSecurity::getVaultRoot();
        root.deleteRecursively();
        const auto installer = root.getChildFile ("zevra-daw").getChildFile ("Setup.exe");
        EXPECT_TRUE (installer.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (installer.replaceWithText ("hello"));

        Product product;
        product.id = "zevra-daw";
        product.name = text;
        product.vendor = "ZEVRA";
        product.version = "1.0.2";
        product.description = "About " + text;
        product.category = "DAW";
        product.platforms["win"] = { "https://example.test/Setup.exe", juce::String::repeatedString ("cd", 32), 5 };
        // The record is written by VaultService itself. The edit then changes the file at the path
        // VaultService reports for this product.
        EXPECT_TRUE (VaultService::writeProductMetadata (product, "win", installer));

        editFile (VaultService::getProductMetadataFile ("zevra-daw"), edit);

        VaultService vault;

        // The root held one product, so the loop returns on its first pass or not at all.
        for (const auto& instance : vault.getVaultedProducts())
        {
            const auto& p = instance.product;
            const auto* asset = p.findAsset ("win");
            return viewOf ({ { "text", p.name }, { "id", p.id }, { "vendor", p.vendor }, { "version", p.version },
                             { "description", p.description }, { "category", p.category },
                             { "sha256", asset != nullptr ? asset->sha256 : juce::String() } });
        }

        return std::nullopt; // the record was refused: the product no longer counts as vaulted
    }

    View installRecordRoundTrip (const juce::String& text, const Edit& edit)
    {
        // Both the old record and the old product folder go, so a location can only be found
        // through the record written below.
        InstallService::getInstallRecordFile().deleteFile();
        const auto folder = hubSecurity::getProductsRoot().getChildFile ("zevra-daw");
        folder.deleteRecursively();

        // Not named after the product: a search of the folder would not find it without the record.
        const auto executable = folder.getChildFile (text).getChildFile (text + " Player.exe");
        EXPECT_TRUE (executable.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (executable.create().wasOk());

        juce::String error;
        // Records the executable's full path, and the text with it, in the install record file.
        EXPECT_TRUE (InstallService::recordInstall ("zevra-daw", executable, error)) << error;

        editFile (InstallService::getInstallRecordFile(), edit);

        // An empty File comes back when no installed location is found.
        const auto found = InstallService::findInstalledLocation ("zevra-daw");

        if (found == juce::File())
            return std::nullopt;

        // For example, ".../zevra-daw/Beat X/Beat X Player.exe" gives its parent folder name,
        // "Beat X".
        return viewOf ({ { "text", found.getParentDirectory().getFileName() }, { "path", found.getFullPathName() } });
    }

    View creatorProfileRoundTrip (const juce::String& text, const Edit& edit)
    {
        const auto file = TestEnvironment::getHome().getChildFile ("profile-v1.json");
        file.deleteFile();

        // The text goes into the display name and one genre, and inside the style description. The
        // role and link stay fixed.
        CreatorProfile profile;
        profile.displayName = text;
        profile.primaryRole = "Producer";
        profile.genres = { "Ambient", text };
        profile.styleDescription = "Late nights with " + text;
        profile.socialLinks.set ("Site", "https://example.test/profile");

        {
            // The saving store is destroyed before the edit, so the reading store below is a new
            // one that reads only the file.
            CreatorProfileStore store (file);
            juce::String error;
            EXPECT_TRUE (store.saveDraft (profile, error)) << error;
        }

        editFile (file, edit);

        CreatorProfileStore store (file);
        const auto loaded = store.load();

        // needsRecovery is how the store refuses a file it could not read.
        if (store.needsRecovery())
            return std::nullopt;

        // toVar turns the loaded profile back into its object form, so every field it read shows
        // in the view, and displayName becomes "text".
        return viewOfObject (CreatorProfileStore::toVar (loaded), "displayName");
    }

    /** The DAW's request for a local draft whose title and description hold the text. */
    juce::String draftRequest (const juce::String& text)
    {
        // The 30-second PCM render is written once and reused by later calls.
        const auto wav = TestEnvironment::getHome().getChildFile ("renders").getChildFile ("take.wav");

        if (! wav.existsAsFile())
            EXPECT_TRUE (creatorFixtures::writeBytes (wav, creatorFixtures::pcmWav (30.0)));

        // Starts from the fixture's valid request and replaces only the members that carry the
        // text.
        auto request = creatorFixtures::validRequest (wav);
        request = creatorFixtures::withMember (request, "title", text);
        request = creatorFixtures::withMember (request, "description", "Made with " + text);
        request = creatorFixtures::withMember (request, "tags", juce::Array<juce::var> { text, "night" });
        return creatorFixtures::toJson (request);
    }

    /** Saves the request twice (the second save reads the stored draft back to see that it is the
        same one) and gives the stored draft. */
    View saveDraft (const juce::String& requestJson)
    {
        const auto folder = TestEnvironment::getHome().getChildFile ("Publish Drafts");
        // The folder is cleared first, so the first enqueue is never taken as a replay of an
        // earlier case.
        folder.deleteRecursively();
        PublishingJobService drafts (folder);

        if (! drafts.enqueueLocalDraft (requestJson).ok)
            return std::nullopt;

        // A second enqueue must report idempotentReplay. That needs the service to read its stored
        // draft back, so its own reader is tested too.
        const auto replay = drafts.enqueueLocalDraft (requestJson);
        EXPECT_TRUE (replay.ok && replay.idempotentReplay) << replay.error;

        // The stored draft is read with the hub's reader, not through the service.
        const auto stored = HubJsonReader::parseFile (folder.getChildFile (kJobId + ".json"));
        EXPECT_TRUE (stored.isObject() && ! stored.isArray());
        return viewOfObject (stored, "title");
    }

    View draftRoundTrip (const juce::String& text, const Edit& edit)
    {
        // Here the edit changes the request the DAW sends, not a stored file. The service's own
        // file is read back unedited.
        return saveDraft (edit (draftRequest (text)));
    }

    // Frame bytes are read as UTF-8, so an edit works on text while the protocol still gets bytes.
    juce::String textOf (const juce::MemoryBlock& bytes)     { return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()); }
    // getNumBytesAsUTF8 leaves out the terminating zero, so the block holds only the JSON.
    juce::MemoryBlock bytesOf (const juce::String& text)     { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

    View brokerDraftRoundTrip (const juce::String& text, const Edit& edit)
    {
        // The draft request becomes one string member inside the frame.
        const auto body = HubBrokerClient::makeRequestBody (kToken, "creator.preview.draft.save", "rt-1", draftRequest (text));

        HubBrokerProtocol::Request request;
        juce::String errorCode;

        // A frame that parseRequest turns down, for example for a bad escape or token, counts as
        // the broker refusing it.
        if (! HubBrokerProtocol::parseRequest (bytesOf (edit (textOf (body))), kToken, request, errorCode))
            return std::nullopt;

        // request.input is the draft request with the frame's own escaping undone. It goes down
        // the same path as a direct draft.
        return saveDraft (request.input);
    }

    View brokerReplyRoundTrip (const juce::String& text, const Edit& edit)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("text", text);
        payload->setProperty ("model", "gpt-test");

        // The reply is written by the protocol and read with the hub's reader, as a client would
        // read it.
        const auto reply = HubBrokerProtocol::makeSuccessResponse ("rt-2", juce::var (payload));
        const auto read = HubJsonReader::parse (bytesOf (edit (textOf (reply))));

        // Anything that does not parse to an object counts as refused.
        if (! read.isObject() || read.isArray())
            return std::nullopt;

        return viewOf ({ { "text", read["payload"]["text"] }, { "model", read["payload"]["model"] },
                         { "requestId", read["requestId"] }, { "ok", read["ok"] }, { "version", read["version"] } });
    }

    struct Store { const char* name; RoundTrip roundTrip; };

    // Every test below loops over this table, so an entry added here is checked by all of them.
    const Store kStores[] = {
        { "settings",                  settingsRoundTrip },
        { "manifest cache",            manifestCacheRoundTrip },
        { "Vault record",              vaultRecordRoundTrip },
        { "install record",            installRecordRoundTrip },
        { "creator profile",           creatorProfileRoundTrip },
        { "draft",                     draftRoundTrip },
        { "draft through the broker",  brokerDraftRoundTrip },
        { "broker reply",              brokerReplyRoundTrip },
    };

    juce::String describe (const View& view)
    {
        // Turns a View into JSON text, or "(refused)", so two views compare as strings and a
        // failure prints both.
        return view ? HubJsonWriter::toString (juce::var (view->get()), true) : juce::String ("(refused)");
    }

    /** Code points, so that a failure shows which ones changed. */
    juce::String codePoints (const juce::String& text)
    {
        juce::StringArray points;

        // getAndAdvance reads a whole code point even when it spans several UTF-8 bytes. Padding
        // to four digits turns 0x41 into "U+0041", while a five-digit value stays five digits.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            points.add ("U+" + juce::String::toHexString ((int) p.getAndAdvance()).toUpperCase().paddedLeft ('0', 4));

        return points.joinIntoString (" ");
    }
}

TEST (HubJsonRoundTrip, EveryStoreGivesBackTheSameCodePoints)
{
    // "escaped" is a fragment the stored text must contain, not the whole text.
    struct Sample { const char* what; juce::String text; const char* escaped; };

    // "escaped" is the text as the stored JSON holds it: the framework's writer escapes every
    // character outside ASCII, characters above U+FFFF as a surrogate pair.
    const Sample samples[] = {
        { "U+1F3B5 (musical note)",   utf8 ("Beat \xf0\x9f\x8e\xb5"),                        "\\ud83c\\udfb5" },
        { "U+20000 (CJK extension B)", utf8 ("\xf0\xa0\x80\x80 Studio"),                      "\\ud840\\udc00" },
        { "combining sequence",       utf8 ("Cafe\xcc\x81 de\xcc\x81ja\xcc\x80"),             "e\\u0301" },
        { "right-to-left",            utf8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"), "\\u05e9\\u05dc" },
    };

    for (const auto& store : kStores)
    {
        for (const auto& sample : samples)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + sample.what);
            // Filled by the edit below, which records what the store wrote and hands it back
            // unchanged.
            std::optional<juce::String> stored;

            const auto view = store.roundTrip (sample.text, [&stored] (const juce::String& s) { stored = s; return s; });

            // On failure this ends the whole test, not just this store.
            ASSERT_TRUE (view.has_value()) << "refused";
            EXPECT_EQ (codePoints ((*view)->getProperty ("text").toString()), codePoints (sample.text));
            // Inside the broker's frame the request is itself a string: its escapes are escaped again.
            ASSERT_TRUE (stored.has_value());
            const juce::String escaped (sample.escaped);
            // In a broker frame the request is a string, so each backslash of the escape is
            // doubled. Either form is accepted.
            EXPECT_TRUE (stored->contains (escaped) || stored->contains (escaped.replace ("\\", "\\\\"))) << *stored;
        }
    }
}

TEST (HubJsonRoundTrip, ALoneSurrogateEscapeIsRefusedByEveryStore)
{
    // What a writer that cut a surrogate pair in half leaves: no character at all. Every store
    // treats such JSON as it treats any unreadable JSON.
    const juce::String marker ("LONE-SURROGATE-HERE");

    // A high half alone, a low half alone, and a high half followed by an escape that is not a
    // surrogate.
    for (const auto* lone : { "\\ud83c", "\\udfb5", "\\ud83c\\u0041" })
    {
        for (const auto& store : kStores)
        {
            SCOPED_TRACE (juce::String (store.name) + ", " + lone);

            // The marker lets the edit find where the store put the text and put the lone escape
            // there.
            const auto view = store.roundTrip ("Beat " + marker, [&] (const juce::String& s)
            {
                // Checks that the store wrote the marker as plain text; otherwise the replace
                // below would change nothing.
                EXPECT_TRUE (s.contains (marker)) << s;
                // The escape is spliced in with single backslashes. In a broker frame, the frame's
                // own reader therefore meets the lone escape.
                return s.replace (marker, lone);
            });

            EXPECT_FALSE (view.has_value()) << describe (view);
        }
    }
}

TEST (HubJsonRoundTrip, AMemberNamedWithEmptyTextKeepsEveryOtherField)
{
    // Another program's member with an empty name is an ordinary member: it voids nothing.
    const auto text = utf8 ("Beat \xf0\x9f\x8e\xb5");
    // Adds a member named with empty text just after the first brace. For example, {"a":1} becomes
    // {"": "another program's", "a":1}.
    const Edit addEmptyMember = [] (const juce::String& s)
    {
        const auto brace = s.indexOfChar ('{');
        return s.substring (0, brace + 1) + "\"\": \"another program's\", " + s.substring (brace + 1);
    };

    for (const auto& store : kStores)
    {
        SCOPED_TRACE (store.name);
        // The same store runs twice, once unchanged and once with the extra member. If the second
        // is refused, its description reads "(refused)" and differs.
        const auto plain = store.roundTrip (text, unchanged);
        const auto withEmptyName = store.roundTrip (text, addEmptyMember);

        ASSERT_TRUE (plain.has_value());
        EXPECT_EQ (describe (withEmptyName), describe (plain));
    }
}

TEST (HubJsonRoundTrip, SettingsKeepAMemberNamedWithEmptyTextWhenTheySave)
{
    ensureHubDataFolders();
    const auto file = HubSettings::getSettingsFile();
    // Starts from a file holding a member named with empty text and a manifest URL.
    ASSERT_TRUE (file.replaceWithText ("{\r\n  \"\": 7,\r\n  \"manifestUrl\": \"http://example.test/m.json\"\r\n}"));

    HubSettings settings;
    EXPECT_EQ (settings.getManifestUrl(), "http://example.test/m.json");
    // The file is read right after this setter, so the test expects the setter to write the file
    // at once.
    settings.setSkipIntegrityChecks (true);

    const auto saved = HubJsonReader::parseFile (file);
    ASSERT_TRUE (saved.isObject());
    // Three members: the empty-named one, the manifest URL, and the integrity setting just saved.
    EXPECT_EQ (saved.getDynamicObject()->getProperties().size(), 3);
    // juce::Identifier() is the empty name, so this reads the member other code left, which should
    // still be 7.
    EXPECT_EQ ((int) saved.getDynamicObject()->getProperty (juce::Identifier()), 7);
    EXPECT_EQ (saved["manifestUrl"].toString(), "http://example.test/m.json");
}

TEST (HubJsonRoundTrip, FilesOfEarlierVersionsReadAsTheCharactersTheyMeant)
{
    // Written by an earlier version: the framework's writer, surrogate pairs for U+1F3B5 and
    // U+20000, multi-line layout, CR LF.
    ensureHubDataFolders();
    // Surrogate pairs sit in the URL and in the Vault folder name, so both must come back as
    // single code points.
    ASSERT_TRUE (HubSettings::getSettingsFile().replaceWithText (
        "{\r\n  \"manifestUrl\": \"https://example.test/\\ud83c\\udfb5/manifest.json\",\r\n"
        "  \"vaultPath\": \"/home/user/\\ud840\\udc00 Vault\",\r\n  \"skipIntegrityChecks\": false\r\n}\r\n"));

    HubSettings settings;
    EXPECT_EQ (settings.getManifestUrl(), utf8 ("https://example.test/\xf0\x9f\x8e\xb5/manifest.json"));
    EXPECT_EQ (settings.getVaultPath().getFileName(), utf8 ("\xf0\xa0\x80\x80 Vault"));

    // Every profile member is given, in the layout an earlier version wrote.
    const auto profileFile = TestEnvironment::getHome().getChildFile ("profile-v1.json");
    ASSERT_TRUE (profileFile.replaceWithText (
        "{\"schemaVersion\": 1, \"currentStep\": 2, \"completed\": false, \"displayName\": \"DJ \\ud83c\\udfb5\", "
        "\"primaryRole\": \"Producer\", \"secondaryRoles\": [], \"genres\": [\"\\ud840\\udc00\"], \"styleDescription\": \"\", "
        "\"accentColour\": \"#00BCEB\", \"backgroundTheme\": \"zevra-dark\", \"profileImagePath\": \"\", "
        "\"bannerImagePath\": \"\", \"socialLinks\": {}, \"localWebsitePreviewRequested\": false, "
        "\"updatedAt\": \"2026-03-01T10:15:30.000+01:00\"}"));

    CreatorProfileStore store (profileFile);
    const auto profile = store.load();
    // An empty recovery error means the store accepted the file.
    EXPECT_EQ (store.getRecoveryError(), "");
    EXPECT_EQ (profile.displayName, utf8 ("DJ \xf0\x9f\x8e\xb5"));
    EXPECT_EQ (profile.genres.joinIntoString (","), utf8 ("\xf0\xa0\x80\x80"));
}
