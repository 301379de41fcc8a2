// The broker's wire contract: frames, the order of the request checks and which requestId each
// error echoes, the two reply shapes, the token generator, and a short random-bytes run.

#include <gtest/gtest.h>

#include "ai/HubBrokerProtocol.h"
#include "foundation/HubJsonReader.h"

namespace
{
    // 64 lowercase hex characters (the 16-character pattern four times), the same length
    // generateSecureTokenHex (32) produces.
    const juce::String kToken = juce::String::repeatedString ("0123456789abcdef", 4);

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::String request (const juce::String& members)
    {
        return "{" + members + "}";
    }

    // Builds version, token, op and requestId in that fixed order, with version first. The
    // version-as-string cases cut this text at its first comma to replace only the version member.
    juce::String validMembers (const juce::String& op = "broker.health", const juce::String& id = "req-1")
    {
        return "\"version\":2,\"token\":\"" + kToken + "\",\"op\":\"" + op + "\",\"requestId\":\"" + id + "\"";
    }

    struct Parsed
    {
        bool ok = false;
        HubBrokerProtocol::Request request;
        juce::String error;
    };

    // Runs parseRequest against kToken by default. The request's op is preset to "stale" before
    // the call.
    Parsed parse (const juce::String& body, const juce::String& expectedToken = kToken)
    {
        Parsed p;
        p.request.op = "stale";
        p.ok = HubBrokerProtocol::parseRequest (bytesOf (body), expectedToken, p.request, p.error);
        return p;
    }

    // Lists the top-level member names in the order juce::DynamicObject keeps them (the order
    // parsed), so the reply test can check member order as well as membership.
    juce::StringArray memberNames (const juce::MemoryBlock& body)
    {
        juce::StringArray names;
        const auto parsed = juce::JSON::parse (body.toString());

        if (auto* object = parsed.getDynamicObject())
            for (const auto& property : object->getProperties())
                names.add (property.name.toString());

        return names;
    }
}

// 0x00080000 = 524288 is the largest accepted length and 0x00080001 is one over it. Zero, all-ones
// and 0x01000000 fail with message_size. A success sets the length and clears the error; a failure
// sets the length to 0.
TEST (HubBrokerProtocol, FrameHeadersAcceptOneTo512KiB)
{
    const struct { juce::uint8 bytes[4]; bool ok; juce::uint64 length; const char* error; } cases[] = {
        { { 0x00, 0x08, 0x00, 0x00 }, true, 524288, "" },
        { { 0x00, 0x00, 0x00, 0x01 }, true, 1, "" },
        { { 0x00, 0x01, 0x02, 0x03 }, true, 0x010203, "" },
        { { 0x00, 0x08, 0x00, 0x01 }, false, 0, "message_size" },
        { { 0x00, 0x00, 0x00, 0x00 }, false, 0, "message_size" },
        { { 0xff, 0xff, 0xff, 0xff }, false, 0, "message_size" },
        { { 0x01, 0x00, 0x00, 0x00 }, false, 0, "message_size" },
    };

    for (const auto& c : cases)
    {
        juce::uint64 length = 99;
        juce::String error = "stale";
        EXPECT_EQ (HubBrokerProtocol::decodeFrameLength (c.bytes, 4, length, error), c.ok);
        EXPECT_EQ (length, c.length);
        EXPECT_EQ (error, c.error);
    }

    // Exactly 4 header bytes are required: 3 or 5 bytes, or a null pointer, fail with frame_header
    // even though the zeroed bytes would otherwise be a message_size error.
    const juce::uint8 header[5] = {};
    juce::uint64 length = 99;
    juce::String error;
    EXPECT_FALSE (HubBrokerProtocol::decodeFrameLength (header, 3, length, error));
    EXPECT_EQ (error, "frame_header");
    EXPECT_EQ (length, 0u);
    EXPECT_FALSE (HubBrokerProtocol::decodeFrameLength (header, 5, length, error));
    EXPECT_EQ (error, "frame_header");
    EXPECT_FALSE (HubBrokerProtocol::decodeFrameLength (nullptr, 4, length, error));
    EXPECT_EQ (error, "frame_header");
}

