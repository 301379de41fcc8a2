// The Secret Service store against keyrings that never answer (a service on a private bus that
// swallows every call) and sessions with no bus at all: every operation gives up within its time
// limit with one plain sentence, cancels the call it gave up on, and never starts a bus of its own.

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "ai/AiTestSupport.h"
#include "ai/HubCredentialStore.h"
#include "platform/HubBoundedCall.h"
#include "support/SilentSecretService.h"
#include "support/TestEnvironment.h"
#include "support/WithoutSessionBus.h"

namespace
{
    const juce::String kKey = "sk-silent-keyring-Pq8Wm3Zr";
    const juce::String kNoKeyring = "No system keyring is available in this session.";
    constexpr const char* kMarkerVariable = "ZEVRA_TEST_AUTOLAUNCH_MARKER";


    struct Operation
    {
        const char* name;
        std::function<bool (HubCredentialStore&, juce::String& error)> run;
    };

    /** Every operation, each reporting its error text (has reports none). */
    std::vector<Operation> everyOperation()
    {
        return {
            { "store", [] (HubCredentialStore& s, juce::String& e) { return s.storeOpenAiKey (kKey, e); } },
            { "load", [] (HubCredentialStore& s, juce::String& e)
              {
                  juce::MemoryBlock bytes ("stale", 5);
                  const auto loaded = s.loadOpenAiKey (bytes, e);
                  EXPECT_EQ (bytes.getSize(), 0u) << "a failed load leaves the block empty";
                  return loaded;
              } },
            { "delete", [] (HubCredentialStore& s, juce::String& e) { return s.deleteOpenAiKey (e); } },
            { "find", [] (HubCredentialStore& s, juce::String& e)
              {
                  bool found = true;
                  const auto answered = s.findOpenAiKey (found, e);
                  EXPECT_FALSE (found);
                  return answered;
              } },
            { "has", [] (HubCredentialStore& s, juce::String&) { return s.hasOpenAiKey(); } },
        };
    }

    /** A juce::Thread that makes one call and can be asked to exit meanwhile, as the broker's
        thread and the keyring workers are at quit. */
    struct CallingThread final : public juce::Thread
    {
        explicit CallingThread (std::function<void()> f) : juce::Thread ("keyring caller"), call (std::move (f)) {}
        void run() override   { call(); }
        std::function<void()> call;
    };
}

//==============================================================================
TEST (SilentKeyring, EveryOperationGivesUpAtItsLimitWithOnePlainSentenceAndCancelsTheCall)
{
    if (WithoutSessionBus::isChild())
    {
        CapturingLogger log;
        auto store = HubCredentialStore::create();
        ASSERT_EQ (HubCredentialStore::getCallTimeLimitMs(), 1000) << "the test's shortened limit";

        for (const auto& op : everyOperation())
        {
            SCOPED_TRACE (op.name);
            juce::String error;
            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_FALSE (op.run (*store, error));
            const auto took = elapsedSince (start);

            if (juce::String (op.name) != "has")
            {
                EXPECT_EQ (error, HubCredentialStore::vaultSilentMessage);
            }

            EXPECT_GE (took, 900u) << "gave up before its limit";
            EXPECT_LT (took, 10000u) << "waited far past its limit";

            // The call given up on was cancelled, so it leaves libsecret at once.
            EXPECT_TRUE (HubBoundedCall::waitForAbandoned (2000)) << "the abandoned call is still inside libsecret";
        }

        const auto calls = SilentSecretService::getCallsReceivedInChild();
        EXPECT_TRUE (calls.contains ("org.freedesktop")) << "the keyring was never asked: " << calls;

        const auto logText = log.getText();
        EXPECT_TRUE (logText.contains ("[HUB.KEYRING] store: no answer within 1000 ms; cancelled")) << logText;
        EXPECT_FALSE (logText.contains (kKey)) << "the key reached the log";
        EXPECT_FALSE (TestEnvironment::anyFileContains (TestEnvironment::getHome(), kKey)) << "the key was written to a file";
        return;
    }

    SilentSecretService().expectCurrentTestPassesInChild (1000);
}

