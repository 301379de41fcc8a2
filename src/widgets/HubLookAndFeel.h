#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/HubTypefaces.h"

/**
    The hub's one dark theme: the palette every component paints with, JUCE's colour table filled
    from it, and six flatter drawing routines. One instance is the process default for the whole run.

    Message thread only, except getTypefaceForFont, which the framework calls on whichever thread
    first draws with a font.
*/
class HubLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static const juce::Colour bgMain;
    static const juce::Colour bgPanel;
    static const juce::Colour bgRaised;
    static const juce::Colour bgSunken;
    static const juce::Colour bgDark;
    static const juce::Colour border;
    static const juce::Colour accentCyan;
    static const juce::Colour accentOrange;
    static const juce::Colour textPrimary;
    static const juce::Colour textDim;
    static const juce::Colour success;
    static const juce::Colour warning;

    HubLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    // Stock widgets in the hub's fonts and palette: menus, toggles, combo boxes and alert boxes.
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    int getAlertWindowButtonHeight() override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    /** Where the keyboard is: an accent ring just inside `bounds`, drawn by every focusable
        control while it has the keyboard focus. */
    static void drawFocusRing (juce::Graphics&, juce::Rectangle<float> bounds, float cornerRadius = 4.0f);

    /** The alert icon's circle inside an alert box: whole, left of the text. */
    static juce::Rectangle<float> getAlertIconArea() { return { 20.0f, 22.0f, 40.0f, 40.0f }; }

    /** The rounded hover and pressed background of the small glyph buttons (a card's "more"
        dots, the detail pane's close cross); returns the colour to draw the glyph in. */
    static juce::Colour drawGlyphButtonBackground (juce::Graphics&, juce::Rectangle<float> bounds,
                                                   bool highlighted, bool down);

    /** The framework's typeface for the font, or one that draws exactly like it and loads its
        glyphs quicker (HubTypefaces) once the system's font list is known. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    HubTypefaces typefaces;   // starts reading the font configuration at once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubLookAndFeel)
};