TEST (HubBrokerProtocol, EncodesBigEndianFramesAndRefusesEmptyOrOversizedBodies)
{
    juce::MemoryBlock frame ("stale", 5);
    juce::String error = "stale";

    // The body {"a":1} is 7 bytes, so the frame is 4 + 7 = 11 bytes with header 00 00 00 07.
    ASSERT_TRUE (HubBrokerProtocol::encodeFrame (bytesOf ("{\"a\":1}"), frame, error));
    EXPECT_TRUE (error.isEmpty());
    ASSERT_EQ (frame.getSize(), 11u);
    EXPECT_EQ ((juce::uint8) frame[0], 0);
    EXPECT_EQ ((juce::uint8) frame[3], 7);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) frame.getData() + 4, 7), "{\"a\":1}");

    // A body of 524288 = 0x00080000 bytes puts 0x08 in header byte 1 and gives a 524292-byte
    // frame.
    juce::MemoryBlock maximal (524288, true);
    ASSERT_TRUE (HubBrokerProtocol::encodeFrame (maximal, frame, error));
    EXPECT_EQ ((juce::uint8) frame[1], 0x08);
    EXPECT_EQ (frame.getSize(), 524292u);

    for (const auto size : { (size_t) 0, (size_t) 524289 })
    {
        frame = juce::MemoryBlock ("stale", 5);
        // An empty body and a body one byte over the limit are both refused, and the output is
        // emptied even though it held "stale".
        EXPECT_FALSE (HubBrokerProtocol::encodeFrame (juce::MemoryBlock (size, true), frame, error)) << size;
        EXPECT_EQ (error, "message_size");
        EXPECT_EQ (frame.getSize(), 0u) << "the output is emptied first";
    }
}

// The table follows the order of the checks: size, JSON, version, token, op, requestId, input.
// Errors raised up to the token check echo no requestId. Later errors echo the id as sent, even an
// invalid one.
TEST (HubBrokerProtocol, ChecksRunInOrderAndEachErrorEchoesWhatWasRead)
{
    // Differs from kToken only in its last character (f → 0). The next cases send 63 and 65
    // characters, so a token of the wrong length is also unauthorized.
    const auto badToken = kToken.substring (0, 63) + "0";
    const auto id80 = juce::String::repeatedString ("a", 80);

    // A version that is missing, 1, or too large to be a number is a protocol_version error,
    // raised before the token is looked at.
    const struct { juce::String body; const char* error; juce::String echoedId; } cases[] = {
        { "", "message_size", "" },
        { "not json", "invalid_json", "" },
        { "[1,2,3]", "invalid_json", "" },
        { "42", "invalid_json", "" },
        { "\"text\"", "invalid_json", "" },
        { request ("\"token\":\"" + kToken + "\",\"op\":\"broker.health\",\"requestId\":\"r\""), "protocol_version", "" },
        { request ("\"version\":1,\"token\":\"" + kToken + "\",\"op\":\"broker.health\",\"requestId\":\"r\""), "protocol_version", "" },
        { request ("\"version\":99999999999999999999999,\"op\":\"x\",\"requestId\":\"r\""), "protocol_version", "" },
        { request ("\"version\":2,\"token\":\"" + badToken + "\",\"op\":\"broker.health\",\"requestId\":\"r\""), "unauthorized", "" },
        { request ("\"version\":2,\"token\":\"" + kToken.substring (1) + "\",\"op\":\"broker.health\",\"requestId\":\"r\""), "unauthorized", "" },
        { request ("\"version\":2,\"token\":\"" + kToken + "a\",\"op\":\"broker.health\",\"requestId\":\"r\""), "unauthorized", "" },
        { request ("\"version\":2,\"op\":\"Broker.Health\",\"requestId\":\"r\""), "unauthorized", "" },
        { request (validMembers ("Broker.Health", "req-7")), "unsupported_operation", "req-7" },
        { request (validMembers ("broker.health", "has space")), "invalid_request_id", "has space" },
        { request (validMembers ("broker.health", "a/b")), "invalid_request_id", "a/b" },
        { request (validMembers ("broker.health", "")), "invalid_request_id", "" },
        { request (validMembers ("broker.health", id80 + "a")), "invalid_request_id", id80 + "a" },
        { request (validMembers ("openai.complete", "req-9")), "input_size", "req-9" },
        { request (validMembers ("openai.complete", "req-9") + ",\"input\":\"\""), "input_size", "req-9" },
        { request (validMembers ("creator.preview.draft.save", "req-10")), "input_size", "req-10" },
    };

    for (const auto& c : cases)
    {
        const auto p = parse (c.body);
        EXPECT_FALSE (p.ok) << c.body.substring (0, 120);
        EXPECT_EQ (p.error, c.error) << c.body.substring (0, 120);
        EXPECT_EQ (p.request.requestId, c.echoedId) << c.body.substring (0, 120);
        // The input stays empty on every failure except input_size.
        EXPECT_TRUE (p.request.input.isEmpty() || juce::String (c.error) == "input_size");
    }

    // Bytes that are not UTF-8 are not JSON text, whatever follows them.
    const auto valid = request (validMembers());
    juce::MemoryBlock notUtf8 (valid.toRawUTF8(), valid.getNumBytesAsUTF8());
    // The third byte from the end lies inside the "req-1" string. Making it 0xff leaves the JSON
    // structure intact but makes the bytes invalid UTF-8.
    notUtf8[notUtf8.getSize() - 3] = (char) 0xff;
    HubBrokerProtocol::Request r;
    juce::String error;
    EXPECT_FALSE (HubBrokerProtocol::parseRequest (notUtf8, kToken, r, error));
    EXPECT_EQ (error, "invalid_json");

    // A broker without a usable token refuses everything.
    EXPECT_EQ (parse (request (validMembers()), {}).error, "unauthorized");
    // An empty expected token, or a 63-character one, refuses the same valid request.
    EXPECT_EQ (parse (request (validMembers()), kToken.substring (1)).error, "unauthorized");
}

