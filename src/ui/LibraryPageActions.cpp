// The product actions of the Library page: downloads, installs, open, reveal and Vault deletion,
// with every dialog they end in.

#include "catalogue/ProductAction.h"
#include "foundation/HubSecurity.h"
#include "platform/HubDesktop.h"
#include "ui/LibraryPage.h"
#include "ui/WarningNotice.h"

namespace
{
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    // The box is asynchronous: it returns at once, so callers carry on before the user dismisses
    // it.
    void showWarning (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }
}

// Routes an action string from a card to its step. An unknown identity, or an action matching no
// branch, does nothing.
void LibraryPage::handleProductAction (const juce::String& identity, const juce::String& action)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* found = findInstance (identity);

    if (found == nullptr)
        return;

    // The actions below rebuild the list, so they work on a copy.
    const auto instance = *found;

    // Download and update share startDownload. Install and reinstall share startInstall, which
    // chooses the service call by the flag. Cancel needs only the identity, so it goes straight to
    // the download service.
    if (action == ProductAction::download || action == ProductAction::update)
        startDownload (instance);
    else if (action == ProductAction::install || action == ProductAction::reinstall)
        startInstall (instance, action == ProductAction::reinstall);
    else if (action == ProductAction::open)
        openProduct (instance);
    else if (action == ProductAction::cancel)
        downloadService.cancelDownload (identity);
    else if (action == ProductAction::reveal)
        revealProduct (instance);
    else if (action == ProductAction::deleteVault)
        confirmDeleteFromVault (identity, instance.product.name);
}

// Updates one instance in place on the grid, and on the detail pane only when the pane is open on
// the same product, with no list rebuild.
void LibraryPage::showInstanceChange (const ProductInstance& instance)
{
    productGrid->updateProduct (instance);

    if (detailShown && detailPane->getProductId() == instance.product.id)
        detailPane->setProduct (instance);
}

