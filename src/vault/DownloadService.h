#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "catalogue/Product.h"
#include "foundation/HubResult.h"
#include "foundation/HubSecurity.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

/**
    Fetches products' Windows installers into their Vault folders, one download at a time, in
    the order requested. Each transfer lands in a ".part" file beside its final name, hashed as
    its bytes arrive, and is then put in place together with a fresh "vault.json" through a
    promotion transaction, so a failed or interrupted download never damages the installer
    already in the Vault.

    A transfer that breaks off is tried again after each of `retryDelaysMs`, continuing where it
    stopped; a partial file whose record (DownloadResumeRecord) names the same expected digest is
    continued by the next attempt too, also after a restart of the hub. Only a whole file with
    the expected digest is ever vaulted.

    Threading: every entry point is for the message thread, and the callbacks are always called
    there, never after the service is gone (posted messages check a shared alive flag on the
    message thread). Each download runs on a "ZEVRA Hub download" thread of the active download:
    transfer, digest and promotion. Cancelling or destroying the service stops that thread and
    joins it: a wait between attempts ends at once, a read in progress within about a second.
    getQueueSize, computeFileSha256 and the static look-ups may be called from any thread.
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
        callbacks; the running download is stopped (a promotion that has begun is finished so
        the Vault is never left half-done) and its thread joined, within about a second. A
        partial download is kept with its record for the next start. */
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
    void setSkipIntegrityChecks (bool shouldSkip) noexcept
    {
        JUCE_ASSERT_MESSAGE_THREAD
        skipIntegrityChecks = shouldSkip;
    }

    /** The waits before each new attempt after a transfer broke off (its size is the number of
        retries). Read when a download starts. */
    std::vector<int> retryDelaysMs { 2000, 8000, 30000 };

    /** Connection time-out, and how long a body may stall before the attempt counts as broken
        off. Read when a download starts. */
    int stallTimeoutMs = 30000;

    /** (product identity): the active download broke off and waits for its next attempt. Its
        next progress report means it is moving again. May be empty. */
    std::function<void (const juce::String&)> onReconnecting;

    /** Fraction (0 … 1) of the product's installer held by a partial download that its next
        attempt would continue, or a negative value when there is none (or its size was never
        told). Reads the product's Vault folder; any thread. */
    static double getResumableFraction (const Product& product);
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
    struct TransferThread;

    bool skipIntegrityChecks = false;

    /** What a completion worker needs, copied so it never touches the service. */
    struct Completion
    {
        juce::String productId;
        hubSecurity::CheckedPath folder;    // the product's Vault folder, checked when the job started
        Product product;
        juce::File partFile, target, previousInstaller;
        juce::String expectedSha256, platform;
        juce::String receivedSha256;        // of the bytes as they arrived; empty when unknown
        bool skipIntegrityChecks = false;
    };

    void startNextJob();
    void handleProgress (juce::uint64 taskId, double fraction);
    void handleReconnecting (juce::uint64 taskId);
    void finishActive (juce::uint64 taskId, const ResultWithNote& outcome);

    /** Starts the job, or answers why it was refused. */
    juce::Result tryStart (DownloadJob& job);

    /** Settles what the product folder holds before the transfer uses it: the previous installer
        is remembered, a partial download that cannot be continued goes. */
    static juce::Result prepareFolder (ActiveDownload& active);

    /** Starts the download's thread and makes it the active download. */
    juce::Result launch (std::unique_ptr<ActiveDownload> active);

    /** Digest check and promotion of a complete transfer; a note may say what was retained. */
    static ResultWithNote runCompletion (const Completion& completion, const std::atomic<bool>& cancelled);

    /** Puts the checked download and its record in place, on the download's thread. */
    static ResultWithNote promote (const Completion& completion);

    /** Transfer, digest and promotion of the active download, on its own thread. */
    static ResultWithNote runDownload (ActiveDownload& active);

    std::deque<DownloadJob> queue;
    std::unique_ptr<ActiveDownload> activeDownload;
    juce::CriticalSection queueLock;
    juce::uint64 nextTaskId = 1;

    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadService)
};
