/*
 * Pins down the rules of ManifestService::parseManifest, which turns manifest JSON text into a
 * vector of Product. Helpers build product objects and whole manifests as text, so each case
 * states only what differs from a valid one. Tables pair a description and a text with the
 * expected identity list as rendered by ids(). Faults in the manifest as a whole, such as a bad
 * version, wrong shapes, unparsable or too deeply nested text, and clashing or unsafe identities,
 * give an empty list, while single unusable elements are dropped and the rest kept in order.
 * Further tests fix field handling, the size fallback, duplicate platform keys and the embedded
 * fallback manifest's content and layout.
 */
#include <gtest/gtest.h>

#include "catalogue/ManifestService.h"

#include <BinaryData.h>

namespace
{
    /** A product object with the given identity and extra members (raw JSON, may be empty). */
    juce::String productJson (const juce::String& id, const juce::String& extra = {})
    {
        // Quotes the identity, names the product "Name <id>" and sets version 1.0.0, so each
        // element built here passes the per-element checks unless its id or extra members break
        // them. extra is appended as raw member text before the closing brace.
        auto text = "{\"id\": " + id.quoted() + ", \"name\": \"Name " + id + "\", \"version\": \"1.0.0\"";

        if (extra.isNotEmpty())
            text << ", " << extra;

        return text + "}";
    }

    // version is inserted unquoted, which lets cases pass a number, quoted text or 1.9 as the
    // manifestVersion.
    juce::String manifest (const juce::StringArray& elements, const juce::String& version = "1")
    {
        return "{\"manifestVersion\": " + version + ", \"products\": [" + elements.joinIntoString (", ") + "]}";
    }

    // Renders the identities in order as one string: ids c, a, b give "[c, a, b]" and no products
    // give "[]". One comparison therefore checks count, content and order together.
    juce::String ids (const std::vector<Product>& products)
    {
        juce::StringArray names;

        for (const auto& p : products)
            names.add (p.id);

        return "[" + names.joinIntoString (", ") + "]";
    }

    struct ParseCase
    {
        const char* what;
        juce::String text;
        const char* expectedIds; // "[]" for the empty list
    };
}

TEST (ManifestParser, WholeManifestRulesTable)
{
    const auto good = productJson ("good");

    // A fault in the manifest as a whole yields no products. manifestVersion is accepted when it
    // converts to 1, so the text "1" and 1.9 (truncated) pass, while 0, 2, "2" and a missing value
    // fail. In the truncated case, dropping the last three characters, }]}, leaves JSON that
    // cannot be parsed.
    const ParseCase cases[] = {
        { "a plain valid manifest",                  manifest ({ good }),                      "[good]" },
        { "manifestVersion 2",                       manifest ({ good }, "2"),                 "[]" },
        { "manifestVersion 0",                       manifest ({ good }, "0"),                 "[]" },
        { "manifestVersion missing",                 "{\"products\": [" + good + "]}",         "[]" },
        { "manifestVersion as the text \"1\"",       manifest ({ good }, "\"1\""),             "[good]" },
        { "manifestVersion 1.9 truncates to 1",      manifest ({ good }, "1.9"),               "[good]" },
        { "manifestVersion as the text \"2\"",       manifest ({ good }, "\"2\""),             "[]" },
        { "not JSON at all",                         "this is not a manifest",                 "[]" },
        { "empty text",                              "",                                       "[]" },
        { "top level is an array",                   "[" + manifest ({ good }) + "]",          "[]" },
        { "top level is a number",                   "1",                                      "[]" },
        { "products missing",                        "{\"manifestVersion\": 1}",               "[]" },
        { "products is an object",                   "{\"manifestVersion\": 1, \"products\": {\"a\": " + good + "}}", "[]" },
        { "products is a string",                    "{\"manifestVersion\": 1, \"products\": \"good\"}", "[]" },
        { "products empty",                          manifest ({}),                            "[]" },
        { "truncated text",                          manifest ({ good }).dropLastCharacters (3), "[]" },
        { "order of the array is kept",              manifest ({ productJson ("c"), productJson ("a"), productJson ("b") }), "[c, a, b]" },
    };

    // Each failure message prints the case description and its exact text.
    for (const auto& c : cases)
        EXPECT_EQ (ids (ManifestService::parseManifest (c.text)), juce::String (c.expectedIds))
            << c.what << "\n  text: " << c.text;
}

