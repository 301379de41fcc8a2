/*
 * Tests the start-up recovery of PathPromotionTransaction by leaving a Vault product folder as a
 * stopped promotion would leave it and then checking what recoverDirectory reports and what ends
 * up on disk. interruptPromotion runs activate, the caller's record write and commit through the
 * Ops hook, and refuses every operation from a chosen index on. Later tests also make chosen steps
 * of the recovery fail, plant forged, unreadable or linked journals, and lay out loose artifacts
 * for recoverOrphanArtifacts. expand turns report templates into exact lines by filling in paths
 * that only the finished transaction knows. After each hook has done its work, Ops::reset is
 * called so that later operations run normally.
 */
#include "PromotionTestSupport.h"

#include "support/TestEnvironment.h"
#include "vault/PathPromotionTransaction.h"

using hubSecurity::PathPromotionTransaction;
using namespace promotionTest;

namespace
{
    // Adds to the base folder a way to list its entries and to run the directory recovery. The
    // folder, record, target, staged and scratch members come from VaultProductFolder.
    struct ProductFolder : VaultProductFolder
    {
        // Both flags default to true, which gives the full case: an old installer and an old
        // record already exist beside the staged payload.
        explicit ProductFolder (bool withTarget = true, bool withRecord = true)
            : VaultProductFolder ("recovery", withTarget, withRecord) {}

        // Entry names are joined with "|", so a clean folder reads "Setup.exe|vault.json" and an
        // empty one reads "".
        juce::String names() const { return entryNames (folder).joinIntoString ("|"); }

        // Returns the report lines in the order recoverDirectory produced them; callers that
        // depend on listing order sort them first.
        juce::StringArray recover() const
        {
            juce::StringArray report;
            PathPromotionTransaction::recoverDirectory (folder, record, report);
            return report;
        }
    };

    /** Runs activate, the caller's record write and commit, with every operation from index
        freezeAt on refused: the disk is left exactly as a process stop at that boundary would
        leave it (apart from a half-written temporary journal, which a real crash also leaves). */
    PathPromotionTransaction interruptPromotion (const ProductFolder& f, int freezeAt)
    {
        // Operations are numbered by op.index in the order the promotion makes them. With freezeAt
        // 8, steps 1 to 7 take effect and every later step is refused, so the disk holds exactly
        // what existed after step 7.
        Ops::setHook ([freezeAt] (const Ops::Operation& op)
        {
            return op.index >= freezeAt ? Ops::Decision::fail : Ops::Decision::proceed;
        });

        // The transaction is returned so that callers can read its journal, backup, snapshot and
        // target paths after the interruption.
        PathPromotionTransaction t;
        juce::String error, note;

        // commit runs only when both earlier steps succeed. A refusal anywhere leaves the journal
        // at the last state that was fully written.
        if (t.activate (f.staged, f.target, error, f.record)
            && Ops::writeTextThroughTemporary (f.record, "new record"))
            t.commit (note);

        // The hook is removed before returning, so the recovery that follows runs without
        // refusals.
        Ops::reset();
        return t;
    }

    // The order of the replacements matters. {ORPHANS} expands to two lines that themselves
    // contain {B} and {SNAPSHOT}, so it has to be replaced before those two. Otherwise they would
    // stay in the text literally.
    juce::String expand (juce::String text, const PathPromotionTransaction& t, const ProductFolder& f)
    {
        // {R} stands for the first "*.rejected-recovery-*" entry in the folder and becomes empty
        // when the recovery left no such entry.
        const auto rejected = f.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*.rejected-recovery-*");
        return text.replace ("{ORPHANS}", "Last-good backup retained for review: {B}\n{SNAPSHOT}")
                   .replace ("{SNAPSHOT}", "Metadata backup without a journal was retained for review: {S}")
                   .replace ("{B}", t.getBackup().getFullPathName())
                   .replace ("{J}", t.getJournal().getFullPathName())
                   .replace ("{S}", t.getMetadataBackup().getFullPathName())
                   .replace ("{R}", rejected.isEmpty() ? juce::String() : rejected.getFirst().getFullPathName())
                   .replace ("{F}", f.folder.getFullPathName());
    }

