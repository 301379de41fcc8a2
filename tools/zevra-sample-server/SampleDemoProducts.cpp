/*
 * Builds three demo installers, writes each into a folder, hashes it back from disk and registers
 * a rate-limited file route for it on the server, then publishes a JSON manifest naming each
 * installer's URL, SHA-256 and size. The product table drives everything: the payload count and
 * size set how large each zip is, the chunk size and delay set how long serving it takes, and one
 * flag makes the route stop half-way on every attempt. The sound banks come from a fixed seed per
 * bank index, so they are identical on every run.
 */
#include "SampleDemoProducts.h"

#include <cstring>

#include "SamplePackages.h"

#include "platform/HubSha256.h"

namespace sampleDemo
{
namespace
{
    // One row of the product table. The strings are static literals; fileName is both the name
    // written into the folder and the last segment of the route's URL path.
    struct DemoProduct
    {
        const char* id;
        const char* name;
        const char* category;
        const char* description;
        const char* fileName;
        int payloadFiles;        // sound banks of payloadMiB each beside the executable
        int payloadMiB;
        int chunkKiB;            // the rate limit: one chunk, then a pause
        int chunkDelayMs;
        // When true, the route closes after half the file and ignores Range requests, so every
        // attempt, resumed or not, ends at the same byte.
        bool breaksHalfWay;
    };

    // 16 x 9 MiB = 151 MB at 256 KiB per 16 ms: about ten seconds on the loopback interface.
    const DemoProduct products[] = {
        { "zevra-daw", "ZEVRA DAW", "DAW",
          "Professional audio workstation for music production and sound design. Demo: an installer "
          "of about 150 MB that downloads in about ten seconds.",
          "ZEVRA-DAW-1.0.2-win-x64.zip", 16, 9, 256, 16, false },
        { "zevra-strings", "ZEVRA Strings", "Instrument",
          "Sampled string ensemble. Demo: served slowly (about two and a half minutes), to watch the "
          "progress and to CANCEL.",
          "ZEVRA-Strings-1.0.2-win-x64.zip", 3, 4, 16, 200, false },
        { "zevra-drums", "ZEVRA Drums", "Instrument",
          "Drum machine with a sampled kit library. Demo: the server breaks the download off "
          "half-way; the hub reports it and the Vault stays as it was.",
          "ZEVRA-Drums-1.0.2-win-x64.zip", 4, 8, 256, 40, true },
    };

    /** Incompressible bytes that are the same on every machine (xorshift64*). */
    juce::MemoryBlock makeSoundBank (int index, int mebibytes)
    {
        // The size is mebibytes times 2^20, always a multiple of 8, so the 8-byte writes below
        // never run past the end; 9 MiB gives 9,437,184 bytes, filled as 1,179,648 words.
        juce::MemoryBlock bank ((size_t) mebibytes << 20);
        // Seeding with index + 1 gives each bank its own stream and keeps bank 0 off a zero state,
        // which xorshift never leaves.
        auto state = 0x9e3779b97f4a7c15ull * (juce::uint64) (index + 1);
        auto* out = static_cast<juce::uint8*> (bank.getData());

        for (size_t i = 0; i < bank.getSize(); i += 8)
        {
            // One xorshift step per 8-byte word; the multiplied result is written, while the state
            // itself carries on unmultiplied.
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            const auto value = juce::ByteOrder::swapIfBigEndian (state * 0x2545f4914f6cdd1dull);
            std::memcpy (out + i, &value, 8);    // little-endian on every machine
        }

        return bank;
    }

    juce::MemoryBlock makeInstaller (const DemoProduct& product, const juce::String& version)
    {
        // The parsed numbers are passed twice, so both version fields of the executable carry the
        // same value.
        const auto numbers = samplePackages::VersionNumbers::fromDotted (version);
        const juce::String executableName = juce::String (product.name) + ".exe";

        // The modes are Unix octal values: 0100755 an executable regular file, 040755 a directory
        // and 0100644 a plain file. The third field is true only for the executable.
        std::vector<samplePackages::ZipItem> items {
            { executableName, samplePackages::makeWindowsExecutable (product.name, executableName, numbers, numbers), true, 0100755 },
            { "Sounds/", {}, false, 040755 },
        };

        // Sampled sounds are already compressed: stored as they are, like a real installer would.
        for (int i = 0; i < product.payloadFiles; ++i)
            items.push_back ({ "Sounds/Factory Bank " + juce::String (i + 1).paddedLeft ('0', 2) + ".bin",
                               makeSoundBank (i, product.payloadMiB), false, 0100644 });

        // The zip is held in memory whole until the caller writes it out.
        return samplePackages::makeZip (items);
    }

