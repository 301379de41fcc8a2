#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The hub's one dark theme: the palette every component paints with, JUCE's colour table filled
    from it, and six flatter drawing routines. One instance is the process default for the whole run.

    Message thread only.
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

    /** The rounded hover and pressed background of the small glyph buttons (a card's "more"
        dots, the detail pane's close cross); returns the colour to draw the glyph in. */
    static juce::Colour drawGlyphButtonBackground (juce::Graphics&, juce::Rectangle<float> bounds,
                                                   bool highlighted, bool down);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubLookAndFeel)
};
