/*
 * Shows one product as a clickable, focusable card and offers its actions. The card holds its own
 * copy of the instance; setProductInstance and setOnlineState recompute the primary button from
 * getPrimaryActionSpec and repaint. The primary button and the overflow menu report action strings
 * through onAction. A click, Return, Space or the accessibility press report selection through
 * onSelected. Painting layers the body, picture band, border, texts, badge and focus ring at fixed
 * vertical positions, with the badge ending at y = 252.
 */
#include "ui/ProductCard.h"
#include "catalogue/ProductAction.h"
#include "platform/HubDesktop.h"
#include "ui/HubFormat.h"
#include "ui/PrimaryActionSpec.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

#include "BinaryData.h"

#include <cmath>

namespace
{
    using State = ProductInstance::State;
}

//==============================================================================
ProductCard::OverflowButton::OverflowButton() : juce::Button ("More")
{
    setTooltip ("More options");
}

void ProductCard::OverflowButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // The shared background helper paints the button's fill and returns the colour for the dots.
    const auto dots = HubLookAndFeel::drawGlyphButtonBackground (g, bounds, highlighted, down);

    g.setColour (dots);
    const auto centre = bounds.getCentre();

    // Draws three 3-pixel dots, 5 px apart, centred on the button.
    for (const auto offset : { -5.0f, 0.0f, 5.0f })
        g.fillEllipse (centre.x + offset - 1.5f, centre.y - 1.5f, 3.0f, 3.0f);

    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, bounds, 3.0f);
}

//==============================================================================
ProductCard::ProductCard (const ProductInstance& shown) : instance (shown)
{
    // The fallback is drawn whenever the product's own image is not valid.
    fallbackImage = HubPicture (BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize);
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    overflowButton.setTitle ("More options");

    // An empty action id, as for busy states, makes a click do nothing.
    primaryButton.onClick = [this]
    {
        if (primaryActionId.isNotEmpty() && onAction)
            onAction (primaryActionId);
    };

    overflowButton.onClick = [this] { showOverflowMenu(); };

    addAndMakeVisible (primaryButton);
    addAndMakeVisible (overflowButton);
    // Runs once here so the button matches the initial instance before any later update.
    refreshPrimaryButton();
}

ProductCard::~ProductCard() = default;

void ProductCard::setProductInstance (const ProductInstance& shown)
{
    instance = shown;
    refreshPrimaryButton();
    repaint();
}

void ProductCard::setOnlineState (bool isOnline)
{
    // Skips the rebuild and the repaint when the online state has not changed.
    if (online == isOnline)
        return;

    online = isOnline;
    refreshPrimaryButton();
    repaint();
}

void ProductCard::refreshPrimaryButton()
{
    const auto primary = hub::getPrimaryActionSpec (instance, online);
    primaryActionId = primary.action;
    primaryButton.setButtonText (primary.label);
    primaryButton.setColour (juce::TextButton::buttonColourId, primary.buttonColour);
    primaryButton.setColour (juce::TextButton::textColourOffId, primary.textColour);
    primaryButton.setEnabled (primary.enabled);
    primaryButton.setTooltip (primary.tooltip);
    // The card's accessible title is the product name, and its description is the badge text, so
    // both follow each state change.
    setTitle (instance.product.name);
    setDescription (getBadge (instance).text);
}

// Reveal is always enabled, and Uninstall is listed but disabled. Cancel Download appears only
// while downloading. Delete from Vault is enabled only when no download runs and the vaulted
// installer file exists.
juce::PopupMenu ProductCard::createOverflowMenu() const
{
    const auto downloading = instance.state == State::Downloading;

    juce::PopupMenu menu;
    menu.addItem (revealItem, HubDesktop::getRevealLabel(), true);
    menu.addItem (uninstallItem, "Uninstall (coming in v2)", false);

    if (downloading)
        menu.addItem (cancelDownloadItem, "Cancel Download", true);

    menu.addSeparator();
    menu.addItem (deleteFromVaultItem, "Delete from Vault", ! downloading && instance.vaultedInstaller.existsAsFile());
    return menu;
}

