#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <string>
#include <unordered_map>

/**
    One product of the manifest: a plain value, copied freely. Lists of products are passed and
    returned by value; nothing here touches files or the network.

    `platforms` maps a platform key ("win", "mac", any other key kept as given, case preserved)
    to that platform's installer. The hub downloads, installs and sizes by "win" only.
*/
struct Product
{
    /** The installer for one platform. `sha256` is lower-case hexadecimal, empty when the
        manifest gives none (then a download is not verified). */
    struct PlatformAsset
    {
        juce::String url;
        juce::String sha256;
        juce::int64 sizeBytes = 0;
    };

    juce::String id;
    juce::String name;
    juce::String vendor;
    juce::String version;
    juce::String description;
    juce::String category;
    juce::int64 sizeBytes = 0;
    juce::String releaseDate;
    std::unordered_map<std::string, PlatformAsset> platforms;
    juce::Image image;

    /** The asset under `key`, or nullptr. */
    const PlatformAsset* findAsset (const std::string& key) const
    {
        const auto it = platforms.find (key);
        return it != platforms.end() ? &it->second : nullptr;
    }
};
