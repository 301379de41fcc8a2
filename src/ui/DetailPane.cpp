#include "ui/DetailPane.h"
#include "platform/HubDesktop.h"
#include "ui/HubFont.h"
#include "ui/HubFormat.h"
#include "ui/HubLookAndFeel.h"
#include "ui/PrimaryActionSpec.h"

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
    const auto glyph = HubLookAndFeel::drawGlyphButtonBackground (g, bounds, highlighted, down);

    g.setColour (glyph);
    g.setFont (HubFont::plain (16.0f));
    g.drawText (juce::String::fromUTF8 ("\xc3\x97"), getLocalBounds(), juce::Justification::centred, false);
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

    if (highlighted)
        g.fillRect (0, getHeight() / 2 + 7, juce::jmin (textWidth (font, getButtonText()), getWidth()), 1);
}

//==============================================================================
DetailPane::DetailPane() : revealButton (HubDesktop::getRevealLabel())
{
    fallbackImage = HubPicture (BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize);

    reinstallButton.setColour (juce::TextButton::buttonColourId, HubLookAndFeel::accentOrange);
    reinstallButton.setColour (juce::TextButton::textColourOffId, HubLookAndFeel::textPrimary);

    closeButton.onClick = [this] { if (onClose) onClose(); };
    primaryButton.onClick = [this] { if (primaryActionId.isNotEmpty()) sendAction (primaryActionId); };
    reinstallButton.onClick = [this] { sendAction ("reinstall"); };
    revealButton.onClick = [this] { sendAction ("reveal"); };

    addAndMakeVisible (closeButton);
    addChildComponent (primaryButton);
    addChildComponent (reinstallButton);
    addChildComponent (revealButton);

    galleryViewport.setViewedComponent (&gallery, false);
    galleryViewport.setScrollBarsShown (true, false);
    galleryViewport.setScrollBarThickness (6);
    addChildComponent (galleryViewport);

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
    instance = std::make_unique<ProductInstance> (shown);
    showGallery = shown.product.id == "zevra-daw";
    galleryViewport.setVisible (showGallery);
    refreshButtons();
    resized();
    repaint();
}

void DetailPane::clearProduct()
{
    instance.reset();
    showGallery = false;
    galleryViewport.setVisible (false);
    refreshButtons();
    repaint();
}

juce::String DetailPane::getProductId() const
{
    return instance != nullptr ? instance->product.id : juce::String();
}

void DetailPane::setOnlineState (bool isOnline)
{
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
    reinstallButton.setVisible (false);

    if (! shown)
        return;

    const auto primary = hub::getPrimaryActionSpec (*instance, online);
    primaryActionId = primary.action;
    primaryButton.setButtonText (primary.label);
    primaryButton.setColour (juce::TextButton::buttonColourId, primary.buttonColour);
    primaryButton.setColour (juce::TextButton::textColourOffId, primary.textColour);
    primaryButton.setEnabled (primary.enabled);
    primaryButton.setTooltip (primary.tooltip);

    if (instance->state == State::Installed || instance->state == State::UpdateAvailable)
    {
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

int DetailPane::contentTopForGallery() const
{
    if (instance == nullptr)
        return 257;

    const auto start = instance->product.description.isNotEmpty() ? 322 : 250;
    return start + 17 * getFactLines (*instance).size() + 7;
}

void DetailPane::resized()
{
    const auto w = getWidth();
    auto content = getLocalBounds().reduced (16);

    closeButton.setBounds (content.getRight() - 24, content.getY(), 24, 24);
    revealButton.setBounds (content.removeFromBottom (20));
    content.removeFromBottom (8);

    if (reinstallButton.isVisible())
    {
        reinstallButton.setBounds (content.removeFromBottom (36));
        content.removeFromBottom (8);
    }

    primaryButton.setBounds (content.removeFromBottom (36));

    if (showGallery && instance != nullptr)
    {
        const auto top = contentTopForGallery() + 26;
        const auto height = primaryButton.getY() - 8 - top;

        if (height <= 40)
        {
            galleryViewport.setVisible (false);
        }
        else
        {
            galleryViewport.setBounds (16, top, w - 32, height);
            const auto galleryWidth = w - 32 - 6;
            gallery.setSize (galleryWidth, gallery.getContentHeight (galleryWidth));
            galleryViewport.setVisible (true);
        }
    }
}

void DetailPane::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto v = w - 32;

    g.fillAll (HubLookAndFeel::bgPanel);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (0, 0, 1, getHeight());

    if (instance == nullptr)
    {
        g.setColour (HubLookAndFeel::textDim);
        g.setFont (HubFont::plain (12.0f));
        g.drawText ("Select a product to see details.", getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const auto& product = instance->product;

    g.setColour (HubLookAndFeel::bgSunken);
    g.fillRoundedRectangle (16.0f, 48.0f, (float) v, 140.0f, 4.0f);

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    if (product.image.isValid())
        g.drawImageWithin (product.image, 28, 60, juce::jmax (0, w - 56), 116, placement);
    else
        fallbackImage.drawWithin (g, juce::Rectangle<int> (28, 60, juce::jmax (0, w - 56), 116).toFloat(), placement, *this);

    g.setColour (HubLookAndFeel::border);
    g.drawRoundedRectangle (16.5f, 48.5f, (float) juce::jmax (0, v - 1), 139.0f, 4.0f, 1.0f);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (16.0f));
    g.drawText (product.name, 16, 198, v, 20, juce::Justification::centredLeft, true);

    g.setColour (HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (11.0f));
    g.drawText (product.vendor, 16, 220, v, 14, juce::Justification::centredLeft, true);

    g.setColour (HubLookAndFeel::border);
    g.fillRect (16, 240, v, 1);

    auto factTop = 250;

    if (product.description.isNotEmpty())
    {
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::plain (12.0f));
        g.drawFittedText (product.description, 16, 250, v, 64, juce::Justification::topLeft, 4, 0.0f);
        factTop = 322;
    }

    const auto facts = getFactLines (*instance);
    g.setColour (HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (11.0f));

    for (int i = 0; i < facts.size(); ++i)
        g.drawText (facts[i], 16, factTop + 17 * i, v, 15, juce::Justification::centredLeft, true);

    const auto lastFactTop = factTop + 17 * (facts.size() - 1);
    g.setColour (HubLookAndFeel::border);
    g.fillRect (16, lastFactTop + 23, v, 1);

    if (showGallery)
    {
        g.setColour (HubLookAndFeel::textPrimary);
        g.setFont (HubFont::bold (11.0f));
        g.drawText ("What's Included", 16, lastFactTop + 32, v, 18, juce::Justification::centredLeft, false);
    }
}
