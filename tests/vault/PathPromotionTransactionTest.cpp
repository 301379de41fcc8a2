/*
 * Exercises PathPromotionTransaction, which moves a staged payload over a target file or folder.
 * Before the move it saves the old target as a backup and snapshots a metadata record, and it
 * writes a JSON journal at each state. After activate, either commit or rollbackInternal must
 * follow, and recoverDirectory finishes any work left on a later start. The tests route file
 * operations through the Ops seam: they observe operations with a hook, count them, or fail chosen
 * numbered operations or those matching a predicate. ScopedSeamReset and Ops::reset keep one
 * case's injected failures from leaking into the next.
 */
#include "PromotionTestSupport.h"

#include "support/TestEnvironment.h"
#include "vault/PathPromotionTransaction.h"

using hubSecurity::PathPromotionTransaction;
using namespace promotionTest;

namespace
{
    /** A Vault product folder with an old installer and record, and a downloaded new installer. */
    struct PromotionFolder : VaultProductFolder
    {
        // The flags decide whether the old installer (Setup.exe) and the old record (vault.json)
        // exist before the test starts. The staged download is created either way.
        explicit PromotionFolder (bool withTarget = true, bool withRecord = true)
            : VaultProductFolder ("promotion", withTarget, withRecord) {}

        // Tests join these names with "|" and compare the result exactly, which proves that no
        // backup, snapshot, journal or rejected copy was left behind.
        juce::StringArray names() const { return entryNames (folder); }

        juce::File findEntry (const juce::String& pattern) const
        {
            // The search is non-recursive and matches both files and directories against a
            // wildcard such as "*.rejected-recovery-*".
            const auto found = folder.findChildFiles (juce::File::findFilesAndDirectories, false, pattern);
            // An empty juce::File is returned when nothing matches, so expand then replaces {R}
            // with an empty path.
            return found.isEmpty() ? juce::File() : found.getFirst();
        }
    };

    // Expected messages embed paths that contain a random per-transaction token, so they are
    // written with placeholders and filled in after the call. For example, "{B}" becomes
    // "<folder>/Setup.exe.backup-<token>" and "{J}" becomes
    // "<folder>/.zevra-promotion-<token>.json".
    juce::String expand (juce::String text, const PathPromotionTransaction& t, const juce::File& rejected = {})
    {
        return text.replace ("{B}", t.getBackup().getFullPathName())
                   .replace ("{J}", t.getJournal().getFullPathName())
                   .replace ("{S}", t.getMetadataBackup().getFullPathName())
                   .replace ("{R}", rejected.getFullPathName());
    }

    juce::var readJournal (const juce::File& journal)
    {
        // Text that does not parse gives a void var, so a following ["state"] lookup yields an
        // empty string rather than throwing.
        return juce::JSON::parse (journal.loadFileAsString());
    }
}

