#include "creator/ImageDecodeProbe.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

#if defined (_WIN32) && ! defined (HAVE_BOOLEAN)
 // The Windows build of libjpeg keeps the platform's own "boolean"; the struct layouts must match.
 typedef unsigned char boolean;
 #define HAVE_BOOLEAN
#endif
#include <jpeglib.h>

// Everything between a setjmp and the library calls that may jump back to it is plain C data:
// no object with a destructor lives in those frames, and whatever must be freed afterwards sits
// in memory (never only in a register) before the jump can happen.

namespace
{
    constexpr long kMaxSide = 8192;
    constexpr long long kMaxPixels = 33554432;

    bool withinLimits (unsigned long width, unsigned long height)
    {
        return width >= 1 && width <= (unsigned long) kMaxSide
            && height >= 1 && height <= (unsigned long) kMaxSide
            && (long long) width * (long long) height <= kMaxPixels;
    }

    //==============================================================================
    struct PngSource
    {
        const unsigned char* data;
        size_t size;
        size_t position;
    };

    void pngRead (png_structp png, png_bytep destination, size_t length)
    {
        auto* source = static_cast<PngSource*> (png_get_io_ptr (png));

        // The framework ignores a short read and decodes whatever was in its buffer; here it
        // counts as an error, so only files read in full reach the framework.
        if (length > source->size - source->position)
            png_error (png, "truncated");

        std::memcpy (destination, source->data + source->position, length);
        source->position += length;
    }

    void pngError (png_structp png, png_const_charp)
    {
        png_longjmp (png, 1);
    }

    void pngWarning (png_structp, png_const_charp) {}

    struct PngScratch
    {
        png_structp png = nullptr;
        png_infop info = nullptr;
        unsigned char* line = nullptr;
        png_bytep* rows = nullptr;
    };

    void release (PngScratch& scratch)
    {
        png_destroy_read_struct (&scratch.png, scratch.info != nullptr ? &scratch.info : nullptr, nullptr);
        std::free (scratch.line);
        std::free (scratch.rows);
        scratch = {};
    }

    /** Same calls and transformations as the framework's PNG reader, in the same order. */
    bool decodePng (PngScratch& scratch, PngSource& source, int& widthOut, int& heightOut)
    {
        if (setjmp (png_jmpbuf (scratch.png)) != 0)
            return false;

        png_set_read_fn (scratch.png, &source, pngRead);
        png_read_info (scratch.png, scratch.info);

        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colourType = 0, interlaceType = 0;
        png_get_IHDR (scratch.png, scratch.info, &width, &height, &bitDepth, &colourType, &interlaceType, nullptr, nullptr);

        if (! withinLimits (width, height))
            return false;

        if (bitDepth == 16)
            png_set_strip_16 (scratch.png);

        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_expand (scratch.png);

        if (bitDepth < 8)
            png_set_expand (scratch.png);

        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb (scratch.png);

        if (png_get_valid (scratch.png, scratch.info, PNG_INFO_tRNS))
            png_set_expand (scratch.png);

        png_set_add_alpha (scratch.png, 0xff, PNG_FILLER_AFTER);

        // Every row lands in the same line: only the absence of errors matters here.
        scratch.line = static_cast<unsigned char*> (std::calloc ((size_t) width * 8, 1));
        scratch.rows = static_cast<png_bytep*> (std::calloc (height, sizeof (png_bytep)));

        if (scratch.line == nullptr || scratch.rows == nullptr)
            return false;

        for (png_uint_32 y = 0; y < height; ++y)
            scratch.rows[y] = scratch.line;

        png_read_image (scratch.png, scratch.rows);
        png_read_end (scratch.png, scratch.info);

        widthOut = (int) width;
        heightOut = (int) height;
        return true;
    }

    //==============================================================================
    struct JpegErrors
    {
        jpeg_error_mgr manager;
        jmp_buf jump;
    };

    void jpegErrorExit (j_common_ptr info)
    {
        longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
    }

    void jpegEmitMessage (j_common_ptr, int) {}
    void jpegOutputMessage (j_common_ptr) {}
    void jpegNoOp (j_decompress_ptr) {}

    // Like the framework's source: all bytes up front, and no more to come (suspension).
    boolean jpegFill (j_decompress_ptr)
    {
        return 0;
    }

    void jpegSkip (j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;

        const auto skipped = (size_t) count < info->src->bytes_in_buffer ? (size_t) count : info->src->bytes_in_buffer;
        info->src->next_input_byte += skipped;
        info->src->bytes_in_buffer -= skipped;
    }

    struct JpegScratch
    {
        jpeg_decompress_struct decompress;
        JpegErrors errors;
        jpeg_source_mgr source;
        bool created = false;
    };

    /** Same calls as the framework's JPEG reader, in the same order. */
    bool decodeJpeg (JpegScratch& scratch, const unsigned char* data, size_t size, int& widthOut, int& heightOut)
    {
        auto& info = scratch.decompress;

        if (setjmp (scratch.errors.jump) != 0)
            return false;

        jpeg_create_decompress (&info);
        scratch.created = true;

        scratch.source.init_source       = jpegNoOp;
        scratch.source.fill_input_buffer = jpegFill;
        scratch.source.skip_input_data   = jpegSkip;
        scratch.source.resync_to_restart = jpeg_resync_to_restart;
        scratch.source.term_source       = jpegNoOp;
        scratch.source.next_input_byte   = data;
        scratch.source.bytes_in_buffer   = size;
        info.src = &scratch.source;

        if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
            return false;

        jpeg_calc_output_dimensions (&info);

        if (! withinLimits (info.output_width, info.output_height))
            return false;

        info.out_color_space = JCS_RGB;

        auto buffer = (*info.mem->alloc_sarray) ((j_common_ptr) &info, JPOOL_IMAGE, info.output_width * 3, 1);

        if (! jpeg_start_decompress (&info))
            return false;

        while (info.output_scanline < info.output_height)
            if (jpeg_read_scanlines (&info, buffer, 1) != 1)
                return false;   // the data ends before the picture does

        jpeg_finish_decompress (&info);

        widthOut = (int) info.output_width;
        heightOut = (int) info.output_height;
        return true;
    }
}

bool ImageDecodeProbe::pngDecodesCleanly (const unsigned char* data, size_t size, int& width, int& height)
{
    width = height = 0;

    if (data == nullptr || size < 8)
        return false;

    PngScratch scratch;
    scratch.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);

    if (scratch.png == nullptr)
        return false;

    scratch.info = png_create_info_struct (scratch.png);

    if (scratch.info == nullptr)
    {
        release (scratch);
        return false;
    }

    PngSource source { data, size, 0 };
    const auto ok = decodePng (scratch, source, width, height);
    release (scratch);
    return ok;
}

bool ImageDecodeProbe::jpegDecodesCleanly (const unsigned char* data, size_t size, int& width, int& height)
{
    width = height = 0;

    // The framework does not try below 17 bytes.
    if (data == nullptr || size <= 16)
        return false;

    auto* scratch = static_cast<JpegScratch*> (std::calloc (1, sizeof (JpegScratch)));

    if (scratch == nullptr)
        return false;

    scratch->decompress.err = jpeg_std_error (&scratch->errors.manager);
    scratch->errors.manager.error_exit = jpegErrorExit;
    scratch->errors.manager.emit_message = jpegEmitMessage;
    scratch->errors.manager.output_message = jpegOutputMessage;

    const auto ok = decodeJpeg (*scratch, data, size, width, height);

    if (scratch->created)
        jpeg_destroy_decompress (&scratch->decompress);

    std::free (scratch);
    return ok;
}