//==============================================================================
void LibraryPage::startDownload (const ProductInstance& instance)
{
    // Recording the download at zero before libraryChanged lets the rebuilt list treat the product
    // as downloading before the first progress callback arrives.
    activeDownloads[instance.product.id] = 0.0;
    libraryChanged();
    statusBar.setDownloadProgress (0.0, instance.product.name);

    // The service may call back after this page is deleted; the SafePointer turns those late calls
    // into no-ops.
    juce::Component::SafePointer<LibraryPage> safeThis (this);

    downloadService.downloadProduct (instance.product,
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

// Marks a download as reconnecting. The identity joins the set even when no instance is
// downloading, and only the first matching instance still in Downloading is flagged.
void LibraryPage::handleDownloadReconnecting (const juce::String& identity)
{
    JUCE_ASSERT_MESSAGE_THREAD
    reconnectingDownloads.insert (identity);

    for (auto& instance : productInstances)
    {
        if (instance.product.id != identity || instance.state != ProductInstance::State::Downloading)
            continue;

        instance.reconnecting = true;
        statusBar.setDownloadReconnecting();
        showInstanceChange (instance);
        return;
    }
}

// New progress clears any reconnecting mark and forces the matching instance into Downloading. The
// fraction is stored even when no instance matches.
void LibraryPage::handleDownloadProgress (const juce::String& identity, double fraction)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeDownloads[identity] = fraction;
    reconnectingDownloads.erase (identity);

    // Only the first instance with this identity is updated, and the status bar shows its name and
    // fraction.
    for (auto& instance : productInstances)
    {
        if (instance.product.id != identity)
            continue;

        instance.state = ProductInstance::State::Downloading;
        instance.downloadProgress = fraction;
        instance.reconnecting = false;
        statusBar.setDownloadProgress (fraction, instance.product.name);
        showInstanceChange (instance);
        return;
    }
}

// Drops all bookkeeping for the download whatever the outcome, so the rebuilt list no longer shows
// it as active.
void LibraryPage::handleDownloadComplete (const juce::String& identity, bool success, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeDownloads.erase (identity);
    reconnectingDownloads.erase (identity);

    // The progress bar is cleared only when the service's queue is empty, so a queued download
    // keeps it.
    if (downloadService.getQueueSize() <= 0)
        statusBar.clearDownloadProgress();

    libraryChanged();

    // The name is looked up after the rebuild. If the product has left the list, the identity is
    // shown instead.
    const auto* instance = findInstance (identity);
    const auto name = instance != nullptr ? instance->product.name : identity;

    if (success)
    {
        // On success a non-blank message is a cleanup note, passed on trimmed. An empty or
        // whitespace-only message means nothing to report.
        if (message.trim().isNotEmpty())
            warnOfCleanup (name, message.trim());

        return;
    }

    // A cancelled download ends silently. Any other failure message is shown with the product's
    // name.
    if (message == DownloadService::kCancelled)
        return;

    showWarning ("Download Failed", name + " could not be downloaded.\n\n" + message
                                        + "\n\nAlready-vaulted installers are unaffected.");
}

/** A download that succeeded but left a recovery artifact behind: a status line and a warning. */
void LibraryPage::warnOfCleanup (const juce::String& name, const juce::String& note)
{
    // The notice only feeds the status bar and the dialog; it is not kept afterwards.
    hub::WarningNotice notice;
    notice.active = true;
    notice.statusMessage = "Download complete - cleanup attention required";
    notice.title = "Download Completed with a Cleanup Warning";
    notice.message = name + " downloaded and passed verification, but ZEVRA Hub retained a recovery artifact "
                            "that needs attention.\n\n" + note;

    statusBar.setStatusMessage (notice.statusMessage);
    showWarning (notice.title, notice.message);
}

//==============================================================================
void LibraryPage::startInstall (const ProductInstance& instance, bool reinstall)
{
    // The identity is copied by value because the completion lambda outlives the instance
    // reference.
    const auto identity = instance.product.id;
    const auto installer = vaultService.getVaultedInstallerPath (identity);

    // Installing needs an installer already in the Vault. Without one, nothing is marked active
    // and the user is told to download first.
    if (! installer.existsAsFile())
    {
        showWarning ("Not in Vault", "There is no cached installer for " + instance.product.name
                                         + " in the Vault. Download it once, and reinstalls will work offline forever after.");
        return;
    }

    // The install is marked active before the rebuild, so the list can show it as installing while
    // the service runs.
    activeInstalls.insert (identity);
    libraryChanged();
    statusBar.setStatusMessage ("Installing " + instance.product.name + ellipsis);

    juce::Component::SafePointer<LibraryPage> safeThis (this);
    // One completion serves both install and reinstall. It captures the identity because the
    // callback is not passed one.
    auto completion = [safeThis, identity] (bool success, const juce::String& message)
    {
        if (safeThis != nullptr)
            safeThis->handleInstallComplete (identity, success, message);
    };

    if (reinstall)
        installService.reinstallProduct (identity, installer, completion);
    else
        installService.installProduct (identity, installer, completion);
}

// Clears the active mark and the status line whatever the outcome, then rebuilds before looking up
// the name.
void LibraryPage::handleInstallComplete (const juce::String& identity, bool success, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    activeInstalls.erase (identity);
    statusBar.clearStatusMessage();
    libraryChanged();

    const auto* instance = findInstance (identity);
    const auto name = instance != nullptr ? instance->product.name : identity;

    if (success)
    {
        // A success message appears in an info box; an empty message means the install succeeds
        // silently.
        if (message.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Install Complete", message);
        return;
    }

    showWarning ("Install Failed", name + " could not be installed.\n\n" + message);
}

//==============================================================================
void LibraryPage::openProduct (const ProductInstance& instance)
{
    // The install service tries to launch first. The fallbacks below only choose which failure to
    // explain.
    const auto& identity = instance.product.id;

    if (installService.openInstalledProduct (identity))
        return;

    // If the installed file exists but the desktop cannot run Windows programs, the platform's own
    // message is shown. Otherwise the product is reported as not installed.
    const auto installed = InstallService::findInstalledLocation (identity).existsAsFile();

    if (installed && ! HubDesktop::canRunWindowsPrograms())
        showWarning ("Open Failed", HubDesktop::getWindowsProgramsUnavailableMessage());
    else
        showWarning ("Open Failed", "No installed copy of " + instance.product.name
                                        + " could be found. Use Install (or Reinstall from the Vault) first.");
}

// Asks before deleting. Only the Delete button (result 1) proceeds, and only while the page still
// exists.
void LibraryPage::confirmDeleteFromVault (const juce::String& identity, const juce::String& displayName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Component::SafePointer<LibraryPage> safeThis (this);

    // The question is centred on the window's content, not on the page beside the sidebar.
    auto* centreOn = getParentComponent() != nullptr ? getParentComponent() : this;

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete from Vault",
        "Remove the cached installer for " + displayName + " from the Vault?\n\n"
        "Installed copies are not affected, but you will need to download the installer again before you can reinstall offline.",
        "Delete", "Cancel", centreOn,
        juce::ModalCallbackFunction::create ([safeThis, identity] (int result)
        {
            if (result != 1 || safeThis == nullptr)
                return;

            safeThis->vaultService.deleteFromVault (identity);
            // The rebuild makes the list reflect the removed installer.
            safeThis->libraryChanged();
        }));
}

// Reveals the most specific location that exists: the vaulted installer, then the installed
// location, and otherwise opens the Vault folder.
void LibraryPage::revealProduct (const ProductInstance& instance)
{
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

void LibraryPage::openVaultInFileBrowser()
{
    JUCE_ASSERT_MESSAGE_THREAD
    openInFileBrowser (hubSecurity::getVaultRoot());
}
