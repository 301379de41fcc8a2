#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/**
    The sample installers the sample download server publishes, built from code so that every
    machine produces the very same bytes: a minimal 64-bit Windows executable with a version
    resource, ZIP packages written with fixed times, fixed order and our own deterministic
    deflate, and a placeholder disk image for "mac". Their digests are therefore stable and can
    be written into manifests once and for all.

    Pure functions of their arguments; safe on any thread.
*/
namespace samplePackages
{
    /** Product version numbers as they appear in a version resource (a.b.c.d). */
    struct VersionNumbers
    {
        int major = 0, minor = 0, patch = 0, build = 0;

        static VersionNumbers fromDotted (const juce::String& dotted);
        juce::String toDotted (int numParts) const;
    };

    /** A runnable PE32+ image (it exits with code 0) whose VS_VERSIONINFO resource carries the
        given fixed file and product versions and a StringFileInfo table with ProductVersion
        (three numbers), FileVersion (four numbers), ProductName and OriginalFilename. */
    juce::MemoryBlock makeWindowsExecutable (const juce::String& productName,
                                             const juce::String& originalFileName,
                                             VersionNumbers fileVersion,
                                             VersionNumbers productVersion);

    /** One entry of a ZIP archive. A path ending in "/" is a folder; unixMode carries the type
        and permission bits stored in the entry's external attributes (0120777 makes a
        symbolic link whose target is the data). */
    struct ZipItem
    {
        juce::String path;
        juce::MemoryBlock data;
        bool compress = true;
        juce::uint32 unixMode = 0100644;
    };

    /** A ZIP archive of the items in the given order, every entry dated 2026-07-16 00:00. */
    juce::MemoryBlock makeZip (const std::vector<ZipItem>& items);

    /** Raw deflate (RFC 1951) with fixed Huffman codes and greedy matching: not the smallest
        output, but the same on every machine and with every zlib. */
    juce::MemoryBlock deflateDeterministic (const void* data, size_t numBytes);

    /** CRC-32 as ZIP stores it. */
    juce::uint32 crc32 (const void* data, size_t numBytes);

    /** The Windows package of ZEVRA DAW at the given version: "ZEVRA DAW.exe" at the top and
        a "Resources" folder with a read-me. */
    juce::MemoryBlock makeWindowsPackage (const juce::String& dottedVersion);

    /** The placeholder macOS download of the given version (never opened by the hub). */
    juce::MemoryBlock makeMacDiskImage (const juce::String& dottedVersion);

    /** Lower-case hexadecimal SHA-256 of a block. */
    juce::String sha256Hex (const juce::MemoryBlock& data);

    /** One published file. */
    struct Package
    {
        juce::String urlPath;   // e.g. "/downloads/ZEVRA-DAW-1.0.2-win-x64.zip"
        juce::String platform;  // "win" or "mac"
        juce::String version;   // "1.0.2"
        juce::MemoryBlock bytes;
    };

    /** Everything the server publishes: 1.0.2 for "win" and "mac", and 1.0.1 for "win". */
    std::vector<Package> makeAllPackages();

    /** A manifest listing ZEVRA DAW at the given version, its download addresses under the
        base address (for example "http://127.0.0.1:8765"). The 1.0.1 manifest has no "mac"
        asset because no 1.0.1 disk image is published. */
    juce::String makeManifest (const juce::String& baseUrl, const juce::String& dottedVersion);

    /** The address path of the manifest of a version: "/manifest.json" for the newest, else
        "/manifest-" + version + ".json". */
    juce::String manifestPathFor (const juce::String& dottedVersion);

    constexpr const char* newestVersion = "1.0.2";
    constexpr const char* olderVersion  = "1.0.1";
}
