// JUCE includes <jpeglib.h> inside its own namespace and then names that namespace's "boolean".
// libjpeg-turbo's Windows configuration declares boolean only when Windows' rpcndr.h has not
// (JUCE has included it by then), so nothing would land in JUCE's namespace. Declare the very
// type the library was built with (unsigned char, as on Windows) so every struct keeps its layout.
#ifndef ZEVRA_MINGW_JPEGLIB_SHIM
#define ZEVRA_MINGW_JPEGLIB_SHIM
typedef unsigned char boolean;
#define HAVE_BOOLEAN
#endif
#include_next <jpeglib.h>
