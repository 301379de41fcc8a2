/*
 * Drives DownloadService end to end against the fixture's local HTTP server and checks what lands
 * in each product's Vault folder. Jobs are queued with download or downloadProduct. The tests wait
 * for outcome callbacks with waitForOutcomes, then inspect the installer, its vault.json record
 * and any leftover names such as .part files or backups. Outcomes and progress reports are
 * collected in arrival order, so an outcome's index matches the order its job was queued.
 * PromotionFileOps hooks watch, delay or fail single file operations to reach the backup, restore,
 * stale-partial and cancellation paths.
 */
#include "DownloadTestSupport.h"

#include "vault/VaultService.h"

using namespace downloadTest;
using Ops = hubSecurity::PromotionFileOps;

namespace
{
    // These are the exact messages for a failed transfer and for a digest mismatch; outcomes are
    // compared with them word for word.
    const juce::String kTransferFailed = juce::CharPointer_UTF8 ("Download failed \xe2\x80\x94 check your connection and try again.");
    const juce::String kMismatch = juce::CharPointer_UTF8 ("Integrity check failed (SHA-256 mismatch) \xe2\x80\x94 the download was discarded. Please try again.");

    juce::var readRecord (const juce::String& productId)
    {
        return juce::JSON::parse (vaultFolderOf (productId).getChildFile ("vault.json"));
    }

    /** Names in the product's Vault folder other than the installer and its record. */
    juce::StringArray leftovers (const juce::String& productId, const juce::String& installerName)
    {
        juce::StringArray names;

        // Only the folder's direct children are listed, without recursion, so a leftover .part
        // folder shows up as a single name.
        for (const auto& entry : vaultFolderOf (productId).findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (entry.getFileName() != installerName && entry.getFileName() != "vault.json")
                names.add (entry.getFileName());

        return names;
    }
}

// Adds nothing to DownloadFixture; it only gives these tests their own suite name.
class DownloadServiceTest : public DownloadFixture {};

TEST_F (DownloadServiceTest, SampleDownloadIsVaultedWithItsRecord)
{
    const auto package = samplePackages::makeWindowsPackage ("1.0.2");
    // The digest is upper-case with two trailing spaces. A successful outcome therefore shows that
    // digests are accepted whatever their case and surrounding whitespace.
    auto product = makeProduct ("zevra-daw", server.getBaseUrl() + "/downloads/ZEVRA-DAW-1.0.2-win-x64.zip",
                                samplePackages::sha256Hex (package).toUpperCase() + "  ");
    product.version = "1.0.2";

    DownloadService service;
    download (service, product);
    // The queue size counts the job as soon as it is queued, before it has run. After its outcome
    // the size drops to 0.
    EXPECT_EQ (service.getQueueSize(), 1);
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_TRUE (outcomes[0].ok) << outcomes[0].message;
    EXPECT_EQ (outcomes[0].message, "");
    EXPECT_EQ (service.getQueueSize(), 0);

    const auto installer = vaultFolderOf ("zevra-daw").getChildFile ("ZEVRA-DAW-1.0.2-win-x64.zip");
    EXPECT_EQ (readAll (installer), package);
    EXPECT_EQ (VaultService().getVaultedInstallerPath ("zevra-daw"), installer);
    EXPECT_EQ (readRecord ("zevra-daw")["version"].toString(), "1.0.2");
    EXPECT_TRUE (leftovers ("zevra-daw", installer.getFileName()).isEmpty())
        << leftovers ("zevra-daw", installer.getFileName()).joinIntoString (", ");

    ASSERT_FALSE (progress.empty());
    // The first progress report is 0.0, sent before any bytes arrive.
    EXPECT_EQ (progress.front().second, 0.0);
}

TEST_F (DownloadServiceTest, JobsRunFirstInFirstOutAndDuplicatesDownloadTwice)
{
    // Different sizes and seeds make the bodies of a and b differ.
    const auto a = publish ("prod-a", "/a/setup-a.exe", randomBytes (300000, 1));
    const auto b = publish ("prod-b", "/b/setup-b.exe", randomBytes (200000, 2));

    DownloadService service;
    download (service, a);
    download (service, b);
    // Queuing the same product again does not merge with the first job. The queue holds 3 jobs,
    // and the server sees two requests for a.
    download (service, a);
    EXPECT_EQ (service.getQueueSize(), 3);

    ASSERT_TRUE (waitForOutcomes (3));
    ASSERT_EQ (outcomes.size(), 3u);

    juce::StringArray order;
    for (const auto& o : outcomes)
    {
        order.add (o.productId);
        EXPECT_TRUE (o.ok) << o.productId << ": " << o.message;
    }

    EXPECT_EQ (order.joinIntoString (","), "prod-a,prod-b,prod-a");
    EXPECT_EQ (server.getRequestCount ("/a/setup-a.exe"), 2) << "the same product requested twice must download twice";
    EXPECT_EQ (server.getRequestCount ("/b/setup-b.exe"), 1);
    EXPECT_EQ (service.getQueueSize(), 0);
}

TEST_F (DownloadServiceTest, RefusalsCarryTheirMessagesAndTheQueueMovesOn)
{
    // The job's identity is passed separately from the product, so it can be checked against
    // product.id.
    struct Case { const char* name; juce::String jobId; Product product; juce::String expected; };

    const auto good = publish ("good-product", "/good/setup.exe", randomBytes (1000, 3));

    // A copy of the good product whose only asset is published under mac, so it has no win asset.
    auto noAsset = good;
    noAsset.id = "no-asset";
    noAsset.platforms.clear();
    noAsset.platforms["mac"] = { server.getBaseUrl() + "/good/setup.exe", "", 0 };

    auto blankUrl = makeProduct ("blank-url", "   ", "");
    auto noScheme = makeProduct ("no-scheme", "downloads.zevra.example/setup.exe", "");
    // An identity that climbs out of its folder must be refused before any path is built from it.
    auto badId = makeProduct ("../escape", server.getBaseUrl() + "/good/setup.exe", "");

    const std::vector<Case> cases {
        { "identity differs in case", "Good-Product", good, "The product identity is invalid." },
        { "invalid identity", "../escape", badId, "The product identity is invalid." },
        { "no win asset", "no-asset", noAsset, "No download is published for this platform yet." },
        { "blank address", "blank-url", blankUrl, "No download is published for this platform yet." },
        { "address without scheme", "no-scheme", noScheme, "The manifest's download link for this product is invalid." },
    };

    DownloadService service;

    // All refused jobs are queued ahead of the good one. The good outcome arriving last shows the
    // queue kept going past every refusal.
    for (const auto& c : cases)
        service.downloadProduct (c.jobId, c.product, recordProgress(), recordOutcome());

    download (service, good);
    ASSERT_TRUE (waitForOutcomes (cases.size() + 1));

    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Refusals report under the job's own identity and in queue order.
        EXPECT_EQ (outcomes[i].productId, cases[i].jobId) << cases[i].name;
        EXPECT_FALSE (outcomes[i].ok) << cases[i].name;
        EXPECT_EQ (outcomes[i].message, cases[i].expected) << cases[i].name;
    }

