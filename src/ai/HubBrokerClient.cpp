/*
 * Implements the client side of the broker protocol. send reads and checks the descriptor,
 * retrying every 100 ms within retryWindowMs. It then builds a JSON request body with the
 * descriptor's token and a request id and hands it to sendBody. sendBody repeats attempt every 50
 * ms for as long as attempt says retry. attempt re-reads the descriptor, connects to its endpoint
 * with its pid, writes one frame and reads one reply frame. Only failures before the request is
 * written are retried, so a request reaches the broker at most once.
 */
#include "ai/HubBrokerClient.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"

namespace
{
    // Used for connecting, writing and reading the reply body; the wait for the reply header uses
    // replyTimeoutMs instead.
    constexpr int kFrameTimeoutMs = 5000;

    bool isLowerHex (const juce::String& text, int length)
    {
        // Requires the exact length and only lowercase hex digits: for length 4, "00ff" passes
        // while "00FF" and "00f" fail.
        return text.length() == length && text.containsOnly ("0123456789abcdef");
    }

    juce::uint32 now()
    {
        return juce::Time::getMillisecondCounter();
    }
}

HubBrokerClient::HubBrokerClient (const juce::File& file)
    : descriptorFile (file)
{
}

juce::Result HubBrokerClient::readDescriptor (const juce::File& file, Descriptor& descriptor)
{
    descriptor = {};

    if (! file.existsAsFile())
        return juce::Result::fail ("The ZEVRA Hub broker is not running (no " + file.getFileName() + ").");

    // An empty file and one over 64 KiB both fail before any parsing.
    if (file.getSize() <= 0 || file.getSize() > 65536)
        return juce::Result::fail ("The broker descriptor has an unexpected size.");

    const auto json = HubJsonReader::parseFile (file);

    if (! HubJsonReader::isObject (json))
        return juce::Result::fail ("The broker descriptor is not a JSON object.");

    const auto version = json.getProperty ("version", 0);
    // The version is kept only when it is an integer equal to protocolVersion, otherwise 0, which
    // the check below rejects; a string or floating-point value fails even if it reads the same.
    descriptor.version = (version.isInt() || version.isInt64()) && (juce::int64) version == HubBrokerProtocol::protocolVersion
                             ? HubBrokerProtocol::protocolVersion : 0;
    descriptor.transport = json.getProperty ("transport", {}).toString();
    descriptor.pipeName = json.getProperty ("pipeName", {}).toString();
    descriptor.token = json.getProperty ("token", {}).toString();
    descriptor.startedAt = json.getProperty ("startedAt", {}).toString();
    const auto pid = json.getProperty ("pid", 0);
    // A non-integer pid becomes 0, which fails the pid > 0 check below.
    descriptor.pid = (pid.isInt() || pid.isInt64()) ? (juce::int64) pid : 0;

    // The pipe name decides which files a client opens: only the broker's own grammar is used.
    const juce::String prefix ("zevra_hub_ai_");

    if (descriptor.version != HubBrokerProtocol::protocolVersion
        || descriptor.transport != HubBrokerPipe::getTransportName()
        || ! descriptor.pipeName.startsWith (prefix)
        || ! isLowerHex (descriptor.pipeName.substring (prefix.length()), 32)
        || ! isLowerHex (descriptor.token, HubBrokerProtocol::tokenLength))
        return juce::Result::fail ("The broker descriptor does not describe a protocol-2 broker.");

    descriptor.endpoint = HubBrokerPipe::getEndpoint (json, descriptor.pipeName);

    // Both are needed to connect: the endpoint says where, and connect is handed the pid of the
    // process expected to serve it.
    if (descriptor.endpoint.isEmpty() || descriptor.pid <= 0)
        return juce::Result::fail ("The broker descriptor does not say where the broker listens.");

    return juce::Result::ok();
}

juce::MemoryBlock HubBrokerClient::makeRequestBody (const juce::String& token, const juce::String& op,
                                                    const juce::String& requestId, const juce::String& input)
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("version", HubBrokerProtocol::protocolVersion);
    request->setProperty ("token", token);
    request->setProperty ("op", op);
    request->setProperty ("requestId", requestId);

    // An empty input leaves the member out instead of sending an empty string.
    if (input.isNotEmpty())
        request->setProperty ("input", input);

    const auto text = HubJsonWriter::toString (juce::var (request), true);
    // The body is the UTF-8 bytes of the JSON text, without a terminating zero.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

