// The quicker typefaces must be indistinguishable from the framework's: the same glyph positions
// (advances and kerning) and the same pixels, for the hub's two styles and for texts that need
// kerning, punctuation outside ASCII and characters the font lacks.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <thread>

#include "platform/HubTypefaces.h"

namespace
{
    // Polls every 10 ms for at most 1000 rounds, about 10 seconds, then answers the final state.
    bool waitUntilReady (const HubTypefaces& typefaces)
    {
        for (int i = 0; i < 1000 && ! typefaces.isReady(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        return typefaces.isReady();
    }

    // Collects each glyph's left edge and then the right edge of the whole line, so the last
    // advance is compared too; the -1 covers every glyph and true counts trailing whitespace.
    juce::Array<float> glyphLefts (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Array<float> lefts;

        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            lefts.add (glyphs.getGlyph (i).getLeft());

        lefts.add (glyphs.getBoundingBox (0, -1, true).getRight());
        return lefts;
    }

    juce::Image render (const juce::Font& font, const juce::String& text, float scale)
    {
        // A cleared 700 by 60 ARGB image, drawn on with the baseline at y = 20 and x = 3, so both
        // typefaces start from identical pixels.
        juce::Image image (juce::Image::ARGB, 700, 60, true);
        juce::Graphics g (image);
        // At scale 2 the same text is rasterised at twice the size, which exposes differences
        // hidden at 1.
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 3, 20);
        return image;
    }

    // Expects both images to share one size and counts every pixel whose colour differs at all.
    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;

        return count;
    }

    // The texts are written as UTF-8 byte escapes so the source stays ASCII; fromUTF8 turns them
    // into strings at use.
    const char* const kTexts[] = {
        "AVATAR To Yo WAVE Ty LT P. F, r.",                          // kerning pairs
        "ZEVRA Hub \xe2\x80\x94 Settings\xe2\x80\xa6 Resume download (62 %)",
        "\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 \xc2\xb7 \xe2\x80\xa2 \xe2\x9a\xa0 \xe2\x96\xbc 0123456789",
        "fi fl ffi \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x8e\xb5",      // ligature letters; characters DejaVu lacks
    };
}

// For the plain and bold defaults, the equivalent face must match name, style and ascent, then
// glyph positions and pixels across three heights and two scales.
TEST (HubTypefaces, DrawEveryTextExactlyAsTheFrameworksTypefacesDo)
{
    HubTypefaces typefaces;
    ASSERT_TRUE (waitUntilReady (typefaces)) << "the font configuration never loaded";

    for (const auto style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font requested (14.0f, style);
        const auto framework = juce::Font::getDefaultTypefaceForFont (requested);
        ASSERT_NE (framework, nullptr);
        SCOPED_TRACE ((framework->getName() + " " + framework->getStyle()).toStdString());

        const auto quicker = typefaces.findEquivalent (*framework);
        ASSERT_NE (quicker, nullptr) << "the framework's default face was not found";
        EXPECT_EQ (quicker->getName(), framework->getName());
        EXPECT_EQ (quicker->getStyle(), framework->getStyle());
        EXPECT_EQ (quicker->getAscent(), framework->getAscent());

        // The comparison means something only where the font kerns.
        const juce::Font frameworkFont (framework);
        // If "AV" measured the same as "A" plus "V", equal positions would prove nothing about
        // kerning.
        EXPECT_NE (frameworkFont.getStringWidthFloat ("AV"),
                   frameworkFont.getStringWidthFloat ("A") + frameworkFont.getStringWidthFloat ("V"))
            << "the framework's typeface has no kerning to compare";

        for (const auto* utf8 : kTexts)
        {
            const auto text = juce::String::fromUTF8 (utf8);
            SCOPED_TRACE (text.toStdString());

            for (const auto height : { 11.0f, 14.0f, 22.0f })
            {
                const auto a = juce::Font (framework).withHeight (height);
                const auto b = juce::Font (quicker).withHeight (height);
                // Positions are compared before pixels, so a layout difference is reported as such
                // rather than as a pixel count.
                EXPECT_EQ (glyphLefts (a, text), glyphLefts (b, text)) << "height " << height;

                for (const auto scale : { 1.0f, 2.0f })
                    EXPECT_EQ (differingPixels (render (a, text, scale), render (b, text, scale)), 0)
                        << "height " << height << ", scale " << scale;
            }
        }
    }
}

// A face that cannot be matched exactly must yield null rather than a near match.
TEST (HubTypefaces, AnswerNullForFacesTheyCannotMatchExactly)
{
    HubTypefaces typefaces;
    ASSERT_TRUE (waitUntilReady (typefaces));

    struct Case { const char* family; const char* style; };
    const Case cases[] = {
        { "No Such Family Anywhere", "Regular" },   // fontconfig falls back to another family
        { "DejaVu Sans", "Ultra Wide Oblique" },    // the family, but no such style
    };

    for (const auto& c : cases)
    {
        juce::CustomTypeface unknown;
        // Only the family and style are meant to matter here; 0.8 is the ascent and a space the
        // default character.
        unknown.setCharacteristics (c.family, c.style, 0.8f, L' ');
        EXPECT_EQ (typefaces.findEquivalent (unknown), nullptr) << c.family << " " << c.style;
    }
}
