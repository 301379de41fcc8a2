#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/**
    The content of the community page: the hero, the featured-track mock-up, two creator
    spotlights, the participation card and six resource cards, with their buttons, texts and
    section headings, laid out in one or two columns. It calls no service: every action leaves
    through the four callbacks given to the constructor, except the built-in guides, which it
    shows itself in message boxes.

    Message thread only.
*/
class CommunityExperience : public juce::Component
{
public:
    using EmailCallback = std::function<void (const juce::String& subject, const juce::String& body)>;

    class Hero;
    class FeaturedTrack;
    class Spotlight;
    class Participation;
    class Resource;

    CommunityExperience (EmailCallback onEmail,
                         std::function<void()> onOpenProfileWizard,
                         std::function<void()> onReviewDrafts,
                         std::function<void()> onOpenLibrary);
    ~CommunityExperience() override;

    /** The hero's library button: its text, and a title and tooltip that say what it leads to. */
    void setLibraryActionState (const juce::String& label, const juce::String& description);

    /** Room for every card at this width, plus the footer line below the last one. */
    int getPreferredHeight (int width) const;

    void submitMusic();
    void submitProducerProfile();
    void submitArtistProfile();

    void showTemplateGuide();
    void showScriptGuide();
    void showMixingTip();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where every piece goes at a width; resized() applies it, tests read it. */
    struct Layout
    {
        juce::Rectangle<int> hero, featuredTrack, firstHeading, producerSpotlight, artistSpotlight,
                             participation, secondHeading;
        std::vector<juce::Rectangle<int>> resources;
    };

    static Layout computeLayout (int width, int resourceCount);

    /** Above this width the page uses two columns. */
    static constexpr int kNarrowWidthLimit = 807;

    Hero& getHero() noexcept                          { return *hero; }
    FeaturedTrack& getFeaturedTrack() noexcept        { return *featuredTrack; }
    Spotlight& getProducerSpotlight() noexcept        { return *producerSpotlight; }
    Spotlight& getArtistSpotlight() noexcept          { return *artistSpotlight; }
    Participation& getParticipation() noexcept        { return *participation; }
    int getNumResources() const noexcept              { return (int) resources.size(); }
    Resource& getResource (int index)                 { return *resources.at ((size_t) index); }

private:
    void sendEmail (const juce::String& subject, const juce::String& body);
    void buildHero();
    void buildFeaturedTrack();
    void buildSpotlights();
    void buildParticipation();
    void buildResources();

    EmailCallback onEmail;
    std::function<void()> onOpenProfileWizard, onReviewDrafts, onOpenLibrary;

    std::unique_ptr<Hero> hero;
    std::unique_ptr<FeaturedTrack> featuredTrack;
    std::unique_ptr<Spotlight> producerSpotlight, artistSpotlight;
    std::unique_ptr<Participation> participation;
    std::vector<std::unique_ptr<Resource>> resources;

    juce::Rectangle<int> firstHeading, secondHeading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommunityExperience)
};
