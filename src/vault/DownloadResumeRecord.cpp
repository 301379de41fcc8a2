/*
 * A JSON record beside a ".part" file holds the source address, the expected digest, a validator
 * and byte counts. read checks shape and values. findUsable pairs a record with an existing
 * partial file. keepsPair answers from either file whether the pair is worth keeping. discard
 * deletes both.
 */
#include "vault/DownloadResumeRecord.h"

#include "foundation/HubJsonReader.h"
#include "vault/PromotionFileOps.h"
#include "vault/VaultService.h"

#include <cstring>
#include <limits>

namespace
{
    const juce::Identifier kAddress ("address");
    const juce::Identifier kSha256 ("sha256");
    const juce::Identifier kEtag ("etag");
    const juce::Identifier kLastModified ("lastModified");
    const juce::Identifier kBytesWritten ("bytesWritten");
    const juce::Identifier kTotalBytes ("totalBytes");

    bool isLowerHexDigest (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }
}

juce::File DownloadResumeRecord::fileFor (const juce::File& partFile)
{
    // The record's name is the part file's name with kSuffix appended.
    return partFile.getSiblingFile (partFile.getFileName() + kSuffix);
}

juce::File DownloadResumeRecord::partFileFor (const juce::File& recordFile)
{
    const auto name = recordFile.getFileName();

    // Only names that end in ".part" plus the suffix map back. Anything else gives an empty File,
    // which keepsPair counts as not kept.
    if (! name.endsWith (juce::String (".part") + kSuffix))
        return {};

    return recordFile.getSiblingFile (name.dropLastCharacters ((int) strlen (kSuffix)));
}

juce::String DownloadResumeRecord::getValidator() const
{
    // The etag is preferred; lastModified is used when the etag is empty.
    return etag.isNotEmpty() ? etag : lastModified;
}

std::optional<DownloadResumeRecord> DownloadResumeRecord::read (const juce::File& recordFile)
{
    // Anything over 64 KiB is refused before parsing.
    if (! recordFile.existsAsFile() || recordFile.getSize() > 64 * 1024)
        return std::nullopt;

    const auto parsed = HubJsonReader::parseFile (recordFile);
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr || parsed.isArray())
        return std::nullopt;

    // All four text fields must be present as strings, though they may be empty.
    for (const auto& key : { kAddress, kSha256, kEtag, kLastModified })
        if (! object->getProperty (key).isString())
            return std::nullopt;

    // Only integer JSON values are accepted, bounded below by minimum. bytesWritten must be at
    // least 0 and totalBytes at least -1.
    auto wholeNumber = [object] (const juce::Identifier& key, juce::int64 minimum) -> std::optional<juce::int64>
    {
        const auto value = object->getProperty (key);

        if (! (value.isInt() || value.isInt64()))
            return std::nullopt;

        return HubJsonReader::toInteger (value, minimum, std::numeric_limits<juce::int64>::max());
    };

    const auto written = wholeNumber (kBytesWritten, 0);
    const auto total = wholeNumber (kTotalBytes, -1);

    if (! written.has_value() || ! total.has_value())
        return std::nullopt;

    DownloadResumeRecord record;
    record.address = object->getProperty (kAddress).toString();
    record.sha256 = object->getProperty (kSha256).toString();
    record.etag = object->getProperty (kEtag).toString();
    record.lastModified = object->getProperty (kLastModified).toString();
    record.bytesWritten = *written;
    record.totalBytes = *total;

    // The digest must be exactly 64 lower-case hex characters. A negative total skips the size
    // check; otherwise bytesWritten may not exceed totalBytes.
    if (! isLowerHexDigest (record.sha256) || (record.totalBytes >= 0 && record.bytesWritten > record.totalBytes))
        return std::nullopt;

    return record;
}

bool DownloadResumeRecord::write (const juce::File& recordFile) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty (kAddress, address);
    object->setProperty (kSha256, sha256);
    object->setProperty (kEtag, etag);
    object->setProperty (kLastModified, lastModified);
    object->setProperty (kBytesWritten, bytesWritten);
    object->setProperty (kTotalBytes, totalBytes);

    return VaultService::writeRecordText (recordFile, juce::JSON::toString (juce::var (object), false, 15));
}

std::optional<DownloadResumeRecord> DownloadResumeRecord::findUsable (const juce::File& partFile)
{
    // A symbolic link is refused. The record must claim at least one byte, and the part file must
    // hold at least that many bytes.
    if (! partFile.existsAsFile() || partFile.isSymbolicLink())
        return std::nullopt;

    auto record = read (fileFor (partFile));

    if (! record.has_value() || record->bytesWritten <= 0 || partFile.getSize() < record->bytesWritten)
        return std::nullopt;

    return record;
}

bool DownloadResumeRecord::keepsPair (const juce::File& partOrRecord)
{
    const auto partFile = partOrRecord.getFileName().endsWith (".part") ? partOrRecord : partFileFor (partOrRecord);
    return partFile != juce::File() && findUsable (partFile).has_value();
}

bool DownloadResumeRecord::discard (const juce::File& partFile)
{
    // Both deletions are attempted even if the first fails. The result is true only when both
    // succeed.
    const auto recordGone = hubSecurity::PromotionFileOps::deleteEntry (fileFor (partFile));
    const auto partGone = hubSecurity::PromotionFileOps::deleteEntry (partFile);
    return recordGone && partGone;
}