// Maps menu item ids back to action strings. A dismissed menu (0), the disabled Uninstall or any
// other id gives an empty string.
juce::String ProductCard::getActionForMenuResult (int result)
{
    switch (result)
    {
        case revealItem:          return ProductAction::reveal;
        case deleteFromVaultItem: return ProductAction::deleteVault;
        case cancelDownloadItem:  return ProductAction::cancel;
        default:                  return {};
    }
}

void ProductCard::showOverflowMenu()
{
    // The menu runs asynchronously, so the card may be deleted before a choice arrives.
    juce::Component::SafePointer<ProductCard> safeThis (this);

    createOverflowMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&overflowButton),
                                        [safeThis] (int result)
    {
        if (safeThis == nullptr || ! safeThis->onAction)
            return;

        // getActionForMenuResult is static, so it is called without going through safeThis.
        if (const auto action = getActionForMenuResult (result); action.isNotEmpty())
            safeThis->onAction (action);
    });
}

// Badge fields in order are text, fill, outline and text colour. A transparent fill or outline is
// skipped when painting, so Vaulted and NotInstalled draw as outlined labels with no fill.
ProductCard::Badge ProductCard::getBadge (const ProductInstance& shown)
{
    using LF = HubLookAndFeel;
    const auto none = juce::Colours::transparentBlack;

    switch (shown.state)
    {
        case State::Downloading:
            if (shown.reconnecting)
                return { "Reconnecting" + juce::String::fromUTF8 ("\xe2\x80\xa6"), LF::warning, none, LF::bgDark };

            return { "Downloading " + hub::formatPercent (shown.downloadProgress), LF::warning, none, LF::bgDark };
        case State::Vaulted:
            return { "Cached", none, LF::border, LF::textDim };
        case State::Installing:
            return { "Installing" + juce::String::fromUTF8 ("\xe2\x80\xa6"), LF::warning, none, LF::bgDark };
        case State::Installed:
            return { juce::String::fromUTF8 ("\xe2\x9c\x93") + " Installed"
                         + (shown.installedVersion.isNotEmpty() ? " v" + shown.installedVersion : juce::String()),
                     LF::success, none, LF::bgDark };
        case State::UpdateAvailable:
            return { juce::String::fromUTF8 ("\xe2\x86\xbb") + " Update to " + shown.availableVersion, LF::warning, none, LF::bgDark };
        case State::NotInstalled:
        default:
            return { "Not Installed", none, LF::accentCyan, LF::accentCyan };
    }
}

void ProductCard::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The button is at most 36 px tall and keeps 10 px margins. On a card 20 px tall or less its
    // height clamps to 0.
    const auto buttonHeight = juce::jmax (0, juce::jmin (36, h - 20));
    primaryButton.setBounds (10, h - 10 - buttonHeight, juce::jmax (0, w - 20), buttonHeight);
    // The overflow button sits 4 px in from the top-right corner, over the picture band.
    overflowButton.setBounds (w - 28, 4, 24, 24);
}

void ProductCard::paint (juce::Graphics& g)
{
    // Insetting by half a pixel puts the 1-pixel border on whole pixels.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);

    paintBody (g, bounds);
    paintPicture (g);

    g.setColour (HubLookAndFeel::border);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    paintTexts (g);
    paintBadge (g);

    if (hasKeyboardFocus (false))
        HubLookAndFeel::drawFocusRing (g, getLocalBounds().toFloat());
}

/** The card's fill: sunken while pressed, raised with a shadow under the pointer. */
void ProductCard::paintBody (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const auto w = getWidth(), h = getHeight();

    // A pressed card takes the sunken fill before hover is checked. Hover, with its drop shadow,
    // is ignored while another modal component blocks the card.
    if (isMouseButtonDown())
    {
        g.setColour (HubLookAndFeel::bgSunken);
    }
    else if (isMouseOver (true) && ! isCurrentlyBlockedByAnotherModalComponent())
    {
        juce::Path shadowShape;
        shadowShape.addRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, 4.0f);
        juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 12, { 0, 4 }).drawForPath (g, shadowShape);
        g.setColour (HubLookAndFeel::bgRaised);
    }
    else
    {
        g.setColour (HubLookAndFeel::bgPanel);
    }

    g.fillRoundedRectangle (bounds, 4.0f);
}

