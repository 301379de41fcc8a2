/*
 * Reads the fixed version record from a Windows executable's bytes without system calls, from
 * memory or from a file through one ByteSource interface. A Walker follows a fixed chain: the DOS
 * header to the PE signature and COFF header, the optional header's resource directory entry, and
 * the section table. It then descends the resource tree through version type, name 1 and one
 * language to a data entry, and finally reads the VS_VERSIONINFO header and its fixed record.
 * Virtual addresses become file offsets through the section table, so the headers must be read
 * before any resource lookup. Any failed check ends the walk with false and leaves the caller's
 * result untouched.
 */
#include "catalogue/PeVersionReader.h"

namespace
{
    // Optional header magic values for PE32 and PE32+ images; they decide where the data directory
    // count lies.
    constexpr juce::uint16 kPe32Magic = 0x10b;
    constexpr juce::uint16 kPe32PlusMagic = 0x20b;
    // Signature that opens a VS_FIXEDFILEINFO record; a record without it is rejected.
    constexpr juce::uint32 kFixedInfoSignature = 0xFEEF04BD;
    constexpr juce::uint32 kResourceTypeVersion = 16;
    constexpr juce::uint32 kVersionInfoId = 1;
    // Index of the resource table among the optional header's data directories; each directory
    // entry is 8 bytes.
    constexpr int kResourceDirectoryIndex = 2;
    constexpr int kMaxSections = 96;              // the Windows loader's own limit
    constexpr int kMaxDirectoryEntries = 4096;    // per resource directory
    // Size of VS_FIXEDFILEINFO: thirteen 32-bit fields.
    constexpr size_t kFixedInfoSize = 52;
    constexpr size_t kMaxVersionResource = 65535; // its length field is 16 bits

