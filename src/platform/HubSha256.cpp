#include "platform/HubSha256.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Large enough that the per-call cost vanishes against the hashing itself.
    constexpr int kHashBlockSize = 1 << 20;
}

juce::String HubSha256::ofFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    HubSha256 sha;

    if (! sha.isValid())
    {
        // The platform refused its implementation: JUCE's portable one reads the stream in blocks too.
        const auto size = in.getTotalLength();
        const juce::SHA256 portable (in, size);
        return in.getPosition() == size ? portable.toHexString().toLowerCase() : juce::String();
    }

    juce::HeapBlock<char> buffer ((size_t) kHashBlockSize);

    for (;;)
    {
        const auto got = in.read (buffer.get(), kHashBlockSize);

        if (got <= 0)
            break;

        if (! sha.update (buffer.get(), (size_t) got))
            return {};
    }

    // A read error ends the loop early: a digest of part of the file would be a wrong answer.
    if (in.getStatus().failed())
        return {};

    juce::uint8 digest[HubSha256::digestSize];

    if (! sha.finish (digest))
        return {};

    return juce::String::toHexString (digest, (int) sizeof (digest), 0).toLowerCase();
}
