// The built "ZEVRA Hub.exe" read back through the Windows version and resource APIs, as Windows
// Explorer and the hub's own installed-version check read executables.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "support/TestEnvironment.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace
{
    juce::File hubExecutable()
    {
        // The executable's path is given by the build as ZEVRA_HUB_EXE_PATH and mapped through
        // fromBuildMachinePath.
        return TestEnvironment::fromBuildMachinePath (ZEVRA_HUB_EXE_PATH);
    }

    // Holds the executable's raw version-information block. It is empty when the file has no
    // record or reading it failed, and every lookup then returns null or empty.
    struct VersionRecord
    {
        std::vector<BYTE> data;

        explicit VersionRecord (const juce::File& exe)
        {
            DWORD ignored = 0;
            const auto path = exe.getFullPathName();
            // A size of 0 means there is no version resource to read. The handle argument is
            // required but unused.
            const auto size = ::GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);

            if (size > 0)
            {
                data.resize (size);
                // Clearing on failure keeps fixed() and text() from reading a half-filled block.
                if (! ::GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data.data()))
                    data.clear();
            }
        }

        const VS_FIXEDFILEINFO* fixed() const
        {
            void* value = nullptr;
            UINT length = 0;
            // The root query "\\" yields the fixed part. Its length is checked before the cast,
            // and the returned pointer points into data, so it is valid only while the record
            // lives.
            if (data.empty() || ! ::VerQueryValueW (data.data(), L"\\", &value, &length) || length < sizeof (VS_FIXEDFILEINFO))
                return nullptr;
            return static_cast<const VS_FIXEDFILEINFO*> (value);
        }

        juce::String text (const juce::String& key) const
        {
            struct Translation { WORD language, codePage; };
            void* value = nullptr;
            UINT length = 0;

            if (data.empty() || ! ::VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", &value, &length)
                || length < sizeof (Translation))
                return {};

            const auto* translation = static_cast<const Translation*> (value);
            // The string table is chosen by the first translation: language and code page as four
            // hex digits each. Language 0x1 and code page 0x2 would give
            // "\\StringFileInfo\\00010002\\" followed by the key.
            const auto query = "\\StringFileInfo\\" + juce::String::toHexString ((int) translation->language).paddedLeft ('0', 4)
                             + juce::String::toHexString ((int) translation->codePage).paddedLeft ('0', 4) + "\\" + key;

            if (! ::VerQueryValueW (data.data(), query.toWideCharPointer(), &value, &length) || length == 0)
                return {};

            return juce::String (static_cast<const wchar_t*> (value));
        }
    };

    juce::String dotted (DWORD high, DWORD low)
    {
        return juce::String ((int) HIWORD (high)) + "." + juce::String ((int) LOWORD (high)) + "."
             + juce::String ((int) HIWORD (low)) + "." + juce::String ((int) LOWORD (low));
    }

    BOOL CALLBACK countName (HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
    {
        // The enumeration's user value is the address of an int. Returning TRUE keeps the
        // enumeration going, so every name is counted.
        ++*reinterpret_cast<int*> (count);
        return TRUE;
    }

    /** The entries of an icon group resource (GRPICONDIR): their sizes in pixels. */
    std::vector<int> iconGroupSizes (HMODULE module, const wchar_t* name)
    {
        std::vector<int> sizes;
        const auto resource = ::FindResourceW (module, name, MAKEINTRESOURCEW (14)); // RT_GROUP_ICON

        if (resource == nullptr)
            return sizes;

        const auto* bytes = static_cast<const BYTE*> (::LockResource (::LoadResource (module, resource)));
        const auto length = ::SizeofResource (module, resource);

        // A group resource starts with a 6-byte header whose bytes 4 and 5 hold the entry count,
        // little-endian. Each entry is 14 bytes, with its width in byte 0 and its icon id in bytes
        // 12 and 13.
        if (bytes == nullptr || length < 6)
            return sizes;

        const int count = bytes[4] | (bytes[5] << 8);
        // Stops at the last entry that lies wholly inside the resource: a count of 2 needs 6 + 2 ×
        // 14 = 34 bytes.
        for (int i = 0; i < count && 6 + (DWORD) (i + 1) * 14 <= length; ++i)
        {
            const auto* entry = bytes + 6 + i * 14;
            const WORD iconId = (WORD) (entry[12] | (entry[13] << 8));
            // The icon image the group entry points at must be there too.
            if (::FindResourceW (module, MAKEINTRESOURCEW (iconId), MAKEINTRESOURCEW (3)) != nullptr) // RT_ICON
                sizes.push_back (entry[0] == 0 ? 256 : entry[0]);
        }

        return sizes;
    }
}

