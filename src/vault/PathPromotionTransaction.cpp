/*
 * Carries out one promotion in three phases: choose the paths and snapshot the record, move the
 * current target aside to a backup, then move the staged payload into the target. It commits by
 * deleting the leftovers, or restores by undoing whatever the flags and the files on disk show was
 * done. choosePaths fixes every path once, and all later phases and both rollback halves share
 * them. hadTarget and metadataExisted decide what a rollback must put back. The journal is
 * rewritten after each move, so after a stop it names the last stage whose journal write
 * succeeded.
 */
#include "vault/PathPromotionTransaction.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "vault/PromotionFileOps.h"

namespace hubSecurity
{
namespace
{
    using Ops = PromotionFileOps;

    // The suffix is added to the whole file name. For example, target "Foo" with a marker and
    // token gives the sibling "Foo.backup-<token>" in the same folder.
    juce::File siblingWithSuffix (const juce::File& file, const juce::String& suffix)
    {
        return file.getSiblingFile (file.getFileName() + suffix);
    }
}

const char* PathPromotionTransaction::getStageName (Stage stage) noexcept
{
    switch (stage)
    {
        case Stage::prepared:       return "prepared";
        case Stage::backupMoved:    return "backup_moved";
        case Stage::activated:      return "activated";
        case Stage::committed:      return "committed";
    }

    // Reached only for a value outside the enum; it falls back to the first stage's text.
    return "prepared";
}

std::optional<PathPromotionTransaction::Stage> PathPromotionTransaction::findStage (const juce::String& name)
{
    // The comparison is exact and case-sensitive, so "Prepared" is not a stage.
    for (auto stage : { Stage::prepared, Stage::backupMoved, Stage::activated, Stage::committed })
        if (name == getStageName (stage))
            return stage;

    return std::nullopt;
}

juce::String PathPromotionTransaction::createToken()
{
    return juce::Uuid().toString().toLowerCase();
}

juce::String PathPromotionTransaction::createJournalText() const
{
    // The var takes over the reference-counted object. Every path and both flags are recorded so
    // that recovery can repeat a rollback without this object's state.
    auto* object = new juce::DynamicObject();
    object->setProperty ("version", 1);
    object->setProperty ("state", getStageName (stage));
    object->setProperty ("staged", staged.getFullPathName());
    object->setProperty ("target", target.getFullPathName());
    object->setProperty ("backup", backup.getFullPathName());
    object->setProperty ("hadTarget", hadTarget);
    object->setProperty ("metadata", metadata.getFullPathName());
    object->setProperty ("metadataBackup", metadataBackup.getFullPathName());
    object->setProperty ("metadataExisted", metadataExisted);

    return HubJsonWriter::toString (juce::var (object), false);
}

bool PathPromotionTransaction::writeJournal() const
{
    return Ops::writeTextThroughTemporary (journal, createJournalText());
}

namespace
{
    /** The paths are checked here even when the caller has just checked them: between its check
        and these moves a folder on the way may have been swapped for a link, and the moves would
        then land wherever it points. This is the last look at the disk before anything moves. */
    juce::Result checkPromotionPaths (const juce::File& stagedPayload, const juce::File& targetPath,
                                      const juce::File& metadataRecord)
    {
        // The staged payload and the target must both sit inside the target's parent, which is
        // what makes each move a rename within one trusted folder.
        const auto folder = targetPath.getParentDirectory();

        if (! folder.isDirectory()
            || ! hasTrustedAncestry (folder)
            || ! isSecureContainedPath (folder, stagedPayload, true)
            || ! isSecureContainedPath (folder, targetPath, true))
            return juce::Result::fail ("Promotion paths are outside a trusted canonical parent.");

        // An empty metadata path means there is no record, so it is not checked. An existing
        // record that is itself a link is refused as well as one with an untrusted ancestry.
        if (metadataRecord.getFullPathName().isNotEmpty()
            && (! hasTrustedAncestry (metadataRecord)
                || (metadataRecord.exists() && (metadataRecord.isSymbolicLink()
                                                || HubPlatform::isLinkOrReparsePoint (metadataRecord)))))
            return juce::Result::fail ("Promotion metadata path has an untrusted ancestry.");

        return juce::Result::ok();
    }
}

juce::Result PathPromotionTransaction::activatePayload (const juce::File& stagedPayload, const juce::File& targetPath,
                                                        const juce::File& metadataRecord)
{
    // A transaction activates only once. A second call, or a staged payload already gone, is
    // refused before any path is chosen.
    if (activated || ! stagedPayload.exists())
        return juce::Result::fail ("The staged payload is missing or already active.");

    if (const auto refused = checkPromotionPaths (stagedPayload, targetPath, metadataRecord); refused.failed())
        return refused;

    choosePaths (stagedPayload, targetPath, metadataRecord);

    if (const auto failed = snapshotAndJournal(); failed.failed())
        return failed;

    if (const auto failed = moveTargetAside(); failed.failed())
        return failed;

    return moveStagedIntoPlace();
}

void PathPromotionTransaction::choosePaths (const juce::File& stagedPayload, const juce::File& targetPath,
                                            const juce::File& metadataRecord)
{
    // With no record, metadata and metadataBackup stay empty, and restorePreviousMetadata later
    // reports success without touching anything.
    const auto hasMetadata = metadataRecord.getFullPathName().isNotEmpty();

    staged = stagedPayload;
    target = targetPath;
    metadata = hasMetadata ? metadataRecord : juce::File();
    // Taken at this moment: it decides whether moveTargetAside moves anything and what
    // restorePreviousPayload puts back.
    hadTarget = target.exists();
    metadataExisted = hasMetadata && metadata.existsAsFile();

    const auto token = createToken();
    // One token names both files. For example, target ".../Foo" gives backup
    // ".../Foo.backup-<token>" and journal ".../.zevra-promotion-<token>.json".
    backup = siblingWithSuffix (target, kBackupMarker + token);
    journal = target.getParentDirectory().getChildFile (kJournalPrefix + token + ".json");
    metadataBackup = hasMetadata ? siblingWithSuffix (metadata, kMetadataBackupMarker + token) : juce::File();
}

juce::Result PathPromotionTransaction::snapshotAndJournal()
{
    // The record is copied, not moved, so it stays in place for the caller to overwrite. It is
    // copied only when it existed as a file.
    if (metadataExisted && ! Ops::copyFile (metadata, metadataBackup))
        return juce::Result::fail ("Could not snapshot the current metadata record.");

    // Set before the first journal write so that the journal starts at "prepared".
    stage = Stage::prepared;

    if (writeJournal())
        return juce::Result::ok();

    // No journal names the snapshot, so it is removed. If removal fails, the message gives the
    // path where it remains.
    if (metadataBackup.exists())
        Ops::deleteEntry (metadataBackup);

    return juce::Result::fail (metadataBackup.exists()
                                 ? "Could not create the promotion journal; metadata backup retained at "
                                     + metadataBackup.getFullPathName() + "."
                                 : "Could not create the durable promotion journal.");
}

juce::Result PathPromotionTransaction::moveTargetAside()
{
    // Nothing has moved yet when this move fails, so there is no rollback: only the snapshot and
    // the journal are removed. With no previous target, this step only journals.
    if (hadTarget && ! Ops::moveEntry (target, backup))
    {
        auto retained = false;

        if (metadataBackup.exists() && ! Ops::deleteEntry (metadataBackup))
            retained = true;

        if (journal.exists() && ! Ops::deleteEntry (journal))
            retained = true;

        auto error = "Could not preserve the current payload at " + backup.getFullPathName() + ".";

        if (retained)
            error << " Recovery artifacts were retained.";

        return juce::Result::fail (error);
    }

    // Advanced only after the move succeeded. If this journal write fails, the rollback moves the
    // backup back into the target.
    stage = Stage::backupMoved;

    if (! writeJournal())
        return failWithRollback ("Could not journal the preserved payload.");

    return juce::Result::ok();
}

juce::Result PathPromotionTransaction::moveStagedIntoPlace()
{
    // A failure here still has the backup in place, and failWithRollback returns it to the target.
    if (! Ops::moveEntry (staged, target))
        return failWithRollback ("Could not activate the staged payload.");

    activated = true;
    stage = Stage::activated;

    if (! writeJournal())
        return failWithRollback ("Could not journal activated payload state.");

    return juce::Result::ok();
}

bool PathPromotionTransaction::activate (const juce::File& stagedPayload, const juce::File& targetPath,
                                         juce::String& error, const juce::File& metadataRecord)
{
    return hubResult::toOutParameter (activatePayload (stagedPayload, targetPath, metadataRecord), error);
}

bool PathPromotionTransaction::restorePreviousPayload (juce::StringArray& messages)
{
    if (hadTarget && backup.exists())
    {
        // A fresh token keeps the rejected name apart from the backup name, so the new payload can
        // be moved aside without clobbering anything.
        const auto rejected = siblingWithSuffix (target, kRejectedMarker + createToken());

        // The backup is left untouched when the new payload cannot be moved aside, and the message
        // names the backup.
        if (target.exists() && ! Ops::moveEntry (target, rejected))
        {
            messages.add ("Previous payload remains recoverable at " + backup.getFullPathName());
            return false;
        }

        if (Ops::moveEntry (backup, target))
        {
            if (rejected.exists() && ! Ops::deleteEntry (rejected))
                messages.add ("Restored previous payload; rejected payload retained at " + rejected.getFullPathName());

            return true;
        }

        // The backup could not return, so the new payload is put back rather than leaving the
        // target path empty. The result is still a failure.
        if (rejected.exists() && ! Ops::moveEntry (rejected, target))
            messages.add ("Rejected payload retained at " + rejected.getFullPathName());

        messages.add ("Previous payload remains recoverable at " + backup.getFullPathName());
        return false;
    }

    // The old payload was never moved away.
    if (hadTarget)
        return target.exists();

    // No previous target: whatever now sits at the target is the new payload and is deleted. When
    // it was never moved in, this is already true.
    return ! target.exists() || Ops::deleteEntry (target);
}

bool PathPromotionTransaction::restorePreviousMetadata (juce::StringArray& messages)
{
    if (metadata.getFullPathName().isEmpty())
        return true;

    // The snapshot is missing although a record existed, so the current record is kept rather than
    // deleted with nothing to replace it.
    if (metadataExisted && ! metadataBackup.exists())
    {
        messages.add ("Metadata backup missing: " + metadataBackup.getFullPathName());
        return false;
    }

    if (metadataExisted)
    {
        // The current record is deleted first, then the snapshot is moved back, which consumes it.
        if (metadata.exists() && ! Ops::deleteEntry (metadata))
            return false;

        return Ops::moveEntry (metadataBackup, metadata);
    }

    // No record existed before, so any record the caller wrote since is removed.
    return ! metadata.exists() || Ops::deleteEntry (metadata);
}

ResultWithNote PathPromotionTransaction::restorePrevious()
{
    juce::StringArray messages;
    // Both halves run even when the first fails, so the messages say what is left where for the
    // payload and the record.
    const auto payloadRestored = restorePreviousPayload (messages);
    const auto metadataRestored = restorePreviousMetadata (messages);

    // Before activation this is the unused payload. After it, the payload was already moved, so
    // this normally finds nothing.
    if (staged.exists())
        Ops::deleteEntry (staged);

    // Cleared so that a later commit is refused.
    activated = false;

    // The journal is deleted only when every piece is back. Otherwise it stays for
    // recoverDirectory.
    if (payloadRestored && metadataRestored && ! staged.exists()
        && (! journal.exists() || Ops::deleteEntry (journal)))
        return ResultWithNote::ok (messages.joinIntoString (" "));

    messages.add ("Durable recovery journal retained at " + journal.getFullPathName());
    return ResultWithNote::fail (messages.joinIntoString (" "));
}

bool PathPromotionTransaction::rollbackInternal (juce::String& report)
{
    return hubResult::toOutParameter (restorePrevious(), report);
}

juce::Result PathPromotionTransaction::failWithRollback (const juce::String& reason)
{
    const auto rollback = restorePrevious();

    if (rollback.wasOk())
        return juce::Result::fail (reason + " Previous payload and metadata were restored.");

    // For example, "Could not activate the staged payload." followed by the rollback's report of
    // what is retained where.
    return juce::Result::fail (reason + " " + rollback.result.getErrorMessage());
}

void PathPromotionTransaction::rollbackAfterFailure (const juce::String& reason, juce::String& error)
{
    error = failWithRollback (reason).getErrorMessage();
}

ResultWithNote PathPromotionTransaction::commitPayload()
{
    if (! activated)
        return ResultWithNote::fail ("The promotion is not active.");

    // From the moment this is journaled, a stop leads recovery to finish the promotion rather than
    // undo it.
    stage = Stage::committed;

    if (! writeJournal())
    {
        // The rollback also restores the snapshot over the record the caller has just written, so
        // old payload and old record return together.
        const auto rollback = restorePrevious();
        const auto report = rollback.wasOk() ? rollback.note : rollback.result.getErrorMessage();
        return ResultWithNote::fail ("Metadata committed but durable commit journaling failed; transaction was rolled back. " + report);
    }

    // Cleared before the cleanup so that a second commit is refused.
    activated = false;

    juce::StringArray retained;

    // The backup, the snapshot and any staged leftover are removed. Each one that cannot be
    // removed is listed, and the commit still stands.
    for (const auto& leftover : { backup, metadataBackup, staged })
        if (leftover.exists() && ! Ops::deleteEntry (leftover))
            retained.add (leftover.getFullPathName());

    // The journal is removed only when every leftover is gone, so a kept "committed" journal still
    // names them for the next start.
    if (retained.isEmpty() && journal.exists() && ! Ops::deleteEntry (journal))
        retained.add (journal.getFullPathName());

    if (retained.isEmpty())
        return ResultWithNote::ok();

    return ResultWithNote::ok ("Promotion committed; recovery cleanup was retained at: " + retained.joinIntoString (", "));
}

bool PathPromotionTransaction::commit (juce::String& note)
{
    // Not activated: nothing was done, and the note is left as it was.
    if (! activated)
        return false;

    return hubResult::toOutParameter (commitPayload(), note);
}
}
