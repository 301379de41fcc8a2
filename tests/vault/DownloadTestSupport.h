/*
 * Test helpers shared by the download and install tests. Before each test the fixture starts a
 * loopback sample server; publish then serves bytes at a path and returns a Product whose "win"
 * entry carries their URL, SHA-256 and size. The download service's progress and completion
 * callbacks are recorded into vectors, and waitForOutcomes pumps the message loop until enough
 * completions have arrived, so assertions read the vectors afterwards. TearDown resets
 * PromotionFileOps so that a hook set by one test does not reach the next.
 */
#pragma once

// Shared by the download and install tests: a sample server per test, products that point at
// it, recorders for the services' callbacks, and small file helpers.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include "SampleHttpServer.h"
#include "SamplePackages.h"
#include "catalogue/Product.h"
#include "foundation/HubSecurity.h"
#include "support/TestEnvironment.h"
#include "vault/DownloadService.h"
#include "vault/PromotionFileOps.h"

#include <vector>

namespace downloadTest
{
    // One call of the completion callback, as stored by recordOutcome.
    struct Outcome
    {
        juce::String productId;
        bool ok = false;
        juce::String message;
    };

    inline juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // Copies the UTF-8 bytes without the terminating null, so the block's size is the byte
        // length of the text.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    inline juce::MemoryBlock randomBytes (size_t size, juce::int64 seed)
    {
        juce::MemoryBlock block (size);
        juce::Random (seed).fillBitsRandomly (block.getData(), size);
        return block;
    }

    inline juce::String sha256Of (const juce::MemoryBlock& data)
    {
        return juce::SHA256 (data).toHexString();
    }

    inline juce::MemoryBlock readAll (const juce::File& file)
    {
        juce::MemoryBlock block;
        // The load result is ignored: a missing file gives an empty block, which then fails any
        // content comparison.
        file.loadFileAsData (block);
        return block;
    }

    inline juce::File vaultFolderOf (const juce::String& productId)
    {
        return hubSecurity::getVaultRoot().getChildFile (productId);
    }

    inline Product makeProduct (const juce::String& productId, const juce::String& url,
                                const juce::String& sha256, juce::int64 size = 0)
    {
        Product product;
        product.id = productId;
        product.name = "Product " + productId;
        product.vendor = "ZEVRA";
        product.version = "1.0.0";
        // Only the "win" platform entry is filled; size stays 0 when a caller does not pass one.
        product.platforms["win"] = { url, sha256, size };
        return product;
    }

    /** A sample server for one test, with callback recorders for the download service. */
    class DownloadFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.start()) << "the loopback sample server could not listen";
            server.publishSamples();
        }

        void TearDown() override
        {
            hubSecurity::PromotionFileOps::reset();
        }

        /** Publishes the bytes at the path and answers a product that downloads them. */
        Product publish (const juce::String& productId, const juce::String& path, const juce::MemoryBlock& bytes)
        {
            server.setBytes (path, bytes);
            // Hash and size are taken from the same bytes the server now holds, so the product's
            // expected digest and size match what will be downloaded.
            return makeProduct (productId, server.getBaseUrl() + path, sha256Of (bytes), (juce::int64) bytes.getSize());
        }

        DownloadService::ProgressCallback recordProgress()
        {
            // The lambda captures this, so it must not be called after the fixture is destroyed.
            return [this] (const juce::String& id, double fraction) { progress.push_back ({ id, fraction }); };
        }

        DownloadService::CompletionCallback recordOutcome()
        {
            return [this] (const juce::String& id, bool ok, const juce::String& message)
            {
                outcomes.push_back ({ id, ok, message });
            };
        }

        void download (DownloadService& service, const Product& product)
        {
            service.downloadProduct (product, recordProgress(), recordOutcome());
        }

        bool waitForOutcomes (size_t count, int timeoutMs = 30000)
        {
            // Returns false on timeout; count is cumulative over the whole test, not a number of
            // new outcomes.
            return TestEnvironment::runMessageLoopUntil ([this, count] { return outcomes.size() >= count; }, timeoutMs);
        }

        /** Lets posted messages run for a while (to show that nothing more arrives). */
        static void settle (int ms = 300)
        {
            // The condition never holds, so the loop always runs for the full ms.
            TestEnvironment::runMessageLoopUntil ([] { return false; }, ms);
        }

        SampleHttpServer server;
        std::vector<Outcome> outcomes;
        std::vector<std::pair<juce::String, double>> progress;
    };
}
