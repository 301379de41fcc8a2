#pragma once

#include "catalogue/ProductInstance.h"
#include "widgets/HubPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    One product in the library grid: artwork, name, vendor, version, a state badge, the primary
    action button and a "More" menu with the secondary actions. Reports action identities and
    selection to its owner; calls no service.

    Message thread only.
*/
class ProductCard : public juce::Component
{
public:
    /** The three-dot "More" button over the artwork's top-right corner. */
    class OverflowButton : public juce::Button
    {
    public:
        OverflowButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverflowButton)
    };

    /** The state badge: its text and colours (transparent for "none"). */
    struct Badge
    {
        juce::String text;
        juce::Colour fill, outline, textColour;
    };

    /** Menu item ids. */
    enum MenuItem { revealItem = 1, uninstallItem = 2, deleteFromVaultItem = 3, cancelDownloadItem = 4 };

    explicit ProductCard (const ProductInstance&);
    ~ProductCard() override;

    void setProductInstance (const ProductInstance&);
    const ProductInstance& getProductInstance() const noexcept { return instance; }
    void setOnlineState (bool isOnline);
    void refreshPrimaryButton();

    /** Opens the card menu asynchronously, attached to the overflow button. */
    void showOverflowMenu();

    /** The menu the overflow button opens, for the current state. */
    juce::PopupMenu createOverflowMenu() const;

    /** What a chosen menu item sends (empty for a dismissal or an item that does nothing). */
    static juce::String getActionForMenuResult (int result);

    static Badge getBadge (const ProductInstance&);

    juce::TextButton& getPrimaryButton() noexcept       { return primaryButton; }
    OverflowButton& getOverflowButton() noexcept        { return overflowButton; }
    const juce::String& getPrimaryActionId() const noexcept { return primaryActionId; }

    std::function<void (const juce::String&)> onAction;
    std::function<void()> onSelected;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Return or Space on a focused card opens its details, as a click does. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override   { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // The parts of paint(), from the back.
    void paintBody (juce::Graphics&, juce::Rectangle<float> bounds);
    void paintPicture (juce::Graphics&);
    void paintTexts (juce::Graphics&);
    void paintBadge (juce::Graphics&);

    ProductInstance instance;
    bool online = false;
    HubPicture fallbackImage;
    juce::TextButton primaryButton;
    OverflowButton overflowButton;
    juce::String primaryActionId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductCard)
};
