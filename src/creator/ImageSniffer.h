#pragma once

#include <juce_core/juce_core.h>

/**
    The content checks every outside picture passes before the hub decodes it: a sniff of the
    first MiB (PNG signature and IHDR, or the JPEG markers up to the first start-of-frame), a walk
    of the whole PNG chunk list, a trial decode with the image libraries' errors caught, and only
    then the framework's own decode.

    The trial decode exists because the framework's PNG and JPEG readers, built against the
    system's libpng and libjpeg, do not recover from a library error: a corrupt picture would take
    the whole hub down.

    Stateless; safe to call from any thread.
*/
class ImageSniffer
{
public:
    static constexpr int kMaxSide = 8192;
    static constexpr juce::int64 kMaxPixels = 33554432;
    static constexpr juce::int64 kMaxFileBytes = 20971520;
    static constexpr juce::int64 kHeaderWindowBytes = 1048576;

    struct Dimensions
    {
        int width = 0;
        int height = 0;
    };

    /** The sniff of the header window: a PNG or JPEG whose declared size is within the limits.
        Never reads outside [data, data + size). */
    static bool sniffHeaderWindow (const void* data, size_t size, Dimensions* dimensions = nullptr);

    /** Walks a whole PNG file: signature, IHDR first with sane values, chunk names, lengths and
        CRCs, PLTE where the colour type needs it, at least one IDAT, and IEND. */
    static bool isPngStructureSound (const void* data, size_t size);

    /** True when the bytes decode cleanly (libpng or libjpeg errors caught) exactly as the
        framework's decoder will read them, within the size limits. */
    static bool decodesCleanly (const void* data, size_t size);

    /** Reads the header window of an already path-checked file of the given size, sniffs it, reads
        the rest, walks and trial-decodes it, and finally decodes it with the framework. */
    static bool checkImageFile (const juce::File& file, juce::int64 fileSize);

    static bool withinLimits (juce::int64 width, juce::int64 height) noexcept;
};