    // A journal file that does not exist yields no "state" value and so an empty string. This is
    // how the case that stops before the first journal expects "".
    juce::String stateOf (const juce::File& journal)
    {
        return juce::JSON::parse (journal.loadFileAsString())["state"].toString();
    }
}

// Operations of a promotion with a target and a record:
//  1 snapshot  2/3 "prepared"  4 target->backup  5/6 "backup_moved"  7 staged->target
//  8/9 "activated"  10/11 the caller's new record  12/13 "committed"  14 delete backup
//  15 delete snapshot  16 delete journal
TEST (PromotionRecovery, InterruptedPromotionSettlesToOldOrNew)
{
    ScopedSeamReset seam;

    // after names the last step that completed. freezeAt is the first refused index. journalState
    // is the state expected in the journal on disk. expectNew says whether recovery must finish
    // the promotion rather than undo it.
    struct Case { const char* after; int freezeAt; const char* journalState; bool expectNew; const char* report; };

    // Traced against the numbering above: freezeAt 10 lets steps 1 to 9 complete, so "activated"
    // is durable but the new record is missing, and the recovery undoes the promotion. freezeAt 14
    // lets the "committed" rename (step 13) finish, so the recovery keeps the new state. Every
    // earlier stop must end old.
    const Case cases[] = {
        { "the metadata snapshot",            2, "",             false, "Metadata backup without a journal was retained for review: {S}" },
        { "the \"prepared\" journal",         4, "prepared",     false, "" },
        { "moving the target to the backup",  5, "prepared",     false, "" },
        { "the \"backup_moved\" journal",     7, "backup_moved", false, "" },
        { "moving the staged payload",        8, "backup_moved", false, "" },
        { "the \"activated\" journal",       10, "activated",    false, "" },
        { "the caller's new record",         12, "activated",    false, "" },
        { "the \"committed\" journal",       14, "committed",    true,  "" },
        { "deleting the backup",             15, "committed",    true,  "" },
        { "deleting the snapshot",           16, "committed",    true,  "" },
    };

    // Each case builds a fresh folder, so nothing left by one interruption can affect the next.
    for (const auto& c : cases)
    {
        ProductFolder f;
        const auto t = interruptPromotion (f, c.freezeAt);
        const auto label = juce::String ("interrupted after ") + c.after;

        // This check confirms that the freeze index really stopped the promotion at the intended
        // journal state before the recovery is judged.
        EXPECT_EQ (stateOf (t.getJournal()), c.journalState) << label;

        const auto report = f.recover();
        EXPECT_EQ (report.joinIntoString ("\n"), expand (c.report, t, f)) << label;

        EXPECT_EQ (f.target.loadFileAsString(), c.expectNew ? "new installer" : "old installer") << label;
        EXPECT_EQ (f.record.loadFileAsString(), c.expectNew ? "new record" : "old record") << label;

        // The case with freezeAt 2 is the only one that leaves an extra entry. The snapshot was
        // taken, but no journal names it, so the recovery reports it and keeps it instead of
        // deleting it.
        const auto expectedNames = juce::String ("Setup.exe|vault.json")
                                 + (c.freezeAt == 2 ? "|" + t.getMetadataBackup().getFileName() : juce::String());
        EXPECT_EQ (f.names(), expectedNames) << label;
    }
}

