#include "vault/DownloadTransfer.h"

#include "platform/HubSha256.h"
#include "vault/DownloadResumeRecord.h"

namespace
{
    // The record is rewritten after this many new bytes: a crash loses at most this much.
    constexpr juce::int64 kRecordEvery = 16 << 20;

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

        return end >= start && (length < 0 || end < length);
    }
}

void DownloadTransfer::Control::cancel()
{
    cancelled.store (true);
    wake.signal();

    const juce::ScopedLock lock (streamLock);

    if (stream != nullptr)
        stream->cancel();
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
    out.reset();
    out = std::make_unique<juce::FileOutputStream> (settings.partFile, 0);

    if (! out->openedOk() || ! out->setPosition (keepBytes) || out->truncate().failed())
    {
        out.reset();
        return false;
    }

    return true;
}

bool DownloadTransfer::restartFromZero()
{
    kept = 0;
    total = -1;
    lastRecordedAt = 0;
    etag.clear();
    lastModified.clear();
    hasher = std::make_unique<HubSha256>();
    juce::File (DownloadResumeRecord::fileFor (settings.partFile)).deleteFile();
    return openOutput (0);
}

void DownloadTransfer::saveRecord()
{
    if (! resumable || out == nullptr)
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

    if (kept > 0)
        record.write (DownloadResumeRecord::fileFor (settings.partFile));

    lastRecordedAt = kept;
}

void DownloadTransfer::prepareFromDisk()
{
    hasher = std::make_unique<HubSha256>();
    resumable = settings.expectedSha256.isNotEmpty() && usesRanges();

    const auto record = resumable ? DownloadResumeRecord::findUsable (settings.partFile) : std::nullopt;

    if (! record.has_value() || record->sha256 != settings.expectedSha256)
        return;

    // The bytes kept from an earlier attempt are hashed once, here; everything after them is
    // hashed as it arrives.
    juce::FileInputStream in (settings.partFile);
    juce::int64 hashed = 0;

    while (in.openedOk() && hashed < record->bytesWritten && ! control.isCancelled())
    {
        const auto wanted = (int) juce::jmin ((juce::int64) settings.bufferSize, record->bytesWritten - hashed);
        const auto got = in.read (buffer.get(), wanted);

        if (got <= 0)
            break;

        hasher->update (buffer.get(), (size_t) got);

        hashed += got;
    }

    if (hashed != record->bytesWritten)
    {
        hasher = std::make_unique<HubSha256>();
        return;
    }

    kept = record->bytesWritten;
    total = record->totalBytes;
    etag = record->etag;
    lastModified = record->lastModified;
    lastRecordedAt = kept;
}

juce::String DownloadTransfer::finishDigest()
{
    juce::uint8 digest[HubSha256::digestSize];

    if (hasher == nullptr || ! hasher->finish (digest))
        return {};

    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
}

DownloadTransfer::Result DownloadTransfer::run()
{
    Result result;
    buffer.malloc ((size_t) settings.bufferSize);

    prepareFromDisk();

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

    if (! openOutput (kept) && ! restartFromZero())
        return leave (Outcome::refused);

    size_t retries = 0;
    int restarts = 0;

    for (;;)
    {
        switch (attempt())
        {
            case Attempt::complete:
                result.sha256 = finishDigest();
                return leave (Outcome::complete);

            case Attempt::cancelled:
                saveRecord();
                return leave (Outcome::cancelled);

            case Attempt::refused:
                return leave (Outcome::refused);

            case Attempt::restartNow:
                if (++restarts > 2)
                    return leave (Outcome::refused);
                break;

            case Attempt::retry:
                saveRecord();

                if (retries >= settings.retryDelaysMs.size())
                    return leave (Outcome::brokenOff);

                if (onReconnecting)
                    onReconnecting();

                control.wake.wait (settings.retryDelaysMs[retries++]);

                if (control.isCancelled())
                    return leave (Outcome::cancelled);

                break;
        }
    }
}

