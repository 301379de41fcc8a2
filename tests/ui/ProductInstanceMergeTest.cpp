/*
 * Checks hub::mergeProductInstances, which combines manifest products with disk state and the
 * in-progress download and install sets into one list of product instances with their states. It
 * also checks hub::compareVersions and hub::getCommunityLibraryAction. A FakeDisk fixture creates
 * real files in a temporary folder and exposes them through hub::ProductSources callbacks, so the
 * merge sees existing files and their versions without a real detector. Each case builds its own
 * FakeDisk.
 */
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "ui/ProductInstanceMerge.h"

namespace
{
    using State = ProductInstance::State;

    Product makeProduct (const juce::String& id, const juce::String& version)
    {
        Product product;
        product.id = id;
        product.name = id.toUpperCase();
        product.version = version;
        return product;
    }

    /** What the disk holds, as real files in a temporary folder: installers and installed
        executables with the versions a detector would read from them. Files are numbered, not
        named after identities, so the cases behave alike on case-insensitive file systems. */
    struct FakeDisk
    {
        ScopedTempFolder folder { "merge" };
        std::map<juce::String, juce::File> installers, executables;
        std::map<juce::String, juce::String> versions;      // identity → version
        std::vector<ProductInstance> vaultOnly;

        // Names come from the combined size of both maps (0.bin, 1.bin, …), and each file is
        // created so that existence checks succeed.
        juce::File newFile()
        {
            auto file = folder / (juce::String (installers.size() + executables.size()) + ".bin");
            file.create();
            return file;
        }

        juce::File vault (const juce::String& id)               { return installers[id] = newFile(); }

        void install (const juce::String& id, const juce::String& version)
        {
            executables[id] = newFile();
            versions[id] = version;
        }

        // The record carries version 9.9, its own installer and the Vaulted state, so the merge
        // can list it without a manifest entry.
        void addVaultOnly (const juce::String& id)
        {
            ProductInstance instance;
            instance.product = makeProduct (id, "9.9");
            instance.state = State::Vaulted;
            instance.vaultedInstaller = vault (id);
            vaultOnly.push_back (instance);
        }

        // The lambdas capture this, so the sources must not outlive the FakeDisk. An unknown
        // installer id gives a default File, and an unknown executable id gives a path that was
        // never created. installedVersion maps an executable back to its recorded version and
        // gives "" for any other file.
        hub::ProductSources sources()
        {
            hub::ProductSources s;
            s.vaultedInstaller = [this] (const juce::String& id) { return installers.count (id) ? installers[id] : juce::File(); };
            s.vaultedProducts = [this] { return vaultOnly; };
            s.installedLocation = [this] (const juce::String& id) { return executables.count (id) ? executables[id] : folder / "missing.exe"; };
            s.installedVersion = [this] (const juce::File& f)
            {
                for (const auto& [id, exe] : executables)
                    if (exe == f)
                        return versions[id];
                return juce::String();
            };
            return s;
        }
    };
}

