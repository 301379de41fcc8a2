// The Settings page against the platform's real credential store (a throw-away gnome-keyring on
// Linux, Credential Manager under Wine) and an OpenAI Responses endpoint on loopback.

#include <gtest/gtest.h>
#include <algorithm>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ai/AiTestSupport.h"
#include "catalogue/ManifestService.h"
#include "foundation/HubSecurity.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "ui/PageTestSupport.h"
#include "ui/SettingsPage.h"

using pageTest::child;
using pageTest::click;
using Ids = SettingsPage::Ids;

namespace
{
    // The key field's empty-text once a key is stored; the field itself stays empty because the
    // page never reads the key back into it.
    const juce::String kStoredPlaceholder = juce::String::fromUTF8 ("\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2 stored \xe2\x80\x94 enter a new key to replace");
    const juce::String kEmptyPlaceholder = "Paste an OpenAI API key";
    // Status sentences the page shows, compared exactly, so any change of wording breaks these
    // tests.
    const juce::String kNoKey = "No API key stored in ZEVRA Hub.";
    const juce::String kSaved = "Key saved securely. Select TEST to verify API access.";
    const juce::String kVerified = "Key verified. ZEVRA Hub can reach the OpenAI Responses API.";
    const juce::String kDeleted = "OpenAI API key deleted from ZEVRA Hub.";
    const juce::String kTesting = juce::String::fromUTF8 ("Testing OpenAI API access\xe2\x80\xa6");
    const juce::String kRejected = "OpenAI rejected the API key. Replace it in ZEVRA Hub Settings.";

    // Two distinct keys, so the Authorization header of the last request shows which of them a
    // TEST sent.
    const char* const kStoredKey = "sk-stored-Qm7Tn2Vx";
    const char* const kTypedKey = "sk-typed-Lw4Hc9Pz";

    /** The OpenAI endpoint: a short answer for any key, 401 for a key beginning with "sk-bad". */
    LoopbackHttpServer::Response answerResponses (const LoopbackHttpServer::Request& request)
    {
        // A prefix match: both a typed sk-bad-... key and the stored sk-bad-stored-Zx1 draw the
        // 401, while kStoredKey and kTypedKey draw the 200.
        if (request.getHeader ("Authorization").startsWith ("Bearer sk-bad"))
            return LoopbackHttpServer::Response::json (401, R"({"error":{"message":"Incorrect API key provided"}})");

        return LoopbackHttpServer::Response::json (200, R"({"output_text":"OK"})");
    }

    // Each test gets a fresh loopback server, credential store, client and page. Members are
    // destroyed in reverse order, so the store outlives the client that holds a reference to it,
    // and TearDown releases page and client first anyway.
    struct SettingsPageFixture : ::testing::Test
    {
        void SetUp() override
        {
            // If SetUp stops here, vaultLock is still null and TearDown leaves the store alone.
            SKIP_WITHOUT_SECRET_SERVICE();

            ASSERT_TRUE (server.isRunning());
            // Each test starts with answerResponses; tests that need another answer replace the
            // route afterwards.
            server.setHandler ("POST", "/v1/responses", answerResponses);
            // Held until the fixture is destroyed, so other processes taking the same lock cannot
            // change the stored key while this test runs.
            vaultLock = lockSharedVault();
            juce::String error;
            // Every test starts with no key stored, which is why the page's first check ends on
            // the no-key status and DELETE starts disabled.
            ASSERT_TRUE (store->deleteOpenAiKey (error)) << error;

            ASSERT_TRUE (client->setEndpoint (server.getUrl ("/v1/responses")));
            // Built only after the key is deleted and the endpoint set, so the page's first check
            // sees an empty store and any TEST reaches this server.
            page = std::make_unique<SettingsPage> (settings, *store, *client);
            page->setSize (940, 620);
            // The page starts a key check of its own; tests begin only once it has come back.
            waitForTheStore();
        }

        void TearDown() override
        {
            // Page before client, because the page holds references to both client and store.
            page.reset();
            client.reset();

            // Only a test that took the lock clears the key, so skipped tests leave the shared
            // store untouched.
            if (vaultLock != nullptr)
            {
                juce::String error;
                EXPECT_TRUE (store->deleteOpenAiKey (error)) << error;
            }
        }

        juce::TextEditor& keyEditor()        { return child<juce::TextEditor> (*page, Ids::keyEditor); }
        juce::TextEditor& urlEditor()        { return child<juce::TextEditor> (*page, Ids::urlEditor); }
        juce::Button& button (const char* id) { return child<juce::Button> (*page, id); }
        juce::String status()                { return child<juce::Label> (*page, Ids::status).getText(); }

        // insertTextAtCaret adds to whatever the field holds; the tests rely on the page wiping
        // the field after every key action, so each call starts from empty.
        void type (juce::TextEditor& editor, const juce::String& text)
        {
            editor.insertTextAtCaret (text);
        }

        /** Waits until the key action under way (the page's own store call) has come back. */
        void waitForTheStore()
        {
            EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([this]
            {
                // Done once SAVE KEY is enabled again and the status no longer ends in the suffix
                // every busy keyring line ends with; 20 s bounds a store that never answers.
                return button (Ids::saveKey).isEnabled() && ! status().endsWith (juce::String::fromUTF8 ("keyring\xe2\x80\xa6"));
            }, 20000)) << "the credential store never answered; the status line reads \"" << status() << "\"";
        }

        /** The same key action as a person's click, then its outcome. */
        void clickAndWait (const char* id)
        {
            click (button (id));
            waitForTheStore();
        }

