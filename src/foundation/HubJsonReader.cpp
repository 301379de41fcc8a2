/*
 * Reads JSON text into juce::var values without recursion. A Parser walks the bytes once, with a
 * stack of open containers and flat lists of their values and member names. When a container
 * closes, its tail of values becomes one array or DynamicObject in their place. Strings are
 * checked as UTF-8 while scanned and copied once; numbers become int, int64 or double; a failure
 * reports a byte offset and a reason. The free functions wrap the parser for bytes, memory blocks,
 * Strings and files, and convert parsed values into checked integer ranges.
 */
#include "foundation/HubJsonReader.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace HubJsonReader
{
namespace
{
    using Byte = unsigned char;

    bool isDigit (Byte b)    { return b >= '0' && b <= '9'; }
    // Only these four JSON blank bytes are skipped; any other space character is an error.
    bool isBlank (Byte b)    { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

    int hexValue (Byte b)
    {
        if (isDigit (b))            return b - '0';
        if (b >= 'a' && b <= 'f')   return b - 'a' + 10;
        if (b >= 'A' && b <= 'F')   return b - 'A' + 10;
        return -1;
    }

    // A UTF-8 byte order mark: run skips it at the start of raw bytes, while read(String) refuses
    // it.
    size_t byteOrderMarkLength (const Byte* p, size_t n)
    {
        return n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf ? 3 : 0;
    }

    /** Length of the well-formed UTF-8 sequence of a non-ASCII lead byte at p (n bytes left), or
        0 when it is malformed: overlong, a surrogate, above U+10FFFF, truncated. */
    size_t multiByteLength (const Byte* p, size_t n)
    {
        const auto b = p[0];
        size_t extra = 0;
        Byte low = 0x80, high = 0xbf;

        // The lead byte fixes how many continuation bytes follow and the range allowed for the
        // first. E0 needs A0..BF so three bytes never encode what two could; ED stops at 9F to
        // exclude surrogates; F0 starts at 90 and F4 stops at 8F to stay within U+10FFFF.
        if (b >= 0xc2 && b <= 0xdf)      { extra = 1; }
        else if (b == 0xe0)              { extra = 2; low = 0xa0; }
        else if (b >= 0xe1 && b <= 0xec) { extra = 2; }
        else if (b == 0xed)              { extra = 2; high = 0x9f; }
        else if (b >= 0xee && b <= 0xef) { extra = 2; }
        else if (b == 0xf0)              { extra = 3; low = 0x90; }
        else if (b >= 0xf1 && b <= 0xf3) { extra = 3; }
        else if (b == 0xf4)              { extra = 3; high = 0x8f; }
        else                             { return 0; } // stray continuation, C0/C1, F5..FF

        // n <= extra means the sequence would run past the end: E2 with only two bytes left is
        // refused.
        if (n <= extra || p[1] < low || p[1] > high)
            return 0;

        // The later continuation bytes need only the 10xxxxxx form; once the first one is in
        // range, every such value is allowed.
        for (size_t k = 2; k <= extra; ++k)
            if ((p[k] & 0xc0) != 0x80)
                return 0;

        return extra + 1;
    }

    /** True when any of the eight bytes ends a plain run inside a string: a quote, a backslash,
        a control character or a non-ASCII byte. Lets long strings be scanned a word at a time. */
    bool hasStringSpecial (juce::uint64 w)
    {
        // zeroByteIn sets a byte's high bit where v has a zero byte, so XOR with a repeated quote
        // or backslash turns those bytes into zeros. belowSpace flags bytes under 0x20, and w &
        // highs flags any byte from 0x80 up. After a flagged word, scanString handles single bytes
        // until it can scan words again.
        constexpr juce::uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const auto zeroByteIn = [] (juce::uint64 v) { return (v - ones) & ~v & highs; };
        const auto belowSpace = (w - ones * 0x20) & ~w & highs;
        return ((w & highs) | belowSpace | zeroByteIn (w ^ (ones * '"')) | zeroByteIn (w ^ (ones * '\\'))) != 0;
    }

    // c is at most 0x10FFFF from decodeEscape. The byte count follows its range: U+00E9 gives C3
    // A9, and U+1F600 gives four bytes.
    void appendUtf8 (std::string& out, juce::uint32 c)
    {
        if (c < 0x80)
        {
            out.push_back ((char) c);
        }
        else if (c < 0x800)
        {
            out.push_back ((char) (0xc0 | (c >> 6)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
        else if (c < 0x10000)
        {
            out.push_back ((char) (0xe0 | (c >> 12)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
        else
        {
            out.push_back ((char) (0xf0 | (c >> 18)));
            out.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
            out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
            out.push_back ((char) (0x80 | (c & 0x3f)));
        }
    }

    /** Checked UTF-8 bytes as a String, copied once (the framework's own constructors decode and
        re-encode every character). */
    juce::String makeString (const char* text, size_t numBytes)
    {
        // Empty input leaves an empty String; the bytes must already have passed the UTF-8 checks.
        juce::String s;

        if (numBytes > 0)
            s.appendCharPointer (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + numBytes));

        return s;
    }

    class Parser
    {
    public:
        Parser (const Byte* data, size_t size) : p (data), n (size) {}

        juce::Result run (juce::var& result)
        {
            result = juce::var();
            // A byte order mark is skipped only at the very start; one anywhere else fails as an
            // unexpected byte.
            i = byteOrderMarkLength (p, n);

            const auto ok = n > (size_t) INT_MAX ? fail (0, "the text is larger than 2 GiB")
                                                 : parseDocument();
            if (! ok)
                return juce::Result::fail ("Not JSON at byte " + juce::String ((juce::int64) errorAt) + ": " + error);

            // A successful parse leaves exactly one entry in values: the closed top-level value.
            result = std::move (values.back());
            return juce::Result::ok();
        }

    private:
        // firstValue and firstName are the lengths of values and names when this container opened.
        // Every later entry belongs to it or to a container still open inside it.
        struct Container
        {
            bool isObject;
            size_t firstValue, firstName;
        };

        const Byte* const p;
        const size_t n;
        size_t i = 0;

        std::vector<Container> open;
        std::deque<juce::var> values;       // values of every open container, innermost last;
                                             // grows in blocks, never moving what it holds
        std::vector<juce::Identifier> names; // member names of every open object, likewise
        std::string decoded;                 // a string with escapes, as it is decoded

        // Documents repeat a few member names many times; a name met again is not looked up in
        // the framework's pool of names (a lock and a search) again.
        struct KnownName { std::string bytes; juce::Identifier identifier; };
        std::array<KnownName, 64> knownNames;

        juce::String error;
        size_t errorAt = 0;

        // Always false, so a check can end with return fail(...); parsing stops at the first
        // failure, which is the only one reported.
        bool fail (size_t at, const char* what)
        {
            errorAt = at;
            error = what;
            return false;
        }

        void skipBlanks()
        {
            while (i < n && isBlank (p[i]))
                ++i;
        }

        bool atByte (Byte b) const { return i < n && p[i] == b; }

        // Each pass parses one value. If that value opened a container, the next pass reads the
        // container's first value; otherwise continueAfterValue closes what ends there and
        // consumes a comma. Nesting depth costs heap, not stack, and is bounded by maxNesting.
        bool parseDocument()
        {
            skipBlanks();

            // Empty or all-blank text fails here at its end offset.
            if (i >= n)
                return fail (i, "the text holds no value");

            for (;;)
            {
                bool opened = false;

                if (! parseValue (opened))
                    return false;

                if (opened)
                    continue; // its first value follows

                if (! continueAfterValue())
                    return false;

                // continueAfterValue succeeds with nothing open only after checking that the text
                // ends, so the document is complete.
                if (open.empty())
                    return true;
            }
        }

        /** One value: a scalar or an empty container, or else the opening of a container whose
            first value (after its first name, in an object) comes next: then `opened` is set. */
        bool parseValue (bool& opened)
        {
            skipBlanks();

            if (i >= n)
                return fail (i, "the text ends where a value should be");

            switch (p[i])
            {
                case '[':
                case '{':
                    return openContainer (opened);

                case '"':
                {
                    juce::String text;

                    if (! parseString (text))
                        return false;

                    values.emplace_back (std::move (text));
                    return true;
                }

                case 't': return parseLiteral ("true", juce::var (true));
                case 'f': return parseLiteral ("false", juce::var (false));
                case 'n': return parseLiteral ("null", juce::var());

                case '-': case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    return parseNumber();

                case '\'':
                    return fail (i, "strings must be in double quotes");

                case ']':
                case '}':
                    return fail (i, "a value is missing (a comma before a closing bracket?)");

                default:
                    return fail (i, "expected a value");
            }
        }

        bool openContainer (bool& opened)
        {
            const auto isObject = p[i] == '{';

            // The depth check comes before the push, so open never holds more than maxNesting
            // containers.
            if (open.size() >= (size_t) maxNesting)
                return fail (i, "arrays and objects nest too deeply");

            open.push_back ({ isObject, values.size(), names.size() });
            ++i;
            skipBlanks();

            // An empty container closes at once and leaves opened false, so the caller goes on as
            // after a scalar.
            if (atByte (isObject ? '}' : ']'))
            {
                ++i;
                closeContainer();
                return true;
            }

            opened = true;
            // In an object the first name and its colon are consumed now, so the next parseValue
            // reads the member's value.
            return ! isObject || parseMemberName();
        }

        juce::Identifier identifierFor (std::string_view name)
        {
            // The framework refuses to make an Identifier of empty text; its null identifier is
            // the same name.
            if (name.empty())
                return {};

            // A name is cached in one of 64 slots chosen by its hash. A different name landing in
            // the same slot replaces it, and only then is a new Identifier made.
            auto& known = knownNames[std::hash<std::string_view>() (name) % knownNames.size()];

            if (known.bytes != name)
            {
                known.bytes.assign (name.data(), name.size());
                known.identifier = juce::Identifier (makeString (name.data(), name.size()));
            }

            return known.identifier;
        }

        /** `"name" :` of an object member; the value follows. */
        bool parseMemberName()
        {
            skipBlanks();

            if (! atByte ('"'))
                return fail (i, i < n && p[i] == '}' ? "a member is missing (a comma before a closing brace?)"
                                                     : "expected a member name in double quotes");
            std::string_view name;

            if (! scanString (name))
                return false;

            // The name is turned into an Identifier at once, because the view may point into
            // decoded, which the next escaped string overwrites.
            names.push_back (identifierFor (name));
            skipBlanks();

            if (! atByte (':'))
                return fail (i, "expected ':' after a member name");

            ++i;
            return true;
        }

        /** After a value: closes the containers that end here and consumes the comma before the
            next value (and member name). True when the document is complete or a value follows. */
        bool continueAfterValue()
        {
            for (;;)
            {
                // Each turn ends the document, consumes a comma, or closes one container. After
                // the 1 in [[1]], two turns close both arrays, and the third finds nothing open.
                skipBlanks();

                // At top level only blanks may follow, so "1 2" fails at the 2.
                if (open.empty())
                    return i == n || fail (i, "unexpected content after the value");

                const auto isObject = open.back().isObject;

                if (i >= n)
                    return fail (i, isObject ? "the text ends inside an object" : "the text ends inside an array");

                if (p[i] == ',')
                {
                    ++i;
                    // An array needs nothing after the comma here. "[1,]" then fails in parseValue
                    // at the ']'.
                    return ! isObject || parseMemberName();
                }

                if (p[i] != (isObject ? '}' : ']'))
                    return fail (i, isObject ? "expected ',' or '}'" : "expected ',' or ']'");

                ++i;
                closeContainer();
            }
        }

        void closeContainer()
        {
            // A copy, taken before the record is popped.
            const auto container = open.back();
            open.pop_back();
            // The entries from first to the end are exactly this container's children, each
            // already a finished var.
            const auto first = values.begin() + (std::ptrdiff_t) container.firstValue;

            if (container.isObject)
            {
                auto* object = new juce::DynamicObject();
                juce::var result (object);
                auto& properties = object->getProperties();
                // Names and values pair one to one from their first indexes, because each member
                // pushes one name and then exactly one value.
                auto name = names.begin() + (std::ptrdiff_t) container.firstName;

                // A repeated name keeps its first place and takes the last value, as the
                // framework's own reader did.
                for (auto v = first; v != values.end(); ++v, ++name)
                    properties.set (*name, std::move (*v));

                // Trimming both lists back to the container's start leaves only the parent's
                // entries; the finished object then becomes the parent's next value.
                names.erase (names.begin() + (std::ptrdiff_t) container.firstName, names.end());
                values.erase (first, values.end());
                values.push_back (std::move (result));
            }
            else
            {
                juce::Array<juce::var> array;
                array.ensureStorageAllocated ((int) (values.end() - first));

                for (auto v = first; v != values.end(); ++v)
                    array.add (std::move (*v));

                // The framework's arrays keep half as much again, and at least eight, in reserve:
                // most of a small array. A large one keeps it, which spares it a second copy.
                if (array.size() < 64)
                    array.minimiseStorageOverheads();

                values.erase (first, values.end());
                values.emplace_back (std::move (array));
            }
        }

        bool parseLiteral (const char* word, juce::var value)
        {
            const auto length = std::strlen (word);

            // The length test comes before memcmp so it never reads past the end: "tru" at the end
            // of the text fails.
            if (n - i < length || std::memcmp (p + i, word, length) != 0)
                return fail (i, "expected a value");

            i += length;
            values.push_back (std::move (value));
            return true;
        }

        bool parseString (juce::String& result)
        {
            std::string_view text;

            if (! scanString (text))
                return false;

            result = makeString (text.data(), text.size());
            return true;
        }

        /** The string at p[i] (its opening quote), checked and decoded: its UTF-8 bytes, which
            stay valid until the next string is scanned. */
        bool scanString (std::string_view& text)
        {
            // start is kept so that an unclosed string is reported at its opening quote.
            const auto start = i++;
            auto runStart = i;
            bool escaped = false;

            for (;;)
            {
                while (n - i >= 8)
                {
                    juce::uint64 word;
                    std::memcpy (&word, p + i, 8);

                    if (hasStringSpecial (word))
                        break;

                    i += 8;
                }

                if (i >= n)
                    return fail (start, "a string is not closed");

                const auto b = p[i];

                if (b == '"')
                    break;

                if (b < 0x20)
                    return fail (i, "a control character inside a string must be escaped");

                if (b >= 0x80)
                {
                    const auto length = multiByteLength (p + i, n - i);

                    if (length == 0)
                        return fail (i, "the bytes are not UTF-8");

                    i += length;
                    continue;
                }

                if (b != '\\')
                {
                    ++i;
                    continue;
                }

                // decoded is cleared only at this string's first escape. The previous string's
                // bytes are dropped, and this string's runs and escapes accumulate.
                if (! escaped)
                    decoded.clear();

                escaped = true;
                // The plain bytes since the last escape go in first, keeping the decoded text in
                // order.
                decoded.append (reinterpret_cast<const char*> (p + runStart), i - runStart);

                if (! decodeEscape())
                    return false;

                runStart = i;
            }

            // Without an escape the view points straight into the input, so no bytes are copied.
            if (escaped)
            {
                decoded.append (reinterpret_cast<const char*> (p + runStart), i - runStart);
                text = std::string_view (decoded);
            }
            else
            {
                text = std::string_view (reinterpret_cast<const char*> (p + runStart), i - runStart);
            }

            // Steps past the closing quote.
            ++i;
            return true;
        }

        bool readHex4 (size_t at, juce::uint32& value) const
        {
            // Fewer than four bytes left fails the escape rather than reading past the end.
            if (n - at < 4)
                return false;

            value = 0;

            for (size_t k = 0; k < 4; ++k)
            {
                const auto digit = hexValue (p[at + k]);

                if (digit < 0)
                    return false;

                value = (value << 4) | (juce::uint32) digit;
            }

            return true;
        }

        /** The escape at p[i] (a backslash), appended to `decoded` as UTF-8. */
        bool decodeEscape()
        {
            const auto start = i++;

            if (i >= n)
                return fail (start, "a string is not closed");

            const auto e = p[i++];

            switch (e)
            {
                case '"': case '\\': case '/': decoded.push_back ((char) e); return true;
                case 'b': decoded.push_back ('\b'); return true;
                case 'f': decoded.push_back ('\f'); return true;
                case 'n': decoded.push_back ('\n'); return true;
                case 'r': decoded.push_back ('\r'); return true;
                case 't': decoded.push_back ('\t'); return true;
                case 'u': break;
                default:  return fail (start, "unknown escape");
            }

            juce::uint32 c = 0;

            if (! readHex4 (i, c))
                return fail (start, "\\u must be followed by four hexadecimal digits");

            i += 4;

            if (c >= 0xdc00 && c <= 0xdfff)
                return fail (start, "a low surrogate escape without a high one before it");

            if (c >= 0xd800 && c <= 0xdbff)
            {
                juce::uint32 low = 0;

                if (n - i < 2 || p[i] != '\\' || p[i + 1] != 'u' || ! readHex4 (i + 2, low)
                    || low < 0xdc00 || low > 0xdfff)
                    return fail (start, "a high surrogate escape without a low one after it");

                i += 6;
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            }

            // Refused because a String's content ends at its first NUL.
            if (c == 0)
                return fail (start, "\\u0000 cannot be held in a text");

            appendUtf8 (decoded, c);
            return true;
        }

        /** One or more digits; the error says what they were to follow. */
        bool skipDigits (const char* whenMissing)
        {
            if (i >= n || ! isDigit (p[i]))
                return fail (i, whenMissing);

            while (i < n && isDigit (p[i]))
                ++i;

            return true;
        }

        // Accepts an optional '-', then 0 or digits not starting with 0, an optional fraction and
        // an optional signed exponent. A leading '+' never reaches here, because parseValue
        // rejects it.
        bool parseNumber()
        {
            const auto start = i;
            const auto negative = p[i] == '-';

            if (negative)
                ++i;

            if (i >= n || ! isDigit (p[i]))
                return fail (i, "a '-' must be followed by a digit");

            const auto integerStart = i;

            // "01" is refused, while "0", "0.5" and "0e3" are accepted.
            if (p[i] == '0')
            {
                ++i;

                if (i < n && isDigit (p[i]))
                    return fail (start, "a number cannot have a leading zero");
            }
            else
            {
                while (i < n && isDigit (p[i]))
                    ++i;
            }

            const auto integerEnd = i;
            bool isInteger = true;

            if (atByte ('.'))
            {
                ++i;
                isInteger = false;

                if (! skipDigits ("a '.' must be followed by a digit"))
                    return false;
            }

            // Stays 0 when there is no exponent; an exponent's digits can never start at 0, since
            // a digit always comes before them.
            size_t exponentStart = 0;

            if (atByte ('e') || atByte ('E'))
            {
                ++i;
                isInteger = false;

                if (atByte ('+') || atByte ('-'))
                    ++i;

                exponentStart = i;

                if (! skipDigits ("an exponent needs digits"))
                    return false;
            }

            if (isInteger)
            {
                // As the framework's reader typed them: int while the magnitude fits in 31 bits.
                juce::uint64 magnitude = 0;
                // At most 19 digits are tried, and each step checks that magnitude * 10 + digit
                // stays within INT64_MAX. 9223372036854775807 fits; 9223372036854775808 goes to
                // the double path.
                bool fits = integerEnd - integerStart <= 19;

                for (auto k = integerStart; fits && k < integerEnd; ++k)
                {
                    const auto digit = (juce::uint64) (p[k] - '0');
                    fits = magnitude <= (0x7fffffffffffffffull - digit) / 10;
                    magnitude = magnitude * 10 + digit;
                }

                if (fits)
                {
                    const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;

                    // 2147483647 becomes an int and 2147483648 an int64. -2147483648 is also
                    // stored as an int64, since its magnitude needs 32 bits.
                    if ((magnitude >> 31) == 0)
                        values.emplace_back ((int) value);
                    else
                        values.emplace_back (value);

                    return true;
                }
            }

            // Fractions, exponents and integers too large for int64 are converted as a whole, sign
            // included, by from_chars.
            double value = 0;
            const auto* first = reinterpret_cast<const char*> (p + start);
            const auto* last = reinterpret_cast<const char*> (p + i);
            const auto converted = std::from_chars (first, last, value);

            // Out of range can mean too large or too close to zero, so magnitudeIsHuge decides.
            // Too large fails; too small becomes a zero with the number's sign.
            if (converted.ec == std::errc::result_out_of_range)
            {
                if (magnitudeIsHuge (integerStart, integerEnd, exponentStart))
                    return fail (start, "a number beyond the range of a double");

                value = negative ? -0.0 : 0.0;
            }
            else if (converted.ec != std::errc() || converted.ptr != last)
            {
                return fail (start, "a number that cannot be read");
            }

            values.emplace_back (value);
            return true;
        }

        /** For a number out of a double's range: true when it is too large, false when it is too
            close to zero, from the decimal position of its first significant digit. */
        bool magnitudeIsHuge (size_t integerStart, size_t integerEnd, size_t exponentStart) const
        {
            // position is the power of ten of the first significant digit: "123" gives 2.
            juce::int64 position = 0;

            if (p[integerStart] != '0')
            {
                position = (juce::int64) (integerEnd - integerStart) - 1;
            }
            else
            {
                // An integer part starting with '0' is exactly 0, so a fraction follows. k -
                // integerEnd counts the '.' and the zeros after it: "0.001" gives -3.
                auto k = integerEnd + 1; // after the '.'

                while (k < n && p[k] == '0')
                    ++k;

                position = -(juce::int64) (k - integerEnd);
            }

            if (exponentStart != 0)
            {
                const auto negativeExponent = p[exponentStart - 1] == '-';
                juce::int64 exponent = 0;

                // Exponent digits are capped at 1e9, so a very long exponent cannot overflow while
                // still deciding the sign of position.
                for (auto k = exponentStart; k < n && isDigit (p[k]); ++k)
                    exponent = juce::jmin ((juce::int64) 1000000000, exponent * 10 + (p[k] - '0'));

                position += negativeExponent ? -exponent : exponent;
            }

            // "1e400" gives 400, so it fails as too large. "12e-400" gives 1 - 400 = -399 and
            // becomes zero.
            return position > 0;
        }
    };
}

// Stricter than a string's content: any NUL byte makes the text invalid. Empty input is valid even
// when data is null.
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
        if (p[i] >= 0x01 && p[i] <= 0x7f)
        {
            ++i;
            continue;
        }

        const auto length = p[i] == 0 ? 0 : multiByteLength (p + i, numBytes - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::Result read (const void* data, size_t numBytes, juce::var& result)
{
    // Null data with zero bytes still reaches the parser, which reports that the text holds no
    // value.
    if (data == nullptr && numBytes > 0)
    {
        result = juce::var();
        return juce::Result::fail ("Not JSON at byte 0: no text");
    }

    return Parser (static_cast<const Byte*> (data), numBytes).run (result);
}

juce::Result read (const juce::MemoryBlock& bytes, juce::var& result)
{
    return read (bytes.getData(), bytes.getSize(), result);
}

juce::Result read (const juce::String& text, juce::var& result)
{
    // A String's content ends at its first NUL, for every reader of it.
    const auto* raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    // A byte order mark inside a String is refused, although the raw-bytes read skips one.
    if (byteOrderMarkLength (reinterpret_cast<const Byte*> (raw), numBytes) != 0)
    {
        result = juce::var();
        return juce::Result::fail ("Not JSON at byte 0: expected a value");
    }

    return read (raw, numBytes, result);
}

juce::Result readFile (const juce::File& file, juce::var& result)
{
    juce::MemoryBlock bytes;

    // A missing file and a failed load both give the same message, naming the path.
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        result = juce::var();
        return juce::Result::fail ("The file " + file.getFullPathName() + " cannot be read.");
    }

    return read (bytes, result);
}

bool isObject (const juce::var& value)
{
    // A var holding an array also reports isObject, hence the extra tests.
    return value.isObject() && ! value.isArray() && value.getDynamicObject() != nullptr;
}

bool isReadable (const void* data, size_t numBytes)
{
    juce::var ignored;
    return read (data, numBytes, ignored).wasOk();
}

juce::var parse (const void* data, size_t numBytes)
{
    // run clears result first and fills it only on success, so any failure returns a void var.
    juce::var result;
    read (data, numBytes, result);
    return result;
}

juce::var parse (const juce::MemoryBlock& bytes)
{
    return parse (bytes.getData(), bytes.getSize());
}

juce::var parse (const juce::String& text)
{
    juce::var result;
    read (text, result);
    return result;
}

juce::var parseFile (const juce::File& file)
{
    juce::var result;
    readFile (file, result);
    return result;
}

juce::String toText (const void* data, size_t numBytes)
{
    // Empty, oversized or non-UTF-8 input, including any NUL byte, gives an empty String; a
    // leading byte order mark is dropped.
    if (numBytes == 0 || numBytes > (size_t) INT_MAX || ! isValidUtf8 (data, numBytes))
        return {};

    const auto* p = static_cast<const Byte*> (data);
    const auto skip = byteOrderMarkLength (p, numBytes);
    return makeString (reinterpret_cast<const char*> (p + skip), numBytes - skip);
}

juce::String toText (const juce::MemoryBlock& bytes)
{
    return toText (bytes.getData(), bytes.getSize());
}

std::optional<juce::int64> toInteger (const juce::var& value, juce::int64 minimum, juce::int64 maximum)
{
    juce::int64 result = 0;

    // A bool counts as 0 or 1.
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

        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        result = (juce::int64) d;
    }
    else if (value.isString())
    {
        // As the framework reads a numeric text: white space, an optional '-', leading digits.
        auto p = value.toString().getCharPointer().findEndOfWhitespace();
        // Leading white space and trailing text are ignored: " -42kg" gives -42, and text with no
        // digits gives 0.
        const auto negative = *p == '-';

        if (negative)
            ++p;

        juce::uint64 magnitude = 0;
        constexpr juce::uint64 limit = (juce::uint64) 1 << 63;

        while (p.isDigit())
        {
            const auto digit = (juce::uint64) (p.getAndAdvance() - '0');

            // magnitude may reach 2^63, so "-9223372036854775808" is accepted; the same value
            // without '-' is refused on the next test.
            if (magnitude > (limit - digit) / 10)
                return std::nullopt;

            magnitude = magnitude * 10 + digit;
        }

        if (! negative && magnitude == limit)
            return std::nullopt;

        // Negating in unsigned arithmetic and then casting also yields INT64_MIN for a magnitude
        // of 2^63.
        result = negative ? (juce::int64) (0 - magnitude) : (juce::int64) magnitude;
    }

    // Both bounds are inclusive. A value of any other kind was left at 0 and is checked like any
    // number.
    if (result < minimum || result > maximum)
        return std::nullopt;

    return result;
}

std::optional<int> toInt (const juce::var& value)
{
    // The narrowing cast is exact, because the range check has already bounded the value to int.
    if (const auto v = toInteger (value, INT_MIN, INT_MAX))
        return (int) *v;

    return std::nullopt;
}

std::optional<juce::int64> toInt64 (const juce::var& value)
{
    return toInteger (value, std::numeric_limits<juce::int64>::min(), std::numeric_limits<juce::int64>::max());
}
}