    // Little-endian reads from raw bytes, independent of the host's byte order and alignment; p
    // must have at least 2 or 4 readable bytes.
    juce::uint16 u16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 u32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }

    struct MemorySource final : PeVersionReader::ByteSource
    {
        // Null data counts as an empty source, so every read of one or more bytes fails.
        MemorySource (const void* d, size_t s) : data (static_cast<const juce::uint8*> (d)), size (d != nullptr ? s : 0) {}

        juce::uint64 getSize() const override { return size; }

        bool read (juce::uint64 offset, void* dest, size_t numBytes) override
        {
            // The subtraction form keeps offset plus numBytes from overflowing; e.g. size 100,
            // offset 96, numBytes 8 fails because 8 > 4.
            if (offset > size || numBytes > size - offset)
                return false;

            if (numBytes > 0)
                memcpy (dest, data + offset, numBytes);

            return true;
        }

        const juce::uint8* data;
        size_t size;
    };

    struct FileSource final : PeVersionReader::ByteSource
    {
        explicit FileSource (const juce::File& file) : stream (file)
        {
            // A stream that failed to open keeps size 0, and a negative reported length is clamped
            // to 0, so later reads fail.
            if (stream.openedOk())
                size = (juce::uint64) juce::jmax ((juce::int64) 0, stream.getTotalLength());
        }

        juce::uint64 getSize() const override { return size; }

        bool read (juce::uint64 offset, void* dest, size_t numBytes) override
        {
            if (! stream.openedOk() || offset > size || numBytes > size - offset)
                return false;

            if (numBytes == 0)
                return true;

            // Each read seeks first, since the Walker jumps between distant offsets.
            if (! stream.setPosition ((juce::int64) offset))
                return false;

            auto* out = static_cast<char*> (dest);
            size_t done = 0;

            while (done < numBytes)
            {
                // At most 1 MiB per call because the stream takes an int count; a large numBytes
                // is split over several calls.
                const auto chunk = (int) juce::jmin (numBytes - done, (size_t) (1 << 20));
                const auto got = stream.read (out + done, chunk);

                // End of file or an error before numBytes arrived fails the whole read instead of
                // returning partial data.
                if (got <= 0)
                    return false;

                done += (size_t) got;
            }

            return true;
        }

        juce::FileInputStream stream;
        juce::uint64 size = 0;
    };

    // The section header fields locateRva needs: where the section sits in the image, how much is
    // mapped, and where its stored bytes lie in the file.
    struct Section
    {
        juce::uint32 virtualAddress, virtualSize, rawSize, rawOffset;
    };

    /** Walks one executable's headers; every step checks its bounds first. */
    class Walker
    {
    public:
        // Holds the source by reference, so the source must outlive the Walker.
        explicit Walker (PeVersionReader::ByteSource& s) : source (s) {}

        // The section table read in readHeaders is what every later readRva depends on; result is
        // written only by the final step once its checks pass.
        bool run (PeVersionReader::FixedVersion& result)
        {
            juce::uint32 resourceRva = 0, resourceSize = 0;

            if (! readHeaders (resourceRva, resourceSize))
                return false;

            juce::uint32 dataRva = 0, dataSize = 0;

            if (! findVersionResource (resourceRva, resourceSize, dataRva, dataSize))
                return false;

            return readVersionInfo (dataRva, dataSize, result);
        }

    private:
        // The section table comes last because its position follows from the optional header's
        // declared size.
        bool readHeaders (juce::uint32& resourceRva, juce::uint32& resourceSize)
        {
            CoffHeader coff;

            return readCoffHeader (coff)
                && readResourceEntry (coff, resourceRva, resourceSize)
                && readSectionTable (coff);
        }

        /** Where the headers after the COFF header lie, as that header declares them. */
        struct CoffHeader
        {
            juce::uint64 optionalOffset = 0;
            juce::uint32 optionalSize = 0;
            int numSections = 0;
        };

        /** The DOS stub's signature, the PE signature it points to and the COFF header after it. */
        bool readCoffHeader (CoffHeader& result)
        {
            juce::uint8 dos[64];

            if (! source.read (0, dos, sizeof (dos)) || dos[0] != 'M' || dos[1] != 'Z')
                return false;

            // The DOS header's 32-bit field at 0x3C holds the file offset of the PE signature.
            const juce::uint64 peOffset = u32 (dos + 0x3c);
            juce::uint8 coff[24];

            if (! source.read (peOffset, coff, sizeof (coff))
                 || coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0)
                return false;

            result.numSections = u16 (coff + 6);
            result.optionalSize = u16 (coff + 20);
            // The optional header starts right after the 4-byte signature and the 20-byte COFF
            // header, 24 bytes past peOffset.
            result.optionalOffset = peOffset + sizeof (coff);

            // Rejects images with no sections or more than the table holds, which also keeps
            // sections[] in bounds in readSectionTable.
            return result.numSections >= 1 && result.numSections <= kMaxSections;
        }

        /** The resource directory's entry of the optional header (PE32 or PE32+). */
        bool readResourceEntry (const CoffHeader& coff, juce::uint32& resourceRva, juce::uint32& resourceSize)
        {
            juce::uint8 magicBytes[2];

            if (coff.optionalSize < 2 || ! source.read (coff.optionalOffset, magicBytes, 2))
                return false;

            const auto magic = u16 (magicBytes);
            juce::uint32 countOffset = 0;

            // countOffset is where the optional header stores its number of data directories;
            // PE32+ puts it 16 bytes later because several of its fields are 64-bit.
            if (magic == kPe32Magic)          countOffset = 92;
            else if (magic == kPe32PlusMagic) countOffset = 108;
            else                              return false;

            const auto directoriesOffset = countOffset + 4;
            // For PE32 this gives 96 + 16 = 112, so the header must declare at least 120 bytes;
            // for PE32+ it is 128 and 136.
            const auto resourceEntryOffset = directoriesOffset + 8u * (juce::uint32) kResourceDirectoryIndex;

            // The resource entry must lie inside the declared optional header, and be declared.
            if (coff.optionalSize < resourceEntryOffset + 8)
                return false;

            juce::uint8 countBytes[4], entry[8];

            // The declared directory count must exceed 2, so a resource entry is actually declared
            // and not just header bytes.
            if (! source.read (coff.optionalOffset + countOffset, countBytes, 4)
                 || u32 (countBytes) <= (juce::uint32) kResourceDirectoryIndex
                 || ! source.read (coff.optionalOffset + resourceEntryOffset, entry, 8))
                return false;

            resourceRva = u32 (entry);
            resourceSize = u32 (entry + 4);
            // A zero address or size means no resources, so no version resource either.
            return resourceRva != 0 && resourceSize != 0;
        }

        bool readSectionTable (const CoffHeader& coff)
        {
            // Section headers are 40 bytes each and follow the optional header at its declared
            // size, whatever the magic was.
            const auto sectionTable = coff.optionalOffset + coff.optionalSize;

            for (int i = 0; i < coff.numSections; ++i)
            {
                juce::uint8 header[40];

                if (! source.read (sectionTable + 40u * (juce::uint64) i, header, sizeof (header)))
                    return false;

                // Offsets 8, 12, 16 and 20 of a section header hold its virtual size, virtual
                // address, raw data size and raw data pointer; the struct orders them differently.
                sections[numSectionsRead++] = { u32 (header + 12), u32 (header + 8), u32 (header + 16), u32 (header + 20) };
            }

            return true;
        }

        /** Reads a range given by its virtual address; the whole range must lie in one section's
            data as stored in the file. */
        bool readRva (juce::uint64 rva, void* dest, size_t numBytes)
        {
            juce::uint64 fileOffset = 0;
            return locateRva (rva, numBytes, fileOffset) && source.read (fileOffset, dest, numBytes);
        }

        /** Where a range given by its virtual address starts in the file, when the whole range is
            stored there within one section. */
        bool locateRva (juce::uint64 rva, juce::uint64 numBytes, juce::uint64& fileOffset) const
        {
            for (int i = 0; i < numSectionsRead; ++i)
            {
                const auto& s = sections[i];
                // E.g. virtualAddress 0x2000, virtualSize 0x1800, rawSize 0x1000: extent is
                // 0x1000, so a read at RVA 0x2F00 of 0x100 bytes succeeds but of 0x200 bytes
                // fails.
                const juce::uint64 start = s.virtualAddress;
                // Only bytes that are both stored in the file and mapped into the image count.
                const juce::uint64 extent = s.virtualSize != 0 ? juce::jmin (s.virtualSize, s.rawSize) : s.rawSize;

                // The first section that claims the range decides, as the loader's does.
                if (rva >= start && rva - start < extent && numBytes <= extent - (rva - start))
                {
                    fileOffset = (juce::uint64) s.rawOffset + (rva - start);
                    // A range inside the section must still lie inside the file, since rawOffset
                    // and rawSize come straight from the header.
                    return fileOffset <= source.getSize() && numBytes <= source.getSize() - fileOffset;
                }
            }

            return false;
        }

        struct DirectoryEntry
        {
            juce::uint32 name = 0, offset = 0;
            // A set high bit in name marks a named (string) entry, in offset a subdirectory;
            // target() strips that bit to give an offset from the resource root.
            bool isId() const           { return (name & 0x80000000u) == 0; }
            bool isDirectory() const    { return (offset & 0x80000000u) != 0; }
            juce::uint32 target() const { return offset & 0x7fffffffu; }
        };

        /** Finds an entry of the directory at `directoryOffset` (relative to the resource root):
            with wantedId >= 0 the entry with that numeric identity, else the preferred one (the
            neutral language when present, otherwise the first). */
        bool findEntry (juce::uint32 resourceRva, juce::uint32 resourceSize, juce::uint32 directoryOffset,
                        juce::int64 wantedId, DirectoryEntry& found)
        {
            juce::uint8 header[16];

            // Offsets stay relative to the resource root and are checked against resourceSize
            // before they become virtual addresses.
            if (directoryOffset > resourceSize || resourceSize - directoryOffset < sizeof (header)
                 || ! readRva ((juce::uint64) resourceRva + directoryOffset, header, sizeof (header)))
                return false;

            // Named entries come first, then the id entries; both counts together give the table's
            // length.
            const int count = u16 (header + 12) + u16 (header + 14);

            if (count < 1 || count > kMaxDirectoryEntries)
                return false;

            const juce::uint64 firstEntry = (juce::uint64) directoryOffset + sizeof (header);

            // The whole entry table must fit in the declared resource size; e.g. a directory at
            // 0x100 with 3 entries ends at 0x100 + 16 + 24 = 0x128.
            if (firstEntry + 8u * (juce::uint64) count > resourceSize)
                return false;

            bool haveFallback = false;

            for (int i = 0; i < count; ++i)
            {
                juce::uint8 raw[8];

                if (! readRva (resourceRva + firstEntry + 8u * (juce::uint64) i, raw, sizeof (raw)))
                    return false;

                DirectoryEntry e { u32 (raw), u32 (raw + 4) };

                // With an id wanted, named entries and other ids are skipped, and no match gives
                // false.
                if (wantedId >= 0)
                {
                    if (e.isId() && e.name == (juce::uint32) wantedId)
                    {
                        found = e;
                        return true;
                    }
                }
                else if (e.isId() && e.name == 0)
                {
                    // Language 0 wins at once; otherwise the first entry seen, of either kind,
                    // stays as the fallback.
                    found = e;
                    return true;
                }
                else if (! haveFallback)
                {
                    found = e;
                    haveFallback = true;
                }
            }

            return haveFallback;
        }

        bool findVersionResource (juce::uint32 resourceRva, juce::uint32 resourceSize,
                                  juce::uint32& dataRva, juce::uint32& dataSize)
        {
            // type (RT_VERSION) -> name (1) -> language -> data entry: a fixed depth, no recursion.
            DirectoryEntry type, name, language;

            // The type and name levels must lead to subdirectories and the language level to a
            // leaf, or the tree has the wrong shape.
            if (! findEntry (resourceRva, resourceSize, 0, kResourceTypeVersion, type) || ! type.isDirectory())
                return false;

            if (! findEntry (resourceRva, resourceSize, type.target(), kVersionInfoId, name) || ! name.isDirectory())
                return false;

            if (! findEntry (resourceRva, resourceSize, name.target(), -1, language) || language.isDirectory())
                return false;

            juce::uint8 dataEntry[16];

            // The leaf's target is a 16-byte data entry inside the resource tree; its first two
            // fields give the data's own virtual address and size.
            if (language.target() > resourceSize || resourceSize - language.target() < sizeof (dataEntry)
                 || ! readRva ((juce::uint64) resourceRva + language.target(), dataEntry, sizeof (dataEntry)))
                return false;

            dataRva = u32 (dataEntry);
            dataSize = u32 (dataEntry + 4);
            // dataRva is a virtual address, not an offset from the resource root, so
            // readVersionInfo resolves it through the sections directly.
            return dataSize > 0;
        }

        bool readVersionInfo (juce::uint32 dataRva, juce::uint32 dataSize, PeVersionReader::FixedVersion& result)
        {
            // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO", padding to a
            // 32-bit boundary, then VS_FIXEDFILEINFO.
            static const char16_t key[] = u"VS_VERSION_INFO";
            // The key is 15 characters plus terminator, 32 bytes; after the 6-byte header that is
            // 38, rounded up to 40, so the fixed record starts at 40 and block holds 92 bytes.
            constexpr size_t keyBytes = sizeof (key);                   // with its terminator
            constexpr size_t valueOffset = (6 + keyBytes + 3) & ~(size_t) 3;

            // Windows loads the resource whole: one that claims more bytes than its section or
            // the file holds is unreadable there, so it is unreadable here too, even when an
            // intact record sits at its start.
            juce::uint64 ignored = 0;

            if (! locateRva (dataRva, dataSize, ignored))
                return false;

            // Caps at 65535 bytes; the record's own length below may not exceed what is both
            // declared and capped.
            const auto available = (size_t) juce::jmin ((juce::uint32) kMaxVersionResource, dataSize);

            if (available < valueOffset + kFixedInfoSize)
                return false;

            juce::uint8 block[valueOffset + kFixedInfoSize];

            if (! readRva (dataRva, block, sizeof (block)))
                return false;

            const size_t length = u16 (block);
            const size_t valueLength = u16 (block + 2);

            // The declared length must cover header, key and the whole fixed record, and the value
            // must be at least a full VS_FIXEDFILEINFO.
            if (length < sizeof (block) || length > available || valueLength < kFixedInfoSize)
                return false;

            // Compares the key as little-endian UTF-16, terminator included.
            for (size_t i = 0; i < keyBytes / 2; ++i)
                if (u16 (block + 6 + 2 * i) != (juce::uint16) key[i])
                    return false;

            const auto* fixed = block + valueOffset;

            if (u32 (fixed) != kFixedInfoSignature)
                return false;

            // The file and product version pairs follow the signature and structure version; the
            // remaining fields are not used.
            result.fileVersionMS    = u32 (fixed + 8);
            result.fileVersionLS    = u32 (fixed + 12);
            result.productVersionMS = u32 (fixed + 16);
            result.productVersionLS = u32 (fixed + 20);
            return true;
        }

        PeVersionReader::ByteSource& source;
        Section sections[kMaxSections] {};
        int numSectionsRead = 0;
    };
}

