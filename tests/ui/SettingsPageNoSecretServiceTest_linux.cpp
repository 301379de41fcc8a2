// The Settings page when the credential store cannot work: a process whose session bus leads
// nowhere, so every Secret Service call fails. The page says plainly that there is no keyring, shows
// the store's own words for each action and stays usable.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ai/AiTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/WithoutSessionBus.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsPage.h"

using pageTest::child;
using pageTest::click;
using Ids = SettingsPage::Ids;

namespace
{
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

        const juce::String noKeyring = "No system keyring is available in this session.";
        auto& save = child<juce::Button> (page, Ids::saveKey);
        const auto waitForTheStore = [&]
        {
            EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&]
            {
                return save.isEnabled() && ! status.getText().endsWith (juce::String::fromUTF8 ("keyring\xe2\x80\xa6"));
            }, 20000)) << status.getText();
        };

        // The page's first key check: not "no key stored" but the reason why nothing can be stored.
        waitForTheStore();
        EXPECT_EQ (status.getText(), noKeyring);
        EXPECT_EQ (child<juce::Label> (page, Ids::storage).getText(),
                   juce::String::fromUTF8 ("Storage: Secret Service \xc2\xb7 Model: gpt-5.6-terra"));

        // The store's own sentence, whatever its reason text, shown exactly.
        juce::String storeError, deleteError;
        EXPECT_FALSE (store->storeOpenAiKey (key, storeError));
        EXPECT_FALSE (store->deleteOpenAiKey (deleteError));
        ASSERT_EQ (storeError, noKeyring);
        ASSERT_EQ (deleteError, noKeyring);

        editor.insertTextAtCaret (key);
        click (save);
        waitForTheStore();
        EXPECT_EQ (status.getText(), storeError);
        expectUsable ("after a failed save");

        // With no key readable DELETE is disabled; enable it by hand to reach the delete flow.
        child<juce::Button> (page, Ids::deleteKey).setEnabled (true);
        click (child<juce::Button> (page, Ids::deleteKey));
        waitForTheStore();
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
    if (WithoutSessionBus::isChild())
    {
        runInChild();
        return;
    }

    WithoutSessionBus::expectCurrentTestPassesInChild();
}
