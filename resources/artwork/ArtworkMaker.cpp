// Draws every picture the hub embeds and writes them as PNGs into the folder given on the
// command line (scripts/make-artwork.sh runs it with resources/images).
//
// The pictures are generated instead of hand-painted so that a palette change is one edit and
// one rerun, and so that anybody can reproduce the committed PNGs byte for byte. That is why
// every random choice comes from a juce::Random with a fixed seed (one per picture, so that
// editing one picture never shifts another) and nothing depends on the clock.
//
// Style rules: flat colours and plain gradients only. They compress to a few hundred KiB even
// at 1774 px wide; noise or photographic texture would not. People are abstract and faceless,
// built from ellipses and rounded rectangles.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
using juce::Colour;
using juce::ColourGradient;
namespace Colours = juce::Colours;
using juce::Graphics;
using juce::Path;
using juce::PathStrokeType;
using Rect = juce::Rectangle<float>;
using Pt = juce::Point<float>;

// Float constants, so the trigonometry on float coordinates needs no casts.
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

namespace Palette
{
    // Named interface colours. bgDark and bgSunken are the two ends of shade(), and accentCyan and
    // accentOrange are the two accents that almost every picture uses.
    const Colour bgMain      { 0xFF434343u };
    const Colour bgPanel     { 0xFF444444u };
    const Colour bgRaised    { 0xFF4A4A4Au };
    const Colour bgSunken    { 0xFF393939u };
    const Colour bgDark      { 0xFF141414u };
    const Colour border      { 0xFF3E3E3Eu };
    const Colour accentCyan  { 0xFF00D4FFu };
    const Colour accentOrange{ 0xFFF97316u };
    const Colour textPrimary { 0xFFF5F5F5u };
    const Colour textDim     { 0xFF888888u };
    const Colour success     { 0xFF4CAF50u };
    const Colour warning     { 0xFFFF9800u };
}

// Shades between bgDark and bgSunken. The backgrounds have to stay dark enough for white text,
// so most surfaces live in this narrow band rather than at the UI's own panel greys.
Colour shade (float amount)
{
    // shade(0) is bgDark and shade(1) is bgSunken. The hero picture uses shade(0.1), a tenth of
    // the way across, as the base for its rim colours.
    return Palette::bgDark.interpolatedWith (Palette::bgSunken, amount);
}

//==============================================================================
// Small drawing helpers

PathStrokeType roundStroke (float thickness)
{
    // Curved joins and rounded caps hide the corners between the short segments of waves and arcs,
    // and soften the stroke ends.
    return PathStrokeType (thickness, PathStrokeType::curved, PathStrokeType::rounded);
}

// A single open segment, built for stroking.
Path line (Pt a, Pt b)
{
    Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    return p;
}

// A closed four-corner outline for trapezoids and skewed shapes. Passing the same point twice, as
// the playhead marker does, gives a triangle.
Path quad (Pt a, Pt b, Pt c, Pt d)
{
    Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    p.lineTo (d);
    p.closeSubPath();
    return p;
}

// Only the two top corners are rounded (the four flags run top-left, top-right, bottom-left,
// bottom-right). Torsos and hair therefore end flat at the bottom, where other shapes or the frame
// cut them.
Path topRoundedRect (Rect r, float corner)
{
    Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner,
                           true, true, false, false);
    return p;
}

