/*
 * Draws the bottom bar: the Vault path as a link on the left, free disk space centred, and on the
 * right either download progress or a status message. The bar paints the link itself and handles
 * its hover and clicks through vaultLinkBounds, which each paint recomputes. VaultLinkButton takes
 * no mouse input: it gives the link keyboard focus and a readable title, and its click forwards to
 * onVaultClicked. Every setter asserts the message thread and repaints.
 */
#include "ui/StatusBar.h"
#include "ui/HubFormat.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include <cmath>

namespace
{
    // The bounding box counts whitespace, so the trailing space of "Vault: " adds to the width;
    // the result is rounded up to whole pixels.
    int measure (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    }
}

// The URL is empty, so a click opens nothing by itself and only onClick acts.
StatusBar::VaultLinkButton::VaultLinkButton() : juce::HyperlinkButton ("Vault", {})
{
    // The bar under it hovers, underlines and clicks the link: the pointer never stops here.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (true);
}

// Draws only the focus ring; the link text comes from the bar's paint.
void StatusBar::VaultLinkButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, getLocalBounds().toFloat(), 3.0f);
}

StatusBar::StatusBar()
{
    vaultLinkButton.onClick = [this] { if (onVaultClicked) onVaultClicked(); };
    // Added hidden; placeVaultLinkButton shows it once there is a path and room for it.
    addChildComponent (vaultLinkButton);
}

void StatusBar::setVaultPath (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    vaultPath = path;
    // The tooltip carries the full path, while paint may shorten it.
    setTooltip ("Vault: " + path);
    vaultLinkButton.setButtonText ("Vault: " + path);
    vaultLinkButton.setTitle ("Vault: " + path);
    placeVaultLinkButton();
    repaint();
}

void StatusBar::resized()
{
    placeVaultLinkButton();
}

void StatusBar::placeVaultLinkButton()
{
    const auto link = computeVaultLinkBounds();
    // Hidden while the path is empty or no width is left for the link.
    vaultLinkButton.setVisible (vaultPath.isNotEmpty() && link.getWidth() > 0);

    // The ring runs round the whole "Vault: " line (what the link reads out), clear of its text.
    const auto line = link.withLeft (12).expanded (5, 0);
    // Example: a link at x = 55 and 100 wide spans 12 to 155, then 7 to 160 after the 5-pixel
    // margins, at most 24 pixels tall and centred.
    vaultLinkButton.setBounds (line.withSizeKeepingCentre (line.getWidth(), juce::jmin (getHeight(), 24)));
}

void StatusBar::setFreeDisk (juce::int64 bytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    freeDiskBytes = bytes;
    repaint();
}

void StatusBar::setDownloadProgress (double fraction, const juce::String& label)
{
    JUCE_ASSERT_MESSAGE_THREAD
    downloadProgress = juce::jlimit (0.0, 1.0, fraction);
    downloadLabel = label;
    // New progress ends any reconnecting state.
    downloadReconnecting = false;
    repaint();
}

void StatusBar::clearDownloadProgress()
{
    JUCE_ASSERT_MESSAGE_THREAD
    downloadProgress = -1.0;
    downloadLabel.clear();
    downloadReconnecting = false;
    repaint();
}

void StatusBar::setDownloadReconnecting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (downloadProgress < 0.0 || downloadReconnecting)
        return;

    downloadReconnecting = true;
    repaint();
}

void StatusBar::setStatusMessage (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    statusMessage = message;
    repaint();
}

void StatusBar::clearStatusMessage()
{
    JUCE_ASSERT_MESSAGE_THREAD
    statusMessage.clear();
    repaint();
}

juce::String StatusBar::shortenPath (const juce::String& path)
{
    if (path.length() <= 50)
        return path;

    // A longer path keeps its last 49 characters, so the end of the path stays readable.
    return juce::String::fromUTF8 ("\xe2\x80\xa6") + path.getLastCharacters (49);
}

bool StatusBar::isLowDiskSpace (juce::int64 bytes) noexcept
{
    // 5 << 30 is 5,368,709,120 bytes (5 GiB); zero or negative counts never warn.
    return bytes > 0 && bytes < (5LL << 30);
}

