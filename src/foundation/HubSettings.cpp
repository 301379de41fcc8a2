/*
 * Keeps the user's settings as one JSON object in memory: load reads it from the settings file,
 * and every setProperty writes the whole object back through save, so each setter persists at once
 * and keys no setter knows survive. The getters fall back to defaults when a key is missing: the
 * built-in manifest address, the vault root, or false. save first runs ensureHubDataFolders, which
 * builds the hub folder tree while refusing links, and then writeTextFileAtomically, which
 * replaces the file only after a complete write.
 */
#include "foundation/HubSettings.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubJsonWriter.h"
#include "foundation/HubSecurity.h"
#include "platform/HubPlatform.h"

const juce::Identifier HubSettings::kManifestUrl       { "manifestUrl" };
const juce::Identifier HubSettings::kVaultPath         { "vaultPath" };
const juce::Identifier HubSettings::kSkipIntegrity     { "skipIntegrityChecks" };
const juce::Identifier HubSettings::kClearCacheStartup { "clearManifestCacheOnStartup" };

namespace
{
    // The maker's endpoint is not ours to know; this reserved example host stands in for it.
    const char* const kDefaultManifestUrl = "https://downloads.zevra.example/manifest.json";
}

juce::String HubSettings::getDefaultManifestUrl()
{
    return kDefaultManifestUrl;
}

juce::File HubSettings::getSettingsFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::settingsFile);
}

HubSettings::HubSettings()
{
    settings = new juce::DynamicObject();
    load();
}

void HubSettings::load()
{
    // Reset first, so a missing, unreadable or non-object file leaves an empty store and every
    // getter returns its default instead of keeping earlier values.
    settings = new juce::DynamicObject();

    const auto file = getSettingsFile();

    if (! file.existsAsFile())
        return;

    auto parsed = HubJsonReader::parseFile (file);

    // JUCE reports arrays as objects too.
    if (HubJsonReader::isObject (parsed))
        settings = parsed;
}

void HubSettings::save()
{
    ensureHubDataFolders();

    // A failure in folder creation or in the write is not reported here; the previous file stays
    // in place.
    const auto text = HubJsonWriter::toString (settings, false);
    writeTextFileAtomically (getSettingsFile(), text);
}

juce::String HubSettings::getManifestUrl() const
{
    const auto stored = getProperty (kManifestUrl, {}).toString();
    // An empty stored address means the default; this includes an address of only spaces, because
    // setManifestUrl trims it to empty.
    return stored.isEmpty() ? getDefaultManifestUrl() : stored;
}

void HubSettings::setManifestUrl (const juce::String& url)
{
    setProperty (kManifestUrl, url.trim());
}

bool HubSettings::isManifestUrlDefault() const
{
    // Also true when the default address was stored explicitly, since the comparison is made on
    // the resolved address.
    return getManifestUrl() == getDefaultManifestUrl();
}

juce::File HubSettings::getVaultPath() const
{
    const auto stored = getProperty (kVaultPath, {}).toString();

    if (stored.isNotEmpty())
    {
        const juce::File folder (stored);

        // A stored path that yields an empty full path falls through to the vault root.
        if (folder.getFullPathName().isNotEmpty())
            return folder;
    }

    return hubSecurity::getVaultRoot();
}

void HubSettings::setVaultPath (const juce::File& folder)
{
    setProperty (kVaultPath, folder.getFullPathName());
}

bool HubSettings::shouldSkipIntegrityChecks() const
{
    return (bool) getProperty (kSkipIntegrity, false);
}

void HubSettings::setSkipIntegrityChecks (bool shouldSkip)
{
    setProperty (kSkipIntegrity, shouldSkip);
}

bool HubSettings::shouldClearManifestCacheOnStartup() const
{
    return (bool) getProperty (kClearCacheStartup, false);
}

void HubSettings::setClearManifestCacheOnStartup (bool shouldClear)
{
    setProperty (kClearCacheStartup, shouldClear);
}

juce::var HubSettings::getProperty (const juce::Identifier& key, const juce::var& defaultValue) const
{
    // When the store is not an object, every key reads as its default.
    if (auto* object = settings.getDynamicObject())
        if (object->hasProperty (key))
            return object->getProperty (key);

    return defaultValue;
}

void HubSettings::setProperty (const juce::Identifier& key, const juce::var& value)
{
    auto* object = settings.getDynamicObject();

    // Without an object, nothing is stored or saved.
    if (object == nullptr)
        return;

    object->setProperty (key, value);
    save();
}

//==============================================================================
bool ensureHubDataFolders()
{
    const auto hub = hubSecurity::getHubDataFolder();

    // Checked before creating, so the folder is never made beneath a linked ancestor, and checked
    // again after, so a link that appeared in between is refused.
    if (! hubSecurity::hasTrustedAncestry (hub))
        return false;

    if (hub.exists())
    {
        if (! hub.isDirectory())
            return false;
    }
    else if (! hub.createDirectory().wasOk() || ! hub.isDirectory())
    {
        return false;
    }

    if (! hubSecurity::hasTrustedAncestry (hub))
        return false;

    // The folder will hold the broker's token; nobody else should be able to look inside.
    HubPlatform::restrictToOwner (hub);

    // Each subfolder must stay inside the hub folder and have trusted ancestry both before and
    // after it is created. The hub folder itself is checked again on every round, since it may
    // change between steps.
    for (const auto* relative : hubDataPaths::foldersMadeAtStart)
    {
        const auto sub = hub.getChildFile (relative);

        if (! hub.isDirectory() || ! hubSecurity::hasTrustedAncestry (hub))
            return false;

        if (! hubSecurity::canonicalContains (hub, sub, false))
            return false;

        if (! hubSecurity::hasTrustedAncestry (sub))
            return false;

        // An existing entry is reused only if it is a directory; a file of that name makes the
        // whole call return false.
        if (! sub.exists() && ! sub.createDirectory().wasOk())
            return false;

        if (! sub.isDirectory() || ! hubSecurity::hasTrustedAncestry (sub))
            return false;
    }

    return true;
}

bool writeTextFileAtomically (const juce::File& target, const juce::String& text)
{
    // Only a file is ever replaced. Linux and Windows refuse to put a file over a folder, but
    // Wine's ReplaceFileW moves the folder aside under a random name and reports success.
    if (target.isDirectory())
        return false;

    // The temporary is a sibling of the target, in the same folder. JUCE's TemporaryFile deletes
    // it on the way out when it is still there, so a failed write leaves no stray file.
    juce::TemporaryFile temp (target);

    // Written straight into the temporary file: File::replaceWithText would make a temporary of
    // the temporary, and treats a folder it cannot write in as a programming error.
    {
        // Scoped so the stream is closed before the file is moved into place.
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk() || ! out.writeText (text, false, false, "\r\n"))
            return false;

        out.flush();

        // flush returns nothing, so the stream's status is checked afterwards to catch a failed
        // final write.
        if (out.getStatus().failed())
            return false;
    }

    return HubPlatform::replaceFileDurably (temp.getFile(), temp.getTargetFile());
}
