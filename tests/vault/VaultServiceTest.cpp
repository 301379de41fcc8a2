/*
 * Tests the Vault store, which is a folder per product identity holding one installer and a
 * vault.json record. They cover how the record is written (exact text, one temporary file,
 * refusals), which folders count as vaulted both straight from disk and inside a DiskSnapshot, the
 * asynchronous integrity check and its cancellation, sizes and deletion, recovery run by
 * construction, and the unavailable root. The fixture wipes the root's parent before and after
 * each test and resets the Ops hook at teardown. Tests that install a hook reset it before their
 * later writes, so only the intended operations are observed or failed.
 */
#include "PromotionTestSupport.h"

#include "foundation/DiskSnapshot.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"
#include "vault/DownloadService.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/VaultService.h"

#include <juce_events/juce_events.h>

#include <optional>

using namespace promotionTest;

namespace
{
    // Default digest for makeProduct; vaultProduct's default content "hello" matches it, so
    // default installers pass the integrity check while the "hellO" installer fails it.
    const juce::String kDigestOfHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"; // "hello"

    // Builds a manifest product with fixed texts and a single "win" asset. The vaulted product
    // read back keeps these texts and the asset's digest, but its size comes from the installer
    // file, not from the 123 given here.
    Product makeProduct (const juce::String& id, const juce::String& sha256 = kDigestOfHello)
    {
        Product p;
        p.id = id;
        p.name = "ZEVRA DAW";
        p.vendor = "ZEVRA";
        p.version = "1.0.2";
        p.description = "The DAW";
        p.category = "DAW";
        p.sizeBytes = 123;
        // The URL never reaches the record: the vaulted asset read back later has an empty url but
        // keeps this digest.
        p.platforms["win"] = { "https://example.invalid/Setup.exe", sha256, 5 };
        return p;
    }

    /** Starts every test with an empty Vault root in this process's HOME. */
    struct VaultFixture : ::testing::Test
    {
        // Resolved once when the fixture is built; SetUp and TearDown both remove its parent, the
        // hub data folder, so no test sees files left by another.
        juce::File root = hubSecurity::getVaultRoot();

        void SetUp() override
        {
            // Removing the parent rather than the root also clears anything a test planted beside
            // the root; only an empty root is then recreated.
            root.getParentDirectory().deleteRecursively (false);
            root.createDirectory();
        }

        void TearDown() override
        {
            // Clears any hook installed through setHook, failWhen or failOperations, so an
            // assertion that stops a test early cannot leave later tests' file operations failing.
            Ops::reset();
            root.getParentDirectory().deleteRecursively (false);
        }

        /** A product folder holding an installer and a record written by the store itself. */
        juce::File vaultProduct (const juce::String& id, const juce::String& content = "hello",
                                 const juce::String& sha256 = kDigestOfHello)
        {
            const auto installer = root.getChildFile (id).getChildFile ("Setup.exe");
            writeFile (installer, content);
            // writeProductMetadata runs its own identity, platform and installer checks; a refusal
            // fails the test with the id, yet the installer path is still returned.
            EXPECT_TRUE (VaultService::writeProductMetadata (makeProduct (id, sha256), "win", installer)) << id;
            return installer;
        }

        /** The same, written by hand where the store would refuse to write it. */
        juce::File vaultProductByHand (const juce::String& id)
        {
            const auto installer = root.getChildFile (id).getChildFile ("Setup.exe");
            writeFile (installer, "hello");
            // createRecordText produces the record text without the store's checks, which lets a
            // test plant a folder the store would refuse to write, as the case-clash test needs.
            writeFile (installer.getSiblingFile ("vault.json"), VaultService::createRecordText (makeProduct (id), "win", installer));
            return installer;
        }

        void writeRecord (const juce::String& folder, const juce::String& json)
        {
            // Overwrites a product's record with raw JSON, bypassing every check, to test how
            // listings read unusual records.
            writeFile (root.getChildFile (folder).getChildFile ("vault.json"), json);
        }