        /** TEST, then wait until the page shows the outcome. */
        void testAndWait()
        {
            click (button (Ids::testKey));
            // The condition is only that the status differs from kTesting, so an outcome set
            // synchronously by the click ends the wait at once.
            EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([this] { return status() != kTesting; }, 20000))
                << "the key test never reported back";
        }

        juce::String storedKey()
        {
            juce::MemoryBlock bytes;
            juce::String error;
            // Empty both when nothing is stored and when loading fails, which lets a case with
            // nothing stored compare equal to an empty string.
            return store->loadOpenAiKey (bytes, error) ? bytes.toString() : juce::String();
        }

        juce::String lastBearer()
        {
            const auto requests = server.getRequests();
            // The Authorization value of the latest request without its Bearer prefix; empty if
            // the server has had no request yet.
            return requests.empty() ? juce::String() : requests.back().getHeader ("Authorization").fromFirstOccurrenceOf ("Bearer ", false, false);
        }

        // SAVE KEY, TEST and the key field always share one enabled state in these checks; DELETE
        // is checked on its own.
        void expectKeyControls (bool saveTestAndField, bool deleteEnabled, const juce::String& context)
        {
            EXPECT_EQ (button (Ids::saveKey).isEnabled(), saveTestAndField) << context;
            EXPECT_EQ (button (Ids::testKey).isEnabled(), saveTestAndField) << context;
            EXPECT_EQ (keyEditor().isEnabled(), saveTestAndField) << context;
            EXPECT_EQ (button (Ids::deleteKey).isEnabled(), deleteEnabled) << context;
        }

        LoopbackHttpServer server;
        std::unique_ptr<juce::InterProcessLock::ScopedLockType> vaultLock;
        // Declared before client: the client is constructed with a reference to *store.
        std::unique_ptr<HubCredentialStore> store = HubCredentialStore::create();
        std::unique_ptr<HubOpenAiClient> client = std::make_unique<HubOpenAiClient> (*store);
        HubSettings settings;
        std::unique_ptr<SettingsPage> page;
    };
}

