/*
 * Generates in memory the packages and manifests that the sample download server offers, with the
 * same bytes on every run. A Windows package is a ZIP holding a minimal x86-64 executable, whose
 * version resource carries the requested version, plus a folder and a read-me; a macOS package is
 * a fixed byte pattern. ByteWriter lays out the little-endian PE, resource and ZIP structures,
 * while BitWriter and the fixed-Huffman encoder produce the deflate streams for compressed
 * entries. makeAllPackages builds every package afresh on each call, and makeManifest hashes those
 * bytes so each listed hash matches what is served.
 */
#include "SamplePackages.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <zlib.h>

namespace samplePackages
{
namespace
{
    //==============================================================================
    /** Little-endian byte building with patching of earlier fields. */
    class ByteWriter
    {
    public:
        size_t size() const noexcept                  { return bytes.size(); }
        const std::vector<juce::uint8>& get() const   { return bytes; }

        // The multi-byte writers are built from u8 with the low byte first, so u32 (0x12345678)
        // appends 78 56 34 12; u8 keeps only the low 8 bits of its argument.
        void u8 (juce::uint32 v)  { bytes.push_back ((juce::uint8) (v & 0xff)); }
        void u16 (juce::uint32 v) { u8 (v); u8 (v >> 8); }
        void u32 (juce::uint32 v) { u16 (v & 0xffff); u16 (v >> 16); }
        void u64 (juce::uint64 v) { u32 ((juce::uint32) v); u32 ((juce::uint32) (v >> 32)); }

        void raw (const void* data, size_t n)
        {
            auto* p = static_cast<const juce::uint8*> (data);
            bytes.insert (bytes.end(), p, p + n);
        }

        // Always writes exactly fieldSize bytes: ".text" in an 8-byte field becomes five letters
        // and three zeros, and longer text is cut to the field with no terminator.
        void ascii (const char* text, size_t fieldSize)
        {
            // Zero-padded: nothing past the terminator is read.
            bool ended = false;

            for (size_t i = 0; i < fieldSize; ++i)
            {
                ended = ended || text[i] == 0;
                u8 (ended ? 0 : (juce::uint8) text[i]);
            }
        }

        // Each character goes out as one 16-bit unit, followed by a 16-bit zero, so "Hi" takes 6
        // bytes.
        void utf16z (const juce::String& text)
        {
            for (auto c : text)
                u16 ((juce::uint32) c);

            u16 (0);
        }

        void zeros (size_t n)          { bytes.insert (bytes.end(), n, 0); }
        // Pads with zero bytes until the size is a multiple of boundary; a buffer that is already
        // aligned is left unchanged.
        void alignTo (size_t boundary) { while (bytes.size() % boundary != 0) u8 (0); }

        // Overwrites bytes already written, so at and at + 1 must both be inside the buffer.
        void patch16 (size_t at, juce::uint32 v)
        {
            bytes[at] = (juce::uint8) (v & 0xff);
            bytes[at + 1] = (juce::uint8) ((v >> 8) & 0xff);
        }

        void patch32 (size_t at, juce::uint32 v)
        {
            patch16 (at, v & 0xffff);
            patch16 (at + 2, v >> 16);
        }

        juce::MemoryBlock toMemoryBlock() const { return { bytes.data(), bytes.size() }; }

    private:
        std::vector<juce::uint8> bytes;
    };

    //==============================================================================
    // VS_VERSIONINFO is a tree of nodes: wLength, wValueLength, wType, a UTF-16 key, padding
    // to 32 bits, the value, then the children, each starting on a 32-bit boundary.
    struct VersionNode
    {
        juce::String key;
        std::vector<juce::uint8> value;
        juce::uint32 valueLength = 0;   // bytes for binary values, characters for text values
        // Written as the node's type word: 1 for text, 0 for binary.
        bool isText = false;
        // Rendered after the value, each starting on a 4-byte boundary.
        std::vector<VersionNode> children;
    };

    // The value is the UTF-16 text with its terminator, and the length counts characters including
    // the terminator: "ZEVRA" gives 12 bytes and a length of 6.
    VersionNode textValue (const juce::String& key, const juce::String& text)
    {
        ByteWriter w;
        w.utf16z (text);
        return { key, w.get(), (juce::uint32) text.length() + 1, true, {} };
    }

