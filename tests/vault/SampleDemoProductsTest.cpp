// The demo products of the sample server: a manifest whose digests and sizes are those of the
// installers it serves, each installer a Windows package with one executable, the large one of
// about 150 MB, the same bytes on every machine, and a transfer the server breaks off half-way.

#include <gtest/gtest.h>

#include "SampleDemoProducts.h"
#include "SampleHttpServer.h"
#include "catalogue/ManifestService.h"
#include "foundation/HubSecurity.h"
#include "platform/HubSha256.h"
#include "support/TestEnvironment.h"
#include "vault/DownloadService.h"

namespace
{
    struct RawReply
    {
        juce::String head;
        juce::int64 bodyBytes = 0;
    };

    /** GET over a plain socket, reading until the server closes: what a client really receives. */
    RawReply rawGet (int port, const juce::String& path)
    {
        RawReply reply;
        juce::StreamingSocket socket;

        if (! socket.connect ("127.0.0.1", port, 5000))
            return reply;

        const auto request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        socket.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());

        juce::MemoryOutputStream headBytes;
        bool inBody = false;
        std::vector<char> buffer (1 << 16);

        while (socket.waitUntilReady (true, 20000) == 1)
        {
            const auto got = socket.read (buffer.data(), (int) buffer.size(), false);

            if (got <= 0)
                break;

            if (inBody)
            {
                reply.bodyBytes += got;
                continue;
            }

            headBytes.write (buffer.data(), (size_t) got);
            const auto text = headBytes.toString();
            const auto end = text.indexOf ("\r\n\r\n");

            if (end >= 0)
            {
                inBody = true;
                reply.head = text.substring (0, end);
                reply.bodyBytes = (juce::int64) headBytes.getDataSize() - (juce::int64) (end + 4);
            }
        }

        return reply;
    }

    int countExecutables (const juce::File& zip)
    {
        juce::ZipFile archive (zip);
        int executables = 0;

        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (archive.getEntry (i)->filename.endsWithIgnoreCase (".exe"))
                ++executables;

        return executables;
    }

    /** A sample server publishing the demo products, and the products its manifest lists. */
    struct DemoServerFixture : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (server.start (0));
            juce::String error;
            ASSERT_TRUE (sampleDemo::publish (server, folder.get(), error)) << error;

            const auto manifest = rawGet (server.getPort(), sampleDemo::manifestPath);
            ASSERT_TRUE (manifest.head.startsWith ("HTTP/1.1 200")) << manifest.head;

            juce::MemoryBlock bytes;
            auto stream = juce::URL (server.getBaseUrl() + sampleDemo::manifestPath)
                              .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
            ASSERT_NE (stream, nullptr);
            stream->readIntoMemoryBlock (bytes);
            products = ManifestService::parseManifest (bytes.toString());
        }

        void TearDown() override { server.stop(); }

        ScopedTempFolder folder { "demo-products" };
        SampleHttpServer server;
        std::vector<Product> products;
    };
}

TEST_F (DemoServerFixture, ManifestNamesTheServedInstallersAndTheBrokenOneStopsHalfWay)
{
    struct Expected { const char* id; const char* name; juce::int64 minBytes, maxBytes; };
    const Expected expected[] = {
        { "zevra-daw", "ZEVRA DAW", 140'000'000, 160'000'000 },
        { "zevra-strings", "ZEVRA Strings", 10'000'000, 16'000'000 },
        { "zevra-drums", "ZEVRA Drums", 30'000'000, 40'000'000 },
    };

    ASSERT_EQ (products.size(), std::size (expected));

    for (size_t i = 0; i < products.size(); ++i)
    {
        const auto& product = products[i];
        const auto& e = expected[i];
        EXPECT_EQ (product.id, e.id);
        EXPECT_EQ (product.name, e.name);
        EXPECT_EQ (product.version, "1.0.2");

        const auto asset = product.platforms.find ("win");
        ASSERT_NE (asset, product.platforms.end()) << e.id;
        const auto file = folder.get().getChildFile (asset->second.url.fromLastOccurrenceOf ("/", false, false));

        ASSERT_TRUE (file.existsAsFile()) << asset->second.url;
        EXPECT_TRUE (asset->second.url.startsWith (server.getBaseUrl() + "/demo/downloads/")) << asset->second.url;
        EXPECT_EQ (asset->second.sha256, HubSha256::ofFile (file)) << e.id;
        EXPECT_EQ (asset->second.sizeBytes, file.getSize()) << e.id;
        EXPECT_GE (file.getSize(), e.minBytes) << e.id;
        EXPECT_LE (file.getSize(), e.maxBytes) << e.id;
        EXPECT_EQ (countExecutables (file), 1) << e.id << ": a Windows package holds exactly one executable";
    }

    // The broken product announces its whole size and sends half of it.
    const auto drums = folder.get().getChildFile ("ZEVRA-Drums-1.0.2-win-x64.zip");
    const auto cut = rawGet (server.getPort(), "/demo/downloads/ZEVRA-Drums-1.0.2-win-x64.zip");
    EXPECT_TRUE (cut.head.contains ("Content-Length: " + juce::String (drums.getSize()))) << cut.head;
    EXPECT_EQ (cut.bodyBytes, drums.getSize() / 2);
}

TEST_F (DemoServerFixture, TheHubReportsTheBrokenDownloadAndLeavesTheVaultAsItWas)
{
    const auto drums = std::find_if (products.begin(), products.end(), [] (const auto& p) { return p.id == "zevra-drums"; });
    ASSERT_NE (drums, products.end());

    struct Outcome { bool ok = false; juce::String message; };
    std::vector<Outcome> outcomes;
    DownloadService service;
    service.retryDelaysMs = { 10, 10, 10 };   // every retry breaks again: no need to wait for it

    // With the digest check on, and with it off: the transfer itself must count as failed.
    for (const bool skipChecks : { false, true })
    {
        service.setSkipIntegrityChecks (skipChecks);
        service.downloadProduct (*drums, [] (const juce::String&, double) {},
                                 [&outcomes] (const juce::String&, bool ok, const juce::String& message)
                                 { outcomes.push_back ({ ok, message }); });
        const auto expected = outcomes.size() + 1;
        ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return outcomes.size() >= expected; }, 60000));

        EXPECT_FALSE (outcomes.back().ok) << "checks skipped: " << (int) skipChecks;
        EXPECT_EQ (outcomes.back().message, juce::String (juce::CharPointer_UTF8 (DownloadService::kTransferFailed)))
            << outcomes.back().message;

        // What may stay is the partial download with its record, kept to be continued; never an
        // installer or a Vault record.
        const auto vaultFolder = hubSecurity::getVaultRoot().getChildFile ("zevra-drums");
        for (const auto& entry : vaultFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            EXPECT_TRUE (entry.getFileName().endsWith (".part") || entry.getFileName().endsWith (".part.json"))
                << "checks skipped: " << (int) skipChecks << ": the Vault holds " << entry.getFileName();
    }
}
