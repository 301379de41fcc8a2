#include "catalogue/ManifestService.h"

#include "app/HubJsonReader.h"
#include "app/HubSettings.h"
#include "vault/HubSecurity.h"

#include <BinaryData.h>
#include <juce_events/juce_events.h>

#include <set>

namespace
{
    const char* const kCacheFileName = "manifest.json";
    const char* const kLocalOverrideFileName = "manifest.local.json";

    bool isJsonObject (const juce::var& v)
    {
        // In this framework version arrays also answer true to isObject().
        return v.isObject() && ! v.isArray();
    }

    std::vector<Product> loadFileIfUsable (const juce::File& file)
    {
        if (! file.existsAsFile())
            return {};

        // Bytes that are not UTF-8 are no manifest: they never become text.
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            return {};

        return ManifestService::parseManifest (HubJsonReader::toText (bytes));
    }

    /** A size that no 64-bit integer holds is as unusable as one of the wrong type. */
    juce::int64 integerOrZero (const juce::var& value)
    {
        return HubJsonReader::toInt64 (value).value_or (0);
    }

    Product::PlatformAsset readAsset (const juce::var& v)
    {
        Product::PlatformAsset asset;
        asset.url = v.getProperty ("url", {}).toString();
        asset.sha256 = v.getProperty ("sha256", {}).toString().toLowerCase();
        asset.sizeBytes = integerOrZero (v.getProperty ("sizeBytes", {}));
        return asset;
    }
}

//==============================================================================
ManifestService::ManifestService (HubSettings& settingsToUse)
    : settings (settingsToUse)
{
    if (settings.shouldClearManifestCacheOnStartup())
        getCacheFile().deleteFile();

    currentProducts = loadManifestWithPrecedence();
}

ManifestService::~ManifestService()
{
    // A refresh finishing after this point must find the service gone, whatever order the
    // members are destroyed in.
    masterReference.clear();
}

void ManifestService::refreshManifestAsync (RefreshCallback callback)
{
    const auto address = settings.getManifestUrl();
    const juce::WeakReference<ManifestService> weakThis (this);

    auto deliver = [weakThis, callback] (std::vector<Product> products, bool succeeded)
    {
        juce::MessageManager::callAsync ([weakThis, callback, products = std::move (products), succeeded]
        {
            if (auto* self = weakThis.get())
            {
                self->currentProducts = products;
                self->online = succeeded;

                if (succeeded)
                    self->lastRefreshTime = juce::Time::getCurrentTime();
            }

            if (callback)
                callback (products, succeeded);
        });
    };

    const auto launched = juce::Thread::launch ([address, deliver]
    {
        bool succeeded = false;
        const auto text = fetchRemoteManifest (address);

        if (text.isNotEmpty() && ! parseManifest (text).empty())
        {
            ensureHubDataFolders();

            const auto cache = getCacheFile();

            // The cache is only ever written inside the hub's own, link-free data folder.
            if (cache.getParentDirectory().isDirectory() && hubSecurity::hasTrustedAncestry (cache))
                writeTextFileAtomically (cache, text);

            succeeded = true;
        }

        deliver (loadManifestWithPrecedence(), succeeded);
    });

    // Without a worker the refresh still completes, as a failed fetch, so the caller hears back.
    if (! launched)
        deliver (loadManifestWithPrecedence(), false);
}

void ManifestService::clearCachedManifest()
{
    const auto cache = getCacheFile();

    if (cache.existsAsFile())
        cache.deleteFile();

    currentProducts = loadManifestWithPrecedence();
}

//==============================================================================
juce::File ManifestService::getCacheFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (kCacheFileName);
}

juce::File ManifestService::getLocalOverrideFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (kLocalOverrideFileName);
}

juce::String ManifestService::getEmbeddedManifestText()
{
    return juce::String::fromUTF8 (BinaryData::FallbackManifest_json, BinaryData::FallbackManifest_jsonSize);
}

std::vector<Product> ManifestService::loadManifestWithPrecedence()
{
    auto products = loadFileIfUsable (getLocalOverrideFile());

    if (products.empty())
        products = loadFileIfUsable (getCacheFile());

    if (products.empty())
        products = parseManifest (getEmbeddedManifestText());

    return products;
}

juce::String ManifestService::fetchRemoteManifest (const juce::String& address)
{
    const auto trimmed = address.trim();

    if (trimmed.isEmpty())
        return {};

    const juce::URL url (trimmed);

    if (! url.isWellFormed())
        return {};

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (kConnectionTimeoutMs);

    // createInputStream already refuses a stream whose connection failed (the transport reports
    // success even then and only its error flag tells).
    auto stream = url.createInputStream (options);

    if (stream == nullptr)
        return {};

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return HubJsonReader::toText (bytes);
}

//==============================================================================
std::vector<Product> ManifestService::parseManifest (const juce::String& text)
{
    const auto root = HubJsonReader::parse (text);

    if (! isJsonObject (root))
        return {};

    if (HubJsonReader::toInt (root.getProperty ("manifestVersion", {})) != 1)
        return {};

    const auto items = root.getProperty ("products", {});

    if (! items.isArray())
        return {};

    std::vector<Product> result;
    std::set<juce::String> seenIdentities;

    for (const auto& item : *items.getArray())
    {
        if (! isJsonObject (item))
            continue;

        Product product;
        product.id          = item.getProperty ("id", {}).toString();
        product.name        = item.getProperty ("name", {}).toString();
        product.vendor      = item.getProperty ("vendor", {}).toString();
        product.version     = item.getProperty ("version", {}).toString();
        product.description = item.getProperty ("description", {}).toString();
        product.category    = item.getProperty ("category", {}).toString();
        product.releaseDate = item.getProperty ("releaseDate", {}).toString();
        product.sizeBytes   = integerOrZero (item.getProperty ("sizeBytes", {}));

        // Identities name folders on disk: one bad or ambiguous identity spoils the whole list.
        if (! hubSecurity::isValidProductId (product.id))
            return {};

        if (! seenIdentities.insert (product.id.toLowerCase()).second)
            return {};

        if (product.name.isEmpty() || product.version.isEmpty())
            continue;

        const auto platforms = item.getProperty ("platforms", {});

        if (isJsonObject (platforms))
        {
            if (auto* object = platforms.getDynamicObject())
            {
                for (const auto& property : object->getProperties())
                {
                    if (! isJsonObject (property.value))
                        continue;

                    product.platforms[property.name.toString().toStdString()] = readAsset (property.value);
                }
            }
        }

        if (product.sizeBytes < 1)
            if (const auto* win = product.findAsset ("win"))
                product.sizeBytes = win->sizeBytes;

        result.push_back (std::move (product));
    }

    return result;
}