void fillVertical (Graphics& g, Rect r, Colour top, Colour bottom)
{
    // Both gradient points share one x, so the colour changes only from top to bottom.
    g.setGradientFill (ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRect (r);
}

// A soft round light. The extra stop keeps the falloff from looking like a hard disc.
void glow (Graphics& g, Pt centre, float radiusX, float radiusY, Colour c, float alpha)
{
    // The saved state keeps the squashing transform and the gradient from reaching later drawing.
    Graphics::ScopedSaveState save (g);
    // The radial gradient is circular, so scaling y about the centre by radiusY / radiusX makes it
    // elliptical. With radiusX 400 and radiusY 200 the scale is 0.5, and an 800-wide disc becomes
    // 800 × 400.
    g.addTransform (juce::AffineTransform::scale (1.0f, radiusY / radiusX, centre.x, centre.y));
    // Full alpha at the centre, fading to zero at radiusX from it in unscaled space.
    ColourGradient grad (c.withAlpha (alpha), centre, c.withAlpha (0.0f), centre.translated (radiusX, 0.0f), true);
    grad.addColour (0.4, c.withAlpha (alpha * 0.5f));
    g.setGradientFill (grad);
    // Fills the circle of radius radiusX, which the transform then squashes to the ellipse. Beyond
    // that radius the gradient is already transparent.
    g.fillEllipse (Rect (radiusX * 2.0f, radiusX * 2.0f).withCentre (centre));
}

// A line that seems to emit light: many faint, ever wider strokes under a crisp one. Stacking
// ten of them gives a falloff smooth enough to pass for a blur, at a fraction of the cost.
void glowStroke (Graphics& g, const Path& p, Colour c, float core, float haloAlpha = 0.10f,
                 float spread = 6.0f)
{
    // Each halo layer is 0.3 × haloAlpha, and the layers overlap most near the path, which builds
    // the falloff. Widths are core × (1 + spread × i / 10). With core 2.2 and spread 6 that runs
    // from 15.4 px (i = 10) down to 3.52 px (i = 1).
    const int layers = 10;
    g.setColour (c.withAlpha (haloAlpha * 0.3f));
    for (int i = layers; i >= 1; --i)
        g.strokePath (p, roundStroke (core + core * spread * (float) i / (float) layers));

    // The core goes on last, at full colour, so the halo only widens it and never covers it.
    g.setColour (c);
    g.strokePath (p, roundStroke (core));
}

void drawTracked (Graphics& g, const juce::String& text, Rect area, float height, float tracking,
                  juce::Justification just, int style = juce::Font::bold)
{
    // The kerning factor is a fraction of the font height, so tracking scales with the text size.
    juce::Font f (height, style);
    f.setExtraKerningFactor (tracking);
    g.setFont (f);
    // The false turns off ellipsis, so text that does not fit is not shortened to "…".
    g.drawText (text, area, just, false);
}

// Sine-ish wave between two x positions, used by several backgrounds as "sound in the air".
Path wave (float x0, float x1, float y, float amp, float cycles, float phase, float envelopePower = 1.0f)
{
    // One vertex every 4 px, with at least 40. A 100 px span gets 40 steps and a 1600 px span gets
    // 400.
    Path p;
    const int steps = juce::jmax (40, (int) ((x1 - x0) / 4.0f));
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        // sin(πt) is 0 at both ends and 1 in the middle, so every wave starts and ends on y.
        // Powers above 1 narrow the hump, and the small powers the backgrounds use keep the
        // amplitude high almost to the ends. At t = 0.1 the base is 0.309: power 1.6 gives 0.153,
        // and power 0.3 gives 0.703.
        const float env = std::pow (std::sin (pi * t), envelopePower);
        // cycles is the number of full sine periods across the span, and phase shifts where the
        // first one starts.
        const Pt pt (x0 + (x1 - x0) * t, y + amp * env * std::sin (twoPi * cycles * t + phase));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

// Darkens the left side and the bottom so a column of white text stays readable, whatever the
// illustration puts behind it.
void readabilityVeil (Graphics& g, int w, int h)
{
    // Three layers in turn: a left-to-right darkening, a bottom band and a thin top band. They
    // overlap, so the top-left corner is the darkest.
    const auto fw = (float) w, fh = (float) h;
    // Alpha stops at 0.94, 0.80, 0.40 and 0.10, at 0, 28 %, 48 % and 80 % of the width. A linear
    // gradient holds its end colour, so the right fifth stays at 0.10. For a 1536 px picture the
    // stops fall at about 0, 430, 737 and 1229 px.
    ColourGradient side (Palette::bgDark.withAlpha (0.94f), 0.0f, 0.0f,
                         Palette::bgDark.withAlpha (0.10f), fw * 0.80f, 0.0f, false);
    side.addColour (0.35, Palette::bgDark.withAlpha (0.80f));
    side.addColour (0.60, Palette::bgDark.withAlpha (0.40f));
    g.setGradientFill (side);
    g.fillRect (0.0f, 0.0f, fw, fh);

    // Covers only the lower 38 %: transparent at 62 % of the height, 0.85 at the bottom. At 1024
    // px high it starts near y = 635.
    ColourGradient bottom (Palette::bgDark.withAlpha (0.0f), 0.0f, fh * 0.62f,
                           Palette::bgDark.withAlpha (0.85f), 0.0f, fh, false);
    g.setGradientFill (bottom);
    g.fillRect (0.0f, fh * 0.62f, fw, fh * 0.38f);

    // A light 0.55 darkening at the very top, gone by 22 % of the height.
    ColourGradient top (Palette::bgDark.withAlpha (0.55f), 0.0f, 0.0f,
                        Palette::bgDark.withAlpha (0.0f), 0.0f, fh * 0.22f, false);
    g.setGradientFill (top);
    g.fillRect (0.0f, 0.0f, fw, fh * 0.22f);
}

void vignette (Graphics& g, int w, int h, float strength)
{
    // The gradient stays transparent out to 55 % of its radius (0.75 × w in unscaled space), then
    // darkens to strength. The y-scale of h / w makes it follow the picture's shape. For 1200 ×
    // 800 the radius is 900. A corner lies 849 away in unscaled space, about 87 % of the way to
    // full strength, while the middle of the left edge, 600 away, gets about 26 %.
    const Pt c ((float) w * 0.5f, (float) h * 0.5f);
    Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::scale (1.0f, (float) h / (float) w, c.x, c.y));
    ColourGradient grad (Palette::bgDark.withAlpha (0.0f), c, Palette::bgDark.withAlpha (strength),
                         c.translated ((float) w * 0.75f, 0.0f), true);
    grad.addColour (0.55, Palette::bgDark.withAlpha (0.0f));
    g.setGradientFill (grad);
    // A 2w square in unscaled space becomes 2w × 2h after the transform, which covers the whole
    // picture with room to spare.
    g.fillRect (Rect ((float) w * 2.0f, (float) w * 2.0f).withCentre (c));
}

//==============================================================================
// The mark: a Z whose diagonal is a sound wave. It carries the name without needing text, so it
// also works at icon size.

Path waveZ (Rect b, float cycles, float amplitude)
{
    // Top bar, a wavy diagonal from top-right to bottom-left, then the bottom bar, all as one open
    // path. The two corners are therefore stroked as joins, not as separate caps.
    Path p;
    p.startNewSubPath (b.getX(), b.getY());
    p.lineTo (b.getRight(), b.getY());

    const Pt from (b.getRight(), b.getY()), to (b.getX(), b.getBottom());
    const Pt dir = to - from;
    const float len = dir.getDistanceFromOrigin();
    // The unit direction and its perpendicular let the sine push the diagonal sideways without
    // changing where it starts or ends.
    const Pt unit = dir / len;
    const Pt normal (-unit.y, unit.x);
    // A fixed step count gives the same shape at icon and splash sizes.
    const int steps = 220;

    // The loop starts at i = 1 because the t = 0 point is `from`, which the top bar already ends
    // on.
    for (int i = 1; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        // The sin(πt) envelope pins the diagonal to both corners. With 2 cycles, at t = 0.375 the
        // envelope is 0.924 and the sine is −1, so the line sits 0.924 × amplitude off the
        // straight diagonal.
        const float env = std::sin (pi * t);
        const float offset = amplitude * env * std::sin (twoPi * cycles * t);
        p.lineTo (from + dir * t + normal * offset);
    }

    p.lineTo (b.getRight(), b.getBottom());
    return p;
}

void drawMark (Graphics& g, Rect box, float stroke)
{
    // Shrinking by half the stroke keeps the stroke's outer edge inside box. The wave amplitude is
    // 15 % of that inner height.
    const auto inner = box.reduced (stroke * 0.5f);
    const auto path = waveZ (inner, 2.0f, inner.getHeight() * 0.15f);

    // Fourteen faint layers of alpha 0.022 each, from 3.6 × stroke wide down to about 1.19 ×
    // stroke, overlap into a glow that is densest along the path.
    g.setColour (Palette::accentCyan.withAlpha (0.022f));
    for (int i = 14; i >= 1; --i)
        g.strokePath (path, roundStroke (stroke * (1.0f + 2.6f * (float) i / 14.0f)));

    // The gradient runs top-right to bottom-left, the same way as the wave's diagonal, so the
    // colour changes along the wave.
    ColourGradient grad (Palette::accentCyan.brighter (0.35f), inner.getTopRight(),
                         Palette::accentCyan.darker (0.25f), inner.getBottomLeft(), false);
    g.setGradientFill (grad);
    g.strokePath (path, roundStroke (stroke));

    // The one warm spot: where the wave lands, like a playhead.
    const float dot = stroke * 0.62f;
    // The dot has a radius of 0.62 × stroke and is centred 1.35 × stroke right of the inner box's
    // bottom-right corner, past the end of the bottom bar. For the splash, with stroke 30, that is
    // a radius of 18.6 px centred 40.5 px out.
    g.setColour (Palette::accentOrange);
    g.fillEllipse (Rect (dot * 2.0f, dot * 2.0f).withCentre (inner.getBottomRight().translated (stroke * 1.35f, 0.0f)));
}

//==============================================================================
// Wordmark letters, drawn as monoline strokes so the logo does not depend on which fonts a
// machine happens to have. Each letter is stroked with sharp joins and then clipped to its own
// box, so diagonals end flat on the baseline and cap line instead of overshooting.

// A straight stroke through a and b, run on past the ends that the clip is meant to trim.
void diagonal (Path& p, Pt a, Pt b, float t, bool extendStart = true)
{
    // The stroke always runs 2t past b, and past a unless extendStart is false. The letter's clip
    // then cuts the overhang flat at the box edges.
    const Pt d = (b - a) / (b - a).getDistanceFromOrigin();
    p.startNewSubPath (extendStart ? a - d * t * 2.0f : a);
    p.lineTo (b + d * t * 2.0f);
}

// Horizontal offset from a diagonal's centreline to its edge, for a stroke of width t that
// climbs `rise` over `run`.
float halfWidthAcross (float t, float run, float rise)
{
    // The horizontal half-width of a slanted stroke, (t/2)·√(1 + run²/rise²), is wider than t/2.
    // Insetting a diagonal by it puts the stroke's outer edge exactly on the box edge. For t 25,
    // run 63 and rise 150: 12.5 × 1.0846 ≈ 13.56.
    return 0.5f * t * std::sqrt (1.0f + (run * run) / (rise * rise));
}

// Each build works in the letter's own coordinates, with (0, 0) at its top-left and w, h and t in
// pixels. Shapes in accent are drawn separately, in the accent colour.
struct Letter
{
    float width;                                                         // in cap heights
    std::function<void (Path& main, Path& accent, float w, float h, float t)> build;   // subpaths are stroked one by one
};

// Built afresh on every call. wordmarkWidth and drawWordmark both walk this same order, so the
// measured width and the drawn letters agree.
std::vector<Letter> wordmarkLetters()
{
    std::vector<Letter> letters;

    // A Z as one polyline: top bar, diagonal, bottom bar. Both bars are inset by t/2, so their
    // outer edges land on the cap line and the baseline. The mitered corners that stick out
    // sideways are cut off by the clip.
    letters.push_back ({ 0.76f, [] (Path& p, Path&, float w, float h, float t)
    {
        p.startNewSubPath (0.0f, t * 0.5f);
        p.lineTo (w, t * 0.5f);
        p.lineTo (0.0f, h - t * 0.5f);
        p.lineTo (w, h - t * 0.5f);
    } });

    // An E. The spine is inset by t/2, so its left edge touches the box. The top and bottom arms
    // run to w, and the middle arm stops short at 84 % of the width.
    letters.push_back ({ 0.62f, [] (Path& p, Path&, float w, float h, float t)
    {
        p.startNewSubPath (w, t * 0.5f);
        p.lineTo (t * 0.5f, t * 0.5f);
        p.lineTo (t * 0.5f, h - t * 0.5f);
        p.lineTo (w, h - t * 0.5f);
        p.startNewSubPath (t * 0.5f, h * 0.5f);
        p.lineTo (w * 0.84f, h * 0.5f);
    } });

    // A V. Each arm starts hw in from its side, so its outer edge meets the top corner. The two
    // meet hw × 0.6 below the baseline, and after clipping the point ends flat on the baseline.
    letters.push_back ({ 0.84f, [] (Path& p, Path&, float w, float h, float t)
    {
        const float hw = halfWidthAcross (t, w * 0.5f, h);
        diagonal (p, { hw, 0.0f }, { w * 0.5f, h + hw * 0.6f }, t);
        diagonal (p, { w - hw, 0.0f }, { w * 0.5f, h + hw * 0.6f }, t);
    } });

    // An R. The bowl takes the top 56 %, with radius (bowl − t) / 2. For cap 150 and t 25: bowl
    // 84, radius 29.5, and the arc's bottom at 71.5 = bowl − t/2. The arc runs clockwise from 12
    // o'clock to 6 o'clock. The stem starts below the baseline to be clipped flat, and the leg
    // skips its start extension so it does not poke back through the bowl.
    letters.push_back ({ 0.70f, [] (Path& p, Path&, float w, float h, float t)
    {
        const float bowl = h * 0.56f;
        const float rad = (bowl - t) * 0.5f;
        p.startNewSubPath (t * 0.5f, h + t);
        p.lineTo (t * 0.5f, t * 0.5f);
        p.lineTo (w - t * 0.5f - rad, t * 0.5f);
        p.addCentredArc (w - t * 0.5f - rad, t * 0.5f + rad, rad, rad, 0.0f, 0.0f, pi);
        p.lineTo (t * 0.5f, bowl - t * 0.5f);
        const float hw = halfWidthAcross (t, w * 0.5f, h - bowl);
        diagonal (p, { w * 0.46f, bowl - t * 0.5f }, { w - hw, h }, t, false);
    } });

    // An A: the V turned over, with its apex above the cap line and clipped flat. The crossbar,
    // from 20 % to 80 % of the width at 68 % of the cap height, goes into accent.
    letters.push_back ({ 0.84f, [] (Path& p, Path& accent, float w, float h, float t)
    {
        const float hw = halfWidthAcross (t, w * 0.5f, h);
        diagonal (p, { hw, h }, { w * 0.5f, -hw * 0.6f }, t);
        diagonal (p, { w - hw, h }, { w * 0.5f, -hw * 0.6f }, t);
        accent.startNewSubPath (w * 0.2f, h * 0.68f);
        accent.lineTo (w * 0.8f, h * 0.68f);
    } });

    return letters;
}

// The letter widths add up to 3.76 cap heights, plus one gap between each pair of letters. For cap
// 150 and gap 40: 564 + 4 × 40 = 724. The splash then starts the wordmark at (1600 − 724) / 2 =
// 438.
float wordmarkWidth (float capHeight, float gap)
{
    float total = 0.0f;
    const auto letters = wordmarkLetters();
    for (auto& l : letters)
        total += l.width * capHeight;
    return total + gap * (float) (letters.size() - 1);
}

void drawWordmark (Graphics& g, Pt topLeft, float capHeight, float stroke, float gap,
                   Colour top, Colour bottom)
{
    float x = topLeft.x;
    // Mitered joins keep the Z and E corners square, and butt caps end strokes exactly at their
    // coordinates. Both need the clip to trim what crosses the box.
    const PathStrokeType type (stroke, PathStrokeType::mitered, PathStrokeType::butt);

    for (auto& l : wordmarkLetters())
    {
        const float w = l.width * capHeight;
        Path p, accent;
        l.build (p, accent, w, capHeight, stroke);
        // Letters are built from 0, and this translation places each one at its x when it is
        // stroked.
        const auto t = juce::AffineTransform::translation (x, topLeft.y);

        Graphics::ScopedSaveState save (g);
        // The clip to the letter's own box is what cuts the run-on diagonals and the corner miters
        // flat against the cap line and baseline.
        g.reduceClipRegion (Rect (x, topLeft.y, w, capHeight).toNearestInt());

        // Stroking overlapping subpaths as one path can cancel where they cross (non-zero
        // winding of opposite outlines), so every subpath becomes its own path.
        std::vector<Path> pieces;
        // Each build starts with startNewSubPath, so pieces.back() always exists. No build closes
        // a subpath, so closeSubPath elements need no case.
        for (Path::Iterator it (p); it.next();)
        {
            if (it.elementType == Path::Iterator::startNewSubPath)
                pieces.emplace_back().startNewSubPath (it.x1, it.y1);
            else if (it.elementType == Path::Iterator::lineTo)
                pieces.back().lineTo (it.x1, it.y1);
            else if (it.elementType == Path::Iterator::quadraticTo)
                pieces.back().quadraticTo (it.x1, it.y1, it.x2, it.y2);
            else if (it.elementType == Path::Iterator::cubicTo)
                pieces.back().cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
        }

        // the accent sits behind the letter, so only the part between the strokes shows
        if (! accent.isEmpty())
        {
            g.setColour (Palette::accentCyan);
            // Half-width butt caps at 0.8 × stroke keep the crossbar thinner than the letter
            // strokes around it.
            g.strokePath (accent, PathStrokeType (stroke * 0.8f, PathStrokeType::mitered, PathStrokeType::butt), t);
        }

        // The gradient is in picture coordinates. The transform given to strokePath moves only the
        // path, so the shading runs from topLeft.y to the baseline.
        g.setGradientFill (ColourGradient (top, 0.0f, topLeft.y, bottom, 0.0f, topLeft.y + capHeight, false));
        for (auto& piece : pieces)
            g.strokePath (piece, type, t);

        // Each letter's box starts one gap after the previous box ends.
        x += w + gap;
    }
}

//==============================================================================
// People. Abstract and faceless on purpose: the shapes suggest a person, skin tone and hair
// carry the diversity, and nobody is caricatured.

enum class Hair { shortCrop, fade, curlyTop, afro, puff, braids, locs, longStraight, bob, bun, beanie, shaved };
enum class Top { tee, hoodie, jacket };
enum class Phones { none, onHead, aroundNeck };

// accent is the person's second colour, used for headphones, beads, jacket stripes and beanies.
// top is the clothing colour.
struct Person
{
    Colour skin, hair, top, accent;
    Hair hairStyle = Hair::shortCrop;
    Top topStyle = Top::tee;
    Phones phones = Phones::none;
};

namespace Skin
{
    const Colour deep     { 0xFF3D2418u };
    const Colour darkBrown{ 0xFF573523u };
    const Colour brown    { 0xFF7A4B2Au };
    const Colour warm     { 0xFFA86B3Fu };
    const Colour tan      { 0xFFC98E5Du };
    const Colour light    { 0xFFE3B48Cu };
    const Colour fair     { 0xFFF0CCA8u };
}

namespace HairColour
{
    const Colour black   { 0xFF141111u };
    const Colour darkBrown{ 0xFF2E1F17u };
    const Colour brown   { 0xFF5A3B26u };
    const Colour auburn  { 0xFF7A3A1Eu };
    const Colour grey    { 0xFF9A9A9Au };
}

// Fills with the given colour, or with one flat colour for every part when a silhouette is
// wanted (the rim light is the whole figure drawn once, offset, in the light's colour).
struct Brush
{
    // With flat set, every set() call paints in that one colour, which is how the rim silhouette
    // is made. Details that call g.setColour directly must sit behind detailed(), or they would
    // show in colour inside the silhouette.
    Graphics& g;
    std::optional<Colour> flat;

    void set (Colour c) const { g.setColour (flat ? *flat : c); }
    bool detailed() const { return ! flat.has_value(); }
};

// Hair over the top of the head, ending in a curved hairline: higher at the forehead, lower at
// the temples, so the face reads as a face without any features drawn.
void hairCap (const Brush& b, float cx, float hy, float r, float forehead, float temple,
              float volume = 0.0f)
{
    // forehead and temple are in head radii from the head's centre, negative meaning higher. The
    // clip covers everything above a curve that is at forehead height in the middle and temple
    // height at the sides. shortCrop (−0.56, −0.05), for example, puts the hairline 0.56r above
    // centre at the forehead and only 0.05r above it at the temples.
    Path clip;
    clip.startNewSubPath (cx - 2.0f * r, hy - 3.0f * r);
    clip.lineTo (cx + 2.0f * r, hy - 3.0f * r);
    clip.lineTo (cx + 2.0f * r, hy + temple * r);
    clip.lineTo (cx + 0.98f * r, hy + temple * r);
    clip.quadraticTo (cx + 0.62f * r, hy + forehead * r, cx, hy + forehead * r);
    clip.quadraticTo (cx - 0.62f * r, hy + forehead * r, cx - 0.98f * r, hy + temple * r);
    clip.lineTo (cx - 2.0f * r, hy + temple * r);
    clip.closeSubPath();

    Graphics::ScopedSaveState save (b.g);
    b.g.reduceClipRegion (clip);
    // The ellipse is a little wider than the head (2.12r against 2.0r) and grows by volume × r,
    // shifted up by half of that, so extra volume goes on top. It uses whatever colour the caller
    // last set through the brush.
    b.g.fillEllipse (Rect (2.12f * r, 2.42f * r + volume * r).withCentre ({ cx, hy - 0.05f * r - volume * 0.5f * r }));
}

void headphonesOnHead (const Brush& b, float cx, float hy, float r, Colour accent)
{
    Path band;
    // The angles are clockwise from 12 o'clock, so −1.32 to 1.32 rad is an arch over the top of
    // the head, about 76° to each side.
    band.addCentredArc (cx, hy - 0.02f * r, 1.2f * r, 1.36f * r, 0.0f, -1.32f, 1.32f, true);
    // The band goes through the brush so it survives in silhouettes; its thin accent line is
    // detail only.
    b.set (Colour (0xFF2A2A2Au));
    b.g.strokePath (band, roundStroke (0.2f * r));
    if (b.detailed())
    {
        b.g.setColour (accent.withAlpha (0.55f));
        b.g.strokePath (band, roundStroke (0.05f * r));
    }

    for (float side : { -1.0f, 1.0f })
    {
        // Cups sit 1.13r either side of centre, just outside the 1.0r head, covering where the
        // ears would be.
        const auto cup = Rect (0.52f * r, 0.98f * r).withCentre ({ cx + side * 1.13f * r, hy + 0.12f * r });
        b.set (Colour (0xFF232323u));
        b.g.fillRoundedRectangle (cup, 0.22f * r);
        if (b.detailed())
        {
            b.g.setColour (accent);
            // Both strips stop 0.06r short of the cup's outer edge: the right one runs from right
            // − 0.17r to right − 0.06r, the left one mirrors it.
            b.g.fillRoundedRectangle (cup.withWidth (0.11f * r).withX (side > 0 ? cup.getRight() - 0.17f * r
                                                                              : cup.getX() + 0.06f * r)
                                         .reduced (0.0f, 0.2f * r), 0.05f * r);
        }
    }
}

void headphonesAroundNeck (const Brush& b, float cx, float shoulderY, float r, Colour accent)
{
    Path band;
    // 0.58π to 1.42π is the lower part of the ellipse, clockwise from the top through 6 o'clock,
    // so the band hangs under the chin.
    band.addCentredArc (cx, shoulderY - 0.35f * r, 0.95f * r, 0.55f * r, 0.0f, pi * 0.58f, pi * 1.42f, true);
    b.set (Colour (0xFF2A2A2Au));
    b.g.strokePath (band, roundStroke (0.18f * r));

    for (float side : { -1.0f, 1.0f })
    {
        // The cups rest on the shoulder line at ±0.98r.
        const auto cup = Rect (0.62f * r, 0.74f * r).withCentre ({ cx + side * 0.98f * r, shoulderY - 0.12f * r });
        b.set (Colour (0xFF232323u));
        b.g.fillRoundedRectangle (cup, 0.22f * r);
        if (b.detailed())
        {
            b.g.setColour (accent);
            b.g.fillRoundedRectangle (cup.reduced (0.2f * r, 0.22f * r), 0.06f * r);
        }
    }
}

void strandsOverShoulders (const Brush& b, const Person& p, float cx, float hy, float r, float shoulderY)
{
    // Locs are drawn thicker than braids: 0.2r against 0.16r.
    const bool locs = p.hairStyle == Hair::locs;
    const float thick = (locs ? 0.2f : 0.16f) * r;

    for (float side : { -1.0f, 1.0f })
    {
        for (int i = 0; i < 4; ++i)
        {
            // Each strand further out is also shorter. i = 0 sits 0.86r out and ends 1.1r below
            // the shoulders; i = 3 sits 1.37r out and ends 0.62r below.
            const float x = cx + side * (0.86f + 0.17f * (float) i) * r;
            const float endY = shoulderY + (1.1f - 0.16f * (float) i) * r;
            Path s;
            s.startNewSubPath (x, hy - 0.1f * r);
            // The control point bows the strand outward by 0.12r before it swings back to 0.05r
            // out at its end.
            s.quadraticTo (x + side * 0.12f * r, (hy + endY) * 0.5f, x + side * 0.05f * r, endY);
            b.set (p.hair);
            b.g.strokePath (s, roundStroke (thick));

            if (b.detailed())
            {
                // a few ties or beads, alternating accents, to give the strands rhythm
                b.g.setColour (p.hair.brighter (0.35f));
                b.g.strokePath (s, PathStrokeType (thick * 0.18f));
                // Only strands 0 and 2 get a bead: the accent on the innermost, near-white on the
                // third.
                if (i % 2 == 0)
                {
                    b.g.setColour (i == 0 ? p.accent : Palette::textPrimary.withAlpha (0.8f));
                    b.g.fillEllipse (Rect (thick * 1.15f, thick * 1.15f).withCentre ({ x + side * 0.05f * r, endY - thick * 0.6f }));
                }
            }
        }
    }
}

// Front-facing bust. (cx, hy) is the centre of the head, r half the head's width; the torso runs
// down past `bottom` so it can be cut by the frame or by a desk in front.
void drawBust (Graphics& g, const Person& p, float cx, float hy, float r, float bottom,
               std::optional<Colour> flat = {})
{
    // Shapes are painted back to front: hair behind the head, ears, neck, torso, clothing detail,
    // head, hair on top, headphones. Each later shape covers the earlier ones where they overlap.
    const Brush b { g, flat };
    // The shoulder line sits 1.82r below the head centre, and every body part is placed from it.
    const float shoulderY = hy + 1.82f * r;

    // hair that sits behind the head
    b.set (p.hair);
    // Only voluminous styles have hair behind the head; the others appear only in the cap drawn
    // after the face.
    switch (p.hairStyle)
    {
        case Hair::afro:  g.fillEllipse (Rect (3.15f * r, 2.95f * r).withCentre ({ cx, hy - 0.32f * r })); break;
        case Hair::puff:  g.fillEllipse (Rect (1.75f * r, 1.6f * r).withCentre ({ cx, hy - 1.42f * r })); break;
        case Hair::bun:   g.fillEllipse (Rect (1.05f * r, 1.0f * r).withCentre ({ cx, hy - 1.32f * r })); break;
        case Hair::longStraight:
            g.fillPath (topRoundedRect ({ cx - 1.3f * r, hy - 1.22f * r, 2.6f * r, 3.6f * r }, 1.3f * r)); break;
        case Hair::bob:
            g.fillRoundedRectangle ({ cx - 1.32f * r, hy - 1.25f * r, 2.64f * r, 2.3f * r }, 0.9f * r); break;
        case Hair::braids:
        case Hair::locs:
            g.fillRoundedRectangle ({ cx - 1.22f * r, hy - 1.22f * r, 2.44f * r, 2.5f * r }, 1.1f * r); break;
        default: break;
    }

    // Headphones on the head cover the ears, so the ears are left out.
    if (p.phones != Phones::onHead)
    {
        b.set (p.skin);
        for (float side : { -1.0f, 1.0f })
            g.fillEllipse (Rect (0.36f * r, 0.52f * r).withCentre ({ cx + side * 0.98f * r, hy + 0.12f * r }));
    }

    b.set (p.skin.darker (0.3f));
    // The neck runs from 0.4r below the head centre to 0.2r past the shoulder line, so the torso
    // overlaps its bottom.
    g.fillRect (Rect (cx - 0.42f * r, hy + 0.4f * r, 0.84f * r, shoulderY - hy - 0.2f * r));

    b.set (p.top);
    // The torso is 4.9r wide and runs r past bottom, so its lower edge is never seen.
    g.fillPath (topRoundedRect ({ cx - 2.45f * r, shoulderY, 4.9f * r, bottom - shoulderY + r }, 1.45f * r));

    if (b.detailed())
    {
        // The jacket shows an accent shirt down the middle with two lighter lapel quads over it.
        if (p.topStyle == Top::jacket)
        {
            g.setColour (p.accent);
            g.fillRect (Rect (cx - 0.75f * r, shoulderY, 1.5f * r, bottom - shoulderY + r));
            g.setColour (p.top.brighter (0.12f));
            for (float side : { -1.0f, 1.0f })
                g.fillPath (quad ({ cx + side * 0.55f * r, shoulderY + 0.05f * r }, { cx + side * 0.1f * r, shoulderY + 1.6f * r },
                                  { cx + side * 0.75f * r, bottom + r }, { cx + side * 1.1f * r, shoulderY + 0.05f * r }));
        }

        // neckline
        Graphics::ScopedSaveState save (g);
        // Clipping to the shoulder line and below leaves only the lower half of the ellipse, a
        // U-shaped neckline.
        g.reduceClipRegion (Rect (cx - r, shoulderY, 2.0f * r, r).toNearestInt());
        g.setColour (p.skin.darker (0.3f));
        g.fillEllipse (Rect (1.1f * r, 0.95f * r).withCentre ({ cx, shoulderY }));
    }

    if (b.detailed() && p.topStyle == Top::hoodie)
    {
        Path hood;
        // 0.5π to 1.5π is the lower half-ring around the neck, where a lowered hood sits.
        hood.addCentredArc (cx, shoulderY - 0.05f * r, 0.86f * r, 0.62f * r, 0.0f, pi * 0.5f, pi * 1.5f, true);
        g.setColour (p.top.darker (0.3f));
        g.strokePath (hood, roundStroke (0.34f * r));
        g.setColour (p.accent);
        for (float side : { -1.0f, 1.0f })
            g.strokePath (line ({ cx + side * 0.32f * r, shoulderY + 0.55f * r }, { cx + side * 0.36f * r, shoulderY + 1.35f * r }),
                          roundStroke (0.07f * r));
    }

    b.set (p.skin);
    // The head is drawn after the body, so it covers the top of the neck.
    g.fillEllipse (Rect (2.0f * r, 2.3f * r).withCentre ({ cx, hy }));

    b.set (p.hair);
    // Each of the twelve styles has its own case, so no default is needed. The hairCap arguments
    // set how high the hairline sits and how much volume the top has.
    switch (p.hairStyle)
    {
        case Hair::shortCrop:    hairCap (b, cx, hy, r, -0.56f, -0.05f, 0.18f); break;
        case Hair::fade:         hairCap (b, cx, hy, r, -0.6f, -0.35f, 0.34f); break;
        case Hair::curlyTop:
            hairCap (b, cx, hy, r, -0.55f, -0.1f, 0.2f);
            for (int i = 0; i < 7; ++i)
            {
                // Seven curls lie on an arc from −1.15 to 1.15 rad, 0.383 rad apart. The middle
                // one (a = 0) sits 1.4r above the head centre.
                const float a = -1.15f + 2.3f * (float) i / 6.0f;
                g.fillEllipse (Rect (0.5f * r, 0.5f * r).withCentre ({ cx + std::sin (a) * 1.0f * r, hy - 0.2f * r - std::cos (a) * 1.2f * r }));
            }
            break;
        case Hair::afro:         hairCap (b, cx, hy, r, -0.5f, 0.1f); break;
        case Hair::puff:         hairCap (b, cx, hy, r, -0.6f, 0.0f); break;
        case Hair::braids:
        case Hair::locs:         hairCap (b, cx, hy, r, -0.55f, 0.05f, 0.1f); break;
        case Hair::longStraight: hairCap (b, cx, hy, r, -0.45f, 0.3f, 0.1f); break;
        case Hair::bob:          hairCap (b, cx, hy, r, -0.25f, 0.35f, 0.12f); break;
        case Hair::bun:          hairCap (b, cx, hy, r, -0.58f, 0.0f); break;
        case Hair::shaved:
            // In a silhouette the brush paints the flat colour whatever it is given. Otherwise the
            // stubble colour is skin blended 55 % toward the hair.
            b.set (flat ? p.hair : p.skin.interpolatedWith (p.hair, 0.55f));
            hairCap (b, cx, hy, r, -0.62f, -0.2f);
            break;
        case Hair::beanie:
            b.set (p.accent);
            // The beanie is a hair cap in the accent colour, with the hairline at −0.3 on both
            // axes and extra height, then a darker brim band over its lower edge.
            hairCap (b, cx, hy, r, -0.3f, -0.3f, 0.45f);
            b.set (p.accent.darker (0.25f));
            g.fillRoundedRectangle (Rect (2.2f * r, 0.36f * r).withCentre ({ cx, hy - 0.42f * r }), 0.16f * r);
            break;
    }

    if (b.detailed() && (p.hairStyle == Hair::braids || p.hairStyle == Hair::locs))
    {
        // A parting line at the crown, detail only.
        g.setColour (p.skin.darker (0.2f));
        g.strokePath (line ({ cx + 0.1f * r, hy - 1.12f * r }, { cx + 0.05f * r, hy - 0.62f * r }), roundStroke (0.05f * r));
    }

    // The strands are outside the detailed() check, so they also appear in the rim silhouette.
    if (p.hairStyle == Hair::braids || p.hairStyle == Hair::locs)
        strandsOverShoulders (b, p, cx, hy, r, shoulderY);

    // Headphones are painted last so they sit over the hair.
    if (p.phones == Phones::onHead)
        headphonesOnHead (b, cx, hy, r, p.accent);
    else if (p.phones == Phones::aroundNeck)
        headphonesAroundNeck (b, cx, shoulderY, r, p.accent);
}

// The figure is drawn twice: first as a flat silhouette in rim colour, moved by rimOffset, then
// normally on top. Only the offset edge shows. An offset of (−3, −3) leaves a 3 px rim along the
// top and left.
void drawBustWithRim (Graphics& g, const Person& p, float cx, float hy, float r, float bottom,
                      Colour rim, Pt rimOffset)
{
    {
        Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::translation (rimOffset));
        drawBust (g, p, cx, hy, r, bottom, rim);
    }
    drawBust (g, p, cx, hy, r, bottom);
}