        // Sorted so comparisons do not depend on the order in which the store lists folders.
        static juce::StringArray identities (const std::vector<ProductInstance>& instances)
        {
            juce::StringArray ids;
            for (const auto& i : instances)
                ids.add (i.product.id);
            ids.sort (false);
            return ids;
        }
    };

    // Creating links can be refused by the platform or permissions; callers skip their link cases
    // on false, and the second check confirms that a link, not a copy, was made.
    bool makeLink (const juce::File& target, const juce::File& link)
    {
        return target.createSymbolicLink (link, true) && link.isSymbolicLink();
    }

    // Collects every juce::Logger line, so the recovery log can be compared exactly.
    struct CapturingLogger : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& message) override { lines.add (message); }
    };
}

TEST_F (VaultFixture, RecordIsWrittenExactlyThroughATemporaryFile)
{
    const auto installer = root.getChildFile ("zevra-daw").getChildFile ("Setup.exe");
    writeFile (installer, "hello");
    // The digest is passed in upper case but the record must hold it in lower case; the extra mac
    // asset must not appear, as only the chosen platform is recorded.
    auto product = makeProduct ("zevra-daw", kDigestOfHello.toUpperCase());
    product.platforms["mac"] = { "u", "ffff", 1 };

    std::vector<juce::File> temporaries;
    // Every file operation passes through this hook; collecting the replaceWithTemporary subjects
    // shows how many temporary files the record write used.
    Ops::setHook ([&] (const Ops::Operation& op)
    {
        if (op.kind == Ops::Kind::replaceWithTemporary)
            temporaries.push_back (op.subject);
        return Ops::Decision::proceed;
    });

    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (VaultService::writeProductMetadata (product, "win", installer));
    // Reset straight away so the reads and checks below do not run through the hook.
    Ops::reset();

    const auto record = VaultService::getProductMetadataFile ("zevra-daw");
    EXPECT_EQ (record, root.getChildFile ("zevra-daw").getChildFile ("vault.json"));

    const auto text = record.loadFileAsString();
    const auto parsed = juce::JSON::parse (text);
    const auto stamp = parsed["downloadedAt"].toString();

    // The exact text: CRLF line endings, two-space indent and a fixed key order. Only downloadedAt
    // varies, so it is taken from the file and spliced in; sizeBytes 5 is the installer's length.
    const juce::String expected = juce::String ("{\r\n")
        + "  \"id\": \"zevra-daw\",\r\n"
        + "  \"name\": \"ZEVRA DAW\",\r\n"
        + "  \"vendor\": \"ZEVRA\",\r\n"
        + "  \"version\": \"1.0.2\",\r\n"
        + "  \"description\": \"The DAW\",\r\n"
        + "  \"category\": \"DAW\",\r\n"
        + "  \"platform\": \"win\",\r\n"
        + "  \"fileName\": \"Setup.exe\",\r\n"
        + "  \"sizeBytes\": 5,\r\n"
        + "  \"downloadedAt\": \"" + stamp + "\",\r\n"
        + "  \"sha256\": \"" + kDigestOfHello + "\"\r\n"
        + "}";
    EXPECT_EQ (text, expected);

    // Local time with milliseconds and offset, as juce::Time::toISO8601 (true) writes it.
    EXPECT_EQ (stamp, juce::Time::fromISO8601 (stamp).toISO8601 (true));
    // Fixed positions of the ISO 8601 form: index 4 is the date's first dash, 10 the T, 19 the dot
    // before milliseconds, and 23 the start of the offset or Z, hence a length of at least 24.
    EXPECT_TRUE (stamp.length() >= 24 && stamp[4] == '-' && stamp[10] == 'T' && stamp[19] == '.'
                 && juce::String ("+-Z").containsChar (stamp[23])) << "date, time, milliseconds, offset: " << stamp;
    // Within five seconds of the call, so the stamp records the moment of writing.
    EXPECT_LE (std::abs (juce::Time::fromISO8601 (stamp).toMilliseconds() - before.toMilliseconds()), 5000);

    // Exactly one temporary file, in the record's own folder and gone afterwards, leaving only the
    // installer and the record.
    ASSERT_EQ (temporaries.size(), 1u);
    EXPECT_EQ (temporaries[0].getParentDirectory(), record.getParentDirectory());
    EXPECT_FALSE (temporaries[0].exists());
    EXPECT_EQ (entryNames (record.getParentDirectory()).joinIntoString ("|"), "Setup.exe|vault.json");

    // A product without an asset for the platform still gets a record, with an empty digest.
    ASSERT_TRUE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "mac", installer));
    // makeProduct has no mac asset, so the rewritten record names mac with an empty digest rather
    // than being refused.
    EXPECT_EQ (juce::JSON::parse (record.loadFileAsString())["sha256"].toString(), "");
    EXPECT_EQ (juce::JSON::parse (record.loadFileAsString())["platform"].toString(), "mac");
}

