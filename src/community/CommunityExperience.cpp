/*
 * Builds the community page from hero, featured-track, spotlight, participation and resource
 * panels, wiring each of their buttons to a host callback, an email draft or a local guide box.
 * The constructor takes four callbacks (email, profile editor, draft review, library), any of
 * which may be empty, and then the matching buttons do nothing. computeLayout is a pure function
 * of width and card count; resized applies it and keeps the two heading rectangles that paint
 * draws, while getPreferredHeight repeats the same constants to give the total height those
 * positions need. setLibraryActionState relabels the hero's library button at any later time.
 */
#include "community/CommunityExperience.h"

#include "community/CommunityDrawing.h"
#include "community/CommunityFeaturedTrack.h"
#include "community/CommunityHero.h"
#include "community/CommunityParticipation.h"
#include "community/CommunityResource.h"
#include "community/CommunitySpotlight.h"
#include "widgets/HubContact.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include <BinaryData.h>

namespace
{
    // Chooses between the cyan-filled colours of a main action and the sunken fill with cyan text
    // used for the other buttons.
    enum class Style { primary, secondary };

    // Gives a button its text, accessible title and description, a tooltip equal to the
    // description, keyboard focus and its click action, then sets the three colours for its style;
    // setColour calls made afterwards on the same button replace these.
    void configureActionButton (ActionButton& button, const juce::String& text, const juce::String& title,
                                const juce::String& description, std::function<void()> onClick, Style style)
    {
        button.setButtonText (text);
        button.setTitle (title);
        button.setDescription (description);
        button.setTooltip (description);
        button.setWantsKeyboardFocus (true);
        button.onClick = std::move (onClick);

        const auto primary = style == Style::primary;
        button.setColour (juce::TextButton::buttonColourId,
                          primary ? HubLookAndFeel::accentCyan.darker (0.52f) : HubLookAndFeel::bgSunken);
        button.setColour (juce::TextButton::buttonOnColourId,
                          primary ? HubLookAndFeel::accentCyan.darker (0.65f) : HubLookAndFeel::bgDark);
        button.setColour (juce::TextButton::textColourOffId,
                          primary ? HubLookAndFeel::textPrimary : HubLookAndFeel::accentCyan);
    }

    // Wraps a bundled image's bytes and byte count as a HubPicture for the hero and spotlight
    // constructors.
    HubPicture loadPicture (const void* data, int size)
    {
        return { data, size };
    }

    // Subject and body handed unchanged to the email callback; each body is a blank form of
    // labelled lines. Both pointers refer to string literals, so they stay valid for the program's
    // whole life.
    struct EmailTemplate { const char* subject; const char* body; };

    const EmailTemplate submissionEmail {
        "Made with ZEVRA Submission",
        "Artist / producer name:\n\nTrack title:\n\nPrivate listening link:\n\nPortrait or cover-art link (optional):\n\n"
        "I confirm I own or control the submitted music and artwork: Yes / No\n"
        "I grant ZEVRA DAW permission to review this material for a possible community feature: Yes / No\n"
    };

    const EmailTemplate producerPremiereEmail {
        "Made with ZEVRA Producer Premiere Submission",
        "Producer / artist name:\n\nShort bio:\n\nZEVRA-made track title:\n\nPrivate listening link:\n\n"
        "Portrait / press-photo link:\n\n"
        "I own or control the music and image and grant ZEVRA DAW permission to review this material: Yes / No\n"
    };

    const EmailTemplate artistStoryEmail {
        "Made with ZEVRA Artist Story Submission",
        "Producer / artist name:\n\nYour story:\n\nZEVRA-made track title:\n\nPrivate listening link:\n\n"
        "Portrait / press-photo link:\n\n"
        "I own or control the music and image and approve review for a ZEVRA community feature: Yes / No\n"
    };

    const EmailTemplate soundSuggestionEmail {
        "ZEVRA Sound Suggestion",
        "Sound or preset idea:\n\nGenre / production context:\n"
    };

    const EmailTemplate feedbackEmail {
        "ZEVRA DAW Feedback",
        "Feedback or suggestion:\n\nZEVRA version:\nComputer and operating system:\n"
    };

    const EmailTemplate teamIntroductionEmail {
        "ZEVRA Team Introduction",
        "Name:\n\nLocation / time zone:\n\nRole or discipline:\n\nPortfolio / work samples:\n\n"
        "How you use music technology:\n\nWhy you want to help build ZEVRA:\n\nAvailability:\n\n"
        "Note: This is an expression of interest, not an offer of employment.\n"
    };

