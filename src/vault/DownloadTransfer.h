#pragma once

#include <juce_core/juce_core.h>

#include "platform/HubHttpGet.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DownloadDigest;

/**
    One product download from its address into a ".part" file, on the thread that calls run():
    HubHttpGet does the HTTP, this class gathers the body into large blocks, writes each to the
    file, has it hashed on a second thread (DownloadDigest) and keeps the partial file's record
    (DownloadResumeRecord) up to date.

    - A partial file with a usable record for the same digest is continued with "Range" and
      "If-Range"; only a 206 whose Content-Range starts exactly there is appended. A 200, a 416
      or a 206 for another range starts the file over from zero, in the same attempt or the next.
    - A transfer that breaks off (no connection, reset, stalled, a 5xx) is tried again after each
      of the retry delays, continuing where it stopped; the Control's cancel ends a wait at once.
    - A 4xx, a refused write (full disk) or retries used up end the transfer. After a break-off
      the partial file and its record stay for a later attempt; after anything else both go.

    Without an expected digest nothing is resumed: the digest is what makes a continued file
    trustworthy.
*/
class DownloadTransfer
{
public:
    /** Shared with the thread that may cancel: the owner's message thread. */
    struct Control
    {
        /** Ends the transfer as soon as possible: a wait between attempts, a connection attempt
            or a read in progress. Any thread. */
        void cancel();

        bool isCancelled() const noexcept { return cancelled.load(); }
        const std::atomic<bool>& cancelledFlag() const noexcept { return cancelled; }

    private:
        friend class DownloadTransfer;
        std::atomic<bool> cancelled { false };
        juce::WaitableEvent wake { true };
        juce::CriticalSection requestLock;
        HubHttpGet* request = nullptr;
    };

    struct Settings
    {
        juce::String address;               // trimmed manifest address
        juce::File partFile;
        juce::String expectedSha256;        // lower case, may be empty
        std::vector<int> retryDelaysMs;     // one entry per retry
        int stallTimeoutMs = 30000;         // connect time-out and longest stall in a body
        int bufferSize = 1 << 20;           // one block written and hashed at a time
    };

    enum class Outcome
    {
        complete,       // the whole file is in partFile; sha256 holds its digest
        cancelled,      // stopped on request; files left as they were
        brokenOff,      // the line failed and the retries are used up; the partial is kept when resumable
        refused         // not retried (4xx, unusable answer, write failure); partial removed
    };

    struct Result
    {
        Outcome outcome = Outcome::refused;
        juce::String sha256;                // lower-case hex, only when complete
        bool everConnected = false;         // some attempt reached the server
    };

    DownloadTransfer (Settings transferSettings, Control& sharedControl);
    ~DownloadTransfer();

    /** (bytes received of the file, total bytes or -1), from the calling thread. */
    std::function<void (juce::int64, juce::int64)> onProgress;

    /** Called before each wait between attempts. */
    std::function<void()> onReconnecting;

    Result run();

    /** Bytes the body reads received over the network in all attempts (for measurements). */
    juce::int64 getBytesReceived() const noexcept { return bytesReceived; }

private:
    enum class Attempt { complete, retry, restartNow, cancelled, refused };

    Attempt attempt();

    /** The request of the next attempt: a range from what is kept when it can be continued. */
    HubHttpGet::Request makeRequest (bool asksRange, const juce::String& sentValidator) const;

    /** After a body that arrived whole: the last block written and the size compared. */
    Attempt finishBody();
    std::optional<Attempt> judgeAnswer (const HubHttpGet::Answer& answer, bool asksRange,
                                        const juce::String& sentValidator);
    bool receive (const char* data, size_t size);
    bool writeBlock();
    void prepareFromDisk();
    bool openOutput (juce::int64 keepBytes);
    bool restartFromZero();
    void saveRecord();
    bool usesRanges() const;

    Settings settings;
    Control& control;
    bool resumable = false;
    bool connected = false;
    juce::int64 kept = 0, total = -1, lastRecordedAt = 0, bytesReceived = 0;
    juce::String etag, lastModified;
    std::unique_ptr<juce::FileOutputStream> out;
    bool writeFailed = false;
    std::unique_ptr<DownloadDigest> digest;
    char* block = nullptr;              // taken from the digest, being filled
    size_t blockFill = 0;               // its bytes not yet in the file (they are counted in kept)
};
