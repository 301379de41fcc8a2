/*
 * Builds the Library page's children, lays out the scrolled column beside an optional detail pane,
 * and turns service state into the list of product instances. rebuildProductInstances merges the
 * manifest, Vault, install and download state. showInstances then pushes the result into the grid,
 * the open pane and the status bar. showDetail and hideDetail set detailShown and selectedProduct,
 * then re-lay out the page so the column narrows or widens. Actions from the grid and the pane
 * both go to handleProductAction.
 */
#include "ui/LibraryPage.h"
#include "catalogue/InstalledVersionDetector.h"
#include "foundation/DiskSnapshot.h"
#include "foundation/HubSecurity.h"
#include "ui/ProductInstanceMerge.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

//==============================================================================
LibraryPage::GalleryHeader::GalleryHeader()
{
    // The heading only draws, so clicks on it pass through to the component beneath.
    setInterceptsMouseClicks (false, false);
}

void LibraryPage::GalleryHeader::paint (juce::Graphics& g)
{
    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (11.0f));
    // The final true lets the text shorten with an ellipsis when the column is narrow; the
    // 20-pixel trims match the gallery's inset.
    g.drawText (juce::String::fromUTF8 ("EVERYTHING INCLUDED IN ZEVRA DAW \xe2\x80\x94 8 Instrument Modules \xc2\xb7 8 Effects"),
                getLocalBounds().withTrimmedLeft (20).withTrimmedRight (20), juce::Justification::centredLeft, true);
}

//==============================================================================
LibraryPage::LibraryPage (ManifestService& manifest, DownloadService& downloads, VaultService& vault,
                          InstallService& installs, StatusBar& status)
    : manifestService (manifest), downloadService (downloads), vaultService (vault),
      installService (installs), statusBar (status)
{
    setComponentID (Ids::page);
    // The column is created first, so the detail pane, added later, is painted above the viewport.
    createColumn();
    createDetailPane();

    // The safe pointer turns a reconnect report that arrives after the page is gone into nothing.
    downloadService.onReconnecting = [safeThis = juce::Component::SafePointer<LibraryPage> (this)] (const juce::String& id)
    {
        if (safeThis != nullptr)
            safeThis->handleDownloadReconnecting (id);
    };
}

LibraryPage::~LibraryPage()
{
    // Clearing the callback keeps the service from calling into a destroyed page.
    downloadService.onReconnecting = nullptr;
}

/** The product grid, the gallery below it, and the viewport that scrolls both. */
void LibraryPage::createColumn()
{
    productGrid = std::make_unique<ProductGrid>();
    productGrid->setComponentID (Ids::grid);
    productGrid->onProductSelected = [this] (const juce::String& identity) { showDetail (identity); };
    productGrid->onProductAction = [this] (const juce::String& identity, const juce::String& action)
    {
        handleProductAction (identity, action);
    };

    galleryHeader = std::make_unique<GalleryHeader>();
    galleryHeader->setComponentID (Ids::galleryHeader);
    whatsIncludedGallery = std::make_unique<WhatsIncludedGallery>();
    whatsIncludedGallery->setComponentID (Ids::gallery);

    libraryContent = std::make_unique<juce::Component>();
    libraryContent->setComponentID (Ids::content);
    libraryContent->addAndMakeVisible (*productGrid);
    libraryContent->addAndMakeVisible (*galleryHeader);
    libraryContent->addAndMakeVisible (*whatsIncludedGallery);

    libraryViewport = std::make_unique<juce::Viewport> (juce::String());
    libraryViewport->setComponentID (Ids::viewport);
    // Passing false means the viewport does not own the content; libraryContent is declared
    // earlier, so the viewport is destroyed before the content it shows.
    libraryViewport->setViewedComponent (libraryContent.get(), false);
    // Only the vertical bar is shown. layoutColumn subtracts its 6 pixels from the content width,
    // so nothing scrolls sideways.
    libraryViewport->setScrollBarsShown (true, false);
    libraryViewport->setScrollBarThickness (6);
    libraryViewport->setWantsKeyboardFocus (true);
    libraryViewport->setTitle ("Library");
    addAndMakeVisible (*libraryViewport);
}

void LibraryPage::createDetailPane()
{
    detailPane = std::make_unique<DetailPane>();
    detailPane->setComponentID (Ids::detailPane);
    detailPane->onClose = [this] { hideDetail(); };
    // The action carries no identity, so the pane's current product is read at the moment of the
    // click.
    detailPane->onAction = [this] (const juce::String& action) { handleProductAction (detailPane->getProductId(), action); };
    // The pane is added hidden; showDetail makes it visible.
    addChildComponent (*detailPane);
}

