#pragma once

#include "catalogue/ProductInstance.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

/** The library's list of product instances, merged from the manifest, the Vault, the installed
    products and the work in flight. Pure functions over the lookups they are given; the main
    component gives them its services. Message thread (the lookups touch the file system). */
namespace hub
{
    /** Where the merge reads what is on disk. */
    struct ProductSources
    {
        std::function<juce::File (const juce::String&)> vaultedInstaller;      // may be an empty file
        std::function<std::vector<ProductInstance>()> vaultedProducts;         // Vault store order
        std::function<juce::File (const juce::String&)> installedLocation;     // may not exist
        std::function<juce::String (const juce::File&)> installedVersion;      // empty when unknown
        std::function<double (const Product&)> resumableFraction;              // may be empty; negative: none
    };

    /** Installed version text against the manifest's: negative when the installed one is lower,
        0 when equal, positive when higher. Compared per "."-separated number, missing numbers
        counting as 0, so "1.0" equals "1.0.0" and "1.9" is lower than "1.10". */
    int compareVersions (const juce::String& installed, const juce::String& offered);

    /** Manifest products in manifest order, then the products only the Vault holds, each with its
        state decided as the library shows it. Identities are compared exactly (case-sensitive). */
    std::vector<ProductInstance> mergeProductInstances (const std::vector<Product>& manifestProducts,
                                                        const ProductSources& sources,
                                                        const std::map<juce::String, double>& activeDownloads,
                                                        const std::set<juce::String>& activeInstalls);

    /** The community page's library button: its label and what it explains. */
    struct LibraryActionText
    {
        juce::String label, description;
    };

    /** Chosen by the first instance whose identity is "zevra-daw" in any case. */
    LibraryActionText getCommunityLibraryAction (const std::vector<ProductInstance>& instances);
}
