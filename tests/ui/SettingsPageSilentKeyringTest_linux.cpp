// The whole hub on a keyring that never answers (a Secret Service on a private bus that swallows
// every call): the window keeps working while the Settings page's first key check, SAVE KEY and DELETE wait, the key
// controls show that they are busy, and the plain sentence comes once the time limit passes.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ai/AiTestSupport.h"
#include "app/MainHubComponent.h"
#include "support/SilentSecretService.h"
#include "support/TestEnvironment.h"
#include "support/WithoutSessionBus.h"
#include "ui/PageTestSupport.h"

using pageTest::child;
using pageTest::click;
using Ids = SettingsPage::Ids;
using Page = MainHubComponent::Page;

namespace
{
    constexpr int kLimitMs = 4000;
    const juce::String kKey = "sk-never-answered-Vb6Ty2Qs";
    const juce::String kSilent = "The system keyring did not answer. Unlock it and try again.";


    struct HubOnSilentKeyring
    {
        MainHubComponent hub;

        // Built the first time it is shown.
        SettingsPage& page()                   { return uiTest::find<SettingsPage> (hub, MainHubComponent::Ids::settingsPage); }
        juce::String status()                  { return child<juce::Label> (page(), Ids::status).getText(); }
        juce::TextEditor& keyEditor()          { return child<juce::TextEditor> (page(), Ids::keyEditor); }
        juce::Button& button (const char* id)  { return child<juce::Button> (page(), id); }

        void goTo (Page tab)                   { click (uiTest::find<Sidebar> (hub, MainHubComponent::Ids::sidebar).getTabButton (tab)); }

        void expectBusy (bool busy, const juce::String& when)
        {
            EXPECT_EQ (button (Ids::saveKey).isEnabled(), ! busy) << when;
            EXPECT_EQ (button (Ids::testKey).isEnabled(), ! busy) << when;
            EXPECT_EQ (keyEditor().isEnabled(), ! busy) << when;
            EXPECT_FALSE (button (Ids::deleteKey).isEnabled()) << when << ": no key is known to be stored";
        }

        /** Waits for the time limit to pass and the plain sentence to arrive. */
        void expectGivenUp (const juce::String& when)
        {
            EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([this] { return status() == kSilent; }, kLimitMs + 5000))
                << when << ": the status line reads \"" << status() << "\"";
            expectBusy (false, when + ", after giving up");
            EXPECT_EQ (keyEditor().getTextToShowWhenEmpty(), "Paste an OpenAI API key") << when;
        }
    };
}

TEST (HubOnASilentKeyring, FirstCheckSaveAndDeleteWaitWithoutHoldingTheWindowThenSaySo)
{
    if (WithoutSessionBus::isChild())
    {
        pageTest::ScopedHubLookAndFeel lookAndFeel;
        const auto start = juce::Time::getMillisecondCounter();
        HubOnSilentKeyring h;
        EXPECT_LT (elapsedSince (start), (juce::uint32) kLimitMs) << "the window waited for the keyring";

        // The Settings page's first key check waits; the page says so and other pages can be used meanwhile.
        const auto opened = juce::Time::getMillisecondCounter();
        h.goTo (Page::Settings);
        EXPECT_LT (elapsedSince (opened), (juce::uint32) kLimitMs / 2) << "opening Settings waited for the keyring";
        EXPECT_EQ (h.hub.getCurrentPage(), Page::Settings);
        EXPECT_EQ (h.status(), juce::String::fromUTF8 ("Checking the system keyring\xe2\x80\xa6"));
        h.expectBusy (true, "during the first key check");
        pageTest::saveScreenshot (pageTest::snapshot (h.hub), "silent-keyring-1-first-check");
        h.goTo (Page::Library);
        EXPECT_EQ (h.hub.getCurrentPage(), Page::Library) << "a tab click waited for the keyring";
        h.goTo (Page::Settings);
        h.expectGivenUp ("the first key check");
        pageTest::saveScreenshot (pageTest::snapshot (h.hub), "silent-keyring-2-first-check-given-up");

        // SAVE KEY: the click returns at once, busy, with its own status line.
        h.keyEditor().insertTextAtCaret (kKey);
        const auto clicked = juce::Time::getMillisecondCounter();
        click (h.button (Ids::saveKey));
        EXPECT_LT (elapsedSince (clicked), (juce::uint32) kLimitMs / 2) << "SAVE KEY waited for the keyring";
        EXPECT_EQ (h.status(), juce::String::fromUTF8 ("Saving the key to the system keyring\xe2\x80\xa6"));
        EXPECT_TRUE (h.keyEditor().isEmpty()) << "the field is wiped as the save begins";
        h.expectBusy (true, "while saving");
        pageTest::saveScreenshot (pageTest::snapshot (h.hub), "silent-keyring-3-saving");

        h.goTo (Page::About);
        EXPECT_EQ (h.hub.getCurrentPage(), Page::About) << "a tab click waited for the keyring";
        h.goTo (Page::Settings);
        h.expectGivenUp ("SAVE KEY");
        pageTest::saveScreenshot (pageTest::snapshot (h.hub), "silent-keyring-4-save-given-up");

        // DELETE likewise (enabled by hand: no key is known to be stored in a keyring that never answers).
        h.button (Ids::deleteKey).setEnabled (true);
        click (h.button (Ids::deleteKey));
        EXPECT_EQ (h.status(), juce::String::fromUTF8 ("Deleting the key from the system keyring\xe2\x80\xa6"));
        h.expectBusy (true, "while deleting");
        h.expectGivenUp ("DELETE");

        // Nothing was kept anywhere instead.
        EXPECT_FALSE (TestEnvironment::anyFileContains (TestEnvironment::getHome(), kKey)) << "the key was written to a file";
        EXPECT_TRUE (SilentSecretService::getCallsReceivedInChild().contains ("org.freedesktop")) << "the keyring was never asked";
        return;
    }

    SilentSecretService().expectCurrentTestPassesInChild (kLimitMs);
}

TEST (HubOnASilentKeyring, ClosingTheHubDuringAHangingCallDoesNotWaitForTheKeyring)
{
    if (WithoutSessionBus::isChild())
    {
        // The full 30 s limit: only cancelling lets the hub go in time.
        auto h = std::make_unique<HubOnSilentKeyring>();
        h->goTo (Page::Settings);
        h->expectBusy (true, "during the first key check");
        TestEnvironment::runMessageLoopUntil ([] { return false; }, 300);

        // Far below the keyring's 30 s; the time itself is printed, not judged.
        const auto ms = TestEnvironment::measureDestruction ("hub closed during a silent keyring call", [&] { h.reset(); });
        EXPECT_LT (ms, 10000.0) << "closing the hub waited for the keyring";

        // Posted answers find the page gone.
        TestEnvironment::runMessageLoopUntil ([] { return false; }, 500);
        return;
    }

    SilentSecretService().expectCurrentTestPassesInChild (0);
}
