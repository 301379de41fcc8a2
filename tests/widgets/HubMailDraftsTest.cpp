// E-mail drafts on a computer whose system cannot open them: one plain box with the address and
// the subject, "Copy Address" putting the address on the clipboard; none when a mail program
// took the draft.

#include <gtest/gtest.h>

#include "community/CommunityPage.h"
#include "community/CommunityTestSupport.h"
#include "ui/AboutPage.h"
#include "widgets/HubMailDrafts.h"

#include <mutex>

using namespace communityTest;

namespace
{
    /** Stands in for the system's opener: records the drafts and answers as told. */
    struct FakeSystemOpener
    {
        // Replaces HubMailDrafts::systemOpener for this object's lifetime: each draft handed to it
        // is recorded and the fixed answer is returned, so false makes the hub act as if no mail
        // program took the draft. The lambda captures this, so the fake must outlive every call it
        // receives.
        explicit FakeSystemOpener (bool answer)
        {
            HubMailDrafts::systemOpener = [this, answer] (const juce::String& address)
            {
                // The lock lets get() read the list while the opener is being called, possibly
                // from another thread.
                const std::lock_guard<std::mutex> lock (mutex);
                addresses.add (address);
                return answer;
            };
        }
        // Puts back the opener that was in place before, so later tests and cases see it again.
        ~FakeSystemOpener() { HubMailDrafts::systemOpener = saved; }

        // Returns a copy made under the lock, so callers can index it after the lock is released.
        juce::StringArray get() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return addresses;
        }

        // Default member initializers run before the constructor body, so this captures the opener
        // in place before the fake replaces it.
        std::function<bool (const juce::String&)> saved = HubMailDrafts::systemOpener;
        mutable std::mutex mutex;
        juce::StringArray addresses;
    };

    // Members are built in declaration order, so the temporary folder exists before the stores
    // that take paths inside it, and it is destroyed after them.
    struct PageFixture
    {
        ScopedTempFolder folder { "mail-drafts" };
        CreatorProfileStore profiles { folder / "profile-v1.json" };
        PublishingJobService drafts { folder / "Publish Drafts" };
        CommunityPage page { profiles, drafts, [] {} };
        AboutPage about;
    };
}

TEST (HubMailDrafts, WithoutAMailProgramOneBoxShowsAddressAndSubjectToCopy)
{
    ScopedHubLook look;
    PageFixture fixture;

    // Each case gives a label for failure messages, the click that asks for a draft, and the
    // subject the box must show.
    struct Case { const char* name; std::function<void()> click; const char* subject; };
    const Case cases[] = {
        { "Write to ZEVRA", [&] { click (*findButton (fixture.page.getExperience(), "Write to ZEVRA")); }, "ZEVRA DAW Feedback" },
        { "Submit Music", [&] { click (*findButton (fixture.page.getExperience(), "Submit Music")); }, "Made with ZEVRA Submission" },
        { "About: Contact / Feedback", [&] { click (fixture.about.getContactButton()); }, "ZEVRA Hub Feedback" },
    };

    for (const auto& c : cases)
    {
        // A fresh opener per case makes each case count only its own drafts and restores the
        // previous opener when the iteration ends.
        FakeSystemOpener opener (false);
        // Seeding the clipboard with other text proves that "Copy Address" wrote to it, rather
        // than leaving text from an earlier case.
        juce::SystemClipboard::copyTextToClipboard ("something else");

        c.click();
        auto* box = waitForAlert();
        ASSERT_NE (box, nullptr) << c.name << ": no box when the system could not open the draft";

        // Exactly one draft: the click asked the system once, and the box appeared only after that
        // answer came back false.
        ASSERT_EQ (opener.get().size(), 1) << c.name;
        EXPECT_TRUE (opener.get()[0].startsWith ("mailto:hello@zevra.example?subject=")) << opener.get()[0];
        EXPECT_EQ (box->getName(), "No Mail Program") << c.name;
        const auto message = alertMessage (*box);
        EXPECT_TRUE (message.contains ("To: hello@zevra.example")) << message;
        EXPECT_TRUE (message.contains (juce::String ("Subject: ") + c.subject)) << message;
        EXPECT_EQ (alertButtons (*box), juce::StringArray ({ "Copy Address", "Close" })) << c.name;

        // After the button is pressed, the clipboard holds the bare address, and no box is left
        // open.
        answerAlert (*box, "Copy Address");
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "hello@zevra.example") << c.name;
        EXPECT_TRUE (openAlerts().empty()) << c.name;
    }
}

TEST (HubMailDrafts, NoBoxWhenAMailProgramTookTheDraft)
{
    ScopedHubLook look;
    PageFixture fixture;
    FakeSystemOpener opener (true);

    click (fixture.about.getContactButton());
    // Each wait allows up to 5000 ms for the draft to reach the opener before the next click, so
    // the recorded order follows the click order.
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return opener.get().size() == 1; }, 5000));
    click (*findButton (fixture.page.getExperience(), "Write to ZEVRA"));
    EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return opener.get().size() == 2; }, 5000));
    // Leaves 300 ms for a late box to appear before checking that none is open.
    runFor (300);
    EXPECT_TRUE (openAlerts().empty());
    juce::StringArray expected;
    expected.add ("mailto:hello@zevra.example?subject=ZEVRA%20Hub%20Feedback");
    // The expected draft is built by the same function the page uses, from the subject and body,
    // so the test does not repeat its encoding.
    expected.add (CommunityPage::makeContactEmailAddress ("ZEVRA DAW Feedback",
                                                         "Feedback or suggestion:\n\nZEVRA version:\nComputer and operating system:\n"));
    EXPECT_EQ (opener.get(), expected);
}

TEST (HubMailDrafts, AddressAndSubjectAreReadFromTheDraft)
{
    struct Case { const char* draft; const char* address; const char* subject; };
    const Case cases[] = {
        { "mailto:hello@zevra.example?subject=ZEVRA%20Hub%20Feedback", "hello@zevra.example", "ZEVRA Hub Feedback" },
        { "mailto:hello@zevra.example?subject=Mix%20%2B%20Master&body=a%0Ab", "hello@zevra.example", "Mix + Master" },
        { "mailto:hello@zevra.example?body=x&subject=Late", "hello@zevra.example", "Late" },
        { "mailto:hello@zevra.example", "hello@zevra.example", "" },
        { "mailto:hello@zevra.example?subject=", "hello@zevra.example", "" },
    };

    for (const auto& c : cases)
    {
        // Each case shows a rule: percent escapes are decoded ("%2B" becomes "+"), the subject is
        // found even after a body parameter, and a missing or empty subject gives "".
        EXPECT_EQ (HubMailDrafts::getAddress (c.draft), c.address) << c.draft;
        EXPECT_EQ (HubMailDrafts::getSubject (c.draft), c.subject) << c.draft;
    }
}