TEST (PathPromotionTransaction, JournalHasKeysInOrderCrLfAndEveryStateThroughTemporarySibling)
{
    ScopedSeamReset seam;
    PromotionFolder f;
    PathPromotionTransaction t;

    juce::StringArray states, temporaryNames;

    // The hook only observes and always returns proceed. op.subject is the temporary file about to
    // replace the journal, so reading it captures each state as it is written.
    Ops::setHook ([&] (const Ops::Operation& op)
    {
        // Only journal writes are recorded, recognised by the journal prefix on the destination
        // name.
        if (op.kind == Ops::Kind::replaceWithTemporary && op.destination.getFileName().startsWith (".zevra-promotion-"))
        {
            temporaryNames.add (op.subject.getFileName());
            states.add (readJournal (op.subject)["state"].toString());
        }

        return Ops::Decision::proceed;
    });

    juce::String error;
    ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record)) << error;
    EXPECT_TRUE (error.isEmpty());

    // The token is the part of the journal name between ".zevra-promotion-" and ".json". The
    // backup and snapshot names must end with the same token.
    const auto token = t.getJournal().getFileName().fromFirstOccurrenceOf (".zevra-promotion-", false, false)
                                              .upToFirstOccurrenceOf (".json", false, false);
    EXPECT_EQ (token.length(), 32);
    EXPECT_TRUE (token.containsOnly ("0123456789abcdef")) << token;
    EXPECT_EQ (t.getJournal().getParentDirectory(), f.folder);
    EXPECT_EQ (t.getBackup(), f.folder.getChildFile ("Setup.exe.backup-" + token));
    EXPECT_EQ (t.getMetadataBackup(), f.folder.getChildFile ("vault.json.promotion-backup-" + token));
    EXPECT_TRUE (t.isActivated() && t.hadPreviousTarget() && t.hadPreviousMetadata());
    EXPECT_EQ (t.getStage(), PathPromotionTransaction::Stage::activated);

    const auto bytes = t.getJournal().loadFileAsString();
    // The comparison is byte-exact, so it fixes the key order, two-space indentation, CRLF line
    // ends and the absence of a trailing newline.
    const juce::String expected = juce::String ("{\r\n")
        + "  \"version\": 1,\r\n"
        + "  \"state\": \"activated\",\r\n"
        + "  \"staged\": " + juce::JSON::toString (f.staged.getFullPathName()) + ",\r\n"
        + "  \"target\": " + juce::JSON::toString (f.target.getFullPathName()) + ",\r\n"
        + "  \"backup\": " + juce::JSON::toString (t.getBackup().getFullPathName()) + ",\r\n"
        + "  \"hadTarget\": true,\r\n"
        + "  \"metadata\": " + juce::JSON::toString (f.record.getFullPathName()) + ",\r\n"
        + "  \"metadataBackup\": " + juce::JSON::toString (t.getMetadataBackup().getFullPathName()) + ",\r\n"
        + "  \"metadataExisted\": true\r\n"
        + "}";
    EXPECT_EQ (bytes, expected);

    juce::MemoryBlock raw;
    t.getJournal().loadFileAsData (raw);
    // At least four bytes are required before the first byte is inspected. A leading '{' rules out
    // a UTF-8 byte-order mark.
    ASSERT_GT (raw.getSize(), 3u);
    EXPECT_EQ (static_cast<const char*> (raw.getData())[0], '{') << "no byte-order mark";

    EXPECT_EQ (f.target.loadFileAsString(), "new installer");
    EXPECT_EQ (t.getBackup().loadFileAsString(), "old installer");
    EXPECT_EQ (t.getMetadataBackup().loadFileAsString(), "old record");
    EXPECT_FALSE (f.staged.exists());

    // The caller's own metadata update between activate and commit is simulated. Commit must keep
    // this new record.
    writeFile (f.record, "new record");
    // The note is seeded with "stale" to prove that a successful commit clears it.
    juce::String note = "stale";
    ASSERT_TRUE (t.commit (note));
    EXPECT_EQ (note, "");

    // The "committed" state is seen only through the hook, because commit removes the journal
    // afterwards.
    EXPECT_EQ (states.joinIntoString (","), "prepared,backup_moved,activated,committed");

    // The temporary journal keeps the journal's stem and extension, so a crash leaves something
    // the recovery still recognises as a journal.
    for (const auto& name : temporaryNames)
    {
        // Each temporary name must still match kJournalPattern, so that recovery after a crash
        // mid-write can find it.
        EXPECT_TRUE (name.matchesWildcard (PathPromotionTransaction::kJournalPattern, false)) << name;
        EXPECT_TRUE (name.startsWith (t.getJournal().getFileNameWithoutExtension())) << name;
    }

    // After commit only the new target and record remain: backup, snapshot, journal and staged
    // file are all gone.
    EXPECT_EQ (f.names().joinIntoString ("|"), "Setup.exe|vault.json");
    EXPECT_EQ (f.target.loadFileAsString(), "new installer");
    EXPECT_EQ (f.record.loadFileAsString(), "new record");
    EXPECT_FALSE (t.isActivated());
}