TEST (HubBrokerProtocol, AcceptsValidRequests)
{
    // 78 + 2 = 80 characters, the longest accepted requestId. The refused case above has 81.
    // Letters, dots and underscores are allowed.
    const auto id80 = juce::String::repeatedString ("Z", 78) + "._";
    // 262144 bytes, exactly the input limit.
    const auto maxInput = juce::String::repeatedString ("i", 262144);

    const struct { juce::String body; const char* op; juce::String id; juce::String input; } cases[] = {
        { request (validMembers()), "broker.health", "req-1", {} },
        { request ("\"version\":\"2\"," + validMembers().fromFirstOccurrenceOf (",", false, false)), "broker.health", "req-1", {} },
        { request ("\"version\":\" 0000000000000000000002\"," + validMembers().fromFirstOccurrenceOf (",", false, false)), "broker.health", "req-1", {} },
        { request (validMembers ("key.status", id80) + ",\"input\":\"ignored\",\"extra\":[1]"), "key.status", id80, {} },
        { request (validMembers ("openai.complete", "a.b-c_d") + ",\"input\":\"Write \\\"x\\\"\\nnow\""), "openai.complete", "a.b-c_d", "Write \"x\"\nnow" },
        { request (validMembers ("openai.complete", "big") + ",\"input\":\"" + maxInput + "\""), "openai.complete", "big", maxInput },
        { request (validMembers ("creator.preview.draft.save", "d1") + ",\"input\":\"{\\\"schemaVersion\\\":1}\""), "creator.preview.draft.save", "d1", "{\"schemaVersion\":1}" },
    };

    for (const auto& c : cases)
    {
        const auto p = parse (c.body);
        EXPECT_TRUE (p.ok) << c.body.substring (0, 160) << " -> " << p.error;
        EXPECT_TRUE (p.error.isEmpty());
        EXPECT_EQ (p.request.op, c.op);
        EXPECT_EQ (p.request.requestId, c.id);
        EXPECT_EQ (p.request.input, c.input);
    }

    // One byte past the input limit, counted in UTF-8.
    const auto over = request (validMembers ("openai.complete", "big") + ",\"input\":\""
                               + juce::String::repeatedString ("i", 262143) + juce::String::fromUTF8 ("\xc3\xa9") + "\"");
    EXPECT_EQ (parse (over).error, "input_size");

    // 524289 spaces exceed the body limit and are refused as message_size before any JSON parsing.
    juce::MemoryBlock tooBig (524289, false);
    tooBig.fillWith (' ');
    HubBrokerProtocol::Request r;
    juce::String error;
    EXPECT_FALSE (HubBrokerProtocol::parseRequest (tooBig, kToken, r, error));
    EXPECT_EQ (error, "message_size");
}

