#include "app/MainHubComponent.h"
#include "catalogue/InstalledVersionDetector.h"
#include "foundation/DiskSnapshot.h"
#include "foundation/HubDataPaths.h"
#include "foundation/HubSecurity.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    constexpr int sidebarWidth = 160, headerHeight = 60, statusBarHeight = 40;
}

//==============================================================================
MainHubComponent::GalleryHeader::GalleryHeader()
{
    setInterceptsMouseClicks (false, false);
}

void MainHubComponent::GalleryHeader::paint (juce::Graphics& g)
{
    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (11.0f));
    g.drawText (juce::String::fromUTF8 ("EVERYTHING INCLUDED IN ZEVRA DAW \xe2\x80\x94 8 Instrument Modules \xc2\xb7 8 Effects"),
                getLocalBounds().withTrimmedLeft (20).withTrimmedRight (20), juce::Justification::centredLeft, true);
}

//==============================================================================
MainHubComponent::MainHubComponent()
{
    services.getDownloadService().onReconnecting = [safeThis = juce::Component::SafePointer<MainHubComponent> (this)] (const juce::String& id)
    {
        if (safeThis != nullptr)
            safeThis->handleDownloadReconnecting (id);
    };

    createChrome();
    createLibrary();
    createStatusBar();
    announceRecovery();
    createPages();

    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 400);

    rebuildProductInstances();
    productGrid->setOnlineState (services.getManifestService().isOnline());
    productGrid->setProducts (productInstances);

    if (getCurrentPage() == Page::Library)
        resized();

    refreshFooterInfo();
    updatePageVisibility();
    setSize (1100, 720);

    refreshManifest();
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

/** The sidebar, the connection pill and the search box of the header band. */
void MainHubComponent::createChrome()
{
    sidebar = std::make_unique<Sidebar>();
    sidebar->onTabSelected = [this] (Sidebar::Tab tab) { onSidebarNavigation (tab); };
    addAndMakeVisible (*sidebar);

    connectionPill = std::make_unique<ConnectionPill>();
    connectionPill->setOnline (false);
    addAndMakeVisible (*connectionPill);

    searchBox = std::make_unique<juce::TextEditor> (juce::String());
    searchBox->setReadOnly (true);
    searchBox->setCaretVisible (false);
    searchBox->setTextToShowWhenEmpty (juce::String::fromUTF8 ("Search products\xe2\x80\xa6  (coming in v2)"), HubLookAndFeel::textDim);
    searchBox->setTooltip ("Search is coming in v2");
    searchBox->setTitle ("Search products");
    searchBox->setHelpText (searchBox->getTooltip());
    searchBox->setFont (HubFont::plain (12.0f));
    searchBox->setIndents (8, 6);
    addAndMakeVisible (*searchBox);
}

/** The product grid, the gallery below it, the viewport that scrolls both, and the detail pane. */
void MainHubComponent::createLibrary()
{
    productGrid = std::make_unique<ProductGrid>();
    productGrid->onProductSelected = [this] (const juce::String& identity) { showDetail (identity); };
    productGrid->onProductAction = [this] (const juce::String& identity, const juce::String& action)
    {
        handleProductAction (identity, action);
    };

    galleryHeader = std::make_unique<GalleryHeader>();
    whatsIncludedGallery = std::make_unique<WhatsIncludedGallery>();

    libraryContent = std::make_unique<juce::Component>();
    libraryContent->addAndMakeVisible (*productGrid);
    libraryContent->addAndMakeVisible (*galleryHeader);
    libraryContent->addAndMakeVisible (*whatsIncludedGallery);

    libraryViewport = std::make_unique<juce::Viewport> (juce::String());
    libraryViewport->setViewedComponent (libraryContent.get(), false);
    libraryViewport->setScrollBarsShown (true, false);
    libraryViewport->setScrollBarThickness (6);
    libraryViewport->setWantsKeyboardFocus (true);
    libraryViewport->setTitle ("Library");
    addAndMakeVisible (*libraryViewport);

    detailPane = std::make_unique<DetailPane>();
    detailPane->onClose = [this] { hideDetail(); };
    detailPane->onAction = [this] (const juce::String& action) { handleProductAction (detailPane->getProductId(), action); };
    addChildComponent (*detailPane);
}