// Seen from behind, sitting at a desk: the viewer looks over the producer's shoulders at the
// screens, which is how a studio usually looks and keeps the figure anonymous.
void drawFromBehind (Graphics& g, const Person& p, float cx, float hy, float r, float bottom,
                     Pt leftHand, Pt rightHand, std::optional<Colour> flat = {})
{
    // The figure is drawn back to front as well: arms, neck, torso, braids, ears, head, hair,
    // beanie, headphones.
    const Brush b { g, flat };
    // Seen from behind, the shoulders sit 1.7r below the head centre, slightly higher than in
    // drawBust.
    const float shoulderY = hy + 1.7f * r;
    const Colour forearmSkin = p.skin.darker (0.12f);

    // Arms: elbows out beside the chair, forearms reaching forward (up the picture) to the keys.
    for (float side : { -1.0f, 1.0f })
    {
        // Shoulders sit 1.6r out and elbows 2.75r out. Both hands come from the caller so they can
        // rest on the keys.
        const Pt shoulder (cx + side * 1.6f * r, shoulderY + 0.75f * r);
        const Pt elbow (cx + side * 2.75f * r, shoulderY + 1.15f * r);
        const Pt hand = side < 0 ? leftHand : rightHand;

        // Seen from behind, the forearm points away from the viewer, so it is short and wide.
        const Pt along = (hand - elbow) / (hand - elbow).getDistanceFromOrigin();
        // along runs from elbow to hand and across is its perpendicular. The forearm narrows from
        // 0.64r at the elbow to 0.44r at the hand, about 37 px to 26 px when r = 58.
        const Pt across (-along.y, along.x);
        b.set (forearmSkin);
        g.fillPath (quad (elbow + across * 0.32f * r, hand + across * 0.22f * r,
                          hand - across * 0.22f * r, elbow - across * 0.32f * r));
        // A disc at the elbow rounds the joint where the forearm meets the upper arm.
        g.fillEllipse (Rect (0.64f * r, 0.64f * r).withCentre (elbow));

        // the back of the hand, lying flat on the keys
        b.set (p.skin);
        // The hand is lifted 0.08r so it sits on the key bed, not under it.
        g.fillRoundedRectangle (Rect (0.74f * r, 0.4f * r).withCentre (hand.translated (0.0f, -0.08f * r)), 0.2f * r);

        // A tee shows a bare upper arm with a sleeve over its first 45 %. Other tops cover the
        // whole upper arm and add a pushed-up cuff over the first 14 % of the forearm. Either way
        // the upper arm is painted after the forearm and covers the elbow end.
        if (p.topStyle == Top::tee)
        {
            b.set (p.skin);
            g.strokePath (line (shoulder, elbow), roundStroke (0.7f * r));
            b.set (p.top);
            g.strokePath (line (shoulder, shoulder + (elbow - shoulder) * 0.45f), roundStroke (0.86f * r));
        }
        else
        {
            b.set (p.top);
            g.strokePath (line (shoulder, elbow), roundStroke (0.8f * r));
            // sleeve pushed up: a bunched cuff just past the elbow
            b.set (p.top.darker (0.2f));
            g.strokePath (line (elbow, elbow + (hand - elbow) * 0.14f), roundStroke (0.7f * r));
        }
    }

    b.set (p.skin.darker (0.22f));
    // The neck's top is covered by the head later, and its bottom by the torso drawn next.
    g.fillRect (Rect (cx - 0.44f * r, hy + 0.3f * r, 0.88f * r, shoulderY - hy));

    b.set (p.top);
    // The torso runs r past bottom, so its lower edge never shows.
    g.fillPath (topRoundedRect ({ cx - 2.3f * r, shoulderY, 4.6f * r, bottom - shoulderY + r }, 1.35f * r));

    if (b.detailed())
    {
        // A hoodie shows a hood lying on the back, as two nested rounded rectangles. Other tops
        // get a collar arc along the lower half of an ellipse.
        if (p.topStyle == Top::hoodie)
        {
            g.setColour (p.top.darker (0.28f));
            g.fillRoundedRectangle (Rect (2.1f * r, 1.5f * r).withCentre ({ cx, shoulderY + 0.55f * r }), 0.75f * r);
            g.setColour (p.top.darker (0.12f));
            g.fillRoundedRectangle (Rect (1.6f * r, 1.05f * r).withCentre ({ cx, shoulderY + 0.68f * r }), 0.55f * r);
        }
        else
        {
            Path collar;
            collar.addCentredArc (cx, shoulderY + 0.02f * r, 0.62f * r, 0.3f * r, 0.0f, pi * 0.5f, pi * 1.5f, true);
            g.setColour (p.top.darker (0.25f));
            g.strokePath (collar, roundStroke (0.09f * r));
        }

        // a soft fold down the back so the torso is not one flat slab
        g.setColour (p.top.darker (0.1f));
        // The fold starts 1.5r below the shoulders and runs to bottom.
        g.fillRect (Rect (cx - 0.05f * r, shoulderY + 1.5f * r, 0.1f * r, bottom - shoulderY));
    }

    const bool braided = p.hairStyle == Hair::braids || p.hairStyle == Hair::locs;
    if (braided)
    {
        // Nine strands, t from −0.5 to 0.5, fan from 1.5r wide at the head to 2.2r at their ends.
        // The middle strand reaches 2r below the shoulders and the outer ones 1.5r. They are drawn
        // before the head, which covers their tops.
        for (int i = 0; i < 9; ++i)
        {
            const float t = (float) i / 8.0f - 0.5f;
            const Pt start (cx + t * 1.5f * r, hy + 0.2f * r);
            const Pt end (cx + t * 2.2f * r, shoulderY + (2.0f - std::abs (t) * 1.0f) * r);
            Path s;
            s.startNewSubPath (start);
            s.quadraticTo ((start.x + end.x) * 0.5f + t * 0.3f * r, (start.y + end.y) * 0.5f, end.x, end.y);
            b.set (p.hair);
            g.strokePath (s, roundStroke (0.2f * r));
            if (b.detailed())
            {
                g.setColour (p.hair.brighter (0.4f));
                g.strokePath (s, PathStrokeType (0.035f * r));
                // i = 1, 4 and 7 get a cuff, and the middle one (4) is orange.
                if (i % 3 == 1)
                {
                    g.setColour (i == 4 ? Palette::accentOrange : p.accent);
                    g.fillRoundedRectangle (Rect (0.24f * r, 0.2f * r).withCentre (end.translated (0.0f, -0.12f * r)), 0.06f * r);
                }
            }
        }
    }

    if (p.phones != Phones::onHead)
    {
        b.set (p.skin);
        for (float side : { -1.0f, 1.0f })
            g.fillEllipse (Rect (0.34f * r, 0.5f * r).withCentre ({ cx + side * 1.0f * r, hy + 0.1f * r }));
    }

    b.set (p.skin);
    g.fillEllipse (Rect (2.0f * r, 2.25f * r).withCentre ({ cx, hy }));

    // back of the head: hair down to the nape
    {
        Graphics::ScopedSaveState save (g);
        // The nape clip cuts the hair 0.45r below the head centre for a fade, 1.0r for braids and
        // locs, and 0.62r otherwise.
        const float nape = p.hairStyle == Hair::fade ? 0.45f : (braided ? 1.0f : 0.62f);
        g.reduceClipRegion (Rect (cx - 2.0f * r, hy - 3.0f * r, 4.0f * r, (3.0f + nape) * r).toNearestInt());

        // The fade gradient bypasses the brush, so it only appears on the detailed pass. The
        // silhouette takes the flat colour in the else branch.
        if (p.hairStyle == Hair::fade && b.detailed())
        {
            // a fade: full colour on top, thinning towards the neck
            g.setGradientFill (ColourGradient (p.hair, cx, hy - 0.2f * r,
                                               p.hair.interpolatedWith (p.skin, 0.55f), cx, hy + 0.45f * r, false));
        }
        else
        {
            b.set (p.hair);
        }

        const float volume = p.hairStyle == Hair::fade ? 0.3f : 0.12f;
        // volume enlarges the ellipse and lifts it by half of that, so a fade has more height on
        // top.
        g.fillEllipse (Rect (2.1f * r, (2.38f + volume) * r).withCentre ({ cx, hy - volume * 0.5f * r }));
    }

    if (p.hairStyle == Hair::beanie)
    {
        b.set (p.accent);
        // From behind, the beanie is a crown with a darker brim band and, in detail, seven rib
        // stripes 0.28r apart.
        g.fillPath (topRoundedRect ({ cx - 1.1f * r, hy - 1.5f * r, 2.2f * r, 1.55f * r }, 1.05f * r));
        b.set (p.accent.darker (0.25f));
        g.fillRoundedRectangle (Rect (2.28f * r, 0.42f * r).withCentre ({ cx, hy - 0.05f * r }), 0.18f * r);
        if (b.detailed())
        {
            g.setColour (p.accent.darker (0.4f));
            for (int i = -3; i <= 3; ++i)
                g.fillRect (Rect (cx + (float) i * 0.28f * r - 0.02f * r, hy - 0.22f * r, 0.04f * r, 0.34f * r));
        }
    }

    // Headphones go over the hair and beanie.
    if (p.phones == Phones::onHead)
        headphonesOnHead (b, cx, hy, r, p.accent);
}

//==============================================================================
// Studio furniture for the producer scenes

enum class Screen { arrange, mixer, eq, pianoRoll };

// Lanes and strips beyond five wrap around, so lane 6 repeats lane 0's colour.
Colour clipColour (int i)
{
    static const Colour colours[] { Palette::accentCyan, Palette::accentOrange, Palette::success,
                                    Palette::warning, Colour (0xFF5AA9E6u), Palette::textDim };
    return colours[i % 6];
}

void drawArrange (Graphics& g, Rect a, juce::Random& rng)
{
    // An arrange view: a transport bar across the top 8 %, a track header column 14 % wide, seven
    // lanes of clips and a playhead.
    g.setColour (Colour (0xFF161616u));
    g.fillRect (a);

    const float bar = a.getHeight() * 0.08f;
    g.setColour (Colour (0xFF262626u));
    g.fillRect (a.withHeight (bar));
    Path play;
    play.addTriangle (a.getX() + 12, a.getY() + bar * 0.25f, a.getX() + 12, a.getY() + bar * 0.75f, a.getX() + 12 + bar * 0.45f, a.getY() + bar * 0.5f);
    g.setColour (Palette::success);
    g.fillPath (play);
    g.setColour (Palette::accentOrange);
    g.fillEllipse (Rect (bar * 0.5f, bar * 0.5f).withCentre ({ a.getX() + 34, a.getY() + bar * 0.5f }));
    g.setColour (Palette::accentCyan.withAlpha (0.8f));
    g.fillRoundedRectangle (Rect (a.getCentreX() - 30, a.getY() + bar * 0.22f, 60, bar * 0.56f), 3.0f);

    const auto body = a.withTrimmedTop (bar);
    const float header = a.getWidth() * 0.14f;
    g.setColour (Colour (0xFF1F1F1Fu));
    g.fillRect (body.withWidth (header));

    const int lanes = 7;
    const float laneH = body.getHeight() / (float) lanes;
    for (int i = 0; i < lanes; ++i)
    {
        const float y = body.getY() + (float) i * laneH;
        g.setColour (Colour (0xFF202020u));
        g.fillRect (Rect (body.getX(), y + laneH - 1, body.getWidth(), 1));
        g.setColour (clipColour (i));
        g.fillRoundedRectangle (Rect (body.getX() + 6, y + laneH * 0.3f, 6, laneH * 0.4f), 2.0f);
        g.setColour (Palette::textDim.withAlpha (0.5f));
        g.fillRoundedRectangle (Rect (body.getX() + 16, y + laneH * 0.42f, header - 26, laneH * 0.16f), 2.0f);

        // The first clip starts 0 to 20 px after the header. Clips are 30 to 120 px long, cut to
        // end 2 px before the right edge, with gaps of 4 to 34 px. A lane stops once x comes
        // within 20 px of the edge.
        float x = body.getX() + header + rng.nextFloat() * 20.0f;
        while (x < body.getRight() - 20)
        {
            const float len = juce::jmin (body.getRight() - 2 - x, 30.0f + rng.nextFloat() * 90.0f);
            const auto clip = Rect (x, y + 2, len, laneH - 5);
            g.setColour (clipColour (i).darker (0.35f));
            g.fillRoundedRectangle (clip, 3.0f);
            g.setColour (clipColour (i));
            g.fillRoundedRectangle (clip.withHeight (4.0f), 2.0f);
            g.setColour (clipColour (i).darker (0.8f));
            for (float wx = clip.getX() + 3; wx < clip.getRight() - 3; wx += 3.0f)
            {
                // A waveform bar every 3 px, its half-height between 20 % and 100 % of 0.45 ×
                // (clip height − 10).
                const float amp = (0.2f + 0.8f * rng.nextFloat()) * (clip.getHeight() - 10) * 0.45f;
                g.fillRect (Rect (wx, clip.getCentreY() + 2 - amp, 1.6f, amp * 2));
            }
            x += len + 4.0f + rng.nextFloat() * 30.0f;
        }
    }

    // The playhead sits at 62 % of the width. Its marker is a quad with two equal corners, which
    // makes it a triangle.
    const float playhead = a.getX() + a.getWidth() * 0.62f;
    g.setColour (Palette::textPrimary);
    g.fillRect (Rect (playhead, body.getY(), 1.5f, body.getHeight()));
    g.fillPath (quad ({ playhead - 5, body.getY() }, { playhead + 6.5f, body.getY() }, { playhead + 0.75f, body.getY() + 7 }, { playhead + 0.75f, body.getY() + 7 }));
}