    // Shows an information box without blocking, with no owner component and no callback, so the
    // button handler returns at once and nothing is told when the box closes.
    void showGuide (const juce::String& title, const juce::String& text)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text, {}, nullptr, nullptr);
    }

    // Shared by both spotlight buttons, which differ only in label and in the email template they
    // send.
    const juce::String spotlightDescription {
        "Open an email draft to submit an owned portrait, story, and track for consideration."
    };
}

// Stores the four callbacks as given, then builds every panel; all five build steps must run
// before the first resized, which dereferences each panel.
CommunityExperience::CommunityExperience (EmailCallback emailCallback,
                                          std::function<void()> openProfileWizard,
                                          std::function<void()> reviewDrafts,
                                          std::function<void()> openLibrary)
    : onEmail (std::move (emailCallback)),
      onOpenProfileWizard (std::move (openProfileWizard)),
      onReviewDrafts (std::move (reviewDrafts)),
      onOpenLibrary (std::move (openLibrary))
{
    setTitle ("ZEVRA Community and Resources");
    setDescription ("Offline-first creator profiles, private drafts, community previews, local guides, and direct contact.");

    buildHero();
    buildFeaturedTrack();
    buildSpotlights();
    buildParticipation();
    buildResources();
}

// Defined here, after the includes of every panel's header, so the owned panels are destroyed
// where their types are complete.
CommunityExperience::~CommunityExperience() = default;

void CommunityExperience::buildHero()
{
    hero = std::make_unique<Hero> (loadPicture (BinaryData::zevra_community_hero_people_v1_png,
                                                BinaryData::zevra_community_hero_people_v1_pngSize));
    hero->setTitle ("ZEVRA Community preview");
    hero->setDescription ("A demo community hero inviting creators to build a private profile or submit owned music.");

    // The profile and library buttons test their callback before calling it, so an empty callback
    // leaves the button inert instead of throwing std::bad_function_call.
    configureActionButton (hero->profileButton, "Create Your Profile", "Create your ZEVRA profile",
                           "Open the optional private creator-profile editor.",
                           [this] { if (onOpenProfileWizard) onOpenProfileWizard(); }, Style::primary);
    configureActionButton (hero->submitButton, "Submit Your Music", "Submit your music",
                           "Open an email draft to submit music you own or control for review.",
                           [this] { submitMusic(); }, Style::secondary);
    configureActionButton (hero->libraryButton, "GET ZEVRA DAW", "Get ZEVRA DAW",
                           "Open Library to download or install ZEVRA DAW.",
                           [this] { if (onOpenLibrary) onOpenLibrary(); }, Style::secondary);
    // These replace the colours configureActionButton just set, giving the library button an
    // orange fill; placed before that call they would be overwritten.
    hero->libraryButton.setColour (juce::TextButton::buttonColourId, HubLookAndFeel::accentOrange.darker (0.48f));
    hero->libraryButton.setColour (juce::TextButton::buttonOnColourId, HubLookAndFeel::accentOrange.darker (0.62f));
    hero->libraryButton.setColour (juce::TextButton::textColourOffId, HubLookAndFeel::textPrimary);

    addAndMakeVisible (*hero);
}

void CommunityExperience::buildFeaturedTrack()
{
    featuredTrack = std::make_unique<FeaturedTrack>();
    featuredTrack->setTitle ("Community player preview");
    featuredTrack->setDescription ("A non-playing demonstration of how an approved creator track could be featured.");

    // Decorative: there is no audio to play, so it can neither be pressed nor take the focus.
    auto& play = featuredTrack->playButton;
    play.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x25B6));
    play.setTitle ("Demo player unavailable");
    play.setDescription ("Decorative preview control. No audio is loaded and playback is disabled.");
    play.setTooltip ("Demo player - no audio loaded");
    play.setEnabled (false);
    play.setWantsKeyboardFocus (false);
    play.setMouseClickGrabsKeyboardFocus (false);

    // The only enabled control on the featured-track panel, so it gets the primary style.
    configureActionButton (featuredTrack->submitButton, "Submit a Track", "Submit a track for review",
                           "Open an email draft to submit a track you own or control.",
                           [this] { submitMusic(); }, Style::primary);

    addAndMakeVisible (*featuredTrack);
}

