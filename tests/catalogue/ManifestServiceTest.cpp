/*
 * Tests the manifest service end to end against a loopback HTTP server. Each test points the
 * settings' manifest address at a server route and builds a ManifestService. It then starts
 * refreshManifestAsync and pumps the message loop until the probe has collected the callback.
 * Finally it checks the reported products, the online flag, the refresh time and the raw bytes of
 * the cache file. Product lists are compared as comma-joined id strings, so one equality checks
 * both order and membership. The fixture deletes the cache and the local override before every
 * test, because both live in the shared hub data folder and would otherwise carry over from one
 * test to the next.
 */
#include <gtest/gtest.h>

#include "catalogue/ManifestService.h"
#include "foundation/HubSecurity.h"
#include "foundation/HubSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

namespace
{
    // Builds a manifest text with one product per id, each with a single "win" download, using LF
    // line ends only. The version argument is spliced in unquoted, so "2" gives a numeric
    // manifestVersion of 2. An empty list gives an empty products array, which the tests use as a
    // manifest without products. For example, {"a","b"} gives two product objects joined by ",\n".
    juce::String manifestWith (const juce::StringArray& productIds, const juce::String& version = "1")
    {
        juce::StringArray items;

        for (const auto& id : productIds)
            items.add ("    {\n      \"id\": \"" + id + "\",\n      \"name\": \"Product " + id
                       + "\",\n      \"version\": \"2.0.0\",\n      \"platforms\": {\n        \"win\": {\"url\": \"https://example.test/"
                       + id + ".zip\", \"sizeBytes\": 42}\n      }\n    }");

        return "{\n  \"manifestVersion\": " + version + ",\n  \"products\": [\n" + items.joinIntoString (",\n") + "\n  ]\n}\n";
    }

    // Joins ids in order with commas: alpha then beta gives "alpha,beta", and an empty vector
    // gives "".
    juce::String ids (const std::vector<Product>& products)
    {
        juce::StringArray names;

        for (const auto& p : products)
            names.add (p.id);

        return names.joinIntoString (",");
    }

    // Compares raw bytes rather than decoded text, so line-end and encoding differences show up. A
    // missing file gives an empty block.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        return data;
    }

    juce::String withCrLf (const juce::String& text)
    {
        // Turns every line end into CR LF without doubling any that are already CR LF. It first
        // collapses CR LF to LF, then expands every LF: "a\r\nb\nc" becomes "a\nb\nc" and then
        // "a\r\nb\r\nc".
        return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    }

    void writeHubFile (const juce::File& file, const juce::String& text)
    {
        // Creates the hub data folders before writing. The ASSERT_TRUE below only returns from
        // this helper, not from the calling test.
        ensureHubDataFolders();
        // The null line-end argument makes replaceWithText keep the text's own line ends, so the
        // file gets exactly the given bytes rather than converted ones.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
    }

    /** Collects the callbacks of one or more refreshes. */
    struct RefreshProbe
    {
        // Records one callback: the products it was given, its success flag, and whether it ran on
        // the message thread.
        struct Call { std::vector<Product> products; bool succeeded; bool onMessageThread; };
        // Held by shared_ptr and captured by value in every callback. This lets a callback
        // delivered after the service, or the probe itself, is destroyed still write to live
        // storage, and lets one probe collect several refreshes in order.
        std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

        ManifestService::RefreshCallback callback()
        {
            auto target = calls;
            return [target] (const std::vector<Product>& products, bool ok)
            {
                target->push_back ({ products, ok, juce::MessageManager::getInstance()->isThisTheMessageThread() });
            };
        }

        // Pumps the message loop until at least count callbacks have arrived, returning false on
        // timeout. The count is cumulative over all refreshes given this probe's callbacks, so the
        // second refresh waits for 2.
        bool waitFor (size_t count, int timeoutMs = 15000)
        {
            return TestEnvironment::runMessageLoopUntil ([this, count] { return calls->size() >= count; }, timeoutMs);
        }

        // Only valid once waitFor has returned true, because calls must not be empty.
        const Call& last() const { return calls->back(); }
    };

    // Ids of the embedded manifest, which the service shows when neither the override, the cache
    // nor a refresh supplies a usable manifest.
    const juce::String fallbackIds = "zevra-daw";

    struct ManifestServiceTest : ::testing::Test
    {
        // Removes both manifest files so every test starts from the embedded manifest unless it
        // writes its own files.
        void SetUp() override
        {
            ensureHubDataFolders();
            ManifestService::getCacheFile().deleteFile();
            ManifestService::getLocalOverrideFile().deleteFile();
            ASSERT_TRUE (server.isRunning());
        }

        // Each refresh reads this address when it is started, so changing it between refreshes
        // redirects only the later ones.
        void useAddress (const juce::String& address)
        {
            settings.setProperty (HubSettings::kManifestUrl, address);
        }

        LoopbackHttpServer server;
        HubSettings settings;
    };
}

