/*
 * Exercises InstallService on Windows installers written into a temporary folder. A plain
 * executable is copied into a per-product folder under the Products root and recorded in a JSON
 * install record, and a zip package must hold exactly one executable. Bad identities, unsupported
 * extensions, corrupt archives and symbolic-link entries are refused with fixed messages, and
 * nothing may be left behind. PromotionFileOps hooks inject failures or delays into file
 * operations, to check rollback when the record cannot be written or replaced and to check that
 * destroying the service stops its workers silently. rootEntries and fingerprint snapshot the
 * Products root to prove what was left.
 */
#include "DownloadTestSupport.h"

#include "vault/InstallService.h"

using namespace downloadTest;
using Ops = hubSecurity::PromotionFileOps;

namespace
{
    // Filled by the completion callback; done tells "not called yet" apart from a failure.
    struct InstallOutcome
    {
        bool done = false;
        bool ok = false;
        juce::String message;
    };

    InstallOutcome runInstall (InstallService& service, const juce::String& productId, const juce::File& installer)
    {
        // Held in a shared_ptr so the callback still has valid storage if it fires after this
        // function has returned on timeout.
        auto outcome = std::make_shared<InstallOutcome>();
        service.installProduct (productId, installer, [outcome] (bool ok, const juce::String& message)
        {
            outcome->done = true;
            outcome->ok = ok;
            outcome->message = message;
        });

        // On timeout the test is marked failed but the default outcome (ok false, empty message)
        // is still returned, so the caller's checks fail instead of hanging.
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([outcome] { return outcome->done; }, 30000))
            << "no callback for " << productId;
        return *outcome;
    }

    juce::File productsRoot()        { return hubSecurity::getProductsRoot(); }
    juce::File productFolder (const juce::String& id) { return productsRoot().getChildFile (id); }
    juce::File installRecord()       { return InstallService::getInstallRecordFile(); }

    juce::MemoryBlock sampleExe (const juce::String& version)
    {
        // The install test calls this twice with the same version and expects equal bytes, so the
        // same input must give the same executable.
        const auto v = samplePackages::VersionNumbers::fromDotted (version);
        return samplePackages::makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe", v, v);
    }

    samplePackages::ZipItem item (const juce::String& path, const juce::String& text)
    {
        // The mode is octal: 0100644 is a regular file, unlike the 0120777 symbolic-link entries
        // used further down.
        return { path, bytesOf (text), true, 0100644 };
    }

    juce::File writeInstaller (const ScopedTempFolder& temp, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        const auto file = temp / name;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a failed write still returns the path.
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** Everything under a folder as "path=content" lines, sorted. */
    juce::String fingerprint (const juce::File& folder)
    {
        if (! folder.exists())
            return {};

        juce::StringArray lines;
        // Symbolic links are not followed, so a link appears under its own path and its target is
        // never walked.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            lines.add (entry.getRelativePathFrom (folder) + (entry.isDirectory() ? "/" : "=" + entry.loadFileAsString()));

        // A case-sensitive sort makes the string independent of the order in which the file system
        // lists entries.
        lines.sort (false);
        return lines.joinIntoString ("\n");
    }

    juce::StringArray rootEntries()
    {
        juce::StringArray names;
        for (const auto& entry : productsRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }

    // Prefix of each failure that occurs after the product was copied but before its record was
    // committed; the rest of the message says what failed and whether the old install came back.
    const juce::String kCopiedButNotRecorded = "The product was copied, but its atomic install record could not be committed: ";
}

class InstallServiceTest : public ::testing::Test
{
protected:
    // Clears any PromotionFileOps hook so that a failure injected by one test cannot affect the
    // next.
    void TearDown() override { Ops::reset(); }
    // Installers are written here, in a folder separate from the Products root that rootEntries
    // inspects.
    ScopedTempFolder temp { "installers" };
};

TEST_F (InstallServiceTest, ZipPackagesNeedExactlyOneExecutableAnywhere)
{
    struct Case { const char* name; std::vector<samplePackages::ZipItem> items; };
    const std::vector<Case> cases {
        { "two at the top", { item ("a.exe", "a"), item ("b.exe", "b") } },
        { "two in different subfolders", { item ("bin/app.exe", "a"), item ("tools/deep/helper.exe", "b"), item ("readme.txt", "r") } },
        { "none", { item ("readme.txt", "r"), item ("docs/manual.txt", "m") } },
    };

    InstallService service;

    // Every case reuses package.zip and the same service, so each case also shows that the earlier
    // refusal left nothing behind.
    for (const auto& c : cases)
    {
        const auto installer = writeInstaller (temp, "package.zip", samplePackages::makeZip (c.items));
        const auto outcome = runInstall (service, "zevra-daw", installer);

        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_EQ (outcome.message, "The Windows package must contain exactly one application executable.") << c.name;
        // A refused package must leave no staging or product folder in the Products root and no
        // install record.
        EXPECT_TRUE (rootEntries().isEmpty()) << c.name << " left: " << rootEntries().joinIntoString (", ");
        EXPECT_FALSE (installRecord().exists()) << c.name;
    }
}

TEST_F (InstallServiceTest, ExecutableInstallerIsCopiedNotRunAndRecorded)
{
    const auto installer = writeInstaller (temp, "zevra-daw.exe", sampleExe ("1.0.2"));

    InstallService service;
    const auto outcome = runInstall (service, "zevra-daw", installer);

    const auto installed = productFolder ("zevra-daw").getChildFile ("zevra-daw.exe");
    ASSERT_TRUE (outcome.ok) << outcome.message;
    EXPECT_EQ (outcome.message, "Installed to " + productFolder ("zevra-daw").getFullPathName() + ".");
    EXPECT_EQ (readAll (installed), sampleExe ("1.0.2"));
    EXPECT_TRUE (installer.existsAsFile()) << "the Vault copy must stay";

    const auto record = juce::JSON::parse (installRecord());
    EXPECT_EQ (record["zevra-daw"]["path"].toString(), installed.getFullPathName());
    const auto installedAt = record["zevra-daw"]["installedAt"].toString();
    // installedAt must parse as ISO 8601 and lie within a minute of now; the dot check requires
    // fractional seconds in the stamp.
    EXPECT_LT (std::abs (juce::Time::fromISO8601 (installedAt).toMilliseconds() - juce::Time::currentTimeMillis()), (juce::int64) 60000)
        << installedAt;
    EXPECT_TRUE (installedAt.containsChar ('.')) << "milliseconds expected: " << installedAt;

    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), installed);
    EXPECT_EQ (rootEntries().joinIntoString (","), "zevra-daw");
    // The record file is expected to be written with CRLF line endings.
    EXPECT_TRUE (installRecord().loadFileAsString().contains ("\r\n"));
}

