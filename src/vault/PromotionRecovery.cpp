// Start-up recovery of promotion folders: the static half of PathPromotionTransaction.

#include "foundation/HubJsonReader.h"
#include "foundation/HubSecurity.h"
#include "vault/DownloadResumeRecord.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/PromotionFileOps.h"

#include <algorithm>
#include <vector>

namespace hubSecurity
{
namespace
{
    using Ops = PromotionFileOps;
    using Transaction = PathPromotionTransaction;

    /** A journal that passed the trust and parse checks: its paths were checked once, when it
        was read, and travel on as checked paths. */
    struct ParsedJournal
    {
        juce::File file;
        std::optional<Transaction::Stage> stage;    // none when the journal names no known stage
        CheckedPath staged, target, backup;         // direct children of the recovery root
        juce::File metadata, metadataBackup;        // the approved record and its snapshot, or both empty
        bool hadTarget = false;
        bool metadataExisted = false;
    };

    /** A path read from a journal; relative texts give an empty path, which no rule accepts. */
    juce::File journalPath (const juce::String& text)
    {
        if (text.isEmpty() || ! juce::File::isAbsolutePath (text))
            return {};

        return juce::File (text);
    }

    /** Later stages rank higher; a journal without a known stage ranks below them all. */
    int stageRank (std::optional<Transaction::Stage> stage)
    {
        return stage.has_value() ? (int) *stage : -1;
    }

    /** The record paths a journal names, when they are the approved record and a snapshot beside
        it (or, without a record, no snapshot either); nothing otherwise. */
    std::optional<std::pair<juce::File, juce::File>> approvedRecordPaths (const juce::var& parsed,
                                                                          const juce::File& approvedMetadata)
    {
        const auto metadataText = parsed["metadata"].toString();
        const auto metadataBackupText = parsed["metadataBackup"].toString();

        if (metadataText.isEmpty())
        {
            // Without a record there is nothing to snapshot; a snapshot path here could only
            // point the commit clean-up at some unrelated file.
            if (metadataBackupText.isNotEmpty())
                return std::nullopt;

            return std::make_pair (juce::File(), juce::File());
        }

        const auto metadata = journalPath (metadataText);
        const auto metadataBackup = journalPath (metadataBackupText);

        if (metadata.getFullPathName().isNotEmpty()
            && metadataBackup.getFullPathName().isNotEmpty()
            && metadata == approvedMetadata
            && hasTrustedAncestry (metadata)
            && metadata.getParentDirectory() == metadataBackup.getParentDirectory()
            && hasTrustedAncestry (metadataBackup))
            return std::make_pair (metadata, metadataBackup);

        return std::nullopt;
    }

    /** The journal when every path it names stays in the approved roots; nothing otherwise. */
    std::optional<ParsedJournal> checkJournal (const juce::File& file, const juce::var& parsed,
                                               const CheckedPath& root, const juce::File& approvedMetadata)
    {
        const auto contained = [&root, &parsed] (const char* key)
        {
            return checkContainedPath (root, journalPath (parsed[key].toString()), true);
        };

        const auto target = contained ("target");
        if (! target.has_value())
            return std::nullopt;

        const auto staged = contained ("staged");
        if (! staged.has_value())
            return std::nullopt;

        const auto backup = contained ("backup");
        if (! backup.has_value())
            return std::nullopt;

        const auto record = approvedRecordPaths (parsed, approvedMetadata);
        if (! record.has_value())
            return std::nullopt;

        return ParsedJournal { file, Transaction::findStage (parsed["state"].toString()), *staged, *target, *backup,
                               record->first, record->second,
                               static_cast<bool> (parsed["hadTarget"]), static_cast<bool> (parsed["metadataExisted"]) };
    }

    bool deleteIfPresent (const juce::File& path)
    {
        return ! path.exists() || Ops::deleteEntry (path);
    }