// The success reply has exactly version, requestId, ok and payload in that order. The error reply
// has version, requestId, ok, error, message and httpStatus, with httpStatus an integer even when
// it is 0.
TEST (HubBrokerProtocol, RepliesHoldExactlyTheirMembersInOrder)
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("ready", true);
    const auto success = HubBrokerProtocol::makeSuccessResponse ("req-1", juce::var (payload));
    EXPECT_EQ (memberNames (success), juce::StringArray ({ "version", "requestId", "ok", "payload" }));

    const auto parsedSuccess = juce::JSON::parse (success.toString());
    EXPECT_EQ ((int) parsedSuccess["version"], 2);
    EXPECT_EQ (parsedSuccess["requestId"].toString(), "req-1");
    EXPECT_TRUE (parsedSuccess["ok"].isBool() && (bool) parsedSuccess["ok"]);
    EXPECT_TRUE ((bool) parsedSuccess["payload"]["ready"]);

    const auto failure = HubBrokerProtocol::makeErrorResponse ("", "unauthorized", "The local broker request was rejected.", 0);
    EXPECT_EQ (memberNames (failure), juce::StringArray ({ "version", "requestId", "ok", "error", "message", "httpStatus" }));

    const auto parsedFailure = juce::JSON::parse (failure.toString());
    EXPECT_EQ (parsedFailure["requestId"].toString(), "");
    EXPECT_FALSE ((bool) parsedFailure["ok"]);
    EXPECT_EQ (parsedFailure["error"].toString(), "unauthorized");
    EXPECT_EQ (parsedFailure["message"].toString(), "The local broker request was rejected.");
    EXPECT_TRUE (parsedFailure["httpStatus"].isInt());
    EXPECT_EQ ((int) parsedFailure["httpStatus"], 0);

    const auto withStatus = juce::JSON::parse (HubBrokerProtocol::makeErrorResponse ("r", "rate_limited", "m", 429).toString());
    EXPECT_EQ ((int) withStatus["httpStatus"], 429);
}

// generateSecureTokenHex (n) returns 2n lowercase hex characters: 32 bytes give 64, 16 give 32, 1
// gives 2. Two calls give different tokens.
TEST (HubBrokerProtocol, TokensAreFreshLowerCaseHex)
{
    const auto a = HubBrokerProtocol::generateSecureTokenHex (32);
    const auto b = HubBrokerProtocol::generateSecureTokenHex (32);

    EXPECT_EQ (a.length(), 64);
    EXPECT_TRUE (a.containsOnly ("0123456789abcdef")) << a;
    EXPECT_NE (a, b);
    EXPECT_EQ (HubBrokerProtocol::generateSecureTokenHex (16).length(), 32);
    EXPECT_EQ (HubBrokerProtocol::generateSecureTokenHex (1).length(), 2);
}

// Strings of different length compare unequal, including either order of "abc"/"abcd" and an empty
// string against a non-empty one.
TEST (HubBrokerProtocol, ConstantTimeEqualityComparesWholeStrings)
{
    EXPECT_TRUE (HubBrokerProtocol::constantTimeEquals ("", ""));
    EXPECT_TRUE (HubBrokerProtocol::constantTimeEquals (kToken, kToken));
    EXPECT_FALSE (HubBrokerProtocol::constantTimeEquals (kToken, kToken.substring (0, 63) + "0"));
    EXPECT_FALSE (HubBrokerProtocol::constantTimeEquals ("abc", "abcd"));
    EXPECT_FALSE (HubBrokerProtocol::constantTimeEquals ("abcd", "abc"));
    EXPECT_FALSE (HubBrokerProtocol::constantTimeEquals ("", "a"));
    EXPECT_FALSE (HubBrokerProtocol::constantTimeEquals ("0", juce::String()));
}

