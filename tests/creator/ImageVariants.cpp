/*
 * Encodes PNG and JPEG images in memory through libpng and libjpeg, with a chosen bit depth,
 * colour type, interlacing, component count or progressive mode, and fills the pixels with a fixed
 * byte pattern. Each public function creates the library state and passes it to a writer helper
 * that sets a setjmp point. It then destroys the state. A library error jumps back to that point,
 * the helper returns false, and the caller returns an empty block.
 */
#include "creator/ImageVariants.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <png.h>

#if defined (_WIN32) && ! defined (HAVE_BOOLEAN)
 typedef unsigned char boolean;
 #define HAVE_BOOLEAN
#endif
#include <jpeglib.h>

namespace
{
    // The io pointer is the MemoryBlock registered with png_set_write_fn, so each piece of encoded
    // output is appended to it in order.
    void pngWrite (png_structp png, png_bytep data, size_t length)
    {
        static_cast<juce::MemoryBlock*> (png_get_io_ptr (png))->append (data, length);
    }

    // Output goes straight into memory, so there is nothing to flush.
    void pngFlush (png_structp) {}

    // Everything the encode must keep alive lives here, in the caller's frame. A longjmp back into
    // writePng skips no destructors, and the buffers stay valid until png_destroy_write_struct
    // runs.
    struct PngJob
    {
        png_structp png = nullptr;
        png_infop info = nullptr;
        std::vector<png_byte> pixels;
        // These are pointers into pixels, so pixels must not be resized once they are taken.
        std::vector<png_bytep> rows;
        std::vector<png_color> palette;
        std::vector<png_byte> alpha;
    };

    bool writePng (PngJob& job, juce::MemoryBlock& out, int width, int height, int bitDepth, int colourType, bool interlaced)
    {
        if (setjmp (png_jmpbuf (job.png)) != 0)
            return false;

        png_set_write_fn (job.png, &out, pngWrite, pngFlush);
        png_set_IHDR (job.png, job.info, (png_uint_32) width, (png_uint_32) height, bitDepth, colourType,
                      interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

        if (colourType == PNG_COLOR_TYPE_PALETTE)
        {
            // The table has the full 2^bitDepth entries, for example 16 at depth 4, so every index
            // the byte pattern packs into a pixel names a real entry.
            const int entries = 1 << bitDepth;
            for (int i = 0; i < entries; ++i)
                job.palette.push_back ({ (png_byte) (i * 37), (png_byte) (255 - i), (png_byte) (i * 11) });
            // Only the first two palette entries get transparency: entry 0 is fully transparent,
            // entry 1 half, and the rest stay opaque.
            job.alpha = { 0, 128 };
            png_set_PLTE (job.png, job.info, job.palette.data(), entries);
            png_set_tRNS (job.png, job.info, job.alpha.data(), (int) job.alpha.size(), nullptr);
        }

        png_write_info (job.png, job.info);

        const int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                           : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
        // Bits per row are rounded up to whole bytes. For example, width 10 with one channel at
        // depth 1 gives (10 + 7) / 8 = 2 bytes, and width 3 RGB at 16 bits gives 144 bits = 18
        // bytes.
        const size_t rowBytes = ((size_t) width * (size_t) channels * (size_t) bitDepth + 7) / 8;
        job.pixels.resize (rowBytes * (size_t) height);

        for (size_t i = 0; i < job.pixels.size(); ++i)
            job.pixels[i] = (png_byte) ((i * 7) ^ (i >> 5));

        for (int y = 0; y < height; ++y)
            job.rows.push_back (job.pixels.data() + rowBytes * (size_t) y);

        // png_write_image writes every interlace pass itself from this full row array, so one path
        // serves interlaced and plain images.
        png_write_image (job.png, job.rows.data());
        png_write_end (job.png, nullptr);
        return true;
    }

    struct JpegErrors
    {
        // This must stay the first member, because jpegFail casts the error manager pointer that
        // libjpeg hands back to the enclosing JpegErrors.
        jpeg_error_mgr manager;
        jmp_buf jump;
    };

    void jpegFail (j_common_ptr info)
    {
        // Instead of libjpeg's default exit on a fatal error, control returns to writeJpeg's
        // setjmp point with value 1.
        longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
    }

    struct JpegJob
    {
        jpeg_compress_struct compress;
        JpegErrors errors;
        // It starts null and is filled and grown by jpeg_mem_dest. jpeg() copies it out and then
        // releases it with std::free.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        std::vector<JSAMPLE> line;
    };

    bool writeJpeg (JpegJob& job, int width, int height, int components, bool progressive)
    {
        if (setjmp (job.errors.jump) != 0)
            return false;

        jpeg_mem_dest (&job.compress, &job.buffer, &job.size);
        job.compress.image_width = (JDIMENSION) width;
        job.compress.image_height = (JDIMENSION) height;
        job.compress.input_components = components;
        // Any component count other than 1 is declared as RGB.
        job.compress.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults (&job.compress);
        jpeg_set_quality (&job.compress, 80, TRUE);

        if (progressive)
            jpeg_simple_progression (&job.compress);

        jpeg_start_compress (&job.compress, TRUE);
        job.line.resize ((size_t) width * (size_t) components);

        while (job.compress.next_scanline < job.compress.image_height)
        {
            // The pattern shifts by three per row, so row 2 starts at sample value 6.
            for (size_t i = 0; i < job.line.size(); ++i)
                job.line[i] = (JSAMPLE) ((i + job.compress.next_scanline * 3) & 0xFF);

            JSAMPROW row = job.line.data();
            jpeg_write_scanlines (&job.compress, &row, 1);
        }

        jpeg_finish_compress (&job.compress);
        return true;
    }
}

namespace imageVariants
{
juce::MemoryBlock png (int width, int height, int bitDepth, int colourType, bool interlaced)
{
    juce::MemoryBlock out;
    PngJob job;
    job.png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    job.info = job.png != nullptr ? png_create_info_struct (job.png) : nullptr;

    const auto ok = job.info != nullptr && writePng (job, out, width, height, bitDepth, colourType, interlaced);
    png_destroy_write_struct (&job.png, &job.info);
    // A failed encode discards any bytes appended before the error.
    return ok ? out : juce::MemoryBlock();
}

juce::MemoryBlock jpeg (int width, int height, int components, bool progressive)
{
    auto job = std::make_unique<JpegJob>();
    // The error manager must be installed before jpeg_create_compress, which already reports
    // errors through it.
    job->compress.err = jpeg_std_error (&job->errors.manager);
    job->errors.manager.error_exit = jpegFail;
    jpeg_create_compress (&job->compress);

    const auto ok = writeJpeg (*job, width, height, components, progressive);
    juce::MemoryBlock out;

    if (ok && job->buffer != nullptr)
        out.append (job->buffer, job->size);

    jpeg_destroy_compress (&job->compress);
    std::free (job->buffer);
    return out;
}
}
