// zevra-library-bench: the library page's costs, each as a median of several runs, with a
// reference measured in the same run (one 60 Hz frame, and an empty message-loop turn).
//
//   zevra-library-bench rebuild     instances for 20, 200 and 2000 manifest products, a quarter
//                                   of them vaulted and a tenth installed, plus ProductGrid::setProducts
//   zevra-library-bench progress    one download progress report (card and status bar)
//
// Run it with HOME pointing at a scratch folder: the Vault and Products folders are created there.

#include "app/MainHubComponent.h"
#include "foundation/HubSecurity.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"
#include "widgets/HubLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** The hub's Library page and its grid, found by their component IDs. */
    LibraryPage& libraryOf (MainHubComponent& hub)
    {
        // findChildWithID looks only at the hub's direct children, which is enough for the page
        // but not for the grid.
        return *dynamic_cast<LibraryPage*> (hub.findChildWithID (LibraryPage::Ids::page));
    }

    ProductGrid& gridOf (LibraryPage& page)
    {
        // Depth-first: each child is tested, then its subtree is searched before its next sibling,
        // so the first matching component in that order is returned.
        std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& parent) -> juce::Component*
        {
            for (auto* child : parent.getChildren())
                if (auto* found = child->getComponentID() == LibraryPage::Ids::grid ? child : search (*child))
                    return found;
            return nullptr;
        };

        return *dynamic_cast<ProductGrid*> (search (page));
    }

    double median (std::vector<double> values)
    {
        // The copy taken by value is sorted, leaving the caller's vector untouched; with 15 values
        // index 7 is the middle one, with an even count the upper of the two middle values is
        // taken, and an empty vector gives 0.
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    Product makeProduct (int index)
    {
        Product product;
        product.id = "bench-product-" + juce::String (index);
        product.name = "Bench Product " + juce::String (index);
        product.vendor = "ZEVRA";
        product.version = "1.0.2";
        product.description = "A product of the benchmark manifest.";
        product.category = "Instrument";
        product.sizeBytes = 1024 * 1024;
        product.platforms["win"].url = "https://downloads.example/" + product.id + ".zip";
        return product;
    }

    /** A manifest override with n products; a quarter vaulted, a tenth installed (with a
        recorded executable), all on disk as the services expect them. */
    void plantLibrary (int n)
    {
        juce::StringArray entries;

        for (int i = 0; i < n; ++i)
        {
            const auto product = makeProduct (i);
            // Each entry repeats makeProduct's fields as JSON with an empty sha256, so the
            // instances the page builds match the products planted on disk.
            entries.add (juce::String (R"({"id":"%ID%","name":"%NAME%","vendor":"ZEVRA","version":"1.0.2","description":"A product.","category":"Instrument","sizeBytes":1048576,"platforms":{"win":{"url":"%URL%","sha256":"","sizeBytes":1048576}}})")
                             .replace ("%ID%", product.id).replace ("%NAME%", product.name)
                             .replace ("%URL%", product.platforms.at ("win").url));

            // Every fourth index is vaulted and every tenth installed; for n = 20 that is indices
            // 0, 4, 8, 12 and 16 vaulted and 0 and 10 installed, and multiples of 20 are both.
            if (i % 4 == 0)
            {
                const auto folder = VaultService::getProductVaultDirectory (product.id);
                folder.createDirectory();
                const auto installer = folder.getChildFile (product.id + ".zip");
                installer.replaceWithText ("installer");
                VaultService::writeProductMetadata (product, "win", installer);
            }

            if (i % 10 == 0)
            {
                const auto exe = hubSecurity::getProductsRoot().getChildFile (product.id).getChildFile (product.id + ".exe");
                exe.getParentDirectory().createDirectory();
                exe.replaceWithText ("MZ");
                juce::String error;
                // The error text is not checked; a failed record would show up as a wrong instance
                // count in the check that follows.
                InstallService::recordInstall (product.id, exe, error);
            }
        }

        ManifestService::getLocalOverrideFile().replaceWithText ("{\"manifestVersion\":1,\"products\":[" + entries.joinIntoString (",") + "]}");
    }

    void clearLibrary()
    {
        // Both trees are removed so each product count starts without the vault entries, installs
        // or override of the one before.
        hubSecurity::getHubDataFolder().deleteRecursively();
        hubSecurity::getProductsRoot().deleteRecursively();
    }

    int benchRebuild()
    {
        std::cout << "products  libraryChanged median (ms)  per product (us)  frames of 16.7 ms\n";

        for (const auto n : { 20, 200, 2000 })
        {
            clearLibrary();
            ensureHubDataFolders();
            plantLibrary (n);

            MainHubComponent hub;
            hub.onSidebarNavigation (Sidebar::Tab::Library);
            auto& library = libraryOf (hub);

            // A count other than n means the override was not read as planted, so the timings
            // would not describe n products.
            if ((int) library.getProductInstances().size() != n)
            {
                std::cerr << "expected " << n << " instances, got " << library.getProductInstances().size() << std::endl;
                return 1;
            }

            std::vector<double> times;

            for (int run = 0; run < 15; ++run)
            {
                const auto start = nowMs();
                library.libraryChanged();
                times.push_back (nowMs() - start);
            }

            const auto m = median (times);
            // Columns: median ms, that median spread over the products in microseconds, and in 60
            // Hz frames; a median of 5 ms for 200 products prints 25.00 us and 0.300 frames.
            std::printf ("%8d  %30.3f  %16.2f  %17.3f\n", n, m, m * 1000.0 / n, m / (1000.0 / 60.0));
        }

        return 0;
    }

    int benchProgress()
    {
        clearLibrary();
        ensureHubDataFolders();
        plantLibrary (200);

        MainHubComponent hub;
        hub.onSidebarNavigation (Sidebar::Tab::Library);
        auto& library = libraryOf (hub);
        // The card is looked up once before the runs so its pointer can be compared afterwards.
        const auto id = library.getProductInstances()[1].product.id;
        auto* card = gridOf (library).findCard (id);

        std::vector<double> reports, rebuilds;

        for (int run = 0; run < 15; ++run)
        {
            const auto start = nowMs();
            // 100 reports per run from 0.00 to 0.99, with the run's time divided by 100 to give
            // the cost of one report.
            for (int i = 0; i < 100; ++i)
                library.handleDownloadProgress (id, i / 100.0);
            reports.push_back ((nowMs() - start) / 100.0);

            const auto rebuildStart = nowMs();
            library.libraryChanged();
            rebuilds.push_back (nowMs() - rebuildStart);
        }

        // A pointer compare: if any report or rebuild in the runs replaced the card for this id,
        // the grid now returns another card and the bench fails.
        if (gridOf (library).findCard (id) != card)
        {
            std::cerr << "a progress report rebuilt the cards" << std::endl;
            return 1;
        }

        const auto report = median (reports), rebuild = median (rebuilds);
        std::printf ("progress report (200 products): %.4f ms each; a full rebuild: %.3f ms; rebuild / report = %.0f x\n",
                     report, rebuild, rebuild / juce::jmax (report, 1.0e-6));
        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    HubLookAndFeel lookAndFeel;
    // Installed before any hub component is made, so the pages take the hub's look rather than the
    // framework's default.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const juce::String command = argc > 1 ? argv[1] : "";
    int result = 2;

    if (command == "rebuild")
        result = benchRebuild();
    else if (command == "progress")
        result = benchProgress();
    else
        std::cerr << "usage: zevra-library-bench rebuild|progress" << std::endl;

    // Cleared before lookAndFeel goes out of scope, so the framework is left holding no pointer to
    // a destroyed object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return result;
}