    EXPECT_TRUE (outcomes.back().ok) << "the job behind the refused ones still runs: " << outcomes.back().message;
    // Exact names: on a case-insensitive file system "Good-Product" would find "good-product".
    juce::StringArray vaultEntries;
    // The root is listed without recursion. Any refused job that had created a folder would add a
    // name to the join.
    for (const auto& entry : hubSecurity::getVaultRoot().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        vaultEntries.add (entry.getFileName());
    EXPECT_EQ (vaultEntries.joinIntoString (","), "good-product") << "a refused job touched the Vault";

    for (const auto& p : progress)
        EXPECT_EQ (p.first, "good-product") << "a refused job reported progress";
}

TEST_F (DownloadServiceTest, CaseCollidingVaultFolderIsRefused)
{
    // This folder differs from the product only in case. The refusal is expected on every file
    // system, whether it treats case as significant or not.
    vaultFolderOf ("Zevra-DAW").createDirectory();
    const auto product = publish ("zevra-daw", "/z/setup.exe", randomBytes (1000, 4));

    DownloadService service;
    download (service, product);
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_FALSE (outcomes[0].ok);
    EXPECT_EQ (outcomes[0].message, "Could not create the vault folder: ");
    // No request reaches the server, so the folder is checked before the transfer begins.
    EXPECT_EQ (server.getRequestCount ("/z/setup.exe"), 0);
}

TEST_F (DownloadServiceTest, UnusableUrlFileNameFallsBackToIdentityExe)
{
    const auto bytes = randomBytes (5000, 5);
    // The address ends in a slash and so has no file name. The installer is stored as the identity
    // plus .exe.
    server.setBytes ("/builds/latest/", bytes);
    const auto product = makeProduct ("synth-one", server.getBaseUrl() + "/builds/latest/", sha256Of (bytes));

    DownloadService service;
    download (service, product);
    ASSERT_TRUE (waitForOutcomes (1));

    ASSERT_TRUE (outcomes[0].ok) << outcomes[0].message;
    EXPECT_EQ (readAll (vaultFolderOf ("synth-one").getChildFile ("synth-one.exe")), bytes);
    EXPECT_EQ (readRecord ("synth-one")["fileName"].toString(), "synth-one.exe");
}

TEST_F (DownloadServiceTest, HttpErrorStatusIsAFailedTransfer)
{
    // A first good download sets the installer and record, which the failing jobs below must leave
    // untouched.
    const auto good = publish ("err-product", "/e/setup.exe", randomBytes (4000, 6));

    DownloadService service;
    service.retryDelaysMs = { 10, 10, 10 };   // a 5xx is retried: keep the waits short
    download (service, good);
    ASSERT_TRUE (waitForOutcomes (1));
    ASSERT_TRUE (outcomes[0].ok);
    const auto installer = vaultFolderOf ("err-product").getChildFile ("setup.exe");
    const auto before = readAll (installer);
    const auto recordBefore = vaultFolderOf ("err-product").getChildFile ("vault.json").loadFileAsString();

    // 404 with no digest to catch the error page, then 500 with checks switched off.
    auto missing = makeProduct ("err-product", server.getBaseUrl() + "/e/missing.exe", "");
    SampleHttpServer::Response serverError;
    serverError.status = 500;
    serverError.body = bytesOf ("<html>oops</html>");
    server.setRoute ("/e/broken.exe", serverError);
    // The digest matches the error body itself. With checks skipped, only the HTTP status can
    // refuse this job.
    auto broken = makeProduct ("err-product", server.getBaseUrl() + "/e/broken.exe", sha256Of (serverError.body));

    download (service, missing);
    ASSERT_TRUE (waitForOutcomes (2));
    // Checks are switched off only after the 404 job has finished, so that job runs with checks on
    // and an empty digest.
    service.setSkipIntegrityChecks (true);
    download (service, broken);
    ASSERT_TRUE (waitForOutcomes (3));

    // Indices 1 and 2 are the 404 job and the 500 job, in the order they were queued.
    for (size_t i : { 1u, 2u })
    {
        EXPECT_FALSE (outcomes[i].ok) << "an HTTP error page was reported as a download";
        EXPECT_EQ (outcomes[i].message, kTransferFailed);
    }

    EXPECT_EQ (readAll (installer), before);
    EXPECT_EQ (vaultFolderOf ("err-product").getChildFile ("vault.json").loadFileAsString(), recordBefore);
    EXPECT_TRUE (leftovers ("err-product", "setup.exe").isEmpty()) << leftovers ("err-product", "setup.exe").joinIntoString (", ");
}

TEST_F (DownloadServiceTest, UnreachableServerIsAFailedTransfer)
{
    // Starting and then stopping a server yields an address whose server is no longer running.
    SampleHttpServer closed;
    ASSERT_TRUE (closed.start());
    const auto address = closed.getBaseUrl() + "/gone.exe";
    closed.stop();

    DownloadService service;
    service.retryDelaysMs = { 10, 10, 10 };
    download (service, makeProduct ("offline-product", address, ""));
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_FALSE (outcomes[0].ok);
    // Either message is accepted: the failure may surface as a failed transfer or as
    // kCouldNotStart.
    EXPECT_TRUE (outcomes[0].message == kTransferFailed
                 || outcomes[0].message == juce::String (juce::CharPointer_UTF8 (DownloadService::kCouldNotStart)))
        << outcomes[0].message;
    // Neither the installer nor its .part file may be left behind.
    EXPECT_FALSE (vaultFolderOf ("offline-product").getChildFile ("gone.exe").exists());
    EXPECT_FALSE (vaultFolderOf ("offline-product").getChildFile ("gone.exe.part").exists());
}

TEST_F (DownloadServiceTest, DigestMismatchIsDiscardedAndTheOldInstallerKept)
{
    const auto first = publish ("mismatch", "/m/setup.exe", randomBytes (60000, 7));

    DownloadService service;
    download (service, first);
    ASSERT_TRUE (waitForOutcomes (1));
    ASSERT_TRUE (outcomes[0].ok) << outcomes[0].message;

    const auto installer = vaultFolderOf ("mismatch").getChildFile ("setup.exe");
    const auto record = vaultFolderOf ("mismatch").getChildFile ("vault.json");
    const auto recordBefore = record.loadFileAsString();

    // The product still carries the first body's digest, while the server now returns other bytes
    // at the same address.
    auto tampered = first;
    server.setBytes ("/m/setup.exe", randomBytes (60000, 8));   // same address, other bytes
    download (service, tampered);
    ASSERT_TRUE (waitForOutcomes (2));

    EXPECT_FALSE (outcomes[1].ok);
    EXPECT_EQ (outcomes[1].message, kMismatch);
    // randomBytes with the same size and seed regenerates the first body, so the installer can be
    // compared with it without keeping a copy.
    EXPECT_EQ (readAll (installer), randomBytes (60000, 7)) << "the last good installer was replaced";
    EXPECT_EQ (record.loadFileAsString(), recordBefore);
    EXPECT_TRUE (leftovers ("mismatch", "setup.exe").isEmpty()) << leftovers ("mismatch", "setup.exe").joinIntoString (", ");
}

TEST_F (DownloadServiceTest, EmptyDigestOrSkippedChecksAreVaultedUnchecked)
{
    const auto bytes = randomBytes (10000, 9);
    server.setBytes ("/u/unchecked.exe", bytes);

    DownloadService service;
    download (service, makeProduct ("no-digest", server.getBaseUrl() + "/u/unchecked.exe", ""));
    ASSERT_TRUE (waitForOutcomes (1));
    EXPECT_TRUE (outcomes[0].ok) << outcomes[0].message;
    // An empty digest skips the check, and the record stores the empty digest as it was given.
    EXPECT_EQ (readRecord ("no-digest")["sha256"].toString(), "");

    service.setSkipIntegrityChecks (true);
    // 32 repetitions of "ab" make a well-formed 64-character digest that has nothing to do with
    // the body. With checks skipped, the job must still succeed.
    download (service, makeProduct ("skipped", server.getBaseUrl() + "/u/unchecked.exe", juce::String::repeatedString ("ab", 32)));
    ASSERT_TRUE (waitForOutcomes (2));
    EXPECT_TRUE (outcomes[1].ok) << outcomes[1].message;
    EXPECT_EQ (readAll (vaultFolderOf ("skipped").getChildFile ("unchecked.exe")), bytes);
}

TEST_F (DownloadServiceTest, SameFileNameIsReplacedAndANewNameRemovesTheOldInstaller)
{
    const auto v1 = publish ("replace-me", "/r/setup.exe", randomBytes (50000, 10));

    DownloadService service;
    download (service, v1);
    ASSERT_TRUE (waitForOutcomes (1));
    ASSERT_TRUE (outcomes[0].ok);

    // Watch the promotion: the old installer must be parked as a backup, not overwritten.
    const auto folder = vaultFolderOf ("replace-me");
    // The flag is shared with the hook through shared_ptr and is atomic, because the hook runs on
    // the service's threads.
    auto parked = std::make_shared<std::atomic<bool>> (false);
    // The hook only watches. It sets the flag when setup.exe is moved to a name starting with
    // setup.exe.backup-, and it lets every operation proceed.
    Ops::setHook ([folder, parked] (const Ops::Operation& op)
    {
        if (op.kind == Ops::Kind::moveEntry && op.subject == folder.getChildFile ("setup.exe")
            && op.destination.getFileName().startsWith ("setup.exe.backup-"))
            parked->store (true);

        return Ops::Decision::proceed;
    });

    const auto v2bytes = randomBytes (70000, 11);
    const auto v2 = publish ("replace-me", "/r/setup.exe", v2bytes);
    download (service, v2);
    ASSERT_TRUE (waitForOutcomes (2));
    ASSERT_TRUE (outcomes[1].ok) << outcomes[1].message;
    EXPECT_TRUE (parked->load()) << "the same file name was not replaced through a backup";
    // The hook is cleared before the next download so it does not watch later promotions.
    Ops::reset();

    EXPECT_EQ (readAll (folder.getChildFile ("setup.exe")), v2bytes);
    EXPECT_EQ (readRecord ("replace-me")["sha256"].toString(), sha256Of (v2bytes));
    // After a successful replace, the backup must be removed as well.
    EXPECT_TRUE (leftovers ("replace-me", "setup.exe").isEmpty()) << "backup left behind: "
        << leftovers ("replace-me", "setup.exe").joinIntoString (", ");

    const auto v3bytes = randomBytes (40000, 12);
    // This release has a new file name under the same product. The old setup.exe must be deleted
    // and the record repointed at the new name.
    const auto v3 = publish ("replace-me", "/r/setup-3.exe", v3bytes);
    download (service, v3);
    ASSERT_TRUE (waitForOutcomes (3));
    ASSERT_TRUE (outcomes[2].ok) << outcomes[2].message;

    EXPECT_FALSE (folder.getChildFile ("setup.exe").exists()) << "the superseded installer was kept";
    EXPECT_EQ (readAll (folder.getChildFile ("setup-3.exe")), v3bytes);
    EXPECT_EQ (readRecord ("replace-me")["fileName"].toString(), "setup-3.exe");
    EXPECT_EQ (VaultService().getVaultedInstallerPath ("replace-me"), folder.getChildFile ("setup-3.exe"));
}

TEST_F (DownloadServiceTest, StalePartialDownloadIsRemovedFirst)
{
    for (const bool asFolder : { false, true })
    {
        // Outcomes are cleared so that waitForOutcomes (1) waits for this round's job, not the
        // previous round's.
        outcomes.clear();
        const juce::String id = asFolder ? "stale-folder" : "stale-file";
        const auto bytes = randomBytes (20000, asFolder ? 13 : 14);
        const auto product = publish (id, "/s/" + id + ".exe", bytes);

        const auto part = vaultFolderOf (id).getChildFile (id + ".exe.part");
        // The product folder is created first so the stale .part can be placed inside it before
        // the job runs.
        part.getParentDirectory().createDirectory();

        if (asFolder)
        {
            part.getChildFile ("inner").createDirectory();
            part.getChildFile ("inner").getChildFile ("junk.bin").replaceWithText ("junk");
        }
        else
        {
            part.replaceWithText ("left over from an earlier attempt");
        }

        DownloadService service;
        download (service, product);
        ASSERT_TRUE (waitForOutcomes (1));

        EXPECT_TRUE (outcomes[0].ok) << id << ": " << outcomes[0].message;
        EXPECT_EQ (readAll (vaultFolderOf (id).getChildFile (id + ".exe")), bytes) << id;
        EXPECT_FALSE (part.exists()) << id;
    }
}

TEST_F (DownloadServiceTest, StalePartialThatCannotBeRemovedRefusesTheJob)
{
    const auto product = publish ("stuck-part", "/p/setup.exe", randomBytes (2000, 15));
    const auto part = vaultFolderOf ("stuck-part").getChildFile ("setup.exe.part");
    part.getParentDirectory().createDirectory();
    part.replaceWithText ("stale");

    // Only deleting the stale .part fails; every other operation proceeds.
    Ops::setHook ([part] (const Ops::Operation& op)
    {
        return op.kind == Ops::Kind::deleteEntry && op.subject == part ? Ops::Decision::fail : Ops::Decision::proceed;
    });

    DownloadService service;
    download (service, product);
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_FALSE (outcomes[0].ok);
    EXPECT_EQ (outcomes[0].message, "A stale partial download could not be removed safely.");
    // The refusal comes before any request reaches the server.
    EXPECT_EQ (server.getRequestCount ("/p/setup.exe"), 0);
}

TEST_F (DownloadServiceTest, FailedRecordWriteRestoresTheLastGoodInstaller)
{
    const auto v1 = publish ("record-fail", "/f/setup.exe", randomBytes (30000, 16));

    DownloadService service;
    download (service, v1);
    ASSERT_TRUE (waitForOutcomes (1));
    ASSERT_TRUE (outcomes[0].ok);

    const auto folder = vaultFolderOf ("record-fail");
    const auto recordBefore = folder.getChildFile ("vault.json").loadFileAsString();

    // Every write of a temporary file beside vault.json fails: the new record cannot be written.
    Ops::setHook ([folder] (const Ops::Operation& op)
    {
        return op.kind == Ops::Kind::writeTemporary && op.destination == folder.getChildFile ("vault.json")
                   ? Ops::Decision::fail : Ops::Decision::proceed;
    });

    const auto v2 = publish ("record-fail", "/f/setup.exe", randomBytes (30000, 17));
    download (service, v2);
    ASSERT_TRUE (waitForOutcomes (2));

    EXPECT_FALSE (outcomes[1].ok);
    EXPECT_EQ (outcomes[1].message, "Could not update the vault record; the last-good installer was restored.");
    // The installer is back to the first body, regenerated from seed 16, so the new installer was
    // undone along with the failed record write.
    EXPECT_EQ (readAll (folder.getChildFile ("setup.exe")), randomBytes (30000, 16));
    EXPECT_EQ (folder.getChildFile ("vault.json").loadFileAsString(), recordBefore);
    EXPECT_TRUE (leftovers ("record-fail", "setup.exe").isEmpty()) << leftovers ("record-fail", "setup.exe").joinIntoString (", ");
}

//==============================================================================
TEST_F (DownloadServiceTest, ProgressIsThrottledAndStartsAtZero)
{
    SampleHttpServer::Response slow;
    // 4 MiB sent in 64 KiB chunks makes 64 chunks with a 2 ms pause each, enough time for many
    // progress reports.
    slow.body = randomBytes (4 << 20, 18);
    slow.chunkSize = 64 * 1024;
    slow.chunkDelayMs = 2;
    server.setRoute ("/big/setup.exe", slow);
    const auto product = makeProduct ("progress", server.getBaseUrl() + "/big/setup.exe", sha256Of (slow.body));

    DownloadService service;
    download (service, product);
    ASSERT_TRUE (waitForOutcomes (1));
    ASSERT_TRUE (outcomes[0].ok) << outcomes[0].message;

    ASSERT_GE (progress.size(), 3u) << "a 4 MiB transfer reported almost no progress";
    EXPECT_EQ (progress.front().second, 0.0);

    for (size_t i = 1; i < progress.size(); ++i)
    {
        const auto step = progress[i].second - progress[i - 1].second;
        // Each report must move by at least 0.002, about 8389 bytes of this 4 MiB body. The only
        // exception is reports at 1.0, which may repeat with a step of zero.
        EXPECT_TRUE (step >= 0.002 || (progress[i].second >= 1.0 && step >= 0.0))
            << "report " << i << " moved by " << step << " (from " << progress[i - 1].second << ")";
        EXPECT_LE (progress[i].second, 1.0);
    }

    // The final report must be close to completion, above 0.9.
    EXPECT_GT (progress.back().second, 0.9);
}

TEST_F (DownloadServiceTest, UnknownLengthReportsZeroOnceThenCompletes)
{
    SampleHttpServer::Response unannounced;
    unannounced.body = randomBytes (3 << 20, 19);
    // Without a length no fraction can be computed. Only the opening 0.0 is reported, yet the
    // whole body must still arrive intact.
    unannounced.announceLength = false;
    unannounced.chunkSize = 32 * 1024;
    unannounced.chunkDelayMs = 1;
    server.setRoute ("/nolength/setup.exe", unannounced);
    const auto product = makeProduct ("no-length", server.getBaseUrl() + "/nolength/setup.exe", sha256Of (unannounced.body));

    DownloadService service;
    download (service, product);
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_TRUE (outcomes[0].ok) << outcomes[0].message;
    ASSERT_EQ (progress.size(), 1u) << "expected one 0.0 report for an unknown length";
    EXPECT_EQ (progress[0].second, 0.0);
    EXPECT_EQ (readAll (vaultFolderOf ("no-length").getChildFile ("setup.exe")), unannounced.body);
}

//==============================================================================
TEST_F (DownloadServiceTest, CancellingQueuedAndActiveJobs)
{
    SampleHttpServer::Response slow;
    slow.body = randomBytes (2 << 20, 20);
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 20;   // about 2.5 s in all
    server.setRoute ("/slow/setup.exe", slow);

    const auto slowProduct = makeProduct ("slow-product", server.getBaseUrl() + "/slow/setup.exe", sha256Of (slow.body));
    const auto queued = publish ("queued-product", "/q/setup.exe", randomBytes (1000, 21));
    const auto after = publish ("after-product", "/after/setup.exe", randomBytes (1000, 22));

    DownloadService service;
    // The queue order is the slow job, two copies of queued-product, then after-product.
    download (service, slowProduct);
    download (service, queued);
    download (service, queued);
    download (service, after);

    // Waits for a positive fraction, which shows the slow transfer has started receiving bytes.
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([this]
    {
        for (const auto& p : progress)
            if (p.second > 0.0)
                return true;
        return false;
    })) << "the slow transfer never got going";