TEST (PromotionRecovery, PromotionsWithoutPredecessorsAreUndoneOrKept)
{
    ScopedSeamReset seam;

    // expectedTarget and expectedRecord use "" for a file that must be absent, because the
    // comparison below reads a missing file as an empty string.
    struct Case { bool withTarget, withRecord; int freezeAt; const char* expectedNames; const char* expectedTarget; const char* expectedRecord; };

    // Without a target there is no backup move: 1 snapshot 2/3 prepared 4/5 backup_moved
    // 6 staged->target 7/8 activated 9/10 record 11/12 committed.
    const Case cases[] = {
        { false, true,  9,  "vault.json",           "",              "old record" },
        { false, false, 8,  "",                     "",              "" },
        { false, false, 10, "",                     "",              "" },
        { false, false, 12, "Setup.exe|vault.json", "new installer", "new record" },
        { true,  false, 9,  "Setup.exe",            "old installer", "" },
    };

    for (const auto& c : cases)
    {
        ProductFolder f (c.withTarget, c.withRecord);
        const auto t = interruptPromotion (f, c.freezeAt);
        const auto label = juce::String ("target ") + (c.withTarget ? "yes" : "no") + ", record "
                         + (c.withRecord ? "yes" : "no") + ", frozen at " + juce::String (c.freezeAt);

        // Every one of these stops settles without a single report line, whether the promotion is
        // undone or kept.
        EXPECT_EQ (f.recover().joinIntoString ("\n"), "") << label;
        EXPECT_EQ (f.names(), c.expectedNames) << label;
        EXPECT_EQ (f.target.existsAsFile() ? f.target.loadFileAsString() : juce::String(), c.expectedTarget) << label;
        EXPECT_EQ (f.record.existsAsFile() ? f.record.loadFileAsString() : juce::String(), c.expectedRecord) << label;
    }
}

TEST (PromotionRecovery, RecoveryFailuresAreReportedAndTheJournalKept)
{
    ScopedSeamReset seam;
    using Kind = Ops::Kind;

    struct Case
    {
        const char* name;
        // freezeAt 10 stops with "activated" durable and no new record, so the recovery has to
        // undo. freezeAt 12 stops after the new record was written, and freezeAt 14 and 16 stop
        // after "committed", so the recovery finishes.
        int freezeAt;           // where the promotion stopped
        // When set, the snapshot is deleted after the interruption and before the recovery runs,
        // so that the recovery finds its journal naming a snapshot that is gone.
        bool removeSnapshot;
        // The predicate receives the transaction because the paths it matches, such as the backup
        // and the journal, are only known once activate has run. A null predicate makes nothing
        // fail.
        std::function<bool (const Ops::Operation&, const PathPromotionTransaction&)> fail;
        const char* expected;
        const char* expectedTarget;
    };

    // Matches a move by its source path, so each case can refuse exactly one rename while the
    // others proceed.
    auto isMove = [] (const Ops::Operation& op, const juce::File& from) { return op.kind == Kind::moveEntry && op.subject == from; };
    auto isDelete = [] (const Ops::Operation& op, const juce::File& what) { return op.kind == Kind::deleteEntry && op.subject == what; };

    const Case cases[] = {
        { "new target cannot be moved aside", 10, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isMove (op, t.getTarget()); },
          "Previous payload remains recoverable at {B}\nPromotion recovery remains actionable at {J}\n{ORPHANS}", "new installer" },
        { "backup cannot be restored", 10, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isMove (op, t.getBackup()); },
          "Previous payload remains recoverable at {B}\nPromotion recovery remains actionable at {J}\n{ORPHANS}", "new installer" },
        { "backup cannot be restored and the new one cannot go back", 10, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t)
          { return isMove (op, t.getBackup()) || (op.kind == Kind::moveEntry && op.subject.getFileName().contains (".rejected-recovery-")); },
          "Rejected payload retained at {R}\nPrevious payload remains recoverable at {B}\nPromotion recovery remains actionable at {J}\n{SNAPSHOT}", "" },
        { "rejected copy cannot be deleted", 10, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction&)
          { return op.kind == Kind::deleteEntry && op.subject.getFileName().contains (".rejected-recovery-"); },
          // The journal is settled; the orphan pass then deletes the rejected copy beside its base.
          "Restored previous payload; rejected payload retained at {R}", "old installer" },
        { "snapshot is gone", 10, true, nullptr,
          "Metadata backup missing: {S}\nPromotion recovery remains actionable at {J}", "old installer" },
        { "record cannot be deleted", 12, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isDelete (op, t.getMetadata()); },
          "Promotion recovery remains actionable at {J}\n{SNAPSHOT}", "old installer" },
        { "snapshot cannot be moved back", 12, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isMove (op, t.getMetadataBackup()); },
          "Promotion recovery remains actionable at {J}\n{SNAPSHOT}", "old installer" },
        { "staged payload cannot be deleted", 4, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isDelete (op, t.getStaged()); },
          "Promotion recovery remains actionable at {J}", "old installer" },
        { "journal cannot be deleted", 7, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isDelete (op, t.getJournal()); },
          "Promotion recovery remains actionable at {J}", "old installer" },
        { "committed clean-up fails", 14, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isDelete (op, t.getBackup()); },
          "Promotion recovery remains actionable at {J}\nLast-good backup retained for review: {B}", "new installer" },
        { "committed journal cannot be deleted", 16, false,
          [&] (const Ops::Operation& op, const PathPromotionTransaction& t) { return isDelete (op, t.getJournal()); },
          "Promotion recovery remains actionable at {J}", "new installer" },
    };

    for (const auto& c : cases)
    {
        ProductFolder f;
        const auto t = interruptPromotion (f, c.freezeAt);

        // The removal happens after interruptPromotion has cleared its hook and before the failure
        // rule below is installed, so the recovery alone sees the missing file.
        if (c.removeSnapshot)
            t.getMetadataBackup().deleteFile();

        // This failure rule applies only while the recovery runs. The interruption before it used
        // its own hook, which has already been reset.
        if (c.fail != nullptr)
            failWhen ([&] (const Ops::Operation& op) { return c.fail (op, t); });

        const auto report = f.recover();
        Ops::reset();

        // The orphan pass lists the folder in the file system's order.
        auto actual = report;
        actual.sort (false);
        // The template is split into lines after expansion, so an {ORPHANS} placeholder that
        // expands to two lines is compared line by line like the others.
        auto expected = juce::StringArray::fromLines (expand (c.expected, t, f));
        expected.sort (false);
        EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n")) << c.name;
        EXPECT_EQ (f.target.existsAsFile() ? f.target.loadFileAsString() : juce::String(), c.expectedTarget) << c.name;

        // The journal must survive exactly when some report line says recovery "remains
        // actionable". For example, "rejected copy cannot be deleted" has no such line, so its
        // journal must be gone.
        const auto settled = ! juce::String (c.expected).contains ("remains actionable");
        EXPECT_EQ (t.getJournal().exists(), ! settled) << c.name;
    }
}

