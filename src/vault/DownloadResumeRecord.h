#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    What a partial download beside an installer's final name is, kept in a small JSON file next
    to it ("Setup.exe.part" + ".json"): the address it came from, the digest the finished file
    must have, the server's validator (a strong ETag, else Last-Modified) and the number of bytes
    that were written and flushed to the partial file. A later attempt for the same digest
    continues after those bytes; the digest of the whole file still decides whether the result
    is kept.

    The partial file may hold more bytes than the record says (a crash between a flush and the
    next record); those are cut off before the transfer continues. It never holds fewer: such a
    partial is unusable and is removed with its record.

    Plain value; the file operations rely on the file system alone (any thread).
*/
struct DownloadResumeRecord
{
    juce::String address;        // the manifest's download address
    juce::String sha256;         // lower-case expected digest
    juce::String etag;           // strong ETag as the server sent it (quotes included), or empty
    juce::String lastModified;   // Last-Modified as sent, used when there is no strong ETag
    juce::int64 bytesWritten = 0;
    juce::int64 totalBytes = -1; // the whole file's length when the server told it, else -1

    static constexpr const char* kSuffix = ".json";

    /** The record file of a partial file. */
    static juce::File fileFor (const juce::File& partFile);

    /** The partial file a record file belongs to (empty when the name does not end in ".part.json"). */
    static juce::File partFileFor (const juce::File& recordFile);

    /** The validator to send in If-Range: the ETag when there is one, else Last-Modified. */
    juce::String getValidator() const;

    /** Reads a record file; nothing when it is missing, not strict JSON or any field is invalid. */
    static std::optional<DownloadResumeRecord> read (const juce::File& recordFile);

    /** Writes the record whole (through a temporary sibling). */
    bool write (const juce::File& recordFile) const;

    /** The record of a partial file when both exist and the partial holds at least the recorded,
        non-zero byte count; nothing otherwise. */
    static std::optional<DownloadResumeRecord> findUsable (const juce::File& partFile);

    /** Start-up rule for a ".part" file or a ".part.json" record: true when the pair is usable
        and both are to be kept. */
    static bool keepsPair (const juce::File& partOrRecord);

    /** Removes a partial file and its record. True when neither is left. */
    static bool discard (const juce::File& partFile);
};
