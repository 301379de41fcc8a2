#include "ai/HubBrokerClient.h"
#include "ai/HubBrokerPipe.h"
#include "ai/HubBrokerProtocol.h"
#include "app/HubJsonReader.h"
#include "app/HubJsonWriter.h"

namespace
{
    constexpr int kFrameTimeoutMs = 5000;
    constexpr int kReplySliceMs = 250;

    bool isLowerHex (const juce::String& text, int length)
    {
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

bool HubBrokerClient::readDescriptor (const juce::File& file, Descriptor& descriptor, juce::String& error)
{
    descriptor = {};

    if (! file.existsAsFile())
    {
        error = "The ZEVRA Hub broker is not running (no " + file.getFileName() + ").";
        return false;
    }

    if (file.getSize() <= 0 || file.getSize() > 65536)
    {
        error = "The broker descriptor has an unexpected size.";
        return false;
    }

    const auto json = HubJsonReader::parseFile (file);

    if (! json.isObject() || json.isArray())
    {
        error = "The broker descriptor is not a JSON object.";
        return false;
    }

    const auto version = json.getProperty ("version", 0);
    descriptor.version = (version.isInt() || version.isInt64()) && (juce::int64) version == HubBrokerProtocol::protocolVersion
                             ? HubBrokerProtocol::protocolVersion : 0;
    descriptor.transport = json.getProperty ("transport", {}).toString();
    descriptor.pipeName = json.getProperty ("pipeName", {}).toString();
    descriptor.token = json.getProperty ("token", {}).toString();
    descriptor.startedAt = json.getProperty ("startedAt", {}).toString();
    const auto pid = json.getProperty ("pid", 0);
    descriptor.pid = (pid.isInt() || pid.isInt64()) ? (juce::int64) pid : 0;

    // The pipe name decides which files a client opens: only the broker's own grammar is used.
    const juce::String prefix ("zevra_hub_ai_");

    if (descriptor.version != HubBrokerProtocol::protocolVersion
        || descriptor.transport != "length_prefixed_named_pipe"
        || ! descriptor.pipeName.startsWith (prefix)
        || ! isLowerHex (descriptor.pipeName.substring (prefix.length()), 32)
        || ! isLowerHex (descriptor.token, HubBrokerProtocol::tokenLength))
    {
        error = "The broker descriptor does not describe a protocol-2 broker.";
        return false;
    }

    error.clear();
    return true;
}

juce::MemoryBlock HubBrokerClient::makeRequestBody (const juce::String& token, const juce::String& op,
                                                    const juce::String& requestId, const juce::String& input)
{
    auto* request = new juce::DynamicObject();
    request->setProperty ("version", HubBrokerProtocol::protocolVersion);
    request->setProperty ("token", token);
    request->setProperty ("op", op);
    request->setProperty ("requestId", requestId);

    if (input.isNotEmpty())
        request->setProperty ("input", input);

    const auto text = HubJsonWriter::toString (juce::var (request), true);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

HubBrokerClient::Reply HubBrokerClient::send (const juce::String& op, const juce::String& input,
                                              const juce::String& requestId)
{
    Descriptor descriptor;
    Reply reply;
    const auto end = now() + (juce::uint32) retryWindowMs;

    // The token is the same for the broker's whole run, but the broker may not be up yet.
    while (! readDescriptor (descriptorFile, descriptor, reply.failure))
    {
        if (now() >= end)
            return reply;

        juce::Thread::sleep (100);
    }

    const auto id = requestId.isNotEmpty() ? requestId : "cli-" + HubBrokerProtocol::generateSecureTokenHex (8);
    return sendBody (makeRequestBody (descriptor.token, op, id, input));
}

HubBrokerClient::Reply HubBrokerClient::sendBody (const juce::MemoryBlock& body)
{
    Reply reply;
    const auto end = now() + (juce::uint32) juce::jmax (0, retryWindowMs);

    for (;;)
    {
        reply = {};
        const auto outcome = attempt (body, reply);

        if (outcome != Attempt::retry)
            return reply;

        if (now() >= end)
        {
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

    if (! readDescriptor (descriptorFile, descriptor, reply.failure))
        return Attempt::retry;

    juce::MemoryBlock frame;
    juce::String errorCode;

    if (! HubBrokerProtocol::encodeFrame (body, frame, errorCode))
    {
        reply.failure = "The request is empty or larger than the 512 KiB frame limit.";
        return Attempt::failed;
    }

    // On Linux one FIFO pair serves every client of the instance: keep this tool's own runs
    // from interleaving.
    juce::InterProcessLock clientLock ("zevra-broker-client-" + juce::File::createLegalFileName (juce::SystemStats::getLogonName()));
    clientLock.enter (replyTimeoutMs);

    const auto identityBefore = HubBrokerPipe::getInstanceIdentity (descriptor.pipeName);
    juce::NamedPipe pipe;

    if (! pipe.openExisting (descriptor.pipeName))
    {
        reply.failure = "Could not connect to the broker pipe.";
        return Attempt::retry;
    }

    // The instance must not have been swapped while connecting (nothing is sent yet).
    if (HubBrokerPipe::getInstanceIdentity (descriptor.pipeName) != identityBefore)
        return Attempt::retry;

    // On Linux a closing client (JUCE's NamedPipe::close) writes a zero byte into the reply FIFO
    // it read from, which survives while anyone else holds that FIFO open. Nothing can be a reply
    // before the request is sent, so whatever waits there now is stale and would shift the header.
    for (int i = 0; i < 64; ++i)
    {
        char stale = 0;

        if (pipe.read (&stale, 1, 0) != 1)
            break;
    }

    if (pipe.write (frame.getData(), (int) frame.getSize(), kFrameTimeoutMs) != (int) frame.getSize())
    {
        reply.failure = "Could not send the request to the broker.";
        return Attempt::retry;
    }

    juce::MemoryBlock replyBody;
    const auto outcome = HubBrokerPipe::readsDeliverWholeWrites() ? readWholeReply (pipe, replyBody, reply)
                                                                 : readReplyInSlices (pipe, descriptor.pipeName, replyBody, reply);
    if (outcome != Attempt::delivered)
        return outcome;

    reply.delivered = true;
    reply.text = HubJsonReader::toText (replyBody);
    reply.json = HubJsonReader::parse (replyBody);
    reply.ok = reply.json.isObject() && (bool) reply.json.getProperty ("ok", false);
    return Attempt::delivered;
}

HubBrokerClient::Attempt HubBrokerClient::readReplyInSlices (juce::NamedPipe& pipe, const juce::String& pipeName,
                                                             juce::MemoryBlock& body, Reply& reply)
{
    // JUCE's POSIX pipe never reports a vanished server (the reader holds the FIFO read-write),
    // so wait in short slices and watch the FIFOs: once they are replaced, the instance that had
    // the request is gone. It writes its reply before it closes, so look once more.
    const auto identity = HubBrokerPipe::getInstanceIdentity (pipeName);
    const auto replyEnd = now() + (juce::uint32) replyTimeoutMs;
    juce::uint8 header[4] = {};
    bool instanceGone = false;

    for (;;)
    {
        if (pipe.read (header, 4, kReplySliceMs) == 4)
            break;

        if (instanceGone)
        {
            reply.failure = "The broker closed the connection without a reply.";
            return Attempt::retry;
        }

        instanceGone = HubBrokerPipe::getInstanceIdentity (pipeName) != identity;

        if (! instanceGone && now() >= replyEnd)
        {
            reply.failure = "The broker did not reply in time.";
            return Attempt::failed;
        }
    }

    juce::uint64 length = 0;
    juce::String errorCode;

    if (! HubBrokerProtocol::decodeFrameLength (header, 4, length, errorCode))
    {
        reply.failure = "The broker sent an invalid frame header.";
        return Attempt::failed;
    }

    body.setSize ((size_t) length);

    if (pipe.read (body.getData(), (int) length, kFrameTimeoutMs) != (int) length)
    {
        reply.failure = "The broker's reply was cut short.";
        return Attempt::failed;
    }

    return Attempt::delivered;
}

HubBrokerClient::Attempt HubBrokerClient::readWholeReply (juce::NamedPipe& pipe, juce::MemoryBlock& body, Reply& reply)
{
    // A Windows server drops unread bytes when it disconnects right after writing: keep one read
    // large enough for the whole frame waiting, so the reply lands in it as it is written.
    const auto capacity = (int) (4 + HubBrokerProtocol::maxFrameBytes);
    juce::HeapBlock<char> buffer ((size_t) capacity);
    const auto start = now();
    auto received = pipe.read (buffer.get(), capacity, replyTimeoutMs);

    if (received <= 0)
    {
        // A read on an instance that is already closed fails at once: try the next one.
        const bool instanceGone = (now() - start) < (juce::uint32) juce::jmin (replyTimeoutMs, kReplySliceMs);
        reply.failure = instanceGone ? "The broker closed the connection without a reply."
                                     : "The broker did not reply in time.";
        return instanceGone ? Attempt::retry : Attempt::failed;
    }

    juce::uint64 length = 0;
    juce::String errorCode;

    while (received < 4)
    {
        const auto more = pipe.read (buffer.get() + received, capacity - received, kFrameTimeoutMs);

        if (more <= 0)
        {
            reply.failure = "The broker sent an invalid frame header.";
            return Attempt::failed;
        }

        received += more;
    }

    if (! HubBrokerProtocol::decodeFrameLength (buffer.get(), 4, length, errorCode))
    {
        reply.failure = "The broker sent an invalid frame header.";
        return Attempt::failed;
    }

    const auto total = (int) (4 + length);

    while (received < total)
    {
        const auto more = pipe.read (buffer.get() + received, total - received, kFrameTimeoutMs);

        if (more <= 0)
        {
            reply.failure = "The broker's reply was cut short.";
            return Attempt::failed;
        }

        received += more;
    }

    body = juce::MemoryBlock (buffer.get() + 4, (size_t) length);
    return Attempt::delivered;
}
