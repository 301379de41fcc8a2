// The platform seam on Windows, checked against the Windows APIs themselves. Under Wine some
// of it cannot be exercised (links made by a program); those tests skip and say why.

#include <gtest/gtest.h>

#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"
#include "support/TestEnvironment.h"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>
#include <winioctl.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Answers an empty File when the shell cannot resolve the folder id.
    juce::File knownFolder (REFKNOWNFOLDERID id)
    {
        PWSTR path = nullptr;
        juce::File result;

        // The returned path is freed whether or not the call succeeded, as the API requires;
        // freeing a null pointer is allowed.
        if (SUCCEEDED (::SHGetKnownFolderPath (id, 0, nullptr, &path)))
            result = juce::File (juce::String (path));

        ::CoTaskMemFree (path);
        return result;
    }

    // Answers an empty string when the account name does not fit the 256-character buffer or the
    // call fails.
    juce::String userName()
    {
        wchar_t buffer[256] = {};
        DWORD size = 256;
        return ::GetUserNameW (buffer, &size) ? juce::String (buffer) : juce::String();
    }

    // INVALID_FILE_ATTRIBUTES comes back when the path does not exist, which callers check before
    // testing bits.
    DWORD attributesOf (const juce::File& f)
    {
        return ::GetFileAttributesW (f.getFullPathName().toWideCharPointer());
    }

    /** A directory junction made the way a program would; answers the Windows error on failure. */
    DWORD makeJunction (const juce::File& target, const juce::File& link)
    {
        // A mount point can only be set on an existing empty directory, so the link starts life as
        // one.
        if (! link.createDirectory())
            return ::GetLastError();

        // BACKUP_SEMANTICS is what lets CreateFileW open a directory at all, and
        // OPEN_REPARSE_POINT opens the directory itself rather than anything it might lead to.
        const auto handle = ::CreateFileW (link.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return ::GetLastError();

        // The mount-point layout of REPARSE_DATA_BUFFER, which MinGW's headers do not declare.
        const std::wstring substitute (("\\??\\" + target.getFullPathName()).toWideCharPointer());
        const std::wstring print (target.getFullPathName().toWideCharPointer());
        // Both byte counts leave out the terminator; each name gets its own two zero bytes in the
        // buffer.
        const auto substituteBytes = (WORD) (substitute.size() * sizeof (wchar_t));
        const auto printBytes = (WORD) (print.size() * sizeof (wchar_t));

        // Layout: 4-byte tag, 2-byte data length, 2 reserved bytes, four 16-bit offset and length
        // fields, then both names. For a 3-character target such as a root-level folder, the
        // substitute name is 7 characters (14 bytes) and the print name 6 bytes, so the buffer is
        // 8+8+14+2+6+2 = 40 bytes.
        std::vector<BYTE> buffer (8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
        auto put16 = [&buffer] (size_t at, WORD v) { std::memcpy (buffer.data() + at, &v, 2); };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy (buffer.data(), &tag, 4);
        // The data length counts everything after the 8-byte header; for the 40-byte example it is
        // 32.
        put16 (4, (WORD) (buffer.size() - 8));
        put16 (8, 0);                                     // substitute name offset
        put16 (10, substituteBytes);
        // The print name starts after the substitute name and its two-byte terminator, measured
        // from the start of the path area at byte 16.
        put16 (12, (WORD) (substituteBytes + 2));         // print name offset
        put16 (14, printBytes);
        std::memcpy (buffer.data() + 16, substitute.data(), substituteBytes);
        std::memcpy (buffer.data() + 16 + substituteBytes + 2, print.data(), printBytes);

        DWORD returned = 0;
        const auto ok = ::DeviceIoControl (handle, FSCTL_SET_REPARSE_POINT, buffer.data(), (DWORD) buffer.size(),
                                           nullptr, 0, &returned, nullptr);
        // The error is read before CloseHandle, which could overwrite the thread's last error.
        const auto error = ok ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle (handle);
        return error;
    }

    /** The runner makes this link from the host with "ln -s" inside the prefix's drive_c, since no
        Windows program can make one under Wine. Empty when the runner made none. */
    juce::File hostMadeDirectoryLink()
    {
        // Unset and empty values both mean no link, so either way the caller gets a default File.
        const auto* path = std::getenv ("ZEVRA_WINE_HOST_DIR_LINK");
        return path != nullptr && *path != 0 ? juce::File (juce::String (path)) : juce::File();
    }
}

// Compares the hub's folder lookups with the shell's known folders and with the profile's AppData
// layout, so a lookup that fell back to HOME would show here.
TEST (HubPlatformWindows, FolderLocationsAreTheProfileFoldersNotHome)
{
    const auto roaming = HubPlatform::getRoamingAppDataFolder();
    const auto local = HubPlatform::getLocalAppDataFolder();
    const auto profile = knownFolder (FOLDERID_Profile);

    EXPECT_EQ (roaming, knownFolder (FOLDERID_RoamingAppData));
    EXPECT_EQ (local, knownFolder (FOLDERID_LocalAppData));
    EXPECT_EQ (roaming, profile.getChildFile ("AppData").getChildFile ("Roaming"));
    EXPECT_EQ (local, profile.getChildFile ("AppData").getChildFile ("Local"));
    EXPECT_TRUE (roaming.isDirectory()) << roaming.getFullPathName();
    EXPECT_TRUE (local.isDirectory()) << local.getFullPathName();

    // HOME points into a temporary folder in every test process; Windows must not follow it.
    EXPECT_FALSE (roaming.isAChildOf (TestEnvironment::getHome()));
    EXPECT_FALSE (local.isAChildOf (TestEnvironment::getHome()));

    // Under Wine the profile sits at the prefix's fixed users path, which pins the exact strings.
    if (TestEnvironment::isRunningUnderWine())
    {
        const auto user = userName();
        ASSERT_TRUE (user.isNotEmpty());
        EXPECT_EQ (roaming.getFullPathName(), "C:\\users\\" + user + "\\AppData\\Roaming");
        EXPECT_EQ (local.getFullPathName(), "C:\\users\\" + user + "\\AppData\\Local");
    }

    // The hub's own data roots must be built on these two folders.
    EXPECT_EQ (hubSecurity::getHubDataFolder(), roaming.getChildFile ("ZEVRA Hub"));
    EXPECT_EQ (hubSecurity::getProductsRoot(), local.getChildFile ("ZEVRA").getChildFile ("Products"));
}

TEST (HubPlatformWindows, HostMadeDirectoryLinkIsAReparsePoint)
{
    const auto link = hostMadeDirectoryLink();

    // Without the runner's variable there is no link to test, so the case skips rather than fails.
    if (link == juce::File())
        GTEST_SKIP() << "no directory link made from the host: ZEVRA_WINE_HOST_DIR_LINK is set by scripts/run-windows-tests.sh";

    ASSERT_TRUE (link.isDirectory()) << link.getFullPathName() << " should lead to a folder";
    // The test expects the link's target to be the sibling folder named real-folder.
    const auto real = link.getSiblingFile ("real-folder");
    ASSERT_TRUE (real.isDirectory()) << real.getFullPathName();

    // Windows must flag the link itself as a reparse point and leave its target unflagged, before
    // the hub's own check is judged.
    const auto attributes = attributesOf (link);
    ASSERT_NE (attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE (attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "attributes 0x" << juce::String::toHexString ((int) attributes);
    EXPECT_EQ (attributesOf (real) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    EXPECT_TRUE (HubPlatform::isLinkOrReparsePoint (link));
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (real));
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (real.getChildFile ("missing")));

    // The path rules refuse anything reached through the link, and accept the real folder.
    EXPECT_TRUE (hubSecurity::hasTrustedAncestry (real.getChildFile ("inner").getChildFile ("setup.exe")));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("inner")));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("inner").getChildFile ("setup.exe")));
    // The real folder is accepted inside its parent; the link is refused both as the contained
    // path and as the root.
    EXPECT_TRUE (hubSecurity::isSecureContainedPath (real.getParentDirectory(), real, true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (real.getParentDirectory(), link, true));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (link, link.getChildFile ("product"), true));
}

