#pragma once

#include <cstddef>

/**
    Trial decodes with libpng and libjpeg directly, following the framework's own decoding calls
    step for step but with the libraries' errors caught. The framework's readers do not survive a
    library error, so a picture from outside is decoded here first and handed to the framework
    only when this answered true.

    Only the dimensions are kept; rows are decoded into one reused line. Any thread.
*/
struct ImageDecodeProbe
{
    static bool pngDecodesCleanly (const unsigned char* data, size_t size, int& width, int& height);
    static bool jpegDecodesCleanly (const unsigned char* data, size_t size, int& width, int& height);
};
