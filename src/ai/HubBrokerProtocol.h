#pragma once

#include <juce_core/juce_core.h>

/**
    The broker's wire layer: 4-byte big-endian length-prefixed frames carrying UTF-8 JSON, the
    request checks (with the shared token compared in constant time), the two reply shapes, and
    the random hex used for the token and the pipe name.

    Stateless and reentrant: any thread. Failures are false plus an error code; nothing throws.
*/
namespace HubBrokerProtocol
{
    constexpr int protocolVersion = 2;
    constexpr juce::uint64 maxFrameBytes = 524288;
    constexpr size_t maxInputBytes = 262144;
    constexpr int tokenLength = 64;
    constexpr int maxRequestIdLength = 80;

    /** The fields of a request that passed every check; empty until the checks reach them. */
    struct Request
    {
        juce::String op;
        juce::String requestId;
        juce::String input;
    };

    /** 2·numBytes lower-case hex digits from the operating system's secure generator; empty when
        the generator fails. */
    juce::String generateSecureTokenHex (juce::uint64 numBytes);

    /** Compares the UTF-8 bytes in time that depends only on the longer length. */
    bool constantTimeEquals (const juce::String& a, const juce::String& b);

    /** Checks a request body; on failure `errorCode` names the first check that failed and
        `request` holds what had been read by then. */
    bool parseRequest (const juce::MemoryBlock& body, const juce::String& expectedToken,
                       Request& request, juce::String& errorCode);

    juce::MemoryBlock makeSuccessResponse (const juce::String& requestId, const juce::var& payload);
    juce::MemoryBlock makeErrorResponse (const juce::String& requestId, const juce::String& errorCode,
                                         const juce::String& message, int httpStatus);

    /** Always empties `frame` first. */
    bool encodeFrame (const juce::MemoryBlock& body, juce::MemoryBlock& frame, juce::String& errorCode);

    /** `length` is 0 unless the 4 header bytes announce 1 to 524,288 bytes. */
    bool decodeFrameLength (const void* header, size_t numBytes, juce::uint64& length, juce::String& errorCode);

    /** True for the four operation names (case-sensitive). */
    bool isSupportedOperation (const juce::String& op);
}