//==============================================================================
TEST_F (SettingsPageFixture, ChildrenCarryTheirTextsTitlesAndTooltips)
{
    // An empty title or tooltip means the child must have none.
    struct Case { const char* id; juce::String text; juce::String title; juce::String tooltip; };
    // The vault path label shows the full path as both its text and its tooltip.
    const auto vault = hubSecurity::getVaultRoot().getFullPathName();
    const Case cases[] = {
        { Ids::aiHeader, juce::String::fromUTF8 ("OPENAI API \xe2\x80\x94 BYOK PILOT"), {}, {} },
        { Ids::saveKey, "SAVE KEY", "Save OpenAI API key", {} },
        { Ids::testKey, "TEST", "Test OpenAI API key", {} },
        { Ids::deleteKey, "DELETE", "Delete OpenAI API key", {} },
        { Ids::status, kNoKey, "OpenAI API key status", {} },
        { Ids::storage, "Storage: " + store->backendName() + juce::String::fromUTF8 (" \xc2\xb7 Model: gpt-5.6-terra"), {}, {} },
        { Ids::billing, "OpenAI API access and billing are separate from ChatGPT subscriptions.\nOpenAI bills usage to your API account.",
          "OpenAI billing notice", {} },
        { Ids::manifestHeader, "MANIFEST URL", {}, {} },
        { Ids::resetUrl, "Reset to Default", {}, "Already using the default manifest URL" },
        { Ids::refreshNote, juce::String::fromUTF8 ("\xe2\x9a\xa0 Applied on the next manifest refresh"), {}, {} },
        { Ids::vaultHeader, "VAULT DIRECTORY", {}, {} },
        { Ids::vaultPath, vault, {}, vault },
        { Ids::openVault, "Open Vault", {}, {} },
        { Ids::changeVault, juce::String::fromUTF8 ("Change\xe2\x80\xa6"), {}, "Coming in v2" },
        { Ids::advancedToggle, juce::String::fromUTF8 ("Show Advanced \xe2\x96\xbc"), {}, {} },
        { Ids::clearCacheSwitch, "Clear Manifest Cache on Startup", {}, {} },
        { Ids::skipIntegritySwitch, "Skip Integrity Checks", {}, {} },
        { Ids::integrityWarning, juce::String::fromUTF8 ("Not recommended \xe2\x80\x94 downloads are SHA-256 verified for a reason"), {}, {} },
        { Ids::clearAllCache, "Clear All Cache", {}, "Deletes the cached manifest. The Vault is never touched." },
        { Ids::checkForUpdates, "Check for Updates Manually", {}, {} },
    };

    for (const auto& c : cases)
    {
        auto* component = page->findChildWithID (c.id);
        ASSERT_NE (component, nullptr) << c.id;

        // Only labels and buttons have text to compare; the title and tooltip checks apply to
        // every child listed.
        if (auto* label = dynamic_cast<juce::Label*> (component))
            EXPECT_EQ (label->getText(), c.text) << c.id;
        else if (auto* button = dynamic_cast<juce::Button*> (component))
            EXPECT_EQ (button->getButtonText(), c.text) << c.id;

        EXPECT_EQ (component->getTitle(), c.title) << c.id;
        EXPECT_EQ (dynamic_cast<juce::TooltipClient*> (component)->getTooltip(), c.tooltip) << c.id;
    }

    auto& key = keyEditor();
    // The key is masked with a fixed password character, while the URL editor (0) is left
    // unmasked.
    EXPECT_EQ (key.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (key.getTitle(), "OpenAI API key");
    EXPECT_EQ (key.getDescription(), "Masked API key entry stored only by ZEVRA Hub in the operating system credential vault.");
    EXPECT_EQ (key.getHelpText(), "The key is never read back into this field.");
    EXPECT_EQ (key.getTextToShowWhenEmpty(), kEmptyPlaceholder);
    EXPECT_EQ (key.getLeftIndent(), 8);
    EXPECT_EQ (key.getTopIndent(), 6);
    EXPECT_EQ (urlEditor().getText(), HubSettings::getDefaultManifestUrl());
    EXPECT_EQ (urlEditor().getPasswordCharacter(), (juce::juce_wchar) 0);

    // The billing notice wraps from the top-left; the vault path label may squeeze its text to 70%
    // width before truncating.
    EXPECT_EQ (child<juce::Label> (*page, Ids::billing).getJustificationType(), juce::Justification::topLeft);
    EXPECT_FLOAT_EQ (child<juce::Label> (*page, Ids::vaultPath).getMinimumHorizontalScale(), 0.7f);
    // The vault folder is named Vault inside a ZEVRA Hub folder, whatever the platform's
    // separator.
    EXPECT_TRUE (vault.endsWith (juce::File::addTrailingSeparator ("ZEVRA Hub") + "Vault")) << vault;

    // The advanced block starts hidden; "Change..." and Reset (with the default URL) are disabled.
    for (const auto* id : { Ids::clearCacheSwitch, Ids::skipIntegritySwitch, Ids::integrityWarning, Ids::clearAllCache, Ids::checkForUpdates })
        EXPECT_FALSE (page->findChildWithID (id)->isVisible()) << id;

    EXPECT_FALSE (button (Ids::changeVault).isEnabled());
    EXPECT_FALSE (button (Ids::resetUrl).isEnabled());
    // With no key stored only DELETE is off.
    expectKeyControls (true, false, "no key stored");
}

TEST_F (SettingsPageFixture, FontsAndColoursAsDrawn)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;
    page->setSize (940, 620);
    click (button (Ids::advancedToggle));   // show every row
    // A clicked button stays drawn pressed until it has been painted once and its timer has run.
    pageTest::snapshot (*page);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    // Fixed texts, so these labels have pixels to count whatever the store reported.
    child<juce::Label> (*page, Ids::status).setText ("Status line text", juce::dontSendNotification);
    child<juce::Label> (*page, Ids::storage).setText ("Storage line text", juce::dontSendNotification);

    struct LabelCase { const char* id; float height; bool bold; juce::Colour colour; };
    const LabelCase labels[] = {
        { Ids::aiHeader, 11.0f, true, HubLookAndFeel::textDim },
        { Ids::status, 10.5f, false, HubLookAndFeel::textPrimary },
        { Ids::storage, 10.0f, false, HubLookAndFeel::textDim },
        { Ids::billing, 10.0f, false, HubLookAndFeel::warning },
        { Ids::manifestHeader, 11.0f, true, HubLookAndFeel::textDim },
        { Ids::refreshNote, 10.0f, false, HubLookAndFeel::warning },
        { Ids::vaultHeader, 11.0f, true, HubLookAndFeel::textDim },
        { Ids::vaultPath, 11.0f, false, HubLookAndFeel::textPrimary },
        { Ids::integrityWarning, 10.0f, false, HubLookAndFeel::warning },
    };

    const auto image = pageTest::snapshot (*page);
    pageTest::saveScreenshot (image, "settings-advanced-open");
    // Both corners, top-left and near bottom-right, show the page background.
    EXPECT_EQ (image.getPixelAt (5, 5), HubLookAndFeel::bgMain);
    EXPECT_EQ (image.getPixelAt (935, 610), HubLookAndFeel::bgMain);

    for (const auto& c : labels)
    {
        auto& label = child<juce::Label> (*page, c.id);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), c.height) << c.id;
        EXPECT_EQ (label.getFont().isBold(), c.bold) << c.id;
        EXPECT_EQ (label.getBorderSize(), juce::BorderSize<int> (0)) << c.id;
        // More than three pixels of the label's colour within its bounds counts as drawn in that
        // colour.
        EXPECT_GT (pageTest::countPixels (image, label.getBounds(), c.colour), 3) << c.id << " is not drawn in its colour";
    }

    struct ButtonCase { const char* id; juce::Colour text; };
    const ButtonCase buttons[] = {
        { Ids::saveKey, HubLookAndFeel::accentCyan },
        { Ids::testKey, HubLookAndFeel::success },
        { Ids::openVault, HubLookAndFeel::accentCyan },
        { Ids::clearAllCache, HubLookAndFeel::warning },
        { Ids::checkForUpdates, HubLookAndFeel::accentCyan },
        { Ids::advancedToggle, HubLookAndFeel::textPrimary },
    };

    for (const auto& c : buttons)
    {
        auto& b = button (c.id);
        EXPECT_EQ (b.findColour (juce::TextButton::buttonColourId), HubLookAndFeel::bgRaised) << c.id;
        // Each button's text colour is set on the button itself, and the snapshot must show it
        // too.
        EXPECT_EQ (b.findColour (juce::TextButton::textColourOffId), c.text) << c.id;
        const auto area = b.getBounds().reduced (4);
        // More raised-fill pixels than the area is wide, at least a row's worth, shows the button
        // is filled.
        EXPECT_GT (pageTest::countPixels (image, area, HubLookAndFeel::bgRaised, 2), area.getWidth()) << c.id << " has no raised fill";
        EXPECT_GT (pageTest::countPixels (image, area, c.text), 3) << c.id << " text is not drawn in its colour";
    }

    // DELETE is disabled without a key: outline only, the page shows through.
    const auto deleteArea = button (Ids::deleteKey).getBounds().reduced (4);
    EXPECT_EQ (pageTest::countPixels (image, deleteArea, HubLookAndFeel::bgRaised, 0), 0);
    EXPECT_EQ (button (Ids::deleteKey).findColour (juce::TextButton::textColourOffId), HubLookAndFeel::warning);

    // The key field is recessed and shows its placeholder dimmed.
    const auto keyArea = keyEditor().getBounds().reduced (2);
    // More sunken pixels than ten rows of the field's width shows the recessed fill; the dim
    // pixels are the placeholder text.
    EXPECT_GT (pageTest::countPixels (image, keyArea, HubLookAndFeel::bgSunken, 0), keyArea.getWidth() * 10);
    EXPECT_GT (pageTest::countPixels (image, keyArea, HubLookAndFeel::textDim), 3);
    EXPECT_FLOAT_EQ (keyEditor().getFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (urlEditor().getFont().getHeight(), 12.0f);
}

