#include "app/HubJsonReader.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace HubJsonReader
{
namespace
{
    using Byte = unsigned char;

    bool isDigit (Byte b)      { return b >= '0' && b <= '9'; }
    bool isHexDigit (Byte b)   { return isDigit (b) || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }
    bool isContinuation (Byte b) { return (b & 0xc0) == 0x80; }

    size_t byteOrderMarkLength (const Byte* p, size_t n)
    {
        return n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf ? 3 : 0;
    }

    /** Reads one number starting at a digit; `i` ends on the first byte after it. */
    bool scanNumber (const Byte* p, size_t n, size_t& i)
    {
        int integerDigits = 0;

        while (i < n && isDigit (p[i]))
        {
            if (++integerDigits > maxIntegerDigits)
                return false;

            ++i;
        }

        if (i < n && p[i] == '.')
        {
            ++i;

            // The parser keeps 18 significant fraction digits and skips the rest without counting.
            while (i < n && isDigit (p[i]))
                ++i;
        }

        if (i < n && (p[i] == 'e' || p[i] == 'E'))
        {
            ++i;

            if (i < n && (p[i] == '+' || p[i] == '-'))
                ++i;

            int exponentDigits = 0;

            while (i < n && isDigit (p[i]))
            {
                if (++exponentDigits > maxExponentDigits)
                    return false;

                ++i;
            }
        }

        return true;
    }

    /** The nesting and number checks over valid UTF-8 without NUL. Structural characters are
        ASCII and UTF-8 never uses ASCII bytes inside a multi-byte character, so bytes suffice. */
    bool scanStructure (const Byte* p, size_t n)
    {
        int depth = 0;
        size_t i = 0;

        while (i < n)
        {
            const auto b = p[i];

            if (b == '"' || b == '\'')
            {
                // The parser ends a string only at its own quote character; after a backslash it
                // takes exactly one character, or "u" and four hex digits (anything else there
                // is an error that ends the parse).
                const auto quote = b;
                ++i;

                for (;;)
                {
                    if (i >= n)
                        return true; // unterminated: the parser fails at the end, no deeper

                    const auto c = p[i++];

                    if (c == quote)
                        break;

                    if (c != '\\')
                        continue;

                    if (i >= n)
                        return true;

                    if (p[i++] == 'u')
                    {
                        for (int k = 0; k < 4; ++k, ++i)
                            if (i >= n || ! isHexDigit (p[i]))
                                return false;
                    }
                }

                continue;
            }

            if (b == '{' || b == '[')
            {
                if (++depth > maxNesting)
                    return false;
            }
            else if (b == '}' || b == ']')
            {
                depth = juce::jmax (0, depth - 1);
            }
            else if (b == '-')
            {
                // The parser takes the character after a '-' as a digit whatever it is (a quote,
                // a bracket, the terminator), and would read on from there.
                if (i + 1 >= n || ! isDigit (p[i + 1]))
                    return false;
            }
            else if (isDigit (b))
            {
                if (! scanNumber (p, n, i))
                    return false;

                continue;
            }

            ++i;
        }

        return true;
    }

    juce::String textOfCheckedBytes (const Byte* p, size_t n)
    {
        return n == 0 ? juce::String() : juce::String::fromUTF8 (reinterpret_cast<const char*> (p), (int) n);
    }
}

bool isValidUtf8 (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return true;

    if (data == nullptr)
        return false;

    const auto* p = static_cast<const Byte*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto b = p[i];

        if (b >= 0x01 && b <= 0x7f)
        {
            ++i;
            continue;
        }

        // Lead byte: how many continuation bytes follow and the allowed range of the first one
        // (which excludes overlong forms, surrogates and code points above U+10FFFF).
        size_t extra = 0;
        Byte low = 0x80, high = 0xbf;

        if (b >= 0xc2 && b <= 0xdf)      { extra = 1; }
        else if (b == 0xe0)              { extra = 2; low = 0xa0; }
        else if (b >= 0xe1 && b <= 0xec) { extra = 2; }
        else if (b == 0xed)              { extra = 2; high = 0x9f; }
        else if (b >= 0xee && b <= 0xef) { extra = 2; }
        else if (b == 0xf0)              { extra = 3; low = 0x90; }
        else if (b >= 0xf1 && b <= 0xf3) { extra = 3; }
        else if (b == 0xf4)              { extra = 3; high = 0x8f; }
        else                             { return false; } // NUL, stray continuation, C0/C1, F5..FF

        if (numBytes - i <= extra)
            return false;

        if (p[i + 1] < low || p[i + 1] > high)
            return false;

        for (size_t k = 2; k <= extra; ++k)
            if (! isContinuation (p[i + k]))
                return false;

        i += extra + 1;
    }

    return true;
}