TEST (SilentKeyring, ACallerAskedToExitOrBoundByItsRequestDeadlineIsLetGoEarly)
{
    if (WithoutSessionBus::isChild())
    {
        ASSERT_EQ (HubCredentialStore::getCallTimeLimitMs(), HubCredentialStore::defaultCallTimeLimitMs);
        auto store = HubCredentialStore::create();

        // Either ends long before the 30 s limit; how long it took is printed, not judged.
        struct Case { const char* name; int requestDeadlineMs; int exitAfterMs; };
        const Case cases[] = {
            { "the calling thread is asked to exit (the hub quits)", 0, 300 },
            { "a request deadline bounds the look-up (the broker)", 700, 0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            std::atomic<bool> stored { true };
            juce::String error;
            CallingThread caller ([&]
            {
                std::unique_ptr<HubCredentialStore::ScopedTimeLimit> limit;

                if (c.requestDeadlineMs > 0)
                    limit = std::make_unique<HubCredentialStore::ScopedTimeLimit> (c.requestDeadlineMs);

                stored = store->storeOpenAiKey (kKey, error);
            });

            const auto start = juce::Time::getMillisecondCounter();
            caller.startThread();

            if (c.exitAfterMs > 0)
            {
                juce::Thread::sleep (c.exitAfterMs);
                caller.signalThreadShouldExit();
            }

            EXPECT_TRUE (caller.waitForThreadToExit (10000)) << "still waiting for the silent keyring";
            std::printf ("[silent keyring] %s: let go after %u ms\n", c.name, (unsigned) elapsedSince (start));
            caller.stopThread (35000);
            EXPECT_FALSE (stored.load());
            EXPECT_EQ (error, HubCredentialStore::vaultSilentMessage);
        }

        const auto ms = TestEnvironment::measureDestruction ("Secret Service store after two abandoned calls", [&] { store.reset(); });
        EXPECT_LT (ms, 10000.0) << "destroying the store waited on the keyring";
        EXPECT_EQ (HubBoundedCall::getNumAbandoned(), 0) << "a cancelled call is still inside libsecret";
        return;
    }

    SilentSecretService().expectCurrentTestPassesInChild (0);
}

//==============================================================================
// Without a usable session bus the store says so and never lets GIO "autolaunch" one (a
// dbus-daemon started through dbus-launch that would outlive the hub). A dbus-launch of the test's
// own, first on PATH, records any attempt; where GIO itself would autolaunch, the test checks that
// it really does (so the store's silence is not the environment's).
TEST (NoSessionBus, TheStoreSaysNoKeyringIsAvailableAndNeverStartsABus)
{
    if (WithoutSessionBus::isChild())
    {
        const juce::File marker (juce::String::fromUTF8 (std::getenv (kMarkerVariable)));
        auto store = HubCredentialStore::create();

        for (const auto& op : everyOperation())
        {
            SCOPED_TRACE (op.name);
            juce::String error;
            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_FALSE (op.run (*store, error));
            EXPECT_LT (elapsedSince (start), 3000u);

            if (juce::String (op.name) != "has")
            {
                EXPECT_EQ (error, kNoKeyring);
            }
        }

        EXPECT_FALSE (marker.exists()) << "the store had a bus autolaunched: " << marker.loadFileAsString();
        EXPECT_FALSE (TestEnvironment::anyFileContains (TestEnvironment::getHome(), kKey)) << "the key was written to a file";

        if (std::getenv ("ZEVRA_TEST_GIO_WOULD_AUTOLAUNCH") != nullptr)
        {
            GError* error = nullptr;
            auto* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &error);
            EXPECT_EQ (bus, nullptr);
            if (bus != nullptr) g_object_unref (bus);
            if (error != nullptr) g_error_free (error);
            EXPECT_TRUE (marker.exists()) << "GIO would not autolaunch here, so the check above proves nothing";
        }
        return;
    }

    const auto work = juce::File::createTempFile ("no-session-bus");
    ASSERT_TRUE (work.createDirectory());
    const auto fakeBin = work.getChildFile ("bin");
    const auto runtime = work.getChildFile ("runtime");
    const auto marker = work.getChildFile ("dbus-launch-called");
    fakeBin.createDirectory();
    runtime.createDirectory();
    const auto fakeLaunch = fakeBin.getChildFile ("dbus-launch");
    fakeLaunch.replaceWithText ("#!/bin/sh\necho \"$@\" >> \"" + marker.getFullPathName() + "\"\nexit 1\n", false, false, "\n");
    fakeLaunch.setExecutePermission (true);
    const auto path = fakeBin.getFullPathName() + ":" + juce::String::fromUTF8 (std::getenv ("PATH"));

    struct Case { const char* name; juce::String busAddress; bool gioWouldAutolaunch; };
    const Case cases[] = {
        { "no bus address and no per-user bus socket", {}, true },
        { "an address that asks for autolaunch", "autolaunch:", true },
        { "an address that leads nowhere", "unix:path=/nonexistent/zevra-no-bus", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        marker.deleteFile();
        WithoutSessionBus::expectCurrentTestPassesInChildWith ({
            { "DBUS_SESSION_BUS_ADDRESS", c.busAddress },
            { "XDG_RUNTIME_DIR", runtime.getFullPathName() },
            { "DISPLAY", ":97" },   // GIO autolaunches only for an X display
            { "PATH", path },
            { kMarkerVariable, marker.getFullPathName() },
            { "ZEVRA_TEST_GIO_WOULD_AUTOLAUNCH", c.gioWouldAutolaunch ? "1" : "" } });
    }

    work.deleteRecursively();
}
