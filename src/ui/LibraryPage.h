#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "catalogue/ManifestService.h"
#include "ui/DetailPane.h"
#include "ui/ProductGrid.h"
#include "ui/StatusBar.h"
#include "ui/WhatsIncludedGallery.h"
#include "vault/DownloadService.h"
#include "vault/InstallService.h"
#include "vault/VaultService.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

/**
    The Library page: the product grid with the gallery below it in one scrolled column, and the
    detail pane on the right while a product is open. It owns the library's state (the product
    instances, the downloads and installs in flight, the open product) and carries out every
    product action, with the dialogs each one ends in.

    One notification keeps everything that shows the library true. Whatever changes what the
    library lists (an action of this page, its completion, a manifest refresh or a cleared cache
    from outside) calls libraryChanged(), which rebuilds the instances from the services, shows them
    in the grid and the detail pane, refreshes the status bar's Vault line and then tells
    onLibraryChanged. A plain call rather than an asynchronous broadcast: every change is made on
    the message thread, and the code after it (a dialog naming the product, a test) reads the
    rebuilt list at once.

    Refers to the services and the status bar it is given, which must outlive it. Message thread
    only; service completions reach it through a safe pointer, so none arrives after it is gone.
*/
class LibraryPage : public juce::Component
{
public:
    /** Component IDs of the page's parts. */
    struct Ids
    {
        static constexpr const char* page = "library-page";
        static constexpr const char* viewport = "library-viewport";
        static constexpr const char* content = "library-content";
        static constexpr const char* grid = "product-grid";
        static constexpr const char* galleryHeader = "gallery-header";
        static constexpr const char* gallery = "whats-included-gallery";
        static constexpr const char* detailPane = "detail-pane";
    };

    /** One line of heading above the gallery. */
    class GalleryHeader : public juce::Component
    {
    public:
        GalleryHeader();
        void paint (juce::Graphics&) override;
    };

    LibraryPage (ManifestService&, DownloadService&, VaultService&, InstallService&, StatusBar&);
    ~LibraryPage() override;

    void resized() override;

    /** Rebuilds the instances and refreshes whatever shows them; see the class comment. An open
        product that is no longer listed closes the detail pane. */
    void libraryChanged();

    /** Called at the end of every libraryChanged(), with the new instances in place. */
    std::function<void()> onLibraryChanged;

    const std::vector<ProductInstance>& getProductInstances() const noexcept { return productInstances; }
    const ProductInstance* findInstance (const juce::String& identity) const;
    const std::map<juce::String, double>& getActiveDownloads() const noexcept { return activeDownloads; }
    const std::set<juce::String>& getActiveInstalls() const noexcept { return activeInstalls; }
    const juce::String& getSelectedProduct() const noexcept { return selectedProduct; }
    bool isDetailShown() const noexcept { return detailShown; }

    void showDetail (const juce::String& identity);
    void hideDetail();

    /** Gives the keyboard to the scrolled column, as arriving on the page from elsewhere does. */
    void focusLibrary();

    //==============================================================================
    /** Carries out a card's or the detail pane's action (a name of ProductAction) on a listed
        product; unknown products and actions are ignored. */
    void handleProductAction (const juce::String& identity, const juce::String& action);
    void handleDownloadProgress (const juce::String& identity, double fraction);
    void handleDownloadReconnecting (const juce::String& identity);
    void handleDownloadComplete (const juce::String& identity, bool success, const juce::String& message);
    void handleInstallComplete (const juce::String& identity, bool success, const juce::String& message);
    void confirmDeleteFromVault (const juce::String& identity, const juce::String& displayName);
    void openVaultInFileBrowser();

    /** How files are shown and folders opened in the system's file browser; replaceable so that
        tests can watch the requests instead of starting a file manager. */
    std::function<void (const juce::File&)> revealInFileBrowser = [] (const juce::File& f) { f.revealToUser(); };
    std::function<void (const juce::File&)> openInFileBrowser = [] (const juce::File& f) { f.startAsProcess(); };

private:
    void createColumn();
    void createDetailPane();

    void rebuildProductInstances();
    void showInstances();
    void layoutColumn (int columnWidth);

    void startDownload (const ProductInstance& instance);
    void startInstall (const ProductInstance& instance, bool reinstall);
    void openProduct (const ProductInstance& instance);
    void revealProduct (const ProductInstance& instance);
    void warnOfCleanup (const juce::String& name, const juce::String& note);

    /** Shows a changed instance in its card and, when it is the open one, in the detail pane. */
    void showInstanceChange (const ProductInstance& instance);

    ManifestService& manifestService;
    DownloadService& downloadService;
    VaultService& vaultService;
    InstallService& installService;
    StatusBar& statusBar;

    std::unique_ptr<ProductGrid> productGrid;
    std::unique_ptr<GalleryHeader> galleryHeader;
    std::unique_ptr<WhatsIncludedGallery> whatsIncludedGallery;
    std::unique_ptr<juce::Component> libraryContent;
    std::unique_ptr<juce::Viewport> libraryViewport;
    std::unique_ptr<DetailPane> detailPane;

    std::vector<ProductInstance> productInstances;
    std::map<juce::String, double> activeDownloads;
    std::set<juce::String> reconnectingDownloads;
    std::set<juce::String> activeInstalls;
    juce::String selectedProduct;
    bool detailShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPage)
};
