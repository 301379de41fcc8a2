/*
 * Draws the left navigation column: a cropped logo with a spaced "H U B" line under it, then one
 * tab button per page stacked below an 84-pixel header. A click travels from a TabButton's onClick
 * to handleTabClick, which ignores the tab already current and otherwise calls setCurrentTab and
 * then onTabSelected. setCurrentTab and refreshTabStates keep only the current tab's button
 * active, and move keyboard focus off a stale tab. Buttons are stored and laid out by their Tab
 * value, so the enum's values 0 to 3 must index the four-slot array.
 */
#include "ui/Sidebar.h"

#include <algorithm>
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include "BinaryData.h"

Sidebar::TabButton::TabButton (Sidebar& owner, Tab t, const juce::String& label, const juce::String& title,
                               const juce::String& description, bool badge)
    : juce::Button (label), tab (t), showDawBadge (badge)
{
    // The button never toggles itself: its active look comes only from setActive, so the sidebar
    // alone decides which tab is current.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setTitle (title);
    setDescription (description);
    setTooltip (description);
    // Captures the owner by reference, which holds because the sidebar owns and outlives its
    // buttons.
    onClick = [&owner, t] { owner.handleTabClick (t); };
}

void Sidebar::TabButton::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

void Sidebar::TabButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = getWidth(), h = getHeight();

    // A pressed button shows the darker fill even while the pointer is over it.
    if (down)
        g.fillAll (HubLookAndFeel::bgSunken.darker (0.15f));
    else if (highlighted)
        g.fillAll (HubLookAndFeel::bgPanel);

    // The label starts at x = 8 and keeps 8 pixels clear on the right; jmax stops a narrow button
    // from giving a negative width.
    auto textWidth = juce::jmax (0, w - 16);

    if (showDawBadge)
    {
        g.setColour (HubLookAndFeel::accentOrange.brighter (0.4f));
        g.fillRoundedRectangle (2.0f, (float) (h / 2 - 7), 2.0f, 14.0f, 1.0f);

        // Example: a 160-pixel button gives textWidth 144, a 35-pixel badge at x = 117, and 144 -
        // 35 - 5 = 104 pixels left for the label.
        const auto badgeWidth = juce::jmin (textWidth, 35);
        const juce::Rectangle<int> badge (8 + textWidth - badgeWidth, 8, badgeWidth, juce::jmax (0, h - 16));
        g.setColour (HubLookAndFeel::accentOrange.darker (0.42f));
        g.fillRoundedRectangle (badge.toFloat(), 4.0f);
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::bold (8.5f));
        g.drawText ("DAW", badge, juce::Justification::centred, false);

        textWidth -= badgeWidth;
        // The 5-pixel gap is clamped so the width never drops below zero.
        textWidth -= juce::jmin (textWidth, 5);
    }

    // A badged tab stays at full brightness; other tabs are dimmed unless active.
    g.setColour (active || showDawBadge ? HubLookAndFeel::textPrimary : HubLookAndFeel::textPrimary.withAlpha (0.7f));
    g.setFont (HubFont::bold (11.0f));
    g.drawText (getButtonText().toUpperCase(), 8, 6, textWidth, juce::jmax (0, h - 12),
                juce::Justification::centredLeft, true);

    if (active)
    {
        g.setColour (HubLookAndFeel::accentCyan);
        // The underline is 3 pixels tall, or the whole height on a shorter button.
        const auto barHeight = juce::jmin (3, h);
        g.fillRect (8, h - barHeight, juce::jmax (0, w - 16), barHeight);
    }

    // The ring is drawn last so it sits over the fill, badge and underline.
    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, getLocalBounds().toFloat().reduced (1.0f));
}

Sidebar::Sidebar()
{
    logo = HubPicture (BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize);

    struct Entry { Tab tab; const char* label; const char* title; const char* description; };
    const Entry entries[] = {
        { Tab::Community, "Community", "ZEVRA Community", "Open creator spotlights, private profiles, local drafts, and resources." },
        { Tab::Library, "Library", "ZEVRA DAW Library", "Open ZEVRA DAW downloads, installation, updates, and included products." },
        { Tab::Settings, "Settings", "ZEVRA Hub Settings", "Open Hub, Vault, and private AI-key settings." },
        { Tab::About, "About", "About ZEVRA Hub", "Open ZEVRA ownership, version, and contact information." },
    };

    for (const auto& entry : entries)
    {
        // Slots are filled by Tab value, not by the table's order, so the table could be reordered
        // without moving any button.
        auto& button = buttons[(size_t) entry.tab];
        button = std::make_unique<TabButton> (*this, entry.tab, entry.label, entry.title, entry.description,
                                              entry.tab == Tab::Library);
        addAndMakeVisible (*button);
    }

    // Marks the initial current tab active before anything is shown.
    refreshTabStates();
}