TEST_F (ManifestServiceTest, GoodRemoteManifestIsAppliedCachedWithCrLfAndMarksOnline)
{
    // Mixed line ends and non-ASCII text: the cache must hold the fetched text, only with CR LF.
    const auto remote = manifestWith ({ "alpha", "beta" }).replace ("\"products\": [\n", "\"products\": [\r\n")
                            .replace ("Product beta", juce::String (juce::CharPointer_UTF8 ("Product b\xc3\xa9ta")));
    // The server answers the mixed line ends and non-ASCII text unchanged, so the cache comparison
    // below sees exactly what was fetched.
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, remote));
    useAddress (server.getUrl ("/manifest.json"));

    ManifestService service (settings);
    // Before any refresh the constructor has loaded the embedded manifest. The service reports
    // offline, and the refresh time is a default-constructed Time.
    EXPECT_EQ (ids (service.getCurrentProducts()), fallbackIds);
    EXPECT_FALSE (service.isOnline());
    EXPECT_EQ (service.getLastRefreshTime(), juce::Time());

    // One second of slack on each side allows for clock granularity between the test and the
    // service's own timestamp.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    EXPECT_TRUE (probe.last().succeeded);
    EXPECT_TRUE (probe.last().onMessageThread);
    EXPECT_EQ (ids (probe.last().products), "alpha,beta");
    EXPECT_EQ (ids (service.getCurrentProducts()), "alpha,beta");
    EXPECT_TRUE (service.isOnline());
    EXPECT_GE (service.getLastRefreshTime(), before);
    EXPECT_LE (service.getLastRefreshTime(), juce::Time::getCurrentTime() + juce::RelativeTime::seconds (1));

    // The cache must equal the fetched text UTF-8 encoded with every line end as CR LF. The single
    // CR LF inserted after the products bracket must stay one CR LF, which the "\r\r" check
    // confirms.
    const auto expected = withCrLf (remote);
    const auto cached = bytesOf (ManifestService::getCacheFile());
    EXPECT_EQ (cached, juce::MemoryBlock (expected.toRawUTF8(), expected.getNumBytesAsUTF8()))
        << "expected the fetched text with CR LF line ends, got:\n" << cached.toString();
    EXPECT_FALSE (cached.toString().contains ("\r\r"));
    // A single request shows the refresh neither retries nor fetches twice.
    EXPECT_EQ (server.getRequestCount ("/manifest.json"), 1);
}

