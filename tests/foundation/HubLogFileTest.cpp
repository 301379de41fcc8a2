// The application log file: every line kept in order until the limit, then one older file and no
// more; key-shaped text never written; no write through a link; complete lines from many threads.

#include <gtest/gtest.h>

#include "foundation/HubLogFile.h"
#include "support/TestEnvironment.h"

#include <mutex>
#include <thread>

namespace
{
    // Each fixture owns a fresh temporary folder, so tests never see each other's logs; echoed
    // collects every line passed to the echo callback.
    struct LogFixture
    {
        ScopedTempFolder folder { "hub-log" };
        // Several threads may call the echo callback at once, as in the many-threads test, so the
        // list is guarded.
        std::mutex echoLock;
        juce::StringArray echoed;

        // Every log made here writes into the same folder, so a test can open a second log to
        // stand for a later run.
        std::unique_ptr<HubLogFile> make (juce::int64 limit = HubLogFile::defaultLimitBytes)
        {
            return std::make_unique<HubLogFile> (folder.get(), limit, [this] (const juce::String& line)
            {
                const std::lock_guard<std::mutex> guard (echoLock);
                echoed.add (line);
            });
        }

        // Reads one file of the folder as lines. Removing empty strings drops the blank left after
        // the final line break, and a missing file yields an empty array.
        juce::StringArray lines (const char* name)
        {
            juce::StringArray result;
            result.addLines (folder.get().getChildFile (name).loadFileAsString());
            result.removeEmptyStrings();
            return result;
        }
    };

    /** The message of a written line: without its "YYYY-MM-DD HH:MM:SS " time. */
    juce::String messageOf (const juce::String& line) { return line.substring (20); }
}

TEST (HubLogFile, LinesAreAppendedWithTheirTimeAndEchoed)
{
    LogFixture fixture;
    {
        // Each log is scoped to a block, so it is destroyed before the next one opens and the file
        // is closed between runs.
        auto log = fixture.make();
        log->logMessage ("[VAULT RECOVERY] first");
        log->logMessage ("[HUB.AI] request id=42");
    }
    {
        auto log = fixture.make();    // a later run appends
        log->logMessage ("[HUB] again");
    }

    const auto lines = fixture.lines (HubLogFile::fileName);
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (messageOf (lines[0]), "[VAULT RECOVERY] first");
    EXPECT_EQ (messageOf (lines[2]), "[HUB] again");
    // The first 20 characters may hold only digits, dashes, colons and spaces; this is the time
    // prefix that messageOf strips.
    EXPECT_TRUE (lines[0].substring (0, 20).containsOnly ("0123456789-: ")) << lines[0];
    // CR LF endings are checked in the stored text itself, not only after addLines has split it.
    EXPECT_TRUE (fixture.folder.get().getChildFile (HubLogFile::fileName).loadFileAsString().contains ("first\r\n"));
    // The echo receives the bare message, without the time prefix.
    EXPECT_EQ (fixture.echoed, juce::StringArray ({ "[VAULT RECOVERY] first", "[HUB.AI] request id=42", "[HUB] again" }));
}

TEST (HubLogFile, ALineBreakInsideAMessageCannotMakeUpALine)
{
    LogFixture fixture;
    // The CR LF inside the message must not start a new line in the file. The two spaces in the
    // expected prefix show that each break character became one space.
    fixture.make()->logMessage ("[HUB.AI] request id=x\r\n2026-01-01 00:00:00 [HUB] forged status=complete_ok");

    const auto lines = fixture.lines (HubLogFile::fileName);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (messageOf (lines[0]).startsWith ("[HUB.AI] request id=x  2026-01-01")) << lines[0];
}

TEST (HubLogFile, AtTheLimitTheFileBecomesThePreviousOneAndOnlyTwoAreKept)
{
    LogFixture fixture;
    const juce::int64 limit = 4096;
    // Each line is 20 bytes of time, 9 bytes of "line NNN ", 69 x characters and CR LF, which
    // makes 100 bytes against the 4096-byte limit.
    auto log = fixture.make (limit);

    // 100-byte lines: about 40 fit in one file; 130 lines make three rotations.
    for (int i = 0; i < 130; ++i)
        log->logMessage ("line " + juce::String (i).paddedLeft ('0', 3) + " " + juce::String::repeatedString ("x", 69));

    const auto current = fixture.lines (HubLogFile::fileName);
    const auto previous = fixture.lines (HubLogFile::previousFileName);
    // The search is not recursive and counts every file in the folder, so a third rotated file
    // would be caught here.
    const auto files = fixture.folder.get().findChildFiles (juce::File::findFiles, false);

    EXPECT_EQ (files.size(), 2) << "one current and one older file";
    // Neither file may exceed the limit, so a full file is rotated rather than grown past it.
    EXPECT_LE (fixture.folder.get().getChildFile (HubLogFile::fileName).getSize(), limit);
    EXPECT_LE (fixture.folder.get().getChildFile (HubLogFile::previousFileName).getSize(), limit);
    ASSERT_FALSE (current.isEmpty());
    ASSERT_FALSE (previous.isEmpty());
    EXPECT_TRUE (messageOf (current[current.size() - 1]).startsWith ("line 129 "));

    // The two files hold the newest lines, in order and without a gap.
    juce::StringArray both (previous);
    both.addArray (current);
    // substring (5, 8) takes the three-digit counter after "line ", giving the number of the
    // oldest line kept.
    const auto first = messageOf (both[0]).substring (5, 8).getIntValue();
    EXPECT_GT (first, 0) << "the oldest lines are gone";
    // Each following line must carry the next counter, so a line lost or repeated at the boundary
    // between the two files fails here.
    for (int i = 0; i < both.size(); ++i)
        EXPECT_TRUE (messageOf (both[i]).startsWith ("line " + juce::String (first + i).paddedLeft ('0', 3))) << both[i];
}

