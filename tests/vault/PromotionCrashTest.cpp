// Crash injection: a child process runs a promotion and stops dead (std::_Exit, no clean-up) at
// step boundary n; a fresh process then runs the start-up recovery; the folder must hold exactly
// the old payload and record or exactly the new ones, with nothing left that was not reported.
// Every n is tried until the promotion completes. The child is this test executable itself,
// started with a filter naming the hidden child test, so the sweep works the same on Windows.

#include "PromotionTestSupport.h"

#include "support/TestEnvironment.h"
#include "vault/PathPromotionTransaction.h"
#include "vault/VaultService.h"

#include <cstdlib>
#include <iostream>

using hubSecurity::PathPromotionTransaction;
using namespace promotionTest;

namespace
{
    constexpr const char* kChildVariable = "ZEVRA_PROMOTION_CRASH_CHILD";
    constexpr const char* kChildTest = "PromotionCrashChild.DISABLED_RunScenario";
    constexpr int kCrashExitCode = 77;

    enum class Flow
    {
        commit,                  // activate, the caller's record, commit
        rollback,                // activate, then the caller rolls back
        failedActivation,        // the "activated" journal cannot be written: rollback inside activate
        stopBeforeCommit,        // the process stops before commit; the recovery is interrupted
        stopAfterCommitJournal   // the process stops after the "committed" journal; ditto
    };

    bool sweepsTheRecovery (Flow flow)
    {
        return flow == Flow::stopBeforeCommit || flow == Flow::stopAfterCommitJournal;
    }

    struct CrashCase
    {
        const char* name;
        bool folderPayload;   // the install case; otherwise a Vault installer file
        bool hadTarget;
        bool hadRecord;
        Flow flow;
    };

    const CrashCase crashCases[] = {
        { "vault-file-target-record",     false, true,  true,  Flow::commit },
        { "vault-file-target-norecord",   false, true,  false, Flow::commit },
        { "vault-file-notarget-record",   false, false, true,  Flow::commit },
        { "vault-file-notarget-norecord", false, false, false, Flow::commit },
        { "install-folder-target-record",     true, true,  true,  Flow::commit },
        { "install-folder-target-norecord",   true, true,  false, Flow::commit },
        { "install-folder-notarget-record",   true, false, true,  Flow::commit },
        { "install-folder-notarget-norecord", true, false, false, Flow::commit },
        { "vault-file-rollback",              false, true, true,  Flow::rollback },
        { "install-folder-rollback",          true,  true, true,  Flow::rollback },
        { "vault-file-failed-activation",     false, true, true,  Flow::failedActivation },
        { "install-folder-failed-activation", true,  true, false, Flow::failedActivation },
        { "vault-file-recovery-undo",         false, true, true,  Flow::stopBeforeCommit },
        { "install-folder-recovery-undo",     true,  true, true,  Flow::stopBeforeCommit },
        { "vault-file-recovery-finish",       false, true, true,  Flow::stopAfterCommitJournal },
        { "install-folder-recovery-finish",   true,  false, true, Flow::stopAfterCommitJournal },
    };

    const CrashCase* findCase (const juce::String& name)
    {
        for (const auto& c : crashCases)
            if (name == c.name)
                return &c;

        return nullptr;
    }

    // One line each, so line-end conversion cannot blur the comparison.
    const char* kOldRecord = "{\"record\": \"old\"}";
    const char* kNewRecord = "{\"record\": \"new\"}";

    /** Where a case keeps its payload and record, below one scenario folder. */
    struct Layout
    {
        juce::File root, promotionFolder, target, staged, record;

