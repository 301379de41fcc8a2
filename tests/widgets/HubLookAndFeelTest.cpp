/*
 * Tests HubLookAndFeel by pinning its palette constants and colour-id table, then painting real
 * JUCE widgets, or calling its drawing methods directly, into images and probing single pixels
 * against palette colours. The render helper attaches the look and feel, paints over an opaque
 * canvas colour and detaches it again, so any pixel the look and feel leaves unpainted reads back
 * as that canvas. Pixel checks go through near, which tolerates blending at edges. The
 * label-editing case needs a real desktop window and is skipped without one. The last test pumps
 * the message loop until the font list is known before comparing typefaces.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestEnvironment.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    /** Renders a component with the hub's look and feel into an image, as the screen would show it. */
    juce::Image render (juce::Component& component, HubLookAndFeel& lookAndFeel, juce::Colour background)
    {
        // Attaching first makes paintEntireComponent use the hub's drawing; the look and feel is
        // detached again at the end, so the component keeps no pointer to it after the call
        // returns.
        component.setLookAndFeel (&lookAndFeel);
        // The image matches the component's bounds, so pixel coordinates in the tests are
        // component coordinates.
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        {
            // The Graphics lives in its own block so it is destroyed, and drawing has finished,
            // before the image is returned.
            juce::Graphics g (image);
            // Filling first means any area the look and feel skips shows the background, which is
            // how the tests detect "nothing drawn here".
            g.fillAll (background);
            component.paintEntireComponent (g, true);
        }
        component.setLookAndFeel (nullptr);
        return image;
    }

    // Compares red, green and blue only and ignores alpha. The default tolerance of 6 per channel
    // absorbs rounding from blending; for example 0x4A against 0x4F differs by 5 and still counts
    // as near.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Used only as a gtest failure message, so a failing pixel check prints the colour that was
    // actually found.
    juce::String describe (juce::Colour c) { return c.toDisplayString (true); }

    // It is opaque, so a pixel the look and feel leaves untouched reads back as exactly this
    // colour.
    const auto canvas = juce::Colour (0xFF000080); // a colour the hub never paints with
}

TEST (HubLookAndFeel, PaletteAndColourTable)
{
    // Exact ARGB values are pinned, so any change to the palette has to be made here as well.
    EXPECT_EQ (HubLookAndFeel::bgMain.getARGB(), 0xFF434343u);
    EXPECT_EQ (HubLookAndFeel::bgPanel.getARGB(), 0xFF444444u);
    EXPECT_EQ (HubLookAndFeel::bgRaised.getARGB(), 0xFF4A4A4Au);
    EXPECT_EQ (HubLookAndFeel::bgSunken.getARGB(), 0xFF393939u);
    EXPECT_EQ (HubLookAndFeel::bgDark.getARGB(), 0xFF141414u);
    EXPECT_EQ (HubLookAndFeel::border.getARGB(), 0xFF3E3E3Eu);
    EXPECT_EQ (HubLookAndFeel::accentCyan.getARGB(), 0xFF00D4FFu);
    EXPECT_EQ (HubLookAndFeel::accentOrange.getARGB(), 0xFFF97316u);
    EXPECT_EQ (HubLookAndFeel::textPrimary.getARGB(), 0xFFF5F5F5u);
    EXPECT_EQ (HubLookAndFeel::textDim.getARGB(), 0xFF888888u);
    EXPECT_EQ (HubLookAndFeel::success.getARGB(), 0xFF4CAF50u);
    EXPECT_EQ (HubLookAndFeel::warning.getARGB(), 0xFFFF9800u);

    // A fresh instance, so findColour returns what the constructor registers and nothing set by
    // another test.
    HubLookAndFeel lf;
    struct Entry { int id; juce::Colour colour; };
    const Entry table[] = {
        { juce::ResizableWindow::backgroundColourId, HubLookAndFeel::bgMain },
        { juce::DocumentWindow::textColourId, HubLookAndFeel::textPrimary },
        { juce::TextButton::buttonColourId, HubLookAndFeel::bgRaised },
        { juce::TextButton::buttonOnColourId, HubLookAndFeel::accentCyan },
        { juce::TextButton::textColourOffId, HubLookAndFeel::textPrimary },
        { juce::TextButton::textColourOnId, HubLookAndFeel::bgDark },
        { juce::Label::textColourId, HubLookAndFeel::textPrimary },
        { juce::TextEditor::backgroundColourId, HubLookAndFeel::bgSunken },
        { juce::TextEditor::textColourId, HubLookAndFeel::textPrimary },
        { juce::TextEditor::highlightColourId, HubLookAndFeel::accentCyan.withAlpha (0.35f) },
        { juce::TextEditor::highlightedTextColourId, HubLookAndFeel::textPrimary },
        { juce::TextEditor::outlineColourId, HubLookAndFeel::border },
        { juce::TextEditor::focusedOutlineColourId, HubLookAndFeel::accentCyan },
        { juce::CaretComponent::caretColourId, HubLookAndFeel::accentCyan },
        { juce::ScrollBar::thumbColourId, HubLookAndFeel::textDim.withAlpha (0.55f) },
        { juce::PopupMenu::backgroundColourId, HubLookAndFeel::bgSunken },
        { juce::PopupMenu::textColourId, HubLookAndFeel::textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, HubLookAndFeel::bgRaised },
        { juce::PopupMenu::highlightedTextColourId, HubLookAndFeel::textPrimary },
        { juce::ToggleButton::textColourId, HubLookAndFeel::textPrimary },
        { juce::ToggleButton::tickColourId, HubLookAndFeel::accentCyan },
        { juce::ToggleButton::tickDisabledColourId, HubLookAndFeel::textDim },
        { juce::HyperlinkButton::textColourId, HubLookAndFeel::accentCyan },
        { juce::TooltipWindow::backgroundColourId, HubLookAndFeel::bgDark },
        { juce::TooltipWindow::textColourId, HubLookAndFeel::textPrimary },
        { juce::TooltipWindow::outlineColourId, HubLookAndFeel::border },
        { juce::ProgressBar::backgroundColourId, HubLookAndFeel::bgRaised },
        { juce::ProgressBar::foregroundColourId, HubLookAndFeel::accentOrange },
        { juce::ComboBox::backgroundColourId, HubLookAndFeel::bgSunken },
        { juce::ComboBox::textColourId, HubLookAndFeel::textPrimary },
        { juce::ComboBox::outlineColourId, HubLookAndFeel::border },
        { juce::ComboBox::arrowColourId, HubLookAndFeel::textDim },
    };

    // Compares full ARGB, so the alpha-reduced entries must match in alpha too; the failure
    // message prints the id in hex to identify the row.
    for (const auto& e : table)
        EXPECT_EQ (lf.findColour (e.id).getARGB(), e.colour.getARGB()) << "colour id 0x" << juce::String::toHexString (e.id);
}