TEST (ManifestParser, IdentityRulesRejectTheWholeManifest)
{
    // One bad identity anywhere empties the whole list, even when it follows valid elements.
    // Identities are compared without regard to case, and device names such as con are rejected
    // even with an extension or in capitals. Identities containing .. or a slash, and empty,
    // missing, 65-character or non-ASCII identities, are refused. Elements dropped for a missing
    // name or version still have their identity checked and claimed, so a later DUP or dup clashes
    // with them. A numeric id is kept as its text, 42.
    const ParseCase cases[] = {
        { "identities differing only in case",       manifest ({ productJson ("Zevra-DAW"), productJson ("zevra-daw") }), "[]" },
        { "a reserved device name after valid ones", manifest ({ productJson ("a"), productJson ("b"), productJson ("con") }), "[]" },
        { "a reserved name in capitals",             manifest ({ productJson ("a"), productJson ("CON.zip") }), "[]" },
        { "an identity with '..'",                   manifest ({ productJson ("a"), productJson ("a..b") }), "[]" },
        { "an identity that climbs out",             manifest ({ productJson ("../etc") }), "[]" },
        { "an identity with a slash",                manifest ({ productJson ("a/b") }), "[]" },
        { "a missing identity",                      manifest ({ productJson ("a"), "{\"name\": \"N\", \"version\": \"1\"}" }), "[]" },
        { "an empty identity",                       manifest ({ productJson ("") }), "[]" },
        { "an identity of 65 characters",            manifest ({ productJson (juce::String::repeatedString ("a", 65)) }), "[]" },
        { "a non-ASCII identity",                    manifest ({ productJson (juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9"))) }), "[]" },
        { "a bad identity on an element without name", manifest ({ productJson ("a"), "{\"id\": \"con\"}" }), "[]" },
        { "a skipped element still claims its identity",
          manifest ({ "{\"id\": \"dup\", \"name\": \"No version\"}", productJson ("DUP") }), "[]" },
        { "a skipped element without name still claims its identity",
          manifest ({ "{\"id\": \"Dup\", \"version\": \"1\"}", productJson ("dup") }), "[]" },
        { "the same identity twice, same case",      manifest ({ productJson ("x"), productJson ("x") }), "[]" },
        { "distinct identities pass",                manifest ({ productJson ("x"), productJson ("x.y"), productJson ("x_y") }), "[x, x.y, x_y]" },
        { "a numeric identity is read as its text",  manifest ({ "{\"id\": 42, \"name\": \"N\", \"version\": \"1\"}" }), "[42]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ids (ManifestService::parseManifest (c.text)), juce::String (c.expectedIds))
            << c.what << "\n  text: " << c.text;
}

TEST (ManifestParser, UnusableElementsAreDroppedAndTheRestKept)
{
    // Unlike an identity fault, an element that is not an object, or that lacks a non-empty
    // version or a name, is only dropped. The elements around it survive in order, and a manifest
    // made only of such elements gives the empty list.
    const ParseCase cases[] = {
        { "a number element",       manifest ({ productJson ("a"), "12", productJson ("b") }), "[a, b]" },
        { "a string element",       manifest ({ "\"zevra-daw\"", productJson ("b") }), "[b]" },
        { "an array element",       manifest ({ "[" + productJson ("x") + "]", productJson ("b") }), "[b]" },
        { "a null element",         manifest ({ "null", productJson ("b") }), "[b]" },
        { "no version",             manifest ({ "{\"id\": \"a\", \"name\": \"N\"}", productJson ("b") }), "[b]" },
        { "empty version",          manifest ({ "{\"id\": \"a\", \"name\": \"N\", \"version\": \"\"}", productJson ("b") }), "[b]" },
        { "no name",                manifest ({ "{\"id\": \"a\", \"version\": \"1\"}", productJson ("b") }), "[b]" },
        { "only unusable elements", manifest ({ "1", "{\"id\": \"a\", \"name\": \"N\"}" }), "[]" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ids (ManifestService::parseManifest (c.text)), juce::String (c.expectedIds))
            << c.what << "\n  text: " << c.text;
}

TEST (ManifestParser, FieldsAreTakenAsGiven)
{
    // A single product mixing kept and skipped platform entries; the JSON escape in the
    // description becomes a real line break.
    const auto text = manifest ({
        "{\"id\": \"Pad-Synth\", \"name\": \" Pad Synth \", \"vendor\": \"ZEVRA\", \"version\": \"2.0.1\","
        " \"description\": \"Line one\\nline two\", \"category\": \"Instrument\", \"releaseDate\": \"2026-01-02\","
        " \"sizeBytes\": 7,"
        " \"platforms\": {"
        "   \"win\": {\"url\": \"  https://example.test/a.zip \", \"sha256\": \"ABCDEF0123\", \"sizeBytes\": 5000},"
        "   \"Win\": {\"url\": \"https://example.test/b.zip\"},"
        "   \"mac\": {\"url\": \"https://example.test/a.dmg\", \"sha256\": \"AbCd\", \"sizeBytes\": \"123\"},"
        "   \"linux\": \"not an object\","
        "   \"arm\": [1, 2]"
        " }}"
    });

    const auto products = ManifestService::parseManifest (text);
    ASSERT_EQ (products.size(), 1u) << text;

    const auto& p = products[0];
    EXPECT_EQ (p.id, "Pad-Synth");
    EXPECT_EQ (p.name, " Pad Synth ") << "text fields are not trimmed";
    EXPECT_EQ (p.vendor, "ZEVRA");
    EXPECT_EQ (p.version, "2.0.1");
    EXPECT_EQ (p.description, "Line one\nline two");
    EXPECT_EQ (p.category, "Instrument");
    EXPECT_EQ (p.releaseDate, "2026-01-02");
    // 7 stays because only a missing or non-positive product size falls back to the win asset, as
    // the next test traces.
    EXPECT_EQ (p.sizeBytes, 7) << "a product size of 7 is kept even though the win asset says 5000";
    EXPECT_FALSE (p.image.isValid());

    // Platform keys are case-sensitive, so win and Win are two entries. Values that are not
    // objects are skipped rather than failing the product.
    ASSERT_EQ (p.platforms.size(), 3u) << "win, Win and mac; a non-object and an array are skipped";
    ASSERT_NE (p.findAsset ("win"), nullptr);
    ASSERT_NE (p.findAsset ("Win"), nullptr);
    ASSERT_NE (p.findAsset ("mac"), nullptr);
    EXPECT_EQ (p.findAsset ("linux"), nullptr);
    EXPECT_EQ (p.findAsset ("arm"), nullptr);

    const auto& win = *p.findAsset ("win");
    EXPECT_EQ (win.url, "  https://example.test/a.zip ") << "the address keeps its blanks";
    // A ten-character digest is accepted, and only its case changes.
    EXPECT_EQ (win.sha256, "abcdef0123") << "digests are stored in lower case";
    EXPECT_EQ (win.sizeBytes, 5000);

    const auto& otherWin = *p.findAsset ("Win");
    EXPECT_EQ (otherWin.url, "https://example.test/b.zip");
    // Asset members that are missing default to an empty digest and size 0.
    EXPECT_EQ (otherWin.sha256, "");
    EXPECT_EQ (otherWin.sizeBytes, 0);

    EXPECT_EQ (p.findAsset ("mac")->sha256, "abcd");
    EXPECT_EQ (p.findAsset ("mac")->sizeBytes, 123) << "a numeric text is read as a number";
}

TEST (ManifestParser, ProductSizeFallsBackToTheWinAsset)
{
    struct SizeCase { const char* what; const char* extra; juce::int64 expected; };

    // A product size above zero is kept. A missing, zero or negative size takes the size of the
    // asset under the exact key win, whatever that size is, so -4 becomes -9. Without such an
    // asset these cases end at 0. Sizes are 64-bit, numeric text is converted, and 3.9 truncates
    // to 3.
    const SizeCase cases[] = {
        { "no size, win asset 5000",         "\"platforms\": {\"win\": {\"sizeBytes\": 5000}}", 5000 },
        { "size 7 is kept",                  "\"sizeBytes\": 7, \"platforms\": {\"win\": {\"sizeBytes\": 5000}}", 7 },
        { "size 0 without win asset",        "\"sizeBytes\": 0, \"platforms\": {\"mac\": {\"sizeBytes\": 9}}", 0 },
        { "size 0, win asset 5000",          "\"sizeBytes\": 0, \"platforms\": {\"win\": {\"sizeBytes\": 5000}}", 5000 },
        { "negative size, win asset",        "\"sizeBytes\": -4, \"platforms\": {\"win\": {\"sizeBytes\": 5000}}", 5000 },
        { "negative size, negative win",     "\"sizeBytes\": -4, \"platforms\": {\"win\": {\"sizeBytes\": -9}}", -9 },
        { "no size, win asset without size", "\"platforms\": {\"win\": {\"url\": \"x\"}}", 0 },
        { "only a Win (capital) asset",      "\"platforms\": {\"Win\": {\"sizeBytes\": 5000}}", 0 },
        { "size as numeric text",            "\"sizeBytes\": \"12\"", 12 },
        { "size beyond 32 bits",             "\"sizeBytes\": 6000000000", 6000000000LL },
        { "size 3.9 truncates",              "\"sizeBytes\": 3.9", 3 },
        { "platforms not an object",         "\"platforms\": [ {\"sizeBytes\": 5000} ]", 0 },
    };

    for (const auto& c : cases)
    {
        // Each extra is wrapped in one product with id p, so every case must still parse to
        // exactly one product.
        const auto text = manifest ({ productJson ("p", c.extra) });
        const auto products = ManifestService::parseManifest (text);

        ASSERT_EQ (products.size(), 1u) << c.what << "\n  text: " << text;
        EXPECT_EQ (products[0].sizeBytes, c.expected) << c.what;
    }
}

TEST (ManifestParser, LaterDuplicatePlatformKeyReplacesTheEarlier)
{
    // The JSON object repeats the key win. The later value replaces the earlier one, leaving a
    // single platform entry.
    const auto text = manifest ({ productJson ("p", "\"platforms\": {\"win\": {\"url\": \"first\"}, \"win\": {\"url\": \"second\"}}") });
    const auto products = ManifestService::parseManifest (text);

    ASSERT_EQ (products.size(), 1u);
    ASSERT_EQ (products[0].platforms.size(), 1u);
    EXPECT_EQ (products[0].findAsset ("win")->url, "second");
}

TEST (ManifestParser, HostileNestingIsRefusedWithoutCrashing)
{
    // 200000 nested arrays must be refused without crashing and give no products.
    const auto deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    EXPECT_TRUE (ManifestService::parseManifest (deep).empty());

    const auto deepInside = "{\"manifestVersion\": 1, \"products\": [" + productJson ("a") + ", "
                          + juce::String::repeatedString ("{\"x\":", 100000) + "1"
                          + juce::String::repeatedString ("}", 100000) + "]}";
    // 100000 nested objects inside one element reject the whole manifest, not just that element,
    // because the valid product a is lost too.
    EXPECT_TRUE (ManifestService::parseManifest (deepInside).empty());

    // Brackets inside strings do not count as nesting.
    const auto bracketsInText = manifest ({ productJson ("a", "\"description\": \"" + juce::String::repeatedString ("[{", 1000) + "\"") });
    // The description carries 1000 copies of [{, 2000 characters in all, and product a still
    // parses.
    EXPECT_EQ (ids (ManifestService::parseManifest (bracketsInText)), "[a]");
}

TEST (ManifestParser, EmbeddedFallbackParsesToTheFlagship)
{
    // The embedded text must parse to one product with mac and win assets. Its size of 189940476
    // equals the win asset's size because the product declares no size of its own, as the layout
    // test checks.
    const auto products = ManifestService::parseManifest (ManifestService::getEmbeddedManifestText());

    ASSERT_EQ (products.size(), 1u);
    const auto& p = products[0];
    EXPECT_EQ (p.id, "zevra-daw");
    EXPECT_EQ (p.name, "ZEVRA DAW");
    EXPECT_EQ (p.vendor, "ZEVRA DAW");
    EXPECT_EQ (p.version, "1.0.2");
    EXPECT_EQ (p.category, "DAW");
    EXPECT_EQ (p.releaseDate, "2026-07-16");
    EXPECT_TRUE (p.description.startsWith ("Professional audio workstation for music production and sound design."));
    EXPECT_EQ (p.sizeBytes, 189940476);
    ASSERT_EQ (p.platforms.size(), 2u);

    const auto* mac = p.findAsset ("mac");
    const auto* win = p.findAsset ("win");
    ASSERT_NE (mac, nullptr);
    ASSERT_NE (win, nullptr);
    EXPECT_EQ (mac->sizeBytes, 237739163);
    EXPECT_EQ (win->sizeBytes, 189940476);
    EXPECT_TRUE (win->url.startsWith ("https://")) << win->url;
    EXPECT_TRUE (win->url.endsWith ("/downloads/ZEVRA-DAW-1.0.2-win-x64.zip")) << win->url;
    EXPECT_TRUE (mac->url.endsWith ("/downloads/ZEVRA-DAW-1.0.2-mac-universal.dmg")) << mac->url;
    // Both download addresses must share one host.
    EXPECT_EQ (juce::URL (win->url).getDomain(), juce::URL (mac->url).getDomain());

    // Each digest must be 64 lowercase hex characters, the length of a SHA-256 digest written in
    // hex.
    for (const auto* asset : { mac, win })
    {
        EXPECT_EQ (asset->sha256.length(), 64) << asset->sha256;
        EXPECT_TRUE (asset->sha256.containsOnly ("0123456789abcdef")) << asset->sha256;
    }
}

TEST (ManifestParser, EmbeddedFallbackKeepsItsLayout)
{
    const auto text = ManifestService::getEmbeddedManifestText();

    // Keys in the documented order, "mac" before "win", two-blank indentation.
    const char* const keysInOrder[] = { "\"manifestVersion\"", "\"products\"", "\"id\"", "\"name\"", "\"vendor\"",
                                        "\"version\"", "\"description\"", "\"category\"", "\"releaseDate\"",
                                        "\"platforms\"", "\"mac\"", "\"win\"" };
    // indexOf returns -1 for an absent key, which fails the comparison against any earlier
    // position or the start value -1, so a missing key is reported as out of order.
    int last = -1;

    for (const auto* key : keysInOrder)
    {
        const auto at = text.indexOf (key);
        EXPECT_GT (at, last) << key << " is out of order";
        last = at;
    }

    // The text between "releaseDate" and "platforms" is the tail of the product's own members, so
    // sizeBytes must not appear there, only inside the assets.
    const auto productHead = text.fromFirstOccurrenceOf ("\"releaseDate\"", false, false).upToFirstOccurrenceOf ("\"platforms\"", false, false);
    EXPECT_FALSE (productHead.contains ("sizeBytes")) << "the product has no size of its own";
    // The text must begin with the brace, a newline, two blanks and manifestVersion 1. A first
    // character of 0xfeff would be a byte-order mark.
    EXPECT_TRUE (text.startsWith ("{\n  \"manifestVersion\": 1,")) << text.substring (0, 40);
    EXPECT_FALSE (text.contains ("\t"));
    EXPECT_FALSE (text.startsWithChar ((juce::juce_wchar) 0xfeff)) << "no byte-order mark";
}