TEST_F (InstallServiceTest, RequestsAreRefusedWithTheirMessages)
{
    struct Case { const char* name; juce::String productId; juce::String installerName; bool create; juce::String expected; };
    // Ids that are a path-traversal and a reserved Windows device name are refused; the extension
    // message quotes the extension exactly as given and is empty when there is none.
    const std::vector<Case> cases {
        { "missing installer", "zevra-daw", "absent.zip", false, "Installer not found in the vault. Download it first." },
        { "invalid identity", "../zevra", "setup.exe", true, "The product identity is invalid." },
        { "reserved identity", "con", "setup.exe", true, "The product identity is invalid." },
        { "msi in capitals", "zevra-daw", "setup.MSI", true, "Unsupported installer type for Windows: .MSI" },
        { "no extension", "zevra-daw", "setup", true, "Unsupported installer type for Windows: " },
        { "disk image", "zevra-daw", "ZEVRA.dmg", true, "Unsupported installer type for Windows: .dmg" },
    };

    InstallService service;

    for (const auto& c : cases)
    {
        const auto installer = temp / c.installerName;
        // The text is never a valid installer, so each refusal here has to come from the identity,
        // existence or extension checks.
        if (c.create)
            installer.replaceWithText ("installer");

        const auto outcome = runInstall (service, c.productId, installer);
        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_EQ (outcome.message, c.expected) << c.name;
    }

    // Checked once after all cases: no refusal may create anything in the Products root.
    EXPECT_TRUE (rootEntries().isEmpty()) << rootEntries().joinIntoString (", ");
}

