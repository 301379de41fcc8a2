#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HubServices.h"
#include "community/CommunityPage.h"
#include "ui/AboutPage.h"
#include "ui/ConnectionPill.h"
#include "ui/DetailPane.h"
#include "ui/PageViewport.h"
#include "ui/ProductGrid.h"
#include "ui/ProductInstanceMerge.h"
#include "ui/SettingsPage.h"
#include "ui/Sidebar.h"
#include "ui/StatusBar.h"
#include "ui/WarningNotice.h"
#include "ui/WhatsIncludedGallery.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

/**
    The content of the hub's only window: owns every service (through HubServices, made before
    and destroyed after every page) and every page, lays them out,
    paints the header band, keeps the library's product instances up to date and carries out
    every product action. Members are destroyed in the reverse order of their declaration.

    Message thread only. Service completions and posted tasks reach it through a safe pointer.
*/
class MainHubComponent : public juce::Component,
                         private juce::FocusChangeListener
{
public:
    using Page = Sidebar::Tab;
    using WarningNotice = hub::WarningNotice;

    /** One line of heading above the library's gallery. */
    class GalleryHeader : public juce::Component
    {
    public:
        GalleryHeader();
        void paint (juce::Graphics&) override;
    };

    MainHubComponent();
    ~MainHubComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Space activates the focused button or tab, as Return does (the framework's buttons take
        only Return); keys reach here when the focused control did not use them. */
    bool keyPressed (const juce::KeyPress&) override;

    Page getCurrentPage() const noexcept { return (Page) currentPage; }
    HubServices& getServices() noexcept                 { return services; }

    Sidebar& getSidebar() noexcept                      { return *sidebar; }
    ConnectionPill& getConnectionPill() noexcept        { return *connectionPill; }
    juce::TextEditor& getSearchBox() noexcept           { return *searchBox; }
    ProductGrid& getProductGrid() noexcept              { return *productGrid; }
    DetailPane& getDetailPane() noexcept                { return *detailPane; }
    juce::Viewport& getLibraryViewport() noexcept       { return *libraryViewport; }
    juce::Component& getLibraryContent() noexcept       { return *libraryContent; }
    GalleryHeader& getGalleryHeader() noexcept          { return *galleryHeader; }
    WhatsIncludedGallery& getGallery() noexcept         { return *whatsIncludedGallery; }
    StatusBar& getStatusBar() noexcept                  { return *statusBar; }
    SettingsPage& getSettingsPage() noexcept            { return *settingsPage; }
    PageViewport& getSettingsViewport() noexcept        { return *settingsViewport; }
    AboutPage& getAboutPage() noexcept                  { return *aboutPage; }
    CommunityPage& getCommunityPage() noexcept          { return *communityPage; }
    juce::Component* getPageComponent (Page page) const;

    const std::vector<ProductInstance>& getProductInstances() const noexcept { return productInstances; }
    const std::map<juce::String, double>& getActiveDownloads() const noexcept { return activeDownloads; }
    const std::set<juce::String>& getActiveInstalls() const noexcept { return activeInstalls; }
    const juce::String& getSelectedProduct() const noexcept { return selectedProduct; }
    bool isDetailShown() const noexcept { return detailShown; }

    /** Collects the Vault's and the install service's recovery lines into one notice. */
    static WarningNotice makeRecoveryNotice (const juce::StringArray& vaultLines,
                                             const juce::StringArray& installLines);

    const WarningNotice& getRecoveryNotice() const noexcept { return recoveryNotice; }

    /** The title painted in the header band for a page. */
    static juce::String getPageTitle (int page);

    //==============================================================================
    void onSidebarNavigation (Page tab);
    void navigateToLibrary();
    void updatePageVisibility();
    void showDetail (const juce::String& identity);
    void hideDetail();

    /** Starts a remote manifest refresh; the library follows when it ends. */
    void refreshManifest();
    void refreshLibraryUI();
    void refreshFooterInfo();
    const ProductInstance* findInstance (const juce::String& identity) const;
    void rebuildProductInstances();
    void refreshCommunityLibraryAction();

    /** Deletes the cached manifest, reloads the list by precedence, refreshes the library and
        tells the user (Settings' "Clear All Cache"). */
    void clearManifestCache();
    const hub::LibraryActionText& getCommunityLibraryAction() const noexcept { return communityLibraryAction; }

    //==============================================================================
    void handleProductAction (const juce::String& identity, const juce::String& action);
    void startDownload (const ProductInstance& instance);
    void handleDownloadProgress (const juce::String& identity, double fraction);
    void handleDownloadReconnecting (const juce::String& identity);
    void handleDownloadComplete (const juce::String& identity, bool success, const juce::String& message);
    void startInstall (const ProductInstance& instance, bool reinstall);
    void handleInstallComplete (const juce::String& identity, bool success, const juce::String& message);
    void confirmDeleteFromVault (const juce::String& identity, const juce::String& displayName);
    void openVaultInFileBrowser();
    void revealProduct (const ProductInstance& instance);

    /** How files are shown and folders opened in the system's file browser; replaceable so that
        tests can watch the requests instead of starting a file manager. */
    std::function<void (const juce::File&)> revealInFileBrowser = [] (const juce::File& f) { f.revealToUser(); };
    std::function<void (const juce::File&)> openInFileBrowser = [] (const juce::File& f) { f.startAsProcess(); };

private:
    // First: every service is made before any page and destroyed after all of them.
    HubServices services;

    /** A dialog taking the keyboard (and the mouse) closes menus and tooltips and repaints the
        window without hover; its closing repaints the window again. */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // The constructor's phases, in their order.
    void createChrome();
    void createLibrary();
    void createStatusBar();
    void announceRecovery();
    void createPages();

    hub::ProductSources makeProductSources() const;
    void layoutLibraryContent (int libraryWidth);
    void showWarning (const juce::String& title, const juce::String& message);

    int currentPage = (int) Page::Community;

    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<ConnectionPill> connectionPill;
    std::unique_ptr<juce::TextEditor> searchBox;
    std::unique_ptr<ProductGrid> productGrid;
    std::unique_ptr<DetailPane> detailPane;
    std::unique_ptr<juce::Viewport> libraryViewport;
    std::unique_ptr<juce::Component> libraryContent;
    std::unique_ptr<GalleryHeader> galleryHeader;
    std::unique_ptr<WhatsIncludedGallery> whatsIncludedGallery;
    std::unique_ptr<StatusBar> statusBar;

    // The pages of the other sidebar tabs. They refer to the services above, so they go first.
    std::unique_ptr<SettingsPage> settingsPage;
    std::unique_ptr<PageViewport> settingsViewport;
    std::unique_ptr<AboutPage> aboutPage;
    std::unique_ptr<CommunityPage> communityPage;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    std::vector<ProductInstance> productInstances;
    std::map<juce::String, double> activeDownloads;
    std::set<juce::String> reconnectingDownloads;
    std::set<juce::String> activeInstalls;
    juce::String selectedProduct;
    bool detailShown = false;

    bool dialogWasOpen = false;
    WarningNotice recoveryNotice;
    hub::LibraryActionText communityLibraryAction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHubComponent)
};