TEST (PathPromotionTransaction, WithoutTargetOrMetadataTheJournalSaysSoAndRollbackRemovesTheNewTarget)
{
    ScopedSeamReset seam;
    PromotionFolder f (false, false);
    PathPromotionTransaction t;
    juce::StringArray states;

    Ops::setHook ([&] (const Ops::Operation& op)
    {
        if (op.kind == Ops::Kind::replaceWithTemporary)
            states.add (readJournal (op.subject)["state"].toString());

        return Ops::Decision::proceed;
    });

    juce::String error;
    // No metadata argument is passed, so the transaction has no metadata path and no snapshot
    // path.
    ASSERT_TRUE (t.activate (f.staged, f.target, error));
    // The "backup_moved" state is journaled even though there was no target to move.
    EXPECT_EQ (states.joinIntoString (","), "prepared,backup_moved,activated");
    EXPECT_FALSE (t.hadPreviousTarget());
    EXPECT_FALSE (t.hadPreviousMetadata());
    EXPECT_EQ (t.getMetadata(), juce::File());
    EXPECT_EQ (t.getMetadataBackup(), juce::File());

    const auto journal = readJournal (t.getJournal());
    EXPECT_EQ (journal["metadata"].toString(), "");
    EXPECT_EQ (journal["metadataBackup"].toString(), "");
    EXPECT_FALSE (static_cast<bool> (journal["hadTarget"]));
    // Without a previous target no backup file is created, although a backup path still exists.
    EXPECT_FALSE (t.getBackup().exists()) << "no backup without a target";

    // A record that appears meanwhile is not the transaction's business without a metadata path.
    writeFile (f.record, "unrelated");

    juce::String report = "stale";
    // Rollback deletes the newly placed target because nothing existed there before. The staged
    // file is not recreated, which leaves only the unrelated record.
    ASSERT_TRUE (t.rollbackInternal (report));
    EXPECT_EQ (report, "");
    EXPECT_EQ (f.names().joinIntoString ("|"), "vault.json");
    EXPECT_EQ (f.record.loadFileAsString(), "unrelated");
}

TEST (PathPromotionTransaction, RollbackWithoutPreviousRecordDeletesTheNewOne)
{
    ScopedSeamReset seam;
    PromotionFolder f (true, false);
    PathPromotionTransaction t;
    juce::String error, report;

    ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record));
    EXPECT_FALSE (t.hadPreviousMetadata());
    // With a metadata path but no existing record, a snapshot path is still chosen; there is just
    // nothing to copy into it.
    EXPECT_NE (t.getMetadataBackup(), juce::File()) << "the snapshot path is named even without a record";
    writeFile (f.record, "new record");

    // Because hadPreviousMetadata is false, rollback deletes the record written after activation
    // instead of restoring a snapshot.
    ASSERT_TRUE (t.rollbackInternal (report)) << report;
    EXPECT_EQ (f.names().joinIntoString ("|"), "Setup.exe");
    EXPECT_EQ (f.target.loadFileAsString(), "old installer");
    EXPECT_FALSE (t.isActivated());
}

TEST (PathPromotionTransaction, RefusalsBeforeAnythingIsTouched)
{
    ScopedSeamReset seam;
    PromotionFolder f;
    const auto other = f.scratch / "elsewhere";
    // This copy lives in a sibling folder of the product folder and gives a staged payload whose
    // parent differs from the target's.
    writeFile (other.getChildFile ("Setup.exe.part"), "new installer");

    struct Case { const char* name; juce::File staged, target, metadata; const char* expected; };

    // The cases cover a missing staged file, a staged file in another folder, a target inside a
    // folder that does not exist, and the product folder itself passed as the target.
    const Case cases[] = {
        { "missing staged payload", f.folder.getChildFile ("nothing.part"), f.target, f.record,
          "The staged payload is missing or already active." },
        { "staged payload in another folder", other.getChildFile ("Setup.exe.part"), f.target, f.record,
          "Promotion paths are outside a trusted canonical parent." },
        { "target in a missing folder", f.staged, f.folder.getChildFile ("sub").getChildFile ("Setup.exe"), f.record,
          "Promotion paths are outside a trusted canonical parent." },
        { "target equal to its own folder's parent", f.staged, f.folder, f.record,
          "Promotion paths are outside a trusted canonical parent." },
    };

    for (const auto& c : cases)
    {
        // The seam is switched to counting before each case. The count must stay at zero, because
        // validation has to happen before any file operation.
        countOperations();
        // A fingerprint of the whole scratch tree backs up the operation count: no byte on disk
        // may change.
        const auto before = fingerprint (f.scratch.get());
        PathPromotionTransaction t;
        juce::String error;

        EXPECT_FALSE (t.activate (c.staged, c.target, error, c.metadata)) << c.name;
        EXPECT_EQ (error, c.expected) << c.name;
        EXPECT_EQ (Ops::getOperationCount(), 0) << c.name << ": nothing may be touched";
        EXPECT_EQ (fingerprint (f.scratch.get()), before) << c.name;
        EXPECT_FALSE (t.isActivated()) << c.name;
    }

    // A second activation of one transaction is refused.
    PathPromotionTransaction t;
    juce::String error;
    ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record));
    // The staged file is recreated so that the second call cannot fail merely because it is
    // missing. The refusal must come from the transaction already being active.
    writeFile (f.staged, "another download");
    EXPECT_FALSE (t.activate (f.staged, f.target, error, f.record));
    EXPECT_EQ (error, "The staged payload is missing or already active.");
}

