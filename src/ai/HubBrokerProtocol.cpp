#include "ai/HubBrokerProtocol.h"
#include "platform/HubPlatform.h"

#include <cmath>

namespace HubBrokerProtocol
{
namespace
{
    bool needsInput (const juce::String& op)
    {
        return op == "openai.complete" || op == "creator.preview.draft.save";
    }

    bool isValidRequestId (const juce::String& id)
    {
        if (id.isEmpty() || id.length() > maxRequestIdLength)
            return false;

        for (auto p = id.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '-' || c == '.' || c == '_'))
                return false;
        }

        return true;
    }

    /** The integer conversion a JSON value gets, compared with the protocol version without the
        overflowing casts of a plain (int) conversion. */
    bool convertsToProtocolVersion (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isBool())
            return (juce::int64) value == protocolVersion;

        if (value.isDouble())
        {
            const auto d = (double) value;
            return std::isfinite (d) && d >= protocolVersion && d < protocolVersion + 1;
        }

        if (value.isString())
        {
            // Leading white space, then digits, like a string's integer value.
            auto p = value.toString().getCharPointer().findEndOfWhitespace();

            // Leading zeros do not change the value, so they do not count against the digits.
            while (*p == '0' && (p + 1).isDigit())
                ++p;

            juce::int64 number = 0;
            int digits = 0;

            while (p.isDigit() && digits < 18)
            {
                number = number * 10 + (p.getAndAdvance() - '0');
                ++digits;
            }

            return digits > 0 && ! p.isDigit() && number == protocolVersion;
        }

        return false;
    }

    juce::MemoryBlock toUtf8Block (const juce::var& object)
    {
        const auto text = juce::JSON::toString (object, false, 15);
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

bool isWithinJsonParserLimits (const juce::String& text)
{
    int depth = 0;
    int integerDigits = 0;
    bool inFractionOrExponent = false;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        if (c >= '0' && c <= '9')
        {
            if (! inFractionOrExponent && ++integerDigits > maxJsonIntegerDigits)
                return false;

            continue;
        }

        integerDigits = 0;

        if (c == '.' || c == 'e' || c == 'E')
        {
            inFractionOrExponent = true;
            continue;
        }

        if (c == '+' || c == '-')
            continue;

        inFractionOrExponent = false;

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '{' || c == '[')
        {
            if (++depth > maxJsonNesting)
                return false;
        }
        else if (c == '}' || c == ']')
            depth = juce::jmax (0, depth - 1);
    }

    return true;
}

bool isSupportedOperation (const juce::String& op)
{
    return op == "broker.health" || op == "key.status" || needsInput (op);
}

juce::String generateSecureTokenHex (juce::uint64 numBytes)
{
    // Tokens and names are a few dozen bytes; anything huge is a caller's mistake.
    if (numBytes == 0 || numBytes > 65536)
        return {};

    juce::HeapBlock<juce::uint8> bytes ((size_t) numBytes, true);

    if (bytes.get() == nullptr)
        return {};

    if (! HubPlatform::fillSecureRandom (bytes.get(), (size_t) numBytes))
    {
        HubPlatform::secureZero (bytes.get(), (size_t) numBytes);
        return {};
    }

    static constexpr char digits[] = "0123456789abcdef";
    juce::String hex;
    hex.preallocateBytes ((size_t) numBytes * 2 + 1);

    for (juce::uint64 i = 0; i < numBytes; ++i)
    {
        const char pair[] = { digits[bytes[i] >> 4], digits[bytes[i] & 0x0f], 0 };
        hex << pair;
    }

    HubPlatform::secureZero (bytes.get(), (size_t) numBytes);
    return hex;
}

bool constantTimeEquals (const juce::String& a, const juce::String& b)
{
    const auto* pa = reinterpret_cast<const juce::uint8*> (a.toRawUTF8());
    const auto* pb = reinterpret_cast<const juce::uint8*> (b.toRawUTF8());
    const auto la = a.getNumBytesAsUTF8();
    const auto lb = b.getNumBytesAsUTF8();
    const auto longest = juce::jmax (la, lb);

    size_t accumulator = la ^ lb;

    for (size_t i = 0; i < longest; ++i)
    {
        const unsigned x = i < la ? pa[i] : 0u;
        const unsigned y = i < lb ? pb[i] : 0u;
        accumulator |= (x ^ y);
    }

    return accumulator == 0;
}