void CommunityExperience::buildSpotlights()
{
    producerSpotlight = std::make_unique<Spotlight> (
        loadPicture (BinaryData::fictional_black_male_producer_preview_png, BinaryData::fictional_black_male_producer_preview_pngSize),
        "Future producer spotlight", 0.66f);
    artistSpotlight = std::make_unique<Spotlight> (
        loadPicture (BinaryData::fictional_black_female_producer_preview_png, BinaryData::fictional_black_female_producer_preview_pngSize),
        "Future artist spotlight", 0.52f);

    // Both buttons share one description and style but send different templates.
    configureActionButton (producerSpotlight->button, "Submit for a Premiere", "Future producer spotlight",
                           spotlightDescription, [this] { submitProducerProfile(); }, Style::secondary);
    configureActionButton (artistSpotlight->button, "Send Your Story + Track", "Future artist spotlight",
                           spotlightDescription, [this] { submitArtistProfile(); }, Style::secondary);

    // Iterates an initializer list of raw pointers; ownership stays with the two unique_ptr
    // members. Each accessible title is copied from the component's name as it stands at this
    // point.
    for (auto* spotlight : { producerSpotlight.get(), artistSpotlight.get() })
    {
        spotlight->setTitle (spotlight->getName());
        spotlight->setDescription ("Fictional demo artwork showing the future placement of an approved community creator feature.");
        addAndMakeVisible (*spotlight);
    }
}

void CommunityExperience::buildParticipation()
{
    participation = std::make_unique<Participation>();
    participation->setTitle ("Build your place in ZEVRA");
    participation->setDescription ("Private creator profile and local preview-draft actions, plus an email submission option.");

    // Calls the same callback as the hero's profile button, so both open the same editor.
    configureActionButton (participation->profileButton, "Create / Edit Profile", "Create or edit your profile",
                           "Open the private local creator-profile editor.",
                           [this] { if (onOpenProfileWizard) onOpenProfileWizard(); }, Style::primary);
    configureActionButton (participation->reviewDraftsButton, "Review Local Drafts", "Review local preview drafts",
                           "Review private preview-draft references stored on this computer.",
                           [this] { if (onReviewDrafts) onReviewDrafts(); }, Style::secondary);
    configureActionButton (participation->submitButton, "Submit Music", "Submit owned music",
                           "Open an email draft to submit music you own or control.",
                           [this] { submitMusic(); }, Style::secondary);

    addAndMakeVisible (*participation);
}

void CommunityExperience::buildResources()
{
    // One row of the resources table: the four texts the Resource panel is built from, its
    // button's texts and the action the button runs.
    struct Card
    {
        const char* category; const char* title; const char* body; const char* tag;
        const char* buttonText; const char* buttonDescription; std::function<void()> action;
    };

    // Six cards in display order; computeLayout places them row by row, two to a row on wide
    // pages. Each lambda captures this and is copied into its button by configureActionButton, so
    // the table can go out of scope when this function returns.
    const Card cards[] = {
        { "Templates", "16-Channel Multitimbral Recording",
          "Assign MIDI channels 1-16 and capture each part as editable MIDI.", "ZEVRA Starter",
          "View Setup Guide", "Open the local multitimbral setup guide.", [this] { showTemplateGuide(); } },
        { "Scripts", "Purpose-Built ZEVRA Workflows",
          "A safe JavaScript starter for transport, track, mixer, and console calls.", "Built-in Guide",
          "Open Script Guide", "Open the local ZEVRA Script Engine starter guide.", [this] { showScriptGuide(); } },
        { "Sounds", "Shape Future Community Packs",
          "Suggest professional drums, keys, basses, pads, textures, and presets.", "Community Preview",
          "Suggest a Sound", "Open an email draft with a sound suggestion template.",
          [this] { sendEmail (soundSuggestionEmail.subject, soundSuggestionEmail.body); } },
        { "Tips + Mixing", "A Clean Starting Point",
          "Start with healthy gain and headroom; add processing only when it supports the music.", "ZEVRA Tip 001",
          "Read Starter Tip", "Open the local headroom and gain-staging tip.", [this] { showMixingTip(); } },
        { "Feedback", "Help Shape the Next Session",
          "Report a problem, leave a suggestion, or share a workflow insight directly with ZEVRA.", "Direct Contact",
          "Write to ZEVRA", "Open an email draft addressed to ZEVRA support.",
          [this] { sendEmail (feedbackEmail.subject, feedbackEmail.body); } },
        { "Build With Us", "Help Build the ZEVRA Team",
          "Introduce yourself across DSP, engineering, QA, accessibility, sound design, or community.", "Interest Call",
          "Join the Interest List", "Open a ZEVRA Team introduction email draft.",
          [this] { sendEmail (teamIntroductionEmail.subject, teamIntroductionEmail.body); } },
    };

    // Cards are appended in table order, the same order as computeLayout's rectangles, which
    // resized pairs with resources by index.
    for (const auto& card : cards)
    {
        auto resource = std::make_unique<Resource> (card.category, card.title, card.body, card.tag);
        resource->setTitle (card.title);
        resource->setDescription (card.body);
        configureActionButton (resource->button, card.buttonText, card.title, card.buttonDescription,
                               card.action, Style::secondary);
        addAndMakeVisible (*resource);
        resources.push_back (std::move (resource));
    }
}

