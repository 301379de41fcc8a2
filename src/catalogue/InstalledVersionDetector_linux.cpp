#include "catalogue/InstalledVersionDetector.h"

#include "catalogue/PeVersionReader.h"

// No version-information functions here: the same fixed record is read from the file itself.
juce::String InstalledVersionDetector::detectVersionWindows (const juce::File& executable)
{
    return PeVersionReader::readProductVersion (executable);
}
