#pragma once

#include <juce_core/juce_core.h>

/**
    The user's four settings, kept in "settings.json" inside the hub data folder. The whole JSON
    object stays in memory and is written back on every change, so keys this version does not
    know survive untouched. Loading never fails; saving fails silently.

    Message thread only: the store has no lock.
*/
class HubSettings
{
public:
    static const juce::Identifier kManifestUrl;
    static const juce::Identifier kVaultPath;
    static const juce::Identifier kSkipIntegrity;
    static const juce::Identifier kClearCacheStartup;

    /** The maker's manifest endpoint, used whenever no address is stored. */
    static juce::String getDefaultManifestUrl();

    HubSettings();

    void load();
    void save();

    juce::String getManifestUrl() const;
    void setManifestUrl (const juce::String& url);
    bool isManifestUrlDefault() const;

    juce::File getVaultPath() const;
    void setVaultPath (const juce::File& folder);

    bool shouldSkipIntegrityChecks() const;
    void setSkipIntegrityChecks (bool shouldSkip);

    bool shouldClearManifestCacheOnStartup() const;
    void setClearManifestCacheOnStartup (bool shouldClear);

    juce::var getProperty (const juce::Identifier& key, const juce::var& defaultValue) const;
    void setProperty (const juce::Identifier& key, const juce::var& value);

    /** roaming app data/"ZEVRA Hub"/"settings.json". */
    static juce::File getSettingsFile();

private:
    juce::var settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubSettings)
};

/** Creates the hub data folder and its fixed subfolders ("Vault", "Runtime", "Creator",
    "Creator/Publish Drafts") without ever following a link or reparse point. Stops at the first
    untrusted or unusable path and deletes nothing. Returns true when every folder is in place;
    callers may ignore the outcome. On Linux the hub folder is made owner-only: it will hold the
    broker's token. */
bool ensureHubDataFolders();

/** Writes text through a temporary sibling as UTF-8 without byte-order mark, CR LF line ends,
    replacing the target only after a complete write. Returns false when anything failed, leaving
    the previous file intact. */
bool writeTextFileAtomically (const juce::File& target, const juce::String& text);
