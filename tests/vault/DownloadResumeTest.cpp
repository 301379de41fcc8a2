// Downloads that break off, resume and restart against the sample server's faults: every case
// ends in the verified installer or in the failure message, never in a damaged file.

#include "DownloadTestSupport.h"

#include "vault/DownloadResumeRecord.h"
#include "vault/VaultService.h"

using namespace downloadTest;

namespace
{
    // Compared verbatim with the outcome messages, so any change to the service's wording has to
    // be made here too.
    const juce::String kTransferFailed = juce::CharPointer_UTF8 ("Download failed \xe2\x80\x94 check your connection and try again.");
    const juce::String kMismatch = juce::CharPointer_UTF8 ("Integrity check failed (SHA-256 mismatch) \xe2\x80\x94 the download was discarded. Please try again.");

    // Odd sizes keep the halves and fractions below from being block aligned: size / 2 is 1572925
    // bytes of 3145851.
    constexpr size_t kSize = 3 * 1024 * 1024 + 123;

    /** Names in the product's Vault folder, sorted. */
    juce::String folderNames (const juce::String& productId)
    {
        // Gives "" when the folder holds nothing or does not exist, which the failure cases use to
        // show that nothing at all stayed behind.
        juce::StringArray names;

        for (const auto& entry : vaultFolderOf (productId).findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (entry.getFileName());

        // Case-sensitive sort, so a clean finish reads "setup.exe|vault.json".
        names.sort (false);
        return names.joinIntoString ("|");
    }

    /** A partial download as an earlier run of the hub leaves it: the first bytes and their record. */
    void leavePartial (const juce::String& productId, const juce::String& address, const juce::MemoryBlock& bytes,
                       size_t keep, const juce::String& etag, const juce::String& digest)
    {
        // Writes the first keep bytes where an interrupted download leaves them and the record
        // beside it; the caller picks the etag and digest, so cases can make them disagree with
        // the server or the product.
        const auto part = vaultFolderOf (productId).getChildFile ("setup.exe.part");
        part.getParentDirectory().createDirectory();
        ASSERT_TRUE (part.replaceWithData (bytes.getData(), keep));

        DownloadResumeRecord record;
        record.address = address;
        record.sha256 = digest;
        record.etag = etag;
        record.bytesWritten = (juce::int64) keep;
        record.totalBytes = (juce::int64) bytes.getSize();
        ASSERT_TRUE (record.write (DownloadResumeRecord::fileFor (part)));
    }
}

// Every test here shares one fixture object across its loop of cases, so per-case state such as
// outcomes and reconnects is reset at the top of each iteration.
class DownloadResumeTest : public DownloadFixture
{
protected:
    void configure (DownloadService& service)
    {
        // Three short delays: a transfer that keeps failing gets three retries, that is four
        // requests, as the 503 case below expects.
        service.retryDelaysMs = { 10, 20, 40 };
        service.onReconnecting = [this] (const juce::String&) { ++reconnects; };
    }

