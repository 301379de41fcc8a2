#include "ui/Sidebar.h"
#include "ui/HubFont.h"
#include "ui/HubLookAndFeel.h"

#include "BinaryData.h"

Sidebar::TabButton::TabButton (Sidebar& owner, Tab t, const juce::String& label, const juce::String& title,
                               const juce::String& description, bool badge)
    : juce::Button (label), tab (t), showDawBadge (badge)
{
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setTitle (title);
    setDescription (description);
    setTooltip (description);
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

    if (down)
        g.fillAll (HubLookAndFeel::bgSunken.darker (0.15f));
    else if (highlighted)
        g.fillAll (HubLookAndFeel::bgPanel);

    auto textWidth = juce::jmax (0, w - 16);

    if (showDawBadge)
    {
        g.setColour (HubLookAndFeel::accentOrange.brighter (0.4f));
        g.fillRoundedRectangle (2.0f, (float) (h / 2 - 7), 2.0f, 14.0f, 1.0f);

        const auto badgeWidth = juce::jmin (textWidth, 35);
        const juce::Rectangle<int> badge (8 + textWidth - badgeWidth, 8, badgeWidth, juce::jmax (0, h - 16));
        g.setColour (HubLookAndFeel::accentOrange.darker (0.42f));
        g.fillRoundedRectangle (badge.toFloat(), 4.0f);
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::bold (8.5f));
        g.drawText ("DAW", badge, juce::Justification::centred, false);

        textWidth -= badgeWidth;
        textWidth -= juce::jmin (textWidth, 5);
    }

    g.setColour (active || showDawBadge ? HubLookAndFeel::textPrimary : HubLookAndFeel::textPrimary.withAlpha (0.7f));
    g.setFont (HubFont::bold (11.0f));
    g.drawText (getButtonText().toUpperCase(), 8, 6, textWidth, juce::jmax (0, h - 12),
                juce::Justification::centredLeft, true);

    if (active)
    {
        g.setColour (HubLookAndFeel::accentCyan);
        const auto barHeight = juce::jmin (3, h);
        g.fillRect (8, h - barHeight, juce::jmax (0, w - 16), barHeight);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (HubLookAndFeel::accentCyan);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (2.0f), 4.0f, 2.0f);
    }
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
        auto& button = buttons[(size_t) entry.tab];
        button = std::make_unique<TabButton> (*this, entry.tab, entry.label, entry.title, entry.description,
                                              entry.tab == Tab::Library);
        addAndMakeVisible (*button);
    }

    refreshTabStates();
}

Sidebar::~Sidebar() = default;

void Sidebar::setCurrentTab (Tab tab)
{
    currentTab = tab;
    refreshTabStates();
    repaint();
}

void Sidebar::refreshTabStates()
{
    for (auto& button : buttons)
        button->setActive (button->getTab() == currentTab);
}

void Sidebar::handleTabClick (Tab tab)
{
    if (tab == currentTab)
        return;

    setCurrentTab (tab);

    if (onTabSelected)
        onTabSelected (tab);
}

void Sidebar::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgSunken);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (getWidth() - 1, 0, 1, getHeight());

    logo.drawWithin (g, juce::Rectangle<int> (12, 12, juce::jmax (0, getWidth() - 24), 60).toFloat(),
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, *this);
}

void Sidebar::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (84, area.getHeight()));

    for (auto& button : buttons)
        button->setBounds (area.removeFromTop (juce::jmin (34, area.getHeight())));
}
