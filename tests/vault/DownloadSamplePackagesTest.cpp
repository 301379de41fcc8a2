/*
 * Checks the sample package generator and the local HTTP server that serves its output. The
 * deflate test sends several inputs through the generator's deflate and back through JUCE's
 * raw-deflate reader, then compresses each input a second time to show the output never varies.
 * The package tests build the full set twice and open the Windows archive with juce::ZipFile. The
 * executable test reads PE header and version-resource fields straight from the bytes. The server
 * test fetches manifests over real HTTP and compares each asset's SHA-256 and size with what the
 * manifest declares.
 */
#include <gtest/gtest.h>

#include "SampleHttpServer.h"
#include "SamplePackages.h"
#include "support/TestEnvironment.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
    // Reads the input as a raw deflate stream with no zlib or gzip wrapper, the format
    // deflateDeterministic is compared against. Neither stream owns the one it wraps (both flags
    // are false), so all three can live on the stack. When nothing comes out, as in the empty
    // case, a default-constructed block is returned.
    juce::MemoryBlock inflateRaw (const juce::MemoryBlock& compressed)
    {
        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::deflateFormat);
        juce::MemoryOutputStream out;
        out.writeFromInputStream (inflater, -1);
        return out.getDataSize() > 0 ? out.getMemoryBlock() : juce::MemoryBlock();
    }

    // MemoryBlock's own comparison hands null to memcmp for empty blocks.
    bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        // Sizes are compared first, so memcmp only runs on two non-empty blocks of the same
        // length.
        return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
    }

    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        // Copies the text's UTF-8 bytes without the terminating null, so "x" becomes a one-byte
        // block.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
}

TEST (DownloadSamplePackages, DeterministicDeflateRoundTripsThroughZlib)
{
    // A fixed seed makes the random case identical on every run, so any failure can be reproduced.
    juce::Random random (1234);
    juce::MemoryBlock noise (70000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    juce::MemoryBlock runs (200000);
    // Each value lasts 300 bytes and the values cycle through 0 to 6. Bytes 0..299 are 0 and
    // 300..599 are 1. Byte 2100 is 0 again, because 2100 / 300 = 7 and 7 % 7 = 0.
    for (size_t i = 0; i < runs.getSize(); ++i)
        runs[i] = (char) ((i / 300) % 7);

    struct Case { const char* name; juce::MemoryBlock input; };
    // The cases run from empty, through one byte, repetitive text, incompressible noise and long
    // runs, to a real generated executable.
    const std::vector<Case> cases {
        { "empty", juce::MemoryBlock() },
        { "one byte", bytesOf ("x") },
        { "text", bytesOf (juce::String::repeatedString ("the quick brown fox jumps over the lazy dog. ", 500)) },
        { "random", noise },
        { "long runs", runs },
        { "sample executable", samplePackages::makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe", { 1, 0, 2, 0 }, { 1, 0, 2, 0 }) },
    };

    for (const auto& [name, input] : cases)
    {
        // Each case is checked two ways: inflating must return the input byte for byte, and
        // compressing the same input again must give exactly the same compressed bytes.
        const auto compressed = samplePackages::deflateDeterministic (input.getData(), input.getSize());
        EXPECT_TRUE (sameBytes (inflateRaw (compressed), input)) << name << ": inflating our deflate did not give the input back";
        EXPECT_TRUE (sameBytes (samplePackages::deflateDeterministic (input.getData(), input.getSize()), compressed)) << name;
    }
}

TEST (DownloadSamplePackages, PackagesAreTheSameBytesEveryTime)
{
    const auto first = samplePackages::makeAllPackages();
    const auto second = samplePackages::makeAllPackages();
    // Exactly three packages are expected. The loop pairs them by index, so both calls must also
    // return them in the same order.
    ASSERT_EQ (first.size(), 3u);

    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].bytes, second[i].bytes) << first[i].urlPath;
        // A path ends in .zip exactly when the platform is win, and for no other platform.
        EXPECT_EQ (first[i].urlPath.endsWith (".zip"), first[i].platform == "win");
    }
}

TEST (DownloadSamplePackages, WindowsPackageHoldsOneExecutableAndReadMe)
{
    for (const juce::String version : { "1.0.2", "1.0.1" })
    {
        auto bytes = samplePackages::makeWindowsPackage (version);
        // The stream copies the bytes (true) and the ZipFile takes ownership of the stream (true),
        // so both are released when zip goes out of scope.
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, true), true);
        ASSERT_EQ (zip.getNumEntries(), 3) << version;

        juce::StringArray names;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            names.add (zip.getEntry (i)->filename);
            EXPECT_FALSE (zip.getEntry (i)->isSymbolicLink);
        }

        // The middle name is the directory entry itself. Joining the names pins both the set of
        // entries and their order in the archive.
        EXPECT_EQ (names.joinIntoString ("|"), "ZEVRA DAW.exe|Resources/|Resources/Read Me.txt");

        std::unique_ptr<juce::InputStream> exe (zip.createStreamForEntry (0));
        ASSERT_NE (exe, nullptr);
        juce::MemoryOutputStream unpacked;
        unpacked.writeFromInputStream (*exe, -1);
        // The expected executable is rebuilt from the same version text. A byte-for-byte match
        // therefore shows the entry's CRC and compression kept every byte.
        const auto expected = samplePackages::makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe",
                                                                     samplePackages::VersionNumbers::fromDotted (version),
                                                                     samplePackages::VersionNumbers::fromDotted (version));
        EXPECT_EQ (unpacked.getMemoryBlock(), expected) << "the executable did not survive the ZIP (CRC or inflate)";
    }
}

