/*
 * Runs one download into a ".part" file and reports how it ended. run() restores the bytes a
 * usable DownloadResumeRecord vouches for, hashing them once, and opens the file cut to that
 * length. It then loops over attempt(): each builds a request (with Range and If-Range once bytes
 * are kept), lets judgeAnswer accept or reject the status, and streams the body through receive()
 * into digest blocks that are written and then hashed. kept, total, the validators and the pending
 * block carry over between attempts. Control is what another thread touches: cancel() sets the
 * flag, wakes a retry wait and cancels the request attempt() registered under requestLock.
 */
#include "vault/DownloadTransfer.h"

#include "vault/DownloadDigest.h"
#include "vault/DownloadResumeRecord.h"

#include <cstring>

namespace
{
    // The record is rewritten after this many new bytes: a crash loses at most this much.
    constexpr juce::int64 kRecordEvery = 16 << 20;

    // Blocks in flight between the receiving and the hashing thread (one is being filled).
    constexpr int kDigestBlocks = 4;

    // Only these schemes get Range requests and resume records; the scheme is compared
    // lower-cased.
    bool isHttpAddress (const juce::String& address)
    {
        const auto scheme = juce::URL (address).getScheme().toLowerCase();
        return scheme == "http" || scheme == "https";
    }

    /** "bytes START-END/TOTAL" (TOTAL may be "*"): false when it is not of that form. */
    bool parseContentRange (const juce::String& header, juce::int64& start, juce::int64& end, juce::int64& length)
    {
        const auto text = header.trim();

        if (! text.startsWithIgnoreCase ("bytes "))
            return false;

        const auto range = text.substring (6).trim();
        const auto span = range.upToFirstOccurrenceOf ("/", false, false);
        const auto whole = range.fromFirstOccurrenceOf ("/", false, false);
        const auto first = span.upToFirstOccurrenceOf ("-", false, false);
        const auto last = span.fromFirstOccurrenceOf ("-", false, false);

        if (! range.contains ("/") || ! span.contains ("-") || first.isEmpty() || last.isEmpty()
            || ! first.containsOnly ("0123456789") || ! last.containsOnly ("0123456789")
            || first.length() > 18 || last.length() > 18)
            return false;

        start = first.getLargeIntValue();
        end = last.getLargeIntValue();

        if (whole == "*")
            length = -1;
        else if (whole.isNotEmpty() && whole.length() <= 18 && whole.containsOnly ("0123456789"))
            length = whole.getLargeIntValue();
        else
            return false;

        // The end must lie inside the length, so "bytes 0-1000/1000" is rejected.
        return end >= start && (length < 0 || end < length);
    }
}

void DownloadTransfer::Control::cancel()
{
    // The flag is set before the wake so a retry wait that ends sees it; the request is cancelled
    // under requestLock so it cannot be unregistered and destroyed meanwhile.
    cancelled.store (true);
    wake.signal();

    const juce::ScopedLock lock (requestLock);

    if (request != nullptr)
        request->cancel();
}

DownloadTransfer::DownloadTransfer (Settings transferSettings, Control& sharedControl)
    : settings (std::move (transferSettings)), control (sharedControl)
{
}

DownloadTransfer::~DownloadTransfer() = default;

bool DownloadTransfer::usesRanges() const
{
    return isHttpAddress (settings.address);
}

bool DownloadTransfer::openOutput (juce::int64 keepBytes)
{
    // The old stream is closed before a second one opens the same file.
    out.reset();
    out = std::make_unique<juce::FileOutputStream> (settings.partFile, 0);

    // setPosition plus truncate drops bytes past keepBytes, e.g. a 20 MiB partial with a 16 MiB
    // record is cut back to 16 MiB.
    if (! out->openedOk() || ! out->setPosition (keepBytes) || out->truncate().failed())
    {
        out.reset();
        return false;
    }

    return true;
}

