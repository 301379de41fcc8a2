#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The footer: the Vault folder as a link, the free disk space (orange when low) and, at the
    right, either the running download's progress or a one-line status message.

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
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void setHovering (bool shouldHover);

    juce::String vaultPath;
    juce::int64 freeDiskBytes = 0;
    double downloadProgress = -1.0;
    juce::String downloadLabel;
    bool downloadReconnecting = false;
    juce::String statusMessage;
    juce::Rectangle<int> vaultLinkBounds;
    bool hoveringVaultLink = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
