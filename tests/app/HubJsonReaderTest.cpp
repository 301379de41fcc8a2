/*
 * Exercises HubJsonReader's guard on text from outside and its parsing on top of the framework's
 * JSON parser. Text must be well-formed UTF-8 with no NUL byte. Nesting may reach 64 levels,
 * integer parts at most 18 digits, and exponents are bounded. A minus must be followed by a digit,
 * and brackets inside strings of either quote style do not count. Anything the guard refuses
 * parses to void, while readable text parses exactly as juce::JSON::parse would. The file also
 * covers conversion of vars to integers with range checks and reading whole files. The helpers
 * hand over a pointer and an explicit size, so embedded NUL bytes reach the reader.
 */
#include "app/HubJsonReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <string>

namespace
{
    // Builds the string byte by byte, so 0 and values above 0x7f survive where a string literal
    // would stop at a NUL.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;

        for (auto v : values)
            s.push_back ((char) v);

        return s;
    }

    std::string repeated (const std::string& s, int times)
    {
        std::string out;
        // Reserves the final size, s.size() times times, before appending.
        out.reserve (s.size() * (size_t) times);

        for (int i = 0; i < times; ++i)
            out += s;

        return out;
    }

    // Both wrappers pass the size explicitly and never rely on a terminator.
    bool readable (const std::string& s)  { return HubJsonReader::isReadable (s.data(), s.size()); }
    juce::var parse (const std::string& s) { return HubJsonReader::parse (s.data(), s.size()); }
}

