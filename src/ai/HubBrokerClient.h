#pragma once

#include <juce_core/juce_core.h>

/**
    A client of the hub's AI broker, as a DAW would write one: reads "ai-broker.json", connects
    to the pipe it names, checks that the process serving it is the one the descriptor names
    (before the token is sent), sends one request frame and reads one reply frame. Used by the
    zevra-broker tool and by the tests; the hub itself never calls it.

    While the broker is not up yet, or every connection slot is busy, the client tries again
    within its retry window; once a request is sent it is never sent again. Calls block; use from
    any thread except the broker's own.
*/
class HubBrokerClient
{
public:
    struct Descriptor
    {
        int version = 0;
        juce::String transport, pipeName, token, startedAt;
        juce::String endpoint;       // where to connect (the pipe path, or the socket on Linux)
        juce::int64 pid = 0;
    };

    struct Reply
    {
        bool delivered = false;      // a reply frame came back
        juce::String failure;        // why not, when not delivered
        juce::String text;           // the reply body as sent
        juce::var json;              // the reply body parsed
        bool ok = false;             // "ok" of the reply
    };

    explicit HubBrokerClient (const juce::File& descriptorFile);

    /** Reads and checks a descriptor (members, pipe-name and token grammar). */
    static juce::Result readDescriptor (const juce::File& file, Descriptor& descriptor);

    /** Sends {version, token, op, requestId, input} with the descriptor's token. An empty
        requestId gets a random one; an empty input is left out. */
    Reply send (const juce::String& op, const juce::String& input = {}, const juce::String& requestId = {});

    /** Sends any body as one frame (tests of the broker's checks). */
    Reply sendBody (const juce::MemoryBlock& body);

    /** Builds a request body as `send` does. */
    static juce::MemoryBlock makeRequestBody (const juce::String& token, const juce::String& op,
                                              const juce::String& requestId, const juce::String& input);

    /** How long to keep trying to reach a ready instance (default 15 s). */
    void setRetryWindowMs (int ms)        { retryWindowMs = ms; }

    /** How long to wait for a reply once a request is sent (default 45 s: the broker's OpenAI
        deadline is 30 s). */
    void setReplyTimeoutMs (int ms)       { replyTimeoutMs = ms; }

private:
    enum class Attempt { delivered, retry, failed };
    Attempt attempt (const juce::MemoryBlock& body, Reply& reply);

    juce::File descriptorFile;
    int retryWindowMs = 15000;
    int replyTimeoutMs = 45000;
};