// Keeps the partial file but empties it through openOutput (0), and deletes the record so no stale
// claim survives.
bool DownloadTransfer::restartFromZero()
{
    kept = 0;
    total = -1;
    lastRecordedAt = 0;
    blockFill = 0;
    etag.clear();
    lastModified.clear();
    digest->restart();
    juce::File (DownloadResumeRecord::fileFor (settings.partFile)).deleteFile();
    return openOutput (0);
}

bool DownloadTransfer::writeBlock()
{
    // Nothing pending counts as success; once a write has failed, every later call fails too.
    if (blockFill == 0 || writeFailed)
        return ! writeFailed;

    // A write the disk refuses (it is full) is not the line's fault: no retry.
    if (out == nullptr || ! out->write (block, blockFill))
    {
        writeFailed = true;
        return false;
    }

    // The digest owns the block after submit, so the next receive takes a fresh one.
    digest->submit (block, blockFill);
    block = nullptr;
    blockFill = 0;
    return true;
}

bool DownloadTransfer::receive (const char* data, size_t size)
{
    // kept also counts bytes still in the unwritten block. With 64 KiB blocks and 100 KiB arriving
    // into an empty block, 64 KiB are written and 36 KiB wait in the block.
    bytesReceived += (juce::int64) size;

    while (size > 0)
    {
        if (block == nullptr)
            block = digest->takeBlock();

        const auto n = juce::jmin (size, digest->getBlockSize() - blockFill);
        std::memcpy (block + blockFill, data, n);
        blockFill += n;
        kept += (juce::int64) n;
        data += n;
        size -= n;

        if (blockFill == digest->getBlockSize() && ! writeBlock())
            return false;
    }

    if (onProgress)
        onProgress (kept, total);

    // kRecordEvery is 16 MiB, so at most that much is lost to a crash.
    if (kept - lastRecordedAt >= kRecordEvery)
        saveRecord();

    return ! writeFailed;
}

void DownloadTransfer::saveRecord()
{
    // writeBlock first puts the pending block in the file, so the recorded kept matches the file's
    // length.
    if (! resumable || out == nullptr || ! writeBlock())
        return;

    // The record only ever claims bytes that have reached the file.
    out->flush();

    if (out->getStatus().failed())
        return;

    DownloadResumeRecord record;
    record.address = settings.address;
    record.sha256 = settings.expectedSha256;
    record.etag = etag;
    record.lastModified = lastModified;
    record.bytesWritten = kept;
    record.totalBytes = total;

    // lastRecordedAt still moves on when nothing is recorded at zero bytes.
    if (kept > 0)
        record.write (DownloadResumeRecord::fileFor (settings.partFile));

    lastRecordedAt = kept;
}

void DownloadTransfer::prepareFromDisk()
{
    // Blocks are at least 64 KiB; resuming needs both an expected digest and an HTTP address.
    digest = std::make_unique<DownloadDigest> ((size_t) juce::jmax (64 * 1024, settings.bufferSize), kDigestBlocks);
    resumable = settings.expectedSha256.isNotEmpty() && usesRanges();

    const auto record = resumable ? DownloadResumeRecord::findUsable (settings.partFile) : std::nullopt;

    if (! record.has_value() || record->sha256 != settings.expectedSha256)
        return;

    // The bytes kept from an earlier attempt are hashed once, here; everything after them is
    // hashed as it arrives.
    juce::FileInputStream in (settings.partFile);
    juce::int64 hashed = 0;

    // A cancel stops the hashing early; the short count below then drops the resume.
    while (in.openedOk() && hashed < record->bytesWritten && ! control.isCancelled())
    {
        auto* next = digest->takeBlock();
        const auto wanted = (int) juce::jmin ((juce::int64) digest->getBlockSize(), record->bytesWritten - hashed);
        const auto got = in.read (next, wanted);

        if (got <= 0)
        {
            digest->release (next);
            break;
        }

        digest->submit (next, (size_t) got);
        hashed += got;
    }

    // A partial that reads short is not trusted: kept stays 0 and openOutput (0) empties it.
    if (hashed != record->bytesWritten)
    {
        digest->restart();
        return;
    }

    kept = record->bytesWritten;
    total = record->totalBytes;
    etag = record->etag;
    lastModified = record->lastModified;
    lastRecordedAt = kept;
}