void drawMixer (Graphics& g, Rect a, juce::Random& rng)
{
    // Nine strips. The last one is drawn lighter, set apart from the rest.
    g.setColour (Colour (0xFF171717u));
    g.fillRect (a);

    const int strips = 9;
    const float sw = a.getWidth() / (float) strips;
    for (int i = 0; i < strips; ++i)
    {
        const auto s = Rect (a.getX() + (float) i * sw, a.getY(), sw, a.getHeight()).reduced (2.0f, 6.0f);
        g.setColour (i == strips - 1 ? Colour (0xFF262626u) : Colour (0xFF1F1F1Fu));
        g.fillRoundedRectangle (s, 3.0f);

        const float k = sw * 0.22f;
        for (int row = 0; row < 2; ++row)
        {
            const Pt c (s.getCentreX(), s.getY() + 16 + (float) row * 26);
            g.setColour (Colour (0xFF2E2E2Eu));
            g.fillEllipse (Rect (k * 2, k * 2).withCentre (c));
            // Each knob's value arc runs from −2.4 rad to a random angle in the same ±2.4 range.
            // At the low end the arc is empty.
            const float angle = -2.4f + 4.8f * rng.nextFloat();
            Path arc;
            arc.addCentredArc (c.x, c.y, k, k, 0.0f, -2.4f, angle, true);
            g.setColour (row == 0 ? Palette::accentCyan : Palette::accentOrange);
            g.strokePath (arc, PathStrokeType (2.0f));
        }

        const auto meterArea = Rect (s.getX() + sw * 0.18f, s.getY() + 70, sw * 0.16f, s.getBottom() - s.getY() - 90);
        // The two meters share a base level of 0.35 to 0.95, each jittered by up to ±0.075 and
        // clamped to [0.1, 1].
        const float level = 0.35f + 0.6f * rng.nextFloat();
        for (int m = 0; m < 2; ++m)
        {
            const auto track = meterArea.translated ((float) m * sw * 0.2f, 0.0f);
            g.setColour (Colour (0xFF0E0E0Eu));
            g.fillRect (track);
            const float lv = juce::jlimit (0.1f, 1.0f, level + (rng.nextFloat() - 0.5f) * 0.15f);
            const auto lit = track.withTrimmedTop (track.getHeight() * (1.0f - lv));
            // The fixed gradient spans the whole meter track, orange at the top through warning at
            // 25 % to success at the bottom, so only tall meters reach the warm colours.
            ColourGradient grad (Palette::accentOrange, 0.0f, track.getY(), Palette::success, 0.0f, track.getBottom(), false);
            grad.addColour (0.25, Palette::warning);
            g.setGradientFill (grad);
            g.fillRect (lit);
        }

        const float fx = s.getX() + sw * 0.7f;
        g.setColour (Colour (0xFF0C0C0Cu));
        g.fillRect (Rect (fx - 1.5f, meterArea.getY(), 3.0f, meterArea.getHeight()));
        // The fader cap sits between 20 % and 70 % down the meter area.
        const float fy = meterArea.getY() + meterArea.getHeight() * (0.2f + 0.5f * rng.nextFloat());
        g.setColour (Colour (0xFFBDBDBDu));
        g.fillRoundedRectangle (Rect (sw * 0.34f, 12.0f).withCentre ({ fx, fy }), 2.0f);
        g.setColour (Colour (0xFF5A5A5Au));
        g.fillRect (Rect (sw * 0.3f, 1.5f).withCentre ({ fx, fy }));

        g.setColour (clipColour (i));
        g.fillRoundedRectangle (Rect (s.getX() + 4, s.getBottom() - 12, s.getWidth() - 8, 6), 2.0f);
    }
}

void drawEq (Graphics& g, Rect a, juce::Random& rng)
{
    // An equaliser view: a 10 × 6 grid, a filled spectrum, and a glowing curve with four band
    // handles.
    g.setColour (Colour (0xFF141618u));
    g.fillRect (a);
    g.setColour (Colour (0xFF22272Au));
    for (int i = 1; i < 10; ++i)
        g.fillRect (Rect (a.getX() + a.getWidth() * (float) i / 10.0f, a.getY(), 1, a.getHeight()));
    for (int i = 1; i < 6; ++i)
        g.fillRect (Rect (a.getX(), a.getY() + a.getHeight() * (float) i / 6.0f, a.getWidth(), 1));

    Path analyser;
    analyser.startNewSubPath (a.getBottomLeft());
    const int n = 90;
    for (int i = 0; i <= n; ++i)
    {
        const float t = (float) i / (float) n;
        // A falling slope plus ripple, noise and a Gaussian bump at t = 0.12 (width 0.05, height
        // 0.22), clamped to 3 %–95 % of the height. At t = 0.12 the level is about 0.62 − 0.05 +
        // 0.09 + 0.22 ≈ 0.88, plus up to 0.08 of noise.
        const float level = 0.62f - 0.42f * t + 0.12f * std::sin (t * 19.0f) + 0.08f * rng.nextFloat()
                          + 0.22f * std::exp (-std::pow ((t - 0.12f) / 0.05f, 2.0f));
        analyser.lineTo (a.getX() + a.getWidth() * t, a.getBottom() - a.getHeight() * juce::jlimit (0.03f, 0.95f, level));
    }
    analyser.lineTo (a.getBottomRight());
    analyser.closeSubPath();
    g.setGradientFill (ColourGradient (Palette::accentCyan.withAlpha (0.45f), 0.0f, a.getY(),
                                       Palette::accentCyan.withAlpha (0.05f), 0.0f, a.getBottom(), false));
    g.fillPath (analyser);
    g.setColour (Palette::accentCyan.withAlpha (0.8f));
    g.strokePath (analyser, PathStrokeType (1.2f));

    Path curve;
    // Each band is {centre, gain, width}. The curve is 0.5 plus one Gaussian per band, and the
    // handles sit at 0.5 + gain, which ignores the small tails of neighbouring bands.
    const float bands[][3] { { 0.12f, 0.14f, 0.06f }, { 0.38f, -0.10f, 0.08f }, { 0.66f, 0.08f, 0.1f }, { 0.88f, -0.12f, 0.06f } };
    for (int i = 0; i <= 200; ++i)
    {
        const float t = (float) i / 200.0f;
        float v = 0.5f;
        for (auto& bd : bands)
            v += bd[1] * std::exp (-std::pow ((t - bd[0]) / bd[2], 2.0f));
        const Pt pt (a.getX() + a.getWidth() * t, a.getBottom() - a.getHeight() * v);
        if (i == 0) curve.startNewSubPath (pt); else curve.lineTo (pt);
    }
    glowStroke (g, curve, Palette::accentOrange, 2.2f, 0.12f);
    for (auto& bd : bands)
    {
        const Pt pt (a.getX() + a.getWidth() * bd[0], a.getBottom() - a.getHeight() * (0.5f + bd[1]));
        g.setColour (Palette::textPrimary);
        g.fillEllipse (Rect (11, 11).withCentre (pt));
        g.setColour (Palette::accentOrange);
        g.fillEllipse (Rect (6, 6).withCentre (pt));
    }
}

void drawPianoRoll (Graphics& g, Rect a, juce::Random& rng)
{
    // A piano roll: 24 rows (two octaves) with a key column 9 % wide, 16 grid lines (every fourth
    // one heavier), and a 32-step melody.
    g.setColour (Colour (0xFF161616u));
    g.fillRect (a);
    const float keysW = a.getWidth() * 0.09f;
    const int rows = 24;
    const float rowH = a.getHeight() / (float) rows;
    for (int i = 0; i < rows; ++i)
    {
        // Rows count from the bottom, so within each octave the rows for notes 1, 3, 6, 8 and 10
        // above the lowest are the black keys.
        const int note = (rows - 1 - i) % 12;
        const bool black = note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
        const float y = a.getY() + (float) i * rowH;
        g.setColour (black ? Colour (0xFF1A1A1Au) : Colour (0xFF1D1D1Du));
        g.fillRect (Rect (a.getX() + keysW, y, a.getWidth() - keysW, rowH));
        g.setColour (black ? Colour (0xFF2A2A2Au) : Colour (0xFFCFCFCFu));
        g.fillRect (Rect (a.getX(), y + 0.5f, keysW * (black ? 0.6f : 1.0f), rowH - 1));
    }
    g.setColour (Colour (0xFF262626u));
    for (int i = 0; i < 16; ++i)
        g.fillRect (Rect (a.getX() + keysW + (a.getWidth() - keysW) * (float) i / 16.0f, a.getY(), i % 4 == 0 ? 1.5f : 0.7f, a.getHeight()));

    // Each note lasts 1 to 3 steps, and the row moves −3 to +3 per note, clamped to rows 2 to 21.
    // A note starting at step 31 can run past the last column, where drawMonitor's clip cuts it.
    const float step = (a.getWidth() - keysW) / 32.0f;
    int row = 12;
    for (int s = 0; s < 32;)
    {
        const int len = 1 + rng.nextInt (3);
        row = juce::jlimit (2, rows - 3, row + rng.nextInt (7) - 3);
        const auto r = Rect (a.getX() + keysW + (float) s * step + 1, a.getY() + (float) row * rowH + 1, (float) len * step - 2, rowH - 2);
        // The colour alternates every 8 steps, chosen by where the note starts.
        const auto c = (s / 8) % 2 == 0 ? Palette::accentCyan : Palette::accentOrange;
        g.setColour (c.darker (0.15f));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (c.brighter (0.4f));
        g.fillRect (r.withWidth (2.0f));
        // About half the notes get a darker copy four rows up, like a second voice.
        if (rng.nextFloat() < 0.5f)
        {
            g.setColour (c.darker (0.5f));
            g.fillRoundedRectangle (r.translated (0.0f, -rowH * 4.0f), 2.0f);
        }
        s += len;
    }
}

void drawMonitor (Graphics& g, Rect screen, Screen kind, juce::Random& rng, Colour light)
{
    // The glow is drawn before the stand, bezel and screen, so only its spill around them shows.
    glow (g, screen.getCentre(), screen.getWidth() * 0.9f, screen.getHeight() * 0.9f, light, 0.10f);

    const auto standTop = Pt (screen.getCentreX(), screen.getBottom());
    g.setColour (Colour (0xFF1C1C1Cu));
    g.fillRect (Rect (standTop.x - 12, standTop.y, 24, 58));
    g.setColour (Colour (0xFF222222u));
    g.fillRoundedRectangle (Rect (screen.getWidth() * 0.34f, 14).withCentre (standTop.translated (0.0f, 60.0f)), 5.0f);

    g.setColour (Colour (0xFF0B0B0Bu));
    g.fillRoundedRectangle (screen.expanded (9.0f), 9.0f);
    g.setColour (Colour (0xFF2A2A2Au));
    g.drawRoundedRectangle (screen.expanded (9.0f), 9.0f, 1.2f);

    {
        Graphics::ScopedSaveState save (g);
        // The clip keeps every screen's contents, including long clips and notes, inside the
        // glass.
        g.reduceClipRegion (screen.toNearestInt());
        switch (kind)
        {
            case Screen::arrange:   drawArrange (g, screen, rng); break;
            case Screen::mixer:     drawMixer (g, screen, rng); break;
            case Screen::eq:        drawEq (g, screen, rng); break;
            case Screen::pianoRoll: drawPianoRoll (g, screen, rng); break;
        }

        // a faint reflection so the screen reads as glass
        Path sheen = quad (screen.getTopLeft(), screen.getTopLeft().translated (screen.getWidth() * 0.42f, 0.0f),
                           screen.getBottomLeft().translated (screen.getWidth() * 0.12f, 0.0f), screen.getBottomLeft());
        g.setColour (Colours::white.withAlpha (0.03f));
        g.fillPath (sheen);
    }
}

void drawSpeaker (Graphics& g, Rect box, Colour led)
{
    // The base shadow is drawn first, so the cabinet covers its upper half.
    g.setColour (Colour (0xFF0E0E0Eu));
    g.fillEllipse (Rect (box.getWidth() * 1.2f, 22).withCentre ({ box.getCentreX(), box.getBottom() }));
    g.setGradientFill (ColourGradient (Colour (0xFF2C2C2Cu), box.getX(), box.getY(), Colour (0xFF1A1A1Au), box.getRight(), box.getBottom(), false));
    g.fillRoundedRectangle (box, 10.0f);
    g.setColour (Colour (0xFF383838u));
    g.drawRoundedRectangle (box, 10.0f, 1.5f);

    const float w = box.getWidth();
    const Pt woofer (box.getCentreX(), box.getBottom() - w * 0.55f);
    // Four concentric discs of alternating shade. At w = 150 their radii are 60, 47.25, 34.5 and
    // 21.75 px, centred 82.5 px above the bottom.
    for (int i = 0; i < 4; ++i)
    {
        const float rr = w * (0.4f - 0.085f * (float) i);
        g.setColour (i % 2 == 0 ? Colour (0xFF111111u) : Colour (0xFF242424u));
        g.fillEllipse (Rect (rr * 2, rr * 2).withCentre (woofer));
    }
    g.setColour (Colour (0xFF3A3A3Au));
    g.drawEllipse (Rect (w * 0.8f, w * 0.8f).withCentre (woofer), 2.0f);

    const Pt tweeter (box.getCentreX(), box.getY() + w * 0.32f);
    g.setColour (Colour (0xFF111111u));
    g.fillEllipse (Rect (w * 0.3f, w * 0.3f).withCentre (tweeter));
    g.setColour (Colour (0xFF333333u));
    g.fillEllipse (Rect (w * 0.12f, w * 0.12f).withCentre (tweeter));

    g.setColour (led);
    g.fillEllipse (Rect (6, 6).withCentre ({ box.getCentreX(), box.getBottom() - 12 }));
    // The LED's glow goes on after the dot, spreading its colour across the cabinet face.
    glow (g, { box.getCentreX(), box.getBottom() - 12 }, 14, 14, led, 0.35f);
}

void drawKeyboardOnDesk (Graphics& g, Rect back, Rect front, int whiteKeys, Colour lit)
{
    // back and front are the far and near edges of the key bed; lerp between them fakes the
    // foreshortening of a keyboard lying on the desk.
    const float panelH = 22.0f;
    // Body, then control panel, knobs and display, then white keys, then black keys: each layer
    // covers the one before.
    g.setColour (Colour (0xFF1A1A1Au));
    g.fillPath (quad ({ back.getX() - 6, back.getY() - panelH }, { back.getRight() + 6, back.getY() - panelH },
                      { front.getRight() + 8, front.getBottom() + 8 }, { front.getX() - 8, front.getBottom() + 8 }));
    g.setColour (Colour (0xFF2A2A2Au));
    g.fillPath (quad ({ back.getX() - 6, back.getY() - panelH }, { back.getRight() + 6, back.getY() - panelH },
                      { back.getRight() + 6, back.getY() - 2 }, { back.getX() - 6, back.getY() - 2 }));
    for (int i = 0; i < 8; ++i)
    {
        // Eight knobs 20 px apart. The first four have cyan ticks and the rest orange.
        const Pt c (back.getX() + 20 + (float) i * 20, back.getY() - panelH * 0.5f - 1);
        g.setColour (Colour (0xFF111111u));
        g.fillEllipse (Rect (11, 11).withCentre (c));
        g.setColour (i < 4 ? Palette::accentCyan : Palette::accentOrange);
        g.fillRect (Rect (1.5f, 4.0f).withCentre (c.translated (0.0f, -2.0f)));
    }
    g.setColour (Palette::accentCyan.withAlpha (0.7f));
    g.fillRoundedRectangle (Rect (back.getRight() - 70, back.getY() - panelH * 0.7f, 56, panelH * 0.4f), 2.0f);

    // at(i, d) finds the boundary i of n keys at depth d, where 0 is the far edge (back, at
    // back.y) and 1 the near edge (front, at front.bottom). With the studio's rectangles and n =
    // 29, at(0, 0) is (330, 528), at(0, 1) is (300, 592) and at(29, 1) is (900, 592).
    auto keyQuad = [&] (float i0, float i1, float depth)
    {
        const float n = (float) whiteKeys;
        auto at = [&] (float i, float d)
        {
            const float bx = back.getX() + back.getWidth() * i / n;
            const float fx = front.getX() + front.getWidth() * i / n;
            return Pt (bx + (fx - bx) * d, back.getY() + (front.getBottom() - back.getY()) * d);
        };
        return quad (at (i0, 0.0f), at (i1, 0.0f), at (i1, depth), at (i0, depth));
    };

    for (int i = 0; i < whiteKeys; ++i)
    {
        // White keys 9, 11 and 13 are shown pressed, lit toward white in the studio's light
        // colour.
        const bool pressed = (i == 9 || i == 11 || i == 13);
        g.setColour (pressed ? lit.interpolatedWith (Colours::white, 0.55f) : Colour (0xFFD8D8D8u));
        g.fillPath (keyQuad ((float) i + 0.06f, (float) i + 0.94f, 1.0f));
    }
    for (int i = 0; i < whiteKeys - 1; ++i)
    {
        // Within each group of seven whites, no black key follows the third or the seventh, which
        // gives the usual 2-and-3 grouping. Black keys straddle each boundary, from i + 0.68 to i
        // + 1.32, and reach 60 % of the depth. Black key 17 is lit.
        const int note = i % 7;
        if (note == 2 || note == 6)
            continue;
        g.setColour (i == 17 ? lit : Colour (0xFF121212u));
        g.fillPath (keyQuad ((float) i + 0.68f, (float) i + 1.32f, 0.6f));
    }
}