TEST_F (ManifestServiceTest, FailedFetchesReportFalseAndLeaveTheCacheAlone)
{
    // An address whose port refuses connections, so the fetch fails at once instead of waiting.
    const auto refusedAddress = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/manifest.json";

    server.setRoute ("GET", "/missing", LoopbackHttpServer::Response::text (404, "not found"));
    server.setRoute ("GET", "/v2", LoopbackHttpServer::Response::json (200, manifestWith ({ "two" }, "2")));
    server.setRoute ("GET", "/html", LoopbackHttpServer::Response::text (200, "<html>portal login</html>", "text/html"));
    server.setRoute ("GET", "/empty", LoopbackHttpServer::Response::json (200, manifestWith ({})));
    server.setRoute ("GET", "/dropped", LoopbackHttpServer::Response::dropped());
    server.setRoute ("GET", "/bad-id", LoopbackHttpServer::Response::json (200, manifestWith ({ "ok", "con" })));

    // Every case is a different reason a refresh must fail. They are an HTTP error, an unsupported
    // manifestVersion, a non-JSON body, an empty product list, a connection closed without an
    // answer, an id the service rejects, a refused connection, and an empty or blank address.
    const std::pair<const char*, juce::String> cases[] = {
        { "a 404 page",                     server.getUrl ("/missing") },
        { "a version-2 manifest",           server.getUrl ("/v2") },
        { "an HTML page",                   server.getUrl ("/html") },
        { "a manifest without products",    server.getUrl ("/empty") },
        { "a connection closed unanswered", server.getUrl ("/dropped") },
        { "a manifest with a bad identity", server.getUrl ("/bad-id") },
        { "a refused connection",           refusedAddress },
        { "an empty address",               "" },
        { "an address of blanks",           "   \t " },
    };

    // A cache from an earlier good refresh: every failure must leave it byte for byte.
    const auto cacheText = withCrLf (manifestWith ({ "cached" }));
    // A CR LF cache as a good refresh would leave it. Its bytes are kept so every case can check
    // the cache was not rewritten.
    writeHubFile (ManifestService::getCacheFile(), cacheText);
    const auto cacheBytes = bytesOf (ManifestService::getCacheFile());

    for (const auto& c : cases)
    {
        // Start from an online service, so the flag visibly drops.
        server.setRoute ("GET", "/good", LoopbackHttpServer::Response::json (200, manifestWith ({ "cached" })));
        // Each case uses a fresh service and first runs a good refresh, so isOnline is true and a
        // refresh time is set before the failure. That good refresh rewrites the cache, which is
        // why the exact cacheText is written back afterwards.
        useAddress (server.getUrl ("/good"));
        ManifestService service (settings);
        RefreshProbe probe;
        service.refreshManifestAsync (probe.callback());
        ASSERT_TRUE (probe.waitFor (1)) << c.first;
        ASSERT_TRUE (service.isOnline()) << c.first;
        const auto lastGood = service.getLastRefreshTime();
        writeHubFile (ManifestService::getCacheFile(), cacheText);

        useAddress (c.second);
        // The elapsed time must stay under 5000 ms, below the 6000 ms connection timeout checked
        // later, so no failure may wait out the timeout.
        const auto start = juce::Time::getMillisecondCounter();
        service.refreshManifestAsync (probe.callback());
        // Waits for 2 because this probe already holds the good refresh's callback.
        ASSERT_TRUE (probe.waitFor (2)) << c.first << ": no callback";
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        EXPECT_FALSE (probe.last().succeeded) << c.first;
        EXPECT_FALSE (service.isOnline()) << c.first;
        EXPECT_EQ (service.getLastRefreshTime(), lastGood) << c.first << ": a failed refresh must not move the time";
        // A failed refresh still calls back with the products currently shown, here the ones
        // loaded from the cache.
        EXPECT_EQ (ids (probe.last().products), "cached") << c.first;
        EXPECT_EQ (ids (service.getCurrentProducts()), "cached") << c.first;
        EXPECT_EQ (bytesOf (ManifestService::getCacheFile()), cacheBytes) << c.first << ": the cache was rewritten";
        EXPECT_LT (elapsed, 5000u) << c.first << " took " << (int) elapsed << " ms";
        // Exactly two callbacks means the failure produced one callback, not a duplicate.
        EXPECT_EQ (probe.calls->size(), 2u) << c.first;
    }
}

TEST_F (ManifestServiceTest, WithoutNetworkTheFallbackIsShown)
{
    // SetUp removed the cache, so after this failed refresh the service can only show the embedded
    // manifest.
    useAddress ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/manifest.json");

    ManifestService service (settings);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    EXPECT_FALSE (probe.last().succeeded);
    EXPECT_FALSE (service.isOnline());
    EXPECT_EQ (ids (service.getCurrentProducts()), fallbackIds);
    EXPECT_FALSE (ManifestService::getCacheFile().exists()) << "a failed refresh writes nothing";
}

