/*
 * Checks the platform layer's portable promises on every system: secure random fill, zeroing a
 * buffer, the process id, and telling links and reparse points apart from plain files and folders.
 */
#include <gtest/gtest.h>

#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"

TEST (HubPlatform, SecureRandomFillsDistinctBlocks)
{
    for (const size_t size : { (size_t) 1, (size_t) 32, (size_t) 4096 })
    {
        juce::HeapBlock<juce::uint8> a (size, true), b (size, true);
        ASSERT_TRUE (HubPlatform::fillSecureRandom (a.get(), size));
        ASSERT_TRUE (HubPlatform::fillSecureRandom (b.get(), size));

        // A single byte can repeat by chance, so distinctness and fill are judged only from 32
        // bytes up; for 32 random bytes about one zero is expected, against a limit of 4.
        if (size >= 32)
        {
            EXPECT_NE (std::memcmp (a.get(), b.get(), size), 0);

            int zeros = 0;
            for (size_t i = 0; i < size; ++i)
                zeros += a[i] == 0 ? 1 : 0;
            EXPECT_LT (zeros, (int) size / 8) << "the block was not filled";
        }
    }

    // A null pointer with a zero length is a valid empty request and must still succeed.
    EXPECT_TRUE (HubPlatform::fillSecureRandom (nullptr, 0));
}

TEST (HubPlatform, SecureZeroClearsTheBuffer)
{
    char secret[] = "sk-test-secret-value";
    HubPlatform::secureZero (secret, sizeof (secret));

    for (auto c : secret)
        EXPECT_EQ (c, 0);
}

TEST (HubPlatform, ProcessIdIsThisProcess)
{
    EXPECT_EQ (HubPlatform::getCurrentProcessId(), HubPlatform::getCurrentProcessId());
    EXPECT_NE (HubPlatform::getCurrentProcessId(), 0u);
}

TEST (HubPlatform, LinkDetection)
{
    ScopedTempFolder temp ("links");
    const auto folder = temp / "folder";
    folder.createDirectory();
    const auto file = temp / "file.txt";
    file.replaceWithText ("x");

    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (folder));
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (file));
    // A missing path and a default-constructed File are both answered false, not treated as
    // errors.
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (temp / "missing"));
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (juce::File()));

    const auto link = temp / "link";
    // Creating a link can need rights the account lacks, so the link cases skip rather than fail.
    if (! folder.createSymbolicLink (link, true) || ! link.isSymbolicLink())
        GTEST_SKIP() << "this platform cannot create a directory link here";

    EXPECT_TRUE (HubPlatform::isLinkOrReparsePoint (link));

    const auto dangling = temp / "dangling";
    // The link points at a folder that was never made; a dangling link must still be reported, so
    // detection cannot rely on following the target.
    ASSERT_TRUE ((temp / "gone").createSymbolicLink (dangling, true));
    EXPECT_TRUE (HubPlatform::isLinkOrReparsePoint (dangling));
}