TEST (HubBrokerProtocol, DeepNestingIsRefusedAndHugeNumbersAreOrdinaryJson)
{
    // Nesting is bounded (the values' own destruction recurses once per level); a number of any
    // length within a double's range is JSON, and reads as a double.
    const auto deep = request (validMembers() + ",\"x\":" + juce::String::repeatedString ("[", 200000)
                               + juce::String::repeatedString ("]", 200000));
    // 200000 nested arrays are refused as invalid_json instead of being parsed.
    EXPECT_EQ (parse (deep).error, "invalid_json");

    const auto bigNumber = request (validMembers() + ",\"n\":123456789012345678901234567890");
    EXPECT_TRUE (parse (bigNumber).ok) << parse (bigNumber).error;

    // Inside strings, brackets and digits are just text.
    const auto inString = request (validMembers ("openai.complete", "s") + ",\"input\":\""
                                   + juce::String::repeatedString ("[", 1000) + "123456789012345678901234567890\"");
    EXPECT_TRUE (parse (inString).ok);

    // HubJsonReader::isReadable is the pre-check called directly. Brackets inside a string, even
    // after an escaped quote, do not count as nesting.
    auto readable = [] (const juce::String& text) { return HubJsonReader::isReadable (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    EXPECT_TRUE (readable ("{\"a\":[[[1]]],\"b\":1.2345678901234567890123e5}"));
    EXPECT_FALSE (readable (juce::String::repeatedString ("{\"a\":", 65)));
    EXPECT_TRUE (readable ("{\"a\":\"\\\"[[[[\"}"));

    // A NUL or a quote after '-' hides nothing behind it, and a huge exponent is refused too.
    for (const auto& hidden : { std::string ("{\"version\":2,\"x\":[-") + '\0' + ",", std::string ("{\"version\":2,\"x\":[-\",") })
    {
        // After "[-" a NUL or a quote, then 200000 '[' characters. Both are refused, so neither
        // character hides the brackets that follow.
        const auto text = hidden + std::string (200000, '[');
        HubBrokerProtocol::Request parsed;
        juce::String error;
        EXPECT_FALSE (HubBrokerProtocol::parseRequest (juce::MemoryBlock (text.data(), text.size()), kToken, parsed, error));
        EXPECT_EQ (error, "invalid_json");
    }

    // 0e7892305789 is zero and so within a double's range. 1e7892305789 overflows it and is
    // refused.
    EXPECT_TRUE (parse (request (validMembers() + ",\"n\":0e7892305789")).ok);
    EXPECT_EQ (parse (request (validMembers() + ",\"n\":1e7892305789")).error, "invalid_json");
}

TEST (HubBrokerProtocol, SurvivesRandomBytes)
{
    // A fixed seed makes all 4000 rounds repeatable.
    juce::Random random (0x5eed);
    juce::uint64 length = 0;
    juce::String error;

    for (int round = 0; round < 4000; ++round)
    {
        // Each body is 0 to 599 random bytes.
        juce::MemoryBlock body ((size_t) random.nextInt (600), false);

        // Half of the rounds start like a request so the parser gets past its first checks.
        if (round % 2 == 0)
        {
            // Rounds divisible by 4 get a full request header up to the input member; other even
            // rounds get only the version member.
            const auto prefix = juce::String (round % 4 == 0 ? "{\"version\":2,\"token\":\"" + kToken + "\",\"op\":\"openai.complete\",\"requestId\":\"r\",\"input\":"
                                                             : "{\"version\":2,");
            body.insert (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8(), 0);
        }

        // Odd rounds are overwritten completely; even rounds only past byte 60. Rounds divisible
        // by 3 draw from a 31-character alphabet of JSON characters, the rest from all 256 byte
        // values.
        for (size_t i = 0; i < body.getSize(); ++i)
            if (round % 2 != 0 || i > 60)
                body[i] = (char) (round % 3 == 0 ? " {}[]\":,0123456789.eE-+\\tnulrsa"[random.nextInt (31)]
                                                 : random.nextInt (256));

        HubBrokerProtocol::Request request;
        // The result is ignored; the round only has to return without crashing.
        HubBrokerProtocol::parseRequest (body, kToken, request, error);

        if (body.getSize() >= 4)
        {
            const auto ok = HubBrokerProtocol::decodeFrameLength (body.getData(), 4, length, error);
            // The decoder must accept exactly the lengths from 1 to 524288, whatever the first 4
            // bytes are.
            EXPECT_EQ (ok, length >= 1 && length <= 524288);
        }
    }
}
