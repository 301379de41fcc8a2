/*
 * Pins HubJsonReader, a strict JSON reader over explicit byte ranges. It checks UTF-8 validation
 * and the grammar, with each error naming a byte offset. It also checks how numbers and strings
 * are typed, byte-order-mark handling across every entry point, void results for hostile deep
 * input, agreement with juce::JSON on ordinary text, conversion of outside bytes to text, and
 * range-checked integer conversion. Inputs are built as std::string and passed with their lengths,
 * so NULs and raw high bytes reach the reader intact. Most tests are case tables run in one loop,
 * with each failure tagged by its case's name.
 */
#include "foundation/HubJsonReader.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <string>

namespace
{
    // Builds a string byte by byte so a NUL or a byte above 0x7F can sit anywhere; a string
    // literal would end at its first NUL. Each int is narrowed to char.
    std::string bytes (std::initializer_list<int> values)
    {
        std::string s;

        for (auto v : values)
            s.push_back ((char) v);

        return s;
    }

    // Concatenates times copies. The single reserve sizes the buffer once for the long nesting and
    // long-fraction inputs.
    std::string repeated (const std::string& s, int times)
    {
        std::string out;
        out.reserve (s.size() * (size_t) times);

        for (int i = 0; i < times; ++i)
            out += s;

        return out;
    }

    // Both pass a pointer and a length, not a C string, so an embedded NUL is part of the input
    // rather than its end.
    bool readable (const std::string& s)  { return HubJsonReader::isReadable (s.data(), s.size()); }
    juce::var parse (const std::string& s) { return HubJsonReader::parse (s.data(), s.size()); }
}

