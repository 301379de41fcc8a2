#include "platform/HubTypefaces.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

namespace
{
    /** (left glyph, right glyph) for every pair named by the horizontal format-0 subtables of a
        TrueType 'kern' table (the only kind FreeType reads kerning from here), sorted, each once.
        The values themselves are asked of FreeType, so this only has to name every pair FreeType
        could answer for: a superset is harmless. Flat and sorted: a font names thousands. */
    using GlyphPairs = std::vector<std::pair<FT_UInt, FT_UInt>>;

    unsigned readU16 (const std::vector<FT_Byte>& table, size_t at)
    {
        return (unsigned) ((table[at] << 8) | table[at + 1]);
    }

    /** False when the table is not one this reader understands; the caller then asks FreeType
        about every character, as the framework does. */
    bool readKerningPartners (FT_Face face, GlyphPairs& partners)
    {
        FT_ULong length = 0;

        if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
            return false;

        std::vector<FT_Byte> table (length);

        if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, table.data(), &length) != 0)
            return false;

        // The Windows layout: version 0, a table count, then the subtables one after the other.
        if (readU16 (table, 0) != 0)
            return false;

        const auto numTables = readU16 (table, 2);
        size_t at = 4;

        for (unsigned n = 0; n < numTables && at + 6 <= table.size(); ++n)
        {
            const auto subtableLength = readU16 (table, at + 2);
            const auto coverage = readU16 (table, at + 4);

            // FreeType stops at a subtable too short to hold pairs; so does this.
            if (subtableLength <= 6 + 8)
                break;

            const auto isFormat0 = (coverage >> 8) == 0;
            const auto isHorizontal = (coverage & 3u) == 1u;

            if (isFormat0 && isHorizontal && at + 14 <= table.size())
            {
                // The pair count, bounded by the table's end rather than by the subtable's length
                // (a 16-bit field that large tables overflow): more pairs than FreeType reads is
                // harmless, fewer would not be.
                const auto declaredPairs = readU16 (table, at + 6);
                const auto firstPair = at + 14;
                const auto pairsInTable = (table.size() - firstPair) / 6;
                const auto numPairs = juce::jmin ((size_t) declaredPairs, pairsInTable);

                for (size_t i = 0; i < numPairs; ++i)
                {
                    const auto pair = firstPair + i * 6;
                    partners.emplace_back ((FT_UInt) readU16 (table, pair), (FT_UInt) readU16 (table, pair + 2));
                }
            }

            at += subtableLength;
        }

        std::sort (partners.begin(), partners.end());
        partners.erase (std::unique (partners.begin(), partners.end()), partners.end());
        return true;
    }

    //==============================================================================
    /** The framework's FreeType typeface, less its per-glyph walk over the whole character map:
        the same face, character map, glyph outlines (unscaled, unhinted, converted the same way),
        advances and kerning pairs. */
    class QuickKerningTypeface final : public juce::CustomTypeface
    {
    public:
        /** Null unless `file` holds a scalable face whose family is exactly `family` and whose
            style is `style` (ignoring case), as the framework matches them. */
        static juce::Typeface::Ptr open (const char* file, const juce::String& family, const juce::String& style)
        {
            juce::ReferenceCountedObjectPtr<QuickKerningTypeface> typeface (new QuickKerningTypeface());
            return typeface->openFace (file, family, style) ? typeface.get() : nullptr;
        }

        ~QuickKerningTypeface() override
        {
            if (face != nullptr)
                FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

    protected:
        bool loadGlyphIfPossible (juce::juce_wchar character) override
        {
            const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

            if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                 || face->glyph->format != ft_glyph_format_outline)
                return false;

            const auto scale = 1.0f / (float) (face->ascender - face->descender);
            juce::Path shape;

            if (! convertOutline (shape, face->glyph->outline, scale))
                return false;

            addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

            if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
                addKerning (character, glyphIndex);

            return true;
        }

    private:
        QuickKerningTypeface() = default;

        bool openFace (const char* file, const juce::String& family, const juce::String& style)
        {
            if (FT_Init_FreeType (&library) != 0)
            {
                library = nullptr;
                return false;
            }

            FT_Long numFaces = 1;

            for (FT_Long index = 0; index < numFaces; ++index)
            {
                if (FT_New_Face (library, file, index, &face) != 0)
                {
                    face = nullptr;
                    return false;
                }

                numFaces = face->num_faces;

                if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0
                     && juce::String (face->family_name) == family
                     && juce::String (face->style_name).equalsIgnoreCase (style))
                    break;

                FT_Done_Face (face);
                face = nullptr;
            }

            if (face == nullptr)
                return false;

            if (FT_Select_Charmap (face, ft_encoding_unicode) != 0 && face->num_charmaps > 0)
                FT_Set_Charmap (face, face->charmaps[0]);

            setCharacteristics (family, style, (float) face->ascender / (float) (face->ascender - face->descender), L' ');
            indexCharacters();

            if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
                kerningIndexed = readKerningPartners (face, partners);

            return true;
        }

        /** Every (glyph, character) of the character map, sorted by glyph: the characters a
            kerning pair with a right-hand glyph is added for. */
        void indexCharacters()
        {
            FT_UInt glyph = 0;
            auto character = FT_Get_First_Char (face, &glyph);

            while (glyph != 0)
            {
                charactersOfGlyph.emplace_back (glyph, (juce::juce_wchar) character);
                character = FT_Get_Next_Char (face, character, &glyph);
            }

            std::sort (charactersOfGlyph.begin(), charactersOfGlyph.end());
        }

        /** The entries of a sorted pair list whose first member is `key`. */
        template <typename Pairs>
        static auto entriesOf (const Pairs& pairs, FT_UInt key)
        {
            return std::equal_range (pairs.begin(), pairs.end(), key, Before<typename Pairs::value_type>());
        }

        template <typename Pair>
        struct Before
        {
            bool operator() (const Pair& p, FT_UInt key) const noexcept { return p.first < key; }
            bool operator() (FT_UInt key, const Pair& p) const noexcept { return key < p.first; }
        };

        void addKerning (juce::juce_wchar character, FT_UInt glyphIndex)
        {
            const auto height = (float) (face->ascender - face->descender);

            auto addPairsWith = [&] (FT_UInt rightGlyph)
            {
                FT_Vector kerning;

                if (FT_Get_Kerning (face, glyphIndex, rightGlyph, ft_kerning_unscaled, &kerning) != 0 || kerning.x == 0)
                    return;

                const auto [first, last] = entriesOf (charactersOfGlyph, rightGlyph);

                for (auto entry = first; entry != last; ++entry)
                    addKerningPair (character, entry->second, (float) kerning.x / height);
            };

            if (! kerningIndexed)
            {
                for (size_t i = 0; i < charactersOfGlyph.size(); ++i)
                    if (i == 0 || charactersOfGlyph[i].first != charactersOfGlyph[i - 1].first)
                        addPairsWith (charactersOfGlyph[i].first);

                return;
            }

            // Each right glyph once (the list holds each pair once): FreeType already sums or
            // overrides across subtables.
            const auto [first, last] = entriesOf (partners, glyphIndex);

            for (auto pair = first; pair != last; ++pair)
                addPairsWith (pair->second);
        }

        /** The outline as a path, converted point by point as the framework does: on-curve
            points joined by lines, conic control points by quadratic curves (with the implied
            midpoints between two of them), cubic pairs by cubic curves. */
        static bool convertOutline (juce::Path& path, const FT_Outline& outline, float scale)
        {
            const auto point = [&] (int i) { return juce::Point<float> (scale * (float) outline.points[i].x,
                                                                        -scale * (float) outline.points[i].y); };
            const auto tag = [&] (int i) { return FT_CURVE_TAG (outline.tags[i]); };

            for (int c = 0; c < outline.n_contours; ++c)
            {
                const int start = c == 0 ? 0 : outline.contours[c - 1] + 1;
                const int end = outline.contours[c];

                for (int p = start; p <= end; ++p)
                {
                    const auto here = point (p);

                    if (p == start)
                    {
                        if (tag (p) == FT_Curve_Tag_Conic)
                        {
                            auto last = point (end);

                            if (tag (end) != FT_Curve_Tag_On)
                                last = (here + last) * 0.5f;

                            path.startNewSubPath (last);
                        }
                        else
                        {
                            path.startNewSubPath (here);
                        }
                    }

                    if (tag (p) == FT_Curve_Tag_On)
                    {
                        if (p != start)
                            path.lineTo (here);
                    }
                    else if (tag (p) == FT_Curve_Tag_Conic)
                    {
                        const int next = p == end ? start : p + 1;
                        auto to = point (next);

                        if (tag (next) == FT_Curve_Tag_Conic)
                            to = (here + to) * 0.5f;
                        else
                            ++p;

                        path.quadraticTo (here, to);
                    }
                    else if (tag (p) == FT_Curve_Tag_Cubic)
                    {
                        const int next1 = p + 1;
                        const int next2 = p == end - 1 ? start : p + 2;

                        if (p >= end || tag (next1) != FT_Curve_Tag_Cubic || tag (next2) != FT_Curve_Tag_On)
                            return false;

                        path.cubicTo (here, point (next1), point (next2));
                        p += 2;
                    }
                }

                path.closeSubPath();
            }

            return true;
        }

        FT_Library library = nullptr;
        FT_Face face = nullptr;
        std::vector<std::pair<FT_UInt, juce::juce_wchar>> charactersOfGlyph;   // sorted by glyph
        GlyphPairs partners;
        bool kerningIndexed = false;
    };
}

