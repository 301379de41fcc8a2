#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "catalogue/Product.h"
#include "platform/HubWorkerThreads.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

/**
    Fetches products' Windows installers into their Vault folders, one download at a time, in
    the order requested. Each transfer lands in a ".part" file beside its final name, is checked
    against the manifest's SHA-256 on a worker thread, and is then put in place together with a
    fresh "vault.json" through a promotion transaction, so a failed or interrupted download never
    damages the installer already in the Vault.

    Threading: every entry point is for the message thread, and both callbacks are always called
    there, never after the service is gone (posted messages check a shared alive flag on the
    message thread). The framework's download thread only posts; hashing and promotion run on a
    "ZEVRA Hub download completion" worker per finished transfer, owned by the service.
    getQueueSize and computeFileSha256 may be called from any thread.
*/
class DownloadService
{
public:
    /** (product identity, fraction 0.0 … 1.0). */
    using ProgressCallback = std::function<void (const juce::String&, double)>;

    /** (product identity, ok, message for the user; empty or a note when ok). */
    using CompletionCallback = std::function<void (const juce::String&, bool, const juce::String&)>;

    /** One queued request. */
    struct DownloadJob
    {
        juce::String productId;             // identity used for reporting
        Product product;                    // a copy of the manifest entry
        ProgressCallback onProgress;        // may be empty
        CompletionCallback onComplete;      // may be empty
    };

    static constexpr const char* kPlatformKey = "win";

    DownloadService();

    /** In this order: posted work becomes a no-op and queued jobs are dropped without their
        callbacks; a completion worker stops (a hash ends at its next 1 MiB block, a promotion
        that has begun is finished so the Vault is never left half-done) and is joined; the
        running transfer is stopped and its thread joined. Returns within about a second at
        worst (a stalled transfer is cancelled after 200 ms and the framework notices that at
        its next poll); no thread of the service outlives it. */
    ~DownloadService();

    /** Queues a download of the product's "win" installer (identity = the product's). */
    void downloadProduct (const Product& product, ProgressCallback onProgress, CompletionCallback onComplete);

    /** Queues a download reported under the given identity, which must equal the product's
        identity exactly or the job is refused when its turn comes. */
    void downloadProduct (const juce::String& productId, const Product& product,
                          ProgressCallback onProgress, CompletionCallback onComplete);

    /** Cancels every queued job of the identity and the active one, each with "Cancelled".
        An identity that is neither queued nor active is ignored without a callback. */
    void cancelDownload (const juce::String& productId);

    /** Queued jobs plus one when a download is active. Any thread. */
    int getQueueSize() const;

    /** Read by each transfer when it finishes: when true, downloads are vaulted without their
        digest being compared. The main component copies the setting of the same name here. */
    bool skipIntegrityChecks = false;

    void setSkipIntegrityChecks (bool shouldSkip) noexcept { skipIntegrityChecks = shouldSkip; }
    bool getSkipIntegrityChecks() const noexcept           { return skipIntegrityChecks; }

    /** Lower-case hexadecimal SHA-256 of the file's bytes, read in blocks (never the whole file
        in memory), or "" when the file cannot be opened or read. Any thread; on a juce::Thread
        that is asked to exit it stops at the next block and answers "". */
    static juce::String computeFileSha256 (const juce::File& file);

    // Exact texts the callbacks carry (UTF-8: read them with juce::CharPointer_UTF8).
    static constexpr const char* kInvalidIdentity   = "The product identity is invalid.";
    static constexpr const char* kNoDownload        = "No download is published for this platform yet.";
    static constexpr const char* kInvalidLink       = "The manifest's download link for this product is invalid.";
    static constexpr const char* kVaultFolderFailed = "Could not create the vault folder: ";
    static constexpr const char* kContainmentFailed = "The vault destination failed canonical containment checks.";
    static constexpr const char* kStalePartFailed   = "A stale partial download could not be removed safely.";
    static constexpr const char* kCouldNotStart     = "Could not start the download \xe2\x80\x94 you may be offline.";
    static constexpr const char* kTransferFailed    = "Download failed \xe2\x80\x94 check your connection and try again.";
    static constexpr const char* kDigestMismatch    = "Integrity check failed (SHA-256 mismatch) \xe2\x80\x94 the download was discarded. Please try again.";
    static constexpr const char* kCancelled         = "Cancelled";

private:
    struct ActiveDownload;

    /** What a completion worker needs, copied so it never touches the service. */
    struct Completion
    {
        juce::String productId;
        Product product;
        juce::File partFile, target, previousInstaller;
        juce::String expectedSha256, platform;
        bool skipIntegrityChecks = false;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    void startNextJob();
    void handleProgress (juce::uint64 taskId, double fraction);
    void handleTaskFinished (juce::uint64 taskId, bool success);
    void finishActive (juce::uint64 taskId, bool ok, const juce::String& message);

    /** Refuses the job (or starts it): answers false with the message when it was refused. */
    bool tryStart (DownloadJob& job, juce::String& message);

    static void runCompletion (const Completion& completion, bool& ok, juce::String& message);

    std::deque<DownloadJob> queue;
    std::unique_ptr<ActiveDownload> activeDownload;
    juce::CriticalSection queueLock;
    juce::uint64 nextTaskId = 1;

    HubWorkerThreads completionWorkers { "ZEVRA Hub download completion" };
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadService)
};