    // Unknown identity: nothing happens.
    service.cancelDownload ("not-queued");
    // Identities are matched exactly. A name differing only in case cancels nothing, and neither
    // an outcome nor a queue change follows.
    service.cancelDownload ("SLOW-PRODUCT");
    EXPECT_TRUE (outcomes.empty());
    EXPECT_EQ (service.getQueueSize(), 4);

    // Both queued copies go at once, in queue order.
    service.cancelDownload ("queued-product");
    // Both Cancelled outcomes are present as soon as cancelDownload returns, with no waiting, so
    // cancelling queued jobs reports synchronously.
    ASSERT_EQ (outcomes.size(), 2u);
    for (const auto& o : outcomes)
    {
        EXPECT_EQ (o.productId, "queued-product");
        EXPECT_FALSE (o.ok);
        EXPECT_EQ (o.message, "Cancelled");
    }
    EXPECT_EQ (service.getQueueSize(), 2);

    // The active one: its partial file goes and the next job starts.
    const auto part = vaultFolderOf ("slow-product").getChildFile ("setup.exe.part");
    // While the transfer runs, the body is written to setup.exe.part in the product folder.
    EXPECT_TRUE (part.existsAsFile());
    service.cancelDownload ("slow-product");
    // The active job's Cancelled outcome also arrives before cancelDownload returns, and by then
    // its .part is already gone.
    ASSERT_EQ (outcomes.size(), 3u);
    EXPECT_EQ (outcomes[2].productId, "slow-product");
    EXPECT_EQ (outcomes[2].message, "Cancelled");
    EXPECT_FALSE (part.exists());