TEST_F (VaultFixture, RecordWriteRefusals)
{
    const auto folder = root.getChildFile ("zevra-daw");
    const auto installer = folder.getChildFile ("Setup.exe");
    writeFile (installer, "hello");
    writeFile (root.getChildFile ("elsewhere.exe"), "hello");
    writeFile (folder.getChildFile ("sub").getChildFile ("Setup.exe"), "hello");
    // A name with a trailing dot, used by the unsafe-name case below.
    writeFile (folder.getChildFile ("setup.exe."), "hello");

    struct Case { const char* name; Product product; juce::String platform; juce::File installer; };

    // Each case breaks one rule: identity form, identity against folder name, platform spelling,
    // or where and what the installer is.
    const Case cases[] = {
        { "invalid identity", makeProduct ("../zevra-daw"), "win", installer },
        { "identity differing from the folder", makeProduct ("zevra-daw2"), "win", installer },
        { "unknown platform", makeProduct ("zevra-daw"), "linux", installer },
        { "platform in upper case", makeProduct ("zevra-daw"), "WIN", installer },
        { "missing installer", makeProduct ("zevra-daw"), "win", folder.getChildFile ("none.exe") },
        { "installer is a folder", makeProduct ("zevra-daw"), "win", folder.getChildFile ("sub") },
        { "installer outside the product folder", makeProduct ("zevra-daw"), "win", root.getChildFile ("elsewhere.exe") },
        { "installer in a subfolder", makeProduct ("zevra-daw"), "win", folder.getChildFile ("sub").getChildFile ("Setup.exe") },
        { "unsafe installer name", makeProduct ("zevra-daw"), "win", folder.getChildFile ("setup.exe.") },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (VaultService::writeProductMetadata (c.product, c.platform, c.installer)) << c.name;
        // No record exists yet, so this also shows that a refusal writes nothing.
        EXPECT_FALSE (folder.getChildFile ("vault.json").exists()) << c.name;
    }

    const auto link = folder.getChildFile ("Linked.exe");

    // Runs only where links can be made.
    if (makeLink (installer, link))
        EXPECT_FALSE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "win", link)) << "linked installer";

    // A failed write leaves the previous record alone.
    ASSERT_TRUE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "win", installer));
    const auto previous = folder.getChildFile ("vault.json").loadFileAsString();
    // First a valid win record, then a mac write whose temporary replacement fails: the win record
    // must survive byte for byte and no ".tmp-" file may remain.
    failWhen ([] (const Ops::Operation& op) { return op.kind == Ops::Kind::replaceWithTemporary; });
    EXPECT_FALSE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "mac", installer));
    Ops::reset();
    EXPECT_EQ (folder.getChildFile ("vault.json").loadFileAsString(), previous);
    EXPECT_FALSE (entryNames (folder).joinIntoString ("|").contains (".tmp-")) << "the temporary record is removed";
}

