/*
 * Shows one product's details in a vertically scrolling column: a picture, its titles and
 * description, a list of facts, the action buttons and, for one product id only, a gallery with a
 * heading. The painted parts sit at fixed y positions. contentTopForGallery, galleryHeadingTop and
 * getContentHeight rebuild those positions from whether a description exists and from the fact
 * count, so layoutBody can put the buttons just below the painted facts and size the body for the
 * scroller. setProduct, clearProduct and setOnlineState refresh the buttons before laying out,
 * because the reinstall button's visibility changes the heights. Clicks leave through onAction as
 * ProductAction ids and through onClose.
 */
#include "ui/DetailPane.h"
#include "catalogue/ProductAction.h"
#include "platform/HubDesktop.h"
#include "ui/HubFormat.h"
#include "ui/PrimaryActionSpec.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include "BinaryData.h"

namespace
{
    using State = ProductInstance::State;

    int textWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
    }

    // Falls back to the "win" asset's size when the product gives none. A result of 0 means no
    // size is known, and the Size fact is left out.
    juce::int64 knownSize (const Product& product)
    {
        if (product.sizeBytes > 0)
            return product.sizeBytes;

        if (const auto* asset = product.findAsset ("win"); asset != nullptr && asset->sizeBytes > 0)
            return asset->sizeBytes;

        return 0;
    }
}

//==============================================================================
DetailPane::CloseButton::CloseButton() : juce::Button ("Close")
{
    setTooltip ("Close details");
}

void DetailPane::CloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // The helper paints the background for the hover and pressed states and returns the colour the
    // glyph is drawn in.
    const auto glyph = HubLookAndFeel::drawGlyphButtonBackground (g, bounds, highlighted, down);

    g.setColour (glyph);
    g.setFont (HubFont::plain (16.0f));
    g.drawText (juce::String::fromUTF8 ("\xc3\x97"), getLocalBounds(), juce::Justification::centred, false);

    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, bounds, 3.0f);
}

DetailPane::LinkButton::LinkButton (const juce::String& text) : juce::Button (text)
{
    setButtonText (text);
}

void DetailPane::LinkButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto font = HubFont::plain (11.0f);
    g.setColour (HubLookAndFeel::accentCyan);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, true);

    // The underline sits 7 pixels below the middle, just under the 11-point text. It is never
    // longer than the text or the button.
    if (highlighted)
        g.fillRect (0, getHeight() / 2 + 7, juce::jmin (textWidth (font, getButtonText()), getWidth()), 1);

    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, getLocalBounds().toFloat(), 3.0f);
}

//==============================================================================
DetailPane::DetailPane() : revealButton (HubDesktop::getRevealLabel())
{
    // This picture is drawn in the picture box whenever the product's own image is not valid.
    fallbackImage = HubPicture (BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize);

    reinstallButton.setColour (juce::TextButton::buttonColourId, HubLookAndFeel::accentOrange);
    reinstallButton.setColour (juce::TextButton::textColourOffId, HubLookAndFeel::textPrimary);

    closeButton.onClick = [this] { if (onClose) onClose(); };
    // A click sends whichever action refreshButtons last stored; an empty id sends nothing.
    primaryButton.onClick = [this] { if (primaryActionId.isNotEmpty()) sendAction (primaryActionId); };
    reinstallButton.onClick = [this] { sendAction (ProductAction::reinstall); };
    revealButton.onClick = [this] { sendAction (ProductAction::reveal); };

    body.addAndMakeVisible (closeButton);
    body.addChildComponent (primaryButton);
    body.addChildComponent (reinstallButton);
    body.addChildComponent (revealButton);
    body.addChildComponent (gallery);

    scroller.setViewedComponent (&body, false);
    scroller.setScrollBarsShown (true, false);
    scroller.setScrollBarThickness (6);
    scroller.setTitle ("Product details");
    addAndMakeVisible (scroller);

    // This first call runs with no product, so the primary, reinstall and reveal buttons stay
    // hidden until setProduct.
    refreshButtons();
}

DetailPane::~DetailPane() = default;

void DetailPane::sendAction (const juce::String& action)
{
    if (onAction)
        onAction (action);
}

void DetailPane::setProduct (const ProductInstance& shown)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto another = shown.product.id != getProductId();
    instance = std::make_unique<ProductInstance> (shown);
    showGallery = shown.product.id == "zevra-daw";
    gallery.setVisible (showGallery);
    refreshButtons();
    // The body is laid out again because the description, the fact count and the reinstall button
    // all move the buttons and change the content height.
    resized();

    if (another)
        scroller.setViewPosition (0, 0);

    repaint();
}

void DetailPane::clearProduct()
{
    JUCE_ASSERT_MESSAGE_THREAD
    instance.reset();
    showGallery = false;
    gallery.setVisible (false);
    refreshButtons();
    resized();
    scroller.setViewPosition (0, 0);
    repaint();
}

