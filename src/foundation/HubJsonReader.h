#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    The one way the hub reads JSON that comes from outside the process: files on disk, the
    manifest from the network, broker frames, OpenAI response bodies and draft requests.

    It reads exactly JSON as RFC 8259 defines it, plus one thing stored files already rely on:
    a single UTF-8 byte-order mark before the text is skipped (a second one is an error). Any
    value may stand at the top level; callers check that they got the object or array they need.
    Everything else is refused, with the byte offset of the fault and what was wrong there:
    bytes that are not UTF-8, trailing content, trailing commas, leading zeros, "1." and ".5",
    single quotes, unknown escapes, control characters inside strings, NaN and Infinity, comments.

    Strings: "\u" escapes of a UTF-16 surrogate pair (as the framework's writer produces for
    every character above U+FFFF) decode to that one character. A surrogate escape without its
    partner names no character and is refused, like any other malformed text; so is "\u0000",
    which no juce::String can hold. A member named "" is an ordinary member.

    Limits that RFC 8259 leaves to the reader: arrays and objects nest at most `maxNesting`
    levels; a number beyond the range of a double is refused (one too small to tell from zero
    reads as zero); a text is at most 2 GiB. Integers read as int when they fit, else as int64
    when they fit, else as double; every other number reads as double.

    The parser keeps its own stack (no recursion), never builds a juce::String from bytes it has
    not checked, and makes each string with one copy. Stateless and reentrant: any thread.
    Nothing throws.
*/
namespace HubJsonReader
{
    /** Real documents nest a handful of levels; a bound keeps the recursion of the framework's
        own writer and of juce::var's destructor shallow. */
    constexpr int maxNesting = 64;

    /** Well-formed UTF-8 over exactly numBytes bytes, with no NUL byte: no overlong forms, no
        surrogates, nothing above U+10FFFF. */
    bool isValidUtf8 (const void* data, size_t numBytes);

    /** Reads one JSON text. On success the value is in `result`; on failure `result` is void and
        the error reads "Not JSON at byte <offset>: <what>", the offset counted from the first
        byte given (the byte-order mark included). */
    juce::Result read (const void* data, size_t numBytes, juce::var& result);
    juce::Result read (const juce::MemoryBlock& bytes, juce::var& result);

    /** Text already held in a juce::String (its bytes up to the first NUL). A String is text,
        not bytes: a U+FEFF at its start is no byte-order mark (toText has already skipped the
        one its bytes may have had). */
    juce::Result read (const juce::String& text, juce::var& result);

    /** The whole file's bytes, exactly as `read` takes bytes. */
    juce::Result readFile (const juce::File& file, juce::var& result);

    /** True when `read` accepts the bytes. */
    bool isReadable (const void* data, size_t numBytes);

    /** True for a JSON object (a juce::var answers isObject() for arrays too). */
    bool isObject (const juce::var& value);

    /** The value `read` gives, or void when it refuses the text (or the file cannot be read). */
    juce::var parse (const void* data, size_t numBytes);
    juce::var parse (const juce::MemoryBlock& bytes);
    juce::var parse (const juce::String& text);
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