//==============================================================================
TEST_F (SettingsPageFixture, SaveTestAndDeleteThroughThePagesButtons)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;
    pageTest::saveScreenshot (pageTest::snapshot (*page), "settings-no-key");

    // Save.
    type (keyEditor(), juce::String ("  ") + kStoredKey + "  ");
    clickAndWait (Ids::saveKey);   // the busy state itself: HubOnASilentKeyring
    EXPECT_EQ (status(), kSaved);
    EXPECT_EQ (storedKey(), kStoredKey) << "stored trimmed";
    EXPECT_TRUE (keyEditor().isEmpty()) << "the field is wiped";
    // The placeholder is the only sign on the page that a key is stored.
    EXPECT_EQ (keyEditor().getTextToShowWhenEmpty(), kStoredPlaceholder);
    // With a key stored DELETE becomes available.
    expectKeyControls (true, true, "after saving");
    pageTest::saveScreenshot (pageTest::snapshot (*page), "settings-key-saved");

    // TEST with an empty field uses the stored key.
    testAndWait();
    EXPECT_EQ (status(), kVerified);
    // The request carried the stored key, read from the store because the field was empty.
    EXPECT_EQ (lastBearer(), kStoredKey);
    expectKeyControls (true, true, "after testing the stored key");
    pageTest::saveScreenshot (pageTest::snapshot (*page), "settings-key-verified");

    // TEST with a typed key tests that key without storing it.
    type (keyEditor(), kTypedKey);
    testAndWait();
    EXPECT_EQ (status(), kVerified);
    EXPECT_EQ (lastBearer(), kTypedKey);
    EXPECT_EQ (storedKey(), kStoredKey) << "a tested key is not stored";
    EXPECT_TRUE (keyEditor().isEmpty());

    // DELETE.
    clickAndWait (Ids::deleteKey);
    EXPECT_EQ (status(), kDeleted) << "not the no-key text that the status refresh set a moment before";
    EXPECT_FALSE (store->hasOpenAiKey()) << "the key left the operating system's store";
    // Back to the empty-field prompt once the key is gone.
    EXPECT_EQ (keyEditor().getTextToShowWhenEmpty(), kEmptyPlaceholder);
    expectKeyControls (true, false, "after deleting");
    // Only the two TEST clicks reach the server; SAVE KEY and DELETE deal with the store alone.
    EXPECT_EQ (server.getRequestCount ("/v1/responses"), 2);
}

TEST_F (SettingsPageFixture, KeyTestOutcomesShowTheClientsMessage)
{
    // One TEST outcome: what is stored, what is typed, an optional change to server or client, and
    // the expected status and DELETE state.
    struct Case
    {
        const char* name;
        juce::String stored;   // empty: nothing stored
        juce::String typed;
        // Run after the page's status refresh and before typing, so it affects only the TEST
        // request.
        std::function<void (LoopbackHttpServer&, HubOpenAiClient&)> arrange;
        juce::String expectedStatus;
        bool deleteEnabledAfter;
    };

    // Builds an arrange step that gives every later POST a fixed status code and body.
    const auto serverAnswers = [] (int statusCode, juce::String body)
    {
        return [=] (LoopbackHttpServer& s, HubOpenAiClient&)
        {
            s.setRoute ("POST", "/v1/responses", LoopbackHttpServer::Response::json (statusCode, body));
        };
    };

    const Case cases[] = {
        { "a typed key the server refuses", kStoredKey, "sk-bad-Rt5Yu8Io", {}, kRejected, true },
        { "a stored key the server refuses", "sk-bad-stored-Zx1", "", {}, kRejected, true },
        { "nothing stored and nothing typed", "", "", {}, "No OpenAI API key is stored in ZEVRA Hub.", false },
        { "a typed key with a blank inside", "", "sk-has blank", {}, "The stored API key is invalid.", false },
        { "quota exhausted", kStoredKey, "", serverAnswers (429, R"({"error":{"code":"insufficient_quota"}})"),
          "The OpenAI API account has no available credit or quota.", true },
        { "server failure", kStoredKey, "", serverAnswers (503, "{}"), "OpenAI is temporarily unavailable. Try again later.", true },
        { "nothing listening", kStoredKey, "",
          [] (LoopbackHttpServer&, HubOpenAiClient& c)
          {
              // A port with nothing listening, so the request cannot connect.
              c.setEndpoint ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/v1/responses");
          },
          "ZEVRA Hub could not reach OpenAI. Check your connection.", true },
    };

    for (const auto& c : cases)
    {
        // Names the case in any failure inside this iteration.
        SCOPED_TRACE (c.name);
        // Restore the default handler and endpoint, which the previous case's arrange step may
        // have replaced.
        server.setHandler ("POST", "/v1/responses", answerResponses);
        ASSERT_TRUE (client->setEndpoint (server.getUrl ("/v1/responses")));
        juce::String error;

        // Put the store into the case's state directly, bypassing the page.
        if (c.stored.isNotEmpty())
            ASSERT_TRUE (store->storeOpenAiKey (c.stored, error)) << error;
        else
            ASSERT_TRUE (store->deleteOpenAiKey (error)) << error;

        // The page learns of the changed store only through this refresh; the wait lets the check
        // it starts come back.
        page->refreshAiStatus();
        waitForTheStore();

        if (c.arrange)
            c.arrange (server, *client);

        // Typing an empty string leaves the field empty, so TEST falls back to the stored key.
        type (keyEditor(), c.typed);
        testAndWait();

        EXPECT_EQ (status(), c.expectedStatus);
        EXPECT_TRUE (keyEditor().isEmpty());
        // DELETE ends enabled in exactly the cases where a key is stored.
        expectKeyControls (true, c.deleteEnabledAfter, c.name);
        EXPECT_EQ (storedKey(), c.stored) << "a test never changes what is stored";
    }
}

TEST_F (SettingsPageFixture, ATestThatTimesOutSaysSoAndFreesTheControls)
{
    // The server does answer, but long after the deadline (a transport that cannot abort a
    // request, as under Wine, then still ends it, and the late answer is discarded).
    auto late = LoopbackHttpServer::Response::json (200, R"({"output_text":"OK"})");
    // The answer comes 2500 ms after the request while the client gives up at 400 ms, so the page
    // reports a time-out well before the late answer.
    late.delayBeforeResponseMs = 2500;
    server.setRoute ("POST", "/v1/responses", late);
    client->setRequestTimeoutForTesting (400);

    type (keyEditor(), kTypedKey);
    testAndWait();

    EXPECT_EQ (status(), "The OpenAI request timed out. Try again.");
    // Nothing is stored in this test, so DELETE stays disabled after the time-out.
    expectKeyControls (true, false, "after the time-out");
}