juce::String DetailPane::getProductId() const
{
    return instance != nullptr ? instance->product.id : juce::String();
}

void DetailPane::setOnlineState (bool isOnline)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (online == isOnline)
        return;

    online = isOnline;
    refreshButtons();
    repaint();
}

void DetailPane::refreshButtons()
{
    const auto shown = instance != nullptr;
    primaryButton.setVisible (shown);
    revealButton.setVisible (shown);
    // Reinstall starts hidden for every state and is shown below only for Installed and
    // UpdateAvailable.
    reinstallButton.setVisible (false);

    if (! shown)
        return;

    // Label, colours, enabled state, tooltip and action all come from one spec built from the
    // instance and the online flag. A change in connection state alone can therefore switch the
    // button.
    const auto primary = hub::getPrimaryActionSpec (*instance, online);
    primaryActionId = primary.action;
    primaryButton.setButtonText (primary.label);
    primaryButton.setColour (juce::TextButton::buttonColourId, primary.buttonColour);
    primaryButton.setColour (juce::TextButton::textColourOffId, primary.textColour);
    primaryButton.setEnabled (primary.enabled);
    primaryButton.setTooltip (primary.tooltip);

    if (instance->state == State::Installed || instance->state == State::UpdateAvailable)
    {
        // When the installer file is not in the Vault, reinstall is shown but disabled, and its
        // tooltip says how to get the file there.
        const auto vaulted = instance->vaultedInstaller.existsAsFile();
        reinstallButton.setVisible (true);
        reinstallButton.setEnabled (vaulted);
        reinstallButton.setTooltip (vaulted ? juce::String ("Reinstall from the Vault (no download needed)")
                                            : "Installer not in the Vault " + juce::String::fromUTF8 ("\xe2\x80\x94")
                                                  + " download it once to enable offline reinstall");
    }
}

juce::StringArray DetailPane::getFactLines (const ProductInstance& shown)
{
    const auto& product = shown.product;
    const auto bullet = juce::String::fromUTF8 ("\xe2\x80\xa2 ");
    juce::StringArray lines;

    // The version line is always added, so the list never has fewer than one line; paintFacts
    // relies on that for the position of its rule.
    lines.add (bullet + "Version: " + product.version);

    if (product.releaseDate.isNotEmpty())
        lines.add (bullet + "Released: " + product.releaseDate);

    if (product.category.isNotEmpty())
        lines.add (bullet + "Category: " + product.category);

    if (const auto size = knownSize (product); size > 0)
        lines.add (bullet + "Size: " + hub::formatByteSize (size));

    if (shown.installedVersion.isNotEmpty())
        lines.add (bullet + "Installed: v" + shown.installedVersion);

    return lines;
}

namespace
{
    constexpr int kInset = 16, kButtonHeight = 36, kLinkHeight = 20, kGap = 8;
    constexpr int kActionsGap = 14, kHeadingGap = 16, kHeadingHeight = 26;
}

int DetailPane::contentTopForGallery() const
{
    if (instance == nullptr)
        return 257;

    const auto start = instance->product.description.isNotEmpty() ? 322 : 250;
    // Example: a description and five fact lines give 322 + 17 * 5 + 7 = 414. That is one pixel
    // below the rule paintFacts draws at 322 + 17 * 4 + 23 = 413.
    return start + 17 * getFactLines (*instance).size() + 7;
}

int DetailPane::galleryHeadingTop() const
{
    // Continuing the example: the primary button starts at 414 + 14 = 428, the reveal link at 428
    // + 36 + 8 = 472 (516 with reinstall shown), and the heading at 472 + 20 + 16 = 508.
    auto y = contentTopForGallery() + kActionsGap + kButtonHeight + kGap;

    if (reinstallButton.isVisible())
        y += kButtonHeight + kGap;

    return y + kLinkHeight + kHeadingGap;
}

int DetailPane::getContentHeight() const
{
    if (instance == nullptr)
        return 0;

    // Without the gallery the heading gap is taken back off, leaving the reveal link's bottom plus
    // the 16 inset: 508 - 16 + 16 = 508 in the example.
    if (! showGallery)
        return galleryHeadingTop() - kHeadingGap + kInset;

    const auto galleryWidth = juce::jmax (0, body.getWidth() - 2 * kInset);
    return galleryHeadingTop() + kHeadingHeight + gallery.getContentHeight (galleryWidth) + kInset;
}

void DetailPane::resized()
{
    scroller.setBounds (getLocalBounds());

    // The column takes the whole width unless it has to scroll; then the bar takes its 6 pixels.
    const auto fullWidth = scroller.getWidth();
    // The first pass assumes no scroll bar. Only when the body then turns out taller than the
    // viewport is it laid out again, narrower by the bar's thickness.
    layoutBody (fullWidth);

    if (body.getHeight() > scroller.getHeight())
        layoutBody (juce::jmax (0, fullWidth - scroller.getScrollBarThickness()));
}

