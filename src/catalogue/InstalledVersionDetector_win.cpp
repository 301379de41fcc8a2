#include "catalogue/InstalledVersionDetector.h"

#include <windows.h>

juce::String InstalledVersionDetector::detectVersionWindows (const juce::File& executable)
{
    const auto path = executable.getFullPathName();
    DWORD ignored = 0;
    const auto size = ::GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);

    if (size == 0)
        return {};

    // Freed on every path by the block's destructor.
    juce::HeapBlock<char> block ((size_t) size, true);

    if (! ::GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.get()))
        return {};

    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;

    if (! ::VerQueryValueW (block.get(), L"\\", reinterpret_cast<LPVOID*> (&info), &length)
         || info == nullptr || length == 0)
        return {};

    // A record shorter than the structure would be read past its end.
    if (length < sizeof (VS_FIXEDFILEINFO))
        return {};

    return juce::String (HIWORD (info->dwProductVersionMS)) + "."
         + juce::String (LOWORD (info->dwProductVersionMS)) + "."
         + juce::String (HIWORD (info->dwProductVersionLS));
}
