// The product actions of MainHubComponent: downloads, installs, open, reveal and Vault deletion,
// with every dialog they end in.

#include "app/MainHubComponent.h"
#include "catalogue/ProductAction.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubSecurity.h"
#include "platform/HubDesktop.h"

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
}

void MainHubComponent::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void MainHubComponent::handleProductAction (const juce::String& identity, const juce::String& action)
{
    // An identity not found in the list is ignored, as is any unrecognised action string below.
    const auto* found = findInstance (identity);

    if (found == nullptr)
        return;

    // The actions below rebuild the list, so they work on a copy.
    const auto instance = *found;

    if (action == ProductAction::download || action == ProductAction::update)
    {
        startDownload (instance);
    }
    else if (action == ProductAction::install || action == ProductAction::reinstall)
    {
        startInstall (instance, action == ProductAction::reinstall);
    }
    else if (action == ProductAction::open)
    {
        // A successful open needs no message. Otherwise the two failure cases below are told
        // apart.
        if (services.getInstallService().openInstalledProduct (identity))
            return;

        const auto installed = InstallService::findInstalledLocation (identity).existsAsFile();

        // An installed copy that exists but cannot be run, because this system cannot run Windows
        // programs, gets that explanation. Any other failure is reported as no installed copy.
        if (installed && ! HubDesktop::canRunWindowsPrograms())
            showWarning ("Open Failed", HubDesktop::getWindowsProgramsUnavailableMessage());
        else
            showWarning ("Open Failed", "No installed copy of " + instance.product.name
                                            + " could be found. Use Install (or Reinstall from the Vault) first.");
    }
    else if (action == ProductAction::cancel)
    {
        // Cancelling leads to the download's completion with DownloadService::kCancelled, which
        // handleDownloadComplete passes over silently.
        services.getDownloadService().cancelDownload (identity);
    }
    else if (action == ProductAction::reveal)
    {
        revealProduct (instance);
    }
    else if (action == ProductAction::deleteVault)
    {
        confirmDeleteFromVault (identity, instance.product.name);
    }
}

//==============================================================================
void MainHubComponent::startDownload (const ProductInstance& instance)
{
    const auto identity = instance.product.id;

    // The download is entered at 0.0 before the rebuild, so the product shows as downloading
    // before the first progress report arrives.
    activeDownloads[identity] = 0.0;
    rebuildProductInstances();
    refreshLibraryUI();
    statusBar->setDownloadProgress (0.0, instance.product.name);

    juce::Component::SafePointer<MainHubComponent> safeThis (this);

    // Both callbacks go through the safe pointer, so reports arriving after this component is
    // destroyed are dropped.
    services.getDownloadService().downloadProduct (instance.product,
        [safeThis] (const juce::String& id, double fraction)
        {
            if (safeThis != nullptr)
                safeThis->handleDownloadProgress (id, fraction);
        },
        [safeThis] (const juce::String& id, bool success, const juce::String& message)
        {
            if (safeThis != nullptr)
                safeThis->handleDownloadComplete (id, success, message);
        });
}

void MainHubComponent::handleDownloadReconnecting (const juce::String& identity)
{
    // The identity is recorded even when no matching instance is currently downloading. Only a
    // Downloading instance is marked below.
    reconnectingDownloads.insert (identity);

    for (auto& instance : productInstances)
    {
        if (instance.product.id != identity || instance.state != ProductInstance::State::Downloading)
            continue;

        instance.reconnecting = true;
        productGrid->updateProduct (instance);
        statusBar->setDownloadReconnecting();

        if (detailShown && detailPane->getProductId() == identity)
            detailPane->setProduct (instance);

        // Only the first instance with this identity is updated.
        return;
    }
}

void MainHubComponent::handleDownloadProgress (const juce::String& identity, double fraction)
{
    activeDownloads[identity] = fraction;
    // Any progress report ends the reconnecting state for that download.
    reconnectingDownloads.erase (identity);

    for (auto& instance : productInstances)
    {
        if (instance.product.id != identity)
            continue;

        instance.state = ProductInstance::State::Downloading;
        instance.downloadProgress = fraction;
        instance.reconnecting = false;
        productGrid->updateProduct (instance);
        statusBar->setDownloadProgress (fraction, instance.product.name);

        if (detailShown && detailPane->getProductId() == identity)
            detailPane->setProduct (instance);

        return;
    }
}