void drawPlant (Graphics& g, Pt base, float s)
{
    const Colour leaf (0xFF2F6B3Au), leafLight (0xFF3E8A4Bu);
    // Each leaf turns about a point 0.6 × s above the base. Length is s × (1.2 + 0.35 cos 2a), so
    // the middle leaf (a = 0.05) is about 1.55s long and the outer ones (a = ±1.1) about 0.99s.
    const float angles[] { -1.1f, -0.7f, -0.3f, 0.05f, 0.4f, 0.75f, 1.1f };
    for (int i = 0; i < 7; ++i)
    {
        Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (angles[i], base.x, base.y - s * 0.6f));
        const float len = s * (1.2f + 0.35f * std::cos (angles[i] * 2.0f));
        g.setColour (i % 2 == 0 ? leaf : leafLight);
        g.fillEllipse (Rect (s * 0.42f, len).withCentre ({ base.x, base.y - s * 0.6f - len * 0.5f }));
    }
    // The pot and rim come after the leaves and cover their bases.
    g.setColour (Colour (0xFF3A3A3Au));
    g.fillPath (quad ({ base.x - s * 0.5f, base.y - s * 0.75f }, { base.x + s * 0.5f, base.y - s * 0.75f },
                      { base.x + s * 0.38f, base.y }, { base.x - s * 0.38f, base.y }));
    g.setColour (Colour (0xFF444444u));
    g.fillRect (Rect (base.x - s * 0.54f, base.y - s * 0.82f, s * 1.08f, s * 0.14f));
}

void drawMug (Graphics& g, Pt base, float s, Colour c)
{
    // The handle ring is drawn first, so the body covers its inner half and only an ear shows.
    g.setColour (c.darker (0.3f));
    g.drawEllipse (Rect (s * 0.5f, s * 0.5f).withCentre ({ base.x + s * 0.42f, base.y - s * 0.5f }), s * 0.12f);
    g.setColour (c);
    g.fillRoundedRectangle (Rect (base.x - s * 0.4f, base.y - s, s * 0.8f, s), s * 0.12f);
    g.setColour (c.brighter (0.3f));
    g.fillEllipse (Rect (s * 0.8f, s * 0.2f).withCentre ({ base.x, base.y - s }));
    g.setColour (Colour (0xFF2A1A10u));
    g.fillEllipse (Rect (s * 0.64f, s * 0.13f).withCentre ({ base.x, base.y - s }));
}

struct StudioLook
{
    // The two screen contents, the light colour cast by the screens and the LEDs, two prop flags,
    // and the seed for all random screen content.
    Screen left, right;
    Colour light;           // the colour the screens cast on the wall and on the producer
    bool plant, mug;
    juce::int64 seed;
};

// Positions are absolute pixels laid out for the 1200 × 800 studio pictures. Only some x positions
// follow fw.
void drawStudio (Graphics& g, int w, int h, const Person& person, const StudioLook& look)
{
    // Both monitors draw from this one Random, left first. Changing the left screen's type
    // therefore also changes the random content of the right one.
    juce::Random rng (look.seed);
    const auto fw = (float) w, fh = (float) h;

    // wall with acoustic panels
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1D1D1Du), Palette::bgDark);
    const float panel = 96.0f;
    // Panels are 96 px apart and shifted by (−24, −14), so the grid starts off the picture's
    // top-left. Thirteen columns reach x = 1212 and five rows reach y = 454. Checkerboard cells
    // alternate horizontal and vertical slats.
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 13; ++col)
        {
            const auto r = Rect ((float) col * panel + 6 - 30, (float) row * panel + 6 - 20, panel - 12, panel - 12);
            g.setColour ((row + col) % 2 == 0 ? Colour (0xFF1B1B1Bu) : Colour (0xFF191919u));
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (Colour (0xFF161616u));
            if ((row + col) % 2 == 0)
                for (int k = 1; k < 4; ++k)
                    g.fillRect (Rect (r.getX() + 8, r.getY() + r.getHeight() * (float) k / 4.0f, r.getWidth() - 16, 2));
            else
                for (int k = 1; k < 4; ++k)
                    g.fillRect (Rect (r.getX() + r.getWidth() * (float) k / 4.0f, r.getY() + 8, 2, r.getHeight() - 16));
        }

    // light strip along the wall, and the glow it casts
    glow (g, { fw * 0.5f, 118 }, fw * 0.55f, 120, look.light, 0.16f);
    // A broad glow, then the strip itself, then a tight glow on the strip, so the strip reads as a
    // light source.
    g.setColour (look.light.withAlpha (0.85f));
    g.fillRoundedRectangle (Rect (fw * 0.12f, 115, fw * 0.76f, 4), 2.0f);
    glow (g, { fw * 0.5f, 117 }, fw * 0.4f, 18, look.light, 0.35f);

    // desk
    const float deskBack = 488.0f, deskFront = 628.0f;
    // The desk top is a trapezoid that widens from 40 px to 140 px past each side between its back
    // (y 488) and front (y 628). Below it come an edge highlight, a 26 px front band and the dark
    // floor.
    g.setGradientFill (ColourGradient (Colour (0xFF2E2E2Eu), 0, deskBack, Colour (0xFF3A3A3Au), 0, deskFront, false));
    g.fillPath (quad ({ -40, deskBack }, { fw + 40, deskBack }, { fw + 140, deskFront }, { -140, deskFront }));
    g.setColour (Colour (0xFF4A4A4Au));
    g.fillRect (Rect (0, deskFront - 3, fw, 3));
    fillVertical (g, { 0, deskFront, fw, 26 }, Colour (0xFF242424u), Colour (0xFF1B1B1Bu));
    fillVertical (g, { 0, deskFront + 26, fw, fh - deskFront - 26 }, Colour (0xFF0F0F0Fu), Colour (0xFF0A0A0Au));

    // The speaker LEDs take the light colour, so they match the wall strip.
    drawSpeaker (g, { 62, 296, 150, 210 }, look.light);
    drawSpeaker (g, { fw - 212, 296, 150, 210 }, look.light);

    // The screens are 20 px apart, which leaves 2 px between the 9 px bezels.
    drawMonitor (g, { 250, 168, 340, 222 }, look.left, rng, look.light);
    drawMonitor (g, { 610, 168, 340, 222 }, look.right, rng, look.light);

    if (look.plant)
        drawPlant (g, { fw - 120, 560 }, 70.0f);
    // When there is a plant the mug is grey, otherwise orange.
    if (look.mug)
        drawMug (g, { 175, 575 }, 46.0f, look.plant ? Palette::bgRaised : Palette::accentOrange.darker (0.2f));

    // small audio interface next to the keyboard
    g.setColour (Colour (0xFF1E1E1Eu));
    g.fillRoundedRectangle (Rect (932, 520, 118, 50), 6.0f);
    for (int i = 0; i < 2; ++i)
    {
        g.setColour (Colour (0xFF0E0E0Eu));
        g.fillEllipse (Rect (26, 26).withCentre ({ 962.0f + (float) i * 36.0f, 545.0f }));
        g.setColour (i == 0 ? look.light : Palette::success);
        g.drawEllipse (Rect (30, 30).withCentre ({ 962.0f + (float) i * 36.0f, 545.0f }), 2.0f);
    }
    g.setColour (Palette::success);
    g.fillEllipse (Rect (5, 5).withCentre ({ 1032, 534 }));

    // 29 white keys, with the far edge 540 wide at y 528 and the near edge 600 wide at y 592.
    drawKeyboardOnDesk (g, { 330, 528, 540, 1 }, { 300, 528, 600, 64 }, 29, look.light);

    // the producer, with the screens' light catching the top edges
    const float cx = fw * 0.5f, hy = 520.0f, r = 58.0f;
    // The hands sit at the keyboard's front rows, slightly off-centre from the 29 keys.
    const Pt leftHand (cx - 128, 588), rightHand (cx + 118, 586);
    {
        // A flat silhouette in the light colour, darkened 45 % toward bgDark and shifted 3 px up.
        // The figure drawn next covers all of it except a thin rim along the top edges.
        Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, -3.0f));
        drawFromBehind (g, person, cx, hy, r, fh + 40, leftHand, rightHand,
                        look.light.interpolatedWith (Palette::bgDark, 0.45f));
    }
    // bottom is 40 px below the picture, so the torso runs out of frame.
    drawFromBehind (g, person, cx, hy, r, fh + 40, leftHand, rightHand);

    // chair back in front of the lower torso
    g.setGradientFill (ColourGradient (Colour (0xFF202020u), 0, 712, Colour (0xFF0D0D0Du), 0, fh, false));
    // The chair back is drawn after the producer so it covers the lower torso, with a strip of
    // light on its top.
    g.fillRoundedRectangle (Rect (cx - 150, 712, 300, 160), 34.0f);
    g.setColour (Colour (0xFF2E2E2Eu));
    g.drawRoundedRectangle (Rect (cx - 150, 712, 300, 160), 34.0f, 2.0f);
    g.setColour (look.light.withAlpha (0.5f));
    g.fillRoundedRectangle (Rect (cx - 60, 726, 120, 4), 2.0f);

    // The vignette comes last so it darkens everything, figure and chair included.
    vignette (g, w, h, 0.55f);
}

//==============================================================================
// The pictures

void paintAppIcon (Graphics& g, int w, int h)
{
    // The tile is inset 3.5 % each side, and its corner is 22.5 % of its width. At 256 px: inset
    // 8.96, tile 238.08, corner ≈ 53.6.
    const auto fw = (float) w, fh = (float) h;
    const auto tile = Rect (fw, fh).reduced (fw * 0.035f);
    const float corner = tile.getWidth() * 0.225f;

    Path shape;
    shape.addRoundedRectangle (tile, corner);

    g.setColour (Colours::black.withAlpha (0.35f));
    // A drop shadow 1 % of the height below the tile, drawn before the tile covers all but its
    // lower edge.
    g.fillRoundedRectangle (tile.translated (0.0f, fh * 0.01f), corner);

    {
        Graphics::ScopedSaveState save (g);
        // The background, glow and meters are clipped to the rounded tile.
        g.reduceClipRegion (shape);
        g.setGradientFill (ColourGradient (Colour (0xFF2C2C2Cu), tile.getX(), tile.getY(),
                                           Palette::bgDark, tile.getRight(), tile.getBottom(), false));
        g.fillRect (tile);
        glow (g, tile.getCentre().translated (0.0f, -fh * 0.04f), tile.getWidth() * 0.55f, tile.getWidth() * 0.5f,
              Palette::accentCyan, 0.18f);

        // a bar of level meters along the bottom edge
        // kept clear of the rounded corners so no bar is cut by the edge
        const int bars = 9;
        // Narrowing by 0.7 × corner each side keeps the bars off the curved corners. At 256 px the
        // strip is about 163 px wide and each bar slot about 18 px.
        const auto strip = tile.reduced (corner * 0.7f, 0.0f);
        const float bw = strip.getWidth() / (float) bars;
        for (int i = 0; i < bars; ++i)
        {
            const float t = (float) i / (float) (bars - 1);
            // Height is 4 % + 7 % × sin²(πt) + 2 % × ((7i) mod 3). The last term cycles 0, 1, 2
            // and breaks the symmetry. For the middle bar, i = 4: 0.04 + 0.07 + 0.02 = 13 % of the
            // tile height.
            const float bh = tile.getHeight() * (0.04f + 0.07f * std::pow (std::sin (pi * t), 2.0f) + 0.02f * (float) ((i * 7) % 3));
            g.setColour (Palette::accentCyan.withAlpha (0.14f + 0.1f * std::sin (pi * t)));
            g.fillRoundedRectangle (Rect (strip.getX() + (float) i * bw + bw * 0.22f, tile.getBottom() - bh - fh * 0.03f, bw * 0.56f, bh), bw * 0.2f);
        }
    }

    // The faint outline is drawn outside the clip, so it sits on the tile's edge.
    g.setColour (Colours::white.withAlpha (0.10f));
    g.strokePath (shape, PathStrokeType (fw * 0.008f));

    // The mark box is half the tile's width and 46 % of its height, nudged 2 % left and 4 % up.
    // The stroke is 6.6 % of the width, about 16.9 px at 256.
    const auto markBox = Rect (tile.getWidth() * 0.5f, tile.getHeight() * 0.46f)
                             .withCentre (tile.getCentre().translated (-fw * 0.02f, -fh * 0.04f));
    drawMark (g, markBox, fw * 0.066f);
}

void paintSplashLogo (Graphics& g, int w, int h)
{
    const auto fw = (float) w, fh = (float) h;

    // transparent around the logo so it sits on whatever dark surface shows it
    glow (g, { fw * 0.5f, fh * 0.44f }, fw * 0.42f, fh * 0.42f, Palette::accentCyan, 0.10f);

    // Fixed pixel positions for the 1600 × 1000 splash. Everything is drawn on the transparent
    // image, so only these shapes carry colour.
    const auto markBox = Rect (250, 214).withCentre ({ fw * 0.5f - 6, 268 });
    drawMark (g, markBox, 30.0f);

    // These sizes give a wordmark 724 px wide, starting at x = 438.
    const float cap = 150.0f, stroke = 25.0f, gap = 40.0f;
    const float ww = wordmarkWidth (cap, gap);
    drawWordmark (g, { (fw - ww) * 0.5f, 470.0f }, cap, stroke, gap, Palette::textPrimary, Colour (0xFFC9CED1u));

    // "HUB" under the wordmark, flanked by two short rules
    const float hubY = 690.0f;
    // The text and the two 170 px rules share hubY. At this width the rules span x 500–670 and
    // 940–1110, either side of the centred word.
    g.setColour (Palette::accentCyan);
    drawTracked (g, "HUB", Rect (0, hubY, fw, 64), 58.0f, 0.55f, juce::Justification::centred);
    g.setColour (Palette::textDim);
    g.fillRoundedRectangle (Rect (fw * 0.5f - 300, hubY + 31, 170, 3), 1.5f);
    g.fillRoundedRectangle (Rect (fw * 0.5f + 140, hubY + 31, 170, 3), 1.5f);

    // a waveform that fades out at both ends
    Path wf = wave (fw * 0.14f, fw * 0.86f, 850.0f, 34.0f, 13.0f, 0.3f, 1.6f);
    // Both gradient ends are transparent and the middle is 0.75, so the waveform fades into
    // nothing at each end. envelopePower 1.6 keeps its amplitude near the middle too.
    ColourGradient fade (Palette::accentCyan.withAlpha (0.0f), fw * 0.14f, 0, Palette::accentCyan.withAlpha (0.0f), fw * 0.86f, 0, false);
    fade.addColour (0.5, Palette::accentCyan.withAlpha (0.75f));
    g.setGradientFill (fade);
    g.strokePath (wf, roundStroke (3.0f));
    // A second, narrower orange wave with a different phase, so the two cross rather than overlap.
    Path wf2 = wave (fw * 0.2f, fw * 0.8f, 850.0f, 22.0f, 9.0f, 1.8f, 2.0f);
    ColourGradient fade2 (Palette::accentOrange.withAlpha (0.0f), fw * 0.2f, 0, Palette::accentOrange.withAlpha (0.0f), fw * 0.8f, 0, false);
    fade2.addColour (0.5, Palette::accentOrange.withAlpha (0.55f));
    g.setGradientFill (fade2);
    g.strokePath (wf2, roundStroke (2.0f));
}