    ASSERT_TRUE (waitForOutcomes (4));
    EXPECT_EQ (outcomes[3].productId, "after-product");
    EXPECT_TRUE (outcomes[3].ok) << outcomes[3].message;

    // This pause gives a late duplicate outcome from the cancelled transfer time to appear.
    settle (500);
    EXPECT_EQ (outcomes.size(), 4u) << "a cancelled job reported twice";
    EXPECT_FALSE (vaultFolderOf ("slow-product").getChildFile ("setup.exe").exists());
    EXPECT_FALSE (vaultFolderOf ("slow-product").getChildFile ("vault.json").exists());
    // The cancelled queued jobs never reached the server.
    EXPECT_EQ (server.getRequestCount ("/q/setup.exe"), 0);
}

TEST_F (DownloadServiceTest, DestroyedServiceCallsNoCallbacks)
{
    SampleHttpServer::Response slow;
    slow.body = randomBytes (1 << 20, 23);
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 20;
    server.setRoute ("/slow/setup.exe", slow);

    {
        // The service is destroyed at the end of this block, while the slow transfer is running
        // and another job is waiting.
        DownloadService service;
        download (service, makeProduct ("slow-product", server.getBaseUrl() + "/slow/setup.exe", ""));
        download (service, publish ("queued-product", "/q/setup.exe", randomBytes (1000, 24)));

        ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([this] { return ! progress.empty(); }));
    }

    const auto progressSeen = progress.size();
    // 64 chunks of 16 KiB at 20 ms each take about 1.28 s, so this 1.5 s pause outlasts the slow
    // body.
    settle (1500);
    EXPECT_TRUE (outcomes.empty()) << "a callback came after the service was destroyed";
    EXPECT_EQ (progress.size(), progressSeen);
    EXPECT_EQ (server.getRequestCount ("/q/setup.exe"), 0);
}

