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

    /** A journal that passed the trust and parse checks. */
    struct ParsedJournal
    {
        juce::File file;
        std::optional<Transaction::Stage> stage;    // none when the journal names no known stage
        juce::String stagedText, targetText, backupText, metadataText, metadataBackupText;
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

    bool pathsStayInApprovedRoots (const ParsedJournal& entry, const juce::File& root, const juce::File& approvedMetadata)
    {
        for (const auto* text : { &entry.targetText, &entry.stagedText, &entry.backupText })
            if (! isSecureContainedPath (root, journalPath (*text), true))
                return false;

        if (entry.metadataText.isEmpty())
        {
            // Without a record there is nothing to snapshot; a snapshot path here could only
            // point the commit clean-up at some unrelated file.
            return entry.metadataBackupText.isEmpty();
        }

        const auto metadata = journalPath (entry.metadataText);
        const auto metadataBackup = journalPath (entry.metadataBackupText);

        return metadata.getFullPathName().isNotEmpty()
            && metadataBackup.getFullPathName().isNotEmpty()
            && metadata == approvedMetadata
            && hasTrustedAncestry (metadata)
            && metadata.getParentDirectory() == metadataBackup.getParentDirectory()
            && hasTrustedAncestry (metadataBackup);
    }

    bool deleteIfPresent (const juce::File& path)
    {
        return ! path.exists() || Ops::deleteEntry (path);
    }

    /** Finishes or undoes one journal. True when it was settled and removed. */
    bool settleJournal (const ParsedJournal& entry, juce::StringArray& report)
    {
        const auto staged = journalPath (entry.stagedText);
        const auto target = journalPath (entry.targetText);
        const auto backup = journalPath (entry.backupText);
        const auto metadata = journalPath (entry.metadataText);
        const auto metadataBackup = journalPath (entry.metadataBackupText);
        const auto journalText = entry.file.getFullPathName();

        if (entry.stage == Transaction::Stage::committed)
        {
            auto cleaned = deleteIfPresent (backup);
            cleaned = deleteIfPresent (metadataBackup) && cleaned;
            cleaned = deleteIfPresent (staged) && cleaned;

            if (cleaned && Ops::deleteEntry (entry.file))
                return true;

            report.add ("Promotion recovery remains actionable at " + journalText);
            return false;
        }

        // Undo, deciding by what is on disk: the state may be one step behind the files.
        // A payload that is already back in its old place means an earlier rollback got at least
        // that far; the caller only rewrites the record after the new payload was in place.
        const auto payloadAlreadyOld = entry.hadTarget ? (! backup.exists() && target.exists())
                                                       : ! target.exists();

        auto undone = [&]
        {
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
            }
            else if (entry.hadTarget)
            {
                if (! target.exists())
                    return false;
            }
            else if (target.exists() && ! Ops::deleteEntry (target))
            {
                return false;
            }

            if (metadata.getFullPathName().isNotEmpty())
            {
                if (entry.metadataExisted)
                {
                    // A rollback stopped between moving the snapshot back over the record and
                    // removing the journal: the record is the old one again, nothing is missing.
                    if (! metadataBackup.exists() && payloadAlreadyOld && metadata.existsAsFile())
                        return true;

                    if (! metadataBackup.exists())
                    {
                        report.add ("Metadata backup missing: " + metadataBackup.getFullPathName());
                        return false;
                    }

                    if (metadata.exists() && ! Ops::deleteEntry (metadata))
                        return false;

                    if (! Ops::moveEntry (metadataBackup, metadata))
                        return false;
                }
                else if (metadata.exists() && ! Ops::deleteEntry (metadata))
                {
                    return false;
                }
            }

            return true;
        }();

        const auto stagedGone = deleteIfPresent (staged);

        if (undone && stagedGone && Ops::deleteEntry (entry.file))
            return true;

        report.add ("Promotion recovery remains actionable at " + journalText);
        return false;
    }
}

void PathPromotionTransaction::recoverDirectory (const juce::File& root, const juce::File& approvedMetadata,
                                                 juce::StringArray& report)
{
    if (! root.isDirectory() || ! hasTrustedAncestry (root))
    {
        report.add ("Refused untrusted recovery root: " + root.getFullPathName());
        return;
    }

    std::vector<ParsedJournal> journals;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, false, kJournalPattern))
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

        ParsedJournal entry;
        entry.file = file;
        entry.stage = Transaction::findStage (parsed["state"].toString());
        entry.stagedText = parsed["staged"].toString();
        entry.targetText = parsed["target"].toString();
        entry.backupText = parsed["backup"].toString();
        entry.metadataText = parsed["metadata"].toString();
        entry.metadataBackupText = parsed["metadataBackup"].toString();
        entry.hadTarget = static_cast<bool> (parsed["hadTarget"]);
        entry.metadataExisted = static_cast<bool> (parsed["metadataExisted"]);

        if (! pathsStayInApprovedRoots (entry, root, approvedMetadata))
        {
            report.add ("Promotion journal escaped its approved roots and was retained: " + file.getFullPathName());
            continue;
        }

        journals.push_back (entry);
    }

    // A crash between writing a journal's temporary sibling and renaming it over the journal
    // leaves two journals of one transaction (same backup path), the temporary one a step ahead.
    // Settle only the most advanced one: acting on the stale one afterwards would report a
    // missing snapshot forever, or undo half of a finished commit.
    std::vector<bool> handled (journals.size(), false);

    for (size_t i = 0; i < journals.size(); ++i)
    {
        if (handled[i])
            continue;

        std::vector<size_t> group;

        for (size_t j = i; j < journals.size(); ++j)
            if (! handled[j] && journals[j].backupText == journals[i].backupText)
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
