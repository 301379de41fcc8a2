/*
 * Finds the flagship executable under the products root and reports its product version, handing
 * only existing ".exe" files to the platform-specific reader.
 */
#include "catalogue/InstalledVersionDetector.h"

#include "foundation/HubSecurity.h"

juce::String InstalledVersionDetector::detectVersionAt (const juce::File& executable)
{
    // Missing files, folders and other extensions give empty text without reading anything.
    if (! executable.existsAsFile() || ! executable.hasFileExtension ("exe"))
        return {};

    return detectVersionWindows (executable);
}

bool InstalledVersionDetector::isInstalled()
{
    return getFlagshipExecutable().exists();
}

juce::String InstalledVersionDetector::detectInstalledVersion()
{
    return detectVersionAt (getFlagshipExecutable());
}

juce::File InstalledVersionDetector::getFlagshipExecutable()
{
    return hubSecurity::getProductsRoot().getChildFile ("zevra-daw").getChildFile ("ZEVRA DAW.exe");
}