    // Renders a node and, recursively, its children. Each child is rendered into its own vector
    // and copied in, so the child's length word is final before the parent's length is patched.
    std::vector<juce::uint8> renderNode (const VersionNode& node)
    {
        ByteWriter w;
        w.u16 (0); // length, patched below
        w.u16 (node.valueLength);
        w.u16 (node.isText ? 1 : 0);
        w.utf16z (node.key);
        w.alignTo (4);
        w.raw (node.value.data(), node.value.size());

        for (const auto& child : node.children)
        {
            w.alignTo (4);
            const auto rendered = renderNode (child);
            w.raw (rendered.data(), rendered.size());
        }

        // The length covers the header, key, padding, value and children, but no padding after the
        // last child. It is patched last because only now is the total known.
        auto bytes = w.get();
        const auto length = (juce::uint32) bytes.size();
        bytes[0] = (juce::uint8) (length & 0xff);
        bytes[1] = (juce::uint8) (length >> 8);
        return bytes;
    }

    std::vector<juce::uint8> makeVersionInfo (const juce::String& productName,
                                              const juce::String& originalFileName,
                                              VersionNumbers fileVersion,
                                              VersionNumbers productVersion)
    {
        auto ms = [] (VersionNumbers v) { return (juce::uint32) ((v.major & 0xffff) << 16 | (v.minor & 0xffff)); };
        auto ls = [] (VersionNumbers v) { return (juce::uint32) ((v.patch & 0xffff) << 16 | (v.build & 0xffff)); };

        ByteWriter fixed;
        fixed.u32 (0xfeef04bd);         // signature
        fixed.u32 (0x00010000);         // structure version
        fixed.u32 (ms (fileVersion));
        fixed.u32 (ls (fileVersion));
        fixed.u32 (ms (productVersion));
        fixed.u32 (ls (productVersion));
        fixed.u32 (0x3f);               // flags mask
        fixed.u32 (0);                  // flags
        fixed.u32 (0x00040004);         // VOS_NT_WINDOWS32
        fixed.u32 (1);                  // VFT_APP
        fixed.u32 (0);                  // subtype
        fixed.u32 (0);                  // date, high
        fixed.u32 (0);                  // date, low

        // The table key is the hex of the Translation value written below: language 0409 and code
        // page 04b0, which is 1200.
        VersionNode table { "040904b0", {}, 0, true, {
            textValue ("CompanyName", "ZEVRA"),
            textValue ("FileDescription", productName),
            textValue ("FileVersion", fileVersion.toDotted (4)),
            textValue ("InternalName", productName),
            textValue ("LegalCopyright", "Sample build for testing the ZEVRA Hub"),
            textValue ("OriginalFilename", originalFileName),
            textValue ("ProductName", productName),
            textValue ("ProductVersion", productVersion.toDotted (3)),
        } };

        VersionNode strings { "StringFileInfo", {}, 0, true, { table } };

        ByteWriter translation;
        translation.u16 (0x0409);   // U.S. English
        translation.u16 (1200);     // Unicode
        VersionNode var { "Translation", translation.get(), 4, false, {} };
        VersionNode vars { "VarFileInfo", {}, 0, true, { var } };

        // The root's binary value is the 13-word, 52-byte fixed block, so its value length is
        // counted in bytes.
        VersionNode root { "VS_VERSION_INFO", fixed.get(), (juce::uint32) fixed.size(), false, { strings, vars } };
        return renderNode (root);
    }

    //==============================================================================
    constexpr juce::uint32 kFileAlignment    = 0x200;
    constexpr juce::uint32 kSectionAlignment = 0x1000;
    constexpr juce::uint64 kImageBase        = 0x140000000ull;

    // Rounds up to a multiple of boundary: 788 with 512 gives 1024, and an exact multiple stays as
    // it is.
    juce::uint32 alignUp (juce::uint32 value, juce::uint32 boundary)
    {
        return (value + boundary - 1) / boundary * boundary;
    }