TEST (PathPromotionTransaction, LinkedPathsAreRefused)
{
    ScopedSeamReset seam;
    PromotionFolder f;
    const auto realRecords = f.scratch / "records";
    realRecords.createDirectory();
    const auto linkedRecords = f.scratch / "linked-records";

    // The test is skipped when the file system cannot create or report symbolic links.
    if (! realRecords.createSymbolicLink (linkedRecords, true) || ! linkedRecords.isSymbolicLink())
        GTEST_SKIP() << "this file system cannot create links (Wine)";

    writeFile (realRecords.getChildFile ("installed.json"), "{}");
    const auto linkedFile = f.folder.getChildFile ("linked.json");
    realRecords.getChildFile ("installed.json").createSymbolicLink (linkedFile, true);

    // The first path reaches the record through a linked directory. The second is a link placed
    // directly in the product folder. Both are refused with the ancestry message.
    for (const auto& metadata : { linkedRecords.getChildFile ("installed.json"), linkedFile })
    {
        PathPromotionTransaction t;
        juce::String error;
        EXPECT_FALSE (t.activate (f.staged, f.target, error, metadata)) << metadata.getFullPathName();
        EXPECT_EQ (error, "Promotion metadata path has an untrusted ancestry.");
    }

    // A staged payload that is itself a link into the folder is not a trusted child.
    const auto linkedStage = f.folder.getChildFile ("Setup.exe.linked");
    // The staged path lies in the right folder by name but resolves elsewhere, so it fails the
    // canonical-parent check instead.
    f.staged.createSymbolicLink (linkedStage, true);
    PathPromotionTransaction t;
    juce::String error;
    EXPECT_FALSE (t.activate (linkedStage, f.target, error, f.record));
    EXPECT_EQ (error, "Promotion paths are outside a trusted canonical parent.");
}