    /** The commit got as far as its journal: only the clean-up is left. */
    bool finishCommitted (const ParsedJournal& entry, juce::StringArray& report)
    {
        auto cleaned = deleteIfPresent (entry.backup);
        cleaned = deleteIfPresent (entry.metadataBackup) && cleaned;
        cleaned = deleteIfPresent (entry.staged) && cleaned;

        if (cleaned && Ops::deleteEntry (entry.file))
            return true;

        report.add ("Promotion recovery remains actionable at " + entry.file.getFullPathName());
        return false;
    }

    /** Puts the previous payload back where the journal says it was. */
    bool undoPayload (const ParsedJournal& entry, juce::StringArray& report)
    {
        const auto& target = entry.target.getFile();
        const auto& backup = entry.backup.getFile();

        if (entry.hadTarget && backup.exists())
        {
            const auto rejected = target.getSiblingFile (target.getFileName()
                                                         + Transaction::kRejectedMarker
                                                         + Transaction::createToken());

            if (target.exists() && ! Ops::moveEntry (target, rejected))
            {
                report.add ("Previous payload remains recoverable at " + backup.getFullPathName());
                return false;
            }

            if (! Ops::moveEntry (backup, target))
            {
                if (rejected.exists() && ! Ops::moveEntry (rejected, target))
                    report.add ("Rejected payload retained at " + rejected.getFullPathName());

                report.add ("Previous payload remains recoverable at " + backup.getFullPathName());
                return false;
            }

            if (rejected.exists() && ! Ops::deleteEntry (rejected))
                report.add ("Restored previous payload; rejected payload retained at " + rejected.getFullPathName());

            return true;
        }

        if (entry.hadTarget)
            return target.exists();

        return ! target.exists() || Ops::deleteEntry (target);
    }

    /** Puts the previous record back (or removes a record that did not exist before). */
    bool undoMetadata (const ParsedJournal& entry, bool payloadAlreadyOld, juce::StringArray& report)
    {
        const auto& metadata = entry.metadata;
        const auto& metadataBackup = entry.metadataBackup;

        if (metadata.getFullPathName().isEmpty())
            return true;

        if (! entry.metadataExisted)
            return ! metadata.exists() || Ops::deleteEntry (metadata);

        // A rollback stopped between moving the snapshot back over the record and removing the
        // journal: the record is the old one again, nothing is missing.
        if (! metadataBackup.exists() && payloadAlreadyOld && metadata.existsAsFile())
            return true;

        if (! metadataBackup.exists())
        {
            report.add ("Metadata backup missing: " + metadataBackup.getFullPathName());
            return false;
        }

        if (metadata.exists() && ! Ops::deleteEntry (metadata))
            return false;

        return Ops::moveEntry (metadataBackup, metadata);
    }

    /** Finishes or undoes one journal. True when it was settled and removed. */
    bool settleJournal (const ParsedJournal& entry, juce::StringArray& report)
    {
        if (entry.stage == Transaction::Stage::committed)
            return finishCommitted (entry, report);

        // Undo, deciding by what is on disk: the state may be one step behind the files.
        // A payload that is already back in its old place means an earlier rollback got at least
        // that far; the caller only rewrites the record after the new payload was in place.
        const auto& target = entry.target.getFile();
        const auto payloadAlreadyOld = entry.hadTarget ? (! entry.backup.getFile().exists() && target.exists())
                                                       : ! target.exists();

        const auto undone = undoPayload (entry, report) && undoMetadata (entry, payloadAlreadyOld, report);
        const auto stagedGone = deleteIfPresent (entry.staged);

        if (undone && stagedGone && Ops::deleteEntry (entry.file))
            return true;

        report.add ("Promotion recovery remains actionable at " + entry.file.getFullPathName());
        return false;
    }

