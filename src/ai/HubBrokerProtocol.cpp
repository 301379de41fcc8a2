/*
 * Builds and checks the broker's wire messages. A header goes through decodeFrameLength and a body
 * through parseRequest, whose readRequest runs the checks in a fixed order and stops at the first
 * failure. Replies come from makeSuccessResponse or makeErrorResponse and are wrapped by
 * encodeFrame. The token is compared with constantTimeEquals, so the time taken does not depend on
 * where the bytes first differ.
 */
#include "ai/HubBrokerProtocol.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "platform/HubPlatform.h"

namespace HubBrokerProtocol
{
namespace
{
    // The operations whose request must carry a non-empty input string; isSupportedOperation and
    // readRequest both rely on this list.
    bool needsInput (const juce::String& op)
    {
        return op == "openai.complete" || op == "creator.preview.draft.save";
    }

    // Accepts 1 to 80 characters (counted as characters, not bytes), each a letter or digit as
    // JUCE's CharacterFunctions classifies it, or '-', '.' or '_'; for example "req-7.a_1" passes
    // and "req 7" fails on the space.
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

    /** The integer conversion a JSON value gets, without the overflowing casts of a plain (int)
        conversion: a value beyond an int is no protocol version. */
    bool convertsToProtocolVersion (const juce::var& value)
    {
        return HubJsonReader::toInt (value) == protocolVersion;
    }

    juce::MemoryBlock toUtf8Block (const juce::var& object)
    {
        const auto text = HubJsonWriter::toString (object, false);
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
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

    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7", so 32 bytes give the 64
    // digits of tokenLength.
    static constexpr char digits[] = "0123456789abcdef";
    juce::String hex;
    hex.preallocateBytes ((size_t) numBytes * 2 + 1);

    for (juce::uint64 i = 0; i < numBytes; ++i)
    {
        const char pair[] = { digits[bytes[i] >> 4], digits[bytes[i] & 0x0f], 0 };
        hex << pair;
    }

    // The random bytes are wiped before the heap block is freed; only the hex copy remains.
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

    // Starting from la ^ lb makes any length difference fail: "ab" against "abc" gives 2 ^ 3 = 1,
    // so the result is false even though every compared byte matched, the shorter side reading as
    // zeros past its end.
    size_t accumulator = la ^ lb;

    // The loop always runs over the longer length and never exits early, so the work does not
    // reveal how many leading bytes agreed.
    for (size_t i = 0; i < longest; ++i)
    {
        const unsigned x = i < la ? pa[i] : 0u;
        const unsigned y = i < lb ? pb[i] : 0u;
        accumulator |= (x ^ y);
    }

    return accumulator == 0;
}

/** The checks of a request body in their order; the first that fails names the error code. */
static juce::Result readRequest (const juce::MemoryBlock& body, const juce::String& expectedToken, Request& request)
{
    // Resetting first keeps fields of an earlier request out; each field is set only once its
    // check is reached.
    request = {};

    if (body.getSize() == 0 || body.getSize() > maxFrameBytes)
        return juce::Result::fail ("message_size");

    // Frames carry UTF-8 text: other bytes, and text the parser could not survive, are no JSON
    // this broker reads.
    const auto parsed = HubJsonReader::parse (body);

    // JUCE reports arrays as objects too.
    if (! HubJsonReader::isObject (parsed))
        return juce::Result::fail ("invalid_json");

    if (! convertsToProtocolVersion (parsed.getProperty ("version", juce::var())))
        return juce::Result::fail ("protocol_version");

    const auto token = parsed.getProperty ("token", juce::var()).toString();

    // Both lengths must be exactly 64, so an empty or malformed expected token never authorises
    // anything, and a wrong-length token is turned away before the byte comparison.
    if (expectedToken.length() != tokenLength || token.length() != tokenLength
        || ! constantTimeEquals (token, expectedToken))
        return juce::Result::fail ("unauthorized");

    // op and requestId are both read before either is checked, so a request failing
    // unsupported_operation still hands back its requestId.
    request.op = parsed.getProperty ("op", juce::var()).toString();
    request.requestId = parsed.getProperty ("requestId", juce::var()).toString();

    if (! isSupportedOperation (request.op))
        return juce::Result::fail ("unsupported_operation");

    if (! isValidRequestId (request.requestId))
        return juce::Result::fail ("invalid_request_id");

    if (needsInput (request.op))
    {
        request.input = parsed.getProperty ("input", juce::var()).toString();
        const auto inputBytes = request.input.getNumBytesAsUTF8();

        // input_size covers both an empty input and one above 262,144 UTF-8 bytes; operations
        // outside needsInput leave input empty.
        if (inputBytes == 0 || inputBytes > maxInputBytes)
            return juce::Result::fail ("input_size");
    }

    return juce::Result::ok();
}

bool parseRequest (const juce::MemoryBlock& body, const juce::String& expectedToken,
                   Request& request, juce::String& errorCode)
{
    const auto result = readRequest (body, expectedToken, request);
    errorCode = result.getErrorMessage();
    return result.wasOk();
}

juce::MemoryBlock makeSuccessResponse (const juce::String& requestId, const juce::var& payload)
{
    // The var takes ownership of the reference-counted DynamicObject, so the raw new is released
    // along with the var.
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

    // Big-endian length: a 300-byte body gives the header 00 00 01 2C.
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
    // Example: header bytes 00 08 00 01 decode to 524,289, one above maxFrameBytes, and fail with
    // message_size; 00 00 00 00 fails the same way.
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