TEST_F (VaultFixture, ProductFolderRules)
{
    EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), root.getChildFile ("zevra-daw"));
    // Asking for the folder path must not create the product folder.
    EXPECT_FALSE (root.getChildFile ("zevra-daw").exists()) << "the folder is named, not created";
    EXPECT_EQ (VaultService::getProductMetadataFile ("zevra-daw"), root.getChildFile ("zevra-daw").getChildFile ("vault.json"));

    // Empty, dot-dot, a separator, a reserved device name, a leading dash and a non-ASCII letter
    // are each refused with an empty File.
    for (const auto* bad : { "", "..", "a/b", "con", "-x", "caf\xc3\xa9" })
    {
        const auto id = juce::String (juce::CharPointer_UTF8 (bad));
        EXPECT_EQ (VaultService::getProductVaultDirectory (id), juce::File()) << bad;
        EXPECT_EQ (VaultService::getProductMetadataFile (id), juce::File()) << bad;
    }

    // A missing root is created on demand.
    root.deleteRecursively (false);
    // Unlike a product folder, the root itself is recreated when asked for.
    EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), root.getChildFile ("zevra-daw"));
    EXPECT_TRUE (root.isDirectory());

    // A folder whose name differs only in case is no folder for this identity.
    const auto upper = vaultProduct ("Zevra-DAW");
    // With only "Zevra-DAW" on disk, other spellings get no folder, and a record for "zevra-daw"
    // cannot be written into it.
    EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), juce::File());
    EXPECT_EQ (VaultService::getProductVaultDirectory ("ZEVRA-daw"), juce::File());
    EXPECT_EQ (VaultService::getProductVaultDirectory ("Zevra-DAW"), root.getChildFile ("Zevra-DAW"));
    EXPECT_FALSE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "win", upper));

    {
        // Scoped, so this store is destroyed before the case-clash block builds another.
        VaultService vault;
        EXPECT_EQ (identities (vault.getVaultedProducts()).joinIntoString (","), "Zevra-DAW");
        EXPECT_EQ (vault.getVaultedInstallerPath ("zevra-daw"), juce::File());
    }

    // Where names differ by case, two such folders can sit side by side: then neither name gets
    // a folder, neither counts as vaulted, and no download for either is accepted.
    if (HubPlatform::fileNamesAreCaseSensitive())
    {
        // Written by hand because the store refuses the clash; from then on both spellings lose
        // their folder and no record write is accepted.
        const auto lower = vaultProductByHand ("zevra-daw");
        EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), juce::File());
        EXPECT_EQ (VaultService::getProductVaultDirectory ("Zevra-DAW"), juce::File());
        EXPECT_FALSE (VaultService::writeProductMetadata (makeProduct ("zevra-daw"), "win", lower));
        EXPECT_FALSE (VaultService::writeProductMetadata (makeProduct ("Zevra-DAW"), "win", upper));

        VaultService vault;
        EXPECT_TRUE (vault.getVaultedProducts().empty());
        EXPECT_EQ (vault.getVaultedInstallerPath ("zevra-daw"), juce::File());
        EXPECT_EQ (vault.getVaultedInstallerPath ("Zevra-DAW"), juce::File());
    }
}