//==============================================================================
void LibraryPage::resized()
{
    const auto width = getWidth(), height = getHeight();
    auto columnWidth = width;

    if (detailShown)
    {
        // The pane is at most 320 wide. A 300-pixel page gives it all 300 pixels and leaves the
        // column 0 wide.
        const auto paneWidth = juce::jmin (width, 320);
        detailPane->setBounds (width - paneWidth, 0, paneWidth, height);
        columnWidth -= paneWidth;
    }

    libraryViewport->setBounds (0, 0, columnWidth, height);
    layoutColumn (columnWidth);
}

void LibraryPage::layoutColumn (int columnWidth)
{
    // The gallery keeps the cards' 20-pixel inset on both sides and below its last row.
    constexpr int inset = 20;
    // With a 1000-pixel column, C is 994 and the gallery is 954 wide.
    const auto C = juce::jmax (0, columnWidth - 6);
    const auto galleryWidth = juce::jmax (0, C - 2 * inset);
    const auto G = productGrid->getPreferredContentHeight (C);
    const auto Y = whatsIncludedGallery->getContentHeight (galleryWidth);

    productGrid->setBounds (0, 0, C, G);
    // The header sits 8 below the grid and is 28 tall; the gallery starts 8 further down, at G +
    // 44.
    galleryHeader->setBounds (0, G + 8, C, 28);
    whatsIncludedGallery->setBounds (inset, G + 44, galleryWidth, Y);
    // The content is never shorter than the page. With G = 600 and Y = 400 it is 1064 tall, plus
    // nothing more if the page is shorter.
    libraryContent->setSize (C, juce::jmax (G + 44 + Y + inset, getHeight()));
}

void LibraryPage::focusLibrary()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A window that is not on screen (yet) has no keyboard to give.
    if (libraryViewport->isShowing())
        libraryViewport->grabKeyboardFocus();
}

//==============================================================================
void LibraryPage::libraryChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    rebuildProductInstances();
    // The rebuild comes first, so both the display and onLibraryChanged see the new list.
    showInstances();

    if (onLibraryChanged != nullptr)
        onLibraryChanged();
}

void LibraryPage::rebuildProductInstances()
{
    hub::ProductSources sources;
    sources.vaultedInstaller = [this] (const juce::String& id) { return vaultService.getVaultedInstallerPath (id); };
    sources.vaultedProducts = [this] { return vaultService.getVaultedProducts(); };
    sources.installedLocation = [] (const juce::String& id) { return InstallService::findInstalledLocation (id); };
    sources.installedVersion = [] (const juce::File& exe) { return InstalledVersionDetector::detectVersionAt (exe); };
    sources.resumableFraction = [] (const Product& product) { return DownloadService::getResumableFraction (product); };

    // Every product asks about the same Vault folder, install record and trusted roots: read them
    // once for the whole list, not once per product.
    const DiskSnapshot snapshot;
    productInstances = hub::mergeProductInstances (manifestService.getCurrentProducts(), sources,
                                                   activeDownloads, activeInstalls);

    // A product counts as reconnecting only while it is downloading, so a leftover entry in
    // reconnectingDownloads shows nothing.
    for (auto& instance : productInstances)
        instance.reconnecting = instance.state == ProductInstance::State::Downloading
                                && reconnectingDownloads.count (instance.product.id) > 0;
}

/** The grid, the open product and the status bar's Vault line, from the instances just built. */
void LibraryPage::showInstances()
{
    const auto online = manifestService.isOnline();
    productGrid->setOnlineState (online);
    productGrid->setProducts (productInstances);
    // The grid's preferred height changes with the product count, so the column is laid out again.
    resized();

    if (detailShown)
    {
        // The open product may have left the list; in that case the pane closes.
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

    // The Vault line is refreshed on every change, since downloads and deletions change the free
    // space.
    statusBar.setVaultPath (hubSecurity::getVaultRoot().getFullPathName());
    statusBar.setFreeDisk (vaultService.getAvailableSpace());
}

const ProductInstance* LibraryPage::findInstance (const juce::String& identity) const
{
    // A linear search by id returns the first match, or null when the product is not listed.
    for (const auto& instance : productInstances)
        if (instance.product.id == identity)
            return &instance;

    return nullptr;
}

//==============================================================================
void LibraryPage::showDetail (const juce::String& identity)
{
    JUCE_ASSERT_MESSAGE_THREAD
    selectedProduct = identity;
    detailShown = true;

    // The pane gets a product only when the identity is listed.
    if (const auto* instance = findInstance (identity))
    {
        detailPane->setOnlineState (manifestService.isOnline());
        detailPane->setProduct (*instance);
    }

    detailPane->setVisible (true);
    // Laying out again narrows the column to make room for the pane.
    resized();
}

void LibraryPage::hideDetail()
{
    JUCE_ASSERT_MESSAGE_THREAD
    detailShown = false;
    selectedProduct.clear();
    // The pane's product is dropped before it is hidden, so getProductId no longer reports the
    // closed product.
    detailPane->clearProduct();
    detailPane->setVisible (false);
    resized();
}