DownloadTransfer::Attempt DownloadTransfer::attempt()
{
    juce::WebInputStream stream (juce::URL (settings.address), false);
    stream.withConnectionTimeout (settings.stallTimeoutMs);
    stream.withNumRedirectsToFollow (5);

    const auto http = usesRanges();
    const auto asksRange = resumable && kept > 0;
    const auto sentValidator = etag.isNotEmpty() ? etag : lastModified;

    if (asksRange)
    {
        juce::String headers ("Range: bytes=" + juce::String (kept) + "-");

        if (sentValidator.isNotEmpty())
            headers << "\r\nIf-Range: " << sentValidator;

        stream.withExtraHeaders (headers);
    }

    {
        const juce::ScopedLock lock (control.streamLock);

        if (control.isCancelled())
            return Attempt::cancelled;

        control.stream = &stream;
    }

    struct Unregister
    {
        Control& c;
        ~Unregister() { const juce::ScopedLock lock (c.streamLock); c.stream = nullptr; }
    } unregister { control };

    stream.connect (nullptr);

    if (control.isCancelled())
        return Attempt::cancelled;

    const auto status = stream.getStatusCode();

    // The framework answers true even when nothing was reached: a zero status (or, off HTTP, the
    // error) tells a line that is down. An error with a status means the answer came and broke
    // off while the framework was still connecting: what it holds of the body is read below.
    if (http ? status <= 0 : stream.isError())
        return Attempt::retry;

    connected = true;

    if (http)
    {
        const auto headers = stream.getResponseHeaders();
        auto newEtag = headers["ETag"].trim();

        if (newEtag.startsWith ("W/"))   // a weak validator cannot vouch for bytes
            newEtag.clear();

        const auto newLastModified = headers["Last-Modified"].trim();
        const auto newValidator = newEtag.isNotEmpty() ? newEtag : newLastModified;

        if (status >= 500)
            return Attempt::retry;

        if (status == 416 && asksRange)
            return restartFromZero() ? Attempt::restartNow : Attempt::refused;

        if (status == 206)
        {
            juce::int64 start = 0, end = 0, length = -1;

            if (! asksRange)
                return Attempt::refused;

            if (! parseContentRange (headers["Content-Range"], start, end, length) || start != kept
                || (sentValidator.isNotEmpty() && newValidator.isNotEmpty() && newValidator != sentValidator)
                || (total >= 0 && length >= 0 && length != total))
                return restartFromZero() ? Attempt::restartNow : Attempt::refused;

            total = length >= 0 ? length : (stream.getTotalLength() >= 0 ? kept + stream.getTotalLength() : -1);
        }
        else if (status == 200)
        {
            if (kept > 0 && ! restartFromZero())
                return Attempt::refused;

            total = stream.getTotalLength();
        }
        else
        {
            return Attempt::refused;
        }

        etag = newEtag;
        lastModified = newLastModified;
    }
    else
    {
        if (kept > 0 && ! restartFromZero())
            return Attempt::refused;

        total = stream.getTotalLength();
    }

    saveRecord();

    if (onProgress)
        onProgress (kept, total);

    // The framework's read returns only when the whole request is filled: large requests keep a
    // fast line at full speed, small ones keep progress moving on a slow one. The request grows
    // while reads come back quickly and shrinks when they take long.
    auto readSize = juce::jmin (settings.bufferSize, 64 * 1024);

    for (;;)
    {
        if (control.isCancelled())
            return Attempt::cancelled;

        const auto started = juce::Time::getMillisecondCounter();
        const auto got = stream.read (buffer.get(), readSize);
        const auto took = juce::Time::getMillisecondCounter() - started;

        if (took < 50)
            readSize = juce::jmin (settings.bufferSize, readSize * 2);
        else if (took > 250)
            readSize = juce::jmax (16 * 1024, readSize / 2);

        if (got <= 0)
            break;

        // A write the disk refuses (it is full) is not the line's fault: no retry.
        if (! out->write (buffer.get(), (size_t) got))
            return Attempt::refused;

        // A hasher the platform refused leaves the digest to a read of the finished file.
        hasher->update (buffer.get(), (size_t) got);

        kept += got;
        bytesReceived += got;

        if (onProgress)
            onProgress (kept, total);

        if (kept - lastRecordedAt >= kRecordEvery)
            saveRecord();
    }

    if (control.isCancelled())
        return Attempt::cancelled;

    out->flush();

    if (out->getStatus().failed())
        return Attempt::refused;

    if (stream.isError() || (total >= 0 && kept < total))
        return Attempt::retry;

    if (total >= 0 && kept > total)
        return Attempt::refused;

    return Attempt::complete;
}