    int reconnects = 0;
};

TEST_F (DownloadResumeTest, BrokenTransfersEndVerifiedOrCleanlyStartedOver)
{
    const auto bytes = randomBytes (kSize, 71);
    const auto size = (juce::int64) kSize;

    struct Case
    {
        const char* name;
        SampleHttpServer::TransferFaults faults;
        int expectedRequests;
        juce::int64 maxBytesSent;      // what the server sent for the whole download
        int expectedReconnects;
    };

    // ignoreRange makes the server answer a resumed request with the whole file; wrongRange makes
    // it answer 206 for a range other than the one asked for.
    auto cutAt = [] (std::vector<juce::int64> offsets, bool ignoreRange = false, bool wrongRange = false)
    {
        SampleHttpServer::TransferFaults f;
        f.cutAtOffsets = std::move (offsets);
        f.ignoreRange = ignoreRange;
        f.wrongRange = wrongRange;
        return f;
    };

    SampleHttpServer::TransferFaults unavailable;
    unavailable.failCount = 2;

    // Worked bounds: a cut at half then a resume sends at most size; ignoring Range sends the
    // first half plus the whole file again, size + size / 2; a wrong 206 is dropped and fetched
    // anew, bounded by size * 3; each 503 counts as one reconnect.
    const Case cases[] = {
        { "cut once, continued", cutAt ({ size / 2 }), 2, size, 1 },
        { "cut twice, continued twice", cutAt ({ size / 2, size * 9 / 10 }), 3, size, 2 },
        { "server ignores Range: the whole file again", cutAt ({ size / 2 }, true), 2, size + size / 2, 1 },
        { "206 for the wrong range: started over", cutAt ({ size / 2 }, false, true), 3, size * 3, 1 },
        { "two 503s, then the file", unavailable, 3, size, 2 },
    };

    for (const auto& c : cases)
    {
        outcomes.clear();
        reconnects = 0;
        // The case's index in the array gives each case its own product id, path and Vault folder,
        // such as "resume-0".
        const juce::String id = "resume-" + juce::String ((int) (&c - cases));
        const auto path = "/" + id + "/setup.exe";
        const auto product = publish (id, path, bytes);
        server.setTransferFaults (path, c.faults);

        DownloadService service;
        configure (service);
        download (service, product);
        ASSERT_TRUE (waitForOutcomes (1)) << c.name;

        EXPECT_TRUE (outcomes[0].ok) << c.name << ": " << outcomes[0].message;
        // Whatever the faults, the result must be the complete file, with no partial or record
        // left beside it.
        EXPECT_EQ (readAll (vaultFolderOf (id).getChildFile ("setup.exe")), bytes) << c.name;
        EXPECT_EQ (folderNames (id), "setup.exe|vault.json") << c.name;
        EXPECT_EQ (server.getRequestCount (path), c.expectedRequests) << c.name;
        // An upper bound, since the exact count depends on where the server's cut lands in flight.
        EXPECT_LE (server.getBodyBytesSent (path), c.maxBytesSent) << c.name;
        EXPECT_EQ (reconnects, c.expectedReconnects) << c.name;
    }
}

TEST_F (DownloadResumeTest, FailuresThatAreNotRetriedOrOutlastTheRetries)
{
    const auto bytes = randomBytes (kSize, 72);

    SampleHttpServer::TransferFaults down;
    down.failCount = 100;

    SampleHttpServer::TransferFaults gone;
    gone.failCount = 100;
    gone.failStatus = 404;

    struct Case
    {
        const char* name;
        SampleHttpServer::TransferFaults faults;
        juce::String digest;           // empty: the file's own
        juce::String expectedMessage;
        int expectedRequests;
    };

    // A 404 and a digest mismatch both end after the first request, while 503 is retried until the
    // delays run out.
    const Case cases[] = {
        { "503 every time: three retries, then the failure", down, {}, kTransferFailed, 4 },
        { "404 is not retried", gone, {}, kTransferFailed, 1 },
        { "a wrong digest is not retried", {}, juce::String::repeatedString ("ab", 32), kMismatch, 1 },
    };

    for (const auto& c : cases)
    {
        outcomes.clear();
        const juce::String id = "refused-" + juce::String ((int) (&c - cases));
        const auto path = "/" + id + "/setup.exe";
        auto product = publish (id, path, bytes);

        // A 64-character hex string, as long as a SHA-256 digest, that is not this file's digest.
        if (c.digest.isNotEmpty())
            product.platforms["win"].sha256 = c.digest;

        server.setTransferFaults (path, c.faults);

        DownloadService service;
        configure (service);
        download (service, product);
        ASSERT_TRUE (waitForOutcomes (1)) << c.name;

        EXPECT_FALSE (outcomes[0].ok) << c.name;
        EXPECT_EQ (outcomes[0].message, c.expectedMessage) << c.name;
        EXPECT_EQ (server.getRequestCount (path), c.expectedRequests) << c.name;
        EXPECT_EQ (folderNames (id), "") << c.name << ": nothing of a refused download may stay";
    }
}

TEST_F (DownloadResumeTest, PartialFromAnEarlierRunIsContinuedOnlyWhenItIsTheSameFile)
{
    const auto bytes = randomBytes (kSize, 73);
    const auto digest = sha256Of (bytes);
    const auto half = kSize / 2;

    auto corrupted = bytes;
    // Byte 100 lies inside every kept half, so only the partial is damaged while the server keeps
    // sending correct bytes.
    static_cast<char*> (corrupted.getData())[100] ^= 0x5a;

    struct Case
    {
        const char* name;
        const juce::MemoryBlock* kept;     // where the partial's bytes come from
        size_t keep;
        bool sameValidator;
        juce::String recordDigest;         // empty: the expected one
        bool expectedOk;
        juce::int64 expectedBytesSent;
    };

    // Expected bytes sent are exact: a matching etag and digest fetch only kSize - half; a changed
    // etag, a record naming another digest, or a partial already as long as the file each lead to
    // a full fetch; damaged kept bytes are resumed normally and only fail once the whole file is
    // hashed.
    const Case cases[] = {
        { "same file: only the rest is fetched", &bytes, half, true, {}, true, (juce::int64) (kSize - half) },
        { "validator changed: the whole file again", &bytes, half, false, {}, true, (juce::int64) kSize },
        { "the whole file kept (416): fetched again", &bytes, kSize, true, {}, true, (juce::int64) kSize },
        { "another digest: the partial is dropped first", &bytes, half, true, juce::String::repeatedString ("cd", 32), true, (juce::int64) kSize },
        { "damaged kept bytes: the digest refuses the result", &corrupted, half, true, {}, false, (juce::int64) (kSize - half) },
    };

    for (const auto& c : cases)
    {
        outcomes.clear();
        const juce::String id = "earlier-" + juce::String ((int) (&c - cases));
        const auto path = "/" + id + "/setup.exe";
        const auto product = publish (id, path, bytes);

        SampleHttpServer::TransferFaults validator;
        // The server's etag; the partial's record carries the same value or "\"older\"" depending
        // on the case.
        validator.etag = "\"current\"";
        server.setTransferFaults (path, validator);

        // The record's address is the asset URL the product names, so only the etag and digest
        // differ between cases.
        leavePartial (id, product.findAsset ("win")->url, *c.kept, c.keep, c.sameValidator ? "\"current\"" : "\"older\"",
                      c.recordDigest.isNotEmpty() ? c.recordDigest : digest);

        DownloadService service;
        configure (service);
        download (service, product);
        ASSERT_TRUE (waitForOutcomes (1)) << c.name;

        EXPECT_EQ (outcomes[0].ok, c.expectedOk) << c.name << ": " << outcomes[0].message;
        EXPECT_EQ (server.getBodyBytesSent (path), c.expectedBytesSent) << c.name;

        if (c.expectedOk)
        {
            EXPECT_EQ (readAll (vaultFolderOf (id).getChildFile ("setup.exe")), bytes) << c.name;
            EXPECT_EQ (folderNames (id), "setup.exe|vault.json") << c.name;
        }
        else
        {
            EXPECT_EQ (outcomes[0].message, kMismatch) << c.name;
            EXPECT_EQ (folderNames (id), "") << c.name << ": a resumed file that fails its digest goes with its record";
        }
    }
}

TEST_F (DownloadResumeTest, StoppedServiceKeepsThePartialAndTheNextOneFinishesIt)
{
    const auto bytes = randomBytes (kSize, 74);
    SampleHttpServer::Response slow;
    slow.body = bytes;
    // 64 KiB chunks 30 ms apart spread the roughly 48 chunks over about a second and a half,
    // giving time to stop part way.
    slow.chunkSize = 64 * 1024;
    slow.chunkDelayMs = 30;
    server.setRoute ("/slow/setup.exe", slow);
    const auto product = makeProduct ("stopped", server.getBaseUrl() + "/slow/setup.exe", sha256Of (bytes));

    double lastSeen = 0.0;

    {
        DownloadService service;
        configure (service);
        service.downloadProduct (product, [&lastSeen] (const juce::String&, double f) { lastSeen = f; }, recordOutcome());
        // Leaving this scope destroys the service once more than 30% has arrived, with the
        // transfer still running.
        ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&lastSeen] { return lastSeen > 0.3; }, 30000));
    }

    // Gives any late callback time to arrive before checking that none did.
    settle (100);
    EXPECT_TRUE (outcomes.empty()) << "a stopped service called back";

    const auto part = vaultFolderOf ("stopped").getChildFile ("setup.exe.part");
    const auto record = DownloadResumeRecord::findUsable (part);
    ASSERT_TRUE (record.has_value()) << "the partial download was not kept with a usable record";
    EXPECT_GT (record->bytesWritten, 0);
    // A positive fraction tells the caller a partial can be continued; after completion or
    // cancellation it is negative.
    EXPECT_GT (DownloadService::getResumableFraction (product), 0.0);

    // The next start's recovery keeps it, and the next download continues it.
    EXPECT_TRUE (VaultService().getVaultSize() >= part.getSize());
    ASSERT_TRUE (part.existsAsFile()) << "recovery removed a resumable partial download";

    // The same file from a faster mirror: the same digest and validator continue the partial.
    const auto mirrored = publish ("stopped", "/fast/setup.exe", bytes);

    DownloadService next;
    configure (next);
    download (next, mirrored);
    ASSERT_TRUE (waitForOutcomes (1));

    EXPECT_TRUE (outcomes[0].ok) << outcomes[0].message;
    EXPECT_EQ (readAll (vaultFolderOf ("stopped").getChildFile ("setup.exe")), bytes);
    // Exactly the bytes the stopped service had not yet written.
    EXPECT_EQ (server.getBodyBytesSent ("/fast/setup.exe"), (juce::int64) kSize - record->bytesWritten);
    EXPECT_LT (DownloadService::getResumableFraction (product), 0.0);
}