TEST (PromotionRecovery, UntrustedOrUnreadableJournalsAreNeverActedOn)
{
    ScopedSeamReset seam;

    {
        ProductFolder f;
        juce::StringArray report;
        // A folder that does not exist is refused as a root, and the report carries only the
        // refusal line.
        const auto missing = f.scratch / "no-such-folder";
        PathPromotionTransaction::recoverDirectory (missing, missing.getChildFile ("vault.json"), report);
        EXPECT_EQ (report.joinIntoString ("\n"), "Refused untrusted recovery root: " + missing.getFullPathName());

        report.clear();
        // A file given as the root is refused as well. The staged payload beside it must remain,
        // which shows that the orphan pass did not run under the refused root.
        PathPromotionTransaction::recoverDirectory (f.target, f.record, report);
        EXPECT_EQ (report.joinIntoString ("\n"), "Refused untrusted recovery root: " + f.target.getFullPathName());
        EXPECT_TRUE (f.staged.exists()) << "no orphan may be touched under a refused root";
    }

    {
        ProductFolder f;
        // Both names carry the journal prefix, so the journal pass picks them up. A JSON array and
        // text that does not parse are each reported as invalid and kept, with exactly one line
        // each.
        const auto journal = f.folder.getChildFile (".zevra-promotion-0123.json");
        writeFile (journal, "[1, 2, 3]");
        const auto second = f.folder.getChildFile (".zevra-promotion-4567.json");
        writeFile (second, "not json at all {");

        const auto report = f.recover();
        EXPECT_TRUE (report.contains ("Invalid promotion journal retained: " + journal.getFullPathName()));
        EXPECT_TRUE (report.contains ("Invalid promotion journal retained: " + second.getFullPathName()));
        EXPECT_EQ (report.size(), 2);
        EXPECT_TRUE (journal.exists() && second.exists());
    }

    // Journals naming something outside their folder or another record: retained untouched.
    struct Escape { const char* name; std::function<void (juce::DynamicObject&, const ProductFolder&)> edit; };

    // Each entry changes one path field of a real journal so that it points at something outside
    // the recovered folder or at a record other than the one being recovered.
    const Escape escapes[] = {
        { "another record", [] (juce::DynamicObject& o, const ProductFolder& f)
            { o.setProperty ("metadata", f.folder.getChildFile ("other.json").getFullPathName()); } },
        { "target outside the folder", [] (juce::DynamicObject& o, const ProductFolder& f)
            { o.setProperty ("target", f.scratch.get().getChildFile ("Setup.exe").getFullPathName()); } },
        { "backup two levels down", [] (juce::DynamicObject& o, const ProductFolder& f)
            { o.setProperty ("backup", f.folder.getChildFile ("sub").getChildFile ("x").getFullPathName()); } },
        { "relative staged path", [] (juce::DynamicObject& o, const ProductFolder&)
            { o.setProperty ("staged", "Setup.exe.part"); } },
        { "snapshot in another folder", [] (juce::DynamicObject& o, const ProductFolder& f)
            { o.setProperty ("metadataBackup", f.scratch.get().getChildFile ("vault.json.promotion-backup-1").getFullPathName()); } },
        { "snapshot without a record", [] (juce::DynamicObject& o, const ProductFolder& f)
            { o.setProperty ("metadata", ""); o.setProperty ("metadataBackup", f.scratch.get().getChildFile ("victim").getFullPathName()); } },
    };

    for (const auto& e : escapes)
    {
        ProductFolder f;
        // freezeAt 12 leaves "activated" with the new record written. Forcing the state to
        // "committed" turns the journal into one the recovery would finish, and the zero-operation
        // check then shows that the changed path kept it from doing anything.
        const auto t = interruptPromotion (f, 12);
        auto journal = juce::JSON::parse (t.getJournal().loadFileAsString());
        e.edit (*journal.getDynamicObject(), f);
        journal.getDynamicObject()->setProperty ("state", "committed");
        writeFile (t.getJournal(), juce::JSON::toString (journal));
        // "victim" sits outside the folder and is the file that the last entry names as its
        // snapshot, so it must come through unchanged.
        writeFile (f.scratch / "victim", "must survive");
        juce::StringArray report;
        // Counting starts just before the recovery, so the count checked afterwards covers only
        // what the recovery tried to do.
        countOperations();
        PathPromotionTransaction::recoverDirectory (f.folder, f.record, report);
        EXPECT_EQ (Ops::getOperationCount(), 0) << e.name << ": nothing may be moved or deleted";
        Ops::reset();

        // Only the first report line is checked, and it must name this journal.
        EXPECT_EQ (report[0], "Promotion journal escaped its approved roots and was retained: " + t.getJournal().getFullPathName()) << e.name;
        EXPECT_TRUE (t.getJournal().existsAsFile()) << e.name;
        EXPECT_TRUE (t.getBackup().existsAsFile()) << e.name << ": the backup must stay while its journal is retained";
        EXPECT_EQ ((f.scratch / "victim").loadFileAsString(), "must survive") << e.name;
    }
}

