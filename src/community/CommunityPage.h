#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "community/CommunityExperience.h"
#include "community/CreatorProfileWizard.h"
#include "creator/CreatorProfileStore.h"
#include "creator/PublishingJobService.h"

#include <functional>

/**
    The Community page: scrolls the community content, shows the private creator-profile wizard
    in its place on request, and carries out the content's actions that reach outside the page —
    e-mail drafts in the user's mail program, the review of local preview drafts, and the Library
    (through the callback its owner gives).

    Message thread only. Dialog callbacks that arrive after the page is gone do nothing.
*/
class CommunityPage : public juce::Component
{
public:
    CommunityPage (CreatorProfileStore& profileStore, PublishingJobService& draftService,
                   std::function<void()> onOpenLibrary);
    ~CommunityPage() override;

    void openProfileWizard();
    void reviewLocalDrafts();

    /** Opens a pre-filled e-mail to the maker in the system's mail program; the outcome is not
        checked (a computer without a mail program simply shows nothing). */
    static void openContactEmail (const juce::String& subject, const juce::String& body);

    /** The mailto: address openContactEmail opens. */
    static juce::String makeContactEmailAddress (const juce::String& subject, const juce::String& body);

    /** How addresses and folders leave the hub. Replaceable so tests can observe them without
        starting a mail program or a file browser; the defaults hand them to the system. */
    static std::function<void (const juce::URL&)> launchUrl;
    static std::function<void (const juce::File&)> revealFolder;

    /** The hero's library button: its label and what it leads to (the owner's product state). */
    void setLibraryActionState (const juce::String& label, const juce::String& description);

    void paint (juce::Graphics&) override;
    void resized() override;

    CommunityExperience& getExperience() noexcept     { return experience; }
    CreatorProfileWizard& getWizard() noexcept        { return wizard; }
    juce::Viewport& getViewport() noexcept            { return viewport; }

private:
    PublishingJobService& draftService;
    CommunityExperience experience;
    juce::Viewport viewport;
    CreatorProfileWizard wizard;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CommunityPage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommunityPage)
};