void MainHubComponent::createStatusBar()
{
    statusBar = std::make_unique<StatusBar>();
    statusBar->onVaultClicked = [this] { openVaultInFileBrowser(); };
    addAndMakeVisible (*statusBar);
}

/** What the Vault's and the installs' start-up recovery left for the user: a status line now and
    a warning box once the window is up. */
void MainHubComponent::announceRecovery()
{
    recoveryNotice = makeRecoveryNotice (services.getVaultService().getRecoveryMessages(), services.getInstallService().getRecoveryMessages());

    if (recoveryNotice.active)
    {
        statusBar->setStatusMessage (recoveryNotice.statusMessage);
        juce::Component::SafePointer<MainHubComponent> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        safeThis->recoveryNotice.title,
                                                        safeThis->recoveryNotice.message);
        });
    }
}

/** The pages of the other sidebar tabs: settings (in a viewport of its own), community, about. */
void MainHubComponent::createPages()
{
    // The pages' callbacks capture this component: the pages are members destroyed before it,
    // and none of these callbacks is called asynchronously by them.
    settingsPage = std::make_unique<SettingsPage> (services.getSettings(), services.getCredentialStore(), services.getOpenAiClient());
    settingsPage->onOpenVault = [this] { openVaultInFileBrowser(); };
    settingsPage->onClearCache = [this] { clearManifestCache(); };
    settingsPage->onCheckForUpdates = [this] { refreshManifest(); };
    settingsPage->onSettingsChanged = [this]
    {
        services.getDownloadService().setSkipIntegrityChecks (services.getSettings().shouldSkipIntegrityChecks());
    };
    settingsViewport = std::make_unique<PageViewport> (*settingsPage, [this] (int width)
    {
        return settingsPage->getPreferredHeight (width);
    });
    settingsPage->onLayoutChanged = [this] { settingsViewport->layoutPage(); };
    settingsViewport->setTitle ("Settings page");
    addChildComponent (*settingsViewport);

    communityPage = std::make_unique<CommunityPage> (services.getCreatorProfileStore(), services.getPublishingJobService(),
                                                     [this] { navigateToLibrary(); });
    addChildComponent (*communityPage);

    aboutPage = std::make_unique<AboutPage>();
    addChildComponent (*aboutPage);
}

MainHubComponent::~MainHubComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool MainHubComponent::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress (juce::KeyPress::spaceKey))
        return false;

    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

    if (button == nullptr || ! isParentOf (button) || ! button->isEnabled())
        return false;

    button->triggerClick();
    return true;
}

void MainHubComponent::globalFocusChanged (juce::Component* focused)
{
    // Dialogs are top-level windows of their own; pop-up menus are modal too but are not.
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    const auto dialogOpen = dynamic_cast<const juce::TopLevelWindow*> (modal) != nullptr && ! isParentOf (modal);

    if (dialogOpen)
    {
        juce::PopupMenu::dismissAllActiveMenus();

        if (tooltipWindow != nullptr)
            tooltipWindow->hideTip();
    }

    if (dialogOpen != dialogWasOpen)
    {
        dialogWasOpen = dialogOpen;
        repaint();
    }

    if (focused != nullptr && settingsViewport->isParentOf (focused))
        settingsViewport->scrollToShow (*focused);
}

MainHubComponent::WarningNotice MainHubComponent::makeRecoveryNotice (const juce::StringArray& vaultLines,
                                                                      const juce::StringArray& installLines)
{
    juce::StringArray lines;

    auto collect = [&lines] (const juce::StringArray& source, const juce::String& prefix)
    {
        for (const auto& line : source)
        {
            const auto trimmed = line.trim();

            if (trimmed.isNotEmpty())
                lines.addIfNotAlreadyThere (prefix + trimmed);
        }
    };

    collect (vaultLines, "Vault: ");
    collect (installLines, "Install: ");

    WarningNotice notice;

    if (lines.isEmpty())
        return notice;

    notice.active = true;
    notice.statusMessage = "Recovery attention required";
    notice.title = "ZEVRA Hub Recovery Notice";
    notice.message = "ZEVRA Hub protected the last-good product state during startup. "
                     "The following recovery items need your attention:\n\n"
                   + lines.joinIntoString ("\n");
    return notice;
}

juce::String MainHubComponent::getPageTitle (int page)
{
    switch (page)
    {
        case (int) Page::Community: return "COMMUNITY";
        case (int) Page::Settings:  return "SETTINGS";
        case (int) Page::About:     return "ABOUT";
        default:                    return "LIBRARY";
    }
}