// Shows the caller's label as given but chooses one of three fixed accessible titles from it: a
// case-insensitive "update" wins over "manage", and anything else gets the default; for example
// "Update or manage" gives the update title and "Manage installed" the manage title.
void CommunityExperience::setLibraryActionState (const juce::String& label, const juce::String& description)
{
    const auto lower = label.toLowerCase();
    const auto title = lower.contains ("update") ? "Update ZEVRA DAW"
                     : lower.contains ("manage") ? "Manage ZEVRA DAW"
                                                 : "Get ZEVRA DAW";

    auto& button = hero->libraryButton;
    button.setButtonText (label);
    button.setTitle (title);
    button.setDescription (description);
    button.setTooltip (description);
    // Repaints both the button and the hero panel holding it once the texts have changed.
    button.repaint();
    hero->repaint();
}

// Every email action ends here; with no email callback each email button does nothing.
void CommunityExperience::sendEmail (const juce::String& subject, const juce::String& body)
{
    if (onEmail)
        onEmail (subject, body);
}

// submitMusic serves the hero, featured-track and participation submit buttons; the other two
// serve one spotlight each.
void CommunityExperience::submitMusic()            { sendEmail (submissionEmail.subject, submissionEmail.body); }
void CommunityExperience::submitProducerProfile()  { sendEmail (producerPremiereEmail.subject, producerPremiereEmail.body); }
void CommunityExperience::submitArtistProfile()    { sendEmail (artistStoryEmail.subject, artistStoryEmail.body); }

// Local text only: nothing is fetched, written or installed.
void CommunityExperience::showTemplateGuide()
{
    showGuide ("16-Channel Multitimbral Recording",
               "ZEVRA starter workflow\n\n"
               "1. Choose Add Track > Multitimbral MIDI Group.\n"
               "2. Load the ZEVRA instrument, AU, or VST3 on the parent group track.\n"
               "3. Select a child track; channels 1-16 map to the matching module parts.\n"
               "4. Arm the child tracks you want to capture.\n"
               "5. Record. Each child retains its own MIDI notes and channel assignment, and its MIDI activity indicator follows the addressed part.\n\n"
               "Audio meters and per-part audio effects require the instrument to expose separate stereo output pairs and those returns to be assigned. "
               "Instruments with one stereo output remain correctly metered and processed on the parent return.\n\n"
               "This bundled guide is local content; it does not download or install files.");
}

void CommunityExperience::showScriptGuide()
{
    showGuide ("ZEVRA Script Starter",
               "Open the ZEVRA Script Engine, paste or type JavaScript, then Run. ZEVRA uses ES3, so use var instead of let/const "
               "and function() instead of arrow functions.\n\n"
               "// Read session state without changing it\n"
               "var bpm = ZEVRA.getBpm();\n"
               "var tracks = ZEVRA.getTrackCount();\n"
               "ZEVRA.print('BPM: ' + bpm);\n"
               "ZEVRA.print('Tracks: ' + tracks);\n\n"
               "Supported starters include ZEVRA.play(), ZEVRA.stop(), ZEVRA.record(), ZEVRA.setBpm(bpm), ZEVRA.setVolume(track, dB), "
               "ZEVRA.setPan(track, -1..1), ZEVRA.setMute(track, bool), ZEVRA.getMeter(track), and ZEVRA.wait(ms).");
}

void CommunityExperience::showMixingTip()
{
    showGuide ("ZEVRA Tip 001 - Preserve Headroom",
               "Set input gain before reaching for processors. Keep individual tracks out of the red and leave comfortable headroom "
               "on the master bus. Make level decisions at a consistent monitoring volume, then add processing only when each move "
               "supports the music.");
}