/** The picture band at the top, clipped to the card's upper corners, darkened towards its foot. */
void ProductCard::paintPicture (juce::Graphics& g)
{
    const auto w = getWidth();
    // The saved state undoes the clip region and the gradient fill when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    // Only the top two corners are rounded, so the band meets the body square at y = 160.
    clip.addRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, 160.0f, 4.0f, 4.0f, true, true, false, false);
    g.reduceClipRegion (clip);

    g.setColour (HubLookAndFeel::bgSunken);
    g.fillRect (0, 0, w, 160);

    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;

    // The picture is centred in a 128-pixel-tall box with 16 px margins and is only ever shrunk,
    // never enlarged.
    if (instance.product.image.isValid())
        g.drawImageWithin (instance.product.image, 16, 16, juce::jmax (0, w - 32), 128, placement);
    else
        fallbackImage.drawWithin (g, juce::Rectangle<int> (16, 16, juce::jmax (0, w - 32), 128).toFloat(), placement, *this);

    // The shade runs from clear at y = 64 to 40 % black at the band's foot.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 64.0f,
                                             juce::Colours::black.withAlpha (0.4f), 0.0f, 160.0f, false));
    g.fillRect (0, 0, w, 160);
}

void ProductCard::paintTexts (juce::Graphics& g)
{
    const auto w = getWidth();

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::bold (14.0f));
    // Name, vendor and version sit on fixed rows below the 160-pixel band. Each is cut short with
    // an ellipsis at the card width less 24.
    g.drawText (instance.product.name, 12, 172, w - 24, 18, juce::Justification::centredLeft, true);

    g.setColour (HubLookAndFeel::textDim);
    g.setFont (HubFont::plain (11.0f));
    g.drawText (instance.product.vendor, 12, 194, w - 24, 14, juce::Justification::centredLeft, true);
    g.drawText ("Version " + instance.product.version, 12, 210, w - 24, 14, juce::Justification::centredLeft, true);
}

void ProductCard::paintBadge (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto badge = getBadge (instance);
    const auto badgeFont = HubFont::bold (10.0f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (badgeFont, badge.text, 0.0f, 0.0f);
    // The badge width is the measured text width plus 16 px of padding, capped at the card width
    // less 24. For example, 50 px of text on a 220-wide card gives 66.
    const auto b = juce::jmin ((int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()) + 16, w - 24);

    if (! badge.fill.isTransparent())
    {
        g.setColour (badge.fill);
        g.fillRoundedRectangle (12.0f, 232.0f, (float) b, 20.0f, 3.0f);
    }

    if (! badge.outline.isTransparent())
    {
        g.setColour (badge.outline);
        // The outline is inset half a pixel and drawn one pixel smaller, so its 1-pixel stroke
        // stays within the fill's area.
        g.drawRoundedRectangle (12.5f, 232.5f, (float) juce::jmax (b - 1, 0), 19.0f, 3.0f, 1.0f);
    }

    g.setColour (badge.textColour);
    g.setFont (badgeFont);
    // The text box is inset 4 px from each side of the badge: x 16 against 12, and width b − 8.
    g.drawText (badge.text, 16, 232, juce::jmax (b - 8, 0), 20, juce::Justification::centred, true);
}

void ProductCard::mouseUp (const juce::MouseEvent& event)
{
    // Selection fires only when the button is released inside the card, so dragging off the card
    // before release cancels it.
    if (getLocalBounds().contains (event.getPosition()) && onSelected)
        onSelected();
}

bool ProductCard::keyPressed (const juce::KeyPress& key)
{
    // Only Return and Space are consumed. Other keys return false so they pass on to other
    // handlers, while these two return true even with no onSelected set.
    if (key != juce::KeyPress (juce::KeyPress::returnKey) && key != juce::KeyPress (juce::KeyPress::spaceKey))
        return false;

    if (onSelected)
        onSelected();

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ProductCard::createAccessibilityHandler()
{
    // A list item that opens the product's details when pressed.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::listItem,
                                                         juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                                 [this] { if (onSelected) onSelected(); }));
}
