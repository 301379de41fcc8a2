/*
 * Decides what a product's primary button says, which action it sends, its tooltip and colours,
 * and whether it is enabled, from the instance's state and whether the hub is online. Downloading
 * and Installing give a disabled button with no action. Vaulted gives Install and Installed gives
 * Open, whatever the connectivity. UpdateAvailable and NotInstalled run through the same chain of
 * cases: offline, resumable download, usable download, and no usable asset.
 */
#include "ui/PrimaryActionSpec.h"
#include "catalogue/ProductAction.h"
#include "ui/HubFormat.h"
#include "widgets/HubLookAndFeel.h"

#include <cmath>

namespace
{
    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
}

juce::String hub::getResumeLabel (double fraction)
{
    // Whole percent, never 100 % for a file that is not complete.
    const auto percent = juce::jlimit (0, 99, (int) std::floor (fraction * 100.0));
    return "Resume download (" + juce::String (percent) + " %)";
}

bool hub::hasUsableWindowsDownload (const Product& product)
{
    const auto* asset = product.findAsset ("win");
    // Only the "win" asset counts, and only when its url starts with "http" in any case, which
    // also admits "https".
    return asset != nullptr && asset->url.startsWithIgnoreCase ("http");
}

hub::PrimaryActionSpec hub::getPrimaryActionSpec (const ProductInstance& instance, bool online)
{
    using State = ProductInstance::State;
    using LF = HubLookAndFeel;

    switch (instance.state)
    {
        case State::Downloading:
            // While downloading, the reconnecting flag replaces the percentage label.
            if (instance.reconnecting)
                return { "Reconnecting" + ellipsis, {}, "The connection dropped; the download continues shortly", LF::bgRaised, LF::textDim, false };

            return { formatPercent (instance.downloadProgress), {}, "Download in progress", LF::bgRaised, LF::textDim, false };

        case State::Vaulted:
            return { "INSTALL", ProductAction::install, "Install from the Vault (works offline)", LF::accentOrange, LF::textPrimary, true };

        case State::Installing:
            return { "INSTALLING" + ellipsis, {}, "Install in progress", LF::bgRaised, LF::textDim, false };

        case State::Installed:
            return { "Open", ProductAction::open, "Launch " + instance.product.name, LF::accentCyan, LF::bgDark, true };

        case State::UpdateAvailable:
            // Offline keeps the update action and label but disables the button; the tooltip gives
            // the reason.
            if (! online)
                return { "UPDATE", ProductAction::update, "Offline " + emDash + " updates unavailable", LF::accentOrange, LF::textDim, false };

            // A resumable fraction of zero or more marks an interrupted download, and a negative
            // one means there is none. Resuming also needs a usable asset.
            if (hasUsableWindowsDownload (instance.product) && instance.resumableFraction >= 0.0)
                return { getResumeLabel (instance.resumableFraction), ProductAction::update, "Continue the interrupted download of version "
                             + instance.availableVersion, LF::accentOrange, LF::textPrimary, true };

            if (hasUsableWindowsDownload (instance.product))
                return { "UPDATE", ProductAction::update, "Download version " + instance.availableVersion + " to the Vault",
                         LF::accentOrange, LF::textPrimary, true };

            // With no usable "win" asset the button is disabled, though it still carries the
            // update action.
            return { "UPDATE", ProductAction::update, "No download available for this platform", LF::accentOrange, LF::textDim, false };

        // NotInstalled and any unlisted state fall through to the download chain below, which
        // mirrors the update chain with download wording.
        case State::NotInstalled:
        default:
            break;
    }

    if (! online)
        return { "DOWNLOAD", ProductAction::download, "Offline " + emDash + " downloads unavailable", LF::accentOrange, LF::textDim, false };

    if (hasUsableWindowsDownload (instance.product) && instance.resumableFraction >= 0.0)
        return { getResumeLabel (instance.resumableFraction), ProductAction::download, "Continue the interrupted download",
                 LF::accentOrange, LF::textPrimary, true };

    if (hasUsableWindowsDownload (instance.product))
        return { "DOWNLOAD", ProductAction::download, "Download the installer to the Vault", LF::accentOrange, LF::textPrimary, true };

    return { "DOWNLOAD", ProductAction::download, "No download available for this platform", LF::accentOrange, LF::textDim, false };
}
