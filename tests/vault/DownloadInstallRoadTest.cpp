/*
 * Drives the download, vault, install and version-detection services end to end against the sample
 * HTTP server, as the hub would use them in sequence. The asynchronous services are waited on by
 * running the message loop until a callback has filled a shared optional, with a failed result
 * labelled "no callback" if the wait times out. The first test runs two releases in order on the
 * same services, so the second pass installs over the first; the second stops the server once the
 * download is done, so both installs can only use the vault copy; the third checks the embedded
 * fallback manifest against the generated sample packages.
 */
#include "DownloadTestSupport.h"

#include "BinaryData.h"
#include "catalogue/InstalledVersionDetector.h"
#include "catalogue/ManifestService.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"

using namespace downloadTest;

namespace
{
    /** Downloads the product as the main component would and waits for the outcome. */
    Outcome downloadAndWait (DownloadService& service, const Product& product)
    {
        // Shared ownership keeps the slot alive for the callback even if it fires after this
        // function has returned on a timeout.
        auto outcome = std::make_shared<std::optional<Outcome>>();
        service.downloadProduct (product, {}, [outcome] (const juce::String& id, bool ok, const juce::String& message)
        {
            *outcome = Outcome { id, ok, message };
        });

        // A timeout only records a failure here; the fallback outcome below then makes the
        // caller's ASSERT on ok report "no callback" instead of reading an empty optional.
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([outcome] { return outcome->has_value(); }, 30000));
        return outcome->value_or (Outcome { product.id, false, "no callback" });
    }

    // Same waiting scheme as downloadAndWait, for the install callback's (ok, message) pair.
    std::pair<bool, juce::String> installAndWait (InstallService& service, const juce::String& id, const juce::File& installer)
    {
        auto result = std::make_shared<std::optional<std::pair<bool, juce::String>>>();
        service.installProduct (id, installer, [result] (bool ok, const juce::String& message) { *result = std::make_pair (ok, message); });
        EXPECT_TRUE (TestEnvironment::runMessageLoopUntil ([result] { return result->has_value(); }, 30000));
        return result->value_or (std::make_pair (false, juce::String ("no callback")));
    }

    // Reads the manifest the server publishes for one version and parses it; when parsing does not
    // give exactly one product a default Product comes back, so the caller's ASSERT on the id
    // fails instead of front() being called on an empty list.
    Product sampleProductFromServer (const SampleHttpServer& server, const juce::String& version)
    {
        juce::MemoryOutputStream manifest;
        auto stream = juce::URL (server.getBaseUrl() + samplePackages::manifestPathFor (version))
                          .createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                                  .withConnectionTimeoutMs (5000));
        EXPECT_NE (stream, nullptr);
        if (stream != nullptr)
            manifest.writeFromInputStream (*stream, -1);

        const auto products = ManifestService::parseManifest (manifest.toString());
        EXPECT_EQ (products.size(), 1u) << manifest.toString();
        return products.empty() ? Product() : products.front();
    }
}

class DownloadInstallRoadTest : public DownloadFixture {};

TEST_F (DownloadInstallRoadTest, SampleIsDownloadedVaultedInstalledAndReadsItsVersion)
{
    DownloadService downloads;
    InstallService installs;

    // The older release first, then the update road to 1.0.2.
    for (const juce::String version : { "1.0.1", "1.0.2" })
    {
        const auto product = sampleProductFromServer (server, version);
        ASSERT_EQ (product.id, "zevra-daw");
        ASSERT_EQ (product.version, version);

        const auto downloaded = downloadAndWait (downloads, product);
        ASSERT_TRUE (downloaded.ok) << version << ": " << downloaded.message;

        // A fresh VaultService each pass reads what the download just left on disk rather than any
        // state held from the earlier pass.
        VaultService vault;
        const auto vaulted = vault.getVaultedProducts();
        ASSERT_EQ (vaulted.size(), 1u);
        EXPECT_EQ (vaulted[0].product.id, "zevra-daw");
        EXPECT_EQ (vaulted[0].product.version, version);
        EXPECT_EQ (vaulted[0].state, ProductInstance::State::Vaulted);

        const auto installer = vault.getVaultedInstallerPath ("zevra-daw");
        EXPECT_EQ (installer.getFileName(), "ZEVRA-DAW-" + version + "-win-x64.zip");
        // Exactly two entries means no partial file or resume record stayed behind after a
        // finished download.
        EXPECT_EQ (vaultFolderOf ("zevra-daw").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2)
            << "only the installer and vault.json belong in the product's Vault folder";

        const auto installed = installAndWait (installs, "zevra-daw", installer);
        ASSERT_TRUE (installed.first) << version << ": " << installed.second;

        // On the second pass these checks show that 1.0.2 replaced 1.0.1 at the same location,
        // both when read at the executable and when detected without a path.
        const auto executable = InstallService::findInstalledLocation ("zevra-daw");
        EXPECT_EQ (executable, hubSecurity::getProductsRoot().getChildFile ("zevra-daw").getChildFile ("ZEVRA DAW.exe"));
        EXPECT_EQ (InstalledVersionDetector::detectVersionAt (executable), version);
        EXPECT_EQ (InstalledVersionDetector::detectInstalledVersion(), version);
    }
}

TEST_F (DownloadInstallRoadTest, InstallWorksOfflineFromTheVault)
{
    DownloadService downloads;
    const auto product = sampleProductFromServer (server, "1.0.2");
    ASSERT_TRUE (downloadAndWait (downloads, product).ok);
    // From here on no request can reach the server, so both installs below depend only on the
    // vaulted installer.
    server.stop();

    InstallService installs;
    const auto installer = VaultService().getVaultedInstallerPath ("zevra-daw");
    const auto first = installAndWait (installs, "zevra-daw", installer);
    // Installing the same installer a second time over an existing install must also succeed.
    const auto again = installAndWait (installs, "zevra-daw", installer);
    EXPECT_TRUE (first.first) << first.second;
    EXPECT_TRUE (again.first) << again.second;
    EXPECT_EQ (InstalledVersionDetector::detectVersionAt (InstallService::findInstalledLocation ("zevra-daw")), "1.0.2");
}

// Only packages of the newest version are compared, and only their digest and the tail of their
// URL, so the embedded manifest may name any host.
TEST (DownloadSampleDigests, FallbackManifestNamesTheSamplePackagesDigests)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("FallbackManifest_json", size);
    ASSERT_NE (data, nullptr);

    const auto products = ManifestService::parseManifest (juce::String::fromUTF8 (data, size));
    ASSERT_EQ (products.size(), 1u);

    for (const auto& package : samplePackages::makeAllPackages())
    {
        if (package.version != samplePackages::newestVersion)
            continue;

        // Assets are looked up by the package's platform name, for example "win".
        const auto* asset = products[0].findAsset (package.platform.toStdString());
        ASSERT_NE (asset, nullptr) << package.platform;
        EXPECT_EQ (asset->sha256, samplePackages::sha256Hex (package.bytes))
            << "the embedded \"" << package.platform << "\" digest is not the sample package's";
        EXPECT_TRUE (asset->url.endsWith (package.urlPath)) << asset->url;
    }
}