        Layout (const juce::File& scenarioRoot, const CrashCase& c) : root (scenarioRoot)
        {
            if (c.folderPayload)
            {
                promotionFolder = root.getChildFile ("Products");
                target = promotionFolder.getChildFile ("zevra-daw");
                staged = promotionFolder.getChildFile ("zevra-daw.installing-5f0c2a");
                record = root.getChildFile ("ZEVRA Hub").getChildFile ("installed.json");
            }
            else
            {
                promotionFolder = root.getChildFile ("Vault").getChildFile ("zevra-daw");
                target = promotionFolder.getChildFile ("Setup.exe");
                staged = promotionFolder.getChildFile ("Setup.exe.part");
                record = promotionFolder.getChildFile ("vault.json");
            }
        }

        juce::File reportFile() const { return root.getChildFile ("report.txt"); }
    };

    void writePayload (const juce::File& path, const CrashCase& c, const juce::String& version)
    {
        if (c.folderPayload)
            writeFolderPayload (path, version);
        else
            writeFile (path, "installer " + version);
    }

    juce::String payloadFingerprint (const CrashCase& c, const juce::String& version)
    {
        ScopedTempFolder scratch ("expected");
        writePayload (scratch / "payload", c, version);
        return fingerprint (scratch / "payload");
    }

    void setEnvironment (const char* name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _putenv_s (name, value.toRawUTF8());
       #else
        ::setenv (name, value.toRawUTF8(), 1);
       #endif
    }

    //==============================================================================
    // The child's side.

    /** Runs the case's promotion; the seam ends the process at boundary crashAt (0: never). */
    void runPromotion (const CrashCase& c, const Layout& layout, int crashAt)
    {
        int journalWrites = 0, journalsReplaced = 0;

        Ops::setHook ([&] (const Ops::Operation& op)
        {
            const auto isJournal = op.destination.getFileName().startsWith (PathPromotionTransaction::kJournalPrefix);

            if (op.index == crashAt)
                std::_Exit (kCrashExitCode);

            if (c.flow == Flow::stopBeforeCommit && op.kind == Ops::Kind::writeTemporary && isJournal && journalWrites == 3)
                std::_Exit (kCrashExitCode);

            if (c.flow == Flow::stopAfterCommitJournal && journalsReplaced == 4)
                std::_Exit (kCrashExitCode);

            if (isJournal && op.kind == Ops::Kind::replaceWithTemporary)
                ++journalsReplaced;

            if (isJournal && op.kind == Ops::Kind::writeTemporary)
                ++journalWrites;

            // The failed-activation flow loses the "activated" journal (the third journal write)
            // and so runs the rollback inside activate.
            if (c.flow == Flow::failedActivation && op.kind == Ops::Kind::writeTemporary && isJournal && journalWrites == 3)
                return Ops::Decision::fail;

            return Ops::Decision::proceed;
        });

        PathPromotionTransaction t;
        juce::String error, note, report;
        const auto activated = t.activate (layout.staged, layout.target, error, layout.record);

        switch (c.flow)
        {
            case Flow::commit:
            case Flow::stopBeforeCommit:
            case Flow::stopAfterCommitJournal:
            {
                ASSERT_TRUE (activated) << error;
                // Each service writes its record its own way: the Vault through its ".part"
                // temporary, the install service through juce::TemporaryFile's naming.
                const auto written = c.folderPayload ? Ops::writeTextThroughTemporary (layout.record, kNewRecord)
                                                     : VaultService::writeRecordText (layout.record, kNewRecord);
                ASSERT_TRUE (written);
                ASSERT_TRUE (t.commit (note));
                EXPECT_EQ (note, "");
                break;
            }

            case Flow::rollback:
                ASSERT_TRUE (activated) << error;
                EXPECT_TRUE (t.rollbackInternal (report)) << report;
                EXPECT_EQ (report, "");
                break;

            case Flow::failedActivation:
                EXPECT_FALSE (activated);
                EXPECT_EQ (error, "Could not journal activated payload state. Previous payload and metadata were restored.");
                break;
        }

        Ops::reset();
    }

    void runRecovery (const Layout& layout, int crashAt)
    {
        if (crashAt > 0)
            Ops::exitAtBoundary (crashAt, kCrashExitCode);

        juce::StringArray report;
        PathPromotionTransaction::recoverDirectory (layout.promotionFolder, layout.record, report);
        ASSERT_TRUE (layout.reportFile().replaceWithText (report.joinIntoString ("\n")));
    }

