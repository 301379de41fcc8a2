// The version reader parses files that anyone could have placed in the Products folder. These
// runs feed it truncated, randomly damaged and deliberately hostile copies of real executables; the
// Linux test build runs them under AddressSanitizer, so any read outside the data fails the test.
// Every copy is made in a heap block of exactly its size, so one byte too far is caught.

#include <gtest/gtest.h>

#include "catalogue/PeFixtures.h"
#include "catalogue/PeVersionReader.h"
#include "support/TestEnvironment.h"

namespace
{
    // Hands the reader a fresh heap block of exactly size bytes, so AddressSanitizer reports any
    // read at or past data + size. For size 0 no block is made and the reader receives a null
    // pointer with length 0.
    juce::String readExact (const void* data, size_t size)
    {
        // An exactly sized copy: the sanitizer sees the end of the data as the end of the block.
        std::unique_ptr<char[]> copy (size > 0 ? new char[size] : nullptr);

        if (size > 0)
            memcpy (copy.get(), data, size);

        // The copy stays alive until the reader returns and is freed when the unique_ptr goes out
        // of scope.
        return PeVersionReader::readProductVersion (copy.get(), size);
    }

    bool looksLikeVersion (const juce::String& text)
    {
        // Empty text means the reader refused the file, which is always an allowed answer.
        if (text.isEmpty())
            return true;

        const auto parts = juce::StringArray::fromTokens (text, ".", "");
        if (parts.size() != 3)
            return false;

        // containsOnly rejects signs, spaces and letters before getIntValue is consulted, so "-1"
        // or " 7" cannot pass as numbers.
        for (const auto& p : parts)
            if (p.isEmpty() || ! p.containsOnly ("0123456789") || p.getIntValue() > 65535)
                return false;

        return true;
    }

