#include "vault/DownloadService.h"

#include "foundation/HubSecurity.h"
#include "platform/HubSha256.h"
#include "vault/DownloadResumeRecord.h"
#include "vault/DownloadTransfer.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/PromotionFileOps.h"
#include "vault/VaultService.h"

using hubSecurity::PromotionFileOps;

namespace
{
    constexpr double kProgressStep = 0.002;

    /** Held by a download thread from its last cancellation check to the end of its promotion,
        and by the start of the next transfer while a fresh Vault store settles the folders: a
        download cancelled while it completes may still be promoting, and its journal must not
        be "recovered" under it. */
    juce::CriticalSection& getVaultPromotionLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::String text (const char* utf8)
    {
        return juce::String (juce::CharPointer_UTF8 (utf8));
    }

    bool isDirectChildWithTrustedAncestry (const juce::File& folder, const juce::File& child)
    {
        return hubSecurity::canonicalContains (folder, child, true) && hubSecurity::hasTrustedAncestry (child);
    }

    /** The installer's name in the Vault folder: the address's file name when it is a safe
        single name, else the identity + ".exe". */
    juce::String installerFileName (const juce::URL& url, const juce::String& productId)
    {
        auto fileName = juce::File::createLegalFileName (url.getFileName());
        return hubSecurity::isSafeLeafName (fileName) ? fileName : productId + ".exe";
    }
}

//==============================================================================
struct DownloadService::TransferThread final : public juce::Thread
{
    explicit TransferThread (std::function<void()> jobToRun)
        : juce::Thread ("ZEVRA Hub download"), job (std::move (jobToRun)) {}

    void run() override { job(); }

    std::function<void()> job;
};

struct DownloadService::ActiveDownload
{
    ActiveDownload (DownloadService& service, DownloadJob&& jobToRun, juce::uint64 id,
                    const hubSecurity::ProductId& checkedIdentity, const hubSecurity::CheckedPath& productFolder)
        : owner (&service), alive (service.alive), job (std::move (jobToRun)), taskId (id),
          identity (checkedIdentity), folder (productFolder)
    {
    }

    ~ActiveDownload()
    {
        // A wait between attempts ends at once, a read within the framework's poll interval; a
        // promotion that has begun is finished before the thread leaves.
        control.cancel();

        if (thread != nullptr)
        {
            thread->signalThreadShouldExit();
            thread->waitForThreadToExit (-1);
        }
    }

    /** Runs on the transfer thread: throttles as the callbacks expect, then posts. */
    void reportProgress (juce::int64 done, juce::int64 total)
    {
        double fraction = 0.0;

        if (total < 1 || (double) done / (double) total < 0.0)
        {
            if (fraction - lastProgress < kProgressStep)
                return;
        }
        else
        {
            fraction = juce::jmin (1.0, (double) done / (double) total);

            if (fraction - lastProgress < kProgressStep && fraction < 1.0)
                return;
        }

        lastProgress = fraction;

        juce::MessageManager::callAsync ([service = owner, flag = alive, id = taskId, fraction]
        {
            if (flag->load())
                service->handleProgress (id, fraction);
        });
    }

    DownloadService* owner;
    std::shared_ptr<const std::atomic<bool>> alive;   // read on the message thread only
    DownloadJob job;
    juce::uint64 taskId;
    hubSecurity::ProductId identity;                  // the job's, checked when it started
    hubSecurity::CheckedPath folder;                  // its Vault folder, likewise
    double lastProgress = -1.0;                       // the transfer thread's, once it runs
    juce::File partFile;
    juce::File target;
    juce::String expectedSha256;
    juce::String platform;
    juce::String address;
    juce::File previousInstaller;
    bool skipIntegrityChecks = false;
    std::vector<int> retryDelaysMs;
    int stallTimeoutMs = 30000;
    DownloadTransfer::Control control;
    std::unique_ptr<TransferThread> thread;           // last, so it is stopped first
};

//==============================================================================
DownloadService::DownloadService() = default;

DownloadService::~DownloadService()
{
    // 1. Posted messages find the service gone.
    alive->store (false);

    std::unique_ptr<ActiveDownload> active;
    {
        const juce::ScopedLock lock (queueLock);
        active = std::move (activeDownload);
        queue.clear();
    }

    // 2. The download stops and its thread is joined; its partial file stays for the next start.
    active.reset();
}