TEST (HubLookAndFeel, ButtonBackgrounds)
{
    HubLookAndFeel lf;
    // Empty text keeps glyph pixels away from the probed centre.
    juce::TextButton button ("");
    // With 80 by 30 bounds, (40, 15) is the centre and row 0 is the top edge.
    button.setBounds (0, 0, 80, 30);

    // An "off" grey button: filled with bgRaised and outlined.
    auto off = render (button, lf, canvas);
    EXPECT_TRUE (near (off.getPixelAt (40, 15), HubLookAndFeel::bgRaised)) << describe (off.getPixelAt (40, 15));
    // The wider tolerance of 40 allows for an antialiased outline blended with the canvas.
    EXPECT_TRUE (near (off.getPixelAt (40, 0), HubLookAndFeel::border, 40)) << describe (off.getPixelAt (40, 0));

    // An "on" cyan button: filled, and no outline anywhere along its edge.
    button.setToggleState (true, juce::dontSendNotification);
    button.setClickingTogglesState (true);
    auto on = render (button, lf, canvas);
    EXPECT_TRUE (near (on.getPixelAt (40, 15), HubLookAndFeel::accentCyan)) << describe (on.getPixelAt (40, 15));
    // Row 1 being cyan shows the fill reaches to within one pixel of the edge.
    EXPECT_TRUE (near (on.getPixelAt (40, 1), HubLookAndFeel::accentCyan)) << describe (on.getPixelAt (40, 1));
    EXPECT_FALSE (near (on.getPixelAt (40, 0), HubLookAndFeel::border, 40)) << describe (on.getPixelAt (40, 0));
    // Cyan's green is 0xD4 (212) and the canvas's is 0, so half coverage gives about 106; border's
    // green is 0x3E (62), so a value above 80 rules out both a border outline and a bare canvas.
    EXPECT_GT (on.getPixelAt (40, 0).getGreen(), 80) << "the edge is half-covered cyan, not an outline";

    // A disabled button: only the outline, the canvas shows through inside.
    button.setToggleState (false, juce::dontSendNotification);
    // The toggle state is cleared first, so this case is a disabled off button.
    button.setEnabled (false);
    auto disabled = render (button, lf, canvas);
    // Seeing the canvas at the centre proves no fill was drawn at all.
    EXPECT_TRUE (near (disabled.getPixelAt (40, 15), canvas)) << describe (disabled.getPixelAt (40, 15));
    EXPECT_TRUE (near (disabled.getPixelAt (40, 0), HubLookAndFeel::border, 40)) << describe (disabled.getPixelAt (40, 0));
}