TEST_F (InstallServiceTest, BrokenPackagesAreRefused)
{
    InstallService service;

    const auto corrupt = temp / "corrupt.zip";
    corrupt.replaceWithText ("this is not a zip archive at all");
    auto outcome = runInstall (service, "zevra-daw", corrupt);
    EXPECT_EQ (outcome.message, "The Windows package is empty or corrupt.");

    const auto empty = writeInstaller (temp, "empty.zip", samplePackages::makeZip ({}));
    outcome = runInstall (service, "zevra-daw", empty);
    EXPECT_EQ (outcome.message, "The Windows package is empty or corrupt.");

    // A download cut short: the central directory is missing.
    auto bytes = samplePackages::makeWindowsPackage ("1.0.2");
    // Keeping only the first half drops the end of the archive, where the zip central directory
    // lives, so the archive cannot be read.
    bytes.setSize (bytes.getSize() / 2);
    const auto truncated = writeInstaller (temp, "truncated.zip", bytes);
    outcome = runInstall (service, "zevra-daw", truncated);
    EXPECT_EQ (outcome.message, "The Windows package is empty or corrupt.");

    EXPECT_TRUE (rootEntries().isEmpty()) << rootEntries().joinIntoString (", ");
}

TEST_F (InstallServiceTest, SymbolicLinkEntriesAreRefusedAndNothingIsWritten)
{
    ScopedTempFolder outside ("outside");
    // A folder outside the Products root, used as a link target to detect extraction writing
    // through a link.
    const auto escapeTarget = outside.get().getFullPathName();

    struct Case { const char* name; std::vector<samplePackages::ZipItem> items; };
    // Mode 0120777 marks an entry as a symbolic link whose data is its target path; the first case
    // then places a file beneath the link, and the second links to a system file.
    const std::vector<Case> cases {
        { "link then a file through it", {
              { "docs", bytesOf (escapeTarget), false, 0120777 },
              { "docs/evil.exe", bytesOf ("planted"), true, 0100755 },
              item ("ZEVRA DAW.exe", "app") } },
        { "a lone link to a system file", {
              item ("ZEVRA DAW.exe", "app"),
              { "Resources/passwords", bytesOf ("/etc/passwd"), false, 0120777 } } },
    };

    InstallService service;

    for (const auto& c : cases)
    {
        const auto installer = writeInstaller (temp, "linked.zip", samplePackages::makeZip (c.items));
        const auto outcome = runInstall (service, "zevra-daw", installer);

        EXPECT_FALSE (outcome.ok) << c.name;
        EXPECT_TRUE (outcome.message.startsWith ("Could not extract the Windows package: ")) << c.name << ": " << outcome.message;
        EXPECT_TRUE (outcome.message.contains ("symbolic link")) << outcome.message;
        EXPECT_TRUE (rootEntries().isEmpty()) << c.name << " left: " << rootEntries().joinIntoString (", ");
        // A file appearing in the outside folder would mean extraction followed the link out of
        // the staging area.
        EXPECT_FALSE (outside.get().getChildFile ("evil.exe").exists()) << "an entry was written through a link";
        EXPECT_FALSE (installRecord().exists());
    }
}