    //==============================================================================
    // The parent's side.

    struct ChildResult { int exitCode = -1; juce::String output; };

    ChildResult runChild (const juce::String& mode, const juce::File& scenarioRoot, const CrashCase& c, int crashAt)
    {
        setEnvironment (kChildVariable, mode + ";" + scenarioRoot.getFullPathName() + ";" + c.name + ";" + juce::String (crashAt));

        // The child makes its own temporary HOME; keep it (and whatever a crash leaves there)
        // inside this test's folder.
        const auto childTemp = TestEnvironment::getHome().getChildFile ("child-temp");
        childTemp.createDirectory();
        setEnvironment ("TMPDIR", childTemp.getFullPathName());
        setEnvironment ("TMP", childTemp.getFullPathName());
        setEnvironment ("TEMP", childTemp.getFullPathName());

        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        juce::ChildProcess child;
        ChildResult result;

        if (! child.start (juce::StringArray { exe.getFullPathName(), juce::String ("--gtest_filter=") + kChildTest,
                                               "--gtest_also_run_disabled_tests" }))
        {
            result.output = "could not start " + exe.getFullPathName();
            return result;
        }

        result.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        result.exitCode = (int) child.getExitCode();
        setEnvironment (kChildVariable, "");
        return result;
    }

    void prepareScenario (const Layout& layout, const CrashCase& c)
    {
        layout.root.deleteRecursively (false);
        layout.promotionFolder.createDirectory();
        layout.record.getParentDirectory().createDirectory();

        if (c.hadTarget)
            writePayload (layout.target, c, "old");

        if (c.hadRecord)
            writeFile (layout.record, kOldRecord);

        writePayload (layout.staged, c, "new");
    }

    enum class Outcome { old, fresh, mixed };

    struct SweepStats
    {
        int crashPoints = 0, settledOld = 0, settledNew = 0, reportedLeftovers = 0, recordFolderLeftovers = 0;
    };
}

// The hidden child: does nothing unless the parent names a scenario in the environment.
TEST (PromotionCrashChild, DISABLED_RunScenario)
{
    const auto scenario = juce::StringArray::fromTokens (juce::String (std::getenv (kChildVariable)), ";", "");
    ASSERT_EQ (scenario.size(), 4) << "started without a scenario";

    const auto* c = findCase (scenario[2]);
    ASSERT_NE (c, nullptr) << scenario[2];
    const Layout layout (juce::File (scenario[1]), *c);

    if (scenario[0] == "run")
        runPromotion (*c, layout, scenario[3].getIntValue());
    else
        runRecovery (layout, scenario[3].getIntValue());
}

