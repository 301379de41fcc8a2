#include "vault/DownloadService.h"

#include "platform/HubSha256.h"
#include "vault/HubSecurity.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/PromotionFileOps.h"
#include "vault/VaultService.h"

using hubSecurity::PromotionFileOps;

namespace
{
    constexpr double kProgressStep = 0.002;

    bool isHttpScheme (const juce::URL& url)
    {
        const auto scheme = url.getScheme().toLowerCase();
        return scheme == "http" || scheme == "https";
    }

    /** Held by a completion worker from its last cancellation check to the end of its promotion,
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
}

//==============================================================================
struct DownloadService::ActiveDownload final : public juce::URL::DownloadTaskListener
{
    ActiveDownload (DownloadService& service, DownloadJob&& jobToRun, juce::uint64 id)
        : owner (&service), weakService (&service), job (std::move (jobToRun)), taskId (id)
    {
    }

    ~ActiveDownload() override
    {
        // Stops the transfer and waits for the download thread before the listener goes away.
        task.reset();
    }

    void finished (juce::URL::DownloadTask* finishedTask, bool success) override
    {
        // The framework reports an HTTP error status as a completed transfer with the error
        // page in the file; that page must never be vaulted as the installer.
        if (success && checkHttpStatus && finishedTask != nullptr)
        {
            const auto status = finishedTask->statusCode();
            success = status >= 200 && status <= 299;
        }

        juce::MessageManager::callAsync ([weak = weakService, id = taskId, success]
        {
            if (auto* service = weak.get())
                service->handleTaskFinished (id, success);
        });
    }

    void progress (juce::URL::DownloadTask*, juce::int64 downloaded, juce::int64 total) override
    {
        double fraction = 0.0;

        if (total < 1 || (double) downloaded / (double) total < 0.0)
        {
            if (fraction - lastProgress < kProgressStep)
                return;
        }
        else
        {
            fraction = juce::jmin (1.0, (double) downloaded / (double) total);

            if (fraction - lastProgress < kProgressStep && fraction < 1.0)
                return;
        }

        lastProgress = fraction;

        juce::MessageManager::callAsync ([weak = weakService, id = taskId, fraction]
        {
            if (auto* service = weak.get())
                service->handleProgress (id, fraction);
        });
    }

    DownloadService* owner;
    juce::WeakReference<DownloadService> weakService;
    DownloadJob job;
    juce::uint64 taskId;
    double lastProgress = -1.0;
    juce::File partFile;
    juce::File target;
    juce::String expectedSha256;
    juce::String platform;
    juce::File previousInstaller;
    bool checkHttpStatus = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    std::unique_ptr<juce::URL::DownloadTask> task;   // last, so it is destroyed first
};

//==============================================================================
DownloadService::DownloadService() = default;

DownloadService::~DownloadService()
{
    masterReference.clear();

    std::unique_ptr<ActiveDownload> active;
    {
        const juce::ScopedLock lock (queueLock);
        active = std::move (activeDownload);
        queue.clear();
    }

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

    juce::MessageManager::callAsync ([weak = juce::WeakReference<DownloadService> (this)]
    {
        if (auto* service = weak.get())
            service->startNextJob();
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

    juce::URL url (address);   // downloadToFile is not const

    if (! url.isWellFormed() || url.getScheme().isEmpty())
    {
        message = text (kInvalidLink);
        return false;
    }

    auto fileName = juce::File::createLegalFileName (url.getFileName());

    if (! hubSecurity::isSafeLeafName (fileName))
        fileName = job.productId + ".exe";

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
    active->checkHttpStatus = isHttpScheme (url);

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

    if (! (folder.isDirectory() && hubSecurity::hasTrustedAncestry (folder)
           && isDirectChildWithTrustedAncestry (folder, active->target)
           && isDirectChildWithTrustedAncestry (folder, active->partFile)))
        return refuse (text (kContainmentFailed));

    if (active->partFile.exists() && ! PromotionFileOps::deleteEntry (active->partFile))
        return refuse (text (kStalePartFailed));

    // 0.0 is reported right below; the transfer thread then only reports real movement.
    active->lastProgress = 0.0;

    active->task = url.downloadToFile (active->partFile,
                                       juce::URL::DownloadTaskOptions().withListener (active.get()));

    if (active->task == nullptr)
    {
        // The framework creates the file before it connects: leave no empty partial behind.
        PromotionFileOps::deleteEntry (active->partFile);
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

void DownloadService::handleTaskFinished (juce::uint64 taskId, bool success)
{
    if (activeDownload == nullptr || activeDownload->taskId != taskId)
        return;

    if (! success)
    {
        PromotionFileOps::deleteEntry (activeDownload->partFile);
        finishActive (taskId, false, text (kTransferFailed));
        return;
    }

    const auto& active = *activeDownload;
    Completion completion { active.job.productId, active.job.product, active.partFile, active.target,
                            active.previousInstaller, active.expectedSha256, active.platform,
                            skipIntegrityChecks, active.cancelled };

    juce::Thread::launch ([completion, weak = juce::WeakReference<DownloadService> (this), taskId]
    {
        bool ok = false;
        juce::String message;
        runCompletion (completion, ok, message);

        juce::MessageManager::callAsync ([weak, taskId, ok, message]
        {
            if (auto* service = weak.get())
                service->finishActive (taskId, ok, message);
        });
    });
}

void DownloadService::runCompletion (const Completion& c, bool& ok, juce::String& message)
{
    ok = false;
    message = {};

    if (! c.skipIntegrityChecks && c.expectedSha256.isNotEmpty()
        && computeFileSha256 (c.partFile) != c.expectedSha256)
    {
        message = text (kDigestMismatch);

        if (! c.cancelled->load())   // after a cancel the name may already be a newer transfer's
            PromotionFileOps::deleteEntry (c.partFile);

        return;
    }

    const juce::ScopedLock promotionLock (getVaultPromotionLock());

    // A cancelled download must not be promoted: its ".part" name may already belong to the
    // next transfer of the same product.
    if (c.cancelled->load())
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

    cancelled->cancelled->store (true);
    const auto partFile = cancelled->partFile;
    const auto onComplete = cancelled->job.onComplete;
    cancelled.reset();   // stops the transfer before its file is removed

    PromotionFileOps::deleteEntry (partFile);

    if (onComplete)
        onComplete (productId, false, text (kCancelled));

    startNextJob();
}

//==============================================================================
juce::String DownloadService::computeFileSha256 (const juce::File& file)
{
    return HubSha256::ofFile (file);
}
