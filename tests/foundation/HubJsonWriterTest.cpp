/*
 * Checks that the hub's JSON writer produces text its own reader parses back to the same value.
 * Each string case first compares the exact escaped output and then the round-tripped text.
 * Unpaired surrogates must come out as the replacement character, with the rest of the object
 * still readable. Objects must match the framework's layout exactly, and doubles must read back
 * within a relative 1e-14. readBack flags a parse failure in the running test, but it still
 * returns whatever value the reader left.
 */
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Decodes the bytes as UTF-8, so multi-byte cases reach the writer as single code points
    // rather than as raw chars.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    // Joins single code points into a String, so a case can hold control characters or lone
    // surrogates that a literal could not express.
    juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> points)
    {
        juce::String s;

        for (auto c : points)
            s += juce::String::charToString (c);

        return s;
    }

    juce::var readBack (const juce::String& text)
    {
        juce::var value;
        // On a parse failure the message carries the written text, so the escape that broke the
        // reader is visible.
        const auto result = HubJsonReader::read (text, value);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << text;
        return value;
    }
}

TEST (HubJsonWriter, EveryTextItWritesReadsBackAsTheSameCodePoints)
{
    // written is the expected JSON for the string alone; the loop adds the array brackets around
    // it.
    struct Case { const char* what; juce::String text; const char* written; };

    const Case cases[] = {
        { "U+1F3B5 as a surrogate pair",  utf8 ("\xf0\x9f\x8e\xb5"),                 "\"\\ud83c\\udfb5\"" },
        { "U+10FFFF",                     utf8 ("\xf4\x8f\xbf\xbf"),                 "\"\\udbff\\udfff\"" },
        { "bell, which JSON cannot say as \\a", fromCodePoints ({ 'a', 7, 'b' }),    "\"a\\u0007b\"" },
        { "every other control character", fromCodePoints ({ 1, 8, 9, 10, 12, 13, 31, 127 }), "\"\\u0001\\b\\t\\n\\f\\r\\u001f\\u007f\"" },
        { "backslash before an a",        "\\a",                                     "\"\\\\a\"" },
        { "quotes and slashes",           "\"/\\",                                   "\"\\\"/\\\\\"" },
        { "combining sequence",           utf8 ("e\xcc\x81"),                        "\"e\\u0301\"" },
    };

    for (const auto& c : cases)
    {
        // A one-element array makes the output a complete JSON document, and the true flag selects
        // the single-line form, so the brackets sit directly against the string.
        const auto written = HubJsonWriter::toString (juce::Array<juce::var> { c.text }, true);
        EXPECT_EQ (written, "[" + juce::String (c.written) + "]") << c.what;
        // The result is compared against the input rather than the written form, which checks that
        // escapes such as surrogate pairs decode to the same code points.
        EXPECT_EQ (readBack (written)[0].toString(), c.text) << c.what;
    }
}

TEST (HubJsonWriter, ASurrogateWithoutItsPartnerIsWrittenAsTheReplacementCharacter)
{
    // Text made from broken UTF-16 (a Windows file name may hold an unpaired surrogate) carries
    // the surrogate on: an escape of it alone would make the whole file unreadable.
    const auto replacement = utf8 ("\xef\xbf\xbd");

    struct Case { const char* what; juce::String text; juce::String expected; };

    // A low half followed by a high half is not joined into a pair: each half is replaced on its
    // own, giving two replacement characters.
    const Case cases[] = {
        { "high alone",          fromCodePoints ({ 'a', 0xd83c, 'b' }),  "a" + replacement + "b" },
        { "low alone",           fromCodePoints ({ 0xdfb5 }),            replacement },
        { "low before high",     fromCodePoints ({ 0xdfb5, 0xd83c }),    replacement + replacement },
    };

    for (const auto& c : cases)
    {
        // The var takes ownership of the DynamicObject. The second property checks that the
        // replacement leaves the rest of the object readable.
        auto* object = new juce::DynamicObject();
        object->setProperty ("path", c.text);
        object->setProperty ("kept", "yes");
        // false selects the multi-line layout, so surrogate handling is checked in that form too.
        const auto written = HubJsonWriter::toString (juce::var (object), false);

        const auto read = readBack (written);
        EXPECT_EQ (read["path"].toString(), c.expected) << c.what << "\n" << written;
        EXPECT_EQ (read["kept"].toString(), "yes") << c.what;
    }
}

TEST (HubJsonWriter, KeepsTheFrameworksLayoutAndNumbersReadBack)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "ZEVRA DAW");
    // An empty Identifier as a key checks that the writer follows the framework even for an empty
    // property name.
    object->setProperty (juce::Identifier(), 1);
    object->setProperty ("list", juce::Array<juce::var> { 1, 2 });
    const juce::var value (object);

    // 15 is the precision argument passed to juce::JSON::toString; the hub writer must match that
    // output in both layouts.
    EXPECT_EQ (HubJsonWriter::toString (value, false), juce::JSON::toString (value, false, 15));
    EXPECT_EQ (HubJsonWriter::toString (value, true), juce::JSON::toString (value, true, 15));

    // Whatever the framework makes of a double is a JSON number again.
    // The framework rounds the largest doubles to 1.797693134862316e308, beyond every double:
    // the hub writes the largest one instead.
    for (const double d : { 0.0, -0.0, 1.0, -2.5, 0.1, 1.0e-5, 1.0e-7, 123456.789, 1.0e6, 1.0e21, 1.7976931348623157e308,
                            -1.7976931348623155e308, 1.0e308, 4.9e-324, 2.2250738585072014e-308, 3.0e-310, 9007199254740993.0 })
    {
        // The tolerance is abs(d) times 1e-14. For 0.0 and -0.0 it is zero, and for 4.9e-324 the
        // product underflows to zero, so those values must come back exactly.
        const auto written = HubJsonWriter::toString (juce::Array<juce::var> { d }, true);
        const auto read = readBack (written);
        ASSERT_TRUE (read.isArray()) << written;
        // The cast relies on var converting the parsed number to double, whichever numeric type
        // the reader stored.
        const auto back = (double) read[0];
        EXPECT_NEAR (back, d, std::abs (d) * 1.0e-14) << written;
    }
}