TEST_F (ManifestServiceTest, BlanksAroundTheAddressAreIgnored)
{
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "trimmed" })));
    // The address is padded with spaces, a tab and a newline. A successful refresh and exactly one
    // request on the route show that the blanks were trimmed before the request.
    useAddress ("  \t" + server.getUrl ("/manifest.json") + " \n");

    ManifestService service (settings);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    EXPECT_TRUE (probe.last().succeeded);
    EXPECT_EQ (ids (service.getCurrentProducts()), "trimmed");
    EXPECT_EQ (server.getRequestCount ("/manifest.json"), 1);

    // The static fetch trims its argument too and returns the body unchanged, LF line ends
    // included.
    EXPECT_EQ (ManifestService::fetchRemoteManifest (" " + server.getUrl ("/manifest.json") + "\r\n"), manifestWith ({ "trimmed" }));
}

// fetchRemoteManifest returns the body even for a 404, so status and content checks belong to the
// refresh path, which the failure test shows rejects a 404.
TEST_F (ManifestServiceTest, FetchReturnsTheBodyWhateverTheStatus)
{
    server.setRoute ("GET", "/gone", LoopbackHttpServer::Response::text (404, "gone for good"));
    auto slow = LoopbackHttpServer::Response::json (200, manifestWith ({ "slow" }));
    // Waits 1200 ms before answering, then sends 40-byte chunks 5 ms apart. This is slow, but
    // still well inside the 6000 ms timeout.
    slow.delayBeforeResponseMs = 1200;
    slow.chunkBytes = 40;
    slow.delayBetweenChunksMs = 5;
    server.setRoute ("GET", "/slow", slow);

    EXPECT_EQ (ManifestService::fetchRemoteManifest (server.getUrl ("/gone")), "gone for good");
    EXPECT_EQ (ManifestService::fetchRemoteManifest (server.getUrl ("/slow")), manifestWith ({ "slow" }))
        << "a server that answers after a second is well within the connection time-out";
    // An empty address and a refused connection both yield an empty string rather than an error.
    EXPECT_EQ (ManifestService::fetchRemoteManifest (""), "");
    EXPECT_EQ (ManifestService::fetchRemoteManifest ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/"), "");
    // Pins the timeout that the 5000 ms budget and the 1200 ms delay above are measured against.
    EXPECT_EQ (ManifestService::kConnectionTimeoutMs, 6000);
}

// The override decides the products shown, while the success flag, the online state and the cache
// all follow the remote fetch.
TEST_F (ManifestServiceTest, LocalOverrideWinsOverAFreshRemoteManifest)
{
    const auto remote = manifestWith ({ "remote" });
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, remote));
    useAddress (server.getUrl ("/manifest.json"));
    writeHubFile (ManifestService::getLocalOverrideFile(), manifestWith ({ "local" }));

    ManifestService service (settings);
    // The override is read at construction, before any refresh.
    EXPECT_EQ (ids (service.getCurrentProducts()), "local");

    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    EXPECT_TRUE (probe.last().succeeded) << "the flag reports the remote fetch";
    EXPECT_TRUE (service.isOnline());
    EXPECT_EQ (ids (probe.last().products), "local");
    EXPECT_EQ (ids (service.getCurrentProducts()), "local");
    // The cache holds the remote text with CR LF line ends even though the override is what is
    // shown.
    EXPECT_EQ (ManifestService::getCacheFile().loadFileAsString(), withCrLf (remote)) << "the cache still follows the remote";

    // A failed refresh keeps showing the override too.
    useAddress ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::getRefusedPort()) + "/");
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (2));
    EXPECT_FALSE (probe.last().succeeded);
    EXPECT_EQ (ids (service.getCurrentProducts()), "local");
}

