#pragma once

/**
    Every folder and file name of the hub's own data, in one place. The hub data folder is
    roaming app data/"ZEVRA Hub" (hubSecurity::getHubDataFolder()); installed products live under
    local app data/"ZEVRA"/"Products". These names are part of what users, the DAW and older
    versions of the hub find on disk: change none of them.

    Folders are given relative to the hub data folder, with "/" between levels.
*/
namespace hubDataPaths
{
    inline constexpr const char* hubFolderName          = "ZEVRA Hub";
    inline constexpr const char* productsVendorFolder   = "ZEVRA";
    inline constexpr const char* productsFolder         = "Products";

    inline constexpr const char* vaultFolder            = "Vault";
    inline constexpr const char* runtimeFolder          = "Runtime";
    inline constexpr const char* creatorFolder          = "Creator";
    inline constexpr const char* publishDraftsFolder    = "Creator/Publish Drafts";

    /** What ensureHubDataFolders() makes, parents before children. */
    inline constexpr const char* foldersMadeAtStart[] = { vaultFolder, runtimeFolder, creatorFolder, publishDraftsFolder };

    inline constexpr const char* settingsFile           = "settings.json";
    inline constexpr const char* manifestCacheFile      = "manifest.json";
    inline constexpr const char* manifestOverrideFile   = "manifest.local.json";
    inline constexpr const char* installRecordsFile     = "installed.json";
    inline constexpr const char* brokerFile             = "Runtime/ai-broker.json";
    inline constexpr const char* creatorProfileFile     = "Creator/profile-v1.json";
    inline constexpr const char* logFile                = "hub.log";
    inline constexpr const char* previousLogFile        = "hub.previous.log";
}