bool isReadable (const void* data, size_t numBytes)
{
    if (numBytes > (size_t) INT_MAX || ! isValidUtf8 (data, numBytes))
        return false;

    const auto* p = static_cast<const Byte*> (data);
    const auto skip = byteOrderMarkLength (p, numBytes);
    return scanStructure (p + skip, numBytes - skip);
}

juce::var parse (const void* data, size_t numBytes)
{
    if (numBytes == 0 || ! isReadable (data, numBytes))
        return {};

    const auto* p = static_cast<const Byte*> (data);
    const auto skip = byteOrderMarkLength (p, numBytes);
    return juce::JSON::parse (textOfCheckedBytes (p + skip, numBytes - skip));
}

juce::var parse (const juce::MemoryBlock& bytes)
{
    return parse (bytes.getData(), bytes.getSize());
}

juce::var parse (const juce::String& text)
{
    // A String's content ends at its first NUL for the parser too, so the raw bytes up to there
    // are exactly what it would read.
    const auto* raw = text.toRawUTF8();
    return parse (raw, std::strlen (raw));
}

juce::var parseFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return {};

    return parse (bytes);
}

juce::String toText (const void* data, size_t numBytes)
{
    if (numBytes == 0 || numBytes > (size_t) INT_MAX || ! isValidUtf8 (data, numBytes))
        return {};

    const auto* p = static_cast<const Byte*> (data);
    const auto skip = byteOrderMarkLength (p, numBytes);
    return textOfCheckedBytes (p + skip, numBytes - skip);
}

juce::String toText (const juce::MemoryBlock& bytes)
{
    return toText (bytes.getData(), bytes.getSize());
}

std::optional<juce::int64> toInteger (const juce::var& value, juce::int64 minimum, juce::int64 maximum)
{
    juce::int64 result = 0;

    if (value.isInt() || value.isInt64() || value.isBool())
    {
        result = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        const auto d = (double) value;

        // 2^63 is exact as a double; anything at or beyond it (or NaN) has no int64 value.
        if (! std::isfinite (d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;

        result = (juce::int64) d;
    }
    else if (value.isString())
    {
        // As the framework reads a numeric text: white space, an optional '-', leading digits.
        auto p = value.toString().getCharPointer().findEndOfWhitespace();
        const auto negative = *p == '-';

        if (negative)
            ++p;

        juce::uint64 magnitude = 0;
        constexpr juce::uint64 limit = (juce::uint64) 1 << 63;

        while (p.isDigit())
        {
            const auto digit = (juce::uint64) (p.getAndAdvance() - '0');

            if (magnitude > (limit - digit) / 10)
                return std::nullopt;

            magnitude = magnitude * 10 + digit;
        }

        if (! negative && magnitude == limit)
            return std::nullopt;

        result = negative ? (juce::int64) (0 - magnitude) : (juce::int64) magnitude;
    }

    if (result < minimum || result > maximum)
        return std::nullopt;

    return result;
}

std::optional<int> toInt (const juce::var& value)
{
    if (const auto v = toInteger (value, INT_MIN, INT_MAX))
        return (int) *v;

    return std::nullopt;
}

std::optional<juce::int64> toInt64 (const juce::var& value)
{
    return toInteger (value, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max());
}
}