void paintCommunityHero (Graphics& g, int w, int h)
{
    // The fixed seed drives the node positions and the desk levels.
    juce::Random rng (0x2E5A11);
    const auto fw = (float) w, fh = (float) h;

    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1C1C1Cu), Palette::bgDark);
    glow (g, { fw * 0.22f, fh * 0.3f }, fw * 0.42f, fh * 0.6f, Palette::accentCyan, 0.16f);
    glow (g, { fw * 0.8f, fh * 0.35f }, fw * 0.36f, fh * 0.55f, Palette::accentOrange, 0.12f);

    // sound passing between everyone
    for (int i = 0; i < 6; ++i)
    {
        // Six waves run 40 px past each side. Power 0.3 keeps them near full height until close to
        // the ends, and every third one is orange.
        const auto c = i % 3 == 2 ? Palette::accentOrange : Palette::accentCyan;
        g.setColour (c.withAlpha (0.10f + 0.05f * (float) (i % 3)));
        g.strokePath (wave (-40, fw + 40, 420.0f + (float) i * 14.0f, 60.0f + (float) i * 10.0f, 2.5f + (float) i * 0.4f, (float) i * 0.9f, 0.3f),
                      roundStroke (2.0f));
    }

    // a loose network of dots above the people
    std::vector<Pt> nodes;
    // Sixteen nodes, one per slot of (fw − 140) / 16 ≈ 102 px, each jittered up to 0.6 of a slot
    // to the right and placed at y 60–290.
    for (int i = 0; i < 16; ++i)
        nodes.push_back ({ 70.0f + (fw - 140.0f) * ((float) i + rng.nextFloat() * 0.6f) / 16.0f, 60.0f + rng.nextFloat() * 230.0f });
    g.setColour (Palette::accentCyan.withAlpha (0.16f));
    // Every node links to the next, and nodes 0, 3, 6, 9 and 12 also link three ahead, which forms
    // the loose web.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        g.strokePath (line (nodes[i], nodes[i + 1]), PathStrokeType (1.5f));
        if (i + 3 < nodes.size() && i % 3 == 0)
            g.strokePath (line (nodes[i], nodes[i + 3]), PathStrokeType (1.0f));
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Nodes 2, 7 and 12 are orange.
        const auto c = i % 5 == 2 ? Palette::accentOrange : Palette::accentCyan;
        g.setColour (c.withAlpha (0.6f));
        g.fillEllipse (Rect (7, 7).withCentre (nodes[i]));
        glow (g, nodes[i], 16, 16, c, 0.2f);
    }

    // chat bubbles: a heart, a note, a waveform
    auto bubble = [&] (Pt tip, int kind, Colour accent)
    {
        // A 120 × 74 box centred 58 px above the tip, plus a triangle tail down to the tip. kind 0
        // is a heart, 1 two beamed notes, anything else eight level bars.
        const auto box = Rect (120, 74).withCentre (tip.translated (0.0f, -58.0f));
        Path b;
        b.addRoundedRectangle (box, 18.0f);
        b.addTriangle (tip.x - 12, box.getBottom() - 1, tip.x + 12, box.getBottom() - 1, tip.x, tip.y);
        g.setColour (Colour (0xFF2A2A2Au));
        g.fillPath (b);
        g.setColour (Palette::border.brighter (0.25f));
        g.strokePath (b, PathStrokeType (1.5f));
        const auto c = box.getCentre();
        g.setColour (accent);
        if (kind == 0)
        {
            Path heart;
            heart.startNewSubPath (c.x, c.y + 18);
            heart.cubicTo (c.x - 34, c.y - 4, c.x - 16, c.y - 30, c.x, c.y - 12);
            heart.cubicTo (c.x + 16, c.y - 30, c.x + 34, c.y - 4, c.x, c.y + 18);
            heart.closeSubPath();
            g.fillPath (heart);
        }
        else if (kind == 1)
        {
            g.fillEllipse (Rect (20, 15).withCentre ({ c.x - 12, c.y + 14 }));
            g.fillEllipse (Rect (20, 15).withCentre ({ c.x + 18, c.y + 8 }));
            g.fillRect (Rect (c.x - 4.5f, c.y - 20, 4, 34));
            g.fillRect (Rect (c.x + 25.5f, c.y - 26, 4, 34));
            g.fillPath (quad ({ c.x - 4.5f, c.y - 20 }, { c.x + 29.5f, c.y - 26 }, { c.x + 29.5f, c.y - 16 }, { c.x - 4.5f, c.y - 10 }));
        }
        else
        {
            const float hs[] { 8, 18, 30, 22, 36, 16, 26, 10 };
            for (int i = 0; i < 8; ++i)
                g.fillRoundedRectangle (Rect (6, hs[i]).withCentre ({ c.x - 35 + (float) i * 10, c.y }), 3.0f);
        }
    };
    bubble ({ 420, 310 }, 2, Palette::accentCyan);
    bubble ({ 1010, 255 }, 0, Palette::accentOrange);
    bubble ({ 1395, 315 }, 1, Palette::accentCyan);

    const Person back[] {
        { Skin::light, HairColour::auburn, Colour (0xFF2F4E5Au), Palette::accentCyan, Hair::bob, Top::tee, Phones::none },
        { Skin::brown, HairColour::black, Colour (0xFF5A4638u), Palette::accentOrange, Hair::curlyTop, Top::hoodie, Phones::onHead },
        { Skin::tan, HairColour::black, Colour (0xFF3B3B3Bu), Palette::success, Hair::bun, Top::jacket, Phones::none },
    };
    const float backX[] { 530, 905, 1280 };
    // The back row is drawn first, with small busts (r 52) at y 470 and a cyan-tinted rim offset
    // up-left. The front row drawn next overlaps it.
    for (int i = 0; i < 3; ++i)
        drawBustWithRim (g, back[i], backX[i], 470, 52, fh, shade (0.1f).interpolatedWith (Palette::accentCyan, 0.35f), { -2.5f, -2.5f });

    const Person front[] {
        { Skin::deep, HairColour::black, Palette::accentOrange.darker (0.25f), Palette::accentCyan, Hair::locs, Top::tee, Phones::onHead },
        { Skin::fair, HairColour::brown, Colour (0xFF2E2E2Eu), Palette::accentCyan, Hair::shortCrop, Top::jacket, Phones::aroundNeck },
        { Skin::darkBrown, HairColour::black, Colour (0xFF0B6F86u), Palette::accentOrange, Hair::afro, Top::tee, Phones::none },
        { Skin::warm, HairColour::darkBrown, Colour (0xFF4A4A4Au), Palette::accentOrange, Hair::beanie, Top::hoodie, Phones::onHead },
        { Skin::light, HairColour::grey, Colour (0xFF6B3A1Fu), Palette::accentCyan, Hair::shaved, Top::tee, Phones::aroundNeck },
    };
    const float frontX[] { 215, 560, 900, 1240, 1585 };
    const float frontY[] { 600, 592, 604, 596, 606 };
    // The front row uses r 66 at slightly varied heights. Rims alternate cyan and orange, pulled
    // 40 % toward shade(0.1). The offset points left for the first three and right for the last
    // two.
    for (int i = 0; i < 5; ++i)
    {
        const auto rim = (i % 2 == 0 ? Palette::accentCyan : Palette::accentOrange).interpolatedWith (shade (0.1f), 0.4f);
        drawBustWithRim (g, front[i], frontX[i], frontY[i], 66, fh, rim, { i < 3 ? -3.0f : 3.0f, -3.0f });
    }

    // a long mixing desk in front of everyone
    const float deskTop = 790.0f;
    // The desk starts at y 790 and covers everyone's lower torso.
    g.setGradientFill (ColourGradient (Colour (0xFF2A2A2Au), 0, deskTop, Colour (0xFF151515u), 0, fh, false));
    g.fillRect (Rect (0, deskTop, fw, fh - deskTop));
    g.setColour (Palette::bgRaised);
    g.fillRect (Rect (0, deskTop, fw, 3));
    const float strip = 46.0f;
    // One channel every 46 px until x reaches the width: 39 strips at 1774 px.
    for (int i = 0; (float) i * strip < fw; ++i)
    {
        const float x = (float) i * strip + strip * 0.5f;
        g.setColour (Colour (0xFF111111u));
        g.fillEllipse (Rect (16, 16).withCentre ({ x - 8, deskTop + 20 }));
        g.setColour (i % 4 == 1 ? Palette::accentOrange : Palette::accentCyan);
        g.fillRect (Rect (2, 6).withCentre ({ x - 8, deskTop + 16 }));
        // Levels run 0.3 to 1.0, and meters above 0.85 turn orange.
        const float lv = 0.3f + 0.7f * rng.nextFloat();
        g.setColour (Colour (0xFF0C0C0Cu));
        g.fillRect (Rect (x + 8, deskTop + 12, 4, 26));
        g.setColour (lv > 0.85f ? Palette::accentOrange : Palette::success);
        g.fillRect (Rect (x + 8, deskTop + 12 + 26 * (1.0f - lv), 4, 26 * lv));
        g.setColour (Colour (0xFF0A0A0Au));
        g.fillRect (Rect (x - 1.5f, deskTop + 46, 3, 36));
        g.setColour (Colour (0xFFB8B8B8u));
        g.fillRoundedRectangle (Rect (20, 9).withCentre ({ x, deskTop + 50 + 26 * rng.nextFloat() }), 2.0f);
    }
}

void paintDrums (Graphics& g, int w, int h)
{
    // The fixed seed drives only the scattered dots.
    juce::Random rng (0xD4A45);
    const auto fw = (float) w, fh = (float) h;
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1B1B1Bu), Palette::bgDark);
    glow (g, { fw * 0.72f, fh * 0.45f }, fw * 0.45f, fh * 0.6f, Palette::accentOrange, 0.10f);

    // Grooves every 9 px from 22 % of the radius outward, then bell, centre bolt and a faint
    // highlight band clipped to the disc. The saved state lasts to the end of the lambda, so the
    // clip ends with it.
    auto cymbal = [&] (Pt c, float rad)
    {
        g.setGradientFill (ColourGradient (Colour (0xFF5A4520u), c, Colour (0xFF2A2216u), c.translated (rad, 0.0f), true));
        g.fillEllipse (Rect (rad * 2, rad * 2).withCentre (c));
        g.setColour (Colours::black.withAlpha (0.18f));
        for (float rr = rad * 0.22f; rr < rad; rr += 9.0f)
            g.drawEllipse (Rect (rr * 2, rr * 2).withCentre (c), 1.0f);
        g.setColour (Colour (0xFF6B5226u));
        g.fillEllipse (Rect (rad * 0.36f, rad * 0.36f).withCentre (c));
        g.setColour (Colour (0xFF1A1A1Au));
        g.fillEllipse (Rect (12, 12).withCentre (c));
        // a highlight sweeping across the metal
        Graphics::ScopedSaveState save (g);
        Path disc;
        disc.addEllipse (Rect (rad * 2, rad * 2).withCentre (c));
        g.reduceClipRegion (disc);
        g.setColour (Colours::white.withAlpha (0.05f));
        g.fillPath (quad (c.translated (-rad, -rad * 0.25f), c.translated (rad, -rad * 0.6f), c.translated (rad, -rad * 0.35f), c.translated (-rad, 0.0f)));
    };

    // Shadow offset (8, 14), shell rim, shaded head, hoop, then lugs: 10 for a radius above 150,
    // otherwise 8.
    auto drum = [&] (Pt c, float rad, bool hit)
    {
        g.setColour (Colours::black.withAlpha (0.4f));
        g.fillEllipse (Rect (rad * 2.1f, rad * 2.1f).withCentre (c.translated (8.0f, 14.0f)));
        g.setColour (Colour (0xFF2A2A2Au));
        g.fillEllipse (Rect (rad * 2.12f, rad * 2.12f).withCentre (c));
        g.setGradientFill (ColourGradient (Colour (0xFF3A3A3Au), c.translated (-rad * 0.3f, -rad * 0.3f), Colour (0xFF222222u), c.translated (rad, rad), true));
        g.fillEllipse (Rect (rad * 1.9f, rad * 1.9f).withCentre (c));
        g.setColour (Colour (0xFF4A4A4Au));
        g.drawEllipse (Rect (rad * 1.92f, rad * 1.92f).withCentre (c), 4.0f);
        const int lugs = rad > 150 ? 10 : 8;
        for (int i = 0; i < lugs; ++i)
        {
            const float a = twoPi * (float) i / (float) lugs;
            const Pt p = c + Pt (std::sin (a), -std::cos (a)) * rad * 1.02f;
            g.setColour (Colour (0xFF6A6A6Au));
            g.fillEllipse (Rect (10, 10).withCentre (p));
        }
        // A struck drum gets a cyan impact spot and four pairs of arcs on its left and right. Each
        // pair is wider, shorter and fainter: i = 1 sits at 1.21 × rad, spans ±0.75 rad and has
        // alpha 0.45; i = 4 sits at 1.69 × rad, spans ±0.3 and has alpha 0.15.
        if (hit)
        {
            g.setColour (Palette::accentCyan.withAlpha (0.5f));
            g.fillEllipse (Rect (22, 22).withCentre (c.translated (rad * 0.15f, rad * 0.1f)));
            for (int i = 1; i <= 4; ++i)
            {
                const float rr = rad * (1.05f + 0.16f * (float) i);
                Path arc;
                arc.addCentredArc (c.x, c.y, rr, rr, 0.0f, -0.9f + 0.15f * (float) i, 0.9f - 0.15f * (float) i, true);
                g.setColour (Palette::accentCyan.withAlpha (0.55f - 0.1f * (float) i));
                g.strokePath (arc, roundStroke (3.0f));
                Path arc2;
                arc2.addCentredArc (c.x, c.y, rr, rr, 0.0f, pi - 0.7f + 0.15f * (float) i, pi + 0.7f - 0.15f * (float) i, true);
                g.strokePath (arc2, roundStroke (3.0f));
            }
        }
    };

    // Cymbals go first so the drums overlap them. The largest drum, drawn last, sits on top.
    cymbal ({ 770, 205 }, 190);
    cymbal ({ 1420, 170 }, 235);
    cymbal ({ 700, 760 }, 150);
    drum ({ 960, 400 }, 125, false);
    drum ({ 1200, 360 }, 135, false);
    drum ({ 1030, 700 }, 165, true);
    drum ({ 1370, 720 }, 195, false);

    // a pair of sticks resting across the kit
    for (int i = 0; i < 2; ++i)
    {
        // Each stick is rotated about its own origin and then moved, so the two lie at −0.5 and
        // −0.38 rad, offset by (40, 20).
        Graphics::ScopedSaveState save (g);
        g.addTransform (juce::AffineTransform::rotation (-0.5f + 0.12f * (float) i).translated (1120.0f + (float) i * 40.0f, 560.0f + (float) i * 20.0f));
        g.setColour (Colour (0xFF8A6A44u));
        g.fillRoundedRectangle (Rect (-300, -9, 560, 18), 9.0f);
        g.setColour (Colour (0xFFA8845Au));
        g.fillRoundedRectangle (Rect (-300, -9, 560, 6), 3.0f);
        g.setColour (Colour (0xFFB89468u));
        g.fillEllipse (Rect (-318, -10, 26, 20));
    }

    // sparkle of hits, just a few scattered dots
    for (int i = 0; i < 26; ++i)
    {
        // 26 dots over x 600–1500 and y 80–940, every third one orange.
        const Pt p (600.0f + rng.nextFloat() * 900.0f, 80.0f + rng.nextFloat() * 860.0f);
        const auto c = i % 3 == 0 ? Palette::accentOrange : Palette::accentCyan;
        g.setColour (c.withAlpha (0.35f));
        g.fillEllipse (Rect (5, 5).withCentre (p));
    }

    // The veil goes over everything, so the left-hand text column stays readable.
    readabilityVeil (g, w, h);
}

void paintBass (Graphics& g, int w, int h)
{
    const auto fw = (float) w, fh = (float) h;
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1A1A1Au), Palette::bgDark);
    glow (g, { fw * 0.7f, fh * 0.55f }, fw * 0.5f, fh * 0.45f, Palette::accentCyan, 0.10f);

    {
        Graphics::ScopedSaveState save (g);
        // The whole neck is drawn flat along x and tilted by −0.2 rad, with its centre line at 62
        // % of the height.
        g.addTransform (juce::AffineTransform::rotation (-0.2f).translated (0.0f, fh * 0.62f));

        // fretboard running off both edges, frets spaced like a real neck
        const float boardH = 360.0f, x0 = -200.0f, x1 = 1900.0f;
        // The board runs from x −200 to 1900, past both edges, with a metal edge strip above and
        // below.
        g.setGradientFill (ColourGradient (Colour (0xFF2A2623u), 0, -boardH * 0.5f, Colour (0xFF1B1917u), 0, boardH * 0.5f, false));
        g.fillRect (Rect (x0, -boardH * 0.5f, x1 - x0, boardH));
        g.setColour (Colour (0xFF3A3A3Au));
        g.fillRect (Rect (x0, -boardH * 0.5f - 8, x1 - x0, 8));
        g.fillRect (Rect (x0, boardH * 0.5f, x1 - x0, 8));

        // Fret n lies scale × (1 − 2^(−n/12)) left of the nut, the equal-tempered fret rule. Fret
        // 1 is 190.8 px from the nut (x ≈ 1559) and fret 12 is at half the scale (x = 50).
        const float scale = 3400.0f, nut = 1750.0f;
        std::vector<float> frets;
        for (int n = 1; n <= 16; ++n)
            frets.push_back (nut - scale * (1.0f - std::pow (2.0f, -(float) n / 12.0f)));
        for (size_t i = 0; i < frets.size(); ++i)
        {
            g.setColour (Colour (0xFF7A7A7Au));
            g.fillRect (Rect (frets[i] - 3, -boardH * 0.5f, 6, boardH));
            g.setColour (Colour (0xFFB0B0B0u).withAlpha (0.6f));
            g.fillRect (Rect (frets[i] - 1, -boardH * 0.5f, 1.5f, boardH));
        }
        g.setColour (Colour (0xFFD8D2C4u));
        g.fillRect (Rect (nut - 4, -boardH * 0.5f - 8, 22, boardH + 16));

        // Each inlay sits midway between frets d − 1 and d. The 12th fret gets two dots, above and
        // below centre.
        const int dots[] { 3, 5, 7, 9, 12, 15 };
        for (int d : dots)
        {
            const float x = (frets[(size_t) d - 1] + (d > 1 ? frets[(size_t) d - 2] : nut)) * 0.5f;
            g.setColour (Colour (0xFF4A4A4Au));
            if (d == 12)
            {
                g.fillEllipse (Rect (26, 26).withCentre ({ x, -boardH * 0.25f }));
                g.fillEllipse (Rect (26, 26).withCentre ({ x, boardH * 0.25f }));
            }
            else
                g.fillEllipse (Rect (26, 26).withCentre ({ x, 0.0f }));
        }

        // four strings, the heaviest at the bottom; the second one is ringing
        const float ys[] { -126, -42, 42, 126 };
        // The strings thicken toward the bottom, and each casts a shadow 9 px below itself.
        const float thick[] { 7, 9, 11, 13 };
        for (int s = 0; s < 4; ++s)
        {
            g.setColour (Colours::black.withAlpha (0.45f));
            g.fillRect (Rect (x0, ys[s] - thick[s] * 0.5f + 9, x1 - x0, thick[s]));
            // The second string is drawn vibrating instead: three waves from the left end to the
            // nut with amplitudes 26, 19 and 12 and rising alpha, under a glowing core. continue
            // skips the steel-string drawing for it.
            if (s == 1)
            {
                for (int k = 0; k < 3; ++k)
                {
                    Path vib = wave (x0, nut, ys[s], 26.0f - 7.0f * (float) k, 1.5f, (float) k * 1.2f);
                    g.setColour (Palette::accentCyan.withAlpha (0.22f + 0.12f * (float) k));
                    g.strokePath (vib, roundStroke (thick[s] * 0.7f));
                }
                glowStroke (g, wave (x0, nut, ys[s], 6.0f, 1.5f, 2.4f), Palette::accentCyan, thick[s] * 0.6f, 0.12f);
                continue;
            }
            g.setGradientFill (ColourGradient (Colour (0xFFD0D0D0u), 0, ys[s] - thick[s] * 0.5f, Colour (0xFF6E6E6Eu), 0, ys[s] + thick[s] * 0.5f, false));
            g.fillRect (Rect (x0, ys[s] - thick[s] * 0.5f, x1 - x0, thick[s]));
            // round-wound texture
            g.setColour (Colours::black.withAlpha (0.22f));
            // One dark mark every 0.9 × thickness stands for the winding.
            for (float x = x0; x < x1; x += thick[s] * 0.9f)
                g.fillRect (Rect (x, ys[s] - thick[s] * 0.5f, 1.2f, thick[s]));
        }

        // The orange fingertip sits between frets 4 and 5 (indices 3 and 4) on the third string.
        g.setColour (Palette::accentOrange.withAlpha (0.9f));
        g.fillEllipse (Rect (34, 34).withCentre ({ (frets[4] + frets[3]) * 0.5f, ys[2] }));
        glow (g, { (frets[4] + frets[3]) * 0.5f, ys[2] }, 60, 60, Palette::accentOrange, 0.35f);
    }

    readabilityVeil (g, w, h);
}

