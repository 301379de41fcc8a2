/*
 * Builds and runs the content of the hub's one window. The constructor makes the chrome, the
 * status bar, the recovery notice, the Library and Community pages in an order where each step
 * finds what it uses. A page switch goes through onSidebarNavigation or navigateToLibrary into
 * updatePageVisibility, which first builds the Settings or About page on its first showing.
 * resized then gives every page that exists the same area under the header band. A manifest
 * refresh ends in a message-thread callback, held by a safe pointer, that updates the pill and the
 * library.
 */
#include "app/MainHubComponent.h"
#include "ui/ProductInstanceMerge.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

namespace
{
    // The header band spans everything right of the sidebar and above the status bar, so a page's
    // area is the window less 160 on the left and 60 + 40 = 100 in height.
    constexpr int sidebarWidth = 160, headerHeight = 60, statusBarHeight = 40;
}

//==============================================================================
MainHubComponent::MainHubComponent()
{
    // The chrome comes first: resized does nothing until the sidebar exists, so any layout before
    // this point is skipped.
    createChrome();
    // The status bar must exist before announceRecovery writes to it and before LibraryPage is
    // given a reference to it.
    createStatusBar();
    announceRecovery();
    // LibraryPage is built before the Community page, but its change callback writes to the
    // Community page. No change is signalled until libraryChanged is called below, after both
    // exist.
    createLibrary();
    createCommunityPage();

    // The tooltip window is created once the chrome and the first two pages exist.
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 400);

    // This first call runs onLibraryChanged, so the Community page's library button shows the
    // library's state from the start.
    libraryPage->libraryChanged();
    // Runs while currentPage is still Community: only the Community page is made visible, and
    // neither Settings nor About is built.
    updatePageVisibility();
    // setSize triggers resized, which places the pages now that they exist.
    setSize (1100, 720);

    // The refresh runs only after the library has shown its first list. Its completion redraws the
    // library and sets the pill from the remote result.
    refreshManifest();
    // Removed in the destructor, so the Desktop never calls a destroyed listener.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

/** The sidebar, the connection pill and the search box of the header band. */
void MainHubComponent::createChrome()
{
    sidebar = std::make_unique<Sidebar>();
    sidebar->setComponentID (Ids::sidebar);
    // Every sidebar choice goes through onSidebarNavigation, which keeps currentPage and the
    // sidebar's marked tab in step.
    sidebar->onTabSelected = [this] (Sidebar::Tab tab) { onSidebarNavigation (tab); };
    addAndMakeVisible (*sidebar);

    connectionPill = std::make_unique<ConnectionPill>();
    connectionPill->setComponentID (Ids::connectionPill);
    // The pill starts offline and changes only when a remote refresh reports success.
    connectionPill->setOnline (false);
    addAndMakeVisible (*connectionPill);

    searchBox = std::make_unique<juce::TextEditor> (juce::String());
    searchBox->setComponentID (Ids::searchBox);
    // The search box is read-only with no caret, so it cannot be edited. It only shows its
    // placeholder and tooltip.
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

void MainHubComponent::createStatusBar()
{
    statusBar = std::make_unique<StatusBar>();
    statusBar->setComponentID (Ids::statusBar);
    statusBar->onVaultClicked = [this] { libraryPage->openVaultInFileBrowser(); };
    addAndMakeVisible (*statusBar);
}

/** What the Vault's and the installs' start-up recovery left for the user: a status line now and
    a warning box once the window is up. */
void MainHubComponent::announceRecovery()
{
    // Both services' recovery messages are gathered into one notice. With no non-blank line the
    // notice stays inactive and nothing is shown.
    recoveryNotice = makeRecoveryNotice (services.getVaultService().getRecoveryMessages(), services.getInstallService().getRecoveryMessages());

    if (recoveryNotice.active)
    {
        statusBar->setStatusMessage (recoveryNotice.statusMessage);
        juce::Component::SafePointer<MainHubComponent> safeThis (this);

        // The box is posted rather than shown here, so it opens once the constructor has returned
        // and the window is up.
        juce::MessageManager::callAsync ([safeThis]
        {
            // If the component is destroyed before the posted task runs, the safe pointer is null
            // and no box opens.
            if (safeThis != nullptr)
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        safeThis->recoveryNotice.title,
                                                        safeThis->recoveryNotice.message);
        });
    }
}

/** The Library page, which keeps the community page's library button in step with the list. */
void MainHubComponent::createLibrary()
{
    // The page keeps a reference to the status bar, which is declared before the pages and so
    // outlives them.
    libraryPage = std::make_unique<LibraryPage> (services.getManifestService(), services.getDownloadService(),
                                                 services.getVaultService(), services.getInstallService(), *statusBar);
    // Each library change is mirrored on the Community page's library button.
    libraryPage->onLibraryChanged = [this] { showLibraryOnCommunityPage(); };
    addAndMakeVisible (*libraryPage);
}