TEST_F (SettingsPageFixture, WhileATestRunsNoSecondTestOrSaveCanStart)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;
    auto slow = LoopbackHttpServer::Response::json (200, R"({"output_text":"OK"})");
    // 1500 ms keeps the first TEST in flight through the clicks below.
    slow.delayBeforeResponseMs = 1500;
    server.setRoute ("POST", "/v1/responses", slow);

    juce::String error;
    ASSERT_TRUE (store->storeOpenAiKey (kStoredKey, error)) << error;
    page->refreshAiStatus();
    waitForTheStore();

    click (button (Ids::testKey));
    // The click returns before the answer, leaving the page in its testing state.
    EXPECT_EQ (status(), kTesting);
    expectKeyControls (false, false, "while testing");
    pageTest::saveScreenshot (pageTest::snapshot (*page), "settings-testing");

    // Clicks on the disabled controls do nothing; the status refresh keeps DELETE disabled too.
    type (keyEditor(), kTypedKey);
    click (button (Ids::testKey));
    click (button (Ids::saveKey));
    click (button (Ids::deleteKey));
    // A refresh during the test must not re-enable DELETE even though a key is stored.
    page->refreshAiStatus();
    expectKeyControls (false, false, "while testing, after a status refresh");
    // None of the clicks made while busy touched the store.
    EXPECT_EQ (storedKey(), kStoredKey);

    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([this] { return status() != kTesting; }, 20000));
    EXPECT_EQ (status(), kVerified);
    EXPECT_EQ (server.getRequestCount ("/v1/responses"), 1) << "one test only";
    // Once the answer lands every control returns, DELETE included since a key is stored.
    expectKeyControls (true, true, "after the test");
}

TEST_F (SettingsPageFixture, APageClosedDuringATestIgnoresTheResult)
{
    auto slow = LoopbackHttpServer::Response::json (200, R"({"output_text":"OK"})");
    slow.delayBeforeResponseMs = 500;
    server.setRoute ("POST", "/v1/responses", slow);

    type (keyEditor(), kTypedKey);
    click (button (Ids::testKey));
    // The page is destroyed while its request is outstanding; the client is not, so the answer
    // still arrives.
    page.reset();

    // Ensures the request left before the wait; 1500 ms then outlast the server's 500 ms delay.
    ASSERT_TRUE (server.waitForRequestCount (1, 10000));
    // Long enough for the answer to arrive and its result to be posted to the message thread.
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 1500);
    SUCCEED() << "no crash and nothing touched the deleted page";
}

TEST_F (SettingsPageFixture, EmptyOrInvalidKeysAreRefusedOnSave)
{
    struct Case { const char* name; juce::String typed; juce::String expectedStatus; };
    // 2049 single-byte letters, one byte over 2048.
    const Case cases[] = {
        { "empty field", "", "Enter an API key before saving." },
        { "blank field", "   \t ", "Enter an API key before saving." },
        { "a blank inside", "sk-has blank", "The API key contains an unsupported character or size." },
        { "a non-ASCII letter", juce::String::fromUTF8 ("sk-\xc3\xa9t\xc3\xa9"), "The API key contains an unsupported character or size." },
        { "longer than 2048 bytes", juce::String::repeatedString ("a", 2049), "The API key contains an unsupported character or size." },
    };

    juce::String error;
    // A key is stored first so each refusal can be shown to leave it unchanged.
    ASSERT_TRUE (store->storeOpenAiKey (kStoredKey, error)) << error;
    page->refreshAiStatus();
    waitForTheStore();

    for (const auto& c : cases)
    {
        type (keyEditor(), c.typed);
        click (button (Ids::saveKey));
        // No wait: these refusals are set by the click itself, before any store call.
        EXPECT_EQ (status(), c.expectedStatus) << c.name;
        EXPECT_TRUE (keyEditor().isEmpty()) << c.name << ": the field is wiped either way";
        EXPECT_EQ (storedKey(), kStoredKey) << c.name << ": the stored key is unchanged";
    }
}

TEST_F (SettingsPageFixture, TheKeyIsWipedFromTheFieldAndItsUndoHistory)
{
    type (keyEditor(), kTypedKey);
    clickAndWait (Ids::saveKey);

    // Undo after the save must not restore the typed key from the editor's history.
    keyEditor().undo();
    EXPECT_TRUE (keyEditor().isEmpty()) << "undo brings nothing back";
    // The editor's value is empty too, not just its display.
    EXPECT_EQ (keyEditor().getTextValue().toString(), "");
}

