// The zevra-broker tool against an in-process broker, across processes as a DAW would talk to it:
// one request per run, the reply JSON on stdout, exit 0 only for "ok": true.

#include "ai/BrokerTestSupport.h"
#include "creator/CreatorFixtures.h"

namespace
{
    // The path is two folders up from the test executable, with ".exe" added on Windows.
    juce::File findTool()
    {
        // build/<dir>/tests/zevra_core_tests -> build/<dir>/tools/zevra-broker/zevra-broker
        const auto buildFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                     .getParentDirectory().getParentDirectory();
        return buildFolder.getChildFile ("tools").getChildFile ("zevra-broker")
                         #if JUCE_WINDOWS
                          .getChildFile ("zevra-broker.exe");
                         #else
                          .getChildFile ("zevra-broker");
                         #endif
    }

    // With the defaults, a child that never started is seen as exit code -1 with empty output. A
    // run with no JSON in its output has a void json, so every field lookup on it is void.
    struct Run
    {
        int exitCode = -1;
        juce::String output;
        juce::var json;
    };

    // Standard error is merged into the output by default, which is why the JSON is looked for at
    // the first '{' rather than at the start.
    Run runTool (const juce::StringArray& arguments, int timeoutMs = 60000,
                 int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        Run run;
        juce::ChildProcess child;
        juce::StringArray command { findTool().getFullPathName() };
        command.addArray (arguments);

        // If the process cannot start, the default Run comes back untouched.
        if (! child.start (command, streams))
            return run;

        juce::MemoryOutputStream out;
        bool finished = false;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        char buffer[4096];

        // Polls every 5 ms until the child exits or the deadline passes. A read of zero bytes
        // alone does not end the loop; the child must also have stopped.
        while (juce::Time::getMillisecondCounter() < end)
        {
            auto n = child.readProcessOutput (buffer, sizeof (buffer));

            if (n > 0)
                out.write (buffer, (size_t) n);
            else if (! child.isRunning())
            {
                // The last words may reach the pipe between the empty read and the exit (seen
                // under Wine): take what is left.
                while ((n = child.readProcessOutput (buffer, sizeof (buffer))) > 0)
                    out.write (buffer, (size_t) n);

                // finished marks a child that exited by itself, so it is not killed.
                finished = true;
                break;
            }
            else
                juce::Thread::sleep (5);
        }

        // JUCE 7.0.5 loses the exit code when isRunning() is asked again after the child was reaped.
        if (! finished)
            child.kill();

        run.exitCode = (int) child.getExitCode();
        run.output = out.toString();
        // Anything printed before the first '{', such as a diagnostic on standard error, is
        // skipped. Output with no '{' leaves json void.
        const auto jsonStart = run.output.indexOfChar ('{');
        run.json = jsonStart >= 0 ? juce::JSON::parse (run.output.substring (jsonStart)) : juce::var();
        return run;
    }

    // A fatal assertion in SetUp keeps the test body from running, so a missing tool binary fails
    // with one clear message.
    struct ToolFixture : BrokerFixture
    {
        void SetUp() override
        {
            BrokerFixture::SetUp();
            ASSERT_TRUE (findTool().existsAsFile()) << "build the zevra-broker tool first: " << findTool().getFullPathName();
        }
    };
}

TEST_F (ToolFixture, HealthAndKeyStatus)
{
    startBroker();

    // The id given with --request-id must come back as the reply's requestId.
    const auto health = runTool ({ "--request-id", "tool-1", "health" });
    EXPECT_EQ (health.exitCode, 0) << health.output;
    EXPECT_TRUE ((bool) health.json["ok"]) << health.output;
    EXPECT_EQ (health.json["requestId"].toString(), "tool-1");
    EXPECT_EQ (health.json["payload"]["model"].toString(), "gpt-5.6-terra");

    // Reporting that no key is stored still counts as success, so the exit code is 0 and present
    // is false.
    const auto noKey = runTool ({ "key-status" });
    EXPECT_EQ (noKey.exitCode, 0) << noKey.output;
    EXPECT_FALSE ((bool) noKey.json["payload"]["present"]) << noKey.output;

    // The fixture's store is the broker's store, so the next run sees the key without restarting
    // the broker.
    store.setRawKey ("sk-tool");
    const auto withKey = runTool ({ "key-status" });
    EXPECT_TRUE ((bool) withKey.json["payload"]["present"]) << withKey.output;
}

TEST_F (ToolFixture, CompletionOkAndFailureExitCodes)
{
    startBroker();

    const auto missing = runTool ({ "complete", "Write", "a", "verse" });
    EXPECT_EQ (missing.exitCode, 1) << missing.output;
    EXPECT_EQ (missing.json["error"].toString(), "missing_key") << missing.output;
    EXPECT_EQ (missing.json["message"].toString(), "No OpenAI API key is stored in ZEVRA Hub.");
    // httpStatus 0 means no request reached the OpenAI route.
    EXPECT_EQ ((int) missing.json["httpStatus"], 0);

    store.setRawKey ("sk-tool");
    server.setRoute ("POST", "/v1/responses", openAiAnswer (200, openAiSuccessBody ("Verse one")));
    const auto ok = runTool ({ "complete", "Write", "a", "verse" });
    EXPECT_EQ (ok.exitCode, 0) << ok.output;
    EXPECT_EQ (ok.json["payload"]["text"].toString(), "Verse one") << ok.output;
    EXPECT_EQ (juce::JSON::parse (server.getRequests().back().getBodyText())["input"].toString(), "Write a verse");

    // An HTTP 402 from the route becomes the "billing" error, and the status is passed through in
    // httpStatus.
    server.setRoute ("POST", "/v1/responses", openAiAnswer (402, "{}"));
    const auto billing = runTool ({ "complete", "again" });
    EXPECT_EQ (billing.exitCode, 1);
    EXPECT_EQ (billing.json["error"].toString(), "billing") << billing.output;
    EXPECT_EQ ((int) billing.json["httpStatus"], 402);
}