void paintKeys (Graphics& g, int w, int h)
{
    juce::Random rng (0x6E75);
    const auto fw = (float) w, fh = (float) h;
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1A1A1Au), Palette::bgDark);
    glow (g, { fw * 0.7f, fh * 0.55f }, fw * 0.5f, fh * 0.5f, Palette::accentCyan, 0.12f);

    {
        Graphics::ScopedSaveState save (g);
        // The keyboard is laid out flat, keys along x from 0, then sheared, scaled, tilted and
        // moved into place by one transform.
        g.addTransform (juce::AffineTransform::shear (-0.35f, 0.0f)
                            .scaled (0.78f)
                            .rotated (-0.16f)
                            .translated (560.0f, 640.0f));

        // White keys 92 × 470 and black keys 56 × 290. Whites 7, 9, 11 and 16 and black 14 are
        // pressed.
        const int whites = 22;
        const float kw = 92.0f, kl = 470.0f, bw = 56.0f, bl = 290.0f;
        const int pressedWhite[] { 7, 9, 11, 16 };
        const int pressedBlack = 14;

        // notes rising from the keys, like a piano roll played upwards
        for (int i = 0; i < 18; ++i)
        {
            // Notes rise over keys 3 to 18, never the outermost three on either side. Their bottom
            // edges lie 60 to 760 px above the keys (negative y) and they are 60 to 260 px long.
            const int key = 3 + rng.nextInt (whites - 6);
            const float len = 60.0f + rng.nextFloat() * 200.0f;
            const float y = -60.0f - rng.nextFloat() * 700.0f;
            const auto c = rng.nextFloat() < 0.7f ? Palette::accentCyan : Palette::accentOrange;
            const auto r = Rect ((float) key * kw + 12, y - len, kw - 24, len);
            g.setColour (c.withAlpha (0.12f));
            g.fillRoundedRectangle (r.expanded (8), 14.0f);
            g.setColour (c.withAlpha (0.55f));
            g.fillRoundedRectangle (r, 8.0f);
        }
        for (int k : pressedWhite)
        {
            const auto c = k == 16 ? Palette::accentOrange : Palette::accentCyan;
            // A 500 px beam ends 20 px above each pressed key, transparent at its top. Key 16's
            // beam is orange.
            const auto beam = Rect ((float) k * kw + 8, -520, kw - 16, 500);
            g.setGradientFill (ColourGradient (c.withAlpha (0.0f), 0, beam.getY(), c.withAlpha (0.4f), 0, beam.getBottom(), false));
            g.fillRect (beam);
        }

        // The case sits behind the keys: a dark bed 30 px wider each side, a control strip and a
        // cyan line along its edge.
        g.setColour (Colour (0xFF101010u));
        g.fillRoundedRectangle (Rect (-30, -70, (float) whites * kw + 60, kl + 100), 16.0f);
        g.setColour (Colour (0xFF262626u));
        g.fillRect (Rect (-30, -70, (float) whites * kw + 60, 56));
        g.setColour (Palette::accentCyan.withAlpha (0.7f));
        g.fillRect (Rect (-30, -16, (float) whites * kw + 60, 3));

        for (int i = 0; i < whites; ++i)
        {
            bool pressed = false;
            // Checks the key against every entry of pressedWhite.
            for (int k : pressedWhite) pressed = pressed || k == i;
            const auto key = Rect ((float) i * kw + 2, 0, kw - 4, kl);
            if (pressed)
            {
                const auto c = i == 16 ? Palette::accentOrange : Palette::accentCyan;
                g.setGradientFill (ColourGradient (c.interpolatedWith (Colours::white, 0.35f), 0, 0, c.darker (0.3f), 0, kl, false));
            }
            else
                g.setGradientFill (ColourGradient (Colour (0xFFCACACAu), 0, 0, Colour (0xFF8E8E8Eu), 0, kl, false));
            g.fillRoundedRectangle (key, 8.0f);
        }
        for (int i = 0; i < whites - 1; ++i)
        {
            // Same 2-and-3 grouping as the studio keyboard: no black key after the third or
            // seventh white of each group of seven. Each black key is centred on the boundary
            // between whites i and i + 1.
            const int n = i % 7;
            if (n == 2 || n == 6)
                continue;
            const auto key = Rect ((float) (i + 1) * kw - bw * 0.5f, 0, bw, bl);
            g.setColour (Colours::black.withAlpha (0.35f));
            g.fillRoundedRectangle (key.translated (6, 10), 6.0f);
            g.setGradientFill (ColourGradient (i == pressedBlack ? Palette::accentCyan.darker (0.2f) : Colour (0xFF2A2A2Au), 0, 0,
                                               i == pressedBlack ? Palette::accentCyan.darker (0.8f) : Colour (0xFF0E0E0Eu), 0, bl, false));
            g.fillRoundedRectangle (key, 6.0f);
            g.setColour (Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (key.reduced (8, 0).withHeight (bl - 30).withY (6), 4.0f);
        }
    }

    readabilityVeil (g, w, h);
}

Path guitarBody()
{
    // A closed outline, symmetric about y = 0, spanning x 0 to 1000. Its half-width is 290 at the
    // upper bout (x 200), 230 at the waist (x 420) and 380 at the lower bout (x 720). The neck
    // joins at x = 0.
    Path p;
    p.startNewSubPath (0, 0);
    p.cubicTo (0, -180, 80, -290, 200, -290);
    p.cubicTo (320, -290, 360, -230, 420, -230);
    p.cubicTo (500, -230, 560, -380, 720, -380);
    p.cubicTo (900, -380, 1000, -220, 1000, 0);
    p.cubicTo (1000, 220, 900, 380, 720, 380);
    p.cubicTo (560, 380, 500, 230, 420, 230);
    p.cubicTo (360, 230, 320, 290, 200, 290);
    p.cubicTo (80, 290, 0, 180, 0, 0);
    p.closeSubPath();
    return p;
}

void paintGuitar (Graphics& g, int w, int h)
{
    const auto fw = (float) w, fh = (float) h;
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1B1B1Bu), Palette::bgDark);
    glow (g, { fw * 0.68f, fh * 0.5f }, fw * 0.45f, fh * 0.55f, Palette::accentOrange, 0.11f);

    {
        Graphics::ScopedSaveState save (g);
        // The guitar is drawn in body coordinates and placed by one rotation, scale and
        // translation.
        const auto place = juce::AffineTransform::rotation (-0.38f).scaled (0.92f).translated (640.0f, 800.0f);
        g.addTransform (place);

        const auto body = guitarBody();
        g.setColour (Colours::black.withAlpha (0.45f));
        // A shadow copy offset by (18, 26) before the body covers most of it.
        g.fillPath (body, juce::AffineTransform::translation (18, 26));

        g.setGradientFill (ColourGradient (Colour (0xFF4A3320u), 560, -120, Colour (0xFF1E1610u), 1000, 380, true));
        g.fillPath (body);
        g.setColour (Colour (0xFFE2D6C0u).withAlpha (0.55f));
        g.strokePath (body, PathStrokeType (5.0f));
        g.setColour (Palette::accentOrange.withAlpha (0.35f));
        // The orange inner line is the outline scaled to 97 % about (500, 0), just inside the
        // binding.
        g.strokePath (body, PathStrokeType (14.0f), juce::AffineTransform::scale (0.97f, 0.97f, 500, 0));

        // sound hole and rosette
        const Pt hole (300, 0);
        // Four rosette rings of radius 150, 141, 132 and 123, alternating cyan and wood. The dark
        // hole, radius 125, is drawn after them and covers everything inside.
        for (int i = 0; i < 4; ++i)
        {
            const float rr = 150.0f - (float) i * 9.0f;
            g.setColour (i % 2 == 0 ? Palette::accentCyan.withAlpha (0.55f) : Colour (0xFF2A1E14u));
            g.drawEllipse (Rect (rr * 2, rr * 2).withCentre (hole), 5.0f);
        }
        g.setColour (Colour (0xFF0C0A08u));
        g.fillEllipse (Rect (250, 250).withCentre (hole));

        // neck, off to the left
        g.setGradientFill (ColourGradient (Colour (0xFF2A2521u), 0, -62, Colour (0xFF16130Fu), 0, 62, false));
        // The neck, x −1500 to 30, overlaps the body edge by 30 px.
        g.fillRect (Rect (-1500, -62, 1530, 124));
        g.setColour (Colour (0xFF8A8A8Au));
        for (int n = 1; n <= 14; ++n)
        {
            // The same fret rule with a 2600 px scale measured from x 20. Fret 1 falls at about
            // −126 and fret 12 at −1280.
            const float x = 20.0f - 2600.0f * (1.0f - std::pow (2.0f, -(float) n / 12.0f));
            g.fillRect (Rect (x - 2, -62, 4, 124));
        }
        g.setColour (Colour (0xFFD8D2C4u));
        g.fillRect (Rect (-1500, -62, 1530, 4));

        // bridge
        g.setColour (Colour (0xFF120D09u));
        // The bridge and its saddle line (x 740–746) sit where the strings end, at x 743.
        g.fillRoundedRectangle (Rect (720, -130, 60, 260), 14.0f);
        g.setColour (Colour (0xFFE2D6C0u));
        g.fillRect (Rect (740, -100, 6, 200));

        // strings: the third one ringing
        for (int s = 0; s < 6; ++s)
        {
            // String spacing grows from 18.8 px at the neck to 34 px at the bridge. Each string is
            // one polyline that bends at x 30, where the neck meets the body.
            const float yNeck = -47.0f + (float) s * 18.8f;
            const float yBridge = -85.0f + (float) s * 34.0f;
            Path str;
            str.startNewSubPath (-1500, yNeck);
            str.lineTo (30, yNeck);
            str.lineTo (743, yBridge);
            // The third string rings: two vibration traces follow its bend, one x per step over
            // the 2243 px from −1500 to 743, then the string glows. The others are plain strokes.
            if (s == 2)
            {
                g.setColour (Palette::accentCyan.withAlpha (0.25f));
                for (int k = 0; k < 2; ++k)
                {
                    Path vib;
                    const int steps = 200;
                    for (int i = 0; i <= steps; ++i)
                    {
                        const float t = (float) i / (float) steps;
                        const float x = -1500.0f + t * 2243.0f;
                        // After x = 30 the base line slopes over the 713 px to the bridge, so the
                        // vibration rides the bent string.
                        const float yBase = x < 30 ? yNeck : yNeck + (yBridge - yNeck) * (x - 30) / 713.0f;
                        const float y = yBase + (10.0f - 4.0f * (float) k) * std::sin (pi * t) * std::sin (twoPi * 2.5f * t + (float) k);
                        if (i == 0) vib.startNewSubPath (x, y); else vib.lineTo (x, y);
                    }
                    g.strokePath (vib, roundStroke (3.0f));
                }
                glowStroke (g, str, Palette::accentCyan, 2.4f, 0.15f);
            }
            else
            {
                g.setColour (Colour (0xFFCFCFCFu).withAlpha (0.85f));
                // Lower strings are thicker: 3.35 px for s = 0 down to 1.6 for s = 5.
                g.strokePath (str, PathStrokeType (1.6f + (float) (5 - s) * 0.35f));
            }
        }

        // rings spreading out of the sound hole
        for (int i = 1; i <= 5; ++i)
        {
            // Five arcs from −2.6 to −0.6 rad around the hole, radius 240 to 520, each fainter
            // than the last.
            const float rr = 170.0f + (float) i * 70.0f;
            Path arc;
            arc.addCentredArc (hole.x, hole.y, rr, rr, 0.0f, -2.6f, -0.6f, true);
            g.setColour (Palette::accentCyan.withAlpha (0.32f - 0.05f * (float) i));
            g.strokePath (arc, roundStroke (3.0f));
        }
    }

    readabilityVeil (g, w, h);
}