// Each case writes some mix of override and cache files, then checks the loaded ids. The order is:
// the override if usable, else the cache if usable, else the embedded manifest.
TEST_F (ManifestServiceTest, PrecedenceTable)
{
    const auto usable = [] (const char* id) { return manifestWith ({ id }); };
    const juce::String v2 = manifestWith ({ "v2" }, "2");

    // An empty string means no file is written. localIsFolder puts a directory at the override
    // path instead of a file.
    const struct { const char* what; juce::String local, cache; bool localIsFolder; juce::String expected; } cases[] = {
        { "no files: the embedded manifest",      {},              {},               false, fallbackIds },
        { "only a cache",                         {},              usable ("cache"), false, "cache" },
        { "override and cache: the override",     usable ("local"), usable ("cache"), false, "local" },
        { "override is not JSON: the cache",      "{ nope",        usable ("cache"), false, "cache" },
        { "override is version 2: the cache",     v2,              usable ("cache"), false, "cache" },
        { "override has a bad identity",          manifestWith ({ "a", "nul" }), usable ("cache"), false, "cache" },
        { "override has no usable product",       manifestWith ({}), usable ("cache"), false, "cache" },
        { "both unusable: the embedded manifest", "[]",            "{}",             false, fallbackIds },
        { "cache unusable: the embedded manifest", {},             "garbage",        false, fallbackIds },
        { "override is a folder: the cache",      {},              usable ("cache"), true,  "cache" },
    };

    for (const auto& c : cases)
    {
        const auto local = ManifestService::getLocalOverrideFile();
        const auto cache = ManifestService::getCacheFile();
        // deleteRecursively is needed because an earlier case may have left a folder at the
        // override path.
        local.deleteRecursively();
        cache.deleteFile();

        if (c.local.isNotEmpty()) writeHubFile (local, c.local);
        if (c.cache.isNotEmpty()) writeHubFile (cache, c.cache);
        if (c.localIsFolder)      local.createDirectory();

        // The static loader and the constructor must agree on the same files.
        EXPECT_EQ (ids (ManifestService::loadManifestWithPrecedence()), c.expected) << c.what;

        ManifestService service (settings);
        EXPECT_EQ (ids (service.getCurrentProducts()), c.expected) << c.what << " (at construction)";

        // Unusable files are passed over, never repaired or removed.
        if (c.local.isNotEmpty()) EXPECT_EQ (local.loadFileAsString(), c.local) << c.what;
        if (c.cache.isNotEmpty()) EXPECT_EQ (cache.loadFileAsString(), c.cache) << c.what;
    }

    // Removes the folder left by the last case, which a plain deleteFile in SetUp could not remove
    // if it held anything.
    ManifestService::getLocalOverrideFile().deleteRecursively();
}

TEST_F (ManifestServiceTest, DestroyingTheServiceDuringARefreshAbandonsTheFetchAndStillCallsBack)
{
    if (TestEnvironment::isRunningUnderWine())
        GTEST_SKIP() << "Wine's WinINet does not abort a blocked request when it is cancelled; "
                        "the destructor would wait for the server instead";

    // Two moments: while the server has not answered yet (the worker waits in the transfer) and
    // while it answers so slowly that the body is still arriving.
    auto silent = LoopbackHttpServer::Response::never();
    // Eight-byte chunks every 200 ms keep the body arriving for seconds, so destruction happens
    // mid-body.
    auto trickling = LoopbackHttpServer::Response::json (200, manifestWith ({ "late" }));
    trickling.chunkBytes = 8;
    trickling.delayBetweenChunksMs = 200;

    const struct { const char* what; LoopbackHttpServer::Response response; } cases[] = {
        { "manifest refresh waiting for an answer", silent },
        { "manifest refresh reading a trickling answer", trickling },
    };

    for (const auto& c : cases)
    {
        ManifestService::getCacheFile().deleteFile();
        server.setRoute ("GET", "/manifest.json", c.response);
        useAddress (server.getUrl ("/manifest.json"));
        // Counts all requests first, so the wait below detects this refresh's own request.
        const auto requestsBefore = server.getRequestCount();

        RefreshProbe probe;
        auto service = std::make_unique<ManifestService> (settings);
        service->refreshManifestAsync (probe.callback());
        ASSERT_TRUE (server.waitForRequestCount (requestsBefore + 1, 5000)) << c.what;
        // The extra 300 ms lets the worker get into the transfer: still waiting for the silent
        // route, or partway into the trickling body.
        juce::Thread::sleep (300);

        // ThreadSanitizer and AddressSanitizer report it if the worker outlives the service or
        // touches it afterwards.
        TestEnvironment::measureDestruction (c.what, [&] { service.reset(); });

        // The callback must still arrive after the service is gone; the probe's shared storage
        // keeps its target alive.
        ASSERT_TRUE (probe.waitFor (1)) << c.what << ": the callback must come even though the service is gone";
        EXPECT_FALSE (probe.last().succeeded) << c.what << ": the abandoned fetch counts as failed";
        EXPECT_TRUE (probe.last().onMessageThread) << c.what;
        // The abandoned refresh reports the embedded manifest, since no cache exists and nothing
        // was applied.
        EXPECT_EQ (ids (probe.last().products), fallbackIds) << c.what;
        EXPECT_FALSE (ManifestService::getCacheFile().exists()) << c.what << ": nothing of an abandoned fetch is cached";

        // A predicate that is never true just pumps the loop for 300 ms, so any late second
        // callback would be caught.
        TestEnvironment::runMessageLoopUntil ([] { return false; }, 300);
        EXPECT_EQ (probe.calls->size(), 1u) << c.what << ": exactly one callback per refresh";
    }
}

