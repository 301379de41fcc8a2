/*
 * Persists one creator profile as JSON and applies the same field rules when it is read and when
 * it is written. load() parses the file through readProfile(), which fills a local profile and
 * hands it over only once check() accepts it; any failure leaves the defaults and sets the mutable
 * recoveryError. save() calls load() first so an unreadable stored draft blocks the write, then
 * stamps, checks and writes atomically. copyStoredFileTo() copies the raw bytes through a
 * temporary file whether or not they parse. The public bool wrappers turn each juce::Result into
 * its error text, which is empty on success.
 */
#include "creator/CreatorProfileStore.h"
#include "creator/CreatorFileKind.h"
#include "creator/CreatorFileRules.h"
#include "creator/ImageSniffer.h"
#include "foundation/HubDataPaths.h"
#include "platform/HubPlatform.h"

#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"

#include <juce_events/juce_events.h>

namespace
{
    // These codes become the error text of every failed Result here and reach callers through the
    // error argument of the bool wrappers.
    const juce::String kInvalidProfile     { "invalid_creator_profile" };
    const juce::String kIncomplete         { "creator_profile_incomplete" };
    const juce::String kTooManyLinks       { "too_many_social_links" };
    const juce::String kInvalidLink        { "invalid_social_link" };
    const juce::String kUnsupportedSchema  { "unsupported_creator_schema" };
    const juce::String kRecoveryRequired   { "creator_draft_recovery_required" };
    const juce::String kStorageUnavailable { "creator_storage_unavailable" };
    const juce::String kSaveFailed         { "creator_save_failed" };
    const juce::String kDraftMissing       { "creator_draft_missing" };
    const juce::String kExportDestination  { "creator_export_destination_invalid" };
    const juce::String kExportFailed       { "creator_export_failed" };
    const juce::String kDeleteFailed       { "creator_delete_failed" };

    // kMaxListEntries caps secondaryRoles and genres separately; kMaxSocialLinks caps the number
    // of link keys and is checked before any single link is inspected.
    constexpr int kMaxListEntries = 16;
    constexpr int kMaxSocialLinks = 12;
    constexpr int kMaxImagePathChars = 2048;
    constexpr int kMaxUrlChars = 2048;
    constexpr int kExportBufferBytes = 16384;

    // Rejects text longer than maxChars (counted in characters, not UTF-8 bytes) or holding any
    // control character below 0x20 other than tab, so a newline or carriage return fails; an empty
    // string passes.
    bool isSafeText (const juce::String& text, int maxChars)
    {
        if (text.length() > maxChars)
            return false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c < 0x20 && c != '\t')
                return false;
        }

        return true;
    }

    // An empty list passes; otherwise there may be at most kMaxListEntries entries, none of them
    // empty, each passing isSafeText with the same limit.
    bool isSafeList (const juce::StringArray& list, int maxChars)
    {
        if (list.size() > kMaxListEntries)
            return false;

        for (const auto& entry : list)
            if (entry.isEmpty() || ! isSafeText (entry, maxChars))
                return false;

        return true;
    }

    // Requires exactly '#' followed by six hex digits in either case: "#00BCEB" passes, while
    // "#0BE" (length 4) or "00BCEB" (no '#') fails.
    bool isHexColour (const juce::String& text)
    {
        if (text.length() != 7 || text[0] != '#')
            return false;

        for (int i = 1; i < 7; ++i)
        {
            const auto c = text[i];

            if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                return false;
        }

        return true;
    }

    bool isKnownTheme (const juce::String& theme)
    {
        // Only these three names pass; the struct default "zevra-dark" is one of them, so a
        // default profile passes this rule.
        return theme == "zevra-dark" || theme == "midnight" || theme == "soft-light";
    }

    bool isHttpsUrl (const juce::String& text)
    {
        // Empty text fails here, so every stored platform needs a URL; the scheme must read
        // exactly "https" as juce::URL reports it.
        if (text.isEmpty() || text.length() > kMaxUrlChars)
            return false;

        const juce::URL url (text);
        return url.isWellFormed() && url.getScheme() == "https";
    }

    juce::StringArray toStringList (const juce::var& value)
    {
        // Turns a JSON array into trimmed strings and drops exact later duplicates; anything that
        // is not an array gives an empty list. Trimming can turn "  " into an empty entry, which
        // isSafeList then refuses.
        juce::StringArray list;

        if (const auto* array = value.getArray())
        {
            for (const auto& element : *array)
            {
                const auto text = element.toString().trim();

                if (! list.contains (text))
                    list.add (text);
            }
        }

        return list;
    }

    juce::var toArrayVar (const juce::StringArray& list)
    {
        // Writes the list as it stands, without the trimming or de-duplication that toStringList
        // applies on reading.
        juce::Array<juce::var> array;

        for (const auto& entry : list)
            array.add (entry);

        return array;
    }

}