TEST (HubJsonReader, AcceptsOnlyWellFormedUtf8WithoutNul)
{
    struct Case { const char* what; std::string text; bool valid; };

    // A NUL byte is refused even though it is a one-byte sequence. Empty input counts as valid.
    const Case cases[] = {
        { "ASCII",                       "{\"a\":1}",                            true },
        { "two-byte",                    bytes ({ 0xc3, 0xa9 }),                 true },
        { "three-byte",                  bytes ({ 0xe2, 0x82, 0xac }),           true },
        { "four-byte, highest",          bytes ({ 0xf4, 0x8f, 0xbf, 0xbf }),     true },
        { "empty",                       "",                                     true },
        { "NUL byte",                    bytes ({ '[', 0, ']' }),                false },
        { "single 0xFF",                 bytes ({ 0xff }),                       false },
        { "stray continuation",          bytes ({ 0x80 }),                       false },
        { "overlong two-byte",           bytes ({ 0xc0, 0x80 }),                 false },
        { "overlong three-byte",         bytes ({ 0xe0, 0x80, 0x80 }),           false },
        { "UTF-16 surrogate",            bytes ({ 0xed, 0xa0, 0x80 }),           false },
        { "above U+10FFFF",              bytes ({ 0xf4, 0x90, 0x80, 0x80 }),     false },
        { "F5 lead",                     bytes ({ 0xf5, 0x80, 0x80, 0x80 }),     false },
        { "truncated at the end",        bytes ({ 'a', 0xe2, 0x82 }),            false },
        { "missing continuation",        bytes ({ 0xe2, 0x41, 0x82 }),           false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HubJsonReader::isValidUtf8 (c.text.data(), c.text.size()), c.valid) << c.what;
}

TEST (HubJsonReader, BoundsNestingAndNumbersTheWayTheParserReadsThem)
{
    struct Case { const char* what; std::string text; bool readable; };

    // Depth is the current nesting, not a running total: "[[]]" a hundred times never goes past 2.
    // The single-quote and bad-escape cases put 100 brackets where they would be hidden inside a
    // string if the guard misread where the string ends, so "false" proves the brackets were
    // counted. Fraction digits are not limited, but integer digits before a fraction are.
    const Case cases[] = {
        { "64 levels",                       repeated ("[", 64) + repeated ("]", 64),         true },
        { "65 levels",                       repeated ("[", 65) + repeated ("]", 65),         false },
        { "65 object levels",                repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), false },
        { "closers bring the depth back",    repeated ("[[]]", 100),                          true },
        { "brackets in a string",            "{\"a\":\"" + repeated ("[", 1000) + "\"}",      true },
        { "escaped quote keeps the string",  "{\"a\":\"\\\"" + repeated ("[", 100) + "\"}",   true },
        { "brackets in a single-quoted one", "['" + repeated ("{", 100) + "']",               true },
        { "double quote inside single",      "['\"'," + repeated ("[", 100) + "]",            false },
        { "unicode escape",                  "[\"\\u00e9\"]",                                 true },
        { "unicode escape not hex",          "[\"\\u00\"" + repeated ("[", 100) + "\"]",      false },
        { "18 integer digits",               "[123456789012345678]",                          true },
        { "19 integer digits",               "[1234567890123456789]",                         false },
        { "19 digits before a fraction",     "[1234567890123456789.5]",                       false },
        { "long fraction",                   "[1." + repeated ("9", 400) + "]",               true },
        { "four exponent digits",            "[1e-1234]",                                     true },
        { "huge exponent",                   "[0e7892305789]",                                false },
        { "huge upper-case exponent",        "[1E3754807807]",                                false },
        { "negative number",                 "[-12.5e3]",                                     true },
        { "minus before a quote",     "[-\"" + repeated ("[", 100) + "\"]",            false },
        { "minus before a bracket",          "[-[1]]",                                        false },
        { "minus at the end",                "[-",                                            false },
        { "minus then blank",                "[- 1]",                                         false },
        { "digits in a string",              "[\"" + repeated ("9", 100) + "\"]",             true },
        { "byte-order mark",                 bytes ({ 0xef, 0xbb, 0xbf }) + "{}",             true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readable (c.text), c.readable) << c.what;
}

TEST (HubJsonReader, HostileTextsReadAsVoidWithoutCrashing)
{
    // A NUL right after '-' once hid everything behind it from a guard that stopped at the NUL,
    // while the parser read on into half a million brackets.
    const auto nulAfterMinus = std::string ("[-") + '\0' + "," + std::string (520000, '[');
    // 600 KiB of openers and no closers.
    const auto deep = std::string (600 * 1024, '[');
    // A guard that took the quote after the minus as the start of a string would hide the brackets
    // behind it.
    const auto quoteAfterMinus = "[-\"," + std::string (520000, '[');

    for (const auto* text : { &nulAfterMinus, &deep, &quoteAfterMinus })
    {
        EXPECT_FALSE (readable (*text));
        EXPECT_TRUE (parse (*text).isVoid());
        // The juce::String overload must refuse these texts as well.
        EXPECT_TRUE (HubJsonReader::parse (juce::String::fromUTF8 (text->data(), (int) text->size())).isVoid());
    }
}

TEST (HubJsonReader, ReadableTextParsesExactlyAsTheFrameworkDoes)
{
    // Single-quoted strings and text after the value are both accepted by the framework, so the
    // reader must accept them too.
    const char* const texts[] = {
        "{\"a\":[1,2.5,-3,\"x\",true,null],\"b\":{\"c\":\"\\u00e9\\n\"}}",
        "[]",
        "{\"n\":123456789012345678,\"m\":-1e300}",
        "  [ 'single', \"double\" ]  trailing text is ignored",
    };

    for (const auto* text : texts)
    {
        const auto ours = HubJsonReader::parse (std::string (text).data(), std::strlen (text));
        // Compares the one-line serialisations, so any difference in structure, type or value
        // shows up.
        EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (juce::JSON::parse (text), true)) << text;
        EXPECT_FALSE (ours.isVoid()) << text;
    }

    // Not JSON at all, or empty: void, like the framework.
    EXPECT_TRUE (parse ("").isVoid());
    EXPECT_TRUE (parse ("hello").isVoid());
    // A truncated object is void, not a partial result.
    EXPECT_TRUE (parse ("{\"a\":").isVoid());

    // A byte-order mark in front of a file's text is skipped.
    const auto withMark = bytes ({ 0xef, 0xbb, 0xbf }) + "{\"k\":7}";
    EXPECT_EQ ((int) parse (withMark)["k"], 7);
}

TEST (HubJsonReader, TextFromOutsideIsEmptyUnlessItIsUtf8)
{
    const auto ff = bytes ({ 0xff });
    // toText returns empty for any invalid UTF-8 and for any NUL byte, and decodes valid text
    // unchanged.
    EXPECT_TRUE (HubJsonReader::toText (ff.data(), ff.size()).isEmpty());

    const auto nul = bytes ({ 'a', 0, 'b' });
    EXPECT_TRUE (HubJsonReader::toText (nul.data(), nul.size()).isEmpty());

    const auto euro = bytes ({ 'x', 0xe2, 0x82, 0xac });
    EXPECT_EQ (HubJsonReader::toText (euro.data(), euro.size()), juce::String (juce::CharPointer_UTF8 ("x\xe2\x82\xac")));

    // The MemoryBlock overload reads the block's bytes the same way.
    juce::MemoryBlock block ("quota", 5);
    EXPECT_EQ (HubJsonReader::toText (block), "quota");
}

