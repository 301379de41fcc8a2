/*
 * Checks that every email action on the community page builds a mailto address with a
 * percent-escaped subject and body, and hands exactly that address to the launch hook once per
 * click. CapturedLaunches swaps the page's static launch hook for one that records addresses and
 * restores the old hook afterwards. PageFixture builds a page over a profile store and a drafts
 * service in a temporary folder.
 */
#include <gtest/gtest.h>

#include "community/CommunityPage.h"
#include "community/CommunityTestSupport.h"

using namespace communityTest;

namespace
{
    /** Records the addresses the page hands to the system instead of starting a mail program. */
    struct CapturedLaunches
    {
        // saved is initialised before the constructor body runs, so the old hook is kept before it
        // is replaced. The destructor puts it back, which assumes nested instances end in reverse
        // order.
        CapturedLaunches()  { CommunityPage::launchUrl = [this] (const juce::URL& url) { urls.add (url.toString (true)); }; }
        ~CapturedLaunches() { CommunityPage::launchUrl = saved; }
        // Default member initialiser, evaluated at construction time rather than once per program.
        std::function<void (const juce::URL&)> saved = CommunityPage::launchUrl;
        juce::StringArray urls;
    };

    // The complete expected draft for music submissions, shared by three buttons. The strings
    // below are the drafts for the other buttons, each compared character for character with what
    // is launched.
    const juce::String submission { "mailto:hello@zevra.example?subject=Made%20with%20ZEVRA%20Submission&body=Artist%20%2F%20producer%20name%3A%0A%0ATrack%20title%3A%0A%0APrivate%20listening%20link%3A%0A%0APortrait%20or%20cover-art%20link%20(optional)%3A%0A%0AI%20confirm%20I%20own%20or%20control%20the%20submitted%20music%20and%20artwork%3A%20Yes%20%2F%20No%0AI%20grant%20ZEVRA%20DAW%20permission%20to%20review%20this%20material%20for%20a%20possible%20community%20feature%3A%20Yes%20%2F%20No%0A" };
    const juce::String producerPremiere { "mailto:hello@zevra.example?subject=Made%20with%20ZEVRA%20Producer%20Premiere%20Submission&body=Producer%20%2F%20artist%20name%3A%0A%0AShort%20bio%3A%0A%0AZEVRA-made%20track%20title%3A%0A%0APrivate%20listening%20link%3A%0A%0APortrait%20%2F%20press-photo%20link%3A%0A%0AI%20own%20or%20control%20the%20music%20and%20image%20and%20grant%20ZEVRA%20DAW%20permission%20to%20review%20this%20material%3A%20Yes%20%2F%20No%0A" };
    const juce::String artistStory { "mailto:hello@zevra.example?subject=Made%20with%20ZEVRA%20Artist%20Story%20Submission&body=Producer%20%2F%20artist%20name%3A%0A%0AYour%20story%3A%0A%0AZEVRA-made%20track%20title%3A%0A%0APrivate%20listening%20link%3A%0A%0APortrait%20%2F%20press-photo%20link%3A%0A%0AI%20own%20or%20control%20the%20music%20and%20image%20and%20approve%20review%20for%20a%20ZEVRA%20community%20feature%3A%20Yes%20%2F%20No%0A" };
    const juce::String soundSuggestion { "mailto:hello@zevra.example?subject=ZEVRA%20Sound%20Suggestion&body=Sound%20or%20preset%20idea%3A%0A%0AGenre%20%2F%20production%20context%3A%0A" };
    const juce::String feedback { "mailto:hello@zevra.example?subject=ZEVRA%20DAW%20Feedback&body=Feedback%20or%20suggestion%3A%0A%0AZEVRA%20version%3A%0AComputer%20and%20operating%20system%3A%0A" };
    const juce::String teamIntroduction { "mailto:hello@zevra.example?subject=ZEVRA%20Team%20Introduction&body=Name%3A%0A%0ALocation%20%2F%20time%20zone%3A%0A%0ARole%20or%20discipline%3A%0A%0APortfolio%20%2F%20work%20samples%3A%0A%0AHow%20you%20use%20music%20technology%3A%0A%0AWhy%20you%20want%20to%20help%20build%20ZEVRA%3A%0A%0AAvailability%3A%0A%0ANote%3A%20This%20is%20an%20expression%20of%20interest%2C%20not%20an%20offer%20of%20employment.%0A" };