//==============================================================================
CreatorProfileStore::CreatorProfileStore()
    : CreatorProfileStore (getDefaultProfileFile())
{
}

CreatorProfileStore::CreatorProfileStore (const juce::File& file)
    : profileFile (file)
{
}

juce::File CreatorProfileStore::getDefaultProfileFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::creatorProfileFile);
}

CreatorProfile CreatorProfileStore::load() const
{
    // recoveryError is cleared first, so afterwards it describes only this call.
    JUCE_ASSERT_MESSAGE_THREAD

    recoveryError.clear();

    // A missing file is not an error: the defaults come back with no recovery error set.
    if (! profileFile.existsAsFile())
        return {};

    const auto size = profileFile.getSize();

    // An empty file, or one over kMaxFileBytes, is marked for recovery without being parsed.
    if (size <= 0 || size > kMaxFileBytes)
    {
        recoveryError = kRecoveryRequired;
        return {};
    }

    CreatorProfile profile;

    // A parse failure or any rule that check() refuses stores readProfile's own code, for example
    // kUnsupportedSchema or kInvalidProfile, rather than kRecoveryRequired.
    if (const auto read = readProfile (HubJsonReader::parseFile (profileFile), profile); read.failed())
    {
        recoveryError = read.getErrorMessage();
        return {};
    }

    return profile;
}

bool CreatorProfileStore::saveDraft (CreatorProfile profile, juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto result = save (std::move (profile));
    // An ok Result has an empty message, so error ends up empty when the save succeeds.
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result CreatorProfileStore::save (CreatorProfile profile)
{
    // Only an existing stored file is re-read. If it cannot be used, the write is refused so the
    // unreadable draft stays on disk for exportDraft(); load() also refreshes recoveryError as it
    // does so.
    if (profileFile.existsAsFile())
    {
        load();

        if (recoveryError.isNotEmpty())
            return juce::Result::fail (kRecoveryRequired);
    }

    // The stamp is set before check(), so the written JSON always carries the time of this save.
    profile.updatedAt = juce::Time::getCurrentTime().toISO8601 (true);

    if (const auto checked = check (profile); checked.failed())
        return checked;

    const auto folder = profileFile.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return juce::Result::fail (kStorageUnavailable);

    // Some platforms let a rename replace a whole folder: never write onto anything but a file.
    if ((profileFile.exists() && ! profileFile.existsAsFile())
        || ! writeTextFileAtomically (profileFile, HubJsonWriter::toString (toVar (profile), true)))
        return juce::Result::fail (kSaveFailed);

    return juce::Result::ok();
}

bool CreatorProfileStore::exportDraft (const juce::File& destination, juce::String& error) const
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto result = copyStoredFileTo (destination);
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result CreatorProfileStore::copyStoredFileTo (const juce::File& destination) const
{
    // With no stored file there is nothing to copy, and no destination file is created.
    if (! profileFile.existsAsFile())
        return juce::Result::fail (kDraftMissing);

    // Copying the draft onto itself would replace the stored file through the temporary file, so
    // the destination must be a different path.
    if (destination == profileFile)
        return juce::Result::fail (kExportDestination);

    // A pipe in the profile's place would block the open below for good.
    const auto stored = profileFile.isSymbolicLink() ? profileFile.getLinkedTarget() : profileFile;
    const auto folder = destination.getParentDirectory();

    // The kind check follows the link target when the profile path is a link. The destination must
    // be absent or a file, and its folder must exist or be creatable.
    if (! CreatorFileKind::isRegularFile (stored)
        || (destination.exists() && ! destination.existsAsFile())
        || (! folder.isDirectory() && ! folder.createDirectory().wasOk()))
        return juce::Result::fail (kExportFailed);

    // The bytes go to a temporary file made for the destination, so an existing export is replaced
    // only once a full copy exists. The TemporaryFile destructor deletes that temporary file on
    // every return path.
    juce::TemporaryFile temp (destination);
    bool copied = false;

    {
        // The streams live in their own scope so both are closed, and the output flushed, before
        // the replace below touches the temporary file.
        juce::FileInputStream in (profileFile);
        juce::FileOutputStream out (temp.getFile(), kExportBufferBytes);

        if (in.openedOk() && out.openedOk())
        {
            const auto expected = in.getTotalLength();
            const auto written = out.writeFromInputStream (in, -1);
            out.flush();
            // The copy counts only if the written count matches the input's total length, the
            // input is at its end and the output reports no error: a 300-byte draft must give
            // expected 300 and written 300.
            copied = written == expected && in.isExhausted() && out.getStatus().wasOk();
        }
    }

    if (! copied || ! HubPlatform::replaceFileDurably (temp.getFile(), temp.getTargetFile()))
        return juce::Result::fail (kExportFailed);

    return juce::Result::ok();
}

bool CreatorProfileStore::deleteDraft (juce::String& error)
{
    JUCE_ASSERT_MESSAGE_THREAD

    error.clear();

    // A missing file counts as deleted; a failed delete returns before recoveryError is cleared,
    // so the recovery state stays.
    if (profileFile.existsAsFile() && ! profileFile.deleteFile())
    {
        error = kDeleteFailed;
        return false;
    }

    recoveryError.clear();
    return true;
}

juce::var CreatorProfileStore::makeStatusPayload() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto profile = load();

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("schemaVersion", kSchemaVersion);
    // configured follows only a non-empty display name, whether or not the profile is completed.
    payload->setProperty ("configured", profile.displayName.isNotEmpty());
    payload->setProperty ("completed", profile.completed);
    payload->setProperty ("status", profile.completed ? "complete" : "draft");
    payload->setProperty ("displayName", profile.displayName);
    payload->setProperty ("primaryRole", profile.primaryRole);
    payload->setProperty ("updatedAt", profile.updatedAt);
    // Always false here, whatever the stored profile holds.
    payload->setProperty ("serviceAvailable", false);
    payload->setProperty ("websitePreview", profile.localWebsitePreviewRequested ? "local-draft" : "not-requested");
    payload->setProperty ("recoveryRequired", recoveryError.isNotEmpty());
    return juce::var (payload);
}

