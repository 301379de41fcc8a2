/*
 * Checks that hub::getPrimaryActionSpec turns a product instance's state, the online flag, its
 * Windows download URL and its progress fields into the card's primary button: label, action id,
 * tooltip, colours and enabled flag. It also checks the hub formatting helpers for percentages and
 * byte sizes. A local factory builds one fixed product instance, and table-driven tests pass each
 * row through the function and compare every field. SCOPED_TRACE or streamed names identify the
 * failing row, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "ui/HubFormat.h"
#include "ui/PrimaryActionSpec.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    using State = ProductInstance::State;
    using LF = HubLookAndFeel;

    // A single non-ASCII character used inside the offline tooltips; it is built with fromUTF8 so
    // the expected strings match byte for byte.
    const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");

    // Only the "win" platform gets a URL, and only when winUrl is non-empty, so passing "" models
    // a product with no Windows asset at all.
    ProductInstance makeInstance (State state, const juce::String& winUrl, double progress = 0.0)
    {
        ProductInstance instance;
        instance.product.id = "zevra-daw";
        instance.product.name = "ZEVRA DAW";
        instance.product.version = "1.0.2";
        instance.state = state;
        instance.downloadProgress = progress;

        if (winUrl.isNotEmpty())
            instance.product.platforms["win"].url = winUrl;

        // availableVersion equals product.version here, which is where the expected tooltip
        // "Download version 1.0.2 to the Vault" takes its number.
        if (state == State::UpdateAvailable)
        {
            instance.updateAvailable = true;
            instance.availableVersion = "1.0.2";
        }

        return instance;
    }
}

TEST (PrimaryActionSpec, EveryRowOfTheTable)
{
    const juce::String web = "https://downloads.example/zevra.zip";

    struct Row
    {
        State state; bool online; juce::String url; double progress;
        juce::String label, action, tooltip; juce::Colour button, text; bool enabled;
    };

    // Downloading shows progress as a whole percent (0.42 → "42%") and stays disabled whether
    // online or not. Vaulted stays enabled offline and even with no URL, because the install uses
    // the Vault copy. Installed opens offline. Being offline disables Update and Download. Only
    // http and https URLs count, and the scheme is matched regardless of case, so ftp, file and
    // empty URLs disable the button. The out-of-range state 42 behaves like NotInstalled.
    const Row rows[] = {
        { State::Downloading, true, web, 0.42, "42%", "", "Download in progress", LF::bgRaised, LF::textDim, false },
        { State::Downloading, false, web, 0.5, "50%", "", "Download in progress", LF::bgRaised, LF::textDim, false },
        { State::Vaulted, true, web, 0, "INSTALL", "install", "Install from the Vault (works offline)", LF::accentOrange, LF::textPrimary, true },
        { State::Vaulted, false, "", 0, "INSTALL", "install", "Install from the Vault (works offline)", LF::accentOrange, LF::textPrimary, true },
        { State::Installing, true, web, 0, juce::String::fromUTF8 ("INSTALLING\xe2\x80\xa6"), "", "Install in progress", LF::bgRaised, LF::textDim, false },
        { State::Installed, false, web, 0, "Open", "open", "Launch ZEVRA DAW", LF::accentCyan, LF::bgDark, true },
        { State::UpdateAvailable, false, web, 0, "UPDATE", "update", "Offline " + dash + " updates unavailable", LF::accentOrange, LF::textDim, false },
        { State::UpdateAvailable, true, web, 0, "UPDATE", "update", "Download version 1.0.2 to the Vault", LF::accentOrange, LF::textPrimary, true },
        { State::UpdateAvailable, true, "ftp://x/y.zip", 0, "UPDATE", "update", "No download available for this platform", LF::accentOrange, LF::textDim, false },
        { State::NotInstalled, false, web, 0, "DOWNLOAD", "download", "Offline " + dash + " downloads unavailable", LF::accentOrange, LF::textDim, false },
        { State::NotInstalled, true, web, 0, "DOWNLOAD", "download", "Download the installer to the Vault", LF::accentOrange, LF::textPrimary, true },
        { State::NotInstalled, true, "HTTP://UPPER.CASE/x.zip", 0, "DOWNLOAD", "download", "Download the installer to the Vault", LF::accentOrange, LF::textPrimary, true },
        { State::NotInstalled, true, "file:///C:/x.exe", 0, "DOWNLOAD", "download", "No download available for this platform", LF::accentOrange, LF::textDim, false },
        { State::NotInstalled, true, "", 0, "DOWNLOAD", "download", "No download available for this platform", LF::accentOrange, LF::textDim, false },
        { (State) 42, true, web, 0, "DOWNLOAD", "download", "Download the installer to the Vault", LF::accentOrange, LF::textPrimary, true },
        { (State) 42, false, web, 0, "DOWNLOAD", "download", "Offline " + dash + " downloads unavailable", LF::accentOrange, LF::textDim, false },
    };

    for (const auto& row : rows)
    {
        const auto primary = hub::getPrimaryActionSpec (makeInstance (row.state, row.url, row.progress), row.online);
        // The trace names the state, connectivity and URL so a failure points at its row.
        SCOPED_TRACE (ProductInstance::getStateName (row.state) + (row.online ? " online " : " offline ") + row.url);

        EXPECT_EQ (primary.label, row.label);
        EXPECT_EQ (primary.action, row.action);
        EXPECT_EQ (primary.tooltip, row.tooltip);
        EXPECT_EQ (primary.buttonColour, row.button);
        EXPECT_EQ (primary.textColour, row.text);
        EXPECT_EQ (primary.enabled, row.enabled);
    }
}

// Only a "mac" URL exists, so the Windows lookup finds nothing and the button is disabled even
// online.
TEST (PrimaryActionSpec, AProductWithOnlyAMacAssetHasNoWindowsDownload)
{
    auto instance = makeInstance (State::NotInstalled, "");
    instance.product.platforms["mac"].url = "https://downloads.example/zevra.dmg";

    const auto primary = hub::getPrimaryActionSpec (instance, true);
    EXPECT_FALSE (primary.enabled);
    EXPECT_EQ (primary.tooltip, "No download available for this platform");
}

// Halves go to the even integer: 0.125 → 12.5 → "12", 0.375 → 37.5 → "38", 0.625 → 62.5 → "62".
// Other values round normally: 0.999 → 99.9 → "100" and 0.4249 → 42.49 → "42".
TEST (HubFormat, PercentRoundsHalvesToTheEvenNeighbour)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0%" }, { 0.5, "50%" }, { 0.125, "12%" }, { 0.375, "38%" }, { 0.625, "62%" },
        { 0.999, "100%" }, { 1.0, "100%" }, { 0.4249, "42%" },
    };

    for (const auto& [fraction, text] : cases)
        EXPECT_EQ (hub::formatPercent (fraction), text) << fraction;
}

// Below 1024 the size prints as whole bytes, and negatives clamp to "0 B". Above that, each unit
// step divides by 1024 and keeps three significant digits: 1095/1024 = 1.069 → "1.07 KB",
// 10235/1024 = 9.995 → "10.0 KB", 102350/1024 = 99.95 → "100 KB". 1048575 bytes is 1023.999 KB,
// which rounds to 1024 and so moves up to "1.00 MB". TB is the largest unit, so 5000 TB stays in
// TB.
TEST (HubFormat, ByteSizesWithThreeSignificantDigits)
{
    const std::pair<juce::int64, const char*> cases[] = {
        { -5, "0 B" }, { 0, "0 B" }, { 1, "1 B" }, { 1023, "1023 B" },
        { 1024, "1.00 KB" }, { 1095, "1.07 KB" }, { 1536, "1.50 KB" }, { 2048, "2.00 KB" },
        { 10234, "9.99 KB" }, { 10235, "10.0 KB" }, { 102350, "100 KB" }, { 1023 * 1024, "1023 KB" },
        { 1048575, "1.00 MB" }, { 1048576, "1.00 MB" }, { 30000000, "28.6 MB" }, { 1572864, "1.50 MB" },
        { 1073741824LL, "1.00 GB" }, { 1100000000LL, "1.02 GB" }, { 3LL << 30, "3.00 GB" }, { 5LL << 40, "5.00 TB" },
        { 5000LL << 40, "5000 TB" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (hub::formatByteSize (bytes), text) << bytes;
}

// A resumableFraction below zero means no partial file exists. The resume percentage rounds down
// rather than to nearest: 0.625 → "62 %" and 0.9996 → "99 %", so a partial file never claims 100.
// Offline, the plain DOWNLOAD label stays but is disabled, and a reconnecting download gets no
// action.
TEST (PrimaryActionSpec, InterruptedAndReconnectingDownloads)
{
    const juce::String web = "https://downloads.example/zevra.zip";
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    struct Row
    {
        const char* name; State state; bool online; double resumable; bool reconnecting;
        juce::String label, action; bool enabled;
    };

    const Row rows[] = {
        { "partial of a new product", State::NotInstalled, true, 0.62, false, "Resume download (62 %)", "download", true },
        { "partial of an update", State::UpdateAvailable, true, 0.625, false, "Resume download (62 %)", "update", true },
        { "a nearly complete file never shows 100", State::NotInstalled, true, 0.9996, false, "Resume download (99 %)", "download", true },
        { "offline: nothing to resume", State::NotInstalled, false, 0.62, false, "DOWNLOAD", "download", false },
        { "no partial", State::NotInstalled, true, -1.0, false, "DOWNLOAD", "download", true },
        { "line dropped mid-download", State::Downloading, true, -1.0, true, "Reconnecting" + ellipsis, "", false },
    };

    for (const auto& row : rows)
    {
        // Every row gets progress 0.3, yet the Downloading row expects the reconnecting label
        // rather than "30%", so reconnecting takes precedence over progress.
        auto instance = makeInstance (row.state, web, 0.3);
        instance.resumableFraction = row.resumable;
        instance.reconnecting = row.reconnecting;
        const auto primary = hub::getPrimaryActionSpec (instance, row.online);

        EXPECT_EQ (primary.label, row.label) << row.name;
        EXPECT_EQ (primary.action, row.action) << row.name;
        EXPECT_EQ (primary.enabled, row.enabled) << row.name;
    }
}