TEST_F (VaultFixture, OnlyFoldersPassingEveryRuleCountAsVaulted)
{
    const auto good = vaultProduct ("zevra-daw");
    vaultProduct ("second.product_2");

    // Each broken folder starts as a good copy and then breaks one rule.
    struct Case { const char* folder; std::function<void (const juce::File&)> breakIt; };

    // Cases that rewrite vault.json set the id and fileName keys directly; the rest delete or
    // replace the installer or record with something else.
    const Case cases[] = {
        { "id-case",      [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"ID-CASE\", \"fileName\": \"Setup.exe\"}"); } },
        { "id-missing",   [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"fileName\": \"Setup.exe\"}"); } },
        { "dotdot-name",  [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"dotdot-name\", \"fileName\": \"..\\\\x.exe\"}"); } },
        { "slash-name",   [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"slash-name\", \"fileName\": \"../Setup.exe\"}"); } },
        { "trailing-dot", [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"trailing-dot\", \"fileName\": \"x.exe.\"}");
                                                     writeFile (f.getChildFile ("x.exe."), "hello"); } },
        { "empty-name",   [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"empty-name\", \"fileName\": \"\"}"); } },
        { "reserved-name", [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"reserved-name\", \"fileName\": \"aux.exe\"}"); } },
        { "no-installer", [] (const juce::File& f) { f.getChildFile ("Setup.exe").deleteFile(); } },
        { "folder-installer", [] (const juce::File& f) { f.getChildFile ("Setup.exe").deleteFile(); f.getChildFile ("Setup.exe").createDirectory(); } },
        { "no-record",    [] (const juce::File& f) { f.getChildFile ("vault.json").deleteFile(); } },
        { "array-record", [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "[\"array-record\"]"); } },
        { "broken-record", [] (const juce::File& f) { writeFile (f.getChildFile ("vault.json"), "{\"id\": \"broken-record\", "); } },
        { "record-folder", [] (const juce::File& f) { f.getChildFile ("vault.json").deleteFile(); f.getChildFile ("vault.json").createDirectory(); } },
    };

    for (const auto& c : cases)
    {
        // Each case folder starts as a valid product and is then broken by its lambda.
        vaultProduct (c.folder);
        c.breakIt (root.getChildFile (c.folder));
    }

    // A folder whose name is no identity, and a plain file at the root.
    writeFile (root.getChildFile ("bad name").getChildFile ("vault.json"), "{\"id\": \"bad name\", \"fileName\": \"Setup.exe\"}");
    writeFile (root.getChildFile ("bad name").getChildFile ("Setup.exe"), "hello");
    writeFile (root.getChildFile ("stray.json"), "{}");

    // Linked product folder, linked installer, linked record.
    const auto outside = TestEnvironment::getHome().getChildFile ("outside-vault");
    outside.deleteRecursively (false);
    writeFile (outside.getChildFile ("Setup.exe"), "hello");
    writeFile (outside.getChildFile ("vault.json"), "{\"id\": \"linked-folder\", \"fileName\": \"Setup.exe\"}");
    // The other link cases are built only if linking a folder works here.
    const auto linksWork = makeLink (outside, root.getChildFile ("linked-folder"));

    if (linksWork)
    {
        vaultProduct ("linked-installer");
        root.getChildFile ("linked-installer").getChildFile ("Setup.exe").deleteFile();
        // The installer is replaced by a link to an outside file with the same content.
        makeLink (outside.getChildFile ("Setup.exe"), root.getChildFile ("linked-installer").getChildFile ("Setup.exe"));

        vaultProduct ("linked-record");
        const auto record = root.getChildFile ("linked-record").getChildFile ("vault.json");
        writeFile (outside.getChildFile ("record.json"), record.loadFileAsString());
        record.deleteFile();
        // The record keeps its exact text but is now a link to a copy outside the root.
        makeLink (outside.getChildFile ("record.json"), record);
    }

    VaultService vault;
    // The root is usable even with broken folders in it; only the folders are rejected.
    ASSERT_TRUE (vault.isAvailable());

    // The same answers when a caller asks inside a snapshot of the disk (as the library's
    // rebuild does), where listings, records and resolved folders are read once.
    for (const auto snapshotted : { false, true })
    {
        SCOPED_TRACE (snapshotted ? "inside a disk snapshot" : "straight from disk");
        // Emplaced only on the second pass and destroyed at the end of that iteration, so both
        // passes ask identical questions, once without a snapshot and once inside one.
        std::optional<DiskSnapshot> snapshot;

        if (snapshotted)
            snapshot.emplace();

        const auto instances = vault.getVaultedProducts();
        // Only the two untouched products survive the rules.
        EXPECT_EQ (identities (instances).joinIntoString (","), "second.product_2,zevra-daw");

        for (const auto& c : cases)
            EXPECT_EQ (vault.getVaultedInstallerPath (c.folder), juce::File()) << c.folder;

        EXPECT_EQ (vault.getVaultedInstallerPath ("zevra-daw"), good);
        EXPECT_EQ (vault.getVaultedInstallerPath ("ZEVRA-DAW"), juce::File());
        EXPECT_EQ (vault.getVaultedInstallerPath ("linked-folder"), juce::File());
        EXPECT_EQ (vault.getVaultedInstallerPath ("linked-installer"), juce::File());
        EXPECT_EQ (vault.getVaultedInstallerPath ("linked-record"), juce::File());

        for (const auto& instance : instances)
        {
            if (instance.product.id != "zevra-daw")
                continue;

            EXPECT_EQ (instance.state, ProductInstance::State::Vaulted);
            EXPECT_EQ (instance.vaultedInstaller, good);
            EXPECT_EQ (instance.product.name, "ZEVRA DAW");
            EXPECT_EQ (instance.product.vendor, "ZEVRA");
            EXPECT_EQ (instance.product.version, "1.0.2");
            EXPECT_EQ (instance.product.description, "The DAW");
            EXPECT_EQ (instance.product.category, "DAW");
            // 5 is the length of "hello", whereas makeProduct said 123.
            EXPECT_EQ (instance.product.sizeBytes, 5) << "the installer's size, not the manifest's";
            EXPECT_EQ (instance.product.releaseDate, "");
            ASSERT_EQ (instance.product.platforms.size(), 1u);
            const auto* asset = instance.product.findAsset ("win");
            ASSERT_NE (asset, nullptr);
            EXPECT_EQ (asset->url, "");
            EXPECT_EQ (asset->sha256, kDigestOfHello);
            EXPECT_EQ (asset->sizeBytes, 5);
            EXPECT_EQ (instance.downloadProgress, 0.0);
            EXPECT_EQ (instance.installedVersion, "");
            EXPECT_FALSE (instance.updateAvailable);
            EXPECT_EQ (instance.availableVersion, "");
        }
    }

    // A record with only the required keys gives empty texts.
    writeRecord ("second.product_2", "{\"id\": \"second.product_2\", \"fileName\": \"Setup.exe\"}");
    for (const auto& instance : vault.getVaultedProducts())
        if (instance.product.id == "second.product_2")
            EXPECT_TRUE (instance.product.name.isEmpty() && instance.product.version.isEmpty()
                         && instance.product.findAsset ("") != nullptr);
}