TEST (HubJsonReader, AcceptsOnlyWellFormedUtf8WithoutNul)
{
    struct Case { const char* what; std::string text; bool valid; };

    // Valid UTF-8 here means no NUL, no overlong form, no encoded UTF-16 surrogate, nothing above
    // U+10FFFF, no F5 lead, and every multi-byte sequence complete. Empty input counts as valid.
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

TEST (HubJsonReader, AcceptsExactlyJsonAndNamesTheOffsetOfEveryFault)
{
    // The three bytes form the UTF-8 byte-order mark.
    const auto bom = bytes ({ 0xef, 0xbb, 0xbf });

    // offset -1: accepted. Otherwise the byte offset the error names, and a word of its reason.
    struct Case { const char* what; std::string text; int offset; const char* reason; };

    const Case cases[] = {
        // What JSON is, including the corners the framework's parser refused.
        { "object",                          "{\"a\":[1,2.5,-3,\"x\",true,false,null]}",      -1, "" },
        { "member named with empty text",    "{\"\":0}",                                     -1, "" },
        { "scalar at the top level",         " \"text\" ",                                   -1, "" },
        { "number at the top level",         "-0.5e-3",                                      -1, "" },
        { "every escape",                    "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"]",      -1, "" },
        { "surrogate pair escape",           "[\"\\ud83c\\udfb5\"]",                         -1, "" },
        { "upper-case hex escape",           "[\"\\uD83C\\uDFB5\"]",                         -1, "" },
        { "raw UTF-8 and U+FFFF",            "[\"\xc3\xa9\xef\xbf\xbf\xf0\x9f\x8e\xb5\"]",   -1, "" },
        { "all four blanks",                 " \t\r\n[ \t\r\n1 \t\r\n] \t\r\n",              -1, "" },
        { "exponent forms",                  "[1e5,1E+5,1e-5,0e0,-0]",                       -1, "" },
        { "19 integer digits",               "[1234567890123456789]",                        -1, "" },
        { "integer beyond int64",            "[123456789012345678901234567890]",             -1, "" },
        { "long fraction",                   "[1." + repeated ("9", 400) + "]",              -1, "" },
        { "too small to tell from zero",     "[1e-400]",                                     -1, "" },
        { "64 levels",                       repeated ("[", 64) + repeated ("]", 64),        -1, "" },
        { "brackets in a string",            "{\"a\":\"" + repeated ("[", 1000) + "\"}",     -1, "" },
        { "duplicate names",                 "{\"a\":1,\"a\":2}",                            -1, "" },
        { "byte-order mark",                 bom + "{}",                                     -1, "" },

        // What is not.
        { "empty",                           "",                                              0, "no value" },
        { "only blanks",                     "  \n",                                          3, "no value" },
        { "only a byte-order mark",          bom,                                             3, "no value" },
        { "two byte-order marks",            bom + bom + "{}",                                3, "expected a value" },
        { "trailing content",                "{} x",                                          3, "after the value" },
        { "second value",                    "[1] [2]",                                       4, "after the value" },
        { "trailing comma in an array",      "[1,]",                                          3, "missing" },
        { "trailing comma in an object",     "{\"a\":1,}",                                    7, "missing" },
        { "leading zero",                    "[01]",                                          1, "leading zero" },
        { "negative leading zero",           "[-01]",                                         1, "leading zero" },
        { "nothing after the point",         "[1.]",                                          3, "'.'" },
        { "nothing before the point",        "[.5]",                                          1, "expected a value" },
        { "plus sign",                       "[+1]",                                          1, "expected a value" },
        { "nothing after the exponent",      "[1e]",                                          3, "exponent" },
        { "minus alone",                     "[-]",                                           2, "'-'" },
        { "minus then blank",                "[- 1]",                                         2, "'-'" },
        { "single quotes",                   "['a']",                                         1, "double quotes" },
        { "single-quoted name",              "{'a':1}",                                       1, "member name" },
        { "bare name",                       "{a:1}",                                         1, "member name" },
        { "unknown escape",                  "[\"\\x\"]",                                     2, "unknown escape" },
        { "bell escape",                     "[\"\\a\"]",                                     2, "unknown escape" },
        { "short unicode escape",            "[\"\\u12\"]",                                   2, "four hexadecimal" },
        { "tab inside a string",             "[\"a\tb\"]",                                    3, "control character" },
        { "line break inside a string",      "[\"a\nb\"]",                                    3, "control character" },
        { "lone high surrogate",             "[\"\\ud83c\"]",                                 2, "high surrogate" },
        { "high surrogate then a letter",    "[\"\\ud83cA\"]",                                2, "high surrogate" },
        { "high surrogate then no low",      "[\"\\ud83c\\u0041\"]",                          2, "high surrogate" },
        { "lone low surrogate",              "[\"x\\udfb5\"]",                                3, "low surrogate" },
        { "two high surrogates",             "[\"\\ud83c\\ud83c\"]",                          2, "high surrogate" },
        { "escaped NUL",                     "[\"\\u0000\"]",                                 2, "u0000" },
        { "NaN",                             "[NaN]",                                         1, "expected a value" },
        { "Infinity",                        "[Infinity]",                                    1, "expected a value" },
        { "minus Infinity",                  "[-Infinity]",                                   2, "'-'" },
        { "beyond a double",                 "[1e400]",                                       1, "range" },
        { "beyond a double, negative",       "[-123456789e999]",                              1, "range" },
        { "capitalised literal",             "[True]",                                        1, "expected a value" },
        { "cut literal",                     "[tru]",                                         1, "expected a value" },
        { "comment",                         "/* c */ []",                                    0, "expected a value" },
        { "missing comma",                   "[1 2]",                                         3, "','" },
        { "missing colon",                   "{\"a\" 1}",                                     5, "':'" },
        { "unclosed array",                  "[1,2",                                          4, "inside an array" },
        { "unclosed object",                 "{\"a\":1",                                      6, "inside an object" },
        { "unclosed string",                 "[\"abc",                                        1, "not closed" },
        { "extra closer",                    "[1]]",                                          3, "after the value" },
        { "mismatched closer",               "[1}",                                           2, "','" },
        { "65 levels",                       repeated ("[", 65) + repeated ("]", 65),        64, "nest" },
        { "65 object levels",                repeated ("{\"a\":", 65) + "1" + repeated ("}", 65), 320, "nest" },
        { "not UTF-8 inside a string",       "[\"" + bytes ({ 0xff }) + "\"]",                2, "UTF-8" },
        { "overlong form inside a string",   "[\"" + bytes ({ 0xc0, 0xaf }) + "\"]",          2, "UTF-8" },
        { "encoded surrogate in a string",   "[\"" + bytes ({ 0xed, 0xa0, 0x80 }) + "\"]",    2, "UTF-8" },
        { "non-ASCII outside strings",       "[1," + bytes ({ 0xc3, 0xa9 }) + "]",            3, "expected a value" },
        { "NUL byte",                        std::string ("[1]") + '\0',                      3, "after the value" },
    };

    for (const auto& c : cases)
    {
        juce::var value;
        const auto result = HubJsonReader::read (c.text.data(), c.text.size(), value);

        // Accepted texts only need to succeed; the values they produce are checked in
        // ValuesReadAsTheirTypes.
        if (c.offset < 0)
        {
            EXPECT_TRUE (result.wasOk()) << c.what << ": " << result.getErrorMessage();
            continue;
        }

        // value starts void, so this proves that a failed read leaves no partial result behind.
        EXPECT_TRUE (value.isVoid()) << c.what;
        ASSERT_FALSE (result.wasOk()) << c.what;
        // Every message starts with this exact prefix and the decimal offset. The reason is
        // matched only as a substring, so its wording may change around the tested word.
        EXPECT_TRUE (result.getErrorMessage().startsWith ("Not JSON at byte " + juce::String (c.offset) + ": "))
            << c.what << ": " << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << c.what << ": " << result.getErrorMessage();
    }
}

TEST (HubJsonReader, ValuesReadAsTheirTypes)
{
    // note holds the four-byte UTF-8 form that the surrogate-pair escape below must decode to.
    const juce::String note (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5"));

    struct Case { const char* text; juce::var expected; };

    // The integer type follows magnitude. Values within int stay int, 2147483648 up to the int64
    // maximum become int64, and one past that falls back to double. "-0" reads as the int 0, while
    // any fraction or exponent, even "1E2", gives a double. 1e-400 underflows to 0.0 instead of
    // being refused.
    const Case cases[] = {
        { "[2147483647]",            juce::var (2147483647) },
        { "[-2147483647]",           juce::var (-2147483647) },
        { "[2147483648]",            juce::var ((juce::int64) 2147483648LL) },
        { "[9223372036854775807]",   juce::var ((juce::int64) 9223372036854775807LL) },
        { "[9223372036854775808]",   juce::var (9223372036854775808.0) },
        { "[-0]",                    juce::var (0) },
        { "[2.5]",                   juce::var (2.5) },
        { "[1E2]",                   juce::var (100.0) },
        { "[-1.5e-3]",               juce::var (-0.0015) },
        { "[1e-400]",                juce::var (0.0) },
        { "[\"\\ud83c\\udfb5\"]",    juce::var (note) },
        { "[\"a\\/b\\u00e9\"]",      juce::var (juce::String (juce::CharPointer_UTF8 ("a/b\xc3\xa9"))) },
        { "[\"\"]",                  juce::var (juce::String()) },
        { "[true]",                  juce::var (true) },
        { "[null]",                  juce::var() },
    };

    for (const auto& c : cases)
    {
        const auto value = parse (c.text);
        ASSERT_TRUE (value.isArray()) << c.text;
        const auto& read = value[0];

        EXPECT_TRUE (read.hasSameTypeAs (c.expected)) << c.text;
        EXPECT_TRUE (read.equalsWithSameType (c.expected)) << c.text << ": " << read.toString();
    }

    // Repeated names keep their first place and take the last value; an empty name is a member.
    const auto object = parse ("{\"a\":1,\"\":2,\"b\":3,\"a\":4}");
    ASSERT_NE (object.getDynamicObject(), nullptr);
    const auto& members = object.getDynamicObject()->getProperties();
    // Four pairs yield three members, because the second "a" overwrites the first in its original
    // place.
    ASSERT_EQ (members.size(), 3);
    EXPECT_EQ (members.getName (0).toString(), "a");
    EXPECT_EQ ((int) members.getValueAt (0), 4);
    EXPECT_EQ (members.getName (1).toString(), "");
    EXPECT_EQ ((int) members.getValueAt (1), 2);
}

TEST (HubJsonReader, EveryEntryPointTreatsByteOrderMarksAlike)
{
    const auto bom = bytes ({ 0xef, 0xbb, 0xbf });
    ScopedTempFolder folder ("bom");
    const auto file = folder / "doc.json";

    // Each text is read four ways. A single leading mark is allowed, but a doubled mark or one
    // after a blank makes the text unreadable. Every path then returns void, whose "k" casts to 0.
    for (const auto& [text, readable] : { std::pair { bom + "{\"k\":7}", true },
                                          std::pair { bom + bom + "{\"k\":7}", false },
                                          std::pair { " " + bom + "{\"k\":7}", false },
                                          std::pair { std::string ("{\"k\":7}"), true } })
    {
        // The same bytes go to a file so that parseFile is compared on identical input.
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        juce::MemoryBlock block (text.data(), text.size());

        EXPECT_EQ ((int) parse (text)["k"], readable ? 7 : 0) << text;
        EXPECT_EQ ((int) HubJsonReader::parse (block)["k"], readable ? 7 : 0) << text;
        EXPECT_EQ ((int) HubJsonReader::parseFile (file)["k"], readable ? 7 : 0) << text;
        // Bytes made text first (the manifest's way) lose their one mark there, not twice.
        EXPECT_EQ ((int) HubJsonReader::parse (HubJsonReader::toText (block))["k"], readable ? 7 : 0) << text;
    }

    // A String is text: a U+FEFF at its start is a character, not a mark.
    EXPECT_TRUE (HubJsonReader::parse (juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf{}"))).isVoid());
}

// Each input opens far more than the 64 allowed levels, and two of them hide their brackets behind
// an earlier fault. The test demands a void result without a crash from the byte-range reader and
// from the String overload.
TEST (HubJsonReader, HostileTextsReadAsVoidWithoutCrashing)
{
    // A NUL right after '-' once hid everything behind it from a guard that stopped at the NUL,
    // while the parser read on into half a million brackets.
    const auto nulAfterMinus = std::string ("[-") + '\0' + "," + std::string (520000, '[');
    // 600 KiB of '[' with no closer.
    const auto deep = std::string (600 * 1024, '[');
    const auto quoteAfterMinus = "[-\"," + std::string (520000, '[');

    for (const auto* text : { &nulAfterMinus, &deep, &quoteAfterMinus })
    {
        EXPECT_FALSE (readable (*text));
        EXPECT_TRUE (parse (*text).isVoid());
        EXPECT_TRUE (HubJsonReader::parse (juce::String::fromUTF8 (text->data(), (int) text->size())).isVoid());
    }
}

TEST (HubJsonReader, ReadableTextParsesExactlyAsTheFrameworkDoes)
{
    const char* const texts[] = {
        "{\"a\":[1,2.5,-3,\"x\",true,null],\"b\":{\"c\":\"\\u00e9\\n\"}}",
        "[]",
        "{\"n\":123456789012345678,\"m\":-1.5e3}",   // a huge exponent rounds differently in the MinGW framework's own parser
    };

    for (const auto* text : texts)
    {
        const auto ours = HubJsonReader::parse (std::string (text).data(), std::strlen (text));
        // Both results are serialised by juce::JSON::toString, so one comparison covers nesting,
        // member order and number formatting together.
        EXPECT_EQ (juce::JSON::toString (ours, true), juce::JSON::toString (juce::JSON::parse (text), true)) << text;
        // Rules out both sides being void, which would make the string comparison pass trivially.
        EXPECT_FALSE (ours.isVoid()) << text;
    }

    // Not JSON at all, or empty: void, like the framework.
    EXPECT_TRUE (parse ("").isVoid());
    EXPECT_TRUE (parse ("hello").isVoid());
    // The text is cut off after a member name, so the object is never completed.
    EXPECT_TRUE (parse ("{\"a\":").isVoid());

    // A byte-order mark in front of a file's text is skipped.
    const auto withMark = bytes ({ 0xef, 0xbb, 0xbf }) + "{\"k\":7}";
    EXPECT_EQ ((int) parse (withMark)["k"], 7);
}

TEST (HubJsonReader, TextFromOutsideIsEmptyUnlessItIsUtf8)
{
    const auto ff = bytes ({ 0xff });
    // toText gives an empty String both for bytes that are not UTF-8 and for UTF-8 that holds a
    // NUL. An empty result alone therefore does not tell a refusal from empty input.
    EXPECT_TRUE (HubJsonReader::toText (ff.data(), ff.size()).isEmpty());

    const auto nul = bytes ({ 'a', 0, 'b' });
    EXPECT_TRUE (HubJsonReader::toText (nul.data(), nul.size()).isEmpty());

    const auto euro = bytes ({ 'x', 0xe2, 0x82, 0xac });
    EXPECT_EQ (HubJsonReader::toText (euro.data(), euro.size()), juce::String (juce::CharPointer_UTF8 ("x\xe2\x82\xac")));

    juce::MemoryBlock block ("quota", 5);
    EXPECT_EQ (HubJsonReader::toText (block), "quota");
}

TEST (HubJsonReader, IntegersAreRangeCheckedBeforeConversion)
{
    using Opt = std::optional<juce::int64>;

    struct Case { const char* what; juce::var value; Opt asInt; Opt asInt64; };

    // Doubles are truncated toward zero. Text is read by its leading number, skipping leading
    // blanks and ignoring trailing letters. Anything outside the target range, and infinity or
    // NaN, gives no value instead of a wrapped one, while absent values and text without digits
    // give 0. The int64 bounds are exact on text: "-9223372036854775808" fits, but
    // "9223372036854775808" does not, and 2^63 as a double is refused too.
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
        // toInt's value is widened to int64 before comparing, so one table column can serve both
        // conversions.
        const auto asInt = HubJsonReader::toInt (c.value);
        EXPECT_EQ (asInt.has_value(), c.asInt.has_value()) << c.what;

        if (asInt && c.asInt)
            EXPECT_EQ ((juce::int64) *asInt, *c.asInt) << c.what;

        EXPECT_EQ (HubJsonReader::toInt64 (c.value), c.asInt64) << c.what;
    }

    // The bounds are inclusive: 9 in 0..9 passes, while 10 gives nullopt.
    EXPECT_EQ (HubJsonReader::toInteger (juce::var (10), 0, 9), std::nullopt);
    EXPECT_EQ (HubJsonReader::toInteger (juce::var (9), 0, 9), Opt (9));
}

TEST (HubJsonReader, FilesAreReadWholeAndRefusedLikeAnyOtherText)
{
    // createTempFile yields an unused path, which is then made a directory so that every file in
    // the test lives under one folder removed at the end.
    const auto folder = juce::File::createTempFile ("json-reader");
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.json");
    ASSERT_TRUE (good.replaceWithText ("{\"a\":1}"));
    EXPECT_EQ ((int) HubJsonReader::parseFile (good)["a"], 1);

    const auto hidden = folder.getChildFile ("hidden.json");
    const auto hostile = std::string ("{\"a\":1}") + '\0' + std::string (1000, '[');
    ASSERT_TRUE (hidden.replaceWithData (hostile.data(), hostile.size()));
    // The result must be void even though the bytes before the NUL alone form valid JSON, so the
    // whole file is judged, not just its text up to the NUL.
    EXPECT_TRUE (HubJsonReader::parseFile (hidden).isVoid());

    // Both a missing file and a path that names a directory read as void.
    EXPECT_TRUE (HubJsonReader::parseFile (folder.getChildFile ("missing.json")).isVoid());
    EXPECT_TRUE (HubJsonReader::parseFile (folder).isVoid());
    folder.deleteRecursively();
}