//==============================================================================
struct HubTypefaces::Impl
{
    Impl() : loader ([this] { load(); }) {}

    ~Impl()
    {
        loader.join();

        if (config != nullptr)
            FcConfigDestroy (config);
    }

    // Loader thread: reads the font configuration and its caches.
    void load()
    {
        config = FcInitLoadConfigAndFonts();
        ready.store (true, std::memory_order_release);
    }

    /** The file fontconfig holds for exactly this family and style, or empty. */
    juce::String findFile (const juce::String& family, const juce::String& style) const
    {
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, (const FcChar8*) family.toRawUTF8());
        FcPatternAddString (pattern, FC_STYLE, (const FcChar8*) style.toRawUTF8());
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute (config, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        FcResult result = FcResultNoMatch;
        auto* match = FcFontMatch (config, pattern, &result);
        juce::String file;
        FcChar8* path = nullptr;

        if (match != nullptr && FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
            file = juce::String::fromUTF8 ((const char*) path);

        if (match != nullptr)
            FcPatternDestroy (match);

        FcPatternDestroy (pattern);
        return file;
    }

    std::atomic<bool> ready { false };
    FcConfig* config = nullptr;   // written by the loader before `ready`, read only after it
    std::thread loader;
};

HubTypefaces::HubTypefaces() : impl (std::make_unique<Impl>()) {}
HubTypefaces::~HubTypefaces() = default;

bool HubTypefaces::isReady() const
{
    return impl->ready.load (std::memory_order_acquire);
}

juce::Typeface::Ptr HubTypefaces::findEquivalent (const juce::Typeface& frameworkTypeface)
{
    if (! isReady() || impl->config == nullptr)
        return nullptr;

    const auto file = impl->findFile (frameworkTypeface.getName(), frameworkTypeface.getStyle());

    if (file.isEmpty())
        return nullptr;

    // The framework's typeface carries the family and style of the face it matched; a file that
    // does not hold exactly that face is not used, nor is one whose proportions differ.
    auto typeface = QuickKerningTypeface::open (file.toRawUTF8(), frameworkTypeface.getName(), frameworkTypeface.getStyle());

    if (typeface == nullptr || std::abs (typeface->getAscent() - frameworkTypeface.getAscent()) > 1.0e-6f)
        return nullptr;

    return typeface;
}