TEST (HubExecutable, VersionRecordReadsBackThroughTheVersionApi)
{
    const auto exe = hubExecutable();
    ASSERT_TRUE (exe.existsAsFile()) << exe.getFullPathName();

    const VersionRecord record (exe);
    const auto* fixed = record.fixed();
    ASSERT_NE (fixed, nullptr) << "GetFileVersionInfoW/VerQueryValueW found no version record";

    // The record is generated from the project's one version, the same text the program itself
    // reports (ZEVRA_HUB_VERSION), with a zero build number.
    const juce::String version (ZEVRA_HUB_VERSION);
    // The version must have exactly three parts, so adding ".0" gives the four-part form the fixed
    // record holds.
    ASSERT_EQ (juce::StringArray::fromTokens (version, ".", {}).size(), 3) << version;

    // 0xFEEF04BD is the signature every VS_FIXEDFILEINFO carries.
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ (dotted (fixed->dwProductVersionMS, fixed->dwProductVersionLS), version + ".0") << "product version";
    EXPECT_EQ (dotted (fixed->dwFileVersionMS, fixed->dwFileVersionLS), version + ".0") << "file version";
    EXPECT_EQ (fixed->dwFileType, (DWORD) VFT_APP);

    const struct { const char* key; juce::String expected; } texts[] = {
        { "ProductName", "ZEVRA Hub" },
        { "FileDescription", "ZEVRA Hub" },
        { "ProductVersion", version },
        { "FileVersion", version },
        { "OriginalFilename", "ZEVRA Hub.exe" },
    };

    for (const auto& t : texts)
        EXPECT_EQ (record.text (t.key), t.expected) << t.key;
}

TEST (HubExecutable, CarriesOneVersionRecordAndBothIconsFromTheArtwork)
{
    const auto exe = hubExecutable();
    ASSERT_TRUE (exe.existsAsFile()) << exe.getFullPathName();

    const auto module = ::LoadLibraryExW (exe.getFullPathName().toWideCharPointer(), nullptr,
                                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE (module, nullptr) << "error " << (int) ::GetLastError();

    int versionRecords = 0;
    ::EnumResourceNamesW (module, MAKEINTRESOURCEW (16), countName, (LONG_PTR) &versionRecords); // RT_VERSION
    // Counts the names under RT_VERSION (16).
    EXPECT_EQ (versionRecords, 1) << "one version record, not one of ours and one of JUCE's";

    int iconGroups = 0;
    ::EnumResourceNamesW (module, MAKEINTRESOURCEW (14), countName, (LONG_PTR) &iconGroups);
    EXPECT_EQ (iconGroups, 2);

    // The largest icon is the artwork's own size, up to the 256 pixels an icon can hold.
    const auto artwork = juce::ImageFileFormat::loadFrom (
        TestEnvironment::getRepoFolder().getChildFile ("resources/images/ZevraAppIcon.png"));
    ASSERT_TRUE (artwork.isValid()) << "resources/images/ZevraAppIcon.png";
    // The expected largest size is the artwork's longer side, capped at 256: 512×512 artwork gives
    // 256, and 128×64 gives 128.
    const auto expectedLargest = juce::jmin (256, juce::jmax (artwork.getWidth(), artwork.getHeight()));

    for (const auto* name : { L"IDI_ICON1", L"IDI_ICON2" })
    {
        const auto sizes = iconGroupSizes (module, name);
        ASSERT_FALSE (sizes.empty()) << juce::String (name) << " is missing or empty";
        // Both icon groups must reach that size.
        EXPECT_EQ (*std::max_element (sizes.begin(), sizes.end()), expectedLargest) << juce::String (name);
    }

    ::FreeLibrary (module);
}
