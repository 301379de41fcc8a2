#pragma once

#include "ui/ProductCard.h"

#include <functional>
#include <memory>
#include <vector>

/**
    The library's cards in one to three columns inside a vertical scroller. Cards are rebuilt
    only when the list of identities changes; a plain state change updates them in place.

    Message thread only.
*/
class ProductGrid : public juce::Component
{
public:
    /** Card geometry for an available width. */
    struct Geometry
    {
        int columns = 1, cardWidth = 0;

        static Geometry forWidth (int width);
        juce::Rectangle<int> cardBounds (int index) const;
        static int contentHeight (int width, int numCards);
    };

    static constexpr int cardHeight = 380, rowPitch = 396;

    ProductGrid();
    ~ProductGrid() override;

    void setProducts (const std::vector<ProductInstance>& list);
    void rebuildCards();
    /** Replaces the product with the instance's identity and updates its card; no re-layout. */
    void updateProduct (const ProductInstance& instance);
    void setOnlineState (bool isOnline);

    ProductCard* findCard (const juce::String& identity) const;
    int getNumCards() const noexcept                        { return (int) cards.size(); }
    ProductCard* getCard (int index) const                  { return cards[(size_t) index].get(); }
    const std::vector<ProductInstance>& getProducts() const noexcept { return products; }
    juce::Viewport& getViewport() noexcept                  { return viewport; }

    int getPreferredContentHeight (int width) const;
    void layoutCards();

    std::function<void (const juce::String&)> onProductSelected;
    std::function<void (const juce::String&, const juce::String&)> onProductAction;

    void paint (juce::Graphics&) override;
    /** A list whose items are the product cards. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void resized() override;

private:
    std::vector<ProductInstance> products;
    std::vector<std::unique_ptr<ProductCard>> cards;
    juce::Viewport viewport;
    juce::Component cardContainer;
    bool online = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductGrid)
};
