#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/HubServices.h"
#include "community/CommunityPage.h"
#include "ui/AboutPage.h"
#include "ui/ConnectionPill.h"
#include "ui/LibraryPage.h"
#include "ui/PageViewport.h"
#include "ui/SettingsPage.h"
#include "ui/Sidebar.h"
#include "ui/StatusBar.h"
#include "ui/WarningNotice.h"

/**
    The content of the hub's only window: owns every service (through HubServices, made before
    and destroyed after every page), the window's chrome (the sidebar, the header band with its
    connection pill and search box, the status bar) and the four pages (Settings and About are
    built the first time they are shown). It switches between the pages and lays them out; what a page shows and does is the page's own (the library's state
    and product actions live in LibraryPage). Members are destroyed in the reverse order of their
    declaration.

    Message thread only. Service completions and posted tasks reach it through a safe pointer.
*/
class MainHubComponent : public juce::Component,
                         private juce::FocusChangeListener
{
public:
    using Page = Sidebar::Tab;
    using WarningNotice = hub::WarningNotice;

    /** Component IDs of the window's chrome and of the pages (the Library page has its own,
        LibraryPage::Ids::page, and names its parts). */
    struct Ids
    {
        static constexpr const char* sidebar = "sidebar";
        static constexpr const char* connectionPill = "connection-pill";
        static constexpr const char* searchBox = "search-box";
        static constexpr const char* statusBar = "status-bar";
        static constexpr const char* settingsViewport = "settings-viewport";
        static constexpr const char* settingsPage = "settings-page";
        static constexpr const char* aboutPage = "about-page";
        static constexpr const char* communityPage = "community-page";
    };

    MainHubComponent();
    ~MainHubComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Space activates the focused button or tab, as Return does (the framework's buttons take
        only Return); keys reach here when the focused control did not use them. */
    bool keyPressed (const juce::KeyPress&) override;

    Page getCurrentPage() const noexcept { return (Page) currentPage; }
    HubServices& getServices() noexcept { return services; }

    /** Collects the Vault's and the install service's recovery lines into one notice. */
    static WarningNotice makeRecoveryNotice (const juce::StringArray& vaultLines,
                                             const juce::StringArray& installLines);

    /** The title painted in the header band for a page. */
    static juce::String getPageTitle (int page);

    //==============================================================================
    void onSidebarNavigation (Page tab);
    void navigateToLibrary();

    /** Starts a remote manifest refresh; the library follows when it ends. */
    void refreshManifest();

    /** Deletes the cached manifest, reloads the list by precedence, refreshes the library and
        tells the user (Settings' "Clear All Cache"). */
    void clearManifestCache();

private:
    // First: every service is made before any page and destroyed after all of them.
    HubServices services;

    /** A dialog taking the keyboard (and the mouse) closes menus and tooltips and repaints the
        window without hover; its closing repaints the window again. */
    void globalFocusChanged (juce::Component* focusedComponent) override;

    // The constructor's phases, in their order.
    void createChrome();
    void createStatusBar();
    void announceRecovery();
    void createLibrary();
    void createCommunityPage();

    // The Settings and About pages are built the first time they are shown: a start does not pay
    // for the fonts, texts and keyring question of pages the user may not open this time.
    void createSettingsPage();
    void createAboutPage();
    void createShownPage();

    void updatePageVisibility();
    void showLibraryOnCommunityPage();

    int currentPage = (int) Page::Community;
    WarningNotice recoveryNotice;
    bool dialogWasOpen = false;

    std::unique_ptr<Sidebar> sidebar;
    std::unique_ptr<ConnectionPill> connectionPill;
    std::unique_ptr<juce::TextEditor> searchBox;
    std::unique_ptr<StatusBar> statusBar;

    // The pages. They refer to the services and the status bar above, so they go first. The
    // Settings page (with its viewport) and the About page are null until first shown.
    std::unique_ptr<LibraryPage> libraryPage;
    std::unique_ptr<SettingsPage> settingsPage;
    std::unique_ptr<PageViewport> settingsViewport;
    std::unique_ptr<AboutPage> aboutPage;
    std::unique_ptr<CommunityPage> communityPage;

    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainHubComponent)
};