    struct PageFixture
    {
        // Members are built in order: the folder first, then the two stores inside it, then the
        // page, which receives an empty callback.
        ScopedTempFolder folder { "community-email" };
        CreatorProfileStore profiles { folder / "profile-v1.json" };
        PublishingJobService drafts { folder / "Publish Drafts" };
        CommunityPage page { profiles, drafts, [] {} };
    };
}

// Three button labels share the same submission draft.
TEST (CommunityEmail, EveryEmailButtonOpensItsWholeDraftAddressedToTheMaker)
{
    struct Case { const char* button; const juce::String& url; };
    const Case cases[] = {
        { "Submit Your Music", submission },
        { "Submit a Track", submission },
        { "Submit Music", submission },
        { "Submit for a Premiere", producerPremiere },
        { "Send Your Story + Track", artistStory },
        { "Suggest a Sound", soundSuggestion },
        { "Write to ZEVRA", feedback },
        { "Join the Interest List", teamIntroduction },
    };

    // The hook is swapped before the page exists and restored after it, because locals are
    // destroyed in reverse order.
    CapturedLaunches launches;
    PageFixture fixture;

    for (const auto& c : cases)
    {
        // Cleared for each button, so the count of 1 shows that every click launches exactly once.
        launches.urls.clear();
        auto* button = findButton (fixture.page.getExperience(), c.button);
        ASSERT_NE (button, nullptr) << c.button;

        click (*button);

        ASSERT_EQ (launches.urls.size(), 1) << c.button;
        EXPECT_EQ (launches.urls[0], c.url) << c.button;
    }
}

TEST (CommunityEmail, SubjectAndBodyAreEscapedSoTheMailProgramReceivesThemUnchanged)
{
    struct Case { juce::String text; const char* escaped; };
    // A space becomes %20. + and & are escaped so they are not read as query syntax, and a newline
    // becomes %0A. Non-ASCII text is escaped per UTF-8 byte, so é becomes %C3%A9. The reserved
    // characters !*',;/?#= are escaped while ( ) _ - . ~ pass unchanged, and empty text stays
    // empty.
    const Case cases[] = {
        { "Mix + Master & More", "Mix%20%2B%20Master%20%26%20More" },
        { "line one\nline two", "line%20one%0Aline%20two" },
        { juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"), "Caf%C3%A9%20%E2%80%94%20na%C3%AFve" },
        { "a!b*c'd,e;f/g?h#i=j", "a%21b%2Ac%27d%2Ce%3Bf%2Fg%3Fh%23i%3Dj" },
        { "(x)_y-z.w~v", "(x)_y-z.w~v" },
        { "", "" },
    };

    CapturedLaunches launches;

    for (const auto& c : cases)
    {
        launches.urls.clear();
        // Passes the same text as subject and body, so both halves of the address must match the
        // same escaping.
        CommunityPage::openContactEmail (c.text, c.text);

        const auto expected = juce::String ("mailto:hello@zevra.example?subject=") + c.escaped + "&body=" + c.escaped;
        // Compares the built address with the launched one, so the two code paths cannot drift
        // apart.
        EXPECT_EQ (CommunityPage::makeContactEmailAddress (c.text, c.text), expected) << c.text;
        ASSERT_EQ (launches.urls.size(), 1) << c.text;
        EXPECT_EQ (launches.urls[0], expected) << c.text << ": the launched address must be the one built";
    }
}
