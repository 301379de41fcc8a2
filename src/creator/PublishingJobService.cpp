/*
 * Validates a creator's JSON request for a local publish draft, stores it as one JSON file per job
 * id in a drafts folder, and counts, exports and deletes those files. enqueueLocalDraft runs
 * readRequest, checkMembers, checkFiles, makeDraft and storeDraft in that order, each only when
 * the step before succeeded, so the first failing step's code is the one reported.
 * enqueueLocalDraft, getDraftCount, exportDraft and deleteDraft each hold the service's lock for
 * their whole run. Job ids pass validJobId before they become file names.
 */
#include "creator/PublishingJobService.h"
#include "creator/CreatorFileRules.h"
#include "creator/ImageSniffer.h"
#include "creator/WavHeaderReader.h"

#include "foundation/HubDataPaths.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // These texts are the machine-readable codes callers receive in LocalDraftResult::error or in
    // the error argument of exportDraft and deleteDraft.
    const juce::String kPayloadSize        { "payload_size" };
    const juce::String kUnsupportedSchema  { "unsupported_schema" };
    const juce::String kInvalidMetadata    { "invalid_metadata" };
    const juce::String kInvalidTags        { "invalid_tags" };
    const juce::String kInvalidSourceWav   { "invalid_source_wav" };
    const juce::String kPreviewOutOfRange  { "preview_out_of_range" };
    const juce::String kInvalidCoverArt    { "invalid_cover_art" };
    const juce::String kStorageUnavailable { "storage_unavailable" };
    const juce::String kRecoveryRequired   { "draft_recovery_required" };
    const juce::String kJobIdConflict      { "job_id_conflict" };
    const juce::String kSaveFailed         { "draft_save_failed" };
    const juce::String kInvalidJobId       { "invalid_job_id" };
    const juce::String kDraftMissing       { "draft_missing" };
    const juce::String kExportFailed       { "draft_export_failed" };
    const juce::String kDeleteFailed       { "draft_delete_failed" };

    // 64 GiB, the largest source WAV accepted.
    constexpr juce::int64 kMaxSourceBytes = 68719476736LL;
    constexpr int kMaxTags = 16;


    // A number held as a double fails, even with no fraction.
    bool isInteger (const juce::var& value)
    {
        return value.isInt() || value.isInt64();
    }

    /** Tabs, line feeds and carriage returns are allowed; other control characters are not. */
    bool isDraftText (const juce::String& text, int maxChars)
    {
        // The limit counts characters, not UTF-8 bytes.
        if (text.length() > maxChars)
            return false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
        }

        return true;
    }

    bool isDraftTextMember (const juce::var& value, int maxChars, bool mustBeNonBlank)
    {
        if (! value.isString())
            return false;

        const auto text = value.toString();
        // With mustBeNonBlank, text of only whitespace is refused, such as a title of three
        // spaces.
        return isDraftText (text, maxChars) && ! (mustBeNonBlank && text.trim().isEmpty());
    }

    bool isHttpsUrlOrEmpty (const juce::String& text)
    {
        if (text.isEmpty())
            return true;

        if (text.length() > 2048)
            return false;

        const juce::URL url (text);
        // Only the https scheme passes, so an http link is refused.
        return url.isWellFormed() && url.getScheme() == "https";
    }

    bool isValidMetadata (const juce::var& request)
    {
        const auto jobId           = request["jobId"];
        const auto title           = request["title"];
        const auto description     = request["description"];
        const auto genre           = request["genre"];
        const auto previewStart    = request["previewStartSeconds"];
        const auto previewDuration = request["previewDurationSeconds"];
        const auto visibility      = request["visibility"];
        const auto rightsConfirmed = request["rightsConfirmed"];
        const auto origin          = request["origin"];
        const auto confirmedAt     = request["rightsConfirmedAt"];

        // Every type is checked before any value is used, so the casts below never meet a string
        // or a missing member.
        const auto typesValid = jobId.isString() && title.isString() && description.isString() && genre.isString()
                             && isInteger (previewStart) && isInteger (previewDuration)
                             && visibility.isString() && rightsConfirmed.isBool() && origin.isString()
                             && confirmedAt.isString();

        if (! typesValid)
            return false;

        // Checking jobId here is what lets storeDraft use it as a file name later.
        if (! PublishingJobService::validJobId (jobId.toString())
            || ! isDraftTextMember (title, 160, true)
            || ! isDraftTextMember (description, 4000, false)
            || ! isDraftTextMember (genre, 64, false))
            return false;

        const auto start = (juce::int64) previewStart;
        const auto duration = (juce::int64) previewDuration;

        // Start 0 with duration 45 is refused; start 120 with duration 60 passes here, and
        // checkFiles compares its end of 180 with the WAV length.
        if (start < 0 || (duration != 30 && duration != 60 && duration != 90))
            return false;

        if (visibility.toString() != "private" || ! (bool) rightsConfirmed
            || origin.toString() != "zevra-daw-render-complete")
            return false;

        const auto confirmedText = confirmedAt.toString();

        // Text that does not parse to a time after the epoch is refused.
        if (confirmedText.length() > 64 || juce::Time::fromISO8601 (confirmedText).toMilliseconds() <= 0)
            return false;

        return isHttpsUrlOrEmpty (request["fullReleaseUrl"].toString());
    }

    bool isValidTags (const juce::var& tags)
    {
        const auto* array = tags.getArray();

        // A missing or non-array member yields no array; an empty array is allowed.
        if (array == nullptr || array->size() > kMaxTags)
            return false;

        for (const auto& tag : *array)
            if (! isDraftTextMember (tag, 48, true))
                return false;

        return true;
    }

    bool isValidCoverArt (const juce::String& pathText, juce::File& cover)
    {
        cover = creatorFiles::canonicalRegularFile (pathText, { ".png", ".jpg", ".jpeg" }, ImageSniffer::kMaxFileBytes);
        // canonicalRegularFile refuses by returning a default File; an accepted cover then goes
        // through every ImageSniffer stage.
        return cover != juce::File() && ImageSniffer::checkImageFile (cover, cover.getSize());
    }

    juce::String hashOf (const juce::var& draft)
    {
        // Identical requests, with members in the same order, give the same hash, which storeDraft
        // uses to recognise a replay.
        const auto text = HubJsonWriter::toString (draft, false);
        return juce::SHA256 (text.toUTF8()).toHexString();
    }

    /** The size, the JSON and the schema of the request text. */
    juce::Result readRequest (const juce::String& requestJson, juce::var& request)
    {
        const auto requestBytes = (juce::int64) requestJson.getNumBytesAsUTF8();

        // Zero bytes means an empty request text.
        if (requestBytes == 0 || requestBytes > PublishingJobService::kMaxRequestBytes)
            return juce::Result::fail (kPayloadSize);

        request = HubJsonReader::parse (requestJson);
        const auto schemaVersion = request.getProperty ("schemaVersion", {});

        // A non-object, a missing schemaVersion, or one given as the string "1" all fail here.
        if (! HubJsonReader::isObject (request) || ! isInteger (schemaVersion) || (juce::int64) schemaVersion != 1)
            return juce::Result::fail (kUnsupportedSchema);

        return juce::Result::ok();
    }

    juce::Result checkMembers (const juce::var& request)
    {
        if (! isValidMetadata (request))
            return juce::Result::fail (kInvalidMetadata);

        if (! isValidTags (request["tags"]))
            return juce::Result::fail (kInvalidTags);

        return juce::Result::ok();
    }

    /** The source WAV and the optional cover, as the rules resolved them. */
    struct CheckedFiles
    {
        juce::File source, cover;
        bool hasCover = false;
    };

    /** The WAV must be long enough for the preview; a cover, when named, must be a real image. */
    juce::Result checkFiles (const juce::var& request, CheckedFiles& files)
    {
        // A missing sourcePath gives empty text, which the rules refuse with a default File.
        files.source = creatorFiles::canonicalRegularFile (request["sourcePath"].toString(), { ".wav" }, kMaxSourceBytes);

        if (files.source == juce::File())
            return juce::Result::fail (kInvalidSourceWav);

        double wavSeconds = 0.0;
        // Both members were proved integers by isValidMetadata.
        const auto previewEnd = (double) (juce::int64) request["previewStartSeconds"]
                              + (double) (juce::int64) request["previewDurationSeconds"];

        // The 0.001 s slack absorbs rounding of the WAV length: start 10 and duration 30 end at
        // 40, so a 39.9995 s file passes and a 39.99 s file fails.
        if (! WavHeaderReader::readDurationSeconds (files.source, wavSeconds) || previewEnd > wavSeconds + 0.001)
            return juce::Result::fail (kPreviewOutOfRange);

        const auto coverText = request["coverArtPath"].toString();
        // An empty or absent coverArtPath means no cover.
        files.hasCover = coverText.isNotEmpty();

        if (files.hasCover && ! isValidCoverArt (coverText, files.cover))
            return juce::Result::fail (kInvalidCoverArt);

        return juce::Result::ok();
    }

    /** The draft is the request itself: replaced members keep their place, new ones are
        appended, and the payload hash covers everything but the save time. */
    juce::var makeDraft (const juce::var& request, const CheckedFiles& files)
    {
        // readRequest proved request an object, so this pointer is not null; draft and request
        // share that object, so every edit below also changes request.
        auto* draft = request.getDynamicObject();
        const auto confirmedAt = request["rightsConfirmedAt"].toString();

        // The stored paths are the resolved ones, not the text that was sent.
        draft->setProperty ("sourcePath", files.source.getFullPathName());

        if (files.hasCover)
            draft->setProperty ("coverArtPath", files.cover.getFullPathName());

        draft->setProperty ("renderPreparationRightsAcknowledged", true);
        draft->setProperty ("renderPreparationRightsAcknowledgedAt", confirmedAt);
        draft->removeProperty ("rightsConfirmed");
        draft->removeProperty ("rightsConfirmedAt");
        draft->setProperty ("localDraftVisibility", "private");
        draft->removeProperty ("visibility");
        draft->setProperty ("status", "Draft");
        draft->setProperty ("serviceAvailable", false);
        draft->setProperty ("hubTransferConsent", false);
        draft->setProperty ("requiresFreshRightsAndVisibilityConfirmation", true);

        // Hashed before payloadHash is set, so the hash never covers itself and an identical later
        // request hashes to the same value.
        const auto payloadHash = hashOf (request);
        draft->setProperty ("payloadHash", payloadHash);
        return request;
    }
}