    // Adds the image as little-endian 16-bit words and folds carries back into the low 16 bits
    // after each add. It skips the two words of the checksum field, adds a trailing odd byte on
    // its own, and finally adds the image's byte length.
    juce::uint32 peChecksum (const std::vector<juce::uint8>& image, size_t checksumOffset)
    {
        juce::uint64 sum = 0;

        for (size_t i = 0; i + 1 < image.size(); i += 2)
        {
            // The checksum field is four bytes, so both of its 16-bit words are left out. The
            // offset must be even to line up with the word steps.
            if (i == checksumOffset || i == checksumOffset + 2)
                continue;

            sum += (juce::uint32) image[i] | ((juce::uint32) image[i + 1] << 8);
            sum = (sum & 0xffff) + (sum >> 16);
        }

        if (image.size() % 2 != 0)
        {
            sum += image.back();
            sum = (sum & 0xffff) + (sum >> 16);
        }

        sum = (sum & 0xffff) + (sum >> 16);
        return (juce::uint32) (sum + image.size());
    }

    //==============================================================================
    class BitWriter
    {
    public:
        // Appends the numBits lowest bits of value, least significant first, filling each output
        // byte from bit 0 upward. Header fields and extra bits use this order.
        void write (juce::uint32 value, int numBits)
        {
            for (int i = 0; i < numBits; ++i)
            {
                current |= (juce::uint8) (((value >> i) & 1u) << filled);

                if (++filled == 8)
                    flushByte();
            }
        }

        /** Huffman codes go out most significant bit first. */
        void writeCode (juce::uint32 code, int numBits)
        {
            for (int i = numBits - 1; i >= 0; --i)
                write ((code >> i) & 1u, 1);
        }

        // Pads a partial last byte with zero bits before returning the bytes.
        juce::MemoryBlock finish()
        {
            if (filled > 0)
                flushByte();

            return { out.data(), out.size() };
        }

    private:
        void flushByte()
        {
            out.push_back (current);
            current = 0;
            filled = 0;
        }

        std::vector<juce::uint8> out;
        juce::uint8 current = 0;
        int filled = 0;
    };

    // Writes the fixed Huffman code for a literal/length symbol. Symbols 0-143 take 8 bits from
    // 0x30, 144-255 take 9 bits from 0x190, 256-279 take 7 bits from 0, and 280-287 take 8 bits
    // from 0xc0; for example, 'A' (65) goes out as 0x71 in 8 bits.
    void writeFixedLiteral (BitWriter& bits, int symbol)
    {
        if (symbol < 144)       bits.writeCode ((juce::uint32) (0x30 + symbol), 8);
        else if (symbol < 256)  bits.writeCode ((juce::uint32) (0x190 + symbol - 144), 9);
        else if (symbol < 280)  bits.writeCode ((juce::uint32) (symbol - 256), 7);
        else                    bits.writeCode ((juce::uint32) (0xc0 + symbol - 280), 8);
    }