TEST_F (ManifestServiceTest, OverlappingRefreshesEachCallBackAndTheLaterFinishingWins)
{
    auto slow = LoopbackHttpServer::Response::json (200, manifestWith ({ "slow" }));
    // The 700 ms delay makes the first-started refresh finish after the second one.
    slow.delayBeforeResponseMs = 700;
    server.setRoute ("GET", "/slow.json", slow);
    server.setRoute ("GET", "/fast.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "fast" })));

    ManifestService service (settings);
    RefreshProbe first, second;

    // Each refresh reads the address when it is started.
    useAddress (server.getUrl ("/slow.json"));
    service.refreshManifestAsync (first.callback());
    useAddress (server.getUrl ("/fast.json"));
    service.refreshManifestAsync (second.callback());

    ASSERT_TRUE (second.waitFor (1));
    EXPECT_TRUE (second.last().succeeded);
    EXPECT_EQ (ids (second.last().products), "fast");
    // The fast refresh has already called back while the slow one is still waiting, so the
    // callbacks arrive in finishing order, not starting order.
    EXPECT_TRUE (first.calls->empty()) << "the slow refresh should still be waiting";

    ASSERT_TRUE (first.waitFor (1));
    EXPECT_TRUE (first.last().succeeded);
    EXPECT_EQ (ids (first.last().products), "slow");
    // The slow result, arriving last, replaces the fast one both in memory and in the cache.
    EXPECT_EQ (ids (service.getCurrentProducts()), "slow") << "the later-finishing refresh wins";
    EXPECT_EQ (ManifestService::getCacheFile().loadFileAsString(), withCrLf (manifestWith ({ "slow" })));

    // Pumps 200 ms more to catch any duplicate callback from either refresh.
    TestEnvironment::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (first.calls->size(), 1u);
    EXPECT_EQ (second.calls->size(), 1u);
    EXPECT_EQ (server.getRequestCount ("/slow.json"), 1);
    EXPECT_EQ (server.getRequestCount ("/fast.json"), 1);
}

TEST_F (ManifestServiceTest, ClearingTheCacheShowsTheFallbackUntilTheNextGoodRefresh)
{
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "remote" })));
    useAddress (server.getUrl ("/manifest.json"));

    ManifestService service (settings);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));
    ASSERT_EQ (ids (service.getCurrentProducts()), "remote");
    const auto refreshed = service.getLastRefreshTime();

    // Clearing deletes the cache and reloads by precedence, leaving the online flag and the
    // refresh time untouched.
    service.clearCachedManifest();
    EXPECT_FALSE (ManifestService::getCacheFile().exists());
    EXPECT_EQ (ids (service.getCurrentProducts()), fallbackIds);
    EXPECT_TRUE (service.isOnline()) << "clearing the cache does not change the online flag";
    EXPECT_EQ (service.getLastRefreshTime(), refreshed);

    // With an override in place, clearing shows the override.
    writeHubFile (ManifestService::getLocalOverrideFile(), manifestWith ({ "local" }));
    // With an override file present, the reload after clearing picks the override.
    service.clearCachedManifest();
    EXPECT_EQ (ids (service.getCurrentProducts()), "local");
    // Removing the override lets the next refresh show the remote products again.
    ManifestService::getLocalOverrideFile().deleteFile();

    service.refreshManifestAsync (probe.callback());
    // Waits for 2 because this probe already holds the first refresh's callback.
    ASSERT_TRUE (probe.waitFor (2));
    EXPECT_EQ (ids (service.getCurrentProducts()), "remote");
    EXPECT_TRUE (ManifestService::getCacheFile().existsAsFile());
}