    /** Every journal in the root that may be acted on; the others are reported and left alone. */
    std::vector<ParsedJournal> readJournals (const CheckedPath& root, const juce::File& approvedMetadata,
                                             juce::StringArray& report)
    {
        std::vector<ParsedJournal> journals;

        for (const auto& file : root.getFile().findChildFiles (juce::File::findFiles, false, Transaction::kJournalPattern))
        {
            if (! isSecureContainedPath (root, file, true) || file.isSymbolicLink())
            {
                report.add ("Refused untrusted promotion journal: " + file.getFullPathName());
                continue;
            }

            const auto parsed = HubJsonReader::parseFile (file);

            if (! HubJsonReader::isObject (parsed))
            {
                report.add ("Invalid promotion journal retained: " + file.getFullPathName());
                continue;
            }

            if (auto entry = checkJournal (file, parsed, root, approvedMetadata))
                journals.push_back (std::move (*entry));
            else
                report.add ("Promotion journal escaped its approved roots and was retained: " + file.getFullPathName());
        }

        return journals;
    }

    /** A crash between writing a journal's temporary sibling and renaming it over the journal
        leaves two journals of one transaction (same backup path), the temporary one a step ahead.
        Only the most advanced one is settled: acting on the stale one afterwards would report a
        missing snapshot forever, or undo half of a finished commit. */
    void settleJournals (const std::vector<ParsedJournal>& journals, juce::StringArray& report)
    {
        std::vector<bool> handled (journals.size(), false);

        for (size_t i = 0; i < journals.size(); ++i)
        {
            if (handled[i])
                continue;

            std::vector<size_t> group;

            for (size_t j = i; j < journals.size(); ++j)
                if (! handled[j] && journals[j].backup == journals[i].backup)
                    group.push_back (j);

            std::stable_sort (group.begin(), group.end(), [&] (size_t a, size_t b)
            {
                return stageRank (journals[a].stage) > stageRank (journals[b].stage);
            });

            for (auto index : group)
                handled[index] = true;

            const auto settled = settleJournal (journals[group.front()], report);

            for (size_t k = 1; k < group.size(); ++k)
            {
                const auto& stale = journals[group[k]].file;

                if (! settled || ! Ops::deleteEntry (stale))
                    report.add ("Promotion recovery remains actionable at " + stale.getFullPathName());
            }
        }
    }
}

void PathPromotionTransaction::recoverDirectory (const juce::File& root, const juce::File& approvedMetadata,
                                                 juce::StringArray& report)
{
    const auto trustedRoot = checkTrustedFolder (root);

    if (! trustedRoot.has_value())
    {
        report.add ("Refused untrusted recovery root: " + root.getFullPathName());
        return;
    }

    settleJournals (readJournals (*trustedRoot, approvedMetadata, report), report);
    recoverOrphanArtifacts (root, report);
}

bool PathPromotionTransaction::recoverOrphanArtifacts (const juce::File& folder, juce::StringArray& report)
{
    auto result = true;

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        if (! isSecureContainedPath (folder, entry, true))
        {
            result = false;
            continue;
        }

        const auto name = entry.getFileName();
        const auto backupAt = name.lastIndexOf (kBackupMarker);
        const auto rejectedAt = name.lastIndexOf (".rejected-");

        if (name.startsWith (kJournalPrefix))
            continue;

        if (name.contains (kMetadataBackupMarker))
        {
            report.add ("Metadata backup without a journal was retained for review: " + entry.getFullPathName());
        }
        else if (backupAt > 0)
        {
            const auto base = folder.getChildFile (name.substring (0, backupAt));

            if (base.exists())
                report.add ("Last-good backup retained for review: " + entry.getFullPathName());
            else if (! Ops::moveEntry (entry, base))
                result = false;
        }
        else if (rejectedAt > 0)
        {
            const auto base = folder.getChildFile (name.substring (0, rejectedAt));

            if (! base.exists() ? ! Ops::moveEntry (entry, base) : ! Ops::deleteEntry (entry))
                result = false;
        }
        else if (name.endsWith (".part") || name.endsWith (juce::String (".part") + DownloadResumeRecord::kSuffix))
        {
            // A partial download is kept for a later attempt while its record vouches for it;
            // either half without the other is removed.
            if (! DownloadResumeRecord::keepsPair (entry) && ! Ops::deleteEntry (entry))
                result = false;
        }
        else if (name.contains (".installing-"))
        {
            if (! Ops::deleteEntry (entry))
                result = false;
        }
    }

    return result;
}
}