void StatusBar::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.fillAll (HubLookAndFeel::bgSunken);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (0, 0, w, 1);

    const auto font = HubFont::plain (11.0f);
    g.setFont (font);

    // Stored for the mouse handlers, so hover and clicks follow the last painted layout.
    vaultLinkBounds = computeVaultLinkBounds();

    g.setColour (HubLookAndFeel::textDim);
    g.drawText ("Vault: ", 12, 0, vaultLinkBounds.getX() - 12, h, juce::Justification::centredLeft, false);

    g.setColour (HubLookAndFeel::accentCyan);
    g.drawText (shortenPath (vaultPath), vaultLinkBounds, juce::Justification::centredLeft, true);

    if (hoveringVaultLink)
        g.fillRect (vaultLinkBounds.getX(), h / 2 + 8, vaultLinkBounds.getWidth(), 1);

    g.setColour (isLowDiskSpace (freeDiskBytes) ? HubLookAndFeel::warning : HubLookAndFeel::textDim);
    g.drawText ("Free: " + hub::formatByteSize (freeDiskBytes), getLocalBounds().reduced (12, 0),
                juce::Justification::centred, true);

    // A running download takes the right side over any status message.
    if (downloadProgress >= 0.0)
    {
        const auto x = (float) (w - 162);
        g.setColour (HubLookAndFeel::bgRaised);
        g.fillRoundedRectangle (x, 15.0f, 150.0f, 4.0f, 2.0f);
        g.setColour (HubLookAndFeel::accentOrange);
        // Example: a fraction of 0.4 fills 60 of the 150 pixels.
        g.fillRoundedRectangle (x, 15.0f, juce::jmax (0.0f, (float) downloadProgress * 150.0f), 4.0f, 2.0f);

        g.setFont (HubFont::plain (10.0f));
        g.setColour (HubLookAndFeel::textPrimary);
        g.drawText (juce::String (juce::roundToInt (downloadProgress * 100.0)) + "%", w - 162, 2, 150, 12,
                    juce::Justification::centred, false);
        g.setColour (HubLookAndFeel::textDim);
        g.drawText ((downloadReconnecting ? juce::String ("Reconnecting") : "Downloading " + downloadLabel)
                        + juce::String::fromUTF8 ("\xe2\x80\xa6"), w - 282, 22, 270, 14,
                    juce::Justification::centredRight, true);
    }
    else if (statusMessage.isNotEmpty())
    {
        g.setColour (HubLookAndFeel::textDim);
        g.drawText (statusMessage, getLocalBounds().reduced (12, 0), juce::Justification::centredRight, true);
    }
}

juce::Rectangle<int> StatusBar::computeVaultLinkBounds() const
{
    const auto font = HubFont::plain (11.0f);
    // The prefix and the link share the left half of the bar inside its 12-pixel margins: a
    // 400-pixel bar gives 188, and a 40-pixel prefix leaves the link at most 148.
    const auto half = juce::jmax (0, getWidth() - 24) / 2;
    const auto prefixWidth = juce::jmin (measure (font, "Vault: "), half);
    const auto linkWidth = juce::jmin (measure (font, shortenPath (vaultPath)), juce::jmax (0, half - prefixWidth));
    return { 12 + prefixWidth, 0, linkWidth, getHeight() };
}

void StatusBar::setHovering (bool shouldHover)
{
    hoveringVaultLink = shouldHover;
    setMouseCursor (shouldHover ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void StatusBar::mouseMove (const juce::MouseEvent& event)
{
    // Tested against the bounds from the last paint.
    const auto inside = vaultLinkBounds.contains (event.getPosition());

    if (inside != hoveringVaultLink)
        setHovering (inside);
}

void StatusBar::mouseExit (const juce::MouseEvent&)
{
    if (hoveringVaultLink)
        setHovering (false);
}

void StatusBar::mouseUp (const juce::MouseEvent& event)
{
    // A press anywhere in the bar that is released over the link counts as a click.
    if (vaultLinkBounds.contains (event.getPosition()) && onVaultClicked)
        onVaultClicked();
}