TEST_F (DownloadServiceTest, DestroyingTheServiceMidJobStopsEveryThreadWithoutCallingBack)
{
    // Three moments of a download: bytes flowing (the transfer leaves on its own when asked),
    // the server stalled in the middle of the body (the transfer is inside a read and has to be
    // cancelled), and the completion worker busy with the promotion (held until it is asked to
    // stop).
    SampleHttpServer::Response flowing;
    flowing.body = randomBytes (1 << 20, 41);
    flowing.chunkSize = 16 * 1024;
    flowing.chunkDelayMs = 20;

    SampleHttpServer::Response stalled;
    stalled.body = randomBytes (1 << 20, 42);
    stalled.chunkSize = 64 * 1024;
    // Each 64 KiB chunk waits 3 s, so after the first chunk the transfer sits inside a read.
    stalled.chunkDelayMs = 3000;

    const auto small = randomBytes (50000, 43);

    struct Case { const char* what; juce::String path; SampleHttpServer::Response response; juce::String sha256; bool holdPromotion; };
    const Case cases[] = {
        { "download transferring", "/flowing/setup.exe", flowing, "", false },
        { "download stalled mid-body", "/stalled/setup.exe", stalled, "", false },
        { "download completing", "/small/setup.exe", {}, sha256Of (small), true },
    };

    for (const auto& c : cases)
    {
        outcomes.clear();
        progress.clear();

        if (c.holdPromotion)
            server.setBytes (c.path, small);
        else
            server.setRoute (c.path, c.response);

        // Set by the first hook call made on a juce::Thread. That call then blocks for up to 1000
        // × 10 ms = 10 s, or until the thread is asked to exit.
        auto held = std::make_shared<std::atomic<bool>> (false);

        if (c.holdPromotion)
            Ops::setHook ([held] (const Ops::Operation&)
            {
                // Only the completion worker's operations (the message thread is no juce::Thread here).
                if (juce::Thread::getCurrentThread() != nullptr && ! held->exchange (true))
                    for (int i = 0; i < 1000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                        juce::Thread::sleep (10);

                return Ops::Decision::proceed;
            });

        // The case's index in the array gives each round its own identity: mid-job-0, mid-job-1
        // and mid-job-2.
        const auto productId = juce::String ("mid-job-") + juce::String ((int) (&c - cases));
        auto service = std::make_unique<DownloadService>();
        download (*service, makeProduct (productId, server.getBaseUrl() + c.path, c.sha256));

        // The completion case waits until the worker is held in the hook. The transfer cases wait
        // for a second progress report, so bytes have arrived after the opening 0.0.
        if (c.holdPromotion)
            ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([held] { return held->load(); }, 20000)) << c.what;
        else
            ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([this] { return progress.size() >= 2; }, 20000)) << c.what;

        // In the completion case, destruction has to stop the held worker through
        // currentThreadShouldExit; otherwise the hook keeps it waiting for up to 10 s.
        TestEnvironment::measureDestruction (c.what, [&] { service.reset(); });

        const auto progressSeen = progress.size();
        settle (500);
        EXPECT_TRUE (outcomes.empty()) << c.what << ": a callback came after the service was destroyed";
        EXPECT_EQ (progress.size(), progressSeen) << c.what;
        // The hook is cleared at the end of each round so the next case runs without it.
        Ops::reset();
    }
}

