// A record written through a temporary file must reach the disk before its new name does, or a
// power cut shortly after can leave a renamed but empty record that the start-up recovery then
// believes. The order is checked on the real system calls of one write, traced with strace.

#include <gtest/gtest.h>

#include "foundation/HubSettings.h"
#include "support/TestEnvironment.h"
#include "vault/PromotionFileOps.h"

#include <cstdlib>
#include <map>

namespace
{
    // The variable marks the child run and carries "writer;path". The child test's DISABLED_
    // prefix makes normal runs skip it; only the strace launch, with
    // --gtest_also_run_disabled_tests, runs it.
    constexpr const char* kChildVariable = "ZEVRA_DURABLE_TRACE_CHILD";
    constexpr const char* kChildTest = "DurableReplaceTraceChild.DISABLED_WriteOnce";

    struct TracedWrite
    {
        const char* writer;
        const char* fileName;
    };

    // Each writer is run once, in a child process of its own, on its own target file.
    const TracedWrite kWriters[] = {
        { "settings", "settings.json" },            // writeTextFileAtomically: settings, caches, drafts, profile
        { "journal",  "promotion.journal.json" },   // the promotion's journal and records
    };

    struct Trace
    {
        // Line indexes into the log; -1 means the call was not seen.
        int syncTemporary = -1, rename = -1, syncFolder = -1;
        juce::String temporary, log;
    };

    /** Reads an strace log: the first rename onto the target, the fsync of the file it came from
        and the fsync of the target's folder, by line number. */
    Trace readTrace (const juce::String& log, const juce::File& target)
    {
        Trace trace;
        trace.log = log;
        // Maps each descriptor returned by a successful openat to its path and erases it on close,
        // so a later fsync's descriptor resolves to the file it syncs. A reused descriptor number
        // overwrites the old entry.
        std::map<int, juce::String> openFiles;
        juce::StringArray syncs;   // path of each fsync, by line
        const auto lines = juce::StringArray::fromLines (log);

        for (int i = 0; i < lines.size(); ++i)
        {
            // "<pid> <call>(<args>) = <result>"
            const auto line = lines[i].fromFirstOccurrenceOf (" ", false, false).trim();
            // With -f every line begins with a pid, which the previous step cuts off. The result
            // is the integer after the last "= ".
            const auto result = line.fromLastOccurrenceOf ("= ", false, false).getIntValue();
            const auto firstQuoted = line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);

            if (line.startsWith ("openat(") && result >= 0)
                openFiles[result] = firstQuoted;
            else if (line.startsWith ("close("))
                openFiles.erase (line.fromFirstOccurrenceOf ("(", false, false).getIntValue());
            else if (line.startsWith ("fsync(") || line.startsWith ("fdatasync("))
            {
                // operator[] on an unknown descriptor inserts an empty path, which matches no
                // file.
                const auto path = openFiles[line.fromFirstOccurrenceOf ("(", false, false).getIntValue()];

                // Until the rename is found, every fsync is kept with its line, because the
                // temporary's name is only known once the rename names it. After the rename, only
                // the fsync of the target's folder is sought.
                if (trace.rename < 0 && trace.temporary.isEmpty())
                    syncs.add (juce::String (i) + "|" + path);
                else if (trace.rename >= 0 && trace.syncFolder < 0 && path == target.getParentDirectory().getFullPathName())
                    trace.syncFolder = i;
            }
            else if (line.startsWith ("rename(") && trace.rename < 0)
            {
                // The destination is the rename's second quoted argument; the first quoted string
                // is the source temporary.
                const auto to = line.fromFirstOccurrenceOf ("\", \"", false, false).upToFirstOccurrenceOf ("\"", false, false);

                if (to == target.getFullPathName() && result == 0)
                {
                    trace.rename = i;
                    trace.temporary = firstQuoted;

                    // When the temporary was synced more than once, the last buffered sync wins,
                    // which is the latest one before the rename.
                    for (const auto& sync : syncs)
                        if (sync.fromFirstOccurrenceOf ("|", false, false) == trace.temporary)
                            trace.syncTemporary = sync.upToFirstOccurrenceOf ("|", false, false).getIntValue();
                }
            }
        }

        return trace;
    }
}

TEST (DurableReplaceTrace, DataIsSyncedThenRenamedThenTheFolderIsSynced)
{
    const auto strace = juce::File ("/usr/bin/strace");
    ASSERT_TRUE (strace.existsAsFile()) << "strace is installed by scripts/setup-linux.sh";

    for (const auto& w : kWriters)
    {
        SCOPED_TRACE (w.writer);
        ScopedTempFolder folder ("durable");
        const auto target = folder / w.fileName;
        ASSERT_TRUE (target.replaceWithText ("old record"));
        const auto log = folder / "strace.log";

        ::setenv (kChildVariable, (juce::String (w.writer) + ";" + target.getFullPathName()).toRawUTF8(), 1);
        juce::ChildProcess child;
        const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        // -f follows child processes, -qq quiets strace's own messages, and the call filter keeps
        // only file calls, syncs and closes. The program traced is this same test binary, filtered
        // down to the one disabled child test.
        ASSERT_TRUE (child.start (juce::StringArray { strace.getFullPathName(), "-f", "-qq",
                                                      "-e", "trace=%file,fsync,fdatasync,close",
                                                      "-o", log.getFullPathName(), exe.getFullPathName(),
                                                      juce::String ("--gtest_filter=") + kChildTest,
                                                      "--gtest_also_run_disabled_tests" }));
        const auto output = child.readAllProcessOutput();
        // Waits at most 60000 ms for the child to finish.
        child.waitForProcessToFinish (60000);
        ::unsetenv (kChildVariable);
        ASSERT_EQ (child.getExitCode(), 0u) << output;
        // The child writes "new record\n", but the file must hold "\r\n": both writers store the
        // text with that line ending.
        EXPECT_EQ (target.loadFileAsString(), "new record\r\n");

        const auto trace = readTrace (log.loadFileAsString(), target);
        ASSERT_GE (trace.rename, 0) << "no rename onto " << target.getFullPathName() << "\n" << trace.log;
        // An unseen sync stays at -1 and fails here. The required order is temporary synced, then
        // rename, then folder synced.
        EXPECT_GE (trace.syncTemporary, 0) << "the data of " << trace.temporary << " was never synced before the rename";
        EXPECT_LT (trace.syncTemporary, trace.rename);
        EXPECT_GT (trace.syncFolder, trace.rename) << "the folder was not synced after the rename";
    }
}

TEST (DurableReplaceTraceChild, DISABLED_WriteOnce)
{
    // Without the variable the request is empty, and the ASSERT below fails on a file of empty
    // path.
    const auto request = juce::String (std::getenv (kChildVariable) != nullptr ? std::getenv (kChildVariable) : "");
    const auto writer = request.upToFirstOccurrenceOf (";", false, false);
    const auto target = juce::File (request.fromFirstOccurrenceOf (";", false, false));
    ASSERT_TRUE (target.existsAsFile()) << request;

    // Any writer other than "settings" takes the promotion journal's write path.
    if (writer == "settings")
        EXPECT_TRUE (writeTextFileAtomically (target, "new record\n"));
    else
        EXPECT_TRUE (hubSecurity::PromotionFileOps::writeTextThroughTemporary (target, "new record\n", {}));
}
