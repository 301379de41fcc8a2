#include "creator/CreatorFileRules.h"
#include "creator/CreatorFileKind.h"

#include "foundation/HubSecurity.h"

namespace creatorFiles
{
bool isAbsolutePathText (const juce::String& text)
{
    if (! juce::File::isAbsolutePath (text))
        return false;

    const auto separator = juce::File::getSeparatorChar();

    // Where '\\' separates, a path that starts with one separator has no drive, and "C:name"
    // names a file in that drive's working directory; juce::File would take both as they come.
    // "/" never separates there either.
    if (separator == '\\')
        return ! text.containsChar ('/')
            && ((text[1] == ':' && text[2] == '\\') || text.startsWith ("\\\\"));

    return text.startsWithChar (separator);
}

bool hasNoLinkInAncestry (const juce::File& file)
{
    return file.exists() && hubSecurity::hasTrustedAncestry (file);
}

juce::File canonicalRegularFile (const juce::String& pathText,
                                 const juce::StringArray& lowerCaseExtensions,
                                 juce::int64 maxBytes)
{
    const auto utf8Bytes = pathText.getNumBytesAsUTF8();

    if (utf8Bytes < 1 || utf8Bytes > 4096 || ! isAbsolutePathText (pathText))
        return {};

    const juce::File file (pathText);

    // Forward slashes on Windows, "." or ".." segments and doubled separators all change here.
    if (! file.getFullPathName().equalsIgnoreCase (pathText))
        return {};

    if (! CreatorFileKind::isRegularFile (file) || ! hasNoLinkInAncestry (file))
        return {};

    const auto size = file.getSize();

    if (size < 1 || size > maxBytes)
        return {};

    if (! lowerCaseExtensions.contains (file.getFileExtension().toLowerCase()))
        return {};

    return file;
}
}