//==============================================================================
PublishingJobService::PublishingJobService()
    : PublishingJobService (getDefaultDraftsFolder())
{
}

PublishingJobService::PublishingJobService (const juce::File& folder)
    : draftsFolder (folder)
{
}

juce::File PublishingJobService::getDefaultDraftsFolder()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::publishDraftsFolder);
}

bool PublishingJobService::validJobId (const juce::String& jobId)
{
    // Exactly 32 lowercase hexadecimal characters; uppercase letters are refused, and so is an id
    // made only of zeros.
    if (jobId.length() != 32 || jobId.containsOnly ("0"))
        return false;

    return jobId.containsOnly ("0123456789abcdef");
}

juce::File PublishingJobService::canonicalRegularFile (const juce::String& pathText,
                                                       const juce::StringArray& lowerCaseExtensions,
                                                       juce::int64 maxBytes)
{
    return creatorFiles::canonicalRegularFile (pathText, lowerCaseExtensions, maxBytes);
}

juce::File PublishingJobService::getDraftFile (const juce::String& jobId) const
{
    // No check here, so callers must pass an id that has passed validJobId.
    return draftsFolder.getChildFile (jobId + ".json");
}

LocalDraftResult PublishingJobService::enqueueLocalDraft (const juce::String& requestJson)
{
    // Held across validation and store, so two identical requests cannot both find no file and
    // both write.
    const juce::ScopedLock scope (lock);
    LocalDraftResult result;

    juce::var request;
    auto step = readRequest (requestJson, request);

    if (step.wasOk())
    {
        // Taken before the members are checked, so that a refusal still names the job.
        result.jobId = request["jobId"].toString();
        step = checkMembers (request);
    }

    CheckedFiles files;

    if (step.wasOk())
        step = checkFiles (request, files);

    // makeDraft runs only after every check has passed, since it edits the parsed request in
    // place.
    if (step.wasOk())
        step = storeDraft (makeDraft (request, files), result.jobId, result.idempotentReplay);

    result.ok = step.wasOk();
    // A successful Result has an empty message, which gives the empty error on success.
    result.error = step.getErrorMessage();
    return result;
}

