#pragma once

#include "catalogue/ProductInstance.h"
#include "ui/WhatsIncludedGallery.h"
#include "widgets/HubPicture.h"

#include <functional>
#include <memory>

/**
    The side panel beside the library for the selected product: picture, name, vendor,
    description and facts, the primary action, a reinstall from the Vault, a reveal link and,
    for the DAW itself, what it includes. Everything stands in one column, the actions right under
    the facts, so that nothing overlaps at any size; a column taller than the pane scrolls.
    Reports action identities; runs none.

    Message thread only.
*/
class DetailPane : public juce::Component
{
public:
    /** The "×" in the top-right corner. */
    class CloseButton : public juce::Button
    {
    public:
        CloseButton();
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** A text link in the accent colour, underlined while hovered. */
    class LinkButton : public juce::Button
    {
    public:
        explicit LinkButton (const juce::String& text);
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    DetailPane();
    ~DetailPane() override;

    void setProduct (const ProductInstance&);
    void clearProduct();
    juce::String getProductId() const;
    const ProductInstance* getProduct() const noexcept { return instance.get(); }
    void setOnlineState (bool isOnline);
    void refreshButtons();

    /** The fact lines under the description, in the order they are drawn. */
    static juce::StringArray getFactLines (const ProductInstance&);
    /** The y just below the divider under the fact lines (in the scrolled body). */
    int contentTopForGallery() const;
    /** The y of the "What's Included" heading (in the scrolled body). */
    int galleryHeadingTop() const;
    /** How tall the pane's one column is at its current width; taller than the pane, it scrolls. */
    int getContentHeight() const;

    juce::TextButton& getPrimaryButton() noexcept       { return primaryButton; }
    juce::TextButton& getReinstallButton() noexcept     { return reinstallButton; }
    LinkButton& getRevealButton() noexcept              { return revealButton; }
    CloseButton& getCloseButton() noexcept              { return closeButton; }
    juce::Viewport& getScroller() noexcept              { return scroller; }
    juce::Component& getBody() noexcept                 { return body; }
    WhatsIncludedGallery& getGallery() noexcept         { return gallery; }
    const juce::String& getPrimaryActionId() const noexcept { return primaryActionId; }

    std::function<void (const juce::String&)> onAction;
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** Everything below the pane's edge, in one column that scrolls when it does not fit. */
    class Body : public juce::Component
    {
    public:
        explicit Body (DetailPane& ownerPane) : owner (ownerPane) {}
        void paint (juce::Graphics& g) override { owner.paintBody (g); }
    private:
        DetailPane& owner;
    };

    void sendAction (const juce::String& action);
    void paintBody (juce::Graphics&);
    void paintPicture (juce::Graphics&, const Product&);
    int paintTitles (juce::Graphics&, const Product&);
    void paintFacts (juce::Graphics&, int factTop);
    void layoutBody (int width);

    std::unique_ptr<ProductInstance> instance;
    bool online = false;
    HubPicture fallbackImage;
    CloseButton closeButton;
    juce::TextButton primaryButton;
    juce::TextButton reinstallButton { "REINSTALL" };
    LinkButton revealButton;
    juce::String primaryActionId;
    WhatsIncludedGallery gallery;
    Body body { *this };
    juce::Viewport scroller;
    bool showGallery = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPane)
};
