#pragma once

#include <juce_core/juce_core.h>

#include "foundation/HubResult.h"

#include <optional>

namespace hubSecurity
{
/**
    Puts a prepared payload (a file or a folder) in the place of the current one together with a
    change to the metadata record that describes it, so that whatever fails and wherever the
    process stops, either the old payload and record or the new ones are in force.

    Use: create one per promotion, `activatePayload` (staged, target, record), write the new
    record yourself, then `commitPayload` when it was written or `restorePrevious` when it was
    not (`activate`, `commit` and `rollbackInternal` are the same with the outcome as text).
    The transaction never writes the record: it snapshots it before and restores it on rollback.

    Every step is first written to a journal ".zevra-promotion-<token>.json" in the target's
    folder; a transaction dropped half-way (or a process that stopped) leaves the journal for
    `recoverDirectory` at the next start. Nothing is done in the destructor on purpose.

    All file changes go through PromotionFileOps (failure and crash injection in tests).

    Threading: one transaction is used by one thread from start to end and takes no lock; callers
    serialise promotions within one folder. The static recovery runs on the thread constructing
    the service that owns the folder.
*/
class PathPromotionTransaction
{
public:
    static constexpr const char* kJournalPrefix         = ".zevra-promotion-";
    static constexpr const char* kJournalPattern        = ".zevra-promotion-*.json";
    static constexpr const char* kBackupMarker          = ".backup-";
    static constexpr const char* kMetadataBackupMarker  = ".promotion-backup-";
    static constexpr const char* kRejectedMarker        = ".rejected-recovery-";

    /** How far a promotion got, in order; a journal names it as text (getStageName). */
    enum class Stage { prepared, backupMoved, activated, committed };

    /** "prepared", "backup_moved", "activated" or "committed": the journal's "state". */
    static const char* getStageName (Stage stage) noexcept;

    /** The stage a journal's "state" names, or nothing for any other text. */
    static std::optional<Stage> findStage (const juce::String& name);

    /** What the promotion works on and where it keeps its copies; set by `activate`. */
    const juce::File& getStaged() const noexcept            { return staged; }
    const juce::File& getTarget() const noexcept            { return target; }
    const juce::File& getBackup() const noexcept            { return backup; }
    const juce::File& getJournal() const noexcept           { return journal; }
    const juce::File& getMetadata() const noexcept          { return metadata; }
    const juce::File& getMetadataBackup() const noexcept    { return metadataBackup; }
    Stage getStage() const noexcept                         { return stage; }
    bool hadPreviousTarget() const noexcept                 { return hadTarget; }
    bool hadPreviousMetadata() const noexcept               { return metadataExisted; }
    bool isActivated() const noexcept                       { return activated; }

    /** Moves the staged payload (an immediate sibling of the target) into the target's place.
        Ok when it is in force and the journal says "activated"; otherwise the reason (after
        undoing whatever had been done). metadata may be an empty file. */
    juce::Result activatePayload (const juce::File& stagedPayload, const juce::File& targetPath,
                                  const juce::File& metadataRecord = {});

    /** Call after the new record was written. Ok when committed, with a note naming the
        artifacts that could not be cleaned up (the next start finishes them). Refused when
        the transaction is not activated. */
    ResultWithNote commitPayload();

    /** Puts the previous payload and record back. Ok when everything is back and the journal is
        gone (the note holds what the rollback had to say); otherwise the journal is kept and the
        message says what is left where. */
    ResultWithNote restorePrevious();

    /** Rolls back and words the failure as reason + what became of the previous state. */
    juce::Result failWithRollback (const juce::String& reason);

    /** activatePayload, for callers that take the error as text; error is set only on failure. */
    bool activate (const juce::File& stagedPayload, const juce::File& targetPath,
                   juce::String& error, const juce::File& metadataRecord = {});

    /** Rewrites the journal whole from the current fields, through a temporary sibling. */
    bool writeJournal() const;

    /** commitPayload, for callers that take the note as text (left alone when not activated). */
    bool commit (juce::String& note);

    /** restorePrevious, for callers that take the report as text. */
    bool rollbackInternal (juce::String& report);

    /** failWithRollback, with its message in error. */
    void rollbackAfterFailure (const juce::String& reason, juce::String& error);

    /** The JSON text that `writeJournal` writes (multi-line, LF; written with CR LF). */
    juce::String createJournalText() const;

    //==============================================================================
    /** Settles every journal left in root (finishing committed ones, undoing the others), then
        its orphan artifacts. approvedMetadata is the only record the journals there may name.
        Appends one line per thing that needs the user's attention. */
    static void recoverDirectory (const juce::File& root, const juce::File& approvedMetadata,
                                  juce::StringArray& report);

    /** Puts back or removes artifacts without a journal (backups, rejected payloads, staging
        folders, partial downloads). True when every entry was securely contained and handled. */
    static bool recoverOrphanArtifacts (const juce::File& folder, juce::StringArray& report);

    /** A new token: 32 lower-case hexadecimal digits. */
    static juce::String createToken();

private:
    // The phases of activatePayload, in order; each answers the failure it ends with.
    void choosePaths (const juce::File& stagedPayload, const juce::File& targetPath, const juce::File& metadataRecord);
    juce::Result snapshotAndJournal();
    juce::Result moveTargetAside();
    juce::Result moveStagedIntoPlace();

    // The halves of restorePrevious; each adds what is left where to messages.
    bool restorePreviousPayload (juce::StringArray& messages);
    bool restorePreviousMetadata (juce::StringArray& messages);

    juce::File staged;
    juce::File target;
    juce::File backup;
    juce::File journal;
    juce::File metadata;
    juce::File metadataBackup;
    Stage stage = Stage::prepared;
    bool hadTarget = false;
    bool metadataExisted = false;
    bool activated = false;
};
}