void DetailPane::layoutBody (int width)
{
    // The width is set first because getContentHeight reads body.getWidth to work out the
    // gallery's height.
    body.setSize (width, scroller.getHeight());
    const auto v = juce::jmax (0, width - 2 * kInset);

    // v is the width between the two 16-pixel insets, clamped at 0 so a narrow pane never yields
    // negative widths.
    closeButton.setBounds (kInset + v - 24, kInset, 24, 24);

    auto y = contentTopForGallery() + kActionsGap;
    primaryButton.setBounds (kInset, y, v, kButtonHeight);
    y += kButtonHeight + kGap;

    if (reinstallButton.isVisible())
    {
        reinstallButton.setBounds (kInset, y, v, kButtonHeight);
        y += kButtonHeight + kGap;
    }

    revealButton.setBounds (kInset, y, v, kLinkHeight);

    if (showGallery && instance != nullptr)
        gallery.setBounds (kInset, galleryHeadingTop() + kHeadingHeight, v, gallery.getContentHeight (v));

    // The body is at least the viewport's height, so its background and the empty-state message
    // cover the whole pane.
    body.setSize (width, juce::jmax (scroller.getHeight(), getContentHeight()));
}

void DetailPane::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgPanel);
    g.setColour (HubLookAndFeel::border);
    // A one-pixel line along the left edge separates the pane from what lies beside it.
    g.fillRect (0, 0, 1, getHeight());
}

void DetailPane::paintBody (juce::Graphics& g)
{
    // With no product, only a centred hint is drawn; refreshButtons has hidden the buttons in that
    // case.
    if (instance == nullptr)
    {
        g.setColour (HubLookAndFeel::textDim);
        g.setFont (HubFont::plain (12.0f));
        g.drawText ("Select a product to see details.", body.getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    paintPicture (g, instance->product);
    paintFacts (g, paintTitles (g, instance->product));
}

void DetailPane::paintPicture (juce::Graphics& g, const Product& product)
{
    const auto w = body.getWidth();
    const auto v = w - 32;

    g.setColour (HubLookAndFeel::bgSunken);
    // The picture box is 140 high and 16 in from each side. The image area sits 12 inside it on
    // every side: x 28, y 60, 116 high.
    g.fillRoundedRectangle (16.0f, 48.0f, (float) v, 140.0f, 4.0f);

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (product.image.isValid())
        g.drawImageWithin (product.image, 28, 60, juce::jmax (0, w - 56), 116, placement);
    else
        fallbackImage.drawWithin (g, juce::Rectangle<int> (28, 60, juce::jmax (0, w - 56), 116).toFloat(), placement, *this);

    g.setColour (HubLookAndFeel::border);
    // Half-pixel offsets put the 1-pixel outline exactly on whole pixels, inside the filled box.
    g.drawRoundedRectangle (16.5f, 48.5f, (float) juce::jmax (0, v - 1), 139.0f, 4.0f, 1.0f);
}

/** The name, the vendor, the rule below them and the description; answers where the facts start. */
int DetailPane::paintTitles (juce::Graphics& g, const Product& product)
{
    const auto v = body.getWidth() - 32;

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    g.drawText (product.name, 16, 198, v, 20, juce::Justification::centredLeft, true);

    g.setColour (HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (11.0f));
    g.drawText (product.vendor, 16, 220, v, 14, juce::Justification::centredLeft, true);

    g.setColour (HubLookAndFeel::border);
    g.fillRect (16, 240, v, 1);

    auto factTop = 250;

    // The description gets up to four lines in a 64-pixel box starting at 250. The facts therefore
    // start at 322 with a description and at 250 without one. contentTopForGallery repeats these
    // two numbers and must change with them.
    if (product.description.isNotEmpty())
    {
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::plain (12.0f));
        g.drawFittedText (product.description, 16, 250, v, 64, juce::Justification::topLeft, 4, 0.0f);
        factTop = 322;
    }

    return factTop;
}

/** The fact lines, the rule below them and the gallery's heading. */
void DetailPane::paintFacts (juce::Graphics& g, int factTop)
{
    const auto v = body.getWidth() - 32;

    const auto facts = getFactLines (*instance);
    g.setColour (HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (11.0f));

    for (int i = 0; i < facts.size(); ++i)
        g.drawText (facts[i], 16, factTop + 17 * i, v, 15, juce::Justification::centredLeft, true);

    // The rule goes 23 below the last line's top, which is 8 pixels under that line's 15-pixel
    // box.
    const auto lastFactTop = factTop + 17 * (facts.size() - 1);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (16, lastFactTop + 23, v, 1);

    if (showGallery)
    {
        const auto headingTop = galleryHeadingTop();
        g.setColour (HubLookAndFeel::border);
        // The rule sits in the middle of the 16-pixel gap between the reveal link and the heading.
        g.fillRect (16, headingTop - kHeadingGap / 2, v, 1);
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::bold (11.0f));
        g.drawText ("What's Included", 16, headingTop + 2, v, 18, juce::Justification::centredLeft, false);
    }
}