//==============================================================================
TEST_F (SettingsPageFixture, TheKeyNeverAppearsInFilesLogsOrThePage)
{
    // Its collected text is searched for the key at the end of the test.
    CapturingLogger log;
    const juce::String canary = "sk-canaryZEVRA7Q4xPq2Lm9Wv3Ty6";
    // A substring shared by the canary and by the sk-bad- variant built from it below, so one
    // search finds either.
    const juce::String canaryCore = "canaryZEVRA7Q4xPq2";

    // Drive the key through every path: save, test stored, test typed, a rejected test, a refused
    // save and delete.
    type (keyEditor(), canary);
    clickAndWait (Ids::saveKey);
    ASSERT_EQ (status(), kSaved);
    testAndWait();
    ASSERT_EQ (status(), kVerified);

    type (keyEditor(), canary);
    testAndWait();
    type (keyEditor(), "sk-bad-" + canary.substring (3));
    testAndWait();
    ASSERT_EQ (status(), kRejected);
    type (keyEditor(), canary + " with a blank");
    // Refused synchronously because of the blank, so no wait is needed.
    click (button (Ids::saveKey));
    clickAndWait (Ids::deleteKey);
    ASSERT_EQ (status(), kDeleted);
    // Shows the advanced rows so their texts are among those collected.
    click (button (Ids::advancedToggle));
    // The last request carried the sk-bad- variant, proving the canary really went over HTTP
    // before the searches below.
    EXPECT_EQ (lastBearer(), "sk-bad-" + canary.substring (3)) << "the tests did reach the server";

    for (const auto& text : pageTest::collectTexts (*page))
        EXPECT_FALSE (text.contains (canaryCore)) << "the page shows the key: " << text;

    EXPECT_FALSE (log.getText().contains (canaryCore)) << "a log line holds the key";

    // Both the hub's data folder and the test home are searched recursively, every file.
    for (const auto& folder : { hubSecurity::getHubDataFolder(), TestEnvironment::getHome() })
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            // A byte search rather than a text search, so non-text files are covered too.
            const auto* found = std::search (static_cast<const char*> (bytes.begin()), static_cast<const char*> (bytes.end()),
                                             canaryCore.toRawUTF8(), canaryCore.toRawUTF8() + canaryCore.getNumBytesAsUTF8());
            EXPECT_EQ (found, static_cast<const char*> (bytes.end())) << "the key is in " << entry.getFile().getFullPathName();
        }
}

//==============================================================================
TEST_F (SettingsPageFixture, ManifestAddressIsSavedOnlyWhenItChanges)
{
    int notified = 0;
    // Counts onSettingsChanged calls; the cases below expect the running total.
    page->onSettingsChanged = [&notified] { ++notified; };
    const juce::String custom = "http://127.0.0.1:9/custom-manifest.json";

    // expectedNotifications is cumulative across cases; resetEnabled is whether the stored address
    // differs from the default.
    struct Case { const char* name; juce::String typed; bool byFocusLoss; juce::String expectedStored; int expectedNotifications; bool resetEnabled; };
    // Blank or default input keeps the default without a save; a new address, trimmed, is saved
    // once; the same address again saves nothing; any other text is stored as typed.
    const Case cases[] = {
        { "the default again, Return", HubSettings::getDefaultManifestUrl(), false, HubSettings::getDefaultManifestUrl(), 0, false },
        { "emptied, Return", "", false, HubSettings::getDefaultManifestUrl(), 0, false },
        { "blanks only, focus loss", "   ", true, HubSettings::getDefaultManifestUrl(), 0, false },
        { "a new address with blanks around, Return", "  " + custom + " ", false, custom, 1, true },
        { "the same new address, focus loss", custom, true, custom, 1, true },
        { "anything at all is stored as typed", "not a url", true, "not a url", 2, true },
    };

    const auto settingsFile = HubSettings::getSettingsFile();

    for (const auto& c : cases)
    {
        const auto before = settingsFile.loadFileAsString();
        const auto notifiedBefore = notified;
        auto& editor = urlEditor();
        editor.setText (c.typed);

        // The editor reports Return and focus loss through its message queue.
        if (c.byFocusLoss)
            editor.focusLost (juce::Component::focusChangedByTabKey);
        else
            editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        // 30 ms lets the editor's queued message reach the page before the checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

        EXPECT_EQ (settings.getManifestUrl(), c.expectedStored) << c.name;
        // A blank entry is replaced in the editor by the stored address; otherwise the editor
        // keeps the text as typed, untrimmed.
        EXPECT_EQ (editor.getText(), c.typed.trim().isEmpty() ? c.expectedStored : c.typed) << c.name;
        EXPECT_EQ (notified, c.expectedNotifications) << c.name;
        EXPECT_EQ (button (Ids::resetUrl).isEnabled(), c.resetEnabled) << c.name;
        // Reset's tooltip is shown only while the button is disabled.
        EXPECT_EQ (button (Ids::resetUrl).getTooltip(), c.resetEnabled ? juce::String() : juce::String ("Already using the default manifest URL")) << c.name;

        // When this case added no notification, settings.json must be unchanged. Example: the same
        // new address by focus loss leaves the count at 1, equal to notifiedBefore, so the file is
        // compared.
        if (c.expectedNotifications == notifiedBefore)
            EXPECT_EQ (settingsFile.loadFileAsString(), before) << c.name << ": nothing was written";
    }

    // Reset to Default.
    click (button (Ids::resetUrl));
    EXPECT_TRUE (settings.isManifestUrlDefault());
    EXPECT_EQ (urlEditor().getText(), HubSettings::getDefaultManifestUrl());
    // Reset is the third change, after the two addresses above.
    EXPECT_EQ (notified, 3);
    EXPECT_FALSE (button (Ids::resetUrl).isEnabled());
    EXPECT_EQ (button (Ids::resetUrl).getTooltip(), "Already using the default manifest URL");

    // A fresh HubSettings reads the file, so this confirms the reset reached disk.
    HubSettings reloaded;
    EXPECT_TRUE (reloaded.isManifestUrlDefault()) << "saved to settings.json";
}

TEST_F (SettingsPageFixture, AfterANewAddressTheNextRefreshReadsIt)
{
    // The embedded manifest with its first product renamed, so a product list showing the new name
    // can only have come from this server.
    auto manifest = juce::JSON::parse (ManifestService::getEmbeddedManifestText());
    auto* first = manifest["products"][0].getDynamicObject();
    ASSERT_NE (first, nullptr);
    first->setProperty ("name", "Served From Loopback");
    server.setRoute ("GET", "/custom-manifest.json", LoopbackHttpServer::Response::json (200, juce::JSON::toString (manifest)));

    // The owner's wiring: a manual update check refreshes the list from the stored address.
    ManifestService manifests (settings);
    // The flags record that the refresh finished and whether the remote copy was used.
    bool refreshed = false, online = false;
    page->onCheckForUpdates = [&]
    {
        // remoteOk tells whether the remote fetch succeeded; the product list passed here is not
        // used.
        manifests.refreshManifestAsync ([&] (const std::vector<Product>&, bool remoteOk) { refreshed = true; online = remoteOk; });
    };

    urlEditor().setText (server.getUrl ("/custom-manifest.json"));
    urlEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_EQ (settings.getManifestUrl(), server.getUrl ("/custom-manifest.json"));
    // Check for Updates sits in the advanced block, which starts hidden.
    click (button (Ids::advancedToggle));
    click (button (Ids::checkForUpdates));

    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return refreshed; }, 15000));
    EXPECT_TRUE (online);
    // Fetched once, from the address just saved.
    EXPECT_EQ (server.getRequestCount ("/custom-manifest.json"), 1);
    ASSERT_FALSE (manifests.getCurrentProducts().empty());
    EXPECT_EQ (manifests.getCurrentProducts().front().name, "Served From Loopback");
}

