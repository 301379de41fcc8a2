/*
 * Builds the library's product list from the manifest, the Vault and the disk, and works out each
 * product's state. mergeProductInstances runs makeListedInstance over every manifest product in
 * order, then appends each Vault-only product through settleVaultOnlyInstance. Both read the disk
 * only through the ProductSources callbacks. compareVersions decides whether an installed product
 * counts as outdated. getCommunityLibraryAction then reads one product's state from the merged
 * list to label the community page's button.
 */
#include "ui/ProductInstanceMerge.h"

#include <algorithm>

int hub::compareVersions (const juce::String& installed, const juce::String& offered)
{
    // Tokens are split on "." only. getIntValue reads each token's leading integer, so a
    // non-numeric part counts as 0.
    juce::StringArray a, b;
    a.addTokens (installed, ".", {});
    b.addTokens (offered, ".", {});

    // Walks to the longer list's length and pads the shorter one with zeros. "1.9" against "1.10"
    // stops at the second part with 9 < 10 and returns -1, while "1.0" against "1.0.0" runs out
    // equal and returns 0. Only -1, 0 and 1 are returned.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto left = i < a.size() ? a[i].getIntValue() : 0;
        const auto right = i < b.size() ? b[i].getIntValue() : 0;

        if (left != right)
            return left < right ? -1 : 1;
    }

    return 0;
}

namespace
{
    using State = ProductInstance::State;

    /** A product of the manifest with its state: work in flight first, then what is on disk. */
    ProductInstance makeListedInstance (const Product& product, const hub::ProductSources& sources,
                                        const std::map<juce::String, double>& activeDownloads,
                                        const std::set<juce::String>& activeInstalls)
    {
        ProductInstance instance;
        instance.product = product;
        // The installer file is kept on the instance even when it does not exist; vaulted records
        // whether it does.
        instance.vaultedInstaller = sources.vaultedInstaller (product.id);

        const auto vaulted = instance.vaultedInstaller.existsAsFile();
        const auto location = sources.installedLocation (product.id);
        const auto installed = location.exists();

        // Only an existing install location is asked for its version; otherwise installedVersion
        // stays empty.
        if (installed)
            instance.installedVersion = sources.installedVersion (location);

        // An active download wins over an active install, which wins over what is on disk, so an
        // installed product that is being downloaded shows as Downloading.
        if (const auto download = activeDownloads.find (product.id); download != activeDownloads.end())
        {
            instance.state = State::Downloading;
            instance.downloadProgress = download->second;
        }
        else if (activeInstalls.count (product.id) > 0)
        {
            instance.state = State::Installing;
        }
        else if (installed)
        {
            // An unknown (empty) installed version never counts as outdated, and an installed
            // version higher than the offered one is Installed too.
            if (instance.installedVersion.isNotEmpty() && hub::compareVersions (instance.installedVersion, product.version) < 0)
            {
                instance.state = State::UpdateAvailable;
                instance.updateAvailable = true;
                instance.availableVersion = product.version;
            }
            else
            {
                instance.state = State::Installed;
            }
        }
        else
        {
            // A product that is both installed and held in the Vault shows as installed; Vaulted
            // means a saved installer with nothing on disk.
            instance.state = vaulted ? State::Vaulted : State::NotInstalled;
        }

        // An interrupted download of the offered installer is what the next download continues.
        if ((instance.state == State::NotInstalled || instance.state == State::UpdateAvailable) && sources.resumableFraction)
            instance.resumableFraction = sources.resumableFraction (product);

        return instance;
    }

    /** A product only the Vault holds: installed or installing where it is, vaulted otherwise. */
    ProductInstance settleVaultOnlyInstance (ProductInstance vaultOnly, const hub::ProductSources& sources,
                                             const std::set<juce::String>& activeInstalls)
    {
        // Starts from the state the Vault store gave the instance, which stands unless the disk or
        // an install below overrides it.
        const auto location = sources.installedLocation (vaultOnly.product.id);

        if (location.exists())
        {
            vaultOnly.installedVersion = sources.installedVersion (location);
            vaultOnly.state = State::Installed;
        }

        // Checked after the disk, so an install in progress overrides Installed. Downloads are not
        // consulted for Vault-only products.
        if (activeInstalls.count (vaultOnly.product.id) > 0)
            vaultOnly.state = State::Installing;

        return vaultOnly;
    }
}

std::vector<ProductInstance> hub::mergeProductInstances (const std::vector<Product>& manifestProducts,
                                                         const ProductSources& sources,
                                                         const std::map<juce::String, double>& activeDownloads,
                                                         const std::set<juce::String>& activeInstalls)
{
    std::vector<ProductInstance> instances;
    // The reserve covers the manifest only; Vault-only products may still grow the vector.
    instances.reserve (manifestProducts.size());

    for (const auto& product : manifestProducts)
        instances.push_back (makeListedInstance (product, sources, activeDownloads, activeInstalls));

    // vaultedProducts is called once and its result lives for the whole loop, which lets each
    // element be moved out.
    for (auto& vaultOnly : sources.vaultedProducts())
    {
        // The scan includes the Vault-only products already appended, so an identity repeated in
        // the Vault's own list is added only once.
        const auto listed = std::any_of (instances.begin(), instances.end(), [&] (const ProductInstance& i)
        {
            return i.product.id == vaultOnly.product.id;
        });

        if (! listed)
            instances.push_back (settleVaultOnlyInstance (std::move (vaultOnly), sources, activeInstalls));
    }

    return instances;
}

hub::LibraryActionText hub::getCommunityLibraryAction (const std::vector<ProductInstance>& instances)
{
    using State = ProductInstance::State;

    // The first match wins, and here the identity is compared ignoring case, unlike in the merge.
    const auto flagship = std::find_if (instances.begin(), instances.end(), [] (const ProductInstance& i)
    {
        return i.product.id.equalsIgnoreCase ("zevra-daw");
    });

    // When the flagship product is not in the list at all, the button still offers to get it.
    if (flagship == instances.end())
        return { "GET ZEVRA DAW", "Open Library to find ZEVRA DAW." };

    switch (flagship->state)
    {
        case State::Downloading:     return { "GET ZEVRA DAW", "Open Library to view the current ZEVRA DAW download." };
        case State::Vaulted:         return { "GET ZEVRA DAW", "Open Library to install the ZEVRA DAW copy saved in your Vault." };
        case State::Installing:      return { "GET ZEVRA DAW", "Open Library to view the current ZEVRA DAW installation." };
        case State::Installed:       return { "MANAGE ZEVRA DAW", "Open Library to manage the installed ZEVRA DAW." };
        case State::UpdateAvailable: return { "UPDATE ZEVRA DAW", "Open Library to review the verified ZEVRA DAW update." };
        // NotInstalled shares its text with any state not listed above.
        case State::NotInstalled:
        default:                     return { "GET ZEVRA DAW", "Open Library to download or install ZEVRA DAW." };
    }
}