    juce::var makeProductEntry (const DemoProduct& product, const juce::String& version,
                                const juce::String& url, const juce::String& sha256, juce::int64 size)
    {
        // Each DynamicObject is held by a unique_ptr until it is released into a var, which then
        // owns it by reference count.
        auto asset = std::make_unique<juce::DynamicObject>();
        asset->setProperty ("url", url);
        asset->setProperty ("sha256", sha256);
        asset->setProperty ("sizeBytes", size);

        auto platforms = std::make_unique<juce::DynamicObject>();
        // Only a "win" platform entry is published.
        platforms->setProperty ("win", asset.release());

        auto entry = std::make_unique<juce::DynamicObject>();
        entry->setProperty ("id", product.id);
        entry->setProperty ("name", product.name);
        entry->setProperty ("vendor", "ZEVRA DAW");
        entry->setProperty ("version", version);
        entry->setProperty ("description", product.description);
        entry->setProperty ("category", product.category);
        entry->setProperty ("releaseDate", "2026-07-16");
        entry->setProperty ("platforms", platforms.release());
        return juce::var (entry.release());
    }
}

bool publish (SampleHttpServer& server, const juce::File& folder, juce::String& error)
{
    // One version for every product, used for the installer's executable and for its manifest
    // entry.
    const juce::String version = samplePackages::newestVersion;

    // A failure here returns before any route is set on the server.
    if (! folder.createDirectory())
    {
        error = "Could not create " + folder.getFullPathName() + ".";
        return false;
    }

    juce::Array<juce::var> entries;

    for (const auto& product : products)
    {
        const auto file = folder.getChildFile (product.fileName);

        {
            // The inner scope frees the zip (about 150 MB for the first product) before hashing
            // and before the next installer is built.
            const auto installer = makeInstaller (product, version);

            // A failure returns at once; routes already set for earlier products stay published,
            // but no manifest is set.
            if (! file.replaceWithData (installer.getData(), installer.getSize()))
            {
                error = "Could not write " + file.getFullPathName() + ".";
                return false;
            }
        }

        // The system's SHA-256, like the hub's own check: JUCE's portable code would take long
        // over 200 MB in a sanitizer build.
        const auto sha256 = HubSha256::ofFile (file);

        // An empty digest means the file could not be read back.
        if (sha256.isEmpty())
        {
            error = "Could not read " + file.getFullPathName() + " back.";
            return false;
        }

        const auto path = juce::String ("/demo/downloads/") + product.fileName;
        // The size comes from the file on disk, the same bytes that were hashed and that the route
        // streams.
        const auto size = file.getSize();

        SampleHttpServer::Response route;
        route.file = file;
        // KiB to bytes: 256 becomes 262,144. At 256 KiB per 40 ms the 32 MiB of banks of the
        // breaking product take 128 chunks, about five seconds for the whole file.
        route.chunkSize = product.chunkKiB << 10;
        route.chunkDelayMs = product.chunkDelayMs;
        // For the breaking product the connection closes after size / 2 body bytes, while
        // Content-Length still announces the full size, so the client sees a short body.
        route.closeAfterBytes = product.breaksHalfWay ? size / 2 : -1;
        server.setRoute (path, std::move (route));

        // The hub continues a broken transfer where it stopped: the broken product must break
        // every time, so it answers a continuation with the whole file again, cut at the same place.
        if (product.breaksHalfWay)
        {
            SampleHttpServer::TransferFaults alwaysFromTheStart;
            alwaysFromTheStart.ignoreRange = true;
            server.setTransferFaults (path, alwaysFromTheStart);
        }

        // The URL carries the server's bound port, so the server must already be started when
        // publish runs.
        entries.add (makeProductEntry (product, version, server.getBaseUrl() + path, sha256, size));
    }

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("manifestVersion", 1);
    root->setProperty ("products", entries);

    SampleHttpServer::Response manifest;
    manifest.contentType = "application/json";
    const auto text = juce::JSON::toString (juce::var (root.release()), false);
    manifest.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The manifest route is set after every installer route, so a client that reads the manifest
    // finds each URL in it already served.
    server.setRoute (manifestPath, std::move (manifest));
    return true;
}
}