    // Reads a little-endian 32-bit value, the byte order of the PE format. Nothing here checks
    // bounds, so the caller must keep at + 4 within the block.
    juce::uint32 readU32 (const juce::MemoryBlock& b, size_t at)
    {
        auto* p = static_cast<const juce::uint8*> (b.getData()) + at;
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    // Little-endian counterpart of readU32: byte i receives bits 8*i to 8*i+7 of v. MemoryBlock's
    // operator[] does no bounds check either.
    void writeU32 (juce::MemoryBlock& b, size_t at, juce::uint32 v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    }

    /** File offsets of the structures a reader walks through, for aiming damage at them. */
    struct Layout
    {
        // peOffset is the value stored at 0x3c, the start of the PE signature, and sectionTable is
        // the first 40-byte section header. The three resource fields copy the .rsrc header's file
        // offset, raw size and virtual address, and all stay 0 when no section carries that name.
        size_t peOffset = 0, sectionTable = 0, numSections = 0, resourceStart = 0, resourceSize = 0, resourceRva = 0;
    };

    // Follows the headers without any checks, so it is used only on intact fixtures. The offsets
    // it returns let each test aim its damage at structures the reader must walk.
    Layout layoutOf (const juce::MemoryBlock& b)
    {
        Layout l;
        l.peOffset = readU32 (b, 0x3c);
        // SizeOfOptionalHeader is the 16-bit value 20 bytes past the signature start: 4 signature
        // bytes plus 16 bytes into the file header.
        const auto optionalSize = (size_t) (juce::uint8) b[l.peOffset + 20] | ((size_t) (juce::uint8) b[l.peOffset + 21] << 8);
        // Reads the low byte of NumberOfSections, which sits 6 bytes past the signature start.
        l.numSections = (size_t) (juce::uint8) b[l.peOffset + 6];
        // The section table follows the 4-byte signature, the 20-byte file header and the optional
        // header.
        l.sectionTable = l.peOffset + 24 + optionalSize;

        for (size_t i = 0; i < l.numSections; ++i)
        {
            // Section headers are 40 bytes each. Bytes 12, 16 and 20 of a header hold
            // VirtualAddress, SizeOfRawData and PointerToRawData.
            const auto at = l.sectionTable + 40 * i;

            // If more than one section matches, the last match overwrites the values taken from
            // earlier ones.
            if (juce::String (static_cast<const char*> (b.getData()) + at, 5) == ".rsrc")
            {
                l.resourceStart = readU32 (b, at + 20);
                l.resourceSize = readU32 (b, at + 16);
                l.resourceRva = readU32 (b, at + 12);
            }
        }

        return l;
    }

    /** Sets the declared size of the version resource in its data entry (the entry whose address
        is that of the VS_VERSION_INFO block). */
    void declareVersionResourceSize (juce::MemoryBlock& b, const Layout& l, juce::uint32 size)
    {
        // sizeof includes the terminating zero, so the key is compared as 16 char16_t units, 32
        // bytes, exactly as it is stored in the version block.
        const char16_t key[] = u"VS_VERSION_INFO";

        // The scan starts at 6 because the version block puts three 16-bit fields (length, value
        // length, type) in front of the key.
        for (size_t i = 6; i + sizeof (key) <= b.getSize(); ++i)
        {
            if (memcmp (static_cast<const char*> (b.getData()) + i, key, sizeof (key)) != 0)
                continue;

            // Turns the file offset of the block start (i - 6) into a virtual address: subtract
            // the section's file offset, then add its RVA. For example, a block at file offset
            // 0x5230 in a .rsrc section at file offset 0x5000 and RVA 0x8000 gives 0x8230.
            const auto rva = (juce::uint32) (i - 6 - l.resourceStart + l.resourceRva);

            // Scans the resource section in 4-byte steps for a dword equal to that RVA; the dword
            // after it, the data entry's Size field, is overwritten. Every match is changed. The
            // at + 8 bound keeps both dwords inside the section.
            for (size_t at = l.resourceStart; at + 8 <= l.resourceStart + l.resourceSize; at += 4)
                if (readU32 (b, at) == rva)
                    writeU32 (b, at + 4, size);
        }
    }

    // Edge values written over aligned dwords during random damage: zero and one, sign and top
    // bits, all-ones, values just short of wrapping, the 16-bit maximum, small offsets, and values
    // this file also uses as a signature and as a header offset.
    const juce::uint32 kInteresting[] = { 0, 1, 2, 0x10, 0x7fffffff, 0x80000000, 0x80000010, 0xffffffff,
                                          0xfffffff0, 0x0000ffff, 0xfeef04bd, 0x3c, 0x1000 };
}

// Feeds every proper prefix, from 0 bytes up to one byte short of the whole file. A long prefix
// may still hold the whole version resource, so the true version is an allowed answer; any other
// non-empty answer fails.
TEST (PeVersionReaderCorruption, EveryTruncationGivesNothingOrTheTrueVersion)
{
    for (const auto& f : peFixtures::all())
    {
        const auto data = peFixtures::load (f.fileName);
        ASSERT_GT (data.getSize(), 0u) << f.fileName;

        const juce::String expected (f.expectedVersion);
        // Checks first that the intact fixture reads as listed, so a later empty result shows a
        // refusal rather than a reader that never finds anything.
        ASSERT_EQ (readExact (data.getData(), data.getSize()), expected) << f.fileName;

        // Costs one copy and one parse per length, so the run time grows with the square of the
        // file size, all under the sanitizer.
        for (size_t length = 0; length < data.getSize(); ++length)
        {
            const auto got = readExact (data.getData(), length);

            if (got.isNotEmpty())
                ASSERT_EQ (got, expected) << f.fileName << " cut to " << length << " bytes";
        }
    }
}

// Exercises the file-path overload at chosen cut points where every cut must be refused outright.
TEST (PeVersionReaderCorruption, TruncatedFilesOnDiskGiveEmptyText)
{
    ScopedTempFolder temp ("truncated");
    const auto data = peFixtures::load ("pe32-product-1.0.2.7.exe");
    const auto layout = layoutOf (data);

    // Cut points: empty, one byte, 63 (one short of the 64-byte DOS header whose last field, at
    // 0x3c, holds the PE offset), exactly 64, two bytes into the PE signature, 10 bytes into the
    // section table, and 8 and 100 bytes into the resource section.
    for (size_t length : { (size_t) 0, (size_t) 1, (size_t) 63, (size_t) 64, layout.peOffset + 2, layout.sectionTable + 10,
                           layout.resourceStart + 8, layout.resourceStart + 100 })
    {
        const auto file = temp / ("cut-" + juce::String ((int) length) + ".exe");
        ASSERT_TRUE (file.replaceWithData (data.getData(), length));
        // Unlike the in-memory prefixes above, these cuts accept only empty text.
        EXPECT_EQ (PeVersionReader::readProductVersion (file), "") << "cut to " << length << " bytes";
    }
}

TEST (PeVersionReaderCorruption, SeededRandomDamageNeverCrashes)
{
    // A fixed seed makes every run damage the same bytes, so the fixture name and round number in
    // a failure message reproduce it.
    juce::Random random (20261212);
    int stillReadable = 0, total = 0;

    for (const auto& f : peFixtures::all())
    {
        const auto original = peFixtures::load (f.fileName);
        const auto layout = layoutOf (original);
        const auto size = original.getSize();

        // Runs 4000 rounds per fixture. Each round starts from a fresh copy of the intact file and
        // applies 1 to 6 hits.
        for (int round = 0; round < 4000; ++round)
        {
            auto damaged = original;
            const int hits = 1 + random.nextInt (6);

            for (int h = 0; h < hits; ++h)
            {
                // Aim most of the damage at what the reader walks: headers, section table, resources.
                size_t at;
                // Each target has a one-in-four chance: the first 512 bytes, the span of the
                // section headers, up to 1024 bytes of the resource section, or anywhere in the
                // file.
                switch (random.nextInt (4))
                {
                    case 0:  at = (size_t) random.nextInt ((int) juce::jmin (size, (size_t) 512)); break;
                    // The jmax calls keep each range non-empty when a fixture has no sections or
                    // no resource data.
                    case 1:  at = layout.sectionTable + (size_t) random.nextInt ((int) (40 * juce::jmax ((size_t) 1, layout.numSections))); break;
                    case 2:  at = layout.resourceStart + (size_t) random.nextInt ((int) juce::jmax ((size_t) 1, juce::jmin (layout.resourceSize, (size_t) 1024))); break;
                    default: at = (size_t) random.nextInt ((int) size); break;
                }

                // Skipping hits within 4 bytes of the end keeps both kinds of write inside the
                // block. Such a hit is simply lost rather than moved.
                if (at + 4 > size)
                    continue;

                // Half the hits store one random byte. The other half overwrite the enclosing
                // aligned dword with an edge value; at & ~3 rounds down, so 0x1237 becomes 0x1234.
                if (random.nextBool())
                    damaged[at] = (char) random.nextInt (256);
                else
                    writeU32 (damaged, at & ~(size_t) 3, kInteresting[random.nextInt ((int) std::size (kInteresting))]);
            }

            const auto got = readExact (damaged.getData(), damaged.getSize());
            // Any read outside the block already aborts under the sanitizer. On top of that, every
            // answer must be empty or shaped like a version.
            ASSERT_TRUE (looksLikeVersion (got)) << f.fileName << " round " << round << " gave '" << got << "'";
            stillReadable += got.isNotEmpty() ? 1 : 0;
            ++total;
        }
    }

    // Sanity: the damage is not so blunt that every copy is simply refused at the first check.
    EXPECT_GT (stillReadable, total / 20) << stillReadable << " of " << total << " damaged copies still read";
}

// Each case applies one targeted damage to a fresh copy of the fixture and expects empty text.
TEST (PeVersionReaderCorruption, HostileStructuresAreRefused)
{
    const auto original = peFixtures::load ("product-2.10.0.0.exe");
    const auto layout = layoutOf (original);
    // Without a .rsrc section resourceStart would be 0, and the resource cases would strike the
    // DOS header, so the test stops here.
    ASSERT_GT (layout.resourceStart, 0u);
    // A correct three-part read of the undamaged copy shows that any later empty result comes from
    // the damage.
    ASSERT_EQ (readExact (original.getData(), original.getSize()), "2.10.0");

    struct Damage { const char* what; std::function<void (juce::MemoryBlock&)> apply; };

    // The root resource directory has a 16-byte header followed by 8-byte entries. The second
    // dword of each entry is the offset to its child.
    const auto rootEntries = layout.resourceStart + 16;
    // The header's 16-bit counts of named and ID entries sit at +12 and +14. Reading them as the
    // low and high halves of one dword and adding them gives the number of root entries.
    const auto rootCount = (size_t) ((readU32 (original, layout.resourceStart + 12) & 0xffff) + (readU32 (original, layout.resourceStart + 12) >> 16));
    ASSERT_GE (rootCount, 1u);

    // Several lambdas capture layout and rootCount by reference. They are only called inside this
    // test, while both are alive.
    const Damage cases[] = {
        { "no MZ signature",                [] (juce::MemoryBlock& b) { b[0] = 'X'; } },
        { "PE header beyond the end",       [] (juce::MemoryBlock& b) { writeU32 (b, 0x3c, 0xfffffff0); } },
        { "PE header offset at the end",    [] (juce::MemoryBlock& b) { writeU32 (b, 0x3c, (juce::uint32) b.getSize() - 4); } },
        { "no PE signature",                [&] (juce::MemoryBlock& b) { b[layout.peOffset + 1] = 'X'; } },
        { "65535 sections",                 [&] (juce::MemoryBlock& b) { b[layout.peOffset + 6] = (char) 0xff; b[layout.peOffset + 7] = (char) 0xff; } },
        { "zero sections",                  [&] (juce::MemoryBlock& b) { b[layout.peOffset + 6] = 0; b[layout.peOffset + 7] = 0; } },
        { "unknown optional header magic",  [&] (juce::MemoryBlock& b) { b[layout.peOffset + 24] = 0x07; } },
        { "optional header too short",      [&] (juce::MemoryBlock& b) { b[layout.peOffset + 20] = 8; b[layout.peOffset + 21] = 0; } },
        { "huge optional header size",      [&] (juce::MemoryBlock& b) { b[layout.peOffset + 20] = (char) 0xff; b[layout.peOffset + 21] = (char) 0xff; } },
        { "section raw data far away",      [&] (juce::MemoryBlock& b) { for (size_t i = 0; i < layout.numSections; ++i) writeU32 (b, layout.sectionTable + 40 * i + 20, 0x7ffffff0); } },
        { "section raw size huge",          [&] (juce::MemoryBlock& b) { for (size_t i = 0; i < layout.numSections; ++i) { writeU32 (b, layout.sectionTable + 40 * i + 16, 0xffffffff); writeU32 (b, layout.sectionTable + 40 * i + 8, 0xffffffff); } } },
        { "resource directory claims 65535 entries", [&] (juce::MemoryBlock& b) { writeU32 (b, layout.resourceStart + 12, 0xffffffff); } },
        { "every root entry points back at the root", [&] (juce::MemoryBlock& b) { for (size_t i = 0; i < rootCount; ++i) writeU32 (b, rootEntries + 8 * i + 4, 0x80000000); } },
        { "root entries point past the section", [&] (juce::MemoryBlock& b) { for (size_t i = 0; i < rootCount; ++i) writeU32 (b, rootEntries + 8 * i + 4, 0xfffffff0); } },
        { "root entries are leaves",        [&] (juce::MemoryBlock& b) { for (size_t i = 0; i < rootCount; ++i) writeU32 (b, rootEntries + 8 * i + 4, 0x10); } },
        { "fixed-info signature wrong",     [] (juce::MemoryBlock& b) {
              // Changes every occurrence of the fixed-info signature, at any alignment, to a value
              // one higher.
              for (size_t i = 0; i + 4 <= b.getSize(); ++i)
                  if (readU32 (b, i) == 0xfeef04bd) writeU32 (b, i, 0xfeef04be); } },
        { "version key renamed",            [] (juce::MemoryBlock& b) {
              const char16_t key[] = u"VS_VERSION_INFO";
              // Alters only the first byte of each key occurrence, so the key no longer compares
              // equal.
              for (size_t i = 0; i + sizeof (key) <= b.getSize(); ++i)
                  if (memcmp (static_cast<const char*> (b.getData()) + i, key, sizeof (key)) == 0) b[i] = 'W'; } },
        { "version block length too short", [] (juce::MemoryBlock& b) {
              const char16_t key[] = u"VS_VERSION_INFO";
              // Sets the block's 16-bit length, six bytes before the key, to 10. That is smaller
              // than the key alone.
              for (size_t i = 6; i + sizeof (key) <= b.getSize(); ++i)
                  if (memcmp (static_cast<const char*> (b.getData()) + i, key, sizeof (key)) == 0) { b[i - 6] = 10; b[i - 5] = 0; } } },
        { "fixed-info value length zero",   [] (juce::MemoryBlock& b) {
              const char16_t key[] = u"VS_VERSION_INFO";
              // Sets the value length, four bytes before the key, to 0, so the block declares no
              // fixed-info value.
              for (size_t i = 6; i + sizeof (key) <= b.getSize(); ++i)
                  if (memcmp (static_cast<const char*> (b.getData()) + i, key, sizeof (key)) == 0) { b[i - 4] = 0; b[i - 3] = 0; } } },
        // Windows loads a resource whole and cannot read one that claims more than is there.
        { "version resource declares 0xFFFFFFF0 bytes", [&] (juce::MemoryBlock& b) { declareVersionResourceSize (b, layout, 0xfffffff0); } },
        { "version resource runs past the end of the file", [&] (juce::MemoryBlock& b) { declareVersionResourceSize (b, layout, (juce::uint32) b.getSize()); } },
    };

    for (const auto& c : cases)
    {
        // Each case starts again from the intact file, so no two damages ever combine.
        auto damaged = original;
        c.apply (damaged);
        EXPECT_EQ (readExact (damaged.getData(), damaged.getSize()), "") << c.what;
    }

    // Pure noise and a bare header are not programs.
    juce::Random random (99);
    // 8192 random bytes behind a valid MZ start show that this signature alone does not carry the
    // reader through. The two-byte "MZ" and the null, zero-length input check the smallest inputs.
    juce::MemoryBlock noise (8192);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    noise[0] = 'M';
    noise[1] = 'Z';
    EXPECT_EQ (readExact (noise.getData(), noise.getSize()), "");
    EXPECT_EQ (readExact ("MZ", 2), "");
    EXPECT_EQ (readExact (nullptr, 0), "");
}
