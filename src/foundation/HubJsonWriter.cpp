#include "foundation/HubJsonWriter.h"

#include <charconv>
#include <string>
#include <string_view>

namespace HubJsonWriter
{
namespace
{
    int surrogateKindAt (const char* s, size_t n, size_t k)
    {
        // s[k] is the backslash of a "\uXXXX" escape: 1 for a high surrogate, 2 for a low one.
        if (n - k < 6 || s[k + 1] != 'u' || (s[k + 2] != 'd' && s[k + 2] != 'D'))
            return 0;

        const auto third = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) s[k + 3]);
        return third >= 0x8 && third <= 0xb ? 1 : (third >= 0xc ? 2 : 0);
    }

    bool isNumberChar (char c)
    {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    /** The framework writes 16 significant digits: the doubles closest to the largest one come
        out as 1.797693134862316e308, which is beyond every double. They are the largest one. */
    bool isBeyondEveryDouble (const char* token, size_t length)
    {
        double value = 0;
        return std::from_chars (token, token + length, value).ec == std::errc::result_out_of_range
            && std::string_view (token, length).find ("e-") == std::string_view::npos;
    }

    /** The framework's text needs mending only when it holds one of the escapes it gets wrong,
        or a number that it rounded beyond the largest double. */
    bool needsMending (const char* s, size_t n)
    {
        if (std::string_view (s, n).find ("308") != std::string_view::npos)
            return true;

        for (size_t k = 0; k + 1 < n; ++k)
        {
            if (s[k] != '\\')
                continue;

            if (s[k + 1] == 'a' || surrogateKindAt (s, n, k) != 0)
                return true;

            ++k; // the escaped character, which may itself be a backslash
        }

        return false;
    }
}

juce::String toString (const juce::var& value, bool allOnOneLine)
{
    const auto text = juce::JSON::toString (value, allOnOneLine, 15);

    // The framework's writer escapes every character outside printable ASCII, so its text is
    // ASCII, and a backslash occurs only inside strings, always as the start of an escape.
    const auto* s = text.toRawUTF8();
    const auto n = text.getNumBytesAsUTF8();

    if (! needsMending (s, n))
        return text;

    std::string out;
    out.reserve (n + 64);

    bool inString = false;

    for (size_t k = 0; k < n; ++k)
    {
        if (! inString)
        {
            if (s[k] == '"')
                inString = true;

            if (s[k] != '-' && (s[k] < '0' || s[k] > '9'))
            {
                out.push_back (s[k]);
                continue;
            }

            auto end = k;

            while (end < n && isNumberChar (s[end]))
                ++end;

            if (isBeyondEveryDouble (s + k, end - k))
                out += s[k] == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
            else
                out.append (s + k, end - k);

            k = end - 1;
            continue;
        }

        if (s[k] == '"')
            inString = false;

        if (s[k] != '\\' || k + 1 >= n)
        {
            out.push_back (s[k]);
            continue;
        }

        if (s[k + 1] == 'a')
        {
            out += "\\u0007";
            ++k;
            continue;
        }

        const auto kind = surrogateKindAt (s, n, k);

        if (kind == 1 && surrogateKindAt (s, n, k + 6) == 2)
        {
            out.append (s + k, 12);
            k += 11;
        }
        else if (kind != 0)
        {
            out += "\\ufffd";
            k += 5;
        }
        else
        {
            out.append (s + k, 2);
            ++k;
        }
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
}
