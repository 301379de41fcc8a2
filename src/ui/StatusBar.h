#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The footer: the Vault folder as a link, the free disk space (orange when low) and, at the
    right, either the running download's progress or a one-line status message.

    The bar paints the link and takes its clicks; a child hyperlink button over the path (which
    lets every click through to the bar) is its keyboard and screen-reader side: it takes Tab,
    draws the focus ring, opens the Vault on Space or Return and reads out as "Vault: " and the
    path.

    Message thread only.
*/
class StatusBar : public juce::Component,
                  public juce::SettableTooltipClient
{
public:
    StatusBar();

    void setVaultPath (const juce::String& path);
    void setFreeDisk (juce::int64 bytes);
    /** The fraction is clamped to 0 … 1. */
    void setDownloadProgress (double fraction, const juce::String& label);
    void clearDownloadProgress();

    /** Shows "Reconnecting…" instead of the download's line until the next progress report. */
    void setDownloadReconnecting();
    bool isDownloadReconnecting() const noexcept            { return downloadReconnecting; }
    void setStatusMessage (const juce::String& message);
    void clearStatusMessage();

    const juce::String& getVaultPath() const noexcept       { return vaultPath; }
    juce::Button& getVaultLinkButton() noexcept             { return vaultLinkButton; }
    juce::int64 getFreeDisk() const noexcept                { return freeDiskBytes; }
    double getDownloadProgress() const noexcept             { return downloadProgress; }
    const juce::String& getDownloadLabel() const noexcept   { return downloadLabel; }
    const juce::String& getStatusMessage() const noexcept   { return statusMessage; }
    juce::Rectangle<int> getVaultLinkBounds() const noexcept { return vaultLinkBounds; }

    /** The path as the bar shows it: whole up to 50 characters, else "…" and its last 49. */
    static juce::String shortenPath (const juce::String& path);

    /** True when free space is known and below 5 GiB. */
    static bool isLowDiskSpace (juce::int64 bytes) noexcept;

    std::function<void()> onVaultClicked;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    /** Draws nothing but the focus ring round the path the bar paints. */
    struct VaultLinkButton : juce::HyperlinkButton
    {
        VaultLinkButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    void setHovering (bool shouldHover);
    /** Where the path text is drawn for the current width and path. */
    juce::Rectangle<int> computeVaultLinkBounds() const;
    void placeVaultLinkButton();

    juce::String vaultPath;
    juce::int64 freeDiskBytes = 0;
    double downloadProgress = -1.0;
    juce::String downloadLabel;
    bool downloadReconnecting = false;
    juce::String statusMessage;
    juce::Rectangle<int> vaultLinkBounds;
    bool hoveringVaultLink = false;
    VaultLinkButton vaultLinkButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
