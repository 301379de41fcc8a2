#pragma once

#include <juce_core/juce_core.h>

/**
    Which version of a product is installed, judged by the product version in its executable's
    version resource: three numbers such as "1.0.2", or empty text when unknown (missing file,
    a folder, not an ".exe", no or unreadable version resource).

    Stateless; every function is safe on any thread.
*/
class InstalledVersionDetector
{
public:
    /** The version of the given executable: only an existing regular file whose extension is
        "exe" (any case) is examined. */
    static juce::String detectVersionAt (const juce::File& executable);

    /** Reads the fixed product version from the file's version resource: through the system's
        version-information functions on Windows, with our own PE reader elsewhere. */
    static juce::String detectVersionWindows (const juce::File& executable);

    /** True if the flagship executable exists. */
    static bool isInstalled();

    /** detectVersionAt on the flagship executable. */
    static juce::String detectInstalledVersion();

    /** Products root/"zevra-daw"/"ZEVRA DAW.exe". */
    static juce::File getFlagshipExecutable();
};
