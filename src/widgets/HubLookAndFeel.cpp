/*
 * Implements the hub's dark theme: the palette constants fill the constructor's colour table, and
 * the drawing overrides paint buttons, labels, scrollbars, menus, editors, toggles, combo boxes
 * and alert boxes from the same palette. Text buttons, toggles and combo boxes call drawFocusRing,
 * so keyboard focus looks the same on each of them. Every font comes from HubFont. The only
 * instance state is `typefaces`, which getTypefaceForFont consults after the framework has chosen
 * a typeface.
 */
#include "widgets/HubLookAndFeel.h"
#include "widgets/HubFont.h"

// These colours are static so that the static helpers drawFocusRing and drawGlyphButtonBackground,
// and other components, can paint with them without an instance.
const juce::Colour HubLookAndFeel::bgMain       { 0xFF434343 };
const juce::Colour HubLookAndFeel::bgPanel      { 0xFF444444 };
const juce::Colour HubLookAndFeel::bgRaised     { 0xFF4A4A4A };
const juce::Colour HubLookAndFeel::bgSunken     { 0xFF393939 };
const juce::Colour HubLookAndFeel::bgDark       { 0xFF141414 };
const juce::Colour HubLookAndFeel::border       { 0xFF3E3E3E };
const juce::Colour HubLookAndFeel::accentCyan   { 0xFF00D4FF };
const juce::Colour HubLookAndFeel::accentOrange { 0xFFF97316 };
const juce::Colour HubLookAndFeel::textPrimary  { 0xFFF5F5F5 };
const juce::Colour HubLookAndFeel::textDim      { 0xFF888888 };
const juce::Colour HubLookAndFeel::success      { 0xFF4CAF50 };
const juce::Colour HubLookAndFeel::warning      { 0xFFFF9800 };

HubLookAndFeel::HubLookAndFeel()
{
    using namespace juce;

    // Colour table entries reach stock components through findColour. drawLabel and drawAlertBox
    // also read theirs back this way, so a per-component override of these ids still takes effect
    // there.
    setColour (ResizableWindow::backgroundColourId, bgMain);
    setColour (DocumentWindow::textColourId, textPrimary);

    setColour (TextButton::buttonColourId, bgRaised);
    setColour (TextButton::buttonOnColourId, accentCyan);
    setColour (TextButton::textColourOffId, textPrimary);
    setColour (TextButton::textColourOnId, bgDark);

    setColour (Label::textColourId, textPrimary);

    setColour (TextEditor::backgroundColourId, bgSunken);
    setColour (TextEditor::textColourId, textPrimary);
    // The selection uses the accent at 35% alpha, so selected text, kept in textPrimary, stays
    // readable over it.
    setColour (TextEditor::highlightColourId, accentCyan.withAlpha (0.35f));
    setColour (TextEditor::highlightedTextColourId, textPrimary);
    setColour (TextEditor::outlineColourId, border);
    setColour (TextEditor::focusedOutlineColourId, accentCyan);
    setColour (CaretComponent::caretColourId, accentCyan);

    setColour (ScrollBar::thumbColourId, textDim.withAlpha (0.55f));

    setColour (PopupMenu::backgroundColourId, bgSunken);
    setColour (PopupMenu::textColourId, textPrimary);
    setColour (PopupMenu::highlightedBackgroundColourId, bgRaised);
    setColour (PopupMenu::highlightedTextColourId, textPrimary);

    setColour (ToggleButton::textColourId, textPrimary);
    setColour (ToggleButton::tickColourId, accentCyan);
    setColour (ToggleButton::tickDisabledColourId, textDim);

    setColour (HyperlinkButton::textColourId, accentCyan);

    setColour (TooltipWindow::backgroundColourId, bgDark);
    setColour (TooltipWindow::textColourId, textPrimary);
    setColour (TooltipWindow::outlineColourId, border);

    setColour (ProgressBar::backgroundColourId, bgRaised);
    setColour (ProgressBar::foregroundColourId, accentOrange);

    setColour (ComboBox::backgroundColourId, bgSunken);
    setColour (ComboBox::textColourId, textPrimary);
    setColour (ComboBox::outlineColourId, border);
    setColour (ComboBox::arrowColourId, textDim);
    setColour (ComboBox::focusedOutlineColourId, accentCyan);

    setColour (AlertWindow::backgroundColourId, bgPanel);
    setColour (AlertWindow::textColourId, textPrimary);
    setColour (AlertWindow::outlineColourId, border);
}

void HubLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float cornerRadius = 3.0f;
    auto bounds = button.getLocalBounds().toFloat();
    // Inset by half a pixel so that a 1-pixel stroke falls on pixel centres. For example, a 100x30
    // button gives the area (0.5, 0.5, 99, 29). jmax keeps a zero-sized button from getting a
    // negative width.
    const auto area = juce::Rectangle<float> (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                                              juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                              juce::jmax (0.0f, bounds.getHeight() - 1.0f));

    // A disabled button gets only an outline, with no fill and no focus ring, whatever
    // backgroundColour it was given.
    if (! button.isEnabled())
    {
        g.setColour (border);
        g.drawRoundedRectangle (area, cornerRadius, 1.0f);
        return;
    }

    auto fill = backgroundColour;

    // Pressed takes precedence over hover, so a held button never gets the brighter fill.
    if (shouldDrawButtonAsDown)
        fill = fill.darker (0.25f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    g.fillRoundedRectangle (area, cornerRadius);

    // Grey buttons need an edge to stand out from the panel; coloured ones do not.
    if (backgroundColour.getSaturation() < 0.15f)
    {
        // The saturation test reads the original backgroundColour, not `fill`, so pressing or
        // hovering never adds or removes this edge.
        g.setColour (border);
        g.drawRoundedRectangle (area, cornerRadius, 1.0f);
    }

    // The ring is drawn after the fill and the edge so that it lies on top. Passing false counts
    // focus on the button itself only, not on a child.
    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, bounds, cornerRadius);
}

juce::Font HubLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Every text button gets bold 12, whatever its height.
    return HubFont::bold (12.0f);
}

void HubLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is filled even while the label is being edited; only the text is skipped
    // then.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The number of lines that fit the text area, at least one. For example, a 40-pixel area
        // with a 13-pixel font gives 3 lines.
        const auto maxLines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));

        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maxLines,
                          label.getMinimumHorizontalScale());
    }

    // The outline is drawn after the text. A fully transparent outline colour skips it.
    const auto outline = label.findColour (juce::Label::outlineColourId);

    if (outline.getAlpha() != 0)
    {
        g.setColour (outline);
        g.drawRect (label.getLocalBounds());
    }
}

void HubLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool isMouseDown)
{
    // The thumb gets more opaque as the pointer moves from idle (0.45) to hover (0.7) to pressed
    // (0.85). The track itself is never painted.
    const auto alpha = isMouseDown ? 0.85f : (isMouseOver ? 0.7f : 0.45f);

    // The thumb is half the bar's thickness and centred across it. For example, a vertical bar 12
    // wide at x = 0 gives a thumb at x = 3 that is 6 wide.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + width / 4, thumbStartPosition, width / 2, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + height / 4, thumbSize, height / 2);

    const auto area = thumb.toFloat();
    g.setColour (textDim.withAlpha (alpha));
    // A radius of half the shorter side gives fully round ends.
    g.fillRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.5f);
}

void HubLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill is bgSunken directly, not the PopupMenu background id set above, so changing that
    // table entry alone does not change this background.
    g.fillAll (bgSunken);
    g.setColour (border);
    g.drawRect (0, 0, width, height);
}

void HubLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The disabled check comes first, so a disabled editor that holds focus still shows the faded
    // border. Passing true counts focus on the editor's children too.
    if (! editor.isEnabled())
        g.setColour (border.withAlpha (0.6f));
    else if (editor.hasKeyboardFocus (true))
        g.setColour (accentCyan);
    else
        g.setColour (border);

    g.drawRect (0, 0, width, height);
}

juce::Colour HubLookAndFeel::drawGlyphButtonBackground (juce::Graphics& g, juce::Rectangle<float> bounds,
                                                        bool highlighted, bool down)
{
    // Pressed: a sunken fill, with a bright glyph only while the pointer is still over the button.
    // Hovered: a raised fill. Idle: no fill and a dim glyph. The caller draws the glyph afterwards
    // in the returned colour.
    if (down)
    {
        g.setColour (bgSunken);
        g.fillRoundedRectangle (bounds, 3.0f);
        return highlighted ? textPrimary : textDim;
    }

    if (highlighted)
    {
        g.setColour (bgRaised);
        g.fillRoundedRectangle (bounds, 3.0f);
        return textPrimary;
    }

    return textDim;
}