TEST (HubLogFile, ALogLeftAtItsLimitByAnEarlierRunStartsOver)
{
    LogFixture fixture;
    const auto file = fixture.folder.get().getChildFile (HubLogFile::fileName);
    // 500 lines of 10 bytes make a 5000-byte file, which is already over the 4096-byte limit given
    // below.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old line\r\n", 500)));

    // Opening the log moves the oversized file aside before the first write. The new line starts
    // an empty current file, and the old 500 lines become the previous file.
    fixture.make (4096)->logMessage ("new run");

    EXPECT_EQ (fixture.lines (HubLogFile::fileName).size(), 1);
    EXPECT_EQ (fixture.lines (HubLogFile::previousFileName).size(), 500);
}

TEST (HubLogFile, KeyShapedTextIsNeverWrittenNorEchoed)
{
    struct Case { const char* line; const char* written; };
    // An sk- token of sufficient length, or a bearer value after an Authorization header in either
    // case, becomes [redacted]. Short sk- words, a task- prefix and ordinary text pass unchanged.
    const Case cases[] = {
        { "key sk-proj-AbCdEfGh12345678_xyz stored", "key [redacted] stored" },
        { "sk-abcdefghijklmnop", "[redacted]" },
        { "Authorization: Bearer abcdefgh1234", "Authorization: [redacted]" },
        { "authorization: bearer abcdefgh1234 end", "authorization: [redacted] end" },
        { "two sk-aaaaaaaaaaaaaaaa and sk-bbbbbbbbbbbbbbbbbbbb", "two [redacted] and [redacted]" },
        { "sk-short is fine", "sk-short is fine" },
        { "task-1234567890abcdefghij is no key", "task-1234567890abcdefghij is no key" },
        { "[HUB.AI] request id=7 ok", "[HUB.AI] request id=7 ok" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HubLogFile::redactSecrets (c.line), c.written) << c.line;

    LogFixture fixture;
    // Redaction applies to both the file and the echo, so neither may hold the token's digits.
    fixture.make()->logMessage ("saved sk-live-0123456789abcdefABCDEF");
    const auto text = fixture.folder.get().getChildFile (HubLogFile::fileName).loadFileAsString();
    EXPECT_FALSE (text.contains ("0123456789abcdef")) << text;
    EXPECT_FALSE (fixture.echoed.joinIntoString ("\n").contains ("0123456789abcdef"));
}

TEST (HubLogFile, NoWriteThroughALinkButTheLineIsStillEchoed)
{
    LogFixture fixture;
    ScopedTempFolder elsewhere ("hub-log-elsewhere");
    const auto target = elsewhere.get().getChildFile ("victim.txt");
    ASSERT_TRUE (target.replaceWithText ("untouched"));
    // The current log's file name is made a link to a file elsewhere, and logging must leave that
    // target untouched.
    const auto link = fixture.folder.get().getChildFile (HubLogFile::fileName);
    // Where links cannot be made the test is skipped, not failed.
    if (! target.createSymbolicLink (link, true) || ! link.isSymbolicLink())
        GTEST_SKIP() << "this platform cannot create a file link here";

    fixture.make()->logMessage ("through a link?");

    EXPECT_EQ (target.loadFileAsString(), "untouched");
    // Even though the file write is refused, the echo still receives the message.
    EXPECT_EQ (fixture.echoed, juce::StringArray ({ "through a link?" }));
}

TEST (HubLogFile, LinesFromManyThreadsStayWhole)
{
    LogFixture fixture;
    auto log = fixture.make();
    std::vector<std::thread> threads;

    // Four threads of 200 lines give 800 lines. Each must start with "thread " and end with "
    // end", so any interleaving inside a line fails the check.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&log, t]
        {
            for (int i = 0; i < 200; ++i)
                log->logMessage ("thread " + juce::String (t) + " line " + juce::String (i) + " end");
        });

    for (auto& thread : threads)
        thread.join();

    const auto lines = fixture.lines (HubLogFile::fileName);
    ASSERT_EQ (lines.size(), 800);
    for (const auto& line : lines)
        EXPECT_TRUE (messageOf (line).startsWith ("thread ") && line.endsWith (" end")) << line;
}
