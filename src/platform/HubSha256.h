#pragma once

#include <juce_core/juce_core.h>
#include <memory>

/**
    Incremental SHA-256 through the operating system's accelerated implementation (libcrypto on
    Linux, CNG on Windows). Large installers are hashed in a fraction of the time JUCE's portable
    code needs, which keeps the download completion and the Vault integrity check short.

    One object hashes one message: feed it with update(), then call finish() once. An object is
    used by one thread at a time; different objects may run on different threads.
*/
class HubSha256
{
public:
    static constexpr size_t digestSize = 32;

    HubSha256();
    ~HubSha256();

    /** False when the platform could not provide the algorithm; update and finish then fail. */
    bool isValid() const noexcept;

    /** Adds bytes to the message. Returns false (and stays failed) when the platform refuses. */
    bool update (const void* data, size_t numBytes);

    /** Writes the 32-byte digest. Returns false when the object failed or was already finished. */
    bool finish (juce::uint8 (&digest)[digestSize]);

    /** The lower-case hexadecimal SHA-256 of a file's bytes, or "" when the file cannot be opened
        or read to its end. Any thread. */
    static juce::String ofFile (const juce::File& file);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HubSha256)
};
