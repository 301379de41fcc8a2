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
    ActiveDownload (DownloadService& service, DownloadJob&& jobToRun, juce::uint64 id)
        : owner (&service), alive (service.alive), job (std::move (jobToRun)), taskId (id)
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
    downloadProduct (product.id, product, std::move (onProgress), std::move (onComplete));
}

void DownloadService::downloadProduct (const juce::String& productId, const Product& product,
                                       ProgressCallback onProgress, CompletionCallback onComplete)
{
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

        juce::String message;
        const auto productId = job.productId;
        auto onComplete = job.onComplete;

        if (tryStart (job, message))
            return;

        if (onComplete)
            onComplete (productId, false, message);
    }
}

bool DownloadService::tryStart (DownloadJob& job, juce::String& message)
{
    const auto& product = job.product;
    const auto* asset = product.findAsset (kPlatformKey);

    if (! hubSecurity::isValidProductId (job.productId) || job.productId != product.id)
    {
        message = text (kInvalidIdentity);
        return false;
    }

    const auto address = asset != nullptr ? asset->url.trim() : juce::String();

    if (address.isEmpty())
    {
        message = text (kNoDownload);
        return false;
    }

    const juce::URL url (address);

    if (! url.isWellFormed() || url.getScheme().isEmpty())
    {
        message = text (kInvalidLink);
        return false;
    }

    const auto fileName = installerFileName (url, job.productId);
    const auto folder = VaultService::getProductVaultDirectory (job.productId);

    if (folder == juce::File() || ! PromotionFileOps::createFolder (folder) || folder.isSymbolicLink())
    {
        message = text (kVaultFolderFailed) + folder.getFullPathName();
        return false;
    }

    const auto taskId = nextTaskId++;
    const auto productId = job.productId;
    auto active = std::make_unique<ActiveDownload> (*this, std::move (job), taskId);
    active->partFile = folder.getChildFile (fileName + ".part");
    active->target = folder.getChildFile (fileName);
    active->expectedSha256 = asset->sha256.trim().toLowerCase();
    active->platform = kPlatformKey;
    active->address = address;
    active->skipIntegrityChecks = skipIntegrityChecks;
    active->retryDelaysMs = retryDelaysMs;
    active->stallTimeoutMs = stallTimeoutMs;

    // A fresh store settles anything a crash left in the Vault before the folder is used again;
    // its recovery lines only reach the log.
    {
        const juce::ScopedLock promotionLock (getVaultPromotionLock());
        active->previousInstaller = VaultService().getVaultedInstallerPath (productId);
    }

    auto refuse = [&message] (const juce::String& reason)
    {
        message = reason;
        return false;
    };

    const auto record = DownloadResumeRecord::fileFor (active->partFile);

    if (! (folder.isDirectory() && hubSecurity::hasTrustedAncestry (folder)
           && isDirectChildWithTrustedAncestry (folder, active->target)
           && isDirectChildWithTrustedAncestry (folder, active->partFile)
           && isDirectChildWithTrustedAncestry (folder, record)))
        return refuse (text (kContainmentFailed));

    // A partial download is continued only when its record promises the same file; anything
    // else left from an earlier attempt goes first.
    const auto resumable = DownloadResumeRecord::findUsable (active->partFile);

    if (! (resumable.has_value() && active->expectedSha256.isNotEmpty() && resumable->sha256 == active->expectedSha256)
        && (active->partFile.exists() || record.exists())
        && ! DownloadResumeRecord::discard (active->partFile))
        return refuse (text (kStalePartFailed));

    // 0.0 is reported right below; the transfer thread then only reports real movement.
    active->lastProgress = 0.0;

    auto* raw = active.get();
    active->thread = std::make_unique<TransferThread> ([raw]
    {
        bool ok = false;
        juce::String outcome;
        runDownload (*raw, ok, outcome);

        juce::MessageManager::callAsync ([service = raw->owner, alive = raw->alive, id = raw->taskId, ok, outcome]
        {
            if (alive->load())
                service->finishActive (id, ok, outcome);
        });
    });

    if (! active->thread->startThread())
    {
        active->thread.reset();
        return refuse (text (kCouldNotStart));
    }

    auto onProgress = active->job.onProgress;

    {
        const juce::ScopedLock lock (queueLock);
        activeDownload = std::move (active);
    }

    if (onProgress)
        onProgress (productId, 0.0);

    return true;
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

void DownloadService::runDownload (ActiveDownload& active, bool& ok, juce::String& message)
{
    ok = false;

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
            message = text (kCancelled);
            return;

        case DownloadTransfer::Outcome::brokenOff:
            message = text (result.everConnected ? kTransferFailed : kCouldNotStart);
            return;

        case DownloadTransfer::Outcome::refused:
            message = text (kTransferFailed);
            return;

        case DownloadTransfer::Outcome::complete:
            break;
    }

    const Completion completion { active.job.productId, active.job.product, active.partFile, active.target,
                                  active.previousInstaller, active.expectedSha256, active.platform,
                                  result.sha256, active.skipIntegrityChecks };
    runCompletion (completion, active.control.cancelledFlag(), ok, message);
}

