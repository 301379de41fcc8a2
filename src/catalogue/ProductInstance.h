#pragma once

#include "catalogue/Product.h"

#include <juce_core/juce_core.h>

/**
    One product as the library shows it: the manifest's product together with what the Vault
    holds, what is installed and in which version, and what the hub is doing with it now.
    A plain value, copied freely; two instances stand for the same product when their products'
    identities are equal (see isSameProduct).
*/
struct ProductInstance
{
    enum class State : juce::int32
    {
        NotInstalled    = 0,   // not installed, no installer in the Vault
        Downloading     = 1,   // a download is queued or running
        Vaulted         = 2,   // installer in the Vault, not installed
        Installing      = 3,   // an install or reinstall is running
        Installed       = 4,   // installed, not older than the manifest version (or version unknown)
        UpdateAvailable = 5    // installed and older than the manifest version
    };

    Product product;
    State state = State::NotInstalled;
    double downloadProgress = 0.0;      // 0..1, meaningful only while Downloading
    bool reconnecting = false;          // while Downloading: the line broke off, a retry is pending
    double resumableFraction = -1.0;    // 0..1 held by an interrupted download the next one continues; negative: none
    juce::String installedVersion;      // empty when not installed or not detectable
    juce::File vaultedInstaller;        // empty when the Vault holds none
    bool updateAvailable = false;       // true exactly in UpdateAvailable
    juce::String availableVersion;      // the offered version, empty unless UpdateAvailable

    /** Instances are told apart by nothing but their product's identity. */
    bool isSameProduct (const ProductInstance& other) const   { return product.id == other.product.id; }

    /** The state's name as written in code ("NotInstalled", "UpdateAvailable", ...), for logs and
        test messages. */
    static juce::String getStateName (State state);
};
