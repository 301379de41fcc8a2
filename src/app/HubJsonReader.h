#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The one way the hub reads JSON that comes from outside the process: files on disk, the
    manifest from the network, broker frames, OpenAI response bodies and draft requests.

    JUCE 7.0.5's parser recurses once per nesting level (a few hundred thousand brackets overflow
    the stack even in a release build), accumulates integer literals and exponents in signed
    integers without overflow checks, consumes whatever character follows a '-', and a JUCE
    string holding invalid UTF-8 can be iterated past its end. So every text is checked on its
    raw bytes, over its whole length, before a juce::String is made of it:

    - it must be well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF)
      and hold no NUL byte; a leading UTF-8 byte-order mark is skipped;
    - outside strings, arrays and objects nest at most `maxNesting` levels;
    - a number has at most `maxIntegerDigits` digits before its fraction or exponent and at most
      `maxExponentDigits` exponent digits, and a '-' is directly followed by a digit;
    - a "\u" escape is followed by four hex digits.

    The scan follows the framework parser's own reading of strings and escapes (double- and
    single-quoted strings, one character after a backslash), so no text can look shallow to it
    and deep to the parser. A refused text reads as void, exactly like invalid JSON: callers
    treat it the way they treat any other unreadable input.

    Stateless and reentrant: any thread. Nothing throws.
*/
namespace HubJsonReader
{
    /** Real documents nest a handful of levels; 64 leaves room and keeps the parser's recursion
        a few kilobytes of stack. */
    constexpr int maxNesting = 64;

    /** A signed 64-bit integer holds every 18-digit number; the parser overflows on more. */
    constexpr int maxIntegerDigits = 18;

    /** Doubles need three exponent digits; the parser's exponent is a 32-bit int. */
    constexpr int maxExponentDigits = 4;

    /** Well-formed UTF-8 over exactly numBytes bytes, with no NUL byte. */
    bool isValidUtf8 (const void* data, size_t numBytes);

    /** True when the bytes pass every check above, so that the framework can parse them safely. */
    bool isReadable (const void* data, size_t numBytes);

    /** The parsed value, or void when the bytes are refused or are not JSON. The top level must
        be an object or an array, as for juce::JSON::parse. */
    juce::var parse (const void* data, size_t numBytes);
    juce::var parse (const juce::MemoryBlock& bytes);

    /** Text already held in a juce::String (its bytes up to the first NUL). */
    juce::var parse (const juce::String& text);

    /** The whole file's bytes; void when it cannot be read. */
    juce::var parseFile (const juce::File& file);

    /** The bytes as text when they are valid UTF-8 without NUL (byte-order mark skipped);
        empty text otherwise. For bytes from the network or disk before any string operation. */
    juce::String toText (const void* data, size_t numBytes);
    juce::String toText (const juce::MemoryBlock& bytes);

    /** A parsed value as an integer, converted the way juce::var converts (a number truncated
        toward zero, a numeric text read as its leading integer, a boolean as 0 or 1, anything
        else as 0), or nothing when the value lies outside [minimum, maximum] or is not finite.
        Nothing counts as an invalid field, exactly like a value of the wrong type. */
    std::optional<juce::int64> toInteger (const juce::var& value, juce::int64 minimum, juce::int64 maximum);
    std::optional<int> toInt (const juce::var& value);
    std::optional<juce::int64> toInt64 (const juce::var& value);
}
