/*
 * Answers the regular-file question from Windows file attributes, after refusing reserved device
 * names.
 */
#include "creator/CreatorFileKind.h"

#include "foundation/HubSecurity.h"

#include <windows.h>

bool CreatorFileKind::isRegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // "CON.wav", "nul.png" and their kin name devices in every folder.
    if (path.isEmpty() || hubSecurity::isWindowsReservedLeaf (file.getFileName()))
        return false;

    const auto attributes = ::GetFileAttributesW (path.toWideCharPointer());

    // A failed lookup, a folder, a reparse point or a device attribute each makes the answer
    // false.
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}