namespace
{
void sweepEveryCrashPoint (const CrashCase& c)
{
    ScopedTempFolder scratch ("crash");
    const Layout layout (scratch / "scenario", c);

    const auto oldPayload = c.hadTarget ? payloadFingerprint (c, "old") : juce::String();
    const auto newPayload = payloadFingerprint (c, "new");
    const auto oldRecord = c.hadRecord ? juce::String (kOldRecord) : juce::String();
    const auto newRecord = c.flow == Flow::commit || sweepsTheRecovery (c.flow) ? juce::String (kNewRecord) : oldRecord;
    const auto recoverySwept = sweepsTheRecovery (c.flow);
    const auto recordInPromotionFolder = layout.record.getParentDirectory() == layout.promotionFolder;

    SweepStats stats;
    auto seenNew = false;
    auto completed = false;

    for (int crashAt = 1; crashAt < 200 && ! completed; ++crashAt)
    {
        const auto label = juce::String (c.name) + (recoverySwept ? ", recovery stopped at boundary " : ", stopped at boundary ")
                         + juce::String (crashAt);
        prepareScenario (layout, c);

        const auto run = runChild ("run", layout.root, c, recoverySwept ? 0 : crashAt);

        if (run.exitCode == 0 && ! recoverySwept)
        {
            completed = true;
        }
        else
        {
            ASSERT_EQ (run.exitCode, kCrashExitCode) << label << ": the promotion failed instead of stopping\n" << run.output;
            stats.crashPoints += recoverySwept ? 0 : 1;
        }

        if (recoverySwept)
        {
            // The first start after the stop is itself stopped at boundary n.
            const auto interrupted = runChild ("recover", layout.root, c, crashAt);

            if (interrupted.exitCode == 0)
                completed = true;
            else
                ASSERT_EQ (interrupted.exitCode, kCrashExitCode) << label << ": recovery failed instead of stopping\n" << interrupted.output;

            stats.crashPoints += completed ? 0 : 1;
            layout.reportFile().deleteFile();
        }

        const auto recovery = runChild ("recover", layout.root, c, 0);
        ASSERT_EQ (recovery.exitCode, 0) << label << ": recovery process failed\n" << recovery.output;

        const auto report = juce::StringArray::fromLines (layout.reportFile().loadFileAsString());
        juce::StringArray reported;

        for (const auto& line : report)
        {
            if (line.isEmpty())
                continue;

            // The only thing a stop may leave for the user is the snapshot taken before the
            // first journal; everything else settles quietly.
            EXPECT_TRUE (line.startsWith ("Metadata backup without a journal was retained for review: "))
                << label << ": unexpected report line\n  " << line;
            reported.add (line.fromFirstOccurrenceOf (": ", false, false));
        }

        // Exactly old or exactly new.
        const auto payload = fingerprint (layout.target);
        const auto record = layout.record.existsAsFile() ? layout.record.loadFileAsString() : juce::String();
        auto outcome = Outcome::mixed;

        if (payload == oldPayload && record == oldRecord)
            outcome = Outcome::old;
        else if (payload == newPayload && record == newRecord)
            outcome = Outcome::fresh;

        ASSERT_NE (outcome, Outcome::mixed)
            << label << ": neither old nor new\n  payload: " << payload << "\n  record: " << record;

        if (c.flow == Flow::commit)
        {
            // Once the new state is durable, no later stop may bring the old one back.
            EXPECT_FALSE (seenNew && outcome == Outcome::old) << label << ": went back to old after new";
            seenNew = seenNew || outcome == Outcome::fresh;
        }
        else if (c.flow == Flow::stopAfterCommitJournal)
        {
            EXPECT_EQ (outcome, Outcome::fresh) << label << ": a committed promotion must end new";
        }
        else
        {
            EXPECT_EQ (outcome, Outcome::old) << label << ": an undone promotion must end old";
        }

        (outcome == Outcome::old ? stats.settledOld : stats.settledNew)++;

        // Nothing left over that the recovery did not report.
        juce::StringArray expectedNames;
        if (layout.target.exists())                            expectedNames.add (layout.target.getFileName());
        if (recordInPromotionFolder && layout.record.exists()) expectedNames.add (layout.record.getFileName());

        for (const auto& entry : layout.promotionFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        {
            if (expectedNames.contains (entry.getFileName()))
                continue;

            EXPECT_TRUE (reported.contains (entry.getFullPathName()))
                << label << ": unreported leftover " << entry.getFullPathName();
            ++stats.reportedLeftovers;
        }

        {
            // A settled folder stays settled: the next start changes nothing and says no more.
            const auto before = fingerprint (layout.promotionFolder) + fingerprint (layout.record);
            juce::StringArray again;
            PathPromotionTransaction::recoverDirectory (layout.promotionFolder, layout.record, again);
            again.sort (false);
            auto first = report;
            first.removeEmptyStrings();
            first.sort (false);
            EXPECT_EQ (again.joinIntoString ("\n"), first.joinIntoString ("\n")) << label << ": the next start said something else";
            EXPECT_EQ (fingerprint (layout.promotionFolder) + fingerprint (layout.record), before) << label << ": the next start changed the folder";
        }

        if (! recordInPromotionFolder)
        {
            // The install record lives outside the recovered folder; a stop there can leave a copy
            // of the old record (the snapshot taken before the first journal) or the install
            // record's own temporary file. Neither is ever read; they must at least be harmless.
            for (const auto& entry : layout.record.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            {
                if (entry == layout.record)
                    continue;

                const auto name = entry.getFileName();
                const auto isSnapshot = name.startsWith ("installed.json.promotion-backup-")
                                        && entry.loadFileAsString() == oldRecord;
                const auto isRecordTemporary = name.startsWith ("installed_temp") && name.endsWith (".json");
                EXPECT_TRUE (isSnapshot || isRecordTemporary) << label << ": unexpected file beside the record " << name;
                ++stats.recordFolderLeftovers;
            }
        }
    }

    EXPECT_TRUE (completed) << c.name << ": the promotion never completed";
    EXPECT_GT (stats.crashPoints, recoverySwept ? 1 : 5) << c.name;

    std::cout << "[crash sweep] " << c.name << ": " << stats.crashPoints
              << (recoverySwept ? " crash points of the recovery covered, " : " crash points covered, ")
              << stats.settledOld << " settled old, " << stats.settledNew << " settled new, "
              << stats.reportedLeftovers << " reported leftovers";

    if (! recordInPromotionFolder)
        std::cout << ", " << stats.recordFolderLeftovers << " stray copies beside the install record";

    std::cout << std::endl;
}

}

// One test per case, so the sweeps run in parallel under ctest.
TEST (PromotionCrashSweep, VaultFileWithTargetAndRecord)           { sweepEveryCrashPoint (crashCases[0]); }
TEST (PromotionCrashSweep, VaultFileWithTargetNoRecord)            { sweepEveryCrashPoint (crashCases[1]); }
TEST (PromotionCrashSweep, VaultFileNoTargetWithRecord)            { sweepEveryCrashPoint (crashCases[2]); }
TEST (PromotionCrashSweep, VaultFileNoTargetNoRecord)              { sweepEveryCrashPoint (crashCases[3]); }
TEST (PromotionCrashSweep, InstallFolderWithTargetAndRecord)       { sweepEveryCrashPoint (crashCases[4]); }
TEST (PromotionCrashSweep, InstallFolderWithTargetNoRecord)        { sweepEveryCrashPoint (crashCases[5]); }
TEST (PromotionCrashSweep, InstallFolderNoTargetWithRecord)        { sweepEveryCrashPoint (crashCases[6]); }
TEST (PromotionCrashSweep, InstallFolderNoTargetNoRecord)          { sweepEveryCrashPoint (crashCases[7]); }
TEST (PromotionCrashSweep, VaultFileRollbackAfterActivation)       { sweepEveryCrashPoint (crashCases[8]); }
TEST (PromotionCrashSweep, InstallFolderRollbackAfterActivation)   { sweepEveryCrashPoint (crashCases[9]); }
TEST (PromotionCrashSweep, VaultFileRollbackInsideFailedActivation)      { sweepEveryCrashPoint (crashCases[10]); }
TEST (PromotionCrashSweep, InstallFolderRollbackInsideFailedActivation)  { sweepEveryCrashPoint (crashCases[11]); }
TEST (PromotionCrashSweep, VaultFileRecoveryUndoingIsStopped)       { sweepEveryCrashPoint (crashCases[12]); }
TEST (PromotionCrashSweep, InstallFolderRecoveryUndoingIsStopped)   { sweepEveryCrashPoint (crashCases[13]); }
TEST (PromotionCrashSweep, VaultFileRecoveryFinishingIsStopped)     { sweepEveryCrashPoint (crashCases[14]); }
TEST (PromotionCrashSweep, InstallFolderRecoveryFinishingIsStopped) { sweepEveryCrashPoint (crashCases[15]); }