TEST_F (VaultFixture, IntegrityCheckHashesOffTheMessageThreadAndSkipsEmptyDigests)
{
    vaultProduct ("intact");
    vaultProduct ("tampered", "hellO");
    // An empty digest means no check; an upper-case digest still matches, so only "tampered"
    // fails.
    vaultProduct ("no-digest", "anything", "");
    vaultProduct ("upper-digest", "hello", kDigestOfHello.toUpperCase());

    VaultService vault;
    bool called = false, allPassed = true, onMessageThread = false;
    juce::StringArray failed;

    vault.verifyVaultIntegrity ([&] (bool ok, juce::StringArray failures)
    {
        called = true;
        allPassed = ok;
        failed = failures;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    // The callback must not run inside verifyVaultIntegrity; it arrives through the message loop.
    EXPECT_FALSE (called) << "the result comes later, on the message thread";
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return called; }));
    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (allPassed);
    EXPECT_EQ (failed.joinIntoString (","), "tampered");

    // A missing installer no longer counts as vaulted and is not checked at all.
    root.getChildFile ("tampered").deleteRecursively (false);
    called = false;
    vault.verifyVaultIntegrity ([&] (bool ok, juce::StringArray failures) { called = true; allPassed = ok; failed = failures; });
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return called; }));
    EXPECT_TRUE (allPassed);
    EXPECT_TRUE (failed.isEmpty());

    vault.verifyVaultIntegrity (nullptr);   // no callback: nothing to call, nothing may crash
    // Pumps messages briefly so a callback-less check finishes or fails here, inside the test.
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 200);

    EXPECT_EQ (DownloadService::computeFileSha256 (root.getChildFile ("intact").getChildFile ("Setup.exe")), kDigestOfHello);
    // A missing file gives an empty digest rather than an error.
    EXPECT_EQ (DownloadService::computeFileSha256 (root.getChildFile ("none")), "");
}