TEST (HubLookAndFeel, TextButtonFontIsTwelvePointBold)
{
    HubLookAndFeel lf;
    juce::TextButton button ("X");

    // Heights from 10 to 200 show the font does not follow the button's height.
    for (const int height : { 10, 30, 200 })
    {
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
        EXPECT_TRUE (font.isBold());
        EXPECT_FALSE (font.isItalic());
    }
}

TEST (HubLookAndFeel, LabelOutlineRule)
{
    HubLookAndFeel lf;
    juce::Label label ("l", "");
    label.setBounds (0, 0, 60, 20);
    label.setColour (juce::Label::backgroundColourId, HubLookAndFeel::bgPanel);

    // With a transparent outline the corner pixel must be the panel background, i.e. no outline is
    // drawn.
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    auto plain = render (label, lf, canvas);
    EXPECT_TRUE (near (plain.getPixelAt (0, 0), HubLookAndFeel::bgPanel)) << describe (plain.getPixelAt (0, 0));

    label.setColour (juce::Label::outlineColourId, HubLookAndFeel::warning);
    auto outlined = render (label, lf, canvas);
    EXPECT_TRUE (near (outlined.getPixelAt (0, 0), HubLookAndFeel::warning));
    // (59, 19) is the bottom-right pixel of the 60 by 20 label, so both opposite corners carry the
    // outline.
    EXPECT_TRUE (near (outlined.getPixelAt (59, 19), HubLookAndFeel::warning));
    EXPECT_TRUE (near (outlined.getPixelAt (30, 10), HubLookAndFeel::bgPanel));

    // A visible outline is drawn while the label is being edited too. The editor takes the
    // keyboard, which only a component on screen can have.
    ZEVRA_SKIP_WITHOUT_DESKTOP_WINDOWS();
    // The parent is put on the desktop so the label's editor can take keyboard focus.
    juce::Component parent;
    parent.setBounds (0, 0, 60, 20);
    parent.addToDesktop (0);
    parent.setVisible (true);
    parent.addAndMakeVisible (label);

    label.setEditable (true);
    label.showEditor();
    // ASSERT stops the test here, since the probe below means nothing without an open editor.
    ASSERT_TRUE (label.isBeingEdited());
    juce::Image editing (juce::Image::ARGB, 60, 20, true);
    {
        label.setLookAndFeel (&lf);
        juce::Graphics g (editing);
        // drawLabel is called directly, so only the label's own drawing lands in the image.
        lf.drawLabel (g, label);
        label.setLookAndFeel (nullptr);
    }
    EXPECT_TRUE (near (editing.getPixelAt (0, 0), HubLookAndFeel::warning));
    // Passing true discards the edited text while closing the editor before the parent goes away.
    label.hideEditor (true);
}

TEST (HubLookAndFeel, ShortLabelStillDrawsOneLine)
{
    HubLookAndFeel lf;
    juce::Label label ("l", "WWWW");
    // A 30-point font in a 12-pixel-high label with no border makes the text taller than the
    // label.
    label.setFont (juce::Font (30.0f));
    label.setBorderSize ({});
    label.setBounds (0, 0, 120, 12);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    // White text on black lets a brightness threshold of 0.5 count glyph pixels only.
    auto image = render (label, lf, juce::Colours::black);
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

    EXPECT_GT (lit, 10) << "text taller than the label is still drawn";
}