TEST_F (InstallServiceTest, ReinstallReplacesTheWholeFolderAndKeepsOtherRecordEntries)
{
    // Seeds the record with another product and a non-object value, to check that both survive and
    // keep their order.
    installRecord().getParentDirectory().createDirectory();
    installRecord().replaceWithText ("{\"other-product\": {\"path\": \"C:\\\\x.exe\", \"installedAt\": \"t\"}, \"note\": 5}");

    const auto v1 = writeInstaller (temp, "v1.zip", samplePackages::makeZip ({
        { "ZEVRA DAW.exe", sampleExe ("1.0.1"), true, 0100755 }, item ("old-only.txt", "old") }));
    const auto v2 = writeInstaller (temp, "v2.zip", samplePackages::makeZip ({
        { "bin/ZEVRA DAW.exe", sampleExe ("1.0.2"), true, 0100755 }, item ("new-only.txt", "new") }));

    InstallService service;
    auto outcome = runInstall (service, "zevra-daw", v1);
    ASSERT_TRUE (outcome.ok) << outcome.message;

    auto record = juce::JSON::parse (installRecord());
    auto* props = &record.getDynamicObject()->getProperties();
    // Three keys: the two seeded ones stay first and in order, and the new identity comes last.
    ASSERT_EQ (props->size(), 3);
    EXPECT_EQ (props->getName (0).toString(), "other-product");
    EXPECT_EQ (props->getName (1).toString(), "note");
    EXPECT_EQ (props->getName (2).toString(), "zevra-daw") << "a new identity is appended at the end";

    // v2 moves the executable into bin and drops old-only.txt, so a merge instead of a replacement
    // would leave both versions visible.
    outcome = runInstall (service, "zevra-daw", v2);
    ASSERT_TRUE (outcome.ok) << outcome.message;

    const auto folder = productFolder ("zevra-daw");
    EXPECT_FALSE (folder.getChildFile ("old-only.txt").exists()) << "the old folder was merged, not replaced";
    EXPECT_FALSE (folder.getChildFile ("ZEVRA DAW.exe").exists());
    EXPECT_TRUE (folder.getChildFile ("new-only.txt").existsAsFile());
    // The found location follows the new layout in bin, not v1's top-level executable.
    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), folder.getChildFile ("bin").getChildFile ("ZEVRA DAW.exe"));
    EXPECT_EQ (rootEntries().joinIntoString (","), "zevra-daw") << "backups or staging folders left behind";

    record = juce::JSON::parse (installRecord());
    props = &record.getDynamicObject()->getProperties();
    ASSERT_EQ (props->size(), 3);
    EXPECT_EQ (props->getName (2).toString(), "zevra-daw") << "an existing identity is replaced in place";
    EXPECT_EQ ((int) record["note"], 5);
    // The seeded JSON escapes the backslash, so the untouched entry reads back with a single
    // backslash after the rewrite.
    EXPECT_EQ (record["other-product"]["path"].toString(), "C:\\x.exe");
}

TEST_F (InstallServiceTest, FailedRecordWriteKeepsThePreviousInstall)
{
    const auto v1 = writeInstaller (temp, "v1.zip", samplePackages::makeZip ({
        { "ZEVRA DAW.exe", sampleExe ("1.0.1"), true, 0100755 }, item ("old-only.txt", "old") }));
    const auto v2 = writeInstaller (temp, "v2.zip", samplePackages::makeZip ({
        { "ZEVRA DAW.exe", sampleExe ("1.0.2"), true, 0100755 }, item ("new-only.txt", "new") }));

    InstallService service;
    ASSERT_TRUE (runInstall (service, "zevra-daw", v1).ok);

    // Snapshots taken after v1 let the failed v2 install be compared exactly against the previous
    // state.
    const auto before = fingerprint (productFolder ("zevra-daw"));
    const auto recordBefore = installRecord().loadFileAsString();

    // The temporary install record cannot be written.
    Ops::setHook ([] (const Ops::Operation& op)
    {
        // Fails only a temporary write whose destination is in the record's folder and whose name
        // starts with "installed". The product copy and other writes proceed, so the failure hits
        // after the new files were copied.
        return op.kind == Ops::Kind::writeTemporary
               && op.destination.getParentDirectory() == installRecord().getParentDirectory()
               && op.destination.getFileName().startsWith ("installed")
                   ? Ops::Decision::fail : Ops::Decision::proceed;
    });

    const auto outcome = runInstall (service, "zevra-daw", v2);
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, kCopiedButNotRecorded + "Could not write the temporary install record. The previous install was restored.");
    // The restored folder must hold exactly v1's files and contents.
    EXPECT_EQ (fingerprint (productFolder ("zevra-daw")), before) << "the old product folder did not survive";
    EXPECT_EQ (installRecord().loadFileAsString(), recordBefore);
    EXPECT_EQ (rootEntries().joinIntoString (","), "zevra-daw");
}