// Fixed positions for a page of the given width: a 24-pixel margin on each side leaves content
// width c, clamped at 0. Wide pages put the two spotlights side by side; narrow ones stack
// everything with taller panels. Example: width 1000 gives c = 952 and half = 469, so the artist
// spotlight starts at 24 + 476 + 7 = 507 and is 952 − 469 − 14 = 469 wide, ending at 976, the
// right margin.
CommunityExperience::Layout CommunityExperience::computeLayout (int width, int resourceCount)
{
    Layout layout;
    const auto c = juce::jmax (0, width - 48);
    const auto wide = width > kNarrowWidthLimit;
    // Taking 7 from the half leaves a 14-pixel gap; the right column takes the remainder, so an
    // odd c still reaches the right margin, for example c = 953 gives a right width of 470.
    const auto half = c / 2 - 7;

    if (wide)
    {
        // Each block starts 24 pixels below the one above it (hero ends at 350, featured track
        // starts at 374), and each heading is followed by a 4-pixel gap (678 + 28 + 4 = 710).
        layout.hero = { 24, 20, c, 330 };
        layout.featuredTrack = { 24, 374, c, 280 };
        layout.firstHeading = { 24, 678, c, 28 };
        layout.producerSpotlight = { 24, 710, half, 430 };
        layout.artistSpotlight = { 24 + c / 2 + 7, 710, c - half - 14, 430 };
        layout.participation = { 24, 1164, c, 178 };
        layout.secondHeading = { 24, 1366, c, 28 };
    }
    else
    {
        // The same chain with taller panels: hero ends at 550, featured track starts at 574, and
        // so on down to the second heading at 2507.
        layout.hero = { 24, 20, c, 530 };
        layout.featuredTrack = { 24, 574, c, 455 };
        layout.firstHeading = { 24, 1053, c, 28 };
        layout.producerSpotlight = { 24, 1085, c, 550 };
        layout.artistSpotlight = { 24, 1649, c, 550 };
        layout.participation = { 24, 2223, c, 260 };
        layout.secondHeading = { 24, 2507, c, 28 };
    }

    const auto columns = wide ? 2 : 1;
    const auto columnWidth = wide ? half : c;

    // Card i sits in column i % columns and row i / columns, 32 pixels below the second heading's
    // top and 194 pixels (a 180-pixel card plus a 14-pixel gap) per row. In wide mode the second
    // column's x, 24 + half + 14, equals the artist spotlight's. Example: on a wide page card 3
    // lands in column 1, row 1, at y 1366 + 32 + 194 = 1592.
    for (int i = 0; i < resourceCount; ++i)
        layout.resources.emplace_back (24 + (columnWidth + 14) * (i % columns),
                                       layout.secondHeading.getY() + 32 + (i / columns) * 194,
                                       columnWidth, 180);
    return layout;
}

// Must agree with computeLayout: the same width test picks the column count, 1462 is the wide
// first card row's top (1366 + 32 = 1398) plus 64 pixels below the last card, and 1141 is how much
// lower that row starts on narrow pages (2539 − 1398). Example: six cards on a wide page make
// three rows, 1462 + 540 + 28 = 2030.
int CommunityExperience::getPreferredHeight (int width) const
{
    const auto narrow = width <= kNarrowWidthLimit;
    const auto columns = narrow ? 1 : 2;
    const auto cards = (int) resources.size();
    // Rounds up so an odd card count still gets its last row; with no cards there are zero rows
    // and the jmax keeps the gap term at zero.
    const auto rows = (cards + columns - 1) / columns;
    return 1462 + (narrow ? 1141 : 0) + 180 * rows + 14 * juce::jmax (0, rows - 1);
}

void CommunityExperience::resized()
{
    // The layout holds one rectangle per card, so the index loop below stays in range.
    const auto layout = computeLayout (getWidth(), (int) resources.size());

    hero->setBounds (layout.hero);
    featuredTrack->setBounds (layout.featuredTrack);
    producerSpotlight->setBounds (layout.producerSpotlight);
    artistSpotlight->setBounds (layout.artistSpotlight);
    participation->setBounds (layout.participation);

    for (size_t i = 0; i < resources.size(); ++i)
        resources[i]->setBounds (layout.resources[i]);

    // Kept for paint, which draws the headings itself; before the first resized they are empty and
    // drawLine skips them.
    firstHeading = layout.firstHeading;
    secondHeading = layout.secondHeading;
}

void CommunityExperience::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgMain);

    communityDrawing::drawSectionHeading (g, firstHeading, "CREATOR SPOTLIGHTS", "The next feature could be yours");
    // Each heading has a cyan tag on the left and a bold title in the rest of its row.
    communityDrawing::drawSectionHeading (g, secondHeading, "RESOURCES + CONNECTION", "Tools for the work behind the music");

    g.setColour (HubLookAndFeel::textPrimary.withAlpha (0.72f));
    g.setFont (HubFont::plain (10.5f));
    // At the preferred height the footer's top falls 42 pixels above the bottom, 22 pixels below
    // the last card, inside the 64-pixel bottom margin.
    g.drawText ("Private drafts stay local  /  Contact: " + juce::String (hub::makerContactAddress),
                juce::Rectangle<int> (24, getHeight() - 42, getWidth() - 48, 18),
                juce::Justification::centredLeft, true);
}