bool PeVersionReader::readFixedVersion (ByteSource& source, FixedVersion& result)
{
    // Walks into a local copy so a failed walk leaves result as the caller had it.
    FixedVersion found;

    if (! Walker (source).run (found))
        return false;

    result = found;
    return true;
}

bool PeVersionReader::readFixedVersion (const void* data, size_t size, FixedVersion& result)
{
    MemorySource source (data, size);
    return readFixedVersion (source, result);
}

bool PeVersionReader::readFixedVersion (const juce::File& executable, FixedVersion& result)
{
    // Missing files and folders fail before a stream is opened.
    if (! executable.existsAsFile())
        return false;

    FileSource source (executable);
    return readFixedVersion (source, result);
}

juce::String PeVersionReader::formatProductVersion (const FixedVersion& v)
{
    // Only three of the four 16-bit parts appear: e.g. productVersionMS 0x00010000 and
    // productVersionLS 0x00020005 give "1.0.2", dropping the 5.
    return juce::String ((v.productVersionMS >> 16) & 0xffff) + "."
         + juce::String (v.productVersionMS & 0xffff) + "."
         + juce::String ((v.productVersionLS >> 16) & 0xffff);
}

juce::String PeVersionReader::readProductVersion (const juce::File& executable)
{
    FixedVersion v;
    // Empty text is the only failure signal.
    return readFixedVersion (executable, v) ? formatProductVersion (v) : juce::String();
}

juce::String PeVersionReader::readProductVersion (const void* data, size_t size)
{
    FixedVersion v;
    return readFixedVersion (data, size, v) ? formatProductVersion (v) : juce::String();
}