// Operation order for a file payload with a target and a record:
//  1 copy record->snapshot   2/3 journal "prepared"   4 move target->backup
//  5/6 journal "backup_moved"   7 move staged->target   8/9 journal "activated"
// and in the rollback that follows a failure at 8:
//  9 move target->rejected   10 move backup->target   11 delete rejected
//  12 delete record   13 move snapshot->record   14 delete journal
TEST (PathPromotionTransaction, ActivationFailuresGiveTheirExactMessageAndLeaveTheOldState)
{
    ScopedSeamReset seam;

    // failing lists the Ops operation numbers to fail, counted as in the comment above.
    // oldStateBack says whether the old installer and record must be back in place afterwards.
    struct Case { std::set<int> failing; const char* expected; bool oldStateBack; };

    // The message depends on which combination fails. Failing only one of operations 2 or 3 still
    // reports a plain journal failure. Failing both keeps the snapshot and names it. Once
    // operation 8 fails, a further rollback failure such as 9 leaves the journal and backup in
    // place for recovery, so oldStateBack is false.
    const Case cases[] = {
        { { 1 },        "Could not snapshot the current metadata record.", true },
        { { 2 },        "Could not create the durable promotion journal.", true },
        { { 3 },        "Could not create the durable promotion journal.", true },
        { { 2, 3 },     "Could not create the promotion journal; metadata backup retained at {S}.", true },
        { { 4 },        "Could not preserve the current payload at {B}.", true },
        { { 4, 5 },     "Could not preserve the current payload at {B}. Recovery artifacts were retained.", true },
        { { 4, 6 },     "Could not preserve the current payload at {B}. Recovery artifacts were retained.", true },
        { { 5 },        "Could not journal the preserved payload. Previous payload and metadata were restored.", true },
        { { 6 },        "Could not journal the preserved payload. Previous payload and metadata were restored.", true },
        { { 7 },        "Could not activate the staged payload. Previous payload and metadata were restored.", true },
        { { 8 },        "Could not journal activated payload state. Previous payload and metadata were restored.", true },
        { { 9 },        "Could not journal activated payload state. Previous payload and metadata were restored.", true },
        { { 8, 9 },     "Could not journal activated payload state. Previous payload remains recoverable at {B}"
                        " Durable recovery journal retained at {J}", false },
        { { 8, 10 },    "Could not journal activated payload state. Previous payload remains recoverable at {B}"
                        " Durable recovery journal retained at {J}", false },
        { { 8, 10, 11 }, "Could not journal activated payload state. Rejected payload retained at {R}"
                        " Previous payload remains recoverable at {B} Durable recovery journal retained at {J}", false },
        { { 8, 12 },    "Could not journal activated payload state. Durable recovery journal retained at {J}", false },
        { { 8, 13 },    "Could not journal activated payload state. Durable recovery journal retained at {J}", false },
        { { 8, 14 },    "Could not journal activated payload state. Durable recovery journal retained at {J}", false },
    };

    for (const auto& c : cases)
    {
        // Each case gets a fresh folder, because a failed activation may leave artifacts behind.
        PromotionFolder f;
        failOperations (c.failing);
        PathPromotionTransaction t;
        juce::String error;
        // The label lists the failing numbers, such as "failing operations 8,10,11", so that a
        // failing expectation names its case.
        const auto label = "failing operations " + juce::String (juce::StringArray ([&] {
            juce::StringArray s; for (auto i : c.failing) s.add (juce::String (i)); return s; }()).joinIntoString (","));

        EXPECT_FALSE (t.activate (f.staged, f.target, error, f.record)) << label;
        // Injected failures are cleared before the checks, so reading files and searching for the
        // rejected copy run normally.
        Ops::reset();
        // {R} is filled only if a "*.rejected-recovery-*" entry exists. In the 8,10,11 case it
        // names the rejected payload that could not be deleted.
        EXPECT_EQ (error, expand (c.expected, t, f.findEntry ("*.rejected-recovery-*"))) << label;
        EXPECT_FALSE (t.isActivated()) << label;

        if (c.oldStateBack)
        {
            EXPECT_EQ (f.target.loadFileAsString(), "old installer") << label;
            EXPECT_EQ (f.record.loadFileAsString(), "old record") << label;
            const auto names = f.names().joinIntoString ("|");

            // Artifacts may stay only where the message says so; a staged download that was
            // never moved is the caller's to delete.
            if (! error.contains ("retained"))
                EXPECT_TRUE (names == "Setup.exe|vault.json" || names == "Setup.exe|Setup.exe.part|vault.json")
                    << label << ": " << names;
        }
        else
        {
            // Whenever the old state cannot be fully restored, the journal must stay so that
            // recoverDirectory can finish the job on the next start.
            EXPECT_TRUE (t.getJournal().existsAsFile()) << label << ": the journal must stay for the next start";
        }
    }
}

