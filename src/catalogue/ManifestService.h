#pragma once

#include "catalogue/Product.h"
#include "platform/HubWorkerThreads.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class HubSettings;

/**
    Keeps the hub's current product list and refreshes it from the remote manifest.

    Sources, first usable one wins: the hand-placed override "manifest.local.json", the cache
    "manifest.json" (the last good remote manifest, exactly as fetched, CR LF line ends), and the
    manifest embedded in the program. A refresh fetches the settings' address on a worker thread,
    rewrites the cache when the fetched text holds products, and then chooses again, so a usable
    local override beats even a fresh remote manifest.

    Threads: construct, destroy and call members on the message thread only. The static helpers
    are safe on any thread (fetchRemoteManifest blocks: call it off the message thread). Each
    refresh runs on a "ZEVRA Hub manifest worker" thread that the service owns. The refresh
    callback is always called on the message thread, exactly once per refresh, also when the
    service has been destroyed in the meantime (as long as the message loop runs): a caller that
    may be gone must guard itself. A refresh whose service is destroyed touches nothing of it.

    Destruction: first the service counts as gone for every refresh still under way, then each
    worker is told to stop - a remote fetch in flight is abandoned (the framework notices the
    cancelled transfer within about a second at worst, usually at once) and that refresh
    completes as a failed fetch - and finally every worker is joined. So the destructor returns
    within about a second, and no worker outlives the service.
*/
class ManifestService
{
public:
    /** (the products chosen at the end of the refresh, whether the remote fetch succeeded) */
    using RefreshCallback = std::function<void (const std::vector<Product>&, bool)>;

    static constexpr int kConnectionTimeoutMs = 6000;

    explicit ManifestService (HubSettings& settings);
    ~ManifestService();

    /** Starts one refresh and returns at once. The address is read from the settings now. */
    void refreshManifestAsync (RefreshCallback callback);

    std::vector<Product> getCurrentProducts() const;
    bool isOnline() const noexcept                     { return online; }
    /** When the last successful remote fetch was applied; the zero time before that. */
    juce::Time getLastRefreshTime() const noexcept     { return lastRefreshTime; }

    /** Deletes the cache and reloads the current products from the remaining sources. The online
        flag and the last refresh time stay as they are. */
    void clearCachedManifest();

    /** Local override, then cache, then the embedded manifest. Any thread. */
    static std::vector<Product> loadManifestWithPrecedence();

    /** The whole response body for the trimmed address, or empty text on any failure (blank or
        malformed address, no connection within 6 seconds, transfer error). The HTTP status is not
        examined: an error page simply fails to parse later. Blocks; any thread. On a service's
        worker it ends early, with empty text, when the service stops it. */
    static juce::String fetchRemoteManifest (const juce::String& address);

    /** Manifest text to products; an empty list is the only failure signal. Any thread. */
    static std::vector<Product> parseManifest (const juce::String& text);

    /** The embedded manifest's text. */
    static juce::String getEmbeddedManifestText();

    /** hub data folder/"manifest.json" and hub data folder/"manifest.local.json". */
    static juce::File getCacheFile();
    static juce::File getLocalOverrideFile();

private:
    HubSettings& settings;
    std::vector<Product> currentProducts;
    juce::Time lastRefreshTime;
    bool online = false;

    HubWorkerThreads workers { "ZEVRA Hub manifest worker" };   // last: stopped first

    JUCE_DECLARE_NON_COPYABLE (ManifestService)
};