void DownloadService::downloadProduct (const Product& product, ProgressCallback onProgress, CompletionCallback onComplete)
{
    JUCE_ASSERT_MESSAGE_THREAD

    downloadProduct (product.id, product, std::move (onProgress), std::move (onComplete));
}

void DownloadService::downloadProduct (const juce::String& productId, const Product& product,
                                       ProgressCallback onProgress, CompletionCallback onComplete)
{
    JUCE_ASSERT_MESSAGE_THREAD

    {
        const juce::ScopedLock lock (queueLock);
        queue.push_back ({ productId, product, std::move (onProgress), std::move (onComplete) });
    }

    juce::MessageManager::callAsync ([this, flag = alive]
    {
        if (flag->load())
            startNextJob();
    });
}

int DownloadService::getQueueSize() const
{
    const juce::ScopedLock lock (queueLock);
    return (int) queue.size() + (activeDownload != nullptr ? 1 : 0);
}

void DownloadService::startNextJob()
{
    // A loop rather than recursion: a long queue of refused jobs is worked through in one call.
    for (;;)
    {
        DownloadJob job;

        {
            const juce::ScopedLock lock (queueLock);

            if (activeDownload != nullptr || queue.empty())
                return;

            job = std::move (queue.front());
            queue.pop_front();
        }

        const auto productId = job.productId;
        auto onComplete = job.onComplete;
        const auto started = tryStart (job);

        if (started.wasOk())
            return;

        if (onComplete)
            onComplete (productId, false, started.getErrorMessage());
    }
}

juce::Result DownloadService::tryStart (DownloadJob& job)
{
    const auto identity = hubSecurity::checkProductId (job.productId);

    if (! identity.has_value() || job.productId != job.product.id)
        return juce::Result::fail (text (kInvalidIdentity));

    const auto* asset = job.product.findAsset (kPlatformKey);
    const auto address = asset != nullptr ? asset->url.trim() : juce::String();

    if (address.isEmpty())
        return juce::Result::fail (text (kNoDownload));

    const juce::URL url (address);

    if (! url.isWellFormed() || url.getScheme().isEmpty())
        return juce::Result::fail (text (kInvalidLink));

    const auto folder = VaultService::findProductFolder (*identity);

    if (! folder.has_value() || ! PromotionFileOps::createFolder (*folder) || folder->getFile().isSymbolicLink())
        return juce::Result::fail (text (kVaultFolderFailed) + (folder.has_value() ? folder->getFullPathName() : juce::String()));

    const auto fileName = installerFileName (url, job.productId);
    auto active = std::make_unique<ActiveDownload> (*this, std::move (job), nextTaskId++, *identity, *folder);
    active->partFile = folder->getFile().getChildFile (fileName + ".part");
    active->target = folder->getFile().getChildFile (fileName);
    active->expectedSha256 = asset->sha256.trim().toLowerCase();
    active->platform = kPlatformKey;
    active->address = address;
    active->skipIntegrityChecks = skipIntegrityChecks;
    active->retryDelaysMs = retryDelaysMs;
    active->stallTimeoutMs = stallTimeoutMs;

    if (const auto refused = prepareFolder (*active); refused.failed())
        return refused;

    return launch (std::move (active));
}

juce::Result DownloadService::prepareFolder (ActiveDownload& active)
{
    // A fresh store settles anything a crash left in the Vault before the folder is used again;
    // its recovery lines only reach the log.
    {
        const juce::ScopedLock promotionLock (getVaultPromotionLock());
        active.previousInstaller = VaultService().getVaultedInstallerPath (active.identity);
    }

    const auto& folder = active.folder.getFile();
    const auto record = DownloadResumeRecord::fileFor (active.partFile);

    // The folder was checked when it was found, its three files were not: and a stale partial
    // download may be deleted right below, so the disk is asked once more before that.
    if (! (folder.isDirectory() && hubSecurity::hasTrustedAncestry (folder)
           && isDirectChildWithTrustedAncestry (folder, active.target)
           && isDirectChildWithTrustedAncestry (folder, active.partFile)
           && isDirectChildWithTrustedAncestry (folder, record)))
        return juce::Result::fail (text (kContainmentFailed));

    // A partial download is continued only when its record promises the same file; anything
    // else left from an earlier attempt goes first.
    const auto resumable = DownloadResumeRecord::findUsable (active.partFile);

    if (! (resumable.has_value() && active.expectedSha256.isNotEmpty() && resumable->sha256 == active.expectedSha256)
        && (active.partFile.exists() || record.exists())
        && ! DownloadResumeRecord::discard (active.partFile))
        return juce::Result::fail (text (kStalePartFailed));

    return juce::Result::ok();
}