// Results are -1, 0 or 1. The parts are compared as numbers ("1.9" < "1.10"), missing parts count
// as 0 ("1.0" == "1.0.0"), and an empty part also counts as 0 ("1..2" == "1.0.2"). A trailing
// non-numeric suffix is ignored ("1.2beta" == "1.2"), "abc" equals "0", and "" is lower than
// "1.0".
TEST (ProductInstanceMerge, VersionComparison)
{
    struct Case { const char* installed; const char* offered; int expected; };
    const Case cases[] = {
        { "1.0.1", "1.0.2", -1 }, { "1.0.2", "1.0.2", 0 }, { "2.0", "1.9.9", 1 }, { "1.0", "1.0.0", 0 },
        { "1.9", "1.10", -1 }, { "1.0.0.1", "1.0", 1 }, { "1..2", "1.0.2", 0 }, { "1.2beta", "1.2", 0 },
        { "", "1.0", -1 }, { "abc", "0", 0 }, { "10", "9.99", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hub::compareVersions (c.installed, c.offered), c.expected) << c.installed << " vs " << c.offered;
}

// Precedence is downloading, then installing, then installed or update available, then vaulted,
// then not installed. An update is reported only when a readable installed version is older than
// the manifest's; an unreadable version counts as Installed.
TEST (ProductInstanceMerge, StatesFirstMatchWins)
{
    struct Case
    {
        const char* name; bool vaulted; const char* installedVersion; bool downloading; bool installing;
        State state; const char* availableVersion;
    };

    // installedVersion: nullptr = not installed, "" = installed without a readable version.
    const Case cases[] = {
        { "nothing", false, nullptr, false, false, State::NotInstalled, "" },
        { "vaulted", true, nullptr, false, false, State::Vaulted, "" },
        { "installed older", false, "1.0.1", false, false, State::UpdateAvailable, "1.0.2" },
        { "installed same", false, "1.0.2", false, false, State::Installed, "" },
        { "installed newer", false, "2.0", false, false, State::Installed, "" },
        { "installed without version", false, "", false, false, State::Installed, "" },
        { "installed and vaulted", true, "1.0.2", false, false, State::Installed, "" },
        { "installed older and vaulted", true, "1.0", false, false, State::UpdateAvailable, "1.0.2" },
        { "downloading beats all", true, "1.0", true, true, State::Downloading, "" },
        { "installing beats installed", true, "1.0.2", false, true, State::Installing, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDisk disk;

        if (c.vaulted)
            disk.vault ("zevra-daw");
        if (c.installedVersion != nullptr)
            disk.install ("zevra-daw", c.installedVersion);

        std::map<juce::String, double> downloads;
        std::set<juce::String> installs;
        if (c.downloading) downloads["zevra-daw"] = 0.25;
        if (c.installing) installs.insert ("zevra-daw");

        // A single manifest product at version 1.0.2 is the offered version for every case.
        const auto list = hub::mergeProductInstances ({ makeProduct ("zevra-daw", "1.0.2") }, disk.sources(), downloads, installs);

        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (ProductInstance::getStateName (list[0].state), ProductInstance::getStateName (c.state));
        EXPECT_EQ (list[0].updateAvailable, c.state == State::UpdateAvailable);
        EXPECT_EQ (list[0].availableVersion, juce::String (c.availableVersion));
        EXPECT_EQ (list[0].downloadProgress, c.downloading ? 0.25 : 0.0);
        // The merged instance keeps the vaulted installer exactly when one was created on disk.
        EXPECT_EQ (list[0].vaultedInstaller.existsAsFile(), c.vaulted);
        EXPECT_EQ (list[0].installedVersion, juce::String (c.installedVersion != nullptr ? c.installedVersion : ""));
    }
}

// The result lists manifest products first in manifest order, then Vault-only records in the order
// vaultedProducts returns them. A record is skipped only when its id matches a manifest id
// exactly, so "Zevra-DAW" is listed separately. Vault-only products still take Installed or
// Installing from the disk and the install set.
TEST (ProductInstanceMerge, ManifestOrderThenVaultOnlyProductsByExactIdentity)
{
    FakeDisk disk;
    disk.addVaultOnly ("old-synth");
    disk.addVaultOnly ("Zevra-DAW");     // differs from the manifest's only by case: listed again
    disk.addVaultOnly ("drums");         // also in the manifest: listed once
    disk.addVaultOnly ("installed-extra");
    disk.install ("installed-extra", "0.1");
    disk.addVaultOnly ("busy-extra");
    disk.install ("busy-extra", "");

    std::map<juce::String, double> downloads { { "old-synth", 0.5 } };     // not reflected for Vault-only products
    std::set<juce::String> installs { "busy-extra" };

    const auto list = hub::mergeProductInstances ({ makeProduct ("zevra-daw", "1.0"), makeProduct ("drums", "2.0") },
                                                  disk.sources(), downloads, installs);

    struct Expected { const char* id; State state; const char* installedVersion; };
    const Expected expected[] = {
        { "zevra-daw", State::NotInstalled, "" },
        { "drums", State::Vaulted, "" },
        { "old-synth", State::Vaulted, "" },
        { "Zevra-DAW", State::Vaulted, "" },
        { "installed-extra", State::Installed, "0.1" },    // no update check for these
        { "busy-extra", State::Installing, "" },
    };

    ASSERT_EQ (list.size(), std::size (expected));

    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (list[i].product.id, expected[i].id);
        EXPECT_EQ (ProductInstance::getStateName (list[i].state), ProductInstance::getStateName (expected[i].state));
        EXPECT_EQ (list[i].installedVersion, expected[i].installedVersion);
        // The installed version 0.1 is older than the Vault record's 9.9, yet no update is
        // reported.
        EXPECT_FALSE (list[i].updateAvailable);
    }

    // list[2] is old-synth, whose version comes from its Vault record and not from any manifest
    // entry.
    EXPECT_EQ (list[2].product.version, "9.9") << "a Vault-only product is described by its Vault record";
}

// The flagship id is matched regardless of case ("ZEVRA-DAW" matches). The label is GET unless the
// product is Installed (MANAGE) or has an update (UPDATE). Any other id, and the out-of-range
// state 9, fall back to the find or not-installed wording.
TEST (ProductInstanceMerge, CommunityLibraryLabelFollowsTheFlagship)
{
    struct Case { const char* id; State state; const char* label; const char* description; };
    const Case cases[] = {
        { "other", State::Installed, "GET ZEVRA DAW", "Open Library to find ZEVRA DAW." },
        { "zevra-daw", State::NotInstalled, "GET ZEVRA DAW", "Open Library to download or install ZEVRA DAW." },
        { "ZEVRA-DAW", State::Downloading, "GET ZEVRA DAW", "Open Library to view the current ZEVRA DAW download." },
        { "zevra-daw", State::Vaulted, "GET ZEVRA DAW", "Open Library to install the ZEVRA DAW copy saved in your Vault." },
        { "zevra-daw", State::Installing, "GET ZEVRA DAW", "Open Library to view the current ZEVRA DAW installation." },
        { "zevra-daw", State::Installed, "MANAGE ZEVRA DAW", "Open Library to manage the installed ZEVRA DAW." },
        { "zevra-daw", State::UpdateAvailable, "UPDATE ZEVRA DAW", "Open Library to review the verified ZEVRA DAW update." },
        { "zevra-daw", (State) 9, "GET ZEVRA DAW", "Open Library to download or install ZEVRA DAW." },
    };

    for (const auto& c : cases)
    {
        ProductInstance instance;
        instance.product.id = c.id;
        instance.state = c.state;

        const auto action = hub::getCommunityLibraryAction ({ instance });
        EXPECT_EQ (action.label, c.label) << c.id << " " << (int) c.state;
        EXPECT_EQ (action.description, c.description) << c.id << " " << (int) c.state;
    }

    // An empty list behaves like a list without the flagship.
    EXPECT_EQ (hub::getCommunityLibraryAction ({}).description, "Open Library to find ZEVRA DAW.");
}

// The resumable fraction is kept only for NotInstalled and UpdateAvailable with no active
// download; every other case gets -1.
TEST (ProductInstanceMerge, InterruptedDownloadIsOfferedOnlyWhereADownloadIsTheNextStep)
{
    struct Case { const char* name; bool vaulted; const char* installedVersion; bool downloading; double expected; };

    const Case cases[] = {
        { "not installed", false, nullptr, false, 0.62 },
        { "update available", false, "1.0.1", false, 0.62 },
        { "vaulted: installing is the next step", true, nullptr, false, -1.0 },
        { "installed and current", false, "1.0.2", false, -1.0 },
        { "already downloading", false, nullptr, true, -1.0 },
    };

    for (const auto& c : cases)
    {
        FakeDisk disk;

        if (c.vaulted)
            disk.vault ("zevra-daw");

        if (c.installedVersion != nullptr)
            disk.install ("zevra-daw", c.installedVersion);

        auto sources = disk.sources();
        // The stub reports 0.62 for every product, so the merged value shows whether the merge
        // kept it or replaced it with -1.
        sources.resumableFraction = [] (const Product&) { return 0.62; };
        std::map<juce::String, double> downloads;

        if (c.downloading)
            downloads["zevra-daw"] = 0.1;

        const auto merged = hub::mergeProductInstances ({ makeProduct ("zevra-daw", "1.0.2") }, sources, downloads, {});
        ASSERT_EQ (merged.size(), 1u) << c.name;
        EXPECT_EQ (merged[0].resumableFraction, c.expected) << c.name;
    }
}