TEST_F (DownloadServiceTest, CancelWhileCompletingDoesNotTearTheNextDownloadsFolder)
{
    const auto first = randomBytes (100000, 25);
    const auto second = randomBytes (120000, 26);
    const auto productA = publish ("racing", "/race/setup.exe", first);

    // Hold the first promotion at its first file operation until well after the cancel, so the
    // next download of the same product starts while the first one is still promoting.
    const auto folder = vaultFolderOf ("racing");
    // held marks that the first operation in the folder was reached, and release lets that
    // operation continue.
    auto held = std::make_shared<std::atomic<bool>> (false);
    auto release = std::make_shared<juce::WaitableEvent>();

    Ops::setHook ([folder, held, release] (const Ops::Operation& op)
    {
        // Only the first operation on an entry in the product folder waits, for up to 5 s. Later
        // operations, including the second download's, pass straight through.
        if (op.subject.getParentDirectory() == folder && ! held->exchange (true))
            release->wait (5000);

        return Ops::Decision::proceed;
    });

    DownloadService service;
    download (service, productA);

    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([held] { return held->load(); }, 20000))
        << "the first download never reached its promotion";

    // Releases the held promotion after 400 ms from another thread, while the cancel and the
    // second download go ahead on this one.
    std::thread releaser ([release] { juce::Thread::sleep (400); release->signal(); });

    service.cancelDownload ("racing");
    // The cancel reports at once, even though the first promotion is still held.
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].message, "Cancelled");

    server.setBytes ("/race/setup.exe", second);
    download (service, makeProduct ("racing", server.getBaseUrl() + "/race/setup.exe", sha256Of (second)));
    ASSERT_TRUE (waitForOutcomes (2));
    // Joined before the checks so the thread never outlives the test.
    releaser.join();

    EXPECT_TRUE (outcomes[1].ok) << outcomes[1].message;
    EXPECT_EQ (readAll (folder.getChildFile ("setup.exe")), second);
    EXPECT_EQ (readRecord ("racing")["sha256"].toString(), sha256Of (second));
    EXPECT_TRUE (leftovers ("racing", "setup.exe").isEmpty()) << leftovers ("racing", "setup.exe").joinIntoString (", ");

    // This pause lets the released first promotion finish. It must not add a second outcome for
    // the cancelled job.
    settle (300);
    EXPECT_EQ (outcomes.size(), 2u);
}

