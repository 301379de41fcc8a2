#pragma once

#include "creator/CreatorProfile.h"

/**
    Keeps the one local creator profile as a single-line JSON file ("profile-v1.json") and
    validates it strictly. A stored draft that cannot be read is never overwritten: load() reports
    it through getRecoveryError(), saveDraft() then refuses, and exportDraft() still copies the
    stored bytes so the user can rescue them.

    Every operation answers false plus a machine-readable error code ("invalid_creator_profile",
    "creator_draft_recovery_required", ...) and clears the code on success.

    Message thread only: the store takes no locks.
*/
class CreatorProfileStore
{
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr juce::int64 kMaxFileBytes = 524288;

    /** Uses "profile-v1.json" in the "Creator" folder of the hub data folder. */
    CreatorProfileStore();

    /** Uses any file (tests, other locations). */
    explicit CreatorProfileStore (const juce::File& profileFile);

    /** Never fails: answers the stored profile, or the defaults when there is none or it cannot
        be used. In the latter case the recovery error is set; it is cleared first on every call. */
    CreatorProfile load() const;

    /** Stamps updatedAt, validates and writes atomically. Refuses with
        "creator_draft_recovery_required" while a stored draft cannot be read. */
    bool saveDraft (CreatorProfile profile, juce::String& error);

    /** Copies the stored file byte for byte, even when it cannot be read as a profile. */
    bool exportDraft (const juce::File& destination, juce::String& error) const;

    /** Deletes the stored file (a missing file counts as deleted) and clears the recovery error. */
    bool deleteDraft (juce::String& error);

    /** Empty unless the last load() found a stored draft it could not use. */
    const juce::String& getRecoveryError() const noexcept    { return recoveryError; }
    bool needsRecovery() const noexcept                      { return recoveryError.isNotEmpty(); }

    const juce::File& getProfileFile() const noexcept        { return profileFile; }

    /** A summary for other parts of the hub; loads the stored profile first. */
    juce::var makeStatusPayload() const;

    static bool validate (const CreatorProfile& profile, juce::String& error);
    static juce::var toVar (const CreatorProfile& profile);
    static bool fromVar (const juce::var& value, CreatorProfile& profile, juce::String& error);

    /** The default file: roaming app data/"ZEVRA Hub"/"Creator"/"profile-v1.json". */
    static juce::File getDefaultProfileFile();

    /** True for an empty path, or a local PNG or JPEG that passes the path, sniff and decode checks. */
    static bool validImagePath (const juce::String& path);

private:
    juce::Result save (CreatorProfile profile);
    juce::Result copyStoredFileTo (const juce::File& destination) const;
    static juce::Result check (const CreatorProfile& profile);
    static juce::Result readProfile (const juce::var& value, CreatorProfile& profile);

    juce::File profileFile;
    mutable juce::String recoveryError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CreatorProfileStore)
};
