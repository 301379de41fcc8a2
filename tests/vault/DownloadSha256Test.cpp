/*
 * Checks DownloadService::computeFileSha256 against JUCE's own SHA256 on generated files of many
 * sizes and on fixed text vectors. It also checks that paths which cannot be read give an empty
 * string. HubSha256 is driven directly in uneven pieces to compare its digest and to check that it
 * refuses any use after finish. Each file test makes its own ScopedTempFolder, so inputs do not
 * carry over between tests.
 */
#include <gtest/gtest.h>

#include "platform/HubSha256.h"
#include "support/TestEnvironment.h"
#include "vault/DownloadService.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Content is fixed by the seed, so a mismatch for a given size can be reproduced exactly.
    juce::MemoryBlock patterned (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random (seed).fillBitsRandomly (block.getData(), size);
        return block;
    }
}

TEST (DownloadSha256, FileDigestsMatchJuceOnATableOfInputs)
{
    ScopedTempFolder temp ("sha");

    // Sizes around the 64-byte block, the padding boundary (55/56) and the 1 MiB read block.
    const std::vector<size_t> sizes { 0, 1, 3, 55, 56, 63, 64, 65, 1000, 65536, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 * (1 << 20) + 17 };

    for (const auto size : sizes)
    {
        // The seed is size + 7, so each size gets distinct content; for size 0 the block is empty
        // and nothing is filled.
        const auto data = patterned (size, (juce::int64) size + 7);
        const auto file = temp / ("input-" + juce::String ((juce::int64) size) + ".bin");
        // replaceWithData deletes the file for no bytes.
        ASSERT_TRUE (size == 0 ? file.create().wasOk() : file.replaceWithData (data.getData(), data.getSize()));

        // JUCE's hasher is the reference; the two checks after the comparison also pin the output
        // to 64 lowercase hex characters.
        const auto expected = juce::SHA256 (data).toHexString();
        const auto actual = DownloadService::computeFileSha256 (file);
        EXPECT_EQ (actual, expected) << "size " << size;
        EXPECT_EQ (actual, actual.toLowerCase());
        EXPECT_EQ (actual.length(), 64);
    }
}

TEST (DownloadSha256, KnownVectors)
{
    ScopedTempFolder temp ("sha");
    struct Case { const char* text; const char* digest; };

    for (const auto& c : { Case { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
                           Case { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
                           Case { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" } })
    {
        const auto file = temp / "vector.txt";
        // The two false arguments and the null line feed write the text with no byte-order mark
        // and no line-ending conversion, so the file holds exactly the bytes of the text.
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        EXPECT_EQ (DownloadService::computeFileSha256 (file), c.digest) << '"' << c.text << '"';
    }
}

TEST (DownloadSha256, UnopenableFilesGiveEmptyText)
{
    ScopedTempFolder temp ("sha");
    const auto folder = temp / "a-folder";
    folder.createDirectory();

    EXPECT_EQ (DownloadService::computeFileSha256 (temp / "missing.bin"), "");
    EXPECT_EQ (DownloadService::computeFileSha256 (folder), "");
    // A default juce::File has no path; like a missing file or a folder, it gives an empty result
    // rather than a digest.
    EXPECT_EQ (DownloadService::computeFileSha256 (juce::File()), "");
}

TEST (DownloadSha256, PlatformHasherFeedsInPiecesAndFinishesOnce)
{
    const auto data = patterned (200000, 99);
    HubSha256 sha;
    ASSERT_TRUE (sha.isValid());

    // Uneven pieces, including empty ones, give the digest of the whole.
    size_t offset = 0, piece = 0;
    while (offset < data.getSize())
    {
        // piece runs 0, 1, 4, 13, 40, ... (times 3 plus 1), so the first update passes zero bytes
        // and the last is cut to whatever remains.
        const auto n = std::min (data.getSize() - offset, piece);
        ASSERT_TRUE (sha.update (static_cast<const char*> (data.getData()) + offset, n));
        offset += n;
        piece = piece * 3 + 1;
    }

    // finish writes digestSize bytes here; hex-encoding them with no separator (the 0) gives the
    // same form as JUCE's toHexString.
    juce::uint8 digest[HubSha256::digestSize];
    ASSERT_TRUE (sha.finish (digest));
    EXPECT_EQ (juce::String::toHexString (digest, (int) sizeof (digest), 0), juce::SHA256 (data).toHexString());

    EXPECT_FALSE (sha.finish (digest)) << "a second finish must fail";
    EXPECT_FALSE (sha.update ("x", 1)) << "no update after finish";
}
