#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/**
    Typefaces that draw exactly like the framework's own but load their glyphs quicker.

    On Linux the framework's FreeType typeface, for every glyph it loads, asks FreeType for the
    kerning between that glyph and every character of the font's character map (thousands of
    calls per glyph). The hub's first frame loads a few hundred glyphs in two styles that way,
    which took about 35 of the 90 ms from exec to the first frame. The typeface made here reads
    the font's kerning table once and asks FreeType only about the pairs the table names, so it
    holds the same outlines, advances and kerning pairs as the framework's, found in a fraction of
    the time. On Windows the framework's typefaces have no such cost and nothing is replaced.

    Finding the font file needs the system's font configuration, which is loaded on a thread of
    this object's own as soon as it is made (a few milliseconds); until it is ready, and for any
    face it cannot match exactly, findEquivalent answers null and the framework's typeface is
    used. The destructor waits for that thread (bounded by the configuration's loading).

    Make and destroy it on the message thread; findEquivalent may be called on any thread (the
    framework asks for a typeface on whichever thread first draws with a font). The typefaces it
    returns are self-contained: they may outlive it, and like the framework's they are used by
    whichever thread draws text.
*/
class HubTypefaces
{
public:
    HubTypefaces();
    ~HubTypefaces();

    /** A typeface with the family, style, glyphs, advances and kerning of `frameworkTypeface`
        (a typeface the framework made for a system font), or null where the framework's own
        should be used. */
    juce::Typeface::Ptr findEquivalent (const juce::Typeface& frameworkTypeface);

    /** True once the font configuration has been loaded (or has failed to load). */
    bool isReady() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HubTypefaces)
};