TEST_F (SettingsPageFixture, AdvancedBlockSwitchesAndActions)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;
    int settingsChanged = 0, openVault = 0, clearCache = 0, checkUpdates = 0;

    // Without callbacks the buttons do nothing (and do not crash).
    click (button (Ids::openVault));

    page->onSettingsChanged = [&] { ++settingsChanged; };
    page->onOpenVault = [&] { ++openVault; };
    page->onClearCache = [&] { ++clearCache; };
    page->onCheckForUpdates = [&] { ++checkUpdates; };

    click (button (Ids::advancedToggle));
    EXPECT_EQ (button (Ids::advancedToggle).getButtonText(), juce::String::fromUTF8 ("Hide Advanced \xe2\x96\xb2"));
    for (const auto* id : { Ids::clearCacheSwitch, Ids::skipIntegritySwitch, Ids::integrityWarning, Ids::clearAllCache, Ids::checkForUpdates })
        EXPECT_TRUE (page->findChildWithID (id)->isVisible()) << id;

    // key names the switch's entry in settings.json; read gives its value from a HubSettings.
    struct SwitchCase { const char* id; juce::Identifier key; std::function<bool (HubSettings&)> read; };
    const SwitchCase switches[] = {
        { Ids::clearCacheSwitch, HubSettings::kClearCacheStartup, [] (HubSettings& s) { return s.shouldClearManifestCacheOnStartup(); } },
        { Ids::skipIntegritySwitch, HubSettings::kSkipIntegrity, [] (HubSettings& s) { return s.shouldSkipIntegrityChecks(); } },
    };

    int expectedChanges = 0;

    // Each switch starts off, so two clicks turn it on and back off, and each click must save and
    // notify once.
    for (const auto& s : switches)
        for (const bool expected : { true, false })
        {
            click (button (s.id));
            ++expectedChanges;
            EXPECT_EQ (button (s.id).getToggleState(), expected) << s.id;
            EXPECT_EQ (s.read (settings), expected) << s.id;
            // A fresh HubSettings and a raw parse of the file both see the new value.
            HubSettings reloaded;
            EXPECT_EQ (s.read (reloaded), expected) << s.id << " is saved to settings.json";
            const auto onDisk = juce::JSON::parse (HubSettings::getSettingsFile());
            // The raw JSON holds a boolean under the switch's key.
            EXPECT_EQ ((bool) onDisk[s.key], expected) << s.id;
            EXPECT_EQ (settingsChanged, expectedChanges) << s.id;
        }

    struct ActionCase { const char* id; int* counter; };
    const ActionCase actions[] = { { Ids::openVault, &openVault }, { Ids::clearAllCache, &clearCache }, { Ids::checkForUpdates, &checkUpdates } };

    for (const auto& a : actions)
    {
        click (button (a.id));
        // Each counter is read right after its own click, so a wrong callback shows at once.
        EXPECT_EQ (*a.counter, 1) << a.id;
    }

    // The sum guards against a button that fires more than one callback.
    EXPECT_EQ (openVault + clearCache + checkUpdates, 3) << "each button calls only its own callback";
    // The action buttons changed no settings.
    EXPECT_EQ (settingsChanged, expectedChanges);

    click (button (Ids::advancedToggle));
    EXPECT_EQ (button (Ids::advancedToggle).getButtonText(), juce::String::fromUTF8 ("Show Advanced \xe2\x96\xbc"));
    // Hiding again hides the advanced rows, checked here by one of them.
    EXPECT_FALSE (page->findChildWithID (Ids::clearAllCache)->isVisible());
}

TEST_F (SettingsPageFixture, SwitchesStartFromTheSettingsAndChangeIsNeverEnabled)
{
    settings.setClearManifestCacheOnStartup (true);
    settings.setSkipIntegrityChecks (true);
    // A second page built after the switches were set, so its constructor must read them.
    SettingsPage another (settings, *store, *client);

    EXPECT_TRUE (child<juce::Button> (another, Ids::clearCacheSwitch).getToggleState());
    EXPECT_TRUE (child<juce::Button> (another, Ids::skipIntegritySwitch).getToggleState());

    auto& change = child<juce::Button> (another, Ids::changeVault);
    // Every state updater is run in turn; none of them may enable Change.
    another.setAiBusy (true);
    another.setAiBusy (false);
    another.refreshAiStatus();
    another.updateResetButtonState();
    another.updateAdvancedVisibility();
    EXPECT_FALSE (change.isEnabled());
}