/** The opening page. */
void MainHubComponent::createCommunityPage()
{
    communityPage = std::make_unique<CommunityPage> (services.getCreatorProfileStore(), services.getPublishingJobService(),
                                                     [this] { navigateToLibrary(); });
    communityPage->setComponentID (Ids::communityPage);
    // The page is added hidden; updatePageVisibility makes it visible when it is the current page.
    addChildComponent (*communityPage);
}

/** The settings page, in a viewport of its own. Its first look at the keyring happens here, on
    the page's own worker. */
void MainHubComponent::createSettingsPage()
{
    // The page's callbacks capture this component: the page is a member destroyed before it, and
    // none of these callbacks is called asynchronously by it.
    settingsPage = std::make_unique<SettingsPage> (services.getSettings(), services.getCredentialStore(), services.getOpenAiClient());
    settingsPage->setComponentID (Ids::settingsPage);
    settingsPage->onOpenVault = [this] { libraryPage->openVaultInFileBrowser(); };
    settingsPage->onClearCache = [this] { clearManifestCache(); };
    settingsPage->onCheckForUpdates = [this] { refreshManifest(); };
    settingsPage->onSettingsChanged = [this]
    {
        // Only the integrity-check setting is pushed to the download service on each change; other
        // settings are not forwarded here.
        services.getDownloadService().setSkipIntegrityChecks (services.getSettings().shouldSkipIntegrityChecks());
    };
    // The viewport asks the page for its height at a given width through this callback, so the
    // page's layout decides the scroll range.
    settingsViewport = std::make_unique<PageViewport> (*settingsPage, [this] (int width)
    {
        return settingsPage->getPreferredHeight (width);
    });
    // The viewport is assigned only after the page, so this callback is set once both exist.
    settingsPage->onLayoutChanged = [this] { settingsViewport->layoutPage(); };
    settingsViewport->setTitle ("Settings page");
    settingsViewport->setComponentID (Ids::settingsViewport);
    addChildComponent (*settingsViewport);
}

void MainHubComponent::createAboutPage()
{
    aboutPage = std::make_unique<AboutPage>();
    aboutPage->setComponentID (Ids::aboutPage);
    addChildComponent (*aboutPage);
}

/** Builds the current page if this is its first showing. */
void MainHubComponent::createShownPage()
{
    // Each check looks at its own null pointer, so each lazy page is built at most once and stays
    // alive afterwards.
    if (getCurrentPage() == Page::Settings && settingsViewport == nullptr)
        createSettingsPage();

    if (getCurrentPage() == Page::About && aboutPage == nullptr)
        createAboutPage();
}

MainHubComponent::~MainHubComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool MainHubComponent::keyPressed (const juce::KeyPress& key)
{
    // Only a plain Space is handled; any other key returns false so it keeps travelling up the
    // component tree.
    if (key != juce::KeyPress (juce::KeyPress::spaceKey))
        return false;

    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());

    // A button outside this component, such as one in a dialog, or a disabled button is left
    // alone.
    if (button == nullptr || ! isParentOf (button) || ! button->isEnabled())
        return false;

    button->triggerClick();
    return true;
}

void MainHubComponent::globalFocusChanged (juce::Component* focused)
{
    // Dialogs are top-level windows of their own; pop-up menus are modal too but are not.
    const auto* modal = juce::Component::getCurrentlyModalComponent();
    // A modal that is a top-level window and not inside this component counts as a dialog. A modal
    // child of this component does not.
    const auto dialogOpen = dynamic_cast<const juce::TopLevelWindow*> (modal) != nullptr && ! isParentOf (modal);

    if (dialogOpen)
    {
        juce::PopupMenu::dismissAllActiveMenus();

        if (tooltipWindow != nullptr)
            tooltipWindow->hideTip();
    }

    // The window is repainted only when the dialog state flips, once on opening and once on
    // closing, not on every focus change.
    if (dialogOpen != dialogWasOpen)
    {
        dialogWasOpen = dialogOpen;
        repaint();
    }

    // The focused control is scrolled into view when keyboard focus moves inside the settings
    // viewport.
    if (focused != nullptr && settingsViewport != nullptr && settingsViewport->isParentOf (focused))
        settingsViewport->scrollToShow (*focused);
}

MainHubComponent::WarningNotice MainHubComponent::makeRecoveryNotice (const juce::StringArray& vaultLines,
                                                                      const juce::StringArray& installLines)
{
    juce::StringArray lines;

    // Lines are trimmed, blank ones are skipped, and duplicates after the prefix is added are
    // dropped. For example, vault lines " a ", "" and "a" give the single line "Vault: a".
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

    // With no line left the notice is returned inactive, and announceRecovery then shows nothing.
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
        // Any value other than Community, Settings or About, including an out-of-range one, is
        // titled as the Library.
        default:                    return "LIBRARY";
    }
}