TEST_F (ToolFixture, DraftFromAFileAndAWrongTokenAcrossProcesses)
{
    startBroker();

    const auto request = home / "request.json";
    // A request that declares schema version 2 is refused as unsupported_schema, with a generic
    // message.
    ASSERT_TRUE (request.replaceWithText ("{\"schemaVersion\":2}"));
    const auto draft = runTool ({ "--request-id", "draft-1", "draft", request.getFullPathName() });
    EXPECT_EQ (draft.exitCode, 1) << draft.output;
    EXPECT_EQ (draft.json["error"].toString(), "unsupported_schema") << draft.output;
    EXPECT_EQ (draft.json["message"].toString(), "ZEVRA Hub could not save the local preview draft.");

    const auto wav = home / "renders/track.wav";
    // Writes the WAV file the valid request points at, under the test home.
    ASSERT_TRUE (creatorFixtures::writeBytes (wav, creatorFixtures::pcmWav (31.0)));
    const auto valid = creatorFixtures::validRequest (wav);
    ASSERT_TRUE (request.replaceWithText (creatorFixtures::toJson (valid)));
    const auto saved = runTool ({ "draft", request.getFullPathName() });
    EXPECT_EQ (saved.exitCode, 0) << saved.output;
    EXPECT_EQ (saved.json["payload"]["status"].toString(), "draft-local") << saved.output;
    // The saved draft is named after the request's jobId.
    EXPECT_TRUE (drafts.getDraftsFolder().getChildFile (valid["jobId"].toString() + ".json").existsAsFile());

    // A descriptor copy with a wrong token: the broker answers "unauthorized" with no requestId.
    ASSERT_TRUE (waitForReady());
    auto copy = juce::JSON::parse (HubAiBrokerService::getDescriptorFile().loadFileAsString());
    const auto token = copy["token"].toString();
    // Keeps the first 63 characters and sets the next to one that differs from the token's last
    // character, so "…9a" becomes "…9b" and anything else ends in "a". The forged token can
    // therefore never equal the real one.
    copy.getDynamicObject()->setProperty ("token", token.substring (0, 63) + (token.endsWith ("a") ? "b" : "a"));
    const auto forged = home / "forged.json";
    ASSERT_TRUE (forged.replaceWithText (juce::JSON::toString (copy)));

    // --descriptor sends the tool to the forged file in place of the broker's own descriptor.
    const auto refused = runTool ({ "--descriptor", forged.getFullPathName(), "--request-id", "w-1", "health" });
    EXPECT_EQ (refused.exitCode, 1) << refused.output;
    EXPECT_EQ (refused.json["error"].toString(), "unauthorized") << refused.output;
    // The refusal carries no requestId even though one was sent.
    EXPECT_EQ (refused.json["requestId"].toString(), "");
    EXPECT_EQ (refused.json["message"].toString(), "The local broker request was rejected.");
}

TEST_F (ToolFixture, NoBrokerAndBadUsage)
{
    const auto start = juce::Time::getMillisecondCounter();
    // With no broker started, the exit code is 3. A single retry keeps the run under 10 seconds.
    const auto none = runTool ({ "--retry", "1", "health" });
    EXPECT_EQ (none.exitCode, 3) << none.output;
    EXPECT_TRUE (none.output.contains ("not running")) << none.output;
    EXPECT_LT (elapsedSince (start), 10000u);

    // Usage errors exit with 2: no arguments at all, an unknown command, or a draft file that does
    // not exist.
    EXPECT_EQ (runTool ({}).exitCode, 2);
    EXPECT_EQ (runTool ({ "frobnicate" }).exitCode, 2);
    EXPECT_EQ (runTool ({ "draft", "/nonexistent/request.json" }).exitCode, 2);

    // Help is what was asked for: the usage on standard output and success, wherever it stands.
    for (const auto& arguments : { juce::StringArray { "--help" }, juce::StringArray { "-h" },
                                   juce::StringArray { "--timeout", "5", "--help" } })
    {
        // Only standard output is captured, so finding the usage text proves it goes to stdout.
        // The exit code must be 0 even when --help follows another option.
        const auto help = runTool (arguments, 60000, juce::ChildProcess::wantStdOut);
        EXPECT_EQ (help.exitCode, 0) << arguments.joinIntoString (" ");
        EXPECT_TRUE (help.output.contains ("usage: zevra-broker")) << help.output;
    }
}

TEST_F (ToolFixture, SequentialRunsSurviveInstanceRecycling)
{
    // A short frame time-out recycles the idle instance often; every run must still get through.
    startBroker (300);

    for (int i = 0; i < 6; ++i)
    {
        // The waits grow 0, 70, 140, 210, 280 and 350 ms, so runs meet the broker after different
        // idle times.
        juce::Thread::sleep (i * 70);
        const auto run = runTool ({ "--request-id", "seq-" + juce::String (i), "health" });
        EXPECT_EQ (run.exitCode, 0) << "run " << i << ": " << run.output;
        EXPECT_EQ (run.json["requestId"].toString(), "seq-" + juce::String (i));
    }
}