bool parseRequest (const juce::MemoryBlock& body, const juce::String& expectedToken,
                   Request& request, juce::String& errorCode)
{
    request = {};

    if (body.getSize() == 0 || body.getSize() > maxFrameBytes)
    {
        errorCode = "message_size";
        return false;
    }

    // Frames carry UTF-8 text: other bytes are no JSON this broker reads.
    const auto* bytes = static_cast<const char*> (body.getData());
    const auto isUtf8 = juce::CharPointer_UTF8::isValidString (bytes, (int) body.getSize());
    const auto text = isUtf8 ? juce::String::fromUTF8 (bytes, (int) body.getSize()) : juce::String();
    const auto parsed = isUtf8 && isWithinJsonParserLimits (text) ? juce::JSON::parse (text) : juce::var();

    // JUCE reports arrays as objects too.
    if (! parsed.isObject() || parsed.isArray() || parsed.getDynamicObject() == nullptr)
    {
        errorCode = "invalid_json";
        return false;
    }

    if (! convertsToProtocolVersion (parsed.getProperty ("version", juce::var())))
    {
        errorCode = "protocol_version";
        return false;
    }

    const auto token = parsed.getProperty ("token", juce::var()).toString();

    if (expectedToken.length() != tokenLength || token.length() != tokenLength
        || ! constantTimeEquals (token, expectedToken))
    {
        errorCode = "unauthorized";
        return false;
    }

    request.op = parsed.getProperty ("op", juce::var()).toString();
    request.requestId = parsed.getProperty ("requestId", juce::var()).toString();

    if (! isSupportedOperation (request.op))
    {
        errorCode = "unsupported_operation";
        return false;
    }

    if (! isValidRequestId (request.requestId))
    {
        errorCode = "invalid_request_id";
        return false;
    }

    if (needsInput (request.op))
    {
        request.input = parsed.getProperty ("input", juce::var()).toString();
        const auto inputBytes = request.input.getNumBytesAsUTF8();

        if (inputBytes == 0 || inputBytes > maxInputBytes)
        {
            errorCode = "input_size";
            return false;
        }
    }

    errorCode.clear();
    return true;
}

juce::MemoryBlock makeSuccessResponse (const juce::String& requestId, const juce::var& payload)
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("version", protocolVersion);
    reply->setProperty ("requestId", requestId);
    reply->setProperty ("ok", true);
    reply->setProperty ("payload", payload);
    return toUtf8Block (juce::var (reply));
}

juce::MemoryBlock makeErrorResponse (const juce::String& requestId, const juce::String& errorCode,
                                     const juce::String& message, int httpStatus)
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("version", protocolVersion);
    reply->setProperty ("requestId", requestId);
    reply->setProperty ("ok", false);
    reply->setProperty ("error", errorCode);
    reply->setProperty ("message", message);
    reply->setProperty ("httpStatus", httpStatus);
    return toUtf8Block (juce::var (reply));
}

bool encodeFrame (const juce::MemoryBlock& body, juce::MemoryBlock& frame, juce::String& errorCode)
{
    frame.reset();

    const auto size = (juce::uint64) body.getSize();

    if (size == 0 || size > maxFrameBytes)
    {
        errorCode = "message_size";
        return false;
    }

    const juce::uint8 header[4] = { (juce::uint8) (size >> 24), (juce::uint8) (size >> 16),
                                    (juce::uint8) (size >> 8),  (juce::uint8) size };
    frame.setSize (4 + body.getSize());
    frame.copyFrom (header, 0, 4);
    frame.copyFrom (body.getData(), 4, body.getSize());
    errorCode.clear();
    return true;
}

bool decodeFrameLength (const void* header, size_t numBytes, juce::uint64& length, juce::String& errorCode)
{
    length = 0;

    if (header == nullptr || numBytes != 4)
    {
        errorCode = "frame_header";
        return false;
    }

    const auto* b = static_cast<const juce::uint8*> (header);
    const auto value = ((juce::uint64) b[0] << 24) | ((juce::uint64) b[1] << 16)
                     | ((juce::uint64) b[2] << 8)  |  (juce::uint64) b[3];

    if (value == 0 || value > maxFrameBytes)
    {
        errorCode = "message_size";
        return false;
    }

    length = value;
    errorCode.clear();
    return true;
}
}