TEST_F (DownloadResumeTest, CancelEndsAWaitAtOnceAndDropsThePartial)
{
    const auto bytes = randomBytes (kSize, 75);
    const auto product = publish ("cancel-wait", "/cw/setup.exe", bytes);
    SampleHttpServer::TransferFaults faults;
    faults.cutAtOffsets = { (juce::int64) kSize / 2 };
    server.setTransferFaults ("/cw/setup.exe", faults);

    DownloadService service;
    // One two-minute delay; the cut at half makes the service wait it out unless the cancel in
    // onReconnecting breaks the wait.
    service.retryDelaysMs = { 120000 };
    service.onReconnecting = [&service] (const juce::String& id) { service.cancelDownload (id); };
    download (service, product);

    // Far less than the two minutes the retry would wait.
    ASSERT_TRUE (waitForOutcomes (1, 20000)) << "cancel waited out the retry delay";
    EXPECT_EQ (outcomes[0].message, "Cancelled");
    EXPECT_EQ (folderNames ("cancel-wait"), "") << "a cancelled download left its partial file";
    // Cancelling also removes the record, so nothing remains to resume.
    EXPECT_LT (DownloadService::getResumableFraction (product), 0.0);
}

TEST_F (DownloadResumeTest, DeletingTheVaultCopyDeletesThePartial)
{
    const auto bytes = randomBytes (100000, 76);
    // Nothing is published for this path: the partial exists only on disk, as an earlier run left
    // it.
    leavePartial ("with-partial", server.getBaseUrl() + "/wp/setup.exe", bytes, 40000, "\"x\"", sha256Of (bytes));

    VaultService vault;
    const auto part = vaultFolderOf ("with-partial").getChildFile ("setup.exe.part");
    ASSERT_TRUE (part.existsAsFile()) << "recovery removed a resumable partial download";
    // The vault's size counts the partial's 40000 bytes.
    EXPECT_GE (vault.getVaultSize(), 40000);

    vault.deleteFromVault ("with-partial");
    EXPECT_FALSE (part.exists());
    // Deleting the product removes the resume record together with the partial it describes.
    EXPECT_FALSE (DownloadResumeRecord::fileFor (part).exists());
}