TEST (DownloadSamplePackages, ExecutableIsAPe32PlusImageWithVersionResource)
{
    const auto exe = samplePackages::makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe", { 1, 0, 2, 0 }, { 1, 0, 2, 0 });
    auto* p = static_cast<const juce::uint8*> (exe.getData());
    // Little-endian readers. The top byte is widened to uint32 before the 24-bit shift so that the
    // shift cannot overflow a signed int.
    auto u16 = [p] (size_t at) { return (int) (p[at] | p[at + 1] << 8); };
    auto u32 = [p] (size_t at) { return (juce::uint32) (p[at] | p[at + 1] << 8 | p[at + 2] << 16 | (juce::uint32) p[at + 3] << 24); };

    // The checks follow the PE layout. The 32-bit value at 0x3c locates the PE signature, the
    // machine field sits 4 bytes after it, and the optional-header magic sits 24 bytes after it.
    ASSERT_EQ (u16 (0), 0x5a4d);
    const auto pe = u32 (0x3c);
    ASSERT_EQ (u32 (pe), 0x00004550u);
    EXPECT_EQ (u16 (pe + 4), 0x8664);
    EXPECT_EQ (u16 (pe + 24), 0x20b) << "not a PE32+ optional header";
    EXPECT_EQ (exe.getSize() % 0x200, 0u);

    // The fixed version record sits right after the VS_VERSION_INFO key.
    const auto text = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) (p + 0x400 + 0x58 + 6)));
    EXPECT_EQ (text, "VS_VERSION_INFO");
    // The 40 bytes are 6 bytes of length and type words, then 32 bytes for the 15 UTF-16
    // characters of the key plus its null, then 2 padding bytes to reach a 4-byte boundary.
    const auto fixed = 0x400 + 0x58 + 40;
    EXPECT_EQ (u32 (fixed), 0xfeef04bdu);
    // Version {1, 0, 2, 0} packs as 1 << 16 | 0 = 0x00010000 in the most significant word and 2 <<
    // 16 | 0 = 0x00020000 in the least significant word.
    EXPECT_EQ (u32 (fixed + 16), 0x00010000u) << "product version, most significant part";
    EXPECT_EQ (u32 (fixed + 20), 0x00020000u) << "product version, least significant part";

    // ProductVersion text: UTF-16 "1.0.2" somewhere in the string table.
    const juce::String needle ("ProductVersion");
    juce::MemoryBlock wide;
    // Builds the UTF-16LE form of the key by following each character with a zero byte. This works
    // because the key is plain ASCII.
    for (auto c : needle) { wide.append (&c, 1); const char zero = 0; wide.append (&zero, 1); }
    bool found = false;
    for (size_t i = 0; i + wide.getSize() < exe.getSize(); ++i)
        if (std::memcmp (p + i, wide.getData(), wide.getSize()) == 0)
        {
            // The value starts after the key's 2-byte null, rounded up to a 4-byte boundary. For
            // example, a key found at 0x600 ends at 0x600 + 28 + 2 = 0x61e, and (0x61e + 3) & ~3 =
            // 0x620.
            auto valueAt = (i + wide.getSize() + 2 + 3) & ~(size_t) 3;
            EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) (p + valueAt))), "1.0.2");
            found = true;
        }
    // Every match must hold "1.0.2", and at least one match has to exist.
    EXPECT_TRUE (found);
}

TEST (DownloadSamplePackages, ServerPublishesManifestsAndPackages)
{
    SampleHttpServer server;
    // The server is started first, and only then are the sample manifests and packages published
    // to it.
    ASSERT_TRUE (server.start());
    server.publishSamples();

    int status = 0;
    // The lambda stores each response's HTTP status in status, so every check reads the status of
    // the fetch just made. A stream that cannot be opened gives back an empty block.
    auto fetch = [&status] (const juce::String& address)
    {
        juce::MemoryOutputStream out;
        auto stream = juce::URL (address).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                                 .withStatusCode (&status)
                                                                 .withConnectionTimeoutMs (5000));
        if (stream != nullptr)
            out.writeFromInputStream (*stream, -1);
        return out.getMemoryBlock();
    };

    const auto manifest = juce::JSON::parse (fetch (server.getBaseUrl() + "/manifest.json").toString());
    EXPECT_EQ (status, 200);
    const auto product = manifest["products"][0];
    EXPECT_EQ (product["version"].toString(), "1.0.2");

    for (const auto* platform : { "win", "mac" })
    {
        const auto asset = product["platforms"][platform];
        const auto body = fetch (asset["url"].toString());
        EXPECT_EQ (status, 200) << platform;
        // Each platform's body must hash and measure to exactly what the manifest declares for
        // that asset.
        EXPECT_EQ (juce::SHA256 (body).toHexString(), asset["sha256"].toString()) << platform;
        EXPECT_EQ ((juce::int64) body.getSize(), (juce::int64) asset["sizeBytes"]) << platform;
    }

    // The versioned manifest is served next to the current one and points at the older archive.
    const auto older = juce::JSON::parse (fetch (server.getBaseUrl() + "/manifest-1.0.1.json").toString());
    EXPECT_EQ (older["products"][0]["version"].toString(), "1.0.1");
    EXPECT_TRUE (older["products"][0]["platforms"]["win"]["url"].toString().endsWith ("/downloads/ZEVRA-DAW-1.0.1-win-x64.zip"));

    // The body is ignored here; only the 404 status is checked.
    fetch (server.getBaseUrl() + "/downloads/missing.zip");
    EXPECT_EQ (status, 404);
}