DownloadTransfer::Result DownloadTransfer::run()
{
    Result result;

    prepareFromDisk();

    // refused always discards the partial and its record; brokenOff does so only when nothing
    // resumable was kept; complete removes only the record and leaves the partial for promotion;
    // cancelled keeps both.
    auto leave = [this, &result] (Outcome outcome)
    {
        out.reset();
        result.outcome = outcome;
        result.everConnected = connected;

        if (outcome == Outcome::refused || (outcome == Outcome::brokenOff && (! resumable || kept == 0)))
            DownloadResumeRecord::discard (settings.partFile);
        else if (outcome == Outcome::complete)
            juce::File (DownloadResumeRecord::fileFor (settings.partFile)).deleteFile();

        return result;
    };

    if (control.isCancelled())
        return leave (Outcome::cancelled);

    // An output that cannot be opened at kept gets one try from zero before the run is refused.
    if (! openOutput (kept) && ! restartFromZero())
        return leave (Outcome::refused);

    size_t retries = 0;
    int restarts = 0;

    for (;;)
    {
        switch (attempt())
        {
            case Attempt::complete:
                // "" when the platform refused the algorithm: the file is then read once instead.
                result.sha256 = digest->finish();
                return leave (Outcome::complete);

            case Attempt::cancelled:
                saveRecord();
                return leave (Outcome::cancelled);

            case Attempt::refused:
                return leave (Outcome::refused);

            // At most two immediate restarts per run; the third is refused.
            case Attempt::restartNow:
                if (++restarts > 2)
                    return leave (Outcome::refused);
                break;

            // retries is never reset within a run: with delays {2000, 8000, 30000} the fourth
            // break ends as brokenOff.
            case Attempt::retry:
                saveRecord();

                if (writeFailed)
                    return leave (Outcome::refused);

                if (retries >= settings.retryDelaysMs.size())
                    return leave (Outcome::brokenOff);

                if (onReconnecting)
                    onReconnecting();

                // cancel() signals wake, so this wait ends at once.
                control.wake.wait (settings.retryDelaysMs[retries++]);

                if (control.isCancelled())
                    return leave (Outcome::cancelled);

                break;
        }
    }
}

std::optional<DownloadTransfer::Attempt> DownloadTransfer::judgeAnswer (const HubHttpGet::Answer& answer, bool asksRange,
                                                                        const juce::String& sentValidator)
{
    // Without ranges, bytes kept from an earlier attempt of this run cannot be continued.
    if (! usesRanges())
    {
        if (kept > 0 && ! restartFromZero())
            return Attempt::refused;

        total = answer.contentLength;
        return std::nullopt;
    }

    const auto status = answer.status;
    auto newEtag = answer.headers["ETag"].trim();

    if (newEtag.startsWith ("W/"))   // a weak validator cannot vouch for bytes
        newEtag.clear();

    const auto newLastModified = answer.headers["Last-Modified"].trim();
    const auto newValidator = newEtag.isNotEmpty() ? newEtag : newLastModified;

    // Server errors are retried with the kept bytes untouched.
    if (status >= 500)
        return Attempt::retry;

    // The range no longer fits the file, so the transfer starts over at once.
    if (status == 416 && asksRange)
        return restartFromZero() ? Attempt::restartNow : Attempt::refused;

    if (status == 206)
    {
        juce::int64 start = 0, end = 0, length = -1;

        if (! asksRange)
            return Attempt::refused;

        // A wrong start, a changed validator or a changed total means the kept bytes may belong to
        // another file.
        if (! parseContentRange (answer.headers["Content-Range"], start, end, length) || start != kept
            || (sentValidator.isNotEmpty() && newValidator.isNotEmpty() && newValidator != sentValidator)
            || (total >= 0 && length >= 0 && length != total))
            return restartFromZero() ? Attempt::restartNow : Attempt::refused;

        // Without a total in Content-Range it is derived: kept 1000 plus Content-Length 1000 gives
        // 2000.
        total = length >= 0 ? length : (answer.contentLength >= 0 ? kept + answer.contentLength : -1);
    }
    else if (status == 200)
    {
        // A 200 to a range request is the whole file, so the kept bytes go.
        if (kept > 0 && ! restartFromZero())
            return Attempt::refused;

        total = answer.contentLength;
    }
    else
    {
        // Any other status, such as 404, is not retried.
        return Attempt::refused;
    }

    // Validators are stored only from an accepted answer.
    etag = newEtag;
    lastModified = newLastModified;
    return std::nullopt;
}