void DownloadService::runCompletion (const Completion& c, const std::atomic<bool>& cancelled,
                                     bool& ok, juce::String& message)
{
    ok = false;
    message = {};

    if (! c.skipIntegrityChecks && c.expectedSha256.isNotEmpty())
    {
        // The digest was taken as the bytes arrived; a platform that could not hash then is
        // answered by reading the file once.
        const auto digest = c.receivedSha256.isNotEmpty() ? c.receivedSha256 : computeFileSha256 (c.partFile);

        if (digest != c.expectedSha256)
        {
            // A hash cut short because the service is going proves nothing about the file.
            if (juce::Thread::currentThreadShouldExit() || cancelled.load())
            {
                message = text (kCancelled);
                return;
            }

            message = text (kDigestMismatch);
            DownloadResumeRecord::discard (c.partFile);
            return;
        }
    }

    const juce::ScopedLock promotionLock (getVaultPromotionLock());

    // A cancelled download must not be promoted: its ".part" name may already belong to the
    // next transfer of the same product.
    if (cancelled.load())
    {
        message = text (kCancelled);
        return;
    }

    const auto record = VaultService::getProductMetadataFile (c.productId);
    hubSecurity::PathPromotionTransaction transaction;

    if (! transaction.activate (c.partFile, c.target, message, record))
        return;

    if (VaultService::writeProductMetadata (c.product, c.platform, c.target))
    {
        juce::String note;

        if (! transaction.commit (note))
        {
            message = note;
            return;
        }

        message = note;
        ok = true;

        const auto folder = record.getParentDirectory();

        if (c.previousInstaller != juce::File() && c.previousInstaller.exists() && c.previousInstaller != c.target
            && record != juce::File() && folder.isDirectory() && hubSecurity::hasTrustedAncestry (folder)
            && isDirectChildWithTrustedAncestry (folder, c.previousInstaller)
            && ! PromotionFileOps::deleteEntry (c.previousInstaller))
        {
            if (message.isNotEmpty())
                message << " ";

            message << "The obsolete installer was retained at " << c.previousInstaller.getFullPathName() << ".";
        }

        return;
    }

    juce::String report;

    if (! transaction.rollbackInternal (report))
    {
        message = "Could not update the vault record. " + report;
        return;
    }

    message = "Could not update the vault record; the last-good installer was restored.";

    if (report.isNotEmpty())
        message << " " << report;
}

void DownloadService::finishActive (juce::uint64 taskId, bool ok, const juce::String& message)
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
        onComplete (productId, ok, message);

    startNextJob();
}

void DownloadService::cancelDownload (const juce::String& productId)
{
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

    if (asset == nullptr || ! hubSecurity::isValidProductId (product.id))
        return -1.0;

    const juce::URL url (asset->url.trim());
    const auto folder = VaultService::getProductVaultDirectory (product.id);

    if (folder == juce::File() || ! folder.isDirectory())
        return -1.0;

    const auto record = DownloadResumeRecord::findUsable (folder.getChildFile (installerFileName (url, product.id) + ".part"));

    if (! record.has_value() || record->sha256 != asset->sha256.trim().toLowerCase() || record->totalBytes <= 0)
        return -1.0;

    return juce::jlimit (0.0, 1.0, (double) record->bytesWritten / (double) record->totalBytes);
}

juce::String DownloadService::computeFileSha256 (const juce::File& file)
{
    return HubSha256::ofFile (file);
}