Sidebar::~Sidebar() = default;

void Sidebar::setCurrentTab (Tab tab)
{
    JUCE_ASSERT_MESSAGE_THREAD
    currentTab = tab;
    refreshTabStates();
    repaint();
}

void Sidebar::refreshTabStates()
{
    // A tab that kept the keyboard while the page changed elsewhere hands it to the current tab,
    // so the ring never marks a page that is not shown.
    const auto focusedTabIsStale = std::any_of (buttons.begin(), buttons.end(), [this] (const auto& button)
    {
        // A button being held down is not counted as stale, so focus is not pulled from a button
        // the user is pressing.
        return button->hasKeyboardFocus (false) && button->getTab() != currentTab && ! button->isDown();
    });

    for (auto& button : buttons)
    {
        button->setActive (button->getTab() == currentTab);
        // Each button is repainted even when its active flag did not change.
        button->repaint();
    }

    // Focus moves only after the active flags are set, so the ring lands on a button already drawn
    // as current.
    if (focusedTabIsStale)
        buttons[(size_t) currentTab]->grabKeyboardFocus();
}

void Sidebar::handleTabClick (Tab tab)
{
    // Clicking the current tab again neither reselects nor reports it.
    if (tab == currentTab)
        return;

    // Set before reporting, so the callback already sees the new tab from getCurrentTab.
    setCurrentTab (tab);

    if (onTabSelected)
        onTabSelected (tab);
}

void Sidebar::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgSunken);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());

    // The picture's own "HUB" line would be three pixels high here: the mark and the word come
    // from the picture, the line under them is drawn as text at a readable size.
    const auto width = juce::jmax (0, getWidth() - 24);

    if (logo.isValid())
    {
        // The crop's own placement gives the scale; the whole picture is drawn at that scale,
        // clipped to the crop, so the decode stays one picture at its drawn size.
        const auto size = logo.getSize().toFloat();
        // A fractional region of the picture, scaled to pixels: a 1000 x 800 picture gives (270,
        // 96, 460, 416).
        const auto source = juce::Rectangle<float> (0.27f, 0.12f, 0.46f, 0.52f)
                                .transformedBy (juce::AffineTransform::scale (size.x, size.y));
        const auto target = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                .appliedTo (source, juce::Rectangle<float> (12.0f, 8.0f, (float) width, 46.0f));
        // With a 200-pixel sidebar the box is 176 x 46, so a 460 x 416 crop gets scale
        // min(176/460, 46/416), about 0.11.
        const auto scale = target.getWidth() / source.getWidth();
        // The whole picture is offset so that the crop's corner lands on the target's corner.
        const juce::Rectangle<float> whole (target.getX() - source.getX() * scale, target.getY() - source.getY() * scale,
                                            size.x * scale, size.y * scale);

        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (target.getSmallestIntegerContainer());
        logo.drawWithin (g, whole, juce::RectanglePlacement::stretchToFit, *this);
    }

    const juce::Rectangle<int> subLine (12, 58, width, 14);
    const auto font = HubFont::bold (10.0f);
    const juce::String text ("H U B");
    const auto textWidth = juce::roundToInt (font.getStringWidthFloat (text)) + 12;
    // Each rule is at most 24 pixels and shrinks to zero when the text fills the line.
    const auto ruleWidth = juce::jmax (0, juce::jmin (24, (subLine.getWidth() - textWidth) / 2));

    g.setColour (HubLookAndFeel::textDim);
    g.fillRect (subLine.getCentreX() - textWidth / 2 - ruleWidth, subLine.getCentreY(), ruleWidth, 1);
    g.fillRect (subLine.getCentreX() + textWidth / 2, subLine.getCentreY(), ruleWidth, 1);
    g.setColour (HubLookAndFeel::accentCyan);
    g.setFont (font);
    g.drawText (text, subLine, juce::Justification::centred, true);
}

void Sidebar::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (84, area.getHeight()));

    // Each tab gets 34 pixels in Tab order; on a short sidebar the later tabs get zero height.
    for (auto& button : buttons)
        button->setBounds (area.removeFromTop (juce::jmin (34, area.getHeight())));
}