TEST_F (VaultFixture, DestroyingTheStoreDuringAnIntegrityCheckStopsItWithoutCallingBack)
{
    // Large installers (sparse, so they cost no disk space) keep the check busy for a while.
    for (const auto& id : { "big-one", "big-two", "big-three" })
    {
        const auto installer = vaultProduct (id);
        juce::FileOutputStream out (installer);
        ASSERT_TRUE (out.openedOk());
        // Seeking 512 MiB past the start and writing one byte gives a sparse file of 512 MiB plus
        // one byte after "hello" was replaced.
        ASSERT_TRUE (out.setPosition (512 * 1024 * 1024));
        ASSERT_TRUE (out.writeByte (1));
    }

    auto vault = std::make_unique<VaultService>();
    ASSERT_EQ (vault->getVaultedProducts().size(), 3u);

    std::atomic<bool> called { false };
    vault->verifyVaultIntegrity ([&] (bool, juce::StringArray) { called = true; });
    // Gives the background hashing time to start before destruction.
    juce::Thread::sleep (100);

    // Destruction must interrupt the hashing; measureDestruction reports how long that takes.
    TestEnvironment::measureDestruction ("Vault integrity check hashing", [&] { vault.reset(); });

    // Any callback queued by the destroyed check would run during this loop.
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 500);
    EXPECT_FALSE (called.load()) << "a check of a destroyed store must not call back";
}

TEST_F (VaultFixture, DeletionSizesAndFreeSpace)
{
    vaultProduct ("zevra-daw", "hello");                                       // 5 bytes
    writeFile (root.getChildFile ("zevra-daw").getChildFile ("Setup.exe.part"), "12345678");
    // An orphan backup next to the installer: recovery reports it and keeps it, so its 3 bytes
    // stay counted.
    writeFile (root.getChildFile ("zevra-daw").getChildFile ("Setup.exe.backup-0a1b"), "123");
    vaultProduct ("other", "hi");

    VaultService vault;
    const auto recordSizes = root.getChildFile ("zevra-daw").getChildFile ("vault.json").getSize()
                           + root.getChildFile ("other").getChildFile ("vault.json").getSize();

    // Construction ran the recovery: the orphan backup was reported, the partial file removed.
    EXPECT_EQ (vault.getVaultSize(), 5 + 3 + 2 + recordSizes);

    // Partial downloads count while they are there.
    writeFile (root.getChildFile ("zevra-daw").getChildFile ("Setup.exe.part"), "12345678");
    // Sizes are read from disk each time, so the .part rewritten after construction adds its 8
    // bytes.
    EXPECT_EQ (vault.getVaultSize(), 5 + 8 + 3 + 2 + recordSizes);
    EXPECT_GT (vault.getAvailableSpace(), 0);

    // A different spelling and a path with dot-dot are both ignored without deleting anything.
    vault.deleteFromVault ("ZEVRA-DAW");    // another identity: nothing happens
    vault.deleteFromVault ("../other");
    EXPECT_TRUE (root.getChildFile ("zevra-daw").isDirectory());

    vault.deleteFromVault ("zevra-daw");
    EXPECT_FALSE (root.getChildFile ("zevra-daw").exists());
    EXPECT_EQ (identities (vault.getVaultedProducts()).joinIntoString (","), "other");

    // A linked product folder is refused, and what it points at survives.
    const auto outside = TestEnvironment::getHome().getChildFile ("outside-vault");
    writeFile (outside.getChildFile ("keep.txt"), "keep");

    if (makeLink (outside, root.getChildFile ("linked")))
    {
        vault.deleteFromVault ("linked");
        EXPECT_TRUE (root.getChildFile ("linked").isSymbolicLink());
        EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
        // The linked folder adds nothing: only other's 2-byte installer and its record remain
        // counted.
        EXPECT_EQ (vault.getVaultSize(), 2 + root.getChildFile ("other").getChildFile ("vault.json").getSize())
            << "files behind links are not in the Vault";
    }
}