TEST_F (DownloadServiceTest, ProgressCallbackMayCancelItsOwnDownload)
{
    SampleHttpServer::Response slow;
    slow.body = randomBytes (1 << 20, 27);
    slow.chunkSize = 16 * 1024;
    slow.chunkDelayMs = 10;
    server.setRoute ("/slow/setup.exe", slow);

    DownloadService service;
    int reports = 0;
    // This overload takes no separate job identity. The callback receives the product's identity
    // and cancels its own job from inside a report.
    service.downloadProduct (makeProduct ("self-cancel", server.getBaseUrl() + "/slow/setup.exe", ""),
                             [&service, &reports] (const juce::String& id, double fraction)
                             {
                                 ++reports;
                                 // Cancels only once a positive fraction arrives, so at least the
                                 // 0.0 report and one more are counted.
                                 if (fraction > 0.0)
                                     service.cancelDownload (id);
                             },
                             recordOutcome());

    ASSERT_TRUE (waitForOutcomes (1));
    EXPECT_EQ (outcomes[0].message, "Cancelled");
    settle (300);
    EXPECT_EQ (outcomes.size(), 1u);
    // Cancelling from inside the callback still removes the .part.
    EXPECT_FALSE (vaultFolderOf ("self-cancel").getChildFile ("setup.exe.part").exists());
    EXPECT_GE (reports, 2);
}

TEST_F (DownloadServiceTest, NonHttpSchemesAreNotJudgedByHttpStatus)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "the Windows transfer (WinINet) does not read file: addresses";
   #else
    ScopedTempFolder source ("source");
    const auto bytes = randomBytes (50000, 28);
    const auto file = source / "local-setup.exe";
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    DownloadService service;
    // A file: URL carries no HTTP status. A successful outcome shows the status check is not
    // applied to other schemes.
    download (service, makeProduct ("local-file", juce::URL (file).toString (false), sha256Of (bytes)));
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_TRUE (outcomes[0].ok) << outcomes[0].message;
    // The vaulted name is taken from the last path segment of the file URL.
    EXPECT_EQ (readAll (vaultFolderOf ("local-file").getChildFile ("local-setup.exe")), bytes);
   #endif
}