//==============================================================================
bool CreatorProfileStore::validate (const CreatorProfile& profile, juce::String& error)
{
    // A static wrapper over check(); it still touches the disk, because the image paths are
    // checked against real files.
    const auto result = check (profile);
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result CreatorProfileStore::check (const CreatorProfile& profile)
{
    // currentStep must be 0 to 9. Text limits are in characters, so an 81-character displayName
    // fails. The image paths are probed on disk on every call.
    const auto fieldsValid = profile.currentStep >= 0 && profile.currentStep <= 9
                          && isSafeText (profile.displayName, 80)
                          && isSafeText (profile.primaryRole, 48)
                          && isSafeList (profile.secondaryRoles, 48)
                          && isSafeList (profile.genres, 48)
                          && isSafeText (profile.styleDescription, 500)
                          && isHexColour (profile.accentColour)
                          && isKnownTheme (profile.backgroundTheme)
                          && validImagePath (profile.profileImagePath)
                          && validImagePath (profile.bannerImagePath);

    // All field rules share kInvalidProfile, so the code does not say which field failed.
    if (! fieldsValid)
        return juce::Result::fail (kInvalidProfile);

    // A draft may leave the name and role empty; a completed profile needs both to hold more than
    // whitespace.
    if (profile.completed && (profile.displayName.trim().isEmpty() || profile.primaryRole.trim().isEmpty()))
        return juce::Result::fail (kIncomplete);

    // Keys and values come back as parallel arrays, so index i pairs platform i with its URL.
    const auto& platforms = profile.socialLinks.getAllKeys();
    const auto& urls = profile.socialLinks.getAllValues();

    if (platforms.size() > kMaxSocialLinks)
        return juce::Result::fail (kTooManyLinks);

    for (int i = 0; i < platforms.size(); ++i)
    {
        // An empty platform name could not be written back as a JSON member name.
        if (platforms[i].isEmpty() || ! isSafeText (platforms[i], 32) || ! isHttpsUrl (urls[i]))
            return juce::Result::fail (kInvalidLink);
    }

    return juce::Result::ok();
}

juce::var CreatorProfileStore::toVar (const CreatorProfile& profile)
{
    auto* links = new juce::DynamicObject();
    const auto& platforms = profile.socialLinks.getAllKeys();
    const auto& urls = profile.socialLinks.getAllValues();

    // A link with an empty platform is skipped because it cannot become a member name. check()
    // already refuses such links, so a checked profile loses nothing here.
    for (int i = 0; i < platforms.size(); ++i)
        if (platforms[i].isNotEmpty())
            links->setProperty (platforms[i], urls[i]);

    auto* object = new juce::DynamicObject();
    // schemaVersion is written with every profile so that readProfile() can refuse any other
    // version.
    object->setProperty ("schemaVersion", kSchemaVersion);
    object->setProperty ("currentStep", profile.currentStep);
    object->setProperty ("completed", profile.completed);
    object->setProperty ("displayName", profile.displayName);
    object->setProperty ("primaryRole", profile.primaryRole);
    object->setProperty ("secondaryRoles", toArrayVar (profile.secondaryRoles));
    object->setProperty ("genres", toArrayVar (profile.genres));
    object->setProperty ("styleDescription", profile.styleDescription);
    object->setProperty ("accentColour", profile.accentColour);
    object->setProperty ("backgroundTheme", profile.backgroundTheme);
    object->setProperty ("profileImagePath", profile.profileImagePath);
    object->setProperty ("bannerImagePath", profile.bannerImagePath);
    object->setProperty ("socialLinks", juce::var (links));
    object->setProperty ("localWebsitePreviewRequested", profile.localWebsitePreviewRequested);
    object->setProperty ("updatedAt", profile.updatedAt);
    return juce::var (object);
}

bool CreatorProfileStore::fromVar (const juce::var& value, CreatorProfile& profile, juce::String& error)
{
    // profile is left untouched when the read fails.
    const auto result = readProfile (value, profile);
    error = result.getErrorMessage();
    return result.wasOk();
}

juce::Result CreatorProfileStore::readProfile (const juce::var& value, CreatorProfile& profile)
{
    // toInt yields an optional (see value_or below). An empty one compares unequal to
    // kSchemaVersion, so a missing or non-numeric schemaVersion fails just like a wrong one.
    if (! HubJsonReader::isObject (value) || HubJsonReader::toInt (value.getProperty ("schemaVersion", {})) != kSchemaVersion)
        return juce::Result::fail (kUnsupportedSchema);

    // The profile is built in a local copy and assigned only after check() passes, so a failed
    // read never half-fills the caller's profile.
    CreatorProfile read;
    // A missing currentStep becomes -1, which check() refuses, so this member is in effect
    // required.
    read.currentStep                  = HubJsonReader::toInt (value.getProperty ("currentStep", {})).value_or (-1);
    // A missing boolean converts from a void var to false.
    read.completed                    = (bool) value.getProperty ("completed", {});
    read.displayName                  = value.getProperty ("displayName", {}).toString();
    read.primaryRole                  = value.getProperty ("primaryRole", {}).toString();
    read.secondaryRoles               = toStringList (value.getProperty ("secondaryRoles", {}));
    read.genres                       = toStringList (value.getProperty ("genres", {}));
    read.styleDescription             = value.getProperty ("styleDescription", {}).toString();
    // A missing accentColour or backgroundTheme reads as empty text and fails check(); the struct
    // defaults do not apply to stored files.
    read.accentColour                 = value.getProperty ("accentColour", {}).toString();
    read.backgroundTheme              = value.getProperty ("backgroundTheme", {}).toString();
    read.profileImagePath             = value.getProperty ("profileImagePath", {}).toString();
    read.bannerImagePath              = value.getProperty ("bannerImagePath", {}).toString();
    read.localWebsitePreviewRequested = (bool) value.getProperty ("localWebsitePreviewRequested", {});
    read.updatedAt                    = value.getProperty ("updatedAt", {}).toString();

    const auto links = value.getProperty ("socialLinks", {});

    // A socialLinks value that is not an object gives no links. Each member's value is turned into
    // text, and set() on the case-ignoring StringPairArray keeps one entry per platform name
    // regardless of case.
    if (HubJsonReader::isObject (links))
        if (auto* object = links.getDynamicObject())
            for (const auto& member : object->getProperties())
                read.socialLinks.set (member.name.toString(), member.value.toString());

    if (const auto checked = check (read); checked.failed())
        return checked;

    profile = read;
    return juce::Result::ok();
}

//==============================================================================
bool CreatorProfileStore::validImagePath (const juce::String& path)
{
    // An empty path means no image and passes.
    if (path.isEmpty())
        return true;

    // The limit counts characters, up to kMaxImagePathChars, and the path must be absolute in the
    // strict sense of isAbsolutePathText.
    if (path.length() > kMaxImagePathChars || ! creatorFiles::isAbsolutePathText (path))
        return false;

    const juce::File file (path);

    // A link, pipe or device is refused before any size read or open, and no folder above the file
    // may be a link.
    if (! CreatorFileKind::isRegularFile (file) || ! creatorFiles::hasNoLinkInAncestry (file))
        return false;

    const auto size = file.getSize();

    // The size must fall within ImageSniffer's limit; a zero-byte file fails here before any
    // sniffing.
    if (size < 1 || size > ImageSniffer::kMaxFileBytes)
        return false;

    const auto extension = file.getFileExtension().toLowerCase();

    // The extension is compared in lower case, so "Cover.JPG" passes. The content is then checked
    // by ImageSniffer, using the size already read.
    if (extension != ".png" && extension != ".jpg" && extension != ".jpeg")
        return false;

    return ImageSniffer::checkImageFile (file, size);
}