juce::Result PublishingJobService::storeDraft (const juce::var& draft, const juce::String& jobId, bool& replayed) const
{
    replayed = false;

    if (! draftsFolder.isDirectory() && ! draftsFolder.createDirectory().wasOk())
        return juce::Result::fail (kStorageUnavailable);

    const auto target = getDraftFile (jobId);

    if (target.existsAsFile())
    {
        const auto size = target.getSize();

        // A file of zero bytes or above kMaxDraftFileBytes is not parsed, and the caller gets the
        // recovery code rather than a conflict.
        if (size <= 0 || size > kMaxDraftFileBytes)
            return juce::Result::fail (kRecoveryRequired);

        const auto stored = HubJsonReader::parseFile (target);
        const auto storedHash = stored.getProperty ("payloadHash", {});

        // A stored file that does not parse, lacks the hash or holds a different one counts as
        // another payload under the same id.
        if (! HubJsonReader::isObject (stored) || ! storedHash.isString()
            || storedHash.toString() != draft["payloadHash"].toString())
            return juce::Result::fail (kJobIdConflict);

        // A replay writes nothing, so the stored savedAt stays that of the first save.
        replayed = true;
        return juce::Result::ok();
    }

    // Added after hashing, through the object shared with the request.
    draft.getDynamicObject()->setProperty ("savedAt", juce::Time::getCurrentTime().toISO8601 (true));

    // A folder under the draft's name is not replaced: some platforms let a rename swallow it.
    if (target.exists() || ! writeTextFileAtomically (target, HubJsonWriter::toString (draft, true)))
        return juce::Result::fail (kSaveFailed);

    return juce::Result::ok();
}

