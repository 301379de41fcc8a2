/*
 * Windows versions of the platform services, mostly thin calls into JUCE or the Win32 and CNG
 * APIs. Several answer fixed values: names are not case sensitive, restrictToOwner succeeds
 * without changing anything, and there is no session bus to check.
 */
#include "platform/HubPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>
#include <bcrypt.h>

juce::File HubPlatform::getRoamingAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File HubPlatform::getLocalAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData);
}

bool HubPlatform::isLinkOrReparsePoint (const juce::File& path)
{
    if (path.getFullPathName().isEmpty())
        return false;

    // JUCE's own link check comes first; the attribute test below also catches junctions and other
    // reparse points.
    if (path.isSymbolicLink())
        return true;

    const auto attributes = ::GetFileAttributesW (path.getFullPathName().toWideCharPointer());
    // Attributes that cannot be read (a missing path) count as not a link.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool HubPlatform::fileNamesAreCaseSensitive()
{
    return false;
}

bool HubPlatform::fillSecureRandom (void* destination, size_t numBytes)
{
    auto* out = static_cast<unsigned char*> (destination);
    auto remaining = numBytes;

    while (remaining > 0)
    {
        // BCryptGenRandom takes a ULONG count, so requests are split into chunks of at most
        // 0x10000000 bytes; a request of 0x18000000 bytes takes one full chunk and then one of
        // 0x08000000.
        const auto chunk = (ULONG) juce::jmin (remaining, (size_t) 0x10000000);

        if (! BCRYPT_SUCCESS (::BCryptGenRandom (nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        {
            secureZero (destination, numBytes);
            return false;
        }

        out += chunk;
        remaining -= chunk;
    }

    return true;
}

juce::uint32 HubPlatform::getCurrentProcessId()
{
    return (juce::uint32) ::GetCurrentProcessId();
}

bool HubPlatform::restrictToOwner (const juce::File&)
{
    return true;
}

void HubPlatform::secureZero (void* data, size_t numBytes) noexcept
{
    if (data != nullptr && numBytes > 0)
        ::SecureZeroMemory (data, numBytes);
}

bool HubPlatform::replaceFileDurably (const juce::File& temporary, const juce::File& target)
{
    const auto source = temporary.getFullPathName();
    // FlushFileBuffers needs a handle with write access, so the existing temporary file is
    // reopened for writing, with sharing open to other programs.
    const auto handle = CreateFileW (source.toWideCharPointer(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    const auto flushed = FlushFileBuffers (handle) != 0;
    CloseHandle (handle);

    if (! flushed)
        return false;

    // A virus scanner or indexer may hold the target for a moment: try a few times, as the
    // framework's own replace does.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // Five attempts with a 100 ms pause after each, so a target held by another program is
        // retried for about half a second before giving up.
        if (MoveFileExW (source.toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;

        Sleep (100);
    }

    return false;
}

void HubPlatform::echoLogLine (const juce::String& line)
{
    juce::Logger::outputDebugString (line);
}

void HubPlatform::returnLargeBlocksWhenFreed() noexcept {}

bool HubPlatform::sessionBusIsNamed() { return false; }

void HubPlatform::createFrameworkDesktop()
{
    juce::Desktop::getInstance();
}