HubBrokerClient::Reply HubBrokerClient::send (const juce::String& op, const juce::String& input,
                                              const juce::String& requestId)
{
    Descriptor descriptor;
    Reply reply;
    // This loop and sendBody each measure their own retry window, so a call can wait up to about
    // twice retryWindowMs before giving up.
    const auto end = now() + (juce::uint32) retryWindowMs;

    // The token is the same for the broker's whole run, but the broker may not be up yet.
    for (;;)
    {
        const auto read = readDescriptor (descriptorFile, descriptor);

        if (read.wasOk())
            break;

        if (now() >= end)
        {
            reply.failure = read.getErrorMessage();
            return reply;
        }

        juce::Thread::sleep (100);
    }

    // Without a caller's id, the request gets "cli-" followed by generateSecureTokenHex (8).
    const auto id = requestId.isNotEmpty() ? requestId : "cli-" + HubBrokerProtocol::generateSecureTokenHex (8);
    return sendBody (makeRequestBody (descriptor.token, op, id, input));
}

HubBrokerClient::Reply HubBrokerClient::sendBody (const juce::MemoryBlock& body)
{
    Reply reply;
    // A negative retry window counts as 0: one attempt and no retry.
    const auto end = now() + (juce::uint32) juce::jmax (0, retryWindowMs);

    for (;;)
    {
        reply = {};
        const auto outcome = attempt (body, reply);

        if (outcome != Attempt::retry)
            return reply;

        if (now() >= end)
        {
            // A failure message from the last attempt is kept; only an empty one is replaced by
            // the generic time-out message.
            if (reply.failure.isEmpty())
                reply.failure = "The ZEVRA Hub broker did not accept the connection in time.";

            return reply;
        }

        juce::Thread::sleep (50);
    }
}

HubBrokerClient::Attempt HubBrokerClient::attempt (const juce::MemoryBlock& body, Reply& reply)
{
    Descriptor descriptor;

    // The descriptor is re-read on every attempt, so the endpoint and pid used are the ones it
    // names at that moment; a missing or invalid descriptor counts as retryable.
    if (const auto read = readDescriptor (descriptorFile, descriptor); read.failed())
    {
        reply.failure = read.getErrorMessage();
        return Attempt::retry;
    }

    juce::MemoryBlock frame;
    juce::String errorCode;

    if (! HubBrokerProtocol::encodeFrame (body, frame, errorCode))
    {
        reply.failure = "The request is empty or larger than the 512 KiB frame limit.";
        return Attempt::failed;
    }

    auto outcome = HubBrokerPipe::ConnectOutcome::notYet;
    const auto connection = HubBrokerPipe::connect (descriptor.endpoint, descriptor.pid, kFrameTimeoutMs, outcome, reply.failure);

    // Only a refused connection is final; any other failure to connect, such as every slot being
    // busy, is retried.
    if (connection == nullptr)
        return outcome == HubBrokerPipe::ConnectOutcome::refused ? Attempt::failed : Attempt::retry;

    // From here on the request may have been served: never send it twice.
    if (! connection->writeAll (frame.getData(), frame.getSize(), kFrameTimeoutMs))
    {
        reply.failure = "Could not send the request to the broker.";
        return Attempt::failed;
    }

    juce::uint8 header[4] = {};
    juce::uint64 length = 0;

    // The header wait uses replyTimeoutMs, 45 s by default, because the broker replies only after
    // its work, such as an OpenAI completion, is done.
    if (! connection->readExactly (header, 4, replyTimeoutMs))
    {
        reply.failure = "The broker closed the connection without a reply, or did not reply in time.";
        return Attempt::failed;
    }

    if (! HubBrokerProtocol::decodeFrameLength (header, 4, length, errorCode))
    {
        reply.failure = "The broker sent an invalid frame header.";
        return Attempt::failed;
    }

    juce::MemoryBlock replyBody ((size_t) length);

    if (! connection->readExactly (replyBody.getData(), replyBody.getSize(), kFrameTimeoutMs))
    {
        reply.failure = "The broker's reply was cut short.";
        return Attempt::failed;
    }

    reply.delivered = true;
    reply.text = HubJsonReader::toText (replyBody);
    reply.json = HubJsonReader::parse (replyBody);
    // ok is true only for a reply that parses as a JSON object with a true "ok"; delivered stays
    // true even for error replies.
    reply.ok = HubJsonReader::isObject (reply.json) && (bool) reply.json.getProperty ("ok", false);
    return Attempt::delivered;
}