TEST_F (InstallServiceTest, RecordThatCannotBeReplacedRollsTheInstallBack)
{
    // A folder where the record must be: the temporary record is written, the rename fails.
    {
        // Probes whether this file system lets a file replace a non-empty folder; where it does,
        // the rename this test needs to fail would succeed, so the test is skipped.
        ScopedTempFolder probe ("probe");
        (probe / "folder").getChildFile ("keep.txt").create();
        (probe / "file.txt").replaceWithText ("x");

        if ((probe / "file.txt").replaceFileIn (probe / "folder"))
            GTEST_SKIP() << "this file system lets a file replace a folder (Wine does)";
    }

    // A file inside the record's path turns that path into a non-empty folder, so no record file
    // can be renamed over it.
    installRecord().getChildFile ("keep.txt").create();

    const auto installer = writeInstaller (temp, "zevra-daw.exe", sampleExe ("1.0.2"));
    InstallService service;
    const auto outcome = runInstall (service, "zevra-daw", installer);

    EXPECT_FALSE (outcome.ok);
    EXPECT_TRUE (outcome.message.startsWith (kCopiedButNotRecorded + "Could not atomically replace the install record."))
        << outcome.message;
    // With no previous install to restore, rollback removes the new product folder altogether.
    EXPECT_FALSE (productFolder ("zevra-daw").exists());
    EXPECT_TRUE (InstallService::findInstalledLocation ("zevra-daw") == juce::File());

    // The temporary record written before the failed rename must be removed as well.
    for (const auto& entry : installRecord().getParentDirectory().findChildFiles (juce::File::findFiles, false, "installed_temp*"))
        ADD_FAILURE() << "temporary record left behind: " << entry.getFileName();
}

TEST_F (InstallServiceTest, CaseCollidingRecordEntryOrFolderIsRefused)
{
    installRecord().getParentDirectory().createDirectory();
    // An existing entry that differs from the new id only in letter case.
    installRecord().replaceWithText ("{\"Zevra-DAW\": {\"path\": \"x\", \"installedAt\": \"t\"}}");
    const auto recordBefore = installRecord().loadFileAsString();

    const auto installer = writeInstaller (temp, "zevra-daw.exe", sampleExe ("1.0.2"));
    InstallService service;
    auto outcome = runInstall (service, "zevra-daw", installer);

    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, kCopiedButNotRecorded
                                    + "A case-colliding product identity already exists in the install record."
                                    + " The previous install was restored.");
    EXPECT_EQ (installRecord().loadFileAsString(), recordBefore);
    // The refusal comes after copying, so the new folder is rolled back; there was no earlier
    // folder to restore.
    EXPECT_FALSE (productFolder ("zevra-daw").exists());

    installRecord().deleteFile();
    // With no record, a folder whose name differs only in case is refused without the
    // copied-but-not-recorded prefix, so this check comes before any copy.
    productFolder ("Zevra-DAW").createDirectory();
    outcome = runInstall (service, "zevra-daw", installer);
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.message, "A case-colliding product install directory already exists.");
}

TEST_F (InstallServiceTest, RecordInstallRefusesLocationsOutsideTheProductFolder)
{
    const auto folder = productFolder ("zevra-daw");
    folder.getChildFile ("ZEVRA DAW.exe").create();
    const auto outsideExe = temp / "elsewhere.exe";
    outsideExe.create();

    juce::String error;
    // recordInstall is static and writes the record directly; a location outside the product's
    // folder, or a bad id, fails with one message and creates no record file.
    EXPECT_FALSE (InstallService::recordInstall ("zevra-daw", outsideExe, error));
    EXPECT_EQ (error, "Invalid product identity or installed location.");
    EXPECT_FALSE (InstallService::recordInstall ("../x", folder.getChildFile ("ZEVRA DAW.exe"), error));
    EXPECT_FALSE (installRecord().exists());

    error = {};
    EXPECT_TRUE (InstallService::recordInstall ("zevra-daw", folder.getChildFile ("ZEVRA DAW.exe"), error)) << error;
    EXPECT_EQ (error, "");
}