TEST (HubPlatformWindows, JunctionMadeByAProgramIsAReparsePoint)
{
    ScopedTempFolder temp ("junction");
    const auto target = temp / "target";
    ASSERT_TRUE (target.createDirectory());
    const auto link = temp / "junction";

    const auto error = makeJunction (target, link);

    // Only Wine may skip here; on real Windows a failed junction is a test failure.
    if (error != ERROR_SUCCESS && TestEnvironment::isRunningUnderWine())
        GTEST_SKIP() << "Wine cannot create junctions (FSCTL_SET_REPARSE_POINT fails with error " << (int) error << ")";

    ASSERT_EQ (error, (DWORD) ERROR_SUCCESS) << "making the junction";
    EXPECT_TRUE (HubPlatform::isLinkOrReparsePoint (link));
    EXPECT_FALSE (HubPlatform::isLinkOrReparsePoint (target));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("file.exe")));
    EXPECT_FALSE (hubSecurity::isSecureContainedPath (temp.get(), link, true));

    ::RemoveDirectoryW (link.getFullPathName().toWideCharPointer());
}

TEST (HubPlatformWindows, SymbolicLinkMadeByAProgramIsAReparsePoint)
{
    ScopedTempFolder temp ("symlink");
    const auto target = temp / "target";
    ASSERT_TRUE (target.createDirectory());
    const auto link = temp / "link";

    constexpr DWORD allowUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const auto made = ::CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(),
                                             target.getFullPathName().toWideCharPointer(),
                                             SYMBOLIC_LINK_FLAG_DIRECTORY | allowUnprivileged);
    const auto error = made ? ERROR_SUCCESS : ::GetLastError();

    // Wine's reported success is caught by the link having no attributes afterwards.
    if (made && attributesOf (link) == INVALID_FILE_ATTRIBUTES && TestEnvironment::isRunningUnderWine())
        GTEST_SKIP() << "Wine's CreateSymbolicLinkW reports success but creates nothing";

    // Without Developer Mode or the symbolic-link privilege, Windows refuses with
    // ERROR_PRIVILEGE_NOT_HELD, which is an account setting, not a fault in the code under test.
    if (! made && error == ERROR_PRIVILEGE_NOT_HELD)
        GTEST_SKIP() << "this account may not create symbolic links (no Developer Mode or privilege)";

    ASSERT_TRUE (made) << "CreateSymbolicLinkW failed with error " << (int) error;
    EXPECT_TRUE (HubPlatform::isLinkOrReparsePoint (link));
    EXPECT_FALSE (hubSecurity::hasTrustedAncestry (link.getChildFile ("x")));
    ::RemoveDirectoryW (link.getFullPathName().toWideCharPointer());
}

