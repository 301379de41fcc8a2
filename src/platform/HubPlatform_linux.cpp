#include "platform/HubPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <malloc.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <cstdio>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

juce::File HubPlatform::getRoamingAppDataFolder()
{
    // JUCE reads XDG_CONFIG_HOME from user-dirs.dirs only, never from the environment, so the
    // variable is read here, by the same rules as XDG_DATA_HOME below.
    const auto standard = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"))
    {
        const auto path = juce::String::fromUTF8 (xdg);

        if (juce::File::isAbsolutePath (path))
        {
            // Earlier versions kept the hub folder under ~/.config whatever the variable said:
            // that folder stays in use (settings, Vault, install record) until the variable's
            // folder has a hub folder of its own. Nothing is moved.
            const juce::File chosen (path);
            const juce::String hubFolderName ("ZEVRA Hub");

            if (chosen != standard && ! chosen.getChildFile (hubFolderName).exists()
                && standard.getChildFile (hubFolderName).isDirectory())
                return standard;

            return chosen;
        }
    }

    return standard;
}

juce::File HubPlatform::getLocalAppDataFolder()
{
    // The XDG base-directory rules ignore a relative XDG_DATA_HOME.
    if (const auto* xdg = std::getenv ("XDG_DATA_HOME"))
    {
        const auto path = juce::String::fromUTF8 (xdg);

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
               .getChildFile (".local")
               .getChildFile ("share");
}

bool HubPlatform::isLinkOrReparsePoint (const juce::File& path)
{
    if (path.getFullPathName().isEmpty())
        return false;

    struct stat info {};
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

bool HubPlatform::fileNamesAreCaseSensitive()
{
    return true;
}

bool HubPlatform::fillSecureRandom (void* destination, size_t numBytes)
{
    auto* out = static_cast<unsigned char*> (destination);
    size_t filled = 0;

    while (filled < numBytes)
    {
        const auto got = ::getrandom (out + filled, numBytes - filled, 0);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            secureZero (destination, numBytes);
            return false;
        }

        filled += (size_t) got;
    }

    return true;
}

juce::uint32 HubPlatform::getCurrentProcessId()
{
    return (juce::uint32) ::getpid();
}

bool HubPlatform::restrictToOwner (const juce::File& path)
{
    struct stat info {};
    const auto* raw = path.getFullPathName().toRawUTF8();

    if (::lstat (raw, &info) != 0 || S_ISLNK (info.st_mode))
        return false;

    const mode_t mode = S_ISDIR (info.st_mode) ? 0700 : 0600;
    return ::chmod (raw, mode) == 0;
}

void HubPlatform::secureZero (void* data, size_t numBytes) noexcept
{
    if (data != nullptr && numBytes > 0)
        ::explicit_bzero (data, numBytes);
}

namespace
{
    bool syncPath (const juce::File& path, int flags)
    {
        const auto fd = ::open (path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);

        if (fd < 0)
            return false;

        const auto synced = ::fsync (fd) == 0;
        ::close (fd);
        return synced;
    }
}

bool HubPlatform::replaceFileDurably (const juce::File& temporary, const juce::File& target)
{
    if (! syncPath (temporary, O_RDONLY))
        return false;

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    // The new name is only durable once its folder is; a file system that cannot sync folders
    // (EINVAL) has nothing more to offer, and the file is in place either way.
    syncPath (target.getParentDirectory(), O_RDONLY | O_DIRECTORY);
    return true;
}

void HubPlatform::echoLogLine (const juce::String& line)
{
    if (::isatty (STDERR_FILENO) == 1)
        std::fprintf (stderr, "%s\n", line.toRawUTF8());
}

void HubPlatform::returnLargeBlocksWhenFreed() noexcept
{
    ::mallopt (M_MMAP_THRESHOLD, 256 * 1024);
}

bool HubPlatform::sessionBusIsNamed()
{
    const auto* address = std::getenv ("DBUS_SESSION_BUS_ADDRESS");

    if (address != nullptr && *address != 0)
        return std::strstr (address, "autolaunch:") == nullptr;

    // GIO's own fallback before it autolaunches: the per-user bus socket.
    const auto* runtime = std::getenv ("XDG_RUNTIME_DIR");

    if (runtime == nullptr || *runtime != '/')
        return false;

    struct stat info {};
    const auto socketPath = std::string (runtime) + "/bus";
    return ::stat (socketPath.c_str(), &info) == 0 && S_ISSOCK (info.st_mode);
}

void HubPlatform::createFrameworkDesktop()
{
    // The settings tool inherits the environment as it is started, inside Desktop's creation; the
    // change is undone at once, so that nothing the hub starts later (an installer, the mail
    // program) loses the user's settings.
    const auto quietSettings = ! sessionBusIsNamed() && std::getenv ("GSETTINGS_BACKEND") == nullptr;

    if (quietSettings)
        ::setenv ("GSETTINGS_BACKEND", "memory", 1);

    juce::Desktop::getInstance();

    if (quietSettings)
        ::unsetenv ("GSETTINGS_BACKEND");
}
