#pragma once

#include <juce_core/juce_core.h>

/**
    Path rules for files that the creator stores only read: pictures picked by the user and the
    DAW's rendered WAVs and covers. They touch the disk only to read kinds, links and sizes.

    Stateless; safe to call from any thread.
*/
namespace creatorFiles
{
    /** True if the text is an absolute path that juce::File can take without guessing a drive or
        folder (a bare "\\x" on Windows is refused). */
    bool isAbsolutePathText (const juce::String& text);

    /** True if neither the path nor any folder above it, up to the root, is a symbolic link
        (or, on Windows, any reparse point). */
    bool hasNoLinkInAncestry (const juce::File& file);

    /** The regular-file rule for outside paths: 1 to 4096 UTF-8 bytes, absolute, already in the
        normalised form juce::File gives it (compared ignoring case), an existing regular file
        with no link on its way, 1 byte to maxBytes long, with one of the lower-case extensions
        (".wav"). Answers the file, or an empty juce::File when any rule fails. */
    juce::File canonicalRegularFile (const juce::String& pathText,
                                     const juce::StringArray& lowerCaseExtensions,
                                     juce::int64 maxBytes);
}