juce::Component* MainHubComponent::getPageComponent (Page page) const
{
    switch (page)
    {
        case Page::Settings:  return settingsViewport.get();
        case Page::About:     return aboutPage.get();
        case Page::Community: return communityPage.get();
        case Page::Library:
        default:              return libraryViewport.get();
    }
}

//==============================================================================
void MainHubComponent::onSidebarNavigation (Page tab)
{
    const auto value = (int) tab;

    if (value >= 0 && value <= 3)
    {
        currentPage = value;

        // The sidebar marks (and keeps the keyboard on) the page shown, however it was chosen.
        if (sidebar->getCurrentTab() != tab)
            sidebar->setCurrentTab (tab);
    }

    updatePageVisibility();
    resized();
}

void MainHubComponent::navigateToLibrary()
{
    sidebar->setCurrentTab (Page::Library);
    currentPage = (int) Page::Library;
    updatePageVisibility();
    resized();

    // Focus can only go to what is on screen (a window not shown yet keeps none).
    if (libraryViewport->isShowing())
        libraryViewport->grabKeyboardFocus();
}

void MainHubComponent::updatePageVisibility()
{
    const auto library = getCurrentPage() == Page::Library;

    libraryViewport->setVisible (library);
    detailPane->setVisible (library && detailShown);
    searchBox->setVisible (library);

    settingsViewport->setVisible (getCurrentPage() == Page::Settings);
    aboutPage->setVisible (getCurrentPage() == Page::About);
    communityPage->setVisible (getCurrentPage() == Page::Community);

    repaint();
}

void MainHubComponent::showDetail (const juce::String& identity)
{
    selectedProduct = identity;
    detailShown = true;

    if (const auto* instance = findInstance (identity))
    {
        detailPane->setOnlineState (services.getManifestService().isOnline());
        detailPane->setProduct (*instance);
    }

    updatePageVisibility();
    resized();
}

void MainHubComponent::hideDetail()
{
    detailShown = false;
    selectedProduct.clear();
    detailPane->clearProduct();
    updatePageVisibility();
    resized();
}

//==============================================================================
void MainHubComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    g.fillAll (HubLookAndFeel::bgMain);

    g.setColour (HubLookAndFeel::bgPanel);
    g.fillRect (sidebarWidth, 0, width - sidebarWidth, headerHeight);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (sidebarWidth, headerHeight - 1, width - sidebarWidth, 1);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    g.drawText (getPageTitle (currentPage), juce::Rectangle<int> (176, 0, juce::jmax (0, width - 192), headerHeight),
                juce::Justification::centredLeft, true);
}

void MainHubComponent::resized()
{
    if (sidebar == nullptr)
        return;

    const auto W = getWidth(), H = getHeight();

    statusBar->setBounds (0, H - statusBarHeight, W, statusBarHeight);
    sidebar->setBounds (0, 0, sidebarWidth, H - statusBarHeight);

    // The header strip is filled from its right end: the search box, a gap, then the pill.
    const auto A = juce::jmax (0, W - 192);
    auto remaining = A;
    const auto searchSlot = juce::jmin (200, remaining);
    searchBox->setBounds (176 + remaining - searchSlot + (searchSlot - 200) / 2, 15, 200, 30);
    remaining -= searchSlot;
    remaining -= juce::jmin (12, remaining);

    const auto pillWidth = connectionPill->getIdealWidth();
    const auto pillSlot = juce::jmin (pillWidth, remaining);
    connectionPill->setBounds (176 + remaining - pillSlot + (pillSlot - pillWidth) / 2, 17, pillWidth, 26);

    const juce::Rectangle<int> pageArea (sidebarWidth, headerHeight, W - sidebarWidth, H - 100);

    for (auto* page : std::initializer_list<juce::Component*> { settingsViewport.get(), aboutPage.get(), communityPage.get() })
        page->setBounds (pageArea);

    auto libraryWidth = W - sidebarWidth;

    if (detailPane->isVisible())
    {
        const auto D = juce::jmin (W - sidebarWidth, 320);
        detailPane->setBounds (W - D, headerHeight, D, H - 100);
        libraryWidth -= D;
    }

    libraryViewport->setBounds (sidebarWidth, headerHeight, libraryWidth, H - 100);
    layoutLibraryContent (libraryWidth);
}