TEST (PromotionRecovery, LinkedJournalIsRefusedWithoutBeingRead)
{
    ProductFolder f;
    const auto outside = f.scratch / "planted.json";
    // The planted journal claims "committed" and names the live target as its backup. The checks
    // below show that the link was refused and its content never acted on, because the target
    // still exists.
    writeFile (outside, "{\"state\": \"committed\", \"backup\": \"" + f.target.getFullPathName() + "\"}");
    const auto link = f.folder.getChildFile (".zevra-promotion-feed.json");

    // The test is skipped where links cannot be created, instead of passing silently.
    if (! outside.createSymbolicLink (link, true) || ! link.isSymbolicLink())
        GTEST_SKIP() << "this file system cannot create links (Wine)";

    const auto report = f.recover();
    EXPECT_EQ (report.joinIntoString ("\n"), "Refused untrusted promotion journal: " + link.getFullPathName());
    EXPECT_TRUE (f.target.existsAsFile());
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST (PromotionRecovery, TemporaryJournalBesideItsJournalSettlesOnce)
{
    ScopedSeamReset seam;

    // A stop between writing a journal's temporary sibling and renaming it leaves two journals of
    // one transaction; whichever way they are listed, the folder ends old or new and clean.
    struct Case { const char* name; int stopBefore; const char* expectedTarget; const char* expectedRecord; };

    const Case cases[] = {
        { "temporary \"backup_moved\" beside \"prepared\"",  6, "old installer", "old record" },
        { "temporary \"activated\" beside \"backup_moved\"", 9, "old installer", "old record" },
        { "temporary \"committed\" beside \"activated\"",   13, "new installer", "new record" },
    };

    for (const auto& c : cases)
    {
        ProductFolder f;
        juce::File leftover;

        // Keep the temporary file the interrupted rename would have left behind.
        Ops::setHook ([&] (const Ops::Operation& op)
        {
            // Before the refused rename, the operation's subject is copied to a ".keep" sibling.
            // This keeps the temporary journal content that a real stop at this point would leave
            // behind.
            if (op.index == c.stopBefore && op.kind == Ops::Kind::replaceWithTemporary)
            {
                leftover = op.subject.getSiblingFile (op.subject.getFileName() + ".keep");
                op.subject.copyFileTo (leftover);
            }

            // From stopBefore on, every step is refused, so the rename that was just intercepted
            // never happens.
            return op.index >= c.stopBefore ? Ops::Decision::fail : Ops::Decision::proceed;
        });

        PathPromotionTransaction t;
        juce::String error, note;

        if (t.activate (f.staged, f.target, error, f.record) && Ops::writeTextThroughTemporary (f.record, "new record"))
            t.commit (note);

        Ops::reset();
        ASSERT_TRUE (leftover.existsAsFile()) << c.name;
        // Moving the kept copy to the journal's temporary name recreates the two-journal state:
        // the durable journal at the older state and its temporary sibling at the newer one.
        const auto temporary = Ops::temporaryNameFor (t.getJournal());
        ASSERT_TRUE (leftover.moveFileTo (temporary)) << c.name;
        // The temporary name must match the journal pattern, or the journal pass would never list
        // it and the case would prove nothing.
        ASSERT_TRUE (temporary.getFileName().matchesWildcard (PathPromotionTransaction::kJournalPattern, false));

        // Each case must settle silently with only Setup.exe and vault.json left. With stopBefore
        // 13 the temporary holds "committed", so the recovery ends new. The earlier stops end old.
        EXPECT_EQ (f.recover().joinIntoString ("\n"), "") << c.name;
        EXPECT_EQ (f.target.loadFileAsString(), c.expectedTarget) << c.name;
        EXPECT_EQ (f.record.loadFileAsString(), c.expectedRecord) << c.name;
        EXPECT_EQ (f.names(), "Setup.exe|vault.json") << c.name;
    }
}

TEST (PromotionRecovery, OrphanArtifactsArePutBackRemovedOrReported)
{
    ScopedSeamReset seam;

    struct Case
    {
        const char* name;
        // An entry ending in "/" is created as a folder payload under the name without the slash.
        // Each file is written with its own name as content.
        juce::StringArray files;      // created with their own name as content; "x/" makes a folder
        const char* expectedNames;
        const char* expectedReport;   // {F} is the folder
        bool expectedResult;
    };

    // Orphans are recognised by the last marker in a name that has a base before it.
    // "a.backup-1.backup-2" is restored to "a.backup-1", while ".backup-0a1b" has no base and
    // stays untouched. Every case here expects recoverOrphanArtifacts to return true.
    const Case cases[] = {
        { "backup without its base is restored", { "Setup.exe.backup-0a1b" }, "Setup.exe", "", true },
        { "backup beside its base is reported", { "Setup.exe", "Setup.exe.backup-0a1b" },
          "Setup.exe|Setup.exe.backup-0a1b", "Last-good backup retained for review: {F}/Setup.exe.backup-0a1b", true },
        { "the last marker decides", { "a.backup-1.backup-2" }, "a.backup-1", "", true },
        { "rejected copy beside its base is deleted", { "Setup.exe", "Setup.exe.rejected-recovery-0a1b" }, "Setup.exe", "", true },
        { "rejected copy without its base is moved back", { "Setup.exe.rejected-recovery-0a1b" }, "Setup.exe", "", true },
        { "partial download is deleted", { "Setup.exe.part", "Setup.exe" }, "Setup.exe", "", true },
        { "staging folder is deleted", { "zevra-daw.installing-0a1b/", "zevra-daw/" }, "zevra-daw", "", true },
        { "snapshot without a journal is reported", { "vault.json", "vault.json.promotion-backup-0a1b" },
          "vault.json|vault.json.promotion-backup-0a1b",
          "Metadata backup without a journal was retained for review: {F}/vault.json.promotion-backup-0a1b", true },
        { "a leading marker is no backup", { ".backup-0a1b", ".rejected-0a1b" }, ".backup-0a1b|.rejected-0a1b", "", true },
        { "journals are left to the journal pass", { ".zevra-promotion-0a1b.part" }, ".zevra-promotion-0a1b.part", "", true },
        { "other names stay", { "Setup.exe", "vault.json", "notes.txt" }, "Setup.exe|notes.txt|vault.json", "", true },
    };

    for (const auto& c : cases)
    {
        ScopedTempFolder scratch ("orphans");
        const auto folder = scratch / "zevra-daw";
        folder.createDirectory();

        for (const auto& name : c.files)
        {
            if (name.endsWithChar ('/'))
                writeFolderPayload (folder.getChildFile (name.dropLastCharacters (1)), name);
            else
                writeFile (folder.getChildFile (name), name);
        }

        juce::StringArray report;
        EXPECT_EQ (PathPromotionTransaction::recoverOrphanArtifacts (folder, report), c.expectedResult) << c.name;
        EXPECT_EQ (entryNames (folder).joinIntoString ("|"), c.expectedNames) << c.name;
        // "{F}/" is replaced with the folder path plus the platform separator, so the expected
        // lines match on Windows as well.
        EXPECT_EQ (report.joinIntoString ("\n"),
                   juce::String (c.expectedReport).replace ("{F}/", folder.getFullPathName() + juce::File::getSeparatorString()))
            << c.name;
    }

    {
        // A restored backup keeps its content; a move that fails makes the result false.
        ScopedTempFolder scratch ("orphans");
        const auto folder = scratch / "zevra-daw";
        writeFile (folder.getChildFile ("Setup.exe.backup-1"), "last good");
        juce::StringArray report;

        // With every move refused, the backup cannot be put back and the result is false. The
        // retry after the reset restores it with its original content.
        failWhen ([] (const Ops::Operation& op) { return op.kind == Ops::Kind::moveEntry; });
        EXPECT_FALSE (PathPromotionTransaction::recoverOrphanArtifacts (folder, report));
        Ops::reset();
        EXPECT_TRUE (PathPromotionTransaction::recoverOrphanArtifacts (folder, report));
        EXPECT_EQ (folder.getChildFile ("Setup.exe").loadFileAsString(), "last good");
        // The report is not cleared between the two calls, so this single check shows that neither
        // call reported anything.
        EXPECT_TRUE (report.isEmpty());
    }

    {
        // An entry that is a link is not securely contained: left alone, result false.
        ScopedTempFolder scratch ("orphans");
        const auto folder = scratch / "zevra-daw";
        folder.createDirectory();
        const auto outside = scratch / "outside";
        writeFolderPayload (outside, "keep");
        const auto link = folder.getChildFile ("x.installing-1");

        // Where links cannot be created, this block does nothing and the test still passes.
        if (outside.createSymbolicLink (link, true) && link.isSymbolicLink())
        {
            juce::StringArray report;
            EXPECT_FALSE (PathPromotionTransaction::recoverOrphanArtifacts (folder, report));
            EXPECT_TRUE (link.isSymbolicLink());
            // The linked folder's contents outside the scratch folder stay intact, so nothing was
            // deleted through the link.
            EXPECT_TRUE (outside.getChildFile ("readme.txt").existsAsFile());
        }
    }
}

TEST (PromotionRecovery, RollbackStoppedAfterRestoringTheRecordSettlesQuietly)
{
    ScopedSeamReset seam;
    ProductFolder f;
    auto t = interruptPromotion (f, 12);   // "activated", the caller's new record written

    // Rollback: 1 target->rejected 2 backup->target 3 delete rejected 4 delete record
    // 5 snapshot->record, then the stop before the journal is removed.
    Ops::setHook ([] (const Ops::Operation& op) { return op.index >= 6 ? Ops::Decision::fail : Ops::Decision::proceed; });
    juce::String report;
    EXPECT_FALSE (t.rollbackInternal (report));
    Ops::reset();
    ASSERT_TRUE (t.getJournal().existsAsFile());
    // At this point the journal still names a snapshot that has already been moved back into the
    // record. In contrast to the "snapshot is gone" case, the recovery must finish here without
    // reporting anything.
    ASSERT_FALSE (t.getMetadataBackup().exists());

    EXPECT_EQ (f.recover().joinIntoString ("\n"), "");
    EXPECT_EQ (f.names(), "Setup.exe|vault.json");
    EXPECT_EQ (f.target.loadFileAsString(), "old installer");
    EXPECT_EQ (f.record.loadFileAsString(), "old record");
}

TEST (PromotionRecovery, PartialDownloadsStayOnlyWithAUsableRecord)
{
    ScopedSeamReset seam;
    const juce::String digest = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b";

    // bytesWritten is inserted as raw text, so a case can pass a quoted string instead of a
    // number. totalBytes is always 1000, and extra is placed just before the closing brace.
    auto recordText = [&digest] (const juce::String& bytes, const juce::String& extra = {})
    {
        return "{\"address\": \"http://127.0.0.1:1/Setup.exe\", \"sha256\": \"" + digest + "\", \"etag\": \"\\\"v1\\\"\", "
               "\"lastModified\": \"\", \"bytesWritten\": " + bytes + ", \"totalBytes\": 1000" + extra + "}";
    };

    struct Case
    {
        const char* name;
        int partBytes;                // -1: no partial file
        juce::String record;          // empty: no record
        const char* expectedNames;
    };

    // A partial file and its record survive only as a pair, with a numeric bytesWritten above zero
    // and no greater than totalBytes, a well-formed digest, and at least that many bytes on disk.
    // For example, 500 bytes against a claimed 600 removes both files, 700 against 600 keeps them,
    // and a claim of 1100 exceeds the 1000 total and removes them.
    const Case cases[] = {
        { "partial with its record stays", 600, recordText ("600"), "Setup.exe.part|Setup.exe.part.json" },
        { "bytes beyond the record are no reason to drop it", 700, recordText ("600"), "Setup.exe.part|Setup.exe.part.json" },
        { "partial shorter than its record goes with it", 500, recordText ("600"), "" },
        { "partial without a record goes", 600, {}, "" },
        { "record without its partial goes", -1, recordText ("600"), "" },
        { "record claiming nothing goes with its partial", 600, recordText ("0"), "" },
        { "record that is not JSON goes with its partial", 600, "{\"address\": ", "" },
        { "record with a count as text goes", 600, recordText ("\"600\""), "" },
        { "record with a malformed digest goes", 600, recordText ("600").replace (digest, "ABC"), "" },
        { "record claiming more than the whole file goes", 1200, recordText ("1100"), "" },
    };

    for (const auto& c : cases)
    {
        ScopedTempFolder scratch ("partials");
        const auto folder = scratch / "zevra-daw";
        folder.createDirectory();

        if (c.partBytes >= 0)
        {
            // The block is zero-filled and has exactly partBytes bytes, so only the file's size
            // matters to the check.
            juce::MemoryBlock bytes ((size_t) c.partBytes, true);
            ASSERT_TRUE (folder.getChildFile ("Setup.exe.part").replaceWithData (bytes.getData(), bytes.getSize()));
        }

        if (c.record.isNotEmpty())
            writeFile (folder.getChildFile ("Setup.exe.part.json"), c.record);

        juce::StringArray report;
        // Removing partial downloads is silent. Every case returns true and reports nothing,
        // whether the pair is kept or removed.
        EXPECT_TRUE (PathPromotionTransaction::recoverOrphanArtifacts (folder, report)) << c.name;
        EXPECT_EQ (entryNames (folder).joinIntoString ("|"), c.expectedNames) << c.name;
        EXPECT_TRUE (report.isEmpty()) << c.name << ": " << report.joinIntoString ("\n");
    }
}