TEST (PathPromotionTransaction, RollbackReportsWhatCouldNotBeRestored)
{
    ScopedSeamReset seam;

    // Rollback after a successful activation: 1 move target->rejected, 2 move backup->target,
    // 3 delete rejected, 4 delete record, 5 move snapshot->record, 6 delete journal.
    struct Case { const char* name; std::set<int> failing; bool removeSnapshot; bool expectedResult; const char* expected; };

    // Failing operation 3, the delete of the rejected copy, still counts as success: the payload
    // is restored, and the report names the leftover. Failing to move the target aside, a missing
    // snapshot, or an undeletable journal makes the result false and keeps the journal.
    const Case cases[] = {
        { "everything restored", {}, false, true, "" },
        { "rejected copy stays", { 3 }, false, true, "Restored previous payload; rejected payload retained at {R}" },
        { "target cannot move aside", { 1 }, false, false,
          "Previous payload remains recoverable at {B} Durable recovery journal retained at {J}" },
        { "snapshot gone", {}, true, false, "Metadata backup missing: {S} Durable recovery journal retained at {J}" },
        { "journal cannot be deleted", { 6 }, false, false, "Durable recovery journal retained at {J}" },
    };

    for (const auto& c : cases)
    {
        PromotionFolder f;
        PathPromotionTransaction t;
        juce::String error, report;
        ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record)) << error;
        writeFile (f.record, "new record");

        // The snapshot is removed behind the transaction's back to simulate an external deletion
        // before rollback.
        if (c.removeSnapshot)
            t.getMetadataBackup().deleteFile();

        failOperations (c.failing);
        // The boolean result is checked first; the report text is compared after the seam is
        // reset.
        EXPECT_EQ (t.rollbackInternal (report), c.expectedResult) << c.name;
        Ops::reset();
        EXPECT_EQ (report, expand (c.expected, t, f.findEntry ("*.rejected-recovery-*"))) << c.name;
        EXPECT_FALSE (t.isActivated()) << c.name;

        if (c.expectedResult)
        {
            EXPECT_EQ (f.target.loadFileAsString(), "old installer") << c.name;
            EXPECT_EQ (f.record.loadFileAsString(), "old record") << c.name;
            EXPECT_FALSE (t.getJournal().exists()) << c.name;
        }
        else
        {
            EXPECT_TRUE (t.getJournal().existsAsFile()) << c.name;
            // A rollback that stops early leaves the journal at "activated", which tells recovery
            // what to undo.
            EXPECT_EQ (readJournal (t.getJournal())["state"].toString(), "activated") << c.name;
        }
    }
}

