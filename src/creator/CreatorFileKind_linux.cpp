/*
 * Answers the regular-file question with lstat, so a link, FIFO, socket or device path answers
 * false.
 */
#include "creator/CreatorFileKind.h"

#include <sys/stat.h>

bool CreatorFileKind::isRegularFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