juce::Result DownloadService::launch (std::unique_ptr<ActiveDownload> active)
{
    // 0.0 is reported right below; the transfer thread then only reports real movement.
    active->lastProgress = 0.0;

    auto* raw = active.get();
    active->thread = std::make_unique<TransferThread> ([raw]
    {
        const auto outcome = runDownload (*raw);

        juce::MessageManager::callAsync ([service = raw->owner, alive = raw->alive, id = raw->taskId, outcome]
        {
            if (alive->load())
                service->finishActive (id, outcome);
        });
    });

    if (! active->thread->startThread())
    {
        active->thread.reset();
        return juce::Result::fail (text (kCouldNotStart));
    }

    const auto productId = active->job.productId;
    auto onProgress = active->job.onProgress;

    {
        const juce::ScopedLock lock (queueLock);
        activeDownload = std::move (active);
    }

    if (onProgress)
        onProgress (productId, 0.0);

    return juce::Result::ok();
}

void DownloadService::handleProgress (juce::uint64 taskId, double fraction)
{
    if (activeDownload == nullptr || activeDownload->taskId != taskId)
        return;

    // Copies: the callback may cancel, which deletes the active download.
    if (auto callback = activeDownload->job.onProgress)
    {
        const auto productId = activeDownload->job.productId;
        callback (productId, fraction);
    }
}

void DownloadService::handleReconnecting (juce::uint64 taskId)
{
    if (activeDownload == nullptr || activeDownload->taskId != taskId)
        return;

    // Copies: the callback may cancel, which deletes the active download.
    if (auto callback = onReconnecting)
    {
        const auto productId = activeDownload->job.productId;
        callback (productId);
    }
}

ResultWithNote DownloadService::runDownload (ActiveDownload& active)
{
    DownloadTransfer::Settings settings;
    settings.address = active.address;
    settings.partFile = active.partFile;
    settings.expectedSha256 = active.expectedSha256;
    settings.retryDelaysMs = active.retryDelaysMs;
    settings.stallTimeoutMs = active.stallTimeoutMs;

    DownloadTransfer transfer (settings, active.control);
    transfer.onProgress = [&active] (juce::int64 done, juce::int64 total) { active.reportProgress (done, total); };
    transfer.onReconnecting = [&active]
    {
        // The first report after the line is back must get through whatever the throttle says.
        active.lastProgress = -1.0;

        juce::MessageManager::callAsync ([service = active.owner, alive = active.alive, id = active.taskId]
        {
            if (alive->load())
                service->handleReconnecting (id);
        });
    };

    const auto result = transfer.run();

    switch (result.outcome)
    {
        case DownloadTransfer::Outcome::cancelled:
            return ResultWithNote::fail (text (kCancelled));

        case DownloadTransfer::Outcome::brokenOff:
            return ResultWithNote::fail (text (result.everConnected ? kTransferFailed : kCouldNotStart));

        case DownloadTransfer::Outcome::refused:
            return ResultWithNote::fail (text (kTransferFailed));

        case DownloadTransfer::Outcome::complete:
            break;
    }

    const Completion completion { active.job.productId, active.folder, active.job.product, active.partFile,
                                  active.target, active.previousInstaller, active.expectedSha256, active.platform,
                                  result.sha256, active.skipIntegrityChecks };
    return runCompletion (completion, active.control.cancelledFlag());
}

ResultWithNote DownloadService::runCompletion (const Completion& c, const std::atomic<bool>& cancelled)
{
    if (! c.skipIntegrityChecks && c.expectedSha256.isNotEmpty())
    {
        // The digest was taken as the bytes arrived; a platform that could not hash then is
        // answered by reading the file once.
        const auto digest = c.receivedSha256.isNotEmpty() ? c.receivedSha256 : computeFileSha256 (c.partFile);

        if (digest != c.expectedSha256)
        {
            // A hash cut short because the service is going proves nothing about the file.
            if (juce::Thread::currentThreadShouldExit() || cancelled.load())
                return ResultWithNote::fail (text (kCancelled));

            DownloadResumeRecord::discard (c.partFile);
            return ResultWithNote::fail (text (kDigestMismatch));
        }
    }

    const juce::ScopedLock promotionLock (getVaultPromotionLock());

    // A cancelled download must not be promoted: its ".part" name may already belong to the
    // next transfer of the same product.
    if (cancelled.load())
        return ResultWithNote::fail (text (kCancelled));

    return promote (c);
}

