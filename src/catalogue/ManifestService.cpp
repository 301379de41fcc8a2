#include "catalogue/ManifestService.h"

#include "foundation/HubDataPaths.h"
#include "foundation/HubJsonReader.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"

#include <BinaryData.h>
#include <juce_events/juce_events.h>

#include <set>

namespace
{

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

    /** The "products" array of a version-1 manifest (owned by `root`); null when it is no such
        manifest. */
    const juce::Array<juce::var>* findProductEntries (const juce::var& root)
    {
        if (! HubJsonReader::isObject (root))
            return nullptr;

        if (HubJsonReader::toInt (root.getProperty ("manifestVersion", {})) != 1)
            return nullptr;

        return root.getProperty ("products", {}).getArray();
    }

    /** One entry's members and its platform assets; a size of its own, or else the Windows
        asset's. Whether the entry is usable is its caller's to judge. */
    Product readProduct (const juce::var& item)
    {
        Product product;
        product.id          = item.getProperty ("id", {}).toString();
        product.name        = item.getProperty ("name", {}).toString();
        product.vendor      = item.getProperty ("vendor", {}).toString();
        product.version     = item.getProperty ("version", {}).toString();
        product.description = item.getProperty ("description", {}).toString();
        product.category    = item.getProperty ("category", {}).toString();
        product.releaseDate = item.getProperty ("releaseDate", {}).toString();
        product.sizeBytes   = integerOrZero (item.getProperty ("sizeBytes", {}));

        const auto platforms = item.getProperty ("platforms", {});

        if (auto* object = HubJsonReader::isObject (platforms) ? platforms.getDynamicObject() : nullptr)
            for (const auto& property : object->getProperties())
                if (HubJsonReader::isObject (property.value))
                    product.platforms[property.name.toString().toStdString()] = readAsset (property.value);

        if (product.sizeBytes < 1)
            if (const auto* win = product.findAsset ("win"))
                product.sizeBytes = win->sizeBytes;

        return product;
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
    // Posted results find the service gone from here on; the workers are joined before any
    // member they could reach is destroyed.
    workers.stopAll();
}

void ManifestService::refreshManifestAsync (RefreshCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto address = settings.getManifestUrl();

    auto deliver = [this, alive = workers.getAliveFlag(), callback] (std::vector<Product> products, bool succeeded)
    {
        juce::MessageManager::callAsync ([this, alive, callback, products = std::move (products), succeeded]
        {
            // Read on the message thread, where the service is destroyed too.
            if (alive->load())
            {
                currentProducts = products;
                online = succeeded;

                if (succeeded)
                    lastRefreshTime = juce::Time::getCurrentTime();
            }

            if (callback)
                callback (products, succeeded);
        });
    };

    const auto launched = workers.launch ([address, deliver]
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

std::vector<Product> ManifestService::getCurrentProducts() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    return currentProducts;
}

void ManifestService::clearCachedManifest()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto cache = getCacheFile();

    if (cache.existsAsFile())
        cache.deleteFile();

    currentProducts = loadManifestWithPrecedence();
}

//==============================================================================
juce::File ManifestService::getCacheFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::manifestCacheFile);
}

juce::File ManifestService::getLocalOverrideFile()
{
    return hubSecurity::getHubDataFolder().getChildFile (hubDataPaths::manifestOverrideFile);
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

    // A local file address reads the file, as the framework's URL streams do.
    if (url.isLocalFile())
    {
        juce::MemoryBlock bytes;
        return url.getLocalFile().loadFileAsData (bytes) ? HubJsonReader::toText (bytes) : juce::String();
    }

    // The stream is made here rather than by URL::createInputStream, so that a service stopping
    // its worker can cancel the transfer while it connects or waits for data.
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (kConnectionTimeoutMs);

    // The cancel comes from the stopping thread. While connecting and inside a read the transfer
    // checks for it under the framework's lock; between two reads the framework's unlocked test
    // of its connection handle sees the old or the cleared handle, and the next locked check ends
    // the read either way, so the fetch ends empty (checked below) without touching freed state.
    const HubWorkerThreads::ScopedStopHook stopHook ([&stream] { stream.cancel(); });

    // The transport reports a connection that failed as made: only its error flag tells.
    if (! stream.connect (nullptr) || stream.isError())
        return {};

    juce::MemoryOutputStream body;

    for (juce::HeapBlock<char> chunk (8192);;)
    {
        if (juce::Thread::currentThreadShouldExit())
            return {};

        const auto numRead = stream.read (chunk.get(), 8192);

        if (numRead <= 0)
            break;

        body.write (chunk.get(), (size_t) numRead);
    }

    return juce::Thread::currentThreadShouldExit() ? juce::String() : HubJsonReader::toText (body.getMemoryBlock());
}

//==============================================================================
std::vector<Product> ManifestService::parseManifest (const juce::String& text)
{
    const auto root = HubJsonReader::parse (text);
    const auto* entries = findProductEntries (root);   // points into `root`

    if (entries == nullptr)
        return {};

    std::vector<Product> result;
    std::set<juce::String> seenIdentities;

    for (const auto& item : *entries)
    {
        if (! HubJsonReader::isObject (item))
            continue;

        auto product = readProduct (item);

        // Identities name folders on disk: one bad or ambiguous identity spoils the whole list.
        if (! hubSecurity::isValidProductId (product.id))
            return {};

        if (! seenIdentities.insert (product.id.toLowerCase()).second)
            return {};

        if (product.name.isEmpty() || product.version.isEmpty())
            continue;

        result.push_back (std::move (product));
    }

    return result;
}
