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

    return "prepared";
}

std::optional<PathPromotionTransaction::Stage> PathPromotionTransaction::findStage (const juce::String& name)
{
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

bool PathPromotionTransaction::activate (const juce::File& stagedPayload, const juce::File& targetPath,
                                         juce::String& error, const juce::File& metadataRecord)
{
    if (activated || ! stagedPayload.exists())
    {
        error = "The staged payload is missing or already active.";
        return false;
    }

    const auto folder = targetPath.getParentDirectory();

    if (! folder.isDirectory()
        || ! hasTrustedAncestry (folder)
        || ! isSecureContainedPath (folder, stagedPayload, true)
        || ! isSecureContainedPath (folder, targetPath, true))
    {
        error = "Promotion paths are outside a trusted canonical parent.";
        return false;
    }

    const auto hasMetadata = metadataRecord.getFullPathName().isNotEmpty();

    if (hasMetadata
        && (! hasTrustedAncestry (metadataRecord)
            || (metadataRecord.exists() && (metadataRecord.isSymbolicLink()
                                            || HubPlatform::isLinkOrReparsePoint (metadataRecord)))))
    {
        error = "Promotion metadata path has an untrusted ancestry.";
        return false;
    }

    staged = stagedPayload;
    target = targetPath;
    metadata = hasMetadata ? metadataRecord : juce::File();
    hadTarget = target.exists();
    metadataExisted = hasMetadata && metadata.existsAsFile();

    const auto token = createToken();
    backup = siblingWithSuffix (target, kBackupMarker + token);
    journal = folder.getChildFile (kJournalPrefix + token + ".json");
    metadataBackup = hasMetadata ? siblingWithSuffix (metadata, kMetadataBackupMarker + token) : juce::File();

    if (metadataExisted && ! Ops::copyFile (metadata, metadataBackup))
    {
        error = "Could not snapshot the current metadata record.";
        return false;
    }

    stage = Stage::prepared;

    if (! writeJournal())
    {
        if (metadataBackup.exists())
            Ops::deleteEntry (metadataBackup);

        error = metadataBackup.exists()
                  ? "Could not create the promotion journal; metadata backup retained at "
                      + metadataBackup.getFullPathName() + "."
                  : "Could not create the durable promotion journal.";
        return false;
    }

    if (hadTarget && ! Ops::moveEntry (target, backup))
    {
        auto retained = false;

        if (metadataBackup.exists() && ! Ops::deleteEntry (metadataBackup))
            retained = true;

        if (journal.exists() && ! Ops::deleteEntry (journal))
            retained = true;

        error = "Could not preserve the current payload at " + backup.getFullPathName() + ".";

        if (retained)
            error << " Recovery artifacts were retained.";

        return false;
    }

    stage = Stage::backupMoved;

    if (! writeJournal())
    {
        rollbackAfterFailure ("Could not journal the preserved payload.", error);
        return false;
    }

    if (! Ops::moveEntry (staged, target))
    {
        rollbackAfterFailure ("Could not activate the staged payload.", error);
        return false;
    }

    activated = true;
    stage = Stage::activated;

    if (! writeJournal())
    {
        rollbackAfterFailure ("Could not journal activated payload state.", error);
        return false;
    }

    return true;
}

bool PathPromotionTransaction::rollbackInternal (juce::String& report)
{
    juce::StringArray messages;
    auto payloadRestored = true;
    auto metadataRestored = true;

    if (hadTarget && backup.exists())
    {
        const auto rejected = siblingWithSuffix (target, kRejectedMarker + createToken());

        if (target.exists() && ! Ops::moveEntry (target, rejected))
        {
            messages.add ("Previous payload remains recoverable at " + backup.getFullPathName());
            payloadRestored = false;
        }
        else if (Ops::moveEntry (backup, target))
        {
            if (rejected.exists() && ! Ops::deleteEntry (rejected))
                messages.add ("Restored previous payload; rejected payload retained at " + rejected.getFullPathName());
        }
        else
        {
            if (rejected.exists() && ! Ops::moveEntry (rejected, target))
                messages.add ("Rejected payload retained at " + rejected.getFullPathName());

            messages.add ("Previous payload remains recoverable at " + backup.getFullPathName());
            payloadRestored = false;
        }
    }
    else if (hadTarget)
    {
        // The old payload was never moved away.
        payloadRestored = target.exists();
    }
    else if (target.exists())
    {
        payloadRestored = Ops::deleteEntry (target);
    }

    if (metadata.getFullPathName().isNotEmpty())
    {
        if (metadataExisted && ! metadataBackup.exists())
        {
            messages.add ("Metadata backup missing: " + metadataBackup.getFullPathName());
            metadataRestored = false;
        }
        else if (metadataExisted)
        {
            if (metadata.exists() && ! Ops::deleteEntry (metadata))
                metadataRestored = false;
            else
                metadataRestored = Ops::moveEntry (metadataBackup, metadata);
        }
        else if (metadata.exists())
        {
            metadataRestored = Ops::deleteEntry (metadata);
        }
    }

    if (staged.exists())
        Ops::deleteEntry (staged);

    activated = false;

    if (payloadRestored && metadataRestored && ! staged.exists()
        && (! journal.exists() || Ops::deleteEntry (journal)))
    {
        report = messages.joinIntoString (" ");
        return true;
    }

    messages.add ("Durable recovery journal retained at " + journal.getFullPathName());
    report = messages.joinIntoString (" ");
    return false;
}

void PathPromotionTransaction::rollbackAfterFailure (const juce::String& reason, juce::String& error)
{
    juce::String report;

    if (rollbackInternal (report))
        error = reason + " Previous payload and metadata were restored.";
    else
        error = reason + " " + report;
}

bool PathPromotionTransaction::commit (juce::String& note)
{
    if (! activated)
        return false;

    stage = Stage::committed;

    if (! writeJournal())
    {
        juce::String report;
        rollbackInternal (report);
        note = "Metadata committed but durable commit journaling failed; transaction was rolled back. " + report;
        return false;
    }

    activated = false;
    note.clear();

    juce::StringArray retained;

    for (const auto& leftover : { backup, metadataBackup, staged })
        if (leftover.exists() && ! Ops::deleteEntry (leftover))
            retained.add (leftover.getFullPathName());

    if (retained.isEmpty() && journal.exists() && ! Ops::deleteEntry (journal))
        retained.add (journal.getFullPathName());

    if (! retained.isEmpty())
        note = "Promotion committed; recovery cleanup was retained at: " + retained.joinIntoString (", ");

    return true;
}
}