TEST (HubJsonReader, IntegersAreRangeCheckedBeforeConversion)
{
    using Opt = std::optional<juce::int64>;

    struct Case { const char* what; juce::var value; Opt asInt; Opt asInt64; };

    // toInt is nullopt outside int's range, while toInt64 goes further. Doubles truncate toward
    // zero, so 1.9 gives 1 and -1.9 gives -1. Infinity, NaN and doubles at or above 2^63 give
    // nullopt. Text is read from its leading digits after blanks, so "  12abc" gives 12. Void and
    // text without digits give 0, not nullopt. The lowest int64 is accepted as text, but 2^63 is
    // not.
    const Case cases[] = {
        { "int",                     juce::var (42),                          42,        42 },
        { "int64 beyond int",        juce::var ((juce::int64) 5000000000),    {},        5000000000 },
        { "double truncates",        juce::var (1.9),                         1,         1 },
        { "negative double",         juce::var (-1.9),                        -1,        -1 },
        { "1e40",                    juce::var (1e40),                        {},        {} },
        { "1e300",                   juce::var (1e300),                       {},        {} },
        { "2^63 as double",          juce::var (9223372036854775808.0),       {},        {} },
        { "infinity",                juce::var (HUGE_VAL),                    {},        {} },
        { "NaN",                     juce::var (std::nan ("")),               {},        {} },
        { "numeric text",            juce::var ("  12abc"),                   12,        12 },
        { "negative text",           juce::var ("-7"),                        -7,        -7 },
        { "text beyond int64",       juce::var ("99999999999999999999"),      {},        {} },
        { "lowest int64 as text",    juce::var ("-9223372036854775808"),      {},        std::numeric_limits<juce::int64>::min() },
        { "2^63 as text",            juce::var ("9223372036854775808"),       {},        {} },
        { "leading zeros",           juce::var ("0000000000000000000000002"), 2,         2 },
        { "true",                    juce::var (true),                        1,         1 },
        { "absent",                  juce::var(),                             0,         0 },
        { "text without digits",     juce::var ("abc"),                       0,         0 },
    };

    for (const auto& c : cases)
    {
        const auto asInt = HubJsonReader::toInt (c.value);
        EXPECT_EQ (asInt.has_value(), c.asInt.has_value()) << c.what;

        // Values are compared only when both exist; whether they exist was checked just above.
        if (asInt && c.asInt)
            EXPECT_EQ ((juce::int64) *asInt, *c.asInt) << c.what;

        EXPECT_EQ (HubJsonReader::toInt64 (c.value), c.asInt64) << c.what;
    }

    // toInteger's bounds are inclusive: 9 passes 0..9 and 10 does not.
    EXPECT_EQ (HubJsonReader::toInteger (juce::var (10), 0, 9), std::nullopt);
    EXPECT_EQ (HubJsonReader::toInteger (juce::var (9), 0, 9), Opt (9));
}

TEST (HubJsonReader, FilesAreReadWholeAndRefusedLikeAnyOtherText)
{
    // createTempFile gives a fresh path, which is then made into a folder.
    const auto folder = juce::File::createTempFile ("json-reader");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.json");
    ASSERT_TRUE (good.replaceWithText ("{\"a\":1}"));
    EXPECT_EQ ((int) HubJsonReader::parseFile (good)["a"], 1);

    const auto hidden = folder.getChildFile ("hidden.json");
    // parseFile reads the whole file, so the NUL after a valid object cannot hide the brackets
    // behind it from the guard.
    const auto hostile = std::string ("{\"a\":1}") + '\0' + std::string (1000, '[');
    ASSERT_TRUE (hidden.replaceWithData (hostile.data(), hostile.size()));
    EXPECT_TRUE (HubJsonReader::parseFile (hidden).isVoid());

    EXPECT_TRUE (HubJsonReader::parseFile (folder.getChildFile ("missing.json")).isVoid());
    // A missing file and a folder both read as void.
    EXPECT_TRUE (HubJsonReader::parseFile (folder).isVoid());
    // Skipped if an assertion above ends the test, which leaves the temporary folder behind.
    folder.deleteRecursively();
}