TEST_F (ManifestServiceTest, ClearOnStartupDropsTheCacheBeforeTheFirstLoad)
{
    writeHubFile (ManifestService::getCacheFile(), manifestWith ({ "stale" }));
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "fresh" })));
    useAddress (server.getUrl ("/manifest.json"));

    {
        // Scoped so this service is destroyed before the switch is turned on.
        ManifestService keeping (settings);
        EXPECT_EQ (ids (keeping.getCurrentProducts()), "stale") << "switch off: the cache is used";
    }

    // With the switch on, the constructor deletes the cache before its first load, so the embedded
    // manifest is shown.
    settings.setClearManifestCacheOnStartup (true);
    ManifestService service (settings);
    EXPECT_EQ (ids (service.getCurrentProducts()), fallbackIds);
    EXPECT_FALSE (ManifestService::getCacheFile().exists());

    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));
    EXPECT_EQ (ids (service.getCurrentProducts()), "fresh");
    EXPECT_EQ (ManifestService::getCacheFile().loadFileAsString(), withCrLf (manifestWith ({ "fresh" })));
}

TEST_F (ManifestServiceTest, AFailedCacheWriteStillCountsAsSuccess)
{
    // A non-empty folder where the cache file belongs: the write cannot replace it.
    ASSERT_TRUE (ManifestService::getCacheFile().getChildFile ("keep").create());
    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "remote" })));
    useAddress (server.getUrl ("/manifest.json"));

    ManifestService service (settings);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    // Success is decided by the fetch, not by the cache write. The online flag and the refresh
    // time are therefore set even though nothing was written.
    EXPECT_TRUE (probe.last().succeeded);
    EXPECT_TRUE (service.isOnline());
    EXPECT_NE (service.getLastRefreshTime(), juce::Time());
    EXPECT_EQ (ids (service.getCurrentProducts()), fallbackIds) << "no readable cache, so the precedence load falls back";
    EXPECT_TRUE (ManifestService::getCacheFile().isDirectory());

    // deleteFile cannot remove a non-empty folder, so this test cleans up its own folder.
    ManifestService::getCacheFile().deleteRecursively();
}

TEST_F (ManifestServiceTest, TheCacheIsNotWrittenThroughALinkedDataFolder)
{
   #if JUCE_WINDOWS
    GTEST_SKIP() << "links are made with the host's tools on Linux only";
   #else
    // The hub data folder replaced by a link to somewhere else: a good refresh must not write there.
    ScopedTempFolder elsewhere ("elsewhere");
    const auto hub = hubSecurity::getHubDataFolder();
    // The real hub folder is moved aside and replaced by a symbolic link named like it that points
    // into the temporary folder.
    const auto moved = hub.getSiblingFile ("ZEVRA Hub moved");
    ASSERT_TRUE (hub.moveFileTo (moved));
    ASSERT_TRUE (elsewhere.get().createSymbolicLink (hub, true));

    server.setRoute ("GET", "/manifest.json", LoopbackHttpServer::Response::json (200, manifestWith ({ "remote" })));
    useAddress (server.getUrl ("/manifest.json"));

    ManifestService service (settings);
    RefreshProbe probe;
    service.refreshManifestAsync (probe.callback());
    ASSERT_TRUE (probe.waitFor (1));

    EXPECT_TRUE (probe.last().succeeded);
    // The refresh still counts as successful, but no cache file may appear in the link's target.
    EXPECT_FALSE ((elsewhere / "manifest.json").exists()) << "the cache was written through the link";

    // deleteFile removes the link itself, then the real folder is moved back into place.
    hub.deleteFile();
    moved.moveFileTo (hub);
   #endif
}