//==============================================================================
void MainHubComponent::onSidebarNavigation (Page tab)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto value = (int) tab;

    // A value outside 0 to 3 leaves currentPage unchanged, but the visibility and layout below
    // still run.
    if (value >= 0 && value <= 3)
    {
        currentPage = value;

        // The sidebar marks (and keeps the keyboard on) the page shown, however it was chosen.
        if (sidebar->getCurrentTab() != tab)
            sidebar->setCurrentTab (tab);
    }

    // This may build the Settings or About page for the first time. The resized call that follows
    // gives the new page its bounds.
    updatePageVisibility();
    resized();
}

void MainHubComponent::navigateToLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD
    sidebar->setCurrentTab (Page::Library);
    currentPage = (int) Page::Library;
    updatePageVisibility();
    resized();
    // Keyboard focus is handed to the library once it is visible and laid out.
    libraryPage->focusLibrary();
}

void MainHubComponent::updatePageVisibility()
{
    // The shown page must exist before the visibility flags below are applied to it.
    createShownPage();
    const auto library = getCurrentPage() == Page::Library;

    libraryPage->setVisible (library);
    // The search box shows only on the Library page.
    searchBox->setVisible (library);

    if (settingsViewport != nullptr)
        settingsViewport->setVisible (getCurrentPage() == Page::Settings);

    if (aboutPage != nullptr)
        aboutPage->setVisible (getCurrentPage() == Page::About);

    communityPage->setVisible (getCurrentPage() == Page::Community);

    // The header title depends on currentPage, so the whole component is repainted.
    repaint();
}

//==============================================================================
void MainHubComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    g.fillAll (HubLookAndFeel::bgMain);

    g.setColour (HubLookAndFeel::bgPanel);
    // The header band is filled right of the sidebar, with a one-pixel border as its bottom row.
    g.fillRect (sidebarWidth, 0, width - sidebarWidth, headerHeight);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (sidebarWidth, headerHeight - 1, width - sidebarWidth, 1);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    // The title sits 16 pixels in from the sidebar and 16 from the right edge. Its width is
    // clamped to zero on very narrow windows.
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
    // For example, at W = 1100: A = 908 and the slot is 200, so the box spans x = 884 to 1084,
    // ending 16 pixels from the right edge. When A is below 200 the box keeps its width of 200 and
    // is centred on the shorter slot.
    searchBox->setBounds (176 + remaining - searchSlot + (searchSlot - 200) / 2, 15, 200, 30);
    remaining -= searchSlot;
    // The gap is 12 pixels, or whatever remains if less. At W = 1100, 696 is left for the pill.
    remaining -= juce::jmin (12, remaining);

    const auto pillWidth = connectionPill->getIdealWidth();
    const auto pillSlot = juce::jmin (pillWidth, remaining);
    // With a 100-pixel pill at W = 1100, the pill spans 772 to 872, 12 pixels left of the search
    // box. A slot narrower than the pill centres the pill on it.
    connectionPill->setBounds (176 + remaining - pillSlot + (pillSlot - pillWidth) / 2, 17, pillWidth, 26);

    // Each existing page gets the same rectangle; lazy pages still null are skipped.
    const juce::Rectangle<int> pageArea (sidebarWidth, headerHeight, W - sidebarWidth, H - 100);

    for (auto* page : std::initializer_list<juce::Component*> { libraryPage.get(), settingsViewport.get(), aboutPage.get(), communityPage.get() })
        if (page != nullptr)
            page->setBounds (pageArea);
}

//==============================================================================
void MainHubComponent::refreshManifest()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Component::SafePointer<MainHubComponent> safeThis (this);

    services.getManifestService().refreshManifestAsync ([safeThis] (const std::vector<Product>&, bool remoteSucceeded)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (safeThis == nullptr)
            return;

        // The pill's width follows its text, and it shows on every page: place it again here
        // rather than only when the library is re-laid out.
        safeThis->connectionPill->setOnline (remoteSucceeded);
        safeThis->resized();
        // The library is refreshed after every refresh attempt, so it also redraws when the remote
        // refresh fails.
        safeThis->libraryPage->libraryChanged();
    });
}

void MainHubComponent::showLibraryOnCommunityPage()
{
    // The Community page's library button label and description are derived from the library's
    // current product instances.
    const auto action = hub::getCommunityLibraryAction (libraryPage->getProductInstances());
    communityPage->setLibraryActionState (action.label, action.description);
}

void MainHubComponent::clearManifestCache()
{
    JUCE_ASSERT_MESSAGE_THREAD
    services.getManifestService().clearCachedManifest();
    libraryPage->libraryChanged();

    // The pill keeps its state: offline stays offline, now with the fallback products.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Cache Cleared",
                                            "The cached manifest was deleted. The library now shows the bundled "
                                            "fallback until the next successful refresh. Your Vault was not touched.");
}