HubHttpGet::Request DownloadTransfer::makeRequest (bool asksRange, const juce::String& sentValidator) const
{
    HubHttpGet::Request request;
    request.address = settings.address;
    // The stall time-out also bounds connecting.
    request.connectTimeoutMs = settings.stallTimeoutMs;
    request.stallTimeoutMs = settings.stallTimeoutMs;
    request.maxRedirects = 5;

    if (asksRange)
    {
        // The range is open-ended from kept; If-Range makes a changed file come back whole as 200.
        request.extraHeaders.add ("Range: bytes=" + juce::String (kept) + "-");

        if (sentValidator.isNotEmpty())
            request.extraHeaders.add ("If-Range: " + sentValidator);
    }

    return request;
}

DownloadTransfer::Attempt DownloadTransfer::finishBody()
{
    // The body ended: a short file is retried, a long one refused, and one of unknown total taken
    // as complete.
    if (! writeBlock())
        return Attempt::refused;

    out->flush();

    if (out->getStatus().failed())
        return Attempt::refused;

    if (total >= 0 && kept < total)
        return Attempt::retry;

    if (total >= 0 && kept > total)
        return Attempt::refused;

    return Attempt::complete;
}

DownloadTransfer::Attempt DownloadTransfer::attempt()
{
    const auto asksRange = resumable && kept > 0;
    const auto sentValidator = etag.isNotEmpty() ? etag : lastModified;
    const auto request = makeRequest (asksRange, sentValidator);

    HubHttpGet get;
    std::optional<Attempt> decided;

    // Returning false stops the request with decided holding the reason; an accepted answer is
    // recorded at once so its validator is kept.
    get.onAnswer = [&] (const HubHttpGet::Answer& answer)
    {
        connected = true;
        decided = judgeAnswer (answer, asksRange, sentValidator);

        if (decided.has_value())
            return false;

        saveRecord();

        if (onProgress)
            onProgress (kept, total);

        return true;
    };

    get.onBody = [this] (const char* data, size_t size) { return receive (data, size); };

    {
        // Checking the flag under the same lock as cancel() means either this sees the cancel or
        // cancel() sees the request.
        const juce::ScopedLock lock (control.requestLock);

        if (control.isCancelled())
            return Attempt::cancelled;

        control.request = &get;
    }

    // Clears the registration on every exit, before get is destroyed.
    struct Unregister
    {
        Control& c;
        ~Unregister() { const juce::ScopedLock lock (c.requestLock); c.request = nullptr; }
    } unregister { control };

    const auto ended = get.run (request);

    if (control.isCancelled() || ended.ending == HubHttpGet::Ending::cancelled)
        return Attempt::cancelled;

    if (writeFailed)
        return Attempt::refused;

    switch (ended.ending)
    {
        // A stop without a decision comes from a refused body write, so it is refused.
        case HubHttpGet::Ending::stopped:    return decided.value_or (Attempt::refused);
        case HubHttpGet::Ending::brokenOff:  return Attempt::retry;
        case HubHttpGet::Ending::cancelled:  return Attempt::cancelled;
        case HubHttpGet::Ending::complete:   break;
    }

    return finishBody();
}