void MainHubComponent::handleDownloadComplete (const juce::String& identity, bool success, const juce::String& message)
{
    // The download is removed before the rebuild, so the product leaves the downloading state.
    activeDownloads.erase (identity);
    reconnectingDownloads.erase (identity);

    // The status bar's progress is cleared only when the download queue size is zero or less, so a
    // running queue keeps its progress line.
    if (services.getDownloadService().getQueueSize() <= 0)
        statusBar->clearDownloadProgress();

    rebuildProductInstances();
    refreshLibraryUI();

    const auto* instance = findInstance (identity);
    // If the product has left the list after the rebuild, the dialogs name it by its identity.
    const auto name = instance != nullptr ? instance->product.name : identity;
    const auto trimmed = message.trim();

    if (success)
    {
        // A success with a blank message ends silently. A non-blank message describes a recovery
        // artifact that was kept.
        if (trimmed.isEmpty())
            return;

        WarningNotice notice;
        notice.active = true;
        notice.statusMessage = "Download complete - cleanup attention required";
        notice.title = "Download Completed with a Cleanup Warning";
        notice.message = name + " downloaded and passed verification, but ZEVRA Hub retained a recovery artifact "
                                "that needs attention.\n\n" + trimmed;

        statusBar->setStatusMessage (notice.statusMessage);
        showWarning (notice.title, notice.message);
        return;
    }

    // A cancellation shows no dialog. The comparison uses the untrimmed message.
    if (message == DownloadService::kCancelled)
        return;

    showWarning ("Download Failed", name + " could not be downloaded.\n\n" + message
                                        + "\n\nAlready-vaulted installers are unaffected.");
}

//==============================================================================
void MainHubComponent::startInstall (const ProductInstance& instance, bool reinstall)
{
    const auto identity = instance.product.id;
    const auto installer = services.getVaultService().getVaultedInstallerPath (identity);

    // An install needs the installer to already be a file in the Vault. Without it, nothing is
    // marked as installing.
    if (! installer.existsAsFile())
    {
        showWarning ("Not in Vault", "There is no cached installer for " + instance.product.name
                                         + " in the Vault. Download it once, and reinstalls will work offline forever after.");
        return;
    }

    // Marking the install before the rebuild shows the product as installing at once.
    activeInstalls.insert (identity);
    rebuildProductInstances();
    refreshLibraryUI();
    statusBar->setStatusMessage ("Installing " + instance.product.name + ellipsis);

    juce::Component::SafePointer<MainHubComponent> safeThis (this);
    // The identity is captured by value, so the completion does not depend on the instance passed
    // in.
    auto completion = [safeThis, identity] (bool success, const juce::String& message)
    {
        if (safeThis != nullptr)
            safeThis->handleInstallComplete (identity, success, message);
    };

    if (reinstall)
        services.getInstallService().reinstallProduct (identity, installer, completion);
    else
        services.getInstallService().installProduct (identity, installer, completion);
}

void MainHubComponent::handleInstallComplete (const juce::String& identity, bool success, const juce::String& message)
{
    activeInstalls.erase (identity);
    // The "Installing…" status line is cleared whether or not the install succeeded.
    statusBar->clearStatusMessage();
    rebuildProductInstances();
    refreshLibraryUI();

    const auto* instance = findInstance (identity);
    const auto name = instance != nullptr ? instance->product.name : identity;

    if (success)
    {
        // A success message, when given, is shown as information rather than as a warning.
        if (message.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Install Complete", message);
        return;
    }

    showWarning ("Install Failed", name + " could not be installed.\n\n" + message);
}

//==============================================================================
void MainHubComponent::confirmDeleteFromVault (const juce::String& identity, const juce::String& displayName)
{
    juce::Component::SafePointer<MainHubComponent> safeThis (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete from Vault",
        "Remove the cached installer for " + displayName + " from the Vault?\n\n"
        "Installed copies are not affected, but you will need to download the installer again before you can reinstall offline.",
        "Delete", "Cancel", this,
        juce::ModalCallbackFunction::create ([safeThis, identity] (int result)
        {
            // Only the first button, "Delete", returns 1. Cancel, closing the box, or this
            // component being destroyed does nothing.
            if (result != 1 || safeThis == nullptr)
                return;

            safeThis->services.getVaultService().deleteFromVault (identity);
            safeThis->rebuildProductInstances();
            safeThis->refreshLibraryUI();
        }));
}

void MainHubComponent::revealProduct (const ProductInstance& instance)
{
    // The vaulted installer is preferred, then the installed location, and finally the Vault
    // folder itself.
    if (instance.vaultedInstaller.existsAsFile())
    {
        revealInFileBrowser (instance.vaultedInstaller);
        return;
    }

    const auto installed = InstallService::findInstalledLocation (instance.product.id);

    if (installed.exists())
        revealInFileBrowser (installed);
    else
        openVaultInFileBrowser();
}

void MainHubComponent::openVaultInFileBrowser()
{
    openInFileBrowser (hubSecurity::getVaultRoot());
}
