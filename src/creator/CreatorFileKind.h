#pragma once

#include <juce_core/juce_core.h>

/**
    The one question about a file's kind that juce::File cannot answer: is it a plain regular
    file? juce::File::existsAsFile() is also true for FIFOs, sockets and devices, and opening a
    FIFO blocks until someone writes to it, which would stall the caller (and the draft service's
    lock) for good. CreatorFileKind_linux.cpp and CreatorFileKind_win.cpp implement it.

    Safe to call from any thread.
*/
struct CreatorFileKind
{
    /** True only for an existing regular file that is not itself a link (or reparse point),
        a device, a pipe or a socket. */
    static bool isRegularFile (const juce::File& file);
};