void paintSynth (Graphics& g, int w, int h)
{
    // The fixed seed drives the knob values.
    juce::Random rng (0x5E17);
    const auto fw = (float) w, fh = (float) h;
    fillVertical (g, { 0, 0, fw, fh }, Colour (0xFF1A1A1Au), Palette::bgDark);
    glow (g, { fw * 0.7f, fh * 0.42f }, fw * 0.5f, fh * 0.5f, Palette::accentCyan, 0.12f);

    // Three faint waves behind the panel. Power 0.2 keeps them almost full height across the
    // width.
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (Palette::accentCyan.withAlpha (0.08f + 0.03f * (float) i));
        g.strokePath (wave (-50, fw + 50, fh * 0.5f + (float) i * 30.0f, 140.0f - (float) i * 30.0f, 2.0f + (float) i * 0.7f, (float) i, 0.2f),
                      roundStroke (2.5f));
    }

    // A panel 880 × 800 at (620, 120), with a shadow offset (14, 22) beneath it.
    const auto panel = Rect (620, 120, 880, 800);
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (panel.translated (14, 22), 30.0f);
    g.setGradientFill (ColourGradient (Colour (0xFF2A2A2Au), panel.getX(), panel.getY(), Colour (0xFF181818u), panel.getX(), panel.getBottom(), false));
    g.fillRoundedRectangle (panel, 30.0f);
    g.setColour (Colour (0xFF3A3A3Au));
    g.drawRoundedRectangle (panel, 30.0f, 2.0f);

    // oscilloscope
    const auto scope = Rect (panel.getX() + 40, panel.getY() + 40, panel.getWidth() - 80, 230);
    // The scope is 800 × 230 px, clipped so both traces and the 12 × 5 grid stay inside.
    g.setColour (Colour (0xFF0C1114u));
    g.fillRoundedRectangle (scope, 14.0f);
    {
        Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (scope.toNearestInt());
        g.setColour (Palette::accentCyan.withAlpha (0.07f));
        for (int i = 1; i < 12; ++i)
            g.fillRect (Rect (scope.getX() + scope.getWidth() * (float) i / 12.0f, scope.getY(), 1, scope.getHeight()));
        for (int i = 1; i < 5; ++i)
            g.fillRect (Rect (scope.getX(), scope.getY() + scope.getHeight() * (float) i / 5.0f, scope.getWidth(), 1));

        // a saw morphing into a sine across the screen
        Path saw, sine;
        const int steps = 600;
        for (int i = 0; i <= steps; ++i)
        {
            const float t = (float) i / (float) steps;
            // ph is the fraction of 4t, so the saw repeats four times. The sine starts a quarter
            // turn in, so both begin at +1 and the crossfade v = saw·(1 − t) + sine·t starts
            // aligned. At t = 0 the trace is pure saw; at t = 1 it is pure sine.
            const float ph = std::fmod (t * 4.0f, 1.0f);
            const float sawV = 1.0f - 2.0f * ph;
            const float sinV = std::sin (twoPi * 4.0f * t + pi * 0.5f);
            const float v = sawV * (1.0f - t) + sinV * t;
            const Pt p (scope.getX() + scope.getWidth() * t, scope.getCentreY() - v * scope.getHeight() * 0.32f);
            if (i == 0) saw.startNewSubPath (p); else saw.lineTo (p);
            // A smaller six-cycle sine in orange, drawn behind the main trace.
            const Pt q (p.x, scope.getCentreY() - std::sin (twoPi * 6.0f * t) * scope.getHeight() * 0.14f);
            if (i == 0) sine.startNewSubPath (q); else sine.lineTo (q);
        }
        g.setColour (Palette::accentOrange.withAlpha (0.55f));
        g.strokePath (sine, roundStroke (2.0f));
        glowStroke (g, saw, Palette::accentCyan, 3.0f, 0.1f);
    }

    // two rows of knobs with value rings
    const char* labels[] { "CUTOFF", "RES", "DRIVE", "ATTACK", "DECAY", "SUSTAIN", "RELEASE", "LFO", "RATE", "DEPTH", "DETUNE", "MIX" };
    // Knobs sit 132 px apart in two rows 155 px apart, and idx picks each one's label.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 6; ++col)
        {
            const int idx = row * 6 + col;
            const Pt c (panel.getX() + 110 + (float) col * 132, panel.getY() + 335 + (float) row * 155);
            const float rad = 40.0f;
            const float value = 0.15f + 0.8f * rng.nextFloat();
            // The value arc sweeps 4.7 × value rad from −2.35, over a track covering the full
            // ±2.35. Values run 0.15 to 0.95. The pointer uses the same angle as sin and −cos,
            // matching addCentredArc's clockwise-from-top angles.
            const float a0 = -2.35f, a1 = a0 + 4.7f * value;
            Path track, arc;
            track.addCentredArc (c.x, c.y, rad + 12, rad + 12, 0.0f, -2.35f, 2.35f, true);
            arc.addCentredArc (c.x, c.y, rad + 12, rad + 12, 0.0f, a0, a1, true);
            g.setColour (Colour (0xFF0E0E0Eu));
            g.strokePath (track, roundStroke (6.0f));
            // Knobs 1, 6 and 11 get the orange accent.
            const auto accent = (idx % 5 == 1) ? Palette::accentOrange : Palette::accentCyan;
            glowStroke (g, arc, accent, 5.0f, 0.07f);
            g.setGradientFill (ColourGradient (Colour (0xFF3E3E3Eu), c.translated (0, -rad), Colour (0xFF1A1A1Au), c.translated (0, rad), false));
            g.fillEllipse (Rect (rad * 2, rad * 2).withCentre (c));
            g.setColour (Colour (0xFF4C4C4Cu));
            g.drawEllipse (Rect (rad * 2, rad * 2).withCentre (c), 1.5f);
            g.setColour (Palette::textPrimary);
            g.strokePath (line (c + Pt (std::sin (a1), -std::cos (a1)) * rad * 0.35f, c + Pt (std::sin (a1), -std::cos (a1)) * rad * 0.85f),
                          roundStroke (4.0f));
            g.setColour (Palette::textDim);
            drawTracked (g, labels[idx], Rect (150, 22).withCentre (c.translated (0.0f, rad + 26)), 15.0f, 0.15f,
                         juce::Justification::centred);
        }

    // a 16-step sequencer row; the lit steps make a simple groove
    const bool steps[] { 1,0,0,1, 0,0,1,0, 1,0,1,0, 0,1,0,0 };
    // (880 − 120) / 16 = 47.5 px per step, with 5 px margins inside each pad.
    const float stepW = (panel.getWidth() - 120.0f) / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        const auto pad = Rect (panel.getX() + 60 + (float) i * stepW + 5, panel.getY() + 625, stepW - 10, 34);
        // Step 6 is lit and is the current one, so it glows orange instead of cyan.
        const bool current = i == 6;
        g.setColour (i % 4 == 0 ? Colour (0xFF2C2C2Cu) : Colour (0xFF232323u));
        g.fillRoundedRectangle (pad, 6.0f);
        if (steps[i])
        {
            const auto c = current ? Palette::accentOrange : Palette::accentCyan;
            glow (g, pad.getCentre(), stepW * 0.9f, 34, c, 0.25f);
            g.setColour (c);
            g.fillRoundedRectangle (pad.reduced (4), 4.0f);
        }
    }

    // patch points along the bottom with a few cables
    std::vector<Pt> jacks;
    // Eight jacks 100 px apart, 60 px above the panel's bottom edge.
    for (int i = 0; i < 8; ++i)
        jacks.push_back ({ panel.getX() + 90 + (float) i * 100, panel.getBottom() - 60 });
    for (auto& j : jacks)
    {
        g.setColour (Colour (0xFF0A0A0Au));
        g.fillEllipse (Rect (30, 30).withCentre (j));
        g.setColour (Colour (0xFF6A6A6Au));
        g.drawEllipse (Rect (30, 30).withCentre (j), 3.0f);
    }
    // Both control points sit sag px below their ends, so the cable droops between them. It gets a
    // shadow, a dark body and a bright core offset up-left, then a plug at each end.
    auto cable = [&] (Pt a, Pt b, float sag, Colour c)
    {
        Path p;
        p.startNewSubPath (a);
        p.cubicTo (a.translated (0, sag), b.translated (0, sag), b);
        g.setColour (Colours::black.withAlpha (0.4f));
        g.strokePath (p, roundStroke (14.0f), juce::AffineTransform::translation (6, 12));
        g.setColour (c.darker (0.3f));
        g.strokePath (p, roundStroke (12.0f));
        g.setColour (c);
        g.strokePath (p, roundStroke (6.0f), juce::AffineTransform::translation (-1.5f, -1.5f));
        for (auto e : { a, b })
        {
            g.setColour (Colour (0xFF2A2A2Au));
            g.fillRoundedRectangle (Rect (22, 36).withCentre (e.translated (0, 8)), 5.0f);
            g.setColour (c);
            g.fillRect (Rect (22, 5).withCentre (e.translated (0, 18)));
        }
    };
    // Cables link jacks 0–3, 2–6 and 5–7. The later ones are drawn over the earlier ones where
    // they cross.
    cable (jacks[0], jacks[3], 170, Palette::accentOrange);
    cable (jacks[2], jacks[6], 120, Palette::accentCyan);
    cable (jacks[5], jacks[7], 90, Palette::success);

    readabilityVeil (g, w, h);
}

void paintSoundDesigner (Graphics& g, int w, int h)
{
    juce::Random rng (0x50D1);
    const auto fw = (float) w, fh = (float) h;
    g.fillAll (Palette::bgDark);

    // a sonogram: harmonics, a rising sweep and a few broadband hits
    const float cell = 8.0f;
    // 8 px cells: 192 columns × 128 rows at 1536 × 1024, or 24,576 cells.
    const int cols = (int) (fw / cell), rows = (int) (fh / cell);
    // A gradient used as a lookup table from 0 to 1. It runs from near black through stops at 0.30
    // and 0.55, accentCyan at 0.75 and accentOrange at 0.90, to a pale end.
    const ColourGradient ramp = []
    {
        ColourGradient r (Colour (0xFF121212u), 0, 0, Colour (0xFFFFE3CCu), 1, 0, false);
        r.addColour (0.30, Colour (0xFF0B2630u));
        r.addColour (0.55, Colour (0xFF00718Au));
        r.addColour (0.75, Palette::accentCyan);
        r.addColour (0.90, Palette::accentOrange);
        return r;
    }();

    std::vector<float> hits;
    // Nine hit times, between 8 % and 98 % of the width.
    for (int i = 0; i < 9; ++i)
        hits.push_back (0.08f + 0.9f * rng.nextFloat());

    for (int c = 0; c < cols; ++c)
    {
        const float t = (float) c / (float) cols;
        // The fundamental f0 wobbles between 0.045 and 0.095. pulse swings from 0.45 to 1 in ten
        // bursts across the width.
        const float f0 = 0.07f + 0.025f * std::sin (twoPi * t * 1.3f);
        const float pulse = 0.45f + 0.55f * std::pow (std::abs (std::sin (pi * t * 10.0f)), 0.6f);
        // The sweep rises from 0.335 until 1.6t + 0.3 wraps at t = 0.4375, then rises again from
        // 0.08.
        const float sweep = 0.08f + 0.85f * std::fmod (t * 1.6f + 0.3f, 1.0f);

        for (int rIdx = 0; rIdx < rows; ++rIdx)
        {
            const float f = 1.0f - (float) rIdx / (float) rows;   // low frequencies at the bottom
            // Noise grows toward the bottom, where f is low. The Random is consumed cell by cell,
            // so the noise pattern depends on the cell grid.
            float v = 0.18f * (1.0f - f) * rng.nextFloat();
            // Eight harmonics at k·f0, weighted 0.85/√k, each a Gaussian 0.011 wide in f.
            for (int k = 1; k <= 8; ++k)
                v += (0.85f / std::sqrt ((float) k)) * pulse * std::exp (-std::pow ((f - (float) k * f0) / 0.011f, 2.0f));
            v += 0.7f * std::exp (-std::pow ((f - sweep) / 0.018f, 2.0f));
            // Hits are narrow in time. With columns 1/192 apart, the next column gets exp(−1.69) ≈
            // 18 % of a hit. They are strongest at low f.
            for (float hit : hits)
                v += 0.55f * (1.0f - 0.7f * f) * std::exp (-std::pow ((t - hit) / 0.004f, 2.0f));
            // Intensity is scaled from 0.35 at t ≤ 0.1 up to full at t ≈ 0.656, so the left side,
            // under the text, stays dimmer.
            v *= 0.35f + 0.65f * juce::jlimit (0.0f, 1.0f, (t - 0.1f) * 1.8f);
            // v can exceed 1 where harmonics, sweep and hits stack, so it is clamped before the
            // lookup.
            g.setColour (ramp.getColourAtPosition (juce::jlimit (0.0, 1.0, (double) v)));
            g.fillRect (Rect ((float) c * cell, (float) rIdx * cell, cell, cell));
        }
    }

    // frequency grid
    g.setColour (Colours::white.withAlpha (0.05f));
    for (int i = 1; i < 8; ++i)
        g.fillRect (Rect (0, fh * (float) i / 8.0f, fw, 1));

    // a stereo waveform laid over the top, plus a selection
    const auto sel = Rect (fw * 0.56f, fh * 0.08f, fw * 0.2f, fh * 0.84f);
    // The selection spans 56 % to 76 % of the width, with 2 px edges.
    g.setColour (Palette::accentCyan.withAlpha (0.08f));
    g.fillRect (sel);
    g.setColour (Palette::accentCyan.withAlpha (0.6f));
    g.fillRect (sel.withWidth (2));
    g.fillRect (sel.withX (sel.getRight() - 2).withWidth (2));

    for (int ch = 0; ch < 2; ++ch)
    {
        // Two channels, centred at 30 % and 66 % of the height.
        const float mid = fh * (0.3f + 0.36f * (float) ch);
        Path wf;
        const int n = 380;
        for (int i = 0; i <= n; ++i)
        {
            const float t = (float) i / (float) n;
            // |sin(5πt)|³ gives five sharp swells across the trace, on a floor of 0.3.
            const float env = 0.3f + 0.7f * std::pow (std::abs (std::sin (pi * t * 5.0f + (float) ch * 0.4f)), 3.0f);
            const float a = 70.0f * env * (0.6f + 0.4f * rng.nextFloat());
            const float x = fw * 0.3f + fw * 0.7f * t;
            // 381 bars, 1.8 px wide, from 30 % to 100 % of the width, collected into one path and
            // filled once.
            wf.addRectangle (x, mid - a, 1.8f, a * 2.0f);
        }
        g.setColour (Palette::textPrimary.withAlpha (0.32f));
        g.fillPath (wf);
    }

    readabilityVeil (g, w, h);
}

//==============================================================================

struct Picture
{
    // transparent picks an ARGB image (saved with alpha) over RGB. paint receives the picture's
    // own size.
    const char* name;
    int width, height;
    bool transparent;
    std::function<void (Graphics&, int, int)> paint;
};

std::vector<Picture> pictures()
{
    // People used by the studio pictures. The lambdas below capture them by value, so each Picture
    // holds its own copy.
    const Person blackMale   { Colour (0xFF55341Fu), HairColour::black, Colour (0xFF3D454Cu), Palette::accentCyan, Hair::fade, Top::hoodie, Phones::onHead };
    const Person blackFemale { Colour (0xFF4A2C1Bu), HairColour::black, Palette::accentOrange.darker (0.3f), Palette::accentCyan, Hair::braids, Top::tee, Phones::onHead };
    const Person producer    { Skin::tan, HairColour::darkBrown, Colour (0xFF0B5F73u), Palette::accentOrange, Hair::beanie, Top::tee, Phones::onHead };

    // Output file names, sizes and painters. The splash and the icon are the only transparent
    // pictures, and each studio picture has its own seed.
    return {
        { "ZevraSplashLogo.png", 1600, 1000, true, paintSplashLogo },
        { "ZevraAppIcon.png", 256, 256, true, paintAppIcon },
        { "zevra_community_hero_people_v1.png", 1774, 887, false, paintCommunityHero },
        { "fictional_black_male_producer_preview.png", 1200, 800, false, [=] (Graphics& g, int w, int h)
            { drawStudio (g, w, h, blackMale, { Screen::arrange, Screen::mixer, Palette::accentCyan, true, true, 0xB1A7E }); } },
        { "fictional_black_female_producer_preview.png", 1200, 800, false, [=] (Graphics& g, int w, int h)
            { drawStudio (g, w, h, blackFemale, { Screen::pianoRoll, Screen::eq, Palette::accentOrange, true, false, 0xF3A1E }); } },
        { "fictional_producer_preview.png", 1200, 800, false, [=] (Graphics& g, int w, int h)
            { drawStudio (g, w, h, producer, { Screen::eq, Screen::arrange, Palette::accentCyan, false, true, 0x9E4E }); } },
        { "drums_bg.png", 1536, 1024, false, paintDrums },
        { "bass_bg.png", 1536, 1024, false, paintBass },
        { "keys_bg.png", 1536, 1024, false, paintKeys },
        { "guitar_bg.png", 1536, 1024, false, paintGuitar },
        { "synth_bg.png", 1536, 1024, false, paintSynth },
        { "sound_designer_bg.png", 1536, 1024, false, paintSoundDesigner },
    };
}

// Every row is stored unfiltered. The hub decodes ten of these pictures before its first
// window: undoing the default adaptive filters (mostly Paeth on this flat artwork) took more than
// half of that time, while leaving them out makes the files only a few per cent larger.
// The pixels are those JUCE's own PNG writer stores: straight (not premultiplied) RGBA or RGB.
bool encodePng (const juce::Image& image, juce::MemoryBlock& encoded)
{
    const auto width = image.getWidth(), height = image.getHeight();
    const bool alpha = image.hasAlphaChannel();

    // Set up before libpng's error handler, which leaves this frame by longjmp.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Four bytes per pixel always fits, even when only RGB is written.
    std::vector<png_byte> row ((size_t) width * 4);

    // With no custom handlers, libpng's default error handling jumps back to the setjmp point
    // below.
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A null info covers both allocation failures, and both structs are released before returning
    // false.
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;

    if (info == nullptr)
    {
        png_destroy_write_struct (&png, nullptr);
        return false;
    }

    // setjmp returns nonzero when libpng jumps back after an error. Anything already appended to
    // encoded stays there, but the false result keeps writePng from saving it.
    if (setjmp (png_jmpbuf (png)))
    {
        png_destroy_write_struct (&png, &info);
        return false;
    }

    // Every chunk libpng emits is appended to the MemoryBlock passed as the I/O pointer. No flush
    // callback is needed for memory.
    png_set_write_fn (png, &encoded,
                      [] (png_structp p, png_bytep data, png_size_t length)
                      { static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, length); },
                      nullptr);

    // 8 bits per channel, with RGBA for images that have alpha and RGB otherwise, to match the
    // bytes written per pixel below.
    png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // zlib's highest level, trading encode time for smaller files.
    png_set_compression_level (png, 9);
    png_write_info (png, info);

    for (int y = 0; y < height; ++y)
    {
        auto* out = row.data();

        for (int x = 0; x < width; ++x)
        {
            // R, G, B and then A is the byte order PNG expects for these colour types.
            auto colour = pixels.getPixelColour (x, y);   // un-premultiplied, as JUCE stores PNGs
            *out++ = colour.getRed();
            *out++ = colour.getGreen();
            *out++ = colour.getBlue();

            if (alpha)
                *out++ = colour.getAlpha();
        }

        // One row at a time through the reused buffer, so memory does not grow with the picture's
        // height.
        png_write_row (png, row.data());
    }

    // Writes the trailing chunks that finish the file before the structs are freed.
    png_write_end (png, info);
    png_destroy_write_struct (&png, &info);
    return true;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // Encoding happens fully in memory, and && skips the write when it fails, so a failed encode
    // leaves any existing file untouched.
    juce::MemoryBlock encoded;

    // Replace rather than overwrite in place: a shorter PNG must not keep a stale tail.
    return encodePng (image, encoded) && file.replaceWithData (encoded.getData(), encoded.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    // Without an output folder, the program exits with code 2 after printing usage.
    if (argc < 2)
    {
        std::cerr << "usage: zevra-artwork <output folder>\n";
        return 2;
    }

    // The typeface cache behind the text is one of JUCE's DeletedAtShutdown singletons; the GUI
    // initialiser sets up the message thread they expect and tears them down again on exit.
    juce::ScopedJuceInitialiser_GUI juceGui;

    // A relative folder resolves against the working directory. The argument is read as UTF-8.
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // JUCE's createDirectory also succeeds when the folder already exists, so reruns over
    // resources/images work.
    if (! outDir.createDirectory())
    {
        std::cerr << "cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    // Pictures are rendered and written one at a time. A failed write is counted and the rest
    // still go out.
    for (auto& pic : pictures())
    {
        // The cleared image starts fully transparent (ARGB) or black (RGB). The software image
        // type keeps the pixels in memory, where BitmapData can read them back.
        juce::Image image (pic.transparent ? juce::Image::ARGB : juce::Image::RGB, pic.width, pic.height, true,
                           juce::SoftwareImageType());
        {
            // The Graphics lives only inside this block, so drawing is finished before the image
            // is read for encoding.
            Graphics g (image);
            pic.paint (g, pic.width, pic.height);
        }

        const auto file = outDir.getChildFile (pic.name);
        if (writePng (image, file))
        {
            // Prints the size of the file on disk after the write.
            std::cout << pic.name << "  " << pic.width << "x" << pic.height << "  "
                      << file.getSize() << " bytes\n";
        }
        else
        {
            std::cerr << "failed to write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }

    // Exits 1 if any picture failed, 0 otherwise.
    return failures == 0 ? 0 : 1;
}
