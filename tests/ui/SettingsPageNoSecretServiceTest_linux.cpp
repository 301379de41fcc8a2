// The Settings page when the credential store cannot work: a process whose session bus leads
// nowhere, so every Secret Service call fails. The page shows the store's own words and stays usable.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>

#include "ai/AiTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsPage.h"

using pageTest::child;
using pageTest::click;
using Ids = SettingsPage::Ids;

namespace
{
    constexpr const char* kChildFlag = "ZEVRA_TEST_SETTINGS_NO_SECRET_SERVICE_CHILD";

    void runInChild()
    {
        LoopbackHttpServer server;
        server.setRoute ("POST", "/v1/responses", LoopbackHttpServer::Response::json (200, R"({"output_text":"OK"})"));

        auto store = HubCredentialStore::create();
        HubOpenAiClient client (*store);
        ASSERT_TRUE (client.setEndpoint (server.getUrl ("/v1/responses")));
        HubSettings settings;
        SettingsPage page (settings, *store, client);
        page.setSize (940, 620);

        auto& editor = child<juce::TextEditor> (page, Ids::keyEditor);
        auto& status = child<juce::Label> (page, Ids::status);
        const juce::String key = "sk-no-vault-Hn3Jd8Ks";

        auto expectUsable = [&] (const char* when)
        {
            EXPECT_TRUE (child<juce::Button> (page, Ids::saveKey).isEnabled()) << when;
            EXPECT_TRUE (child<juce::Button> (page, Ids::testKey).isEnabled()) << when;
            EXPECT_TRUE (editor.isEnabled()) << when;
            EXPECT_FALSE (child<juce::Button> (page, Ids::deleteKey).isEnabled()) << when << ": nothing can be deleted";
            EXPECT_TRUE (editor.isEmpty()) << when;
        };

        EXPECT_EQ (status.getText(), "No API key stored in ZEVRA Hub.");
        EXPECT_EQ (child<juce::Label> (page, Ids::storage).getText(),
                   juce::String::fromUTF8 ("Storage: Secret Service \xc2\xb7 Model: gpt-5.6-terra"));

        // The store's own sentence, whatever its reason text, shown exactly.
        juce::String storeError, deleteError;
        EXPECT_FALSE (store->storeOpenAiKey (key, storeError));
        EXPECT_FALSE (store->deleteOpenAiKey (deleteError));
        ASSERT_TRUE (storeError.startsWith ("Secret Service operation failed (")) << storeError;

        editor.insertTextAtCaret (key);
        click (child<juce::Button> (page, Ids::saveKey));
        EXPECT_EQ (status.getText(), storeError);
        expectUsable ("after a failed save");

        // With no key readable DELETE is disabled; enable it by hand to reach the delete flow.
        child<juce::Button> (page, Ids::deleteKey).setEnabled (true);
        click (child<juce::Button> (page, Ids::deleteKey));
        EXPECT_EQ (status.getText(), deleteError);
        expectUsable ("after a failed delete");

        // A typed key can still be tested: it never touches the store.
        editor.insertTextAtCaret (key);
        click (child<juce::Button> (page, Ids::testKey));
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return ! status.getText().startsWith ("Testing"); }, 20000));
        EXPECT_EQ (status.getText(), "Key verified. ZEVRA Hub can reach the OpenAI Responses API.");
        expectUsable ("after a test");

        // The stored key cannot be read: the client's sentence.
        click (child<juce::Button> (page, Ids::testKey));
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return ! status.getText().startsWith ("Testing"); }, 20000));
        EXPECT_EQ (status.getText(), "No OpenAI API key is stored in ZEVRA Hub.");
        expectUsable ("after testing a key that cannot be loaded");
    }
}

TEST (SettingsPageWithoutSecretService, ShowsTheStoresMessageAndStaysUsable)
{
    if (std::getenv (kChildFlag) != nullptr)
    {
        runInChild();
        return;
    }

    // Run this very test again in a child whose D-Bus address leads nowhere.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String filter = juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

    const auto oldBus = juce::String::fromUTF8 (std::getenv ("DBUS_SESSION_BUS_ADDRESS") != nullptr ? std::getenv ("DBUS_SESSION_BUS_ADDRESS") : "");
    const auto oldDisplay = juce::String::fromUTF8 (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
    ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zevra-no-bus", 1);
    ::unsetenv ("DISPLAY");   // no X11 autolaunch of a bus either
    ::setenv (kChildFlag, "1", 1);

    juce::ChildProcess childProcess;
    const bool started = childProcess.start (juce::StringArray { self.getFullPathName(), filter });

    ::unsetenv (kChildFlag);
    if (oldBus.isNotEmpty()) ::setenv ("DBUS_SESSION_BUS_ADDRESS", oldBus.toRawUTF8(), 1);
    else ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    if (oldDisplay.isNotEmpty()) ::setenv ("DISPLAY", oldDisplay.toRawUTF8(), 1);

    ASSERT_TRUE (started);
    const auto output = childProcess.readAllProcessOutput();
    ASSERT_TRUE (childProcess.waitForProcessToFinish (60000));
    EXPECT_EQ (childProcess.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}