TEST_F (VaultFixture, ConstructionRecoversEveryProductFolderAndLogsEachLine)
{
    // An interrupted promotion in one product, an orphan snapshot in another, and leftovers in a
    // folder whose name is no identity (never touched).
    const auto installer = vaultProduct ("zevra-daw", "old installer");
    const auto record = installer.getSiblingFile ("vault.json");
    const auto oldRecord = record.loadFileAsString();
    writeFile (installer.getSiblingFile ("Setup.exe.part"), "new installer");

    {
        hubSecurity::PathPromotionTransaction t;
        juce::String error;
        // The record is passed as the metadata the transaction backs up before the staged file
        // replaces the installer.
        ASSERT_TRUE (t.activate (installer.getSiblingFile ("Setup.exe.part"), installer, error, record)) << error;
        // The scope then ends with no further call; constructing the store must restore the old
        // installer and the old record.
        writeFile (record, "{\"id\": \"zevra-daw\"}");   // the caller's new record; then the process "stops"
    }

    vaultProduct ("other");
    // A backup with no journal beside it is kept and reported, never applied, giving the single
    // recovery message below.
    const auto snapshot = root.getChildFile ("other").getChildFile ("vault.json.promotion-backup-0a1b");
    writeFile (snapshot, "{}");
    writeFile (root.getChildFile ("not an id").getChildFile ("x.part"), "x");

    CapturingLogger logger;
    auto* previousLogger = juce::Logger::getCurrentLogger();
    // The logger is swapped only around construction, since recovery runs there, and the previous
    // one is restored at once.
    juce::Logger::setCurrentLogger (&logger);
    VaultService vault;
    juce::Logger::setCurrentLogger (previousLogger);

    EXPECT_TRUE (vault.isAvailable());
    EXPECT_EQ (vault.getVaultRoot(), root);
    EXPECT_EQ (vault.getRecoveryMessages().joinIntoString ("\n"),
               "Metadata backup without a journal was retained for review: " + snapshot.getFullPathName());
    EXPECT_EQ (logger.lines.joinIntoString ("\n"),
               "[VAULT RECOVERY] Metadata backup without a journal was retained for review: " + snapshot.getFullPathName());

    EXPECT_EQ (installer.loadFileAsString(), "old installer");
    EXPECT_EQ (record.loadFileAsString(), oldRecord);
    // Rollback leaves no staged file, journal or backup behind.
    EXPECT_EQ (entryNames (installer.getParentDirectory()).joinIntoString ("|"), "Setup.exe|vault.json");
    // Folders whose name is no identity are skipped by recovery.
    EXPECT_TRUE (root.getChildFile ("not an id").getChildFile ("x.part").existsAsFile());
    EXPECT_EQ (identities (vault.getVaultedProducts()).joinIntoString (","), "other,zevra-daw");
}

TEST_F (VaultFixture, UnusableRootMakesTheStoreUnavailable)
{
    const auto hubFolder = root.getParentDirectory();

    {
        // The hub data folder is a file: the root cannot be created.
        hubFolder.deleteRecursively (false);
        // With a file where the hub folder should be, the root cannot be created and every query
        // returns empty or zero.
        writeFile (hubFolder, "not a folder");

        VaultService vault;
        EXPECT_FALSE (vault.isAvailable());
        EXPECT_TRUE (vault.getVaultedProducts().empty());
        EXPECT_EQ (vault.getAvailableSpace(), 0);
        EXPECT_EQ (vault.getVaultSize(), 0);
        EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), juce::File());
        EXPECT_TRUE (vault.getRecoveryMessages().isEmpty());
        // Removed so the next block can place a link at the same path.
        hubFolder.deleteFile();
    }

    {
        // The hub data folder is a link to a folder elsewhere: the root's ancestry is not trusted.
        const auto elsewhere = TestEnvironment::getHome().getChildFile ("elsewhere-hub");
        elsewhere.deleteRecursively (false);
        // A partial file behind the link shows whether recovery ran there: it must still exist
        // afterwards.
        writeFile (elsewhere.getChildFile ("Vault").getChildFile ("zevra-daw").getChildFile ("Setup.exe.part"), "x");

        if (makeLink (elsewhere, hubFolder))
        {
            VaultService vault;
            EXPECT_FALSE (vault.isAvailable());
            EXPECT_TRUE (vault.getVaultedProducts().empty());
            EXPECT_EQ (vault.getAvailableSpace(), 0);
            EXPECT_EQ (VaultService::getProductVaultDirectory ("zevra-daw"), juce::File());
            EXPECT_TRUE (elsewhere.getChildFile ("Vault").getChildFile ("zevra-daw").getChildFile ("Setup.exe.part").exists())
                << "no recovery through a link";
            // Only the link is removed; the TearDown wipe then meets no link.
            hubFolder.deleteFile();
        }
    }
}
