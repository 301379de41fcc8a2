// The download's digest is taken on a second thread from blocks handed over in order: whatever
// the block sizes, the number of blocks in flight and a restart in the middle, it must be the
// digest of exactly the bytes handed over since the last start.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include "vault/DownloadDigest.h"

#include <cstring>

TEST (DownloadDigest, DigestOfTheBlocksInTheOrderHandedOverSinceTheLastStart)
{
    juce::MemoryBlock bytes (200000);
    juce::Random (33).fillBitsRandomly (bytes.getData(), bytes.getSize());
    const auto* data = static_cast<const char*> (bytes.getData());

    struct Case
    {
        const char* name;
        size_t blockSize;
        int blocks;
        size_t fill;                // bytes put in each block (the last one takes the rest)
        size_t restartAfter;        // bytes handed over before a restart; 0: none
    };

    const Case cases[] = {
        { "one block at a time in flight", 4096, 2, 4096, 0 },
        { "many blocks in flight", 4096, 8, 4096, 0 },
        { "blocks filled only in part", 4096, 3, 1000, 0 },
        { "one large block", 1 << 20, 2, 1 << 20, 0 },
        { "started over in the middle", 4096, 4, 4096, 90000 },
    };

    for (const auto& c : cases)
    {
        DownloadDigest digest (c.blockSize, c.blocks);
        size_t handedOver = 0, messageStart = 0;
        bool restarted = false;

        while (handedOver < bytes.getSize())
        {
            if (c.restartAfter > 0 && ! restarted && handedOver >= c.restartAfter)
            {
                digest.restart();
                restarted = true;
                messageStart = handedOver;
            }

            auto* block = digest.takeBlock();
            const auto n = juce::jmin (c.fill, c.blockSize, bytes.getSize() - handedOver);
            std::memcpy (block, data + handedOver, n);
            digest.submit (block, n);
            handedOver += n;
        }

        // A block taken and given back unhashed changes nothing.
        digest.release (digest.takeBlock());

        const juce::SHA256 expected (data + messageStart, bytes.getSize() - messageStart);
        EXPECT_EQ (digest.finish(), expected.toHexString()) << c.name;
    }
}