TEST (HubLookAndFeel, ScrollbarThumbGeometry)
{
    HubLookAndFeel lf;
    juce::ScrollBar bar (true);

    juce::Image image (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Arguments after the bounds are vertical, thumb start 20, thumb size 40, not hovered, not
        // pressed, so the thumb covers y 20 to 60.
        lf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    }

    // The thumb spans x 2..7 (5 wide) from y 20 to 60; the track stays unpainted.
    EXPECT_EQ (image.getPixelAt (0, 40), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (1, 40), juce::Colours::black);
    EXPECT_NE (image.getPixelAt (3, 40), juce::Colours::black);
    EXPECT_NE (image.getPixelAt (6, 40), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (8, 40), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (4, 10), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (4, 70), juce::Colours::black);
    // Pill ends: the corner of the thumb's box is not filled.
    EXPECT_LT (image.getPixelAt (2, 20).getBrightness(), image.getPixelAt (4, 40).getBrightness());

    // The expected thumb colour is textDim at alpha 0.45.
    const auto expected = HubLookAndFeel::textDim.withAlpha (0.45f);
    const auto mid = image.getPixelAt (4, 40);
    // Over black at 0.45, textDim's channel value 0x88 (136) becomes about 61, which the
    // comparison checks within a tolerance of 4.
    EXPECT_TRUE (near (mid, juce::Colours::black.interpolatedWith (expected.withAlpha (1.0f), 0.45f), 4)) << describe (mid);

    // Mouse down is brighter than hover, which is brighter than idle.
    auto brightnessFor = [&] (bool over, bool down)
    {
        // Each call paints a fresh image, so the three states are measured independently at the
        // same pixel.
        juce::Image im (juce::Image::ARGB, 10, 100, true);
        juce::Graphics g (im);
        g.fillAll (juce::Colours::black);
        lf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, over, down);
        return im.getPixelAt (4, 40).getBrightness();
    };
    EXPECT_LT (brightnessFor (false, false), brightnessFor (true, false));
    EXPECT_LT (brightnessFor (true, false), brightnessFor (true, true));

    // Horizontal bar: thumb in the middle half of the height.
    juce::Image horizontal (juce::Image::ARGB, 100, 12, true);
    {
        juce::Graphics g (horizontal);
        g.fillAll (juce::Colours::black);
        // Horizontal with thumb start 10 and size 50, so the thumb covers x 10 to 60; x 70 lies
        // past it, while rows 1 and 10 lie outside a 12-pixel height's middle half.
        lf.drawScrollbar (g, bar, 0, 0, 100, 12, false, 10, 50, false, false);
    }
    EXPECT_EQ (horizontal.getPixelAt (30, 1), juce::Colours::black);
    EXPECT_NE (horizontal.getPixelAt (30, 5), juce::Colours::black);
    EXPECT_EQ (horizontal.getPixelAt (30, 10), juce::Colours::black);
    EXPECT_EQ (horizontal.getPixelAt (70, 5), juce::Colours::black);
}

TEST (HubLookAndFeel, PopupAndTextEditorOutlines)
{
    HubLookAndFeel lf;

    juce::Image popup (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (popup);
        // The image is not pre-filled, so the exact equality checks below need an opaque fill and
        // an opaque, pixel-aligned outline.
        lf.drawPopupMenuBackground (g, 40, 30);
    }
    EXPECT_EQ (popup.getPixelAt (20, 15), HubLookAndFeel::bgSunken);
    EXPECT_EQ (popup.getPixelAt (0, 0), HubLookAndFeel::border);
    EXPECT_EQ (popup.getPixelAt (39, 29), HubLookAndFeel::border);

    juce::TextEditor editor;
    editor.setBounds (0, 0, 40, 20);

    auto outlineOf = [&]
    {
        juce::Image im (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (im);
        g.fillAll (juce::Colours::black);
        lf.drawTextEditorOutline (g, 40, 20, editor);
        // (0, 10) is the middle of the left edge, where only the outline is drawn.
        return im.getPixelAt (0, 10);
    };

    EXPECT_EQ (outlineOf(), HubLookAndFeel::border);
    editor.setEnabled (false);
    // Disabled, the outline is border at 0.6 over black; border's channel value 0x3E (62) gives
    // about 37.
    EXPECT_TRUE (near (outlineOf(), juce::Colours::black.interpolatedWith (HubLookAndFeel::border, 0.6f), 3));
}

TEST (HubLookAndFeel, GivesTheHubsFontsTheQuickerEquivalentOnceTheFontListIsKnown)
{
    HubLookAndFeel lf;
    const auto onLinux = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Linux) != 0;

    for (const auto& font : { HubFont::plain (12.0f), HubFont::bold (16.0f) })
    {
        const auto framework = juce::Font::getDefaultTypefaceForFont (font);
        // typeid on the dereferenced pointers compares their dynamic classes; the lambda asks
        // again on each check while the loop runs.
        const auto replaced = [&] { return typeid (*lf.getTypefaceForFont (font)) != typeid (*framework); };

        // Linux: once the font configuration is loaded; Windows: never.
        EXPECT_EQ (TestEnvironment::runMessageLoopUntil (replaced, onLinux ? 10000 : 300), onLinux);

        // Replaced or not, the typeface handed out must keep the framework's name and style.
        const auto given = lf.getTypefaceForFont (font);
        ASSERT_NE (given, nullptr);
        EXPECT_EQ (given->getName(), framework->getName());
        EXPECT_EQ (given->getStyle(), framework->getStyle());
    }
}