TEST_F (InstallServiceTest, UnusableRecordedPathsAreIgnoredAndTheFolderSearched)
{
    const auto folder = productFolder ("zevra-daw");
    // The executable sits one level down, so finding it takes a recursive search of the product
    // folder.
    const auto searched = folder.getChildFile ("app").getChildFile ("ZEVRA DAW.exe");
    searched.create();
    folder.getChildFile ("notes.txt").create();
    folder.getChildFile ("helper.exe").create();

    const auto otherProduct = productFolder ("other-product").getChildFile ("zevra-daw.exe");
    otherProduct.create();
    const auto outside = temp / "zevra-daw.exe";
    outside.create();
    const auto link = folder.getChildFile ("linked.exe");
    // Creating a link can fail on some systems, so the link case is only added when a link was
    // really made.
    const bool haveLink = searched.createSymbolicLink (link, true) && link.isSymbolicLink();

    struct Case { const char* name; juce::String recordedPath; };
    // Each recorded path is unusable for a different reason; every one must be ignored and the
    // searched executable returned instead.
    std::vector<Case> cases {
        { "outside the Products root", outside.getFullPathName() },
        { "another product's folder", otherProduct.getFullPathName() },
        { "not an executable", folder.getChildFile ("notes.txt").getFullPathName() },
        { "missing", folder.getChildFile ("gone.exe").getFullPathName() },
        { "relative", "app/ZEVRA DAW.exe" },
        { "empty", "" },
    };

    if (haveLink)
        cases.push_back ({ "a link inside the folder", link.getFullPathName() });

    installRecord().getParentDirectory().createDirectory();

    for (const auto& c : cases)
    {
        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("path", c.recordedPath);
        auto root = std::make_unique<juce::DynamicObject>();
        root->setProperty ("zevra-daw", entry.release());
        // Each case rewrites the whole record, holding only this product's path.
        installRecord().replaceWithText (juce::JSON::toString (juce::var (root.release())));

        EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), searched) << c.name;
    }

    // Both name forms match, in any case; other executables do not.
    searched.deleteFile();
    // With the spaced name deleted, a dashed, mixed-case name derived from the id is found
    // instead.
    const auto dashed = folder.getChildFile ("Zevra-Daw.exe");
    dashed.create();
    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), dashed);
    dashed.deleteFile();
    EXPECT_EQ (InstallService::findInstalledLocation ("zevra-daw"), juce::File()) << "helper.exe must not count";
    // An invalid id gives an empty File.
    EXPECT_EQ (InstallService::findInstalledLocation ("../zevra-daw"), juce::File());
}

TEST_F (InstallServiceTest, OpenWithoutAnAllowedExecutableStartsNothing)
{
    InstallService service;
    EXPECT_FALSE (service.openInstalledProduct ("zevra-daw"));

    // An executable now exists, but its name matches no allowed form, so nothing is opened.
    productFolder ("zevra-daw").getChildFile ("unrelated.exe").create();
    EXPECT_FALSE (service.openInstalledProduct ("zevra-daw"));
    EXPECT_FALSE (service.openInstalledProduct ("bad id"));
}

TEST_F (InstallServiceTest, ConstructionSettlesInterruptedInstalls)
{
    const auto root = productsRoot();
    // The staging and backup names carry a 32-hex-digit suffix. Construction must delete the
    // staging folder and, because synth-one has no live folder, move its backup back into place.
    root.getChildFile ("zevra-daw.installing-0123456789abcdef0123456789abcdef").getChildFile ("half.txt").create();
    const auto backup = root.getChildFile ("synth-one.backup-0123456789abcdef0123456789abcdef");
    backup.getChildFile ("ZEVRA DAW.exe").create();

    InstallService service;

    EXPECT_EQ (rootEntries().joinIntoString (","), "synth-one") << "staging folder deleted, orphan backup put back";
    EXPECT_TRUE (root.getChildFile ("synth-one").getChildFile ("ZEVRA DAW.exe").existsAsFile());
    // These recoveries succeed cleanly, so they produce no recovery messages.
    EXPECT_TRUE (service.getRecoveryMessages().isEmpty()) << service.getRecoveryMessages().joinIntoString ("\n");
}