    // Base lengths and extra-bit counts of length symbols 257-285, indexed by symbol minus 257;
    // the last base, 258, needs no extra bits.
    constexpr std::array<int, 29> kLengthBase  { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                                 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
    constexpr std::array<int, 29> kLengthExtra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
    // Base distances and extra-bit counts of the 30 distance codes. The last one, 24577 with 13
    // extra bits, reaches 32768.
    constexpr std::array<int, 30> kDistBase    { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                                 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                                 8193, 12289, 16385, 24577 };
    constexpr std::array<int, 30> kDistExtra   { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                                 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

    // Picks the highest table entry whose base does not exceed the value, then writes the code and
    // the remainder as extra bits. For length 10 and distance 5, length index 7 gives symbol 264
    // with no extra bits, and distance index 4 gives code 4 in 5 bits plus one extra bit of 0.
    // Length must be 3-258 and distance 1-32768.
    void writeMatch (BitWriter& bits, int length, int distance)
    {
        int li = (int) kLengthBase.size() - 1;
        while (kLengthBase[(size_t) li] > length)
            --li;

        writeFixedLiteral (bits, 257 + li);
        bits.write ((juce::uint32) (length - kLengthBase[(size_t) li]), kLengthExtra[(size_t) li]);

        int di = (int) kDistBase.size() - 1;
        while (kDistBase[(size_t) di] > distance)
            --di;

        // Fixed distance codes are plain 5-bit numbers, written most significant bit first.
        bits.writeCode ((juce::uint32) di, 5);
        bits.write ((juce::uint32) (distance - kDistBase[(size_t) di]), kDistExtra[(size_t) di]);
    }

    // Plain text with CRLF line ends, in which the version appears twice.
    juce::String readMeText (const juce::String& version)
    {
        return "ZEVRA DAW " + version + " sample package\r\n"
               "\r\n"
               "This package is published by the ZEVRA sample download server for trying the\r\n"
               "ZEVRA Hub's download and install road without the maker's server. Its only\r\n"
               "executable does nothing but exit; its version resource says " + version + ".\r\n";
    }
}

//==============================================================================
VersionNumbers VersionNumbers::fromDotted (const juce::String& dotted)
{
    // Missing parts and parts that are not numbers become 0, so "1.0.2" gives 1, 0, 2, 0; any part
    // past the fourth is ignored.
    auto parts = juce::StringArray::fromTokens (dotted, ".", "");
    auto part = [&] (int i) { return i < parts.size() ? parts[i].getIntValue() : 0; };
    return { part (0), part (1), part (2), part (3) };
}

juce::String VersionNumbers::toDotted (int numParts) const
{
    juce::StringArray parts { juce::String (major), juce::String (minor), juce::String (patch), juce::String (build) };
    parts.removeRange (numParts, 4);
    return parts.joinIntoString (".");
}

// Lays out the headers in the first 0x200 file bytes, the three code bytes in .text (file offset
// 0x200, address 0x1000) and the resource tree in .rsrc (file offset 0x400, address 0x2000). It
// then patches the checksum over the finished image.
juce::MemoryBlock makeWindowsExecutable (const juce::String& productName,
                                         const juce::String& originalFileName,
                                         VersionNumbers fileVersion,
                                         VersionNumbers productVersion)
{
    // Code: xor eax, eax; ret. Returning from the entry point ends the process with code 0.
    const juce::uint8 code[] = { 0x31, 0xc0, 0xc3 };
    const auto versionInfo = makeVersionInfo (productName, originalFileName, fileVersion, productVersion);

    constexpr juce::uint32 textRva = 0x1000, rsrcRva = 0x2000;
    constexpr juce::uint32 headersSize = kFileAlignment;
    constexpr juce::uint32 textRawSize = kFileAlignment;
    constexpr juce::uint32 rsrcDataOffset = 0x58;   // after three directory levels and the data entry
    // For example, a 700-byte version resource gives an rsrcSize of 788, a raw size of 1024 and an
    // image size of 0x3000.
    const auto rsrcSize = rsrcDataOffset + (juce::uint32) versionInfo.size();
    const auto rsrcRawSize = alignUp (rsrcSize, kFileAlignment);
    const auto imageSize = rsrcRva + alignUp (rsrcSize, kSectionAlignment);

    ByteWriter w;

    // DOS header: only the signature and the offset of the PE header matter.
    w.ascii ("MZ", 2);
    // Pads up to 0x3c, where the DOS header keeps the PE header's offset; 0x40 puts the PE
    // signature right after the 64-byte DOS header.
    w.zeros (0x3c - 2);
    w.u32 (0x40);

    // Writes four bytes, the two letters then two zeros, because ascii stops at the embedded
    // terminator.
    w.ascii ("PE\0\0", 4);

    // COFF header
    w.u16 (0x8664);             // x86-64
    w.u16 (2);                  // sections
    w.u32 (0);                  // time stamp: none, so every build is the same
    w.u32 (0);
    w.u32 (0);
    w.u16 (240);                // optional header size
    w.u16 (0x0023);             // relocations stripped, executable, large-address aware

    // Optional header (PE32+)
    const auto optionalHeader = w.size();
    w.u16 (0x20b);
    w.u8 (14); w.u8 (0);        // linker version
    w.u32 (textRawSize);        // size of code
    w.u32 (rsrcRawSize);        // size of initialised data
    w.u32 (0);
    w.u32 (textRva);            // entry point
    w.u32 (textRva);            // base of code
    w.u64 (kImageBase);
    w.u32 (kSectionAlignment);
    w.u32 (kFileAlignment);
    w.u16 (6); w.u16 (0);       // operating system version
    w.u16 ((juce::uint32) productVersion.major); w.u16 ((juce::uint32) productVersion.minor);   // image version
    w.u16 (6); w.u16 (0);       // subsystem version
    w.u32 (0);
    // The last section's address plus its size rounded up to the section alignment.
    w.u32 (imageSize);
    w.u32 (headersSize);
    // Remembered so the checksum can be patched once every byte is written. It sits at 0x98 in the
    // file, an even offset, as peChecksum's word steps need.
    const auto checksumOffset = w.size();
    w.u32 (0);                  // checksum, patched at the end
    w.u16 (2);                  // Windows GUI subsystem: no console window
    w.u16 (0x8100);             // NX compatible, terminal-server aware
    w.u64 (0x100000); w.u64 (0x1000);   // stack reserve / commit
    w.u64 (0x100000); w.u64 (0x1000);   // heap reserve / commit
    w.u32 (0);
    w.u32 (16);                 // data directories

    // Sixteen 8-byte directory entries, of which only the resource entry, index 2, is filled in;
    // it spans the whole .rsrc content.
    for (int i = 0; i < 16; ++i)
    {
        if (i == 2)             // resources
        {
            w.u32 (rsrcRva);
            w.u32 (rsrcSize);
        }
        else
        {
            w.u64 (0);
        }
    }

    // In debug builds, checks that the 112 bytes of fields plus 128 bytes of directories match the
    // optional header size written in the COFF header, so the section table follows where that
    // size says.
    jassert (w.size() - optionalHeader == 240);

    // Each section header is 40 bytes: an 8-byte name, sizes, address, file offset, two zero
    // pointers, two zero counts and the characteristics.
    auto sectionHeader = [&w] (const char* name, juce::uint32 virtualSize, juce::uint32 rva,
                               juce::uint32 rawSize, juce::uint32 rawOffset, juce::uint32 characteristics)
    {
        w.ascii (name, 8);
        w.u32 (virtualSize);
        w.u32 (rva);
        w.u32 (rawSize);
        w.u32 (rawOffset);
        w.u32 (0); w.u32 (0);   // relocations, line numbers
        w.u16 (0); w.u16 (0);
        w.u32 (characteristics);
    };

    // The virtual size of .text is just the 3 code bytes, while its raw size is a full 0x200 file
    // block.
    sectionHeader (".text", (juce::uint32) sizeof (code), textRva, textRawSize, headersSize, 0x60000020);
    sectionHeader (".rsrc", rsrcSize, rsrcRva, rsrcRawSize, headersSize + textRawSize, 0x40000040);

    // The headers come to 408 bytes (0x40 + 4 + 20 + 240 + two 40-byte section headers) and are
    // padded to 0x200, so .text starts at the file offset given in its section header.
    w.zeros (headersSize - w.size());

    // .text
    w.raw (code, sizeof (code));
    w.zeros (textRawSize - sizeof (code));

    // .rsrc: type RT_VERSION (16) -> name 1 -> language 0x0409 -> data entry
    const auto rsrcStart = w.size();
    // Each directory level is a 16-byte header with one id entry, 24 bytes in all. The levels
    // therefore sit at 0x00, 0x18 and 0x30, and the data entry sits at 0x48.
    auto directory = [&w] (juce::uint32 id, juce::uint32 offset)
    {
        w.u32 (0); w.u32 (0);   // characteristics, time stamp
        w.u16 (0); w.u16 (0);   // version
        w.u16 (0); w.u16 (1);   // named entries, id entries
        w.u32 (id);
        w.u32 (offset);
    };

    // The high bit marks an offset to a subdirectory. The language entry has no high bit, so its
    // 0x48 points to the data entry.
    directory (16, 0x80000000u | 0x18);
    directory (1, 0x80000000u | 0x30);
    directory (0x0409, 0x48);
    // The data entry holds an image address rather than a section offset, then the size and two
    // zero words: 16 bytes ending at rsrcDataOffset.
    w.u32 (rsrcRva + rsrcDataOffset);
    w.u32 ((juce::uint32) versionInfo.size());
    w.u32 (0);
    w.u32 (0);
    jassert (w.size() - rsrcStart == rsrcDataOffset);
    w.raw (versionInfo.data(), versionInfo.size());
    // Pads .rsrc to its raw size, so the file ends at 0x400 + rsrcRawSize.
    w.zeros (rsrcRawSize - rsrcSize);

    // The checksum field is still zero here, and peChecksum skips it anyway, so the patch does not
    // change the sum.
    w.patch32 (checksumOffset, peChecksum (w.get(), checksumOffset));
    return w.toMemoryBlock();
}

//==============================================================================
juce::uint32 crc32 (const void* data, size_t numBytes)
{
    // zlib's CRC-32 is the one ZIP uses, and many times quicker than a byte loop on the demo's
    // large installers.
    auto crc = ::crc32 (0L, Z_NULL, 0);
    auto* p = static_cast<const Bytef*> (data);

    while (numBytes > 0)
    {
        // zlib takes the length as uInt, so large buffers go in as 1 GiB pieces. Feeding the
        // running CRC back in gives the same result as a single pass.
        const auto chunk = (uInt) std::min<size_t> (numBytes, 1u << 30);
        crc = ::crc32 (crc, p, chunk);
        p += chunk;
        numBytes -= chunk;
    }

    return (juce::uint32) crc;
}

// Encodes the input as one final deflate block with fixed Huffman codes. The greedy match finder
// keeps only the latest position per hash, so the same input always gives the same bytes. Empty
// input gives just the block header and the end-of-block code.
juce::MemoryBlock deflateDeterministic (const void* data, size_t numBytes)
{
    constexpr int kWindow = 32768, kMinMatch = 3, kMaxMatch = 258, kHashBits = 15;
    auto* in = static_cast<const juce::uint8*> (data);

    BitWriter bits;
    bits.write (1, 1);  // final block
    // The bits go out least significant first, so the value 1 in two bits sets the block type to
    // 01.
    bits.write (1, 2);  // fixed Huffman codes

    std::vector<int> lastPosition ((size_t) 1 << kHashBits, -1);
    // Hashes the three bytes at i into kHashBits bits by multiplying; callers make sure i + 2 is
    // in range.
    auto hashAt = [in] (size_t i)
    {
        const auto v = (juce::uint32) in[i] << 16 | (juce::uint32) in[i + 1] << 8 | in[i + 2];
        return (size_t) ((v * 2654435761u) >> (32 - kHashBits));
    };

    size_t i = 0;

    while (i < numBytes)
    {
        int bestLength = 0, bestDistance = 0;

        // Fewer than three remaining bytes cannot form a match, and hashAt would read past the
        // end.
        if (i + kMinMatch <= numBytes)
        {
            const auto h = hashAt (i);
            const auto candidate = lastPosition[h];
            lastPosition[h] = (int) i;

            // Distances up to 32768 fit the largest distance code. A hash collision only means the
            // compare below finds fewer than three equal bytes, and the byte then goes out as a
            // literal.
            if (candidate >= 0 && (int) i - candidate <= kWindow)
            {
                const auto limit = (int) std::min<size_t> (kMaxMatch, numBytes - i);
                int length = 0;

                // The match may run into the current position, as when candidate is i - 1 in a run
                // of equal bytes. Deflate copies byte by byte, so the decoder still reproduces it.
                while (length < limit && in[(size_t) candidate + (size_t) length] == in[i + (size_t) length])
                    ++length;

                if (length >= kMinMatch)
                {
                    bestLength = length;
                    bestDistance = (int) i - candidate;
                }
            }
        }

        if (bestLength > 0)
        {
            writeMatch (bits, bestLength, bestDistance);

            // Index the skipped positions too, so runs keep finding matches.
            for (size_t k = i + 1; k < i + (size_t) bestLength && k + kMinMatch <= numBytes; ++k)
                lastPosition[hashAt (k)] = (int) k;

            i += (size_t) bestLength;
        }
        else
        {
            // Byte values 0-255 are literal symbols of the same number.
            writeFixedLiteral (bits, in[i]);
            ++i;
        }
    }

    writeFixedLiteral (bits, 256);  // end of block
    return bits.finish();
}

// Writes each entry's local header, name and payload in order while building the central directory
// in a second writer. It then appends the directory and the end record that points to it. Sizes
// and offsets are 32-bit fields, and no extra fields are written.
juce::MemoryBlock makeZip (const std::vector<ZipItem>& items)
{
    constexpr juce::uint32 kDosTime = 0;                                    // 00:00:00
    constexpr juce::uint32 kDosDate = ((2026 - 1980) << 9) | (7 << 5) | 16; // 2026-07-16

    ByteWriter zip, directory;
    juce::uint32 count = 0;

    for (const auto& item : items)
    {
        const auto isFolder = item.path.endsWithChar ('/');
        const auto name = item.path.toStdString();
        // The CRC is always taken over the uncompressed data, whatever the method.
        const auto crc = crc32 (item.data.getData(), item.data.getSize());
        // Folders, empty data and items that ask for no compression are stored as they are (method
        // 0, version 10). All other items are deflated (method 8, version 20).
        const auto store = ! item.compress || isFolder || item.data.isEmpty();
        const auto payload = store ? item.data : deflateDeterministic (item.data.getData(), item.data.getSize());
        const auto method = store ? 0u : 8u;
        const auto needed = store ? 10u : 20u;
        // The central directory entry records this offset so a reader can find the local header.
        const auto localOffset = (juce::uint32) zip.size();
        // Folders always get mode 040755, whatever unixMode says.
        const auto mode = isFolder ? (juce::uint32) 040755 : item.unixMode;

        zip.u32 (0x04034b50);
        zip.u16 (needed);
        zip.u16 (0);
        zip.u16 (method);
        zip.u16 (kDosTime);
        zip.u16 (kDosDate);
        zip.u32 (crc);
        zip.u32 ((juce::uint32) payload.getSize());
        // The compressed size is the payload and the uncompressed size is the original data; the
        // two are equal when the item is stored.
        zip.u32 ((juce::uint32) item.data.getSize());
        zip.u16 ((juce::uint32) name.size());
        zip.u16 (0);
        zip.raw (name.data(), name.size());
        zip.raw (payload.getData(), payload.getSize());

        directory.u32 (0x02014b50);
        directory.u16 ((3u << 8) | 20u);   // made on Unix, so the external attributes carry a mode
        directory.u16 (needed);
        directory.u16 (0);
        directory.u16 (method);
        directory.u16 (kDosTime);
        directory.u16 (kDosDate);
        directory.u32 (crc);
        directory.u32 ((juce::uint32) payload.getSize());
        directory.u32 ((juce::uint32) item.data.getSize());
        directory.u16 ((juce::uint32) name.size());
        directory.u16 (0);
        directory.u16 (0);
        directory.u16 (0);
        directory.u16 (0);
        // Puts the Unix mode in the upper 16 bits and sets the low bits to 0x10 only for folders.
        // A file with mode 0100755 gives 0x81ED0000.
        directory.u32 ((mode << 16) | (isFolder ? 0x10u : 0u));
        directory.u32 (localOffset);
        directory.raw (name.data(), name.size());
        ++count;
    }

    // The directory follows the last payload; its offset and size go into the end record.
    const auto directoryOffset = (juce::uint32) zip.size();
    zip.raw (directory.get().data(), directory.size());

    zip.u32 (0x06054b50);
    zip.u16 (0);
    zip.u16 (0);
    // Both entry counts are the item count. The disk numbers before them are 0, and the comment
    // length after them is 0.
    zip.u16 (count);
    zip.u16 (count);
    zip.u32 ((juce::uint32) directory.size());
    zip.u32 (directoryOffset);
    zip.u16 (0);

    return zip.toMemoryBlock();
}

//==============================================================================
juce::MemoryBlock makeWindowsPackage (const juce::String& dottedVersion)
{
    const auto version = VersionNumbers::fromDotted (dottedVersion);
    const auto executable = makeWindowsExecutable ("ZEVRA DAW", "ZEVRA DAW.exe", version, version);
    const auto readMe = readMeText (dottedVersion);

    // The folder entry has a trailing slash and no data, so makeZip stores it with a folder mode.
    return makeZip ({
        { "ZEVRA DAW.exe", executable, true, 0100755 },
        { "Resources/", {}, false, 040755 },
        { "Resources/Read Me.txt", { readMe.toRawUTF8(), readMe.getNumBytesAsUTF8() }, true, 0100644 },
    });
}

// Writes a text line followed by 64 blocks of 512 pattern bytes, 32768 bytes in all. Byte i of
// block b is (b * 31 + i * 7) mod 256, so block 1, byte 2 is 45. Only the first line depends on
// the version.
juce::MemoryBlock makeMacDiskImage (const juce::String& dottedVersion)
{
    // Never opened by the hub: a recognisable, fixed payload of a realistic shape.
    juce::MemoryOutputStream out;
    out << "ZEVRA DAW " << dottedVersion << " sample disk image for macOS (placeholder)\n";

    for (int block = 0; block < 64; ++block)
        for (int i = 0; i < 512; ++i)
            out.writeByte ((char) ((block * 31 + i * 7) & 0xff));

    return out.getMemoryBlock();
}

// SHA-256 of the bytes as lowercase hex, the form the manifest carries.
juce::String sha256Hex (const juce::MemoryBlock& data)
{
    return juce::SHA256 (data).toHexString().toLowerCase();
}

// Builds every package anew on each call. The builders are deterministic, so repeated calls give
// identical bytes and hashes.
std::vector<Package> makeAllPackages()
{
    std::vector<Package> packages;
    packages.push_back ({ "/downloads/ZEVRA-DAW-1.0.2-win-x64.zip", "win", newestVersion, makeWindowsPackage (newestVersion) });
    packages.push_back ({ "/downloads/ZEVRA-DAW-1.0.2-mac-universal.dmg", "mac", newestVersion, makeMacDiskImage (newestVersion) });
    packages.push_back ({ "/downloads/ZEVRA-DAW-1.0.1-win-x64.zip", "win", olderVersion, makeWindowsPackage (olderVersion) });
    return packages;
}

// The newest version keeps the plain path, while other versions get their version in the name, so
// "1.0.1" maps to "/manifest-1.0.1.json".
juce::String manifestPathFor (const juce::String& dottedVersion)
{
    return dottedVersion == newestVersion ? juce::String ("/manifest.json")
                                          : "/manifest-" + dottedVersion + ".json";
}

// Lists, under each platform name, the URL, SHA-256 and size of every package whose version equals
// dottedVersion. A version with no packages gets an empty platforms object, and a second package
// with the same version and platform would replace the first under that key.
juce::String makeManifest (const juce::String& baseUrl, const juce::String& dottedVersion)
{
    auto platforms = std::make_unique<juce::DynamicObject>();

    for (const auto& package : makeAllPackages())
    {
        if (package.version != dottedVersion)
            continue;

        auto asset = std::make_unique<juce::DynamicObject>();
        asset->setProperty ("url", baseUrl + package.urlPath);
        asset->setProperty ("sha256", sha256Hex (package.bytes));
        asset->setProperty ("sizeBytes", (juce::int64) package.bytes.getSize());
        platforms->setProperty (package.platform, asset.release());
    }

    auto product = std::make_unique<juce::DynamicObject>();
    product->setProperty ("id", "zevra-daw");
    product->setProperty ("name", "ZEVRA DAW");
    product->setProperty ("vendor", "ZEVRA DAW");
    product->setProperty ("version", dottedVersion);
    product->setProperty ("description", "Professional audio workstation for music production and sound design. "
                                         "Unlimited dynamic tracks, built-in synth engines, effects rack, groove "
                                         "engine, VST3/AU hosting, and an integrated AI assistant.");
    product->setProperty ("category", "DAW");
    product->setProperty ("releaseDate", dottedVersion == newestVersion ? "2026-07-16" : "2026-05-28");
    product->setProperty ("platforms", platforms.release());

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("manifestVersion", 1);
    root->setProperty ("products", juce::Array<juce::var> { juce::var (product.release()) });

    // The argument false gives a multi-line layout rather than one line.
    return juce::JSON::toString (juce::var (root.release()), false);
}
}