//==============================================================================
TEST (SettingsPageLayout, RowsFollowTheColumn)
{
    using R = juce::Rectangle<int>;
    // pick chooses one rectangle from the computed layout; expected is its exact bounds.
    struct Case { const char* name; int width, height; std::function<R (const SettingsPage::Layout&)> pick; R expected; };

    // At 940 wide the 400-pixel column starts at (940 - 400) / 2 = 270, and the 128-pixel key
    // buttons with 8-pixel gaps sit at 270, 406 and 542, ending at 670. At 250 the column is 202
    // wide from x = 24, giving each button (202 - 16) / 3 = 62; at 252 it is 204 and DELETE takes
    // the leftover 64. At 100 high the buttons at y = 84 keep 16 pixels and lower rows get 0.
    const Case cases[] = {
        // A 940 x 620 page (the 1100 x 720 window): a 400-pixel column centred at x = 270.
        { "AI header", 940, 620, [] (auto& l) { return l.aiHeader; }, { 270, 24, 400, 16 } },
        { "key editor", 940, 620, [] (auto& l) { return l.keyEditor; }, { 270, 46, 400, 30 } },
        { "SAVE KEY", 940, 620, [] (auto& l) { return l.saveKey; }, { 270, 84, 128, 28 } },
        { "TEST", 940, 620, [] (auto& l) { return l.testKey; }, { 406, 84, 128, 28 } },
        { "DELETE", 940, 620, [] (auto& l) { return l.deleteKey; }, { 542, 84, 128, 28 } },
        { "status", 940, 620, [] (auto& l) { return l.status; }, { 270, 118, 400, 18 } },
        { "storage", 940, 620, [] (auto& l) { return l.storage; }, { 270, 136, 400, 16 } },
        { "billing", 940, 620, [] (auto& l) { return l.billing; }, { 270, 152, 400, 32 } },
        { "manifest header", 940, 620, [] (auto& l) { return l.manifestHeader; }, { 270, 206, 400, 16 } },
        { "URL editor", 940, 620, [] (auto& l) { return l.urlEditor; }, { 270, 228, 400, 30 } },
        { "Reset to Default", 940, 620, [] (auto& l) { return l.resetUrl; }, { 270, 266, 130, 26 } },
        { "refresh note", 940, 620, [] (auto& l) { return l.refreshNote; }, { 270, 298, 400, 14 } },
        { "vault header", 940, 620, [] (auto& l) { return l.vaultHeader; }, { 270, 340, 400, 16 } },
        { "vault path", 940, 620, [] (auto& l) { return l.vaultPath; }, { 270, 362, 400, 18 } },
        { "Open Vault", 940, 620, [] (auto& l) { return l.openVault; }, { 270, 388, 110, 26 } },
        { "Change", 940, 620, [] (auto& l) { return l.changeVault; }, { 388, 388, 110, 26 } },
        { "advanced toggle", 940, 620, [] (auto& l) { return l.advancedToggle; }, { 270, 442, 160, 26 } },
        { "clear-cache switch", 940, 620, [] (auto& l) { return l.clearCacheSwitch; }, { 270, 480, 400, 24 } },
        { "skip-integrity switch", 940, 620, [] (auto& l) { return l.skipIntegritySwitch; }, { 270, 508, 400, 24 } },
        { "integrity warning", 940, 620, [] (auto& l) { return l.integrityWarning; }, { 298, 532, 372, 14 } },
        { "Clear All Cache", 940, 620, [] (auto& l) { return l.clearAllCache; }, { 270, 558, 130, 26 } },
        { "Check for Updates", 940, 620, [] (auto& l) { return l.checkForUpdates; }, { 408, 558, 200, 26 } },

        // A narrow page: the column is the width less 48; fixed-width buttons share what is left.
        { "narrow key editor", 250, 620, [] (auto& l) { return l.keyEditor; }, { 24, 46, 202, 30 } },
        { "narrow SAVE KEY", 250, 620, [] (auto& l) { return l.saveKey; }, { 24, 84, 62, 28 } },
        { "narrow TEST", 250, 620, [] (auto& l) { return l.testKey; }, { 94, 84, 62, 28 } },
        { "narrow DELETE", 250, 620, [] (auto& l) { return l.deleteKey; }, { 164, 84, 62, 28 } },
        { "narrow DELETE takes the rest", 252, 620, [] (auto& l) { return l.deleteKey; }, { 164, 84, 64, 28 } },
        { "narrow Change", 250, 620, [] (auto& l) { return l.changeVault; }, { 142, 388, 84, 26 } },
        { "narrow Check for Updates", 250, 620, [] (auto& l) { return l.checkForUpdates; }, { 162, 558, 64, 26 } },
        { "very narrow Reset", 150, 620, [] (auto& l) { return l.resetUrl; }, { 24, 266, 102, 26 } },
        { "very narrow advanced toggle", 150, 620, [] (auto& l) { return l.advancedToggle; }, { 24, 442, 102, 26 } },

        // A short page: rows shrink, then vanish at the bottom edge.
        { "short key editor", 940, 100, [] (auto& l) { return l.keyEditor; }, { 270, 46, 400, 30 } },
        { "short buttons", 940, 100, [] (auto& l) { return l.testKey; }, { 406, 84, 128, 16 } },
        { "short status", 940, 100, [] (auto& l) { return l.status; }, { 270, 100, 400, 0 } },
        { "short last row", 940, 100, [] (auto& l) { return l.clearAllCache; }, { 270, 100, 130, 0 } },

        // Nothing to lay out.
        { "no width", 0, 620, [] (auto& l) { return l.keyEditor; }, { 24, 46, 0, 30 } },
    };

    // computeLayout is static, so these cases need no page or store.
    for (const auto& c : cases)
        EXPECT_EQ (c.pick (SettingsPage::computeLayout (c.width, c.height)), c.expected)
            << c.name << " at " << c.width << " x " << c.height;
}

TEST_F (SettingsPageFixture, ChildrenTakeTheirLaidOutBounds)
{
    // The advanced rows are shown so their children take part in the layout too.
    click (button (Ids::advancedToggle));
    // Resizing lays the children out, which must match computeLayout for the same size.
    page->setSize (700, 600);
    const auto l = SettingsPage::computeLayout (700, 600);

    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { Ids::keyEditor, l.keyEditor }, { Ids::deleteKey, l.deleteKey }, { Ids::billing, l.billing },
        { Ids::resetUrl, l.resetUrl }, { Ids::vaultPath, l.vaultPath }, { Ids::changeVault, l.changeVault },
        { Ids::integrityWarning, l.integrityWarning }, { Ids::checkForUpdates, l.checkForUpdates },
    };

    // Each child sits exactly where computeLayout puts it.
    for (const auto& [id, bounds] : expected)
        EXPECT_EQ (page->findChildWithID (id)->getBounds(), bounds) << id;
}