TEST_F (InstallServiceTest, ConcurrentInstallsRunOneAfterAnother)
{
    InstallService service;
    std::vector<std::shared_ptr<InstallOutcome>> outcomes;
    // All four installs are queued before any callback runs, so they compete for the same record
    // file.
    const juce::StringArray ids { "prod-one", "prod-two", "prod-three", "prod-four" };

    for (const auto& id : ids)
    {
        const auto installer = writeInstaller (temp, id + ".zip", samplePackages::makeZip ({
            { id + ".exe", sampleExe ("1.0.2"), true, 0100755 }, item ("data/readme.txt", id) }));
        auto outcome = std::make_shared<InstallOutcome>();
        outcomes.push_back (outcome);
        service.installProduct (id, installer, [outcome] (bool ok, const juce::String& message)
        {
            outcome->done = true;
            outcome->ok = ok;
            outcome->message = message;
        });
    }

    // The record is read only after all four callbacks have arrived.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&outcomes]
    {
        return std::all_of (outcomes.begin(), outcomes.end(), [] (auto& o) { return o->done; });
    }, 30000));

    const auto record = juce::JSON::parse (installRecord());

    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_TRUE (outcomes[(size_t) i]->ok) << ids[i] << ": " << outcomes[(size_t) i]->message;
        // Each id must appear in the final record, so no install overwrote another's entry with an
        // older copy of the record.
        EXPECT_EQ (record[juce::Identifier (ids[i])]["path"].toString(),
                   productFolder (ids[i]).getChildFile (ids[i] + ".exe").getFullPathName()) << "lost record entry for " << ids[i];
    }
}

TEST_F (InstallServiceTest, DestroyingTheServiceMidInstallStopsItsWorkersWithoutCallingBack)
{
    // The first install is held at its installer copy until its worker is asked to stop; the
    // second waits for the process-wide workflow lock meanwhile.
    auto held = std::make_shared<std::atomic<bool>> (false);

    // The hook holds each copy for up to ten seconds (1000 × 10 ms), returning early once the
    // calling thread is asked to exit, and flags that a copy was reached.
    Ops::setHook ([held] (const Ops::Operation& op)
    {
        if (op.kind == Ops::Kind::copyFile)
        {
            held->store (true);

            for (int i = 0; i < 1000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                juce::Thread::sleep (10);
        }

        return Ops::Decision::proceed;
    });

    auto service = std::make_unique<InstallService>();
    auto calls = std::make_shared<std::atomic<int>> (0);
    // Both installs share this callback, which only counts calls.
    auto count = [calls] (bool, const juce::String&) { ++*calls; };

    service->installProduct ("held-product", writeInstaller (temp, "held.exe", sampleExe ("1.0.0")), count);
    service->installProduct ("waiting-product", writeInstaller (temp, "waiting.exe", sampleExe ("1.0.0")), count);
    // Destroying the service is only meaningful once the first worker is inside its copy.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([held] { return held->load(); }, 10000));

    // The reset runs through the environment's measureDestruction helper under this label; the
    // held worker can only stop because the hook polls currentThreadShouldExit.
    TestEnvironment::measureDestruction ("install held at its copy, a second waiting", [&] { service.reset(); });

    // Pumps messages for half a second so that any callback already posted would run and be
    // counted.
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 500);
    EXPECT_EQ (calls->load(), 0) << "an install of a destroyed service must not call back";
    // Neither install may leave anything in the Products root after the service is gone.
    EXPECT_TRUE (rootEntries().isEmpty()) << "a stopped install is not promoted and leaves no staging folder: "
                                          << rootEntries().joinIntoString (", ");
    EXPECT_FALSE (installRecord().exists());
}