void MainHubComponent::layoutLibraryContent (int libraryWidth)
{
    // The gallery keeps the cards' 20-pixel inset on both sides and below its last row.
    constexpr int inset = 20;
    const auto C = juce::jmax (0, libraryWidth - 6);
    const auto galleryWidth = juce::jmax (0, C - 2 * inset);
    const auto G = productGrid->getPreferredContentHeight (C);
    const auto Y = whatsIncludedGallery->getContentHeight (galleryWidth);

    productGrid->setBounds (0, 0, C, G);
    galleryHeader->setBounds (0, G + 8, C, 28);
    whatsIncludedGallery->setBounds (inset, G + 44, galleryWidth, Y);
    libraryContent->setSize (C, juce::jmax (G + 44 + Y + inset, getHeight() - 100));
}

//==============================================================================
void MainHubComponent::refreshManifest()
{
    juce::Component::SafePointer<MainHubComponent> safeThis (this);

    services.getManifestService().refreshManifestAsync ([safeThis] (const std::vector<Product>&, bool remoteSucceeded)
    {
        if (safeThis == nullptr)
            return;

        // The pill's width follows its text, and it shows on every page: place it again here
        // rather than only when the library is re-laid out.
        safeThis->connectionPill->setOnline (remoteSucceeded);
        safeThis->resized();
        safeThis->rebuildProductInstances();
        safeThis->refreshLibraryUI();
    });
}

void MainHubComponent::refreshLibraryUI()
{
    const auto online = services.getManifestService().isOnline();
    productGrid->setOnlineState (online);
    productGrid->setProducts (productInstances);

    if (getCurrentPage() == Page::Library)
        resized();

    if (detailShown)
    {
        if (const auto* instance = findInstance (selectedProduct))
        {
            detailPane->setOnlineState (online);
            detailPane->setProduct (*instance);
        }
        else
        {
            hideDetail();
        }
    }

    refreshFooterInfo();
}

void MainHubComponent::refreshFooterInfo()
{
    statusBar->setVaultPath (hubSecurity::getVaultRoot().getFullPathName());
    statusBar->setFreeDisk (services.getVaultService().getAvailableSpace());
}

const ProductInstance* MainHubComponent::findInstance (const juce::String& identity) const
{
    for (const auto& instance : productInstances)
        if (instance.product.id == identity)
            return &instance;

    return nullptr;
}

hub::ProductSources MainHubComponent::makeProductSources() const
{
    hub::ProductSources sources;
    sources.vaultedInstaller = [this] (const juce::String& id) { return services.getVaultService().getVaultedInstallerPath (id); };
    sources.vaultedProducts = [this] { return services.getVaultService().getVaultedProducts(); };
    sources.installedLocation = [] (const juce::String& id) { return InstallService::findInstalledLocation (id); };
    sources.installedVersion = [] (const juce::File& exe) { return InstalledVersionDetector::detectVersionAt (exe); };
    sources.resumableFraction = [] (const Product& product) { return DownloadService::getResumableFraction (product); };
    return sources;
}

void MainHubComponent::rebuildProductInstances()
{
    // Every product asks about the same Vault folder, install record and trusted roots: read them
    // once for the whole list, not once per product.
    const DiskSnapshot snapshot;
    productInstances = hub::mergeProductInstances (services.getManifestService().getCurrentProducts(), makeProductSources(),
                                                   activeDownloads, activeInstalls);

    for (auto& instance : productInstances)
        instance.reconnecting = instance.state == ProductInstance::State::Downloading
                                && reconnectingDownloads.count (instance.product.id) > 0;

    refreshCommunityLibraryAction();
}

void MainHubComponent::refreshCommunityLibraryAction()
{
    communityLibraryAction = hub::getCommunityLibraryAction (productInstances);

    if (communityPage != nullptr)
        communityPage->setLibraryActionState (communityLibraryAction.label, communityLibraryAction.description);
}

void MainHubComponent::clearManifestCache()
{
    services.getManifestService().clearCachedManifest();
    rebuildProductInstances();
    refreshLibraryUI();

    // The pill keeps its state: offline stays offline, now with the fallback products.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Cache Cleared",
                                            "The cached manifest was deleted. The library now shows the bundled "
                                            "fallback until the next successful refresh. Your Vault was not touched.");
}