TEST (PathPromotionTransaction, CommitFailuresAndLeftoverCleanup)
{
    ScopedSeamReset seam;

    {
        // The "committed" journal cannot be written: everything goes back.
        PromotionFolder f;
        PathPromotionTransaction t;
        juce::String error, note;
        ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record));
        writeFile (f.record, "new record");

        // In commit, operation 1 is the write of the "committed" journal. Its failure makes commit
        // roll back and return false.
        failOperations ({ 1 });
        EXPECT_FALSE (t.commit (note));
        Ops::reset();
        // The expected note ends with a trailing space and must match exactly.
        EXPECT_EQ (note, "Metadata committed but durable commit journaling failed; transaction was rolled back. ");
        EXPECT_EQ (f.target.loadFileAsString(), "old installer");
        EXPECT_EQ (f.record.loadFileAsString(), "old record");
        EXPECT_EQ (f.names().joinIntoString ("|"), "Setup.exe|vault.json");
    }

    {
        // The backup cannot be deleted: still committed, the note names it, the journal stays.
        PromotionFolder f;
        PathPromotionTransaction t;
        juce::String error, note;
        ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record));
        writeFile (f.record, "new record");

        // Only the deletion of the backup is failed. The snapshot and journal deletions still run,
        // except that the journal is kept because it records the leftover.
        failWhen ([&] (const Ops::Operation& op) { return op.kind == Ops::Kind::deleteEntry && op.subject == t.getBackup(); });
        EXPECT_TRUE (t.commit (note));
        Ops::reset();
        EXPECT_EQ (note, "Promotion committed; recovery cleanup was retained at: " + t.getBackup().getFullPathName());
        // The journal stays at "committed", so a later recovery only needs to clean up instead of
        // undoing the promotion.
        EXPECT_EQ (readJournal (t.getJournal())["state"].toString(), "committed");
        EXPECT_FALSE (t.getMetadataBackup().exists());
        EXPECT_EQ (f.target.loadFileAsString(), "new installer");
        EXPECT_FALSE (t.isActivated());

        // The next start finishes the clean-up quietly.
        juce::StringArray report;
        // Run with the same folder and record, recovery deletes the backup and journal and reports
        // nothing, because the promotion itself already succeeded.
        PathPromotionTransaction::recoverDirectory (f.folder, f.record, report);
        EXPECT_EQ (report.joinIntoString ("\n"), "");
        EXPECT_EQ (f.names().joinIntoString ("|"), "Setup.exe|vault.json");
    }

    {
        // Both leftovers and the journal are listed in order; then only the journal is named.
        PromotionFolder f;
        PathPromotionTransaction t;
        juce::String error, note;
        ASSERT_TRUE (t.activate (f.staged, f.target, error, f.record));

        failWhen ([&] (const Ops::Operation& op)
        {
            // With both deletions failing, the note lists the backup first and then the snapshot,
            // separated by ", ".
            return op.kind == Ops::Kind::deleteEntry && (op.subject == t.getBackup() || op.subject == t.getMetadataBackup());
        });
        EXPECT_TRUE (t.commit (note));
        EXPECT_EQ (note, "Promotion committed; recovery cleanup was retained at: "
                         + t.getBackup().getFullPathName() + ", " + t.getMetadataBackup().getFullPathName());

        PromotionFolder g;
        PathPromotionTransaction u;
        ASSERT_TRUE (u.activate (g.staged, g.target, error, g.record));
        // A second, independent transaction fails only at deleting its own journal, so that
        // journal is the only path named in the note.
        failWhen ([&] (const Ops::Operation& op) { return op.kind == Ops::Kind::deleteEntry && op.subject == u.getJournal(); });
        EXPECT_TRUE (u.commit (note));
        EXPECT_EQ (note, "Promotion committed; recovery cleanup was retained at: " + u.getJournal().getFullPathName());
        Ops::reset();
    }

    {
        // Commit without activation changes nothing.
        PromotionFolder f;
        PathPromotionTransaction t;
        juce::String note = "untouched";
        countOperations();
        // Commit without a prior activate returns false, leaves the note untouched and performs no
        // operations.
        EXPECT_FALSE (t.commit (note));
        EXPECT_EQ (note, "untouched");
        EXPECT_EQ (Ops::getOperationCount(), 0);
    }
}

TEST (PathPromotionTransaction, FolderPayloadReplacesTheWholeFolder)
{
    ScopedSeamReset seam;
    ScopedTempFolder scratch ("products");
    const auto root = scratch / "Products";
    const auto target = root.getChildFile ("zevra-daw");
    // The staged folder is a sibling of the target in the same parent, as the canonical-parent
    // check requires.
    const auto staged = root.getChildFile ("zevra-daw.installing-1234");
    // The record lives in a different directory from the target, so the snapshot location can be
    // checked separately.
    const auto record = (scratch / "ZEVRA Hub").getChildFile ("installed.json");

    writeFolderPayload (target, "old");
    writeFile (target.getChildFile ("only-in-old.txt"), "old");
    writeFolderPayload (staged, "new");
    writeFile (record, "old record");

    PathPromotionTransaction t;
    juce::String error, note;
    ASSERT_TRUE (t.activate (staged, target, error, record)) << error;
    // The metadata snapshot is placed beside the record, not beside the payload.
    EXPECT_EQ (t.getMetadataBackup().getParentDirectory(), record.getParentDirectory());
    writeFile (record, "new record");
    ASSERT_TRUE (t.commit (note)) << note;

    // The expected fingerprint comes from a freshly written "new" payload. Matching it proves the
    // whole folder was replaced, including removal of only-in-old.txt, rather than merged.
    const auto expected = [] { ScopedTempFolder f ("expected"); writeFolderPayload (f / "x", "new"); return fingerprint (f / "x"); }();
    EXPECT_EQ (fingerprint (target), expected);
    // No backup, staged folder or journal remains beside the target after commit.
    EXPECT_EQ (entryNames (root).joinIntoString ("|"), "zevra-daw");
    EXPECT_EQ (entryNames (record.getParentDirectory()).joinIntoString ("|"), "installed.json");
}
