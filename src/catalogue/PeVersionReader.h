#pragma once

#include <juce_core/juce_core.h>

/**
    Reads the fixed version record (VS_FIXEDFILEINFO) from the version resource of a Windows
    executable (PE32 or PE32+) without any Windows call, for platforms that lack the
    version-information functions.

    Every number in the file is treated as hostile: each read is bounds-checked against the data,
    the walk has a fixed depth and bounded loops, and anything unexpected gives "no version"
    instead of a guess. The file is read piecewise, never whole.

    Stateless; safe on any thread.
*/
class PeVersionReader
{
public:
    struct FixedVersion
    {
        juce::uint32 fileVersionMS = 0, fileVersionLS = 0;
        juce::uint32 productVersionMS = 0, productVersionLS = 0;
    };

    /** Random access to the bytes of an executable. */
    struct ByteSource
    {
        virtual ~ByteSource() = default;
        virtual juce::uint64 getSize() const = 0;
        /** Fills dest with exactly numBytes from offset, or answers false. */
        virtual bool read (juce::uint64 offset, void* dest, size_t numBytes) = 0;
    };

    /** The fixed version record, or false when the data holds none that can be trusted. */
    static bool readFixedVersion (ByteSource& source, FixedVersion& result);
    static bool readFixedVersion (const void* data, size_t size, FixedVersion& result);
    static bool readFixedVersion (const juce::File& executable, FixedVersion& result);

    /** The product version's first three numbers as "a.b.c", or empty text. */
    static juce::String readProductVersion (const juce::File& executable);
    static juce::String readProductVersion (const void* data, size_t size);

    /** "a.b.c" from the product version: high and low half of the most significant part, high
        half of the least significant part. */
    static juce::String formatProductVersion (const FixedVersion& version);
};