TEST (HubPlatformWindows, SecureRandomComesFromTheSystemGenerator)
{
    // The system-preferred generator must be there at all (the broker's token depends on it).
    std::array<unsigned char, 32> direct {};
    // Calling the generator directly proves it is present independently of fillSecureRandom.
    ASSERT_TRUE (BCRYPT_SUCCESS (::BCryptGenRandom (nullptr, direct.data(), (ULONG) direct.size(),
                                                    BCRYPT_USE_SYSTEM_PREFERRED_RNG)));

    // 65536 bytes over 256 values gives an expected count of 256 with a standard deviation near
    // 16, so the bounds of 150 and 380 lie about 6.6 and 7.7 deviations out.
    constexpr size_t size = 65536;
    std::vector<unsigned char> a (size, 0), b (size, 0);
    ASSERT_TRUE (HubPlatform::fillSecureRandom (a.data(), size));
    ASSERT_TRUE (HubPlatform::fillSecureRandom (b.data(), size));
    EXPECT_NE (a, b);

    // Every byte value turns up about 256 times in 64 KiB; a generator that fills only part of
    // the buffer, or repeats a short pattern, falls far outside these bounds.
    std::array<int, 256> counts {};
    for (auto byte : a)
        ++counts[byte];
    for (int value = 0; value < 256; ++value)
    {
        EXPECT_GT (counts[(size_t) value], 150) << "byte value " << value;
        EXPECT_LT (counts[(size_t) value], 380) << "byte value " << value;
    }

    for (const size_t odd : { (size_t) 1, (size_t) 3, (size_t) 33, (size_t) 1001 })
    {
        // One guard byte after each odd length shows any write that runs past the requested size.
        std::vector<unsigned char> buffer (odd + 1, 0xAA);
        ASSERT_TRUE (HubPlatform::fillSecureRandom (buffer.data(), odd));
        EXPECT_EQ (buffer[odd], 0xAA) << "nothing is written past " << odd << " bytes";
    }
}

TEST (HubPlatformWindows, ProcessFileNamesAndOwnership)
{
    // HubPlatform answers a juce::uint32, so the Windows DWORD is cast to match.
    EXPECT_EQ (HubPlatform::getCurrentProcessId(), (juce::uint32) ::GetCurrentProcessId());

    ScopedTempFolder temp ("names");
    // The file is made with a mixed-case name and then looked up in lower case.
    const auto file = temp / "Setup.EXE";
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (HubPlatform::fileNamesAreCaseSensitive());
    EXPECT_TRUE ((temp / "setup.exe").existsAsFile()) << "the file system ignores case";

    // On Windows restrictToOwner answers true for both a file and a folder.
    EXPECT_TRUE (HubPlatform::restrictToOwner (file)) << "Windows keeps its inherited per-user security";
    EXPECT_TRUE (HubPlatform::restrictToOwner (temp.get()));
}