ResultWithNote DownloadService::promote (const Completion& c)
{
    const auto record = VaultService::getRecordFileIn (c.folder);
    hubSecurity::PathPromotionTransaction transaction;

    if (const auto activated = transaction.activatePayload (c.partFile, c.target, record); activated.failed())
        return ResultWithNote::fail (activated.getErrorMessage());

    if (! VaultService::writeProductMetadata (c.folder, c.product, c.platform, c.target))
    {
        const auto rollback = transaction.restorePrevious();

        if (rollback.result.failed())
            return ResultWithNote::fail ("Could not update the vault record. " + rollback.result.getErrorMessage());

        auto message = juce::String ("Could not update the vault record; the last-good installer was restored.");

        if (rollback.note.isNotEmpty())
            message << " " << rollback.note;

        return ResultWithNote::fail (message);
    }

    auto committed = transaction.commitPayload();

    if (committed.result.failed())
        return committed;

    const auto& folder = c.folder.getFile();

    // Asked of the disk again right before the delete: the previous installer's folder may have
    // been swapped for a link while the download ran.
    if (c.previousInstaller != juce::File() && c.previousInstaller.exists() && c.previousInstaller != c.target
        && folder.isDirectory() && hubSecurity::hasTrustedAncestry (folder)
        && isDirectChildWithTrustedAncestry (folder, c.previousInstaller)
        && ! PromotionFileOps::deleteEntry (c.previousInstaller))
    {
        if (committed.note.isNotEmpty())
            committed.note << " ";

        committed.note << "The obsolete installer was retained at " << c.previousInstaller.getFullPathName() << ".";
    }

    return committed;
}

void DownloadService::finishActive (juce::uint64 taskId, const ResultWithNote& outcome)
{
    std::unique_ptr<ActiveDownload> finished;

    {
        const juce::ScopedLock lock (queueLock);

        if (activeDownload == nullptr || activeDownload->taskId != taskId)
            return;

        finished = std::move (activeDownload);
    }

    const auto productId = finished->job.productId;
    const auto onComplete = finished->job.onComplete;
    finished.reset();

    if (onComplete)
        onComplete (productId, outcome.wasOk(), outcome.wasOk() ? outcome.note : outcome.result.getErrorMessage());

    startNextJob();
}

void DownloadService::cancelDownload (const juce::String& productId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::vector<DownloadJob> removed;

    {
        const juce::ScopedLock lock (queueLock);

        for (auto it = queue.begin(); it != queue.end();)
        {
            if (it->productId == productId)
            {
                removed.push_back (std::move (*it));
                it = queue.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }

    for (auto& job : removed)
        if (job.onComplete)
            job.onComplete (job.productId, false, text (kCancelled));

    std::unique_ptr<ActiveDownload> cancelled;

    {
        const juce::ScopedLock lock (queueLock);

        if (activeDownload != nullptr && activeDownload->job.productId == productId)
            cancelled = std::move (activeDownload);
    }

    if (cancelled == nullptr)
        return;

    const auto partFile = cancelled->partFile;
    const auto onComplete = cancelled->job.onComplete;
    cancelled.reset();   // stops and joins the download before its files are removed

    // A cancel means the user does not want these bytes: nothing is kept for a later attempt.
    DownloadResumeRecord::discard (partFile);

    if (onComplete)
        onComplete (productId, false, text (kCancelled));

    startNextJob();
}

//==============================================================================
double DownloadService::getResumableFraction (const Product& product)
{
    const auto* asset = product.findAsset (kPlatformKey);
    const auto identity = hubSecurity::checkProductId (product.id);

    if (asset == nullptr || ! identity.has_value())
        return -1.0;

    const juce::URL url (asset->url.trim());
    const auto folder = VaultService::findProductFolder (*identity);

    if (! folder.has_value() || ! folder->getFile().isDirectory())
        return -1.0;

    const auto record = DownloadResumeRecord::findUsable (folder->getFile().getChildFile (installerFileName (url, product.id) + ".part"));

    if (! record.has_value() || record->sha256 != asset->sha256.trim().toLowerCase() || record->totalBytes <= 0)
        return -1.0;

    return juce::jlimit (0.0, 1.0, (double) record->bytesWritten / (double) record->totalBytes);
}

juce::String DownloadService::computeFileSha256 (const juce::File& file)
{
    return HubSha256::ofFile (file);
}