//==============================================================================
void HubLookAndFeel::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius)
{
    // With a 1.5-pixel inset and a 2-pixel stroke, the ring covers 0.5 to 2.5 pixels inside
    // `bounds`, so it stays within the control.
    const auto ring = juce::Rectangle<float> (bounds.getX() + 1.5f, bounds.getY() + 1.5f,
                                              juce::jmax (0.0f, bounds.getWidth() - 3.0f),
                                              juce::jmax (0.0f, bounds.getHeight() - 3.0f));
    g.setColour (accentCyan);
    g.drawRoundedRectangle (ring, cornerRadius, 2.0f);
}

juce::Font HubLookAndFeel::getPopupMenuFont()                     { return HubFont::plain (13.0f); }
juce::Font HubLookAndFeel::getComboBoxFont (juce::ComboBox&)     { return HubFont::plain (12.0f); }
juce::Font HubLookAndFeel::getAlertWindowTitleFont()              { return HubFont::bold (16.0f); }
juce::Font HubLookAndFeel::getAlertWindowMessageFont()            { return HubFont::plain (13.0f); }
juce::Font HubLookAndFeel::getAlertWindowFont()                   { return HubFont::plain (12.0f); }
// drawAlertBox also uses this height to keep the text above the button row.
int HubLookAndFeel::getAlertWindowButtonHeight()                  { return 30; }

void HubLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                   const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The whole box is painted here, rounded at 6 pixels, with colours read from the alert window
    // itself.
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    // The framework leaves 80 pixels left of the text for an icon; the icon sits whole inside them.
    auto textLeft = textArea.getX();

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // A warning icon gets an orange "!". An info icon gets an accent "i". Any other icon type
        // gets an accent "?".
        const auto warningIcon = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
        const auto colour = warningIcon ? warning : accentCyan;
        const auto icon = getAlertIconArea();

        g.setColour (colour.withAlpha (0.15f));
        g.fillEllipse (icon);
        g.setColour (colour);
        g.drawEllipse (icon.reduced (1.0f), 2.0f);
        g.setFont (HubFont::bold (22.0f));
        g.drawText (warningIcon ? "!" : (alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i" : "?"),
                    icon, juce::Justification::centred, false);

        // The icon circle ends at x = 60 (20 + 40), so the text starts at least at 80 to clear it.
        textLeft = juce::jmax (textLeft, 80);
    }

    // The text runs from y = 24 down to the button row. For example, a 400x200 alert with textLeft
    // 80 gives a width of 304 (400 − 80 − 16) and a height of 146 (200 − 30 − 24).
    const auto textBounds = juce::Rectangle<float> ((float) textLeft, 24.0f,
                                                    juce::jmax (0.0f, bounds.getWidth() - (float) textLeft - 16.0f),
                                                    juce::jmax (0.0f, bounds.getHeight() - (float) getAlertWindowButtonHeight() - 24.0f));
    textLayout.draw (g, textBounds);
}

void HubLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    constexpr float tickSize = 14.0f;
    const auto height = (float) button.getHeight();

    // The 14-pixel tick box sits 4 pixels from the left and is centred vertically. For example, a
    // 24-pixel-high button puts it at y = 5.
    drawTickBox (g, button, 4.0f, (height - tickSize) * 0.5f, tickSize, tickSize,
                 button.getToggleState(), button.isEnabled(), highlighted, down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (HubFont::plain (12.0f));
    // The text starts 26 pixels in (14 + 12) and is drawn on one line with no horizontal
    // squeezing.
    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickSize) + 12).withTrimmedRight (4),
                      juce::Justification::centredLeft, 1, 1.0f);

    // Uses the default corner radius of 4, unlike the buttons' 3.
    if (button.hasKeyboardFocus (false))
        drawFocusRing (g, button.getLocalBounds().toFloat());
}

void HubLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                   int buttonW, int buttonH, juce::ComboBox& box)
{
    // The stock combo box is drawn first, so the focus ring lands on top of it.
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);

    if (box.hasKeyboardFocus (true))
        drawFocusRing (g, box.getLocalBounds().toFloat(), 3.0f);
}

//==============================================================================
juce::Typeface::Ptr HubLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // HubTypefaces is asked only when the framework returned a typeface. If HubTypefaces has no
    // equivalent, the framework's result, even null, is returned unchanged.
    auto frameworkTypeface = juce::LookAndFeel_V4::getTypefaceForFont (font);

    if (frameworkTypeface != nullptr)
        if (auto quicker = typefaces.findEquivalent (*frameworkTypeface))
            return quicker;

    return frameworkTypeface;
}