int PublishingJobService::getDraftCount() const
{
    const juce::ScopedLock scope (lock);

    if (! draftsFolder.isDirectory())
        return 0;

    // Counts only .json files directly inside the folder.
    return draftsFolder.getNumberOfChildFiles (juce::File::findFiles, "*.json");
}

bool PublishingJobService::exportDraft (const juce::String& jobId, const juce::File& destination, juce::String& error) const
{
    const juce::ScopedLock scope (lock);
    const auto result = copyDraftTo (jobId, destination);
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result PublishingJobService::copyDraftTo (const juce::String& jobId, const juce::File& destination) const
{
    if (! validJobId (jobId))
        return juce::Result::fail (kInvalidJobId);

    const auto draft = getDraftFile (jobId);

    if (! draft.existsAsFile())
        return juce::Result::fail (kDraftMissing);

    // Never overwrites: an existing file or folder at the destination, or a symbolic link, refuses
    // the export.
    if (destination == juce::File() || destination.exists() || destination.isSymbolicLink())
        return juce::Result::fail (kExportFailed);

    const auto folder = destination.getParentDirectory();

    // The destination's parent folder is created when missing.
    if ((! folder.isDirectory() && ! folder.createDirectory().wasOk()) || ! draft.copyFileTo (destination))
        return juce::Result::fail (kExportFailed);

    return juce::Result::ok();
}

bool PublishingJobService::deleteDraft (const juce::String& jobId, juce::String& error)
{
    const juce::ScopedLock scope (lock);
    const auto result = removeDraft (jobId);
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result PublishingJobService::removeDraft (const juce::String& jobId)
{
    if (! validJobId (jobId))
        return juce::Result::fail (kInvalidJobId);

    const auto draft = getDraftFile (jobId);

    // A draft that is already gone counts as deleted, so a repeated delete succeeds.
    if (draft.existsAsFile() && ! draft.deleteFile())
        return juce::Result::fail (kDeleteFailed);

    return juce::Result::ok();
}
