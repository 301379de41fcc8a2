/*
 * Lays the library's product cards out in a grid inside a vertical viewport and passes their
 * actions and selections to the owner by product identity. The Geometry helpers turn an available
 * width into a column count and a card width, and layoutCards applies them to every card and sizes
 * the container that the viewport scrolls. setProducts keeps the existing cards when the
 * identities match position by position and only pushes the new instances into them. Any other
 * change goes through rebuildCards, which recreates every card and its callbacks. The online flag
 * is kept on the grid so that cards made by a rebuild start with the last state set.
 */
#include "ui/ProductGrid.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"

ProductGrid::Geometry ProductGrid::Geometry::forWidth (int width)
{
    Geometry g;
    // A column needs 256 pixels after 24 of padding, clamped to one to three columns. A width of
    // 600 gives (600 - 24) / 256 = 2 columns and 800 gives 3, while anything under 280, even zero
    // or negative, still gives 1.
    g.columns = juce::jlimit (1, 3, (width - 24) / 256);
    // The card width is what remains after 16-pixel gaps between columns and 40 pixels of outer
    // margin, shared evenly. At 800 wide that is (800 - 32 - 40) / 3 = 242.
    g.cardWidth = (width - (g.columns - 1) * 16 - 40) / g.columns;
    return g;
}

juce::Rectangle<int> ProductGrid::Geometry::cardBounds (int index) const
{
    // Cards fill rows left to right. With 3 columns of 242, index 4 lands in column 1 of row 1, at
    // x = 20 + 258 = 278 and y = 20 + 396 = 416.
    const auto column = index % columns, row = index / columns;
    return { 20 + column * (cardWidth + 16), 20 + row * rowPitch, cardWidth, cardHeight };
}

int ProductGrid::Geometry::contentHeight (int width, int numCards)
{
    // An empty list needs no height, not even the bottom padding.
    if (numCards <= 0)
        return 0;

    const auto columns = forWidth (width).columns;
    // Rows round up: 7 cards in 3 columns make 3 rows, so the height is 3 * 396 + 24 = 1212
    // pixels.
    const auto rows = (numCards + columns - 1) / columns;
    return rows * rowPitch + 24;
}

ProductGrid::ProductGrid()
{
    // The viewport does not own the container; both are members of the grid.
    viewport.setViewedComponent (&cardContainer, false);
    viewport.setScrollBarsShown (true, false);
    // The library's own viewport scrolls the grid; this one is no stop for the keyboard.
    viewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (viewport);
    setTitle ("Products");
}

ProductGrid::~ProductGrid()
{
    // Deletes the cards while the container they sit in still exists. As later members, the
    // container and the viewport would otherwise be destroyed before the cards vector.
    cards.clear();
}

void ProductGrid::setProducts (const std::vector<ProductInstance>& list)
{
    JUCE_ASSERT_MESSAGE_THREAD
    products = list;

    // Identities must match in count and in order, so a reordered list is rebuilt as well.
    const auto sameIdentities = products.size() == cards.size()
        && std::equal (products.begin(), products.end(), cards.begin(), [] (const ProductInstance& p, const std::unique_ptr<ProductCard>& c)
           {
               return p.product.id == c->getProductInstance().product.id;
           });

    if (! sameIdentities)
    {
        rebuildCards();
        return;
    }

    // The identities sit at the same positions, so each card keeps its bounds and only its
    // instance changes; no re-layout is needed.
    for (size_t i = 0; i < products.size(); ++i)
        cards[i]->setProductInstance (products[i]);

    repaint();
}

void ProductGrid::rebuildCards()
{
    cards.clear();

    for (const auto& product : products)
    {
        // Every card is recreated, so any state a card held of its own is lost on a rebuild.
        auto card = std::make_unique<ProductCard> (product);
        card->setOnlineState (online);

        // The callbacks capture the identity, not the index, so they report the right product
        // whatever the card's position.
        const auto identity = product.product.id;
        card->onAction = [this, identity] (const juce::String& action)
        {
            if (onProductAction)
                onProductAction (identity, action);
        };
        card->onSelected = [this, identity]
        {
            if (onProductSelected)
                onProductSelected (identity);
        };

        // The container is the cards' parent for display, while the vector keeps ownership.
        cardContainer.addAndMakeVisible (*card);
        cards.push_back (std::move (card));
    }

    layoutCards();
    repaint();
}

void ProductGrid::updateProduct (const ProductInstance& instance)
{
    // Every stored product with this identity is replaced, and findCard below updates the first
    // card that carries it.
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& product : products)
        if (product.product.id == instance.product.id)
            product = instance;

    // Bounds stay as they are, because the identity, and so the card's position, does not change.
    if (auto* card = findCard (instance.product.id))
        card->setProductInstance (instance);
}

void ProductGrid::setOnlineState (bool isOnline)
{
    JUCE_ASSERT_MESSAGE_THREAD
    online = isOnline;

    // Cards made by later rebuilds take the flag from online, which is set above.
    for (auto& card : cards)
        card->setOnlineState (isOnline);
}

ProductCard* ProductGrid::findCard (const juce::String& identity) const
{
    // Returns the first card whose identity matches exactly, or null when none does.
    for (const auto& card : cards)
        if (card->getProductInstance().product.id == identity)
            return card.get();

    return nullptr;
}

int ProductGrid::getPreferredContentHeight (int width) const
{
    return Geometry::contentHeight (width, (int) products.size());
}

void ProductGrid::layoutCards()
{
    // The layout follows the width the viewport gives its content, not the grid's own width.
    const auto width = viewport.getMaximumVisibleWidth();

    // Before the first resize the viewport has no width and there is nothing to lay out; resized
    // calls this again.
    if (width <= 0)
        return;

    const auto geometry = Geometry::forWidth (width);

    for (size_t i = 0; i < cards.size(); ++i)
        cards[i]->setBounds (geometry.cardBounds ((int) i));

    // The container is at least as tall as the visible area, so a short list still fills the
    // viewport.
    cardContainer.setSize (width, juce::jmax (Geometry::contentHeight (width, (int) cards.size()),
                                              viewport.getMaximumVisibleHeight()));
}

void ProductGrid::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutCards();
}

void ProductGrid::paint (juce::Graphics& g)
{
    g.fillAll (HubLookAndFeel::bgMain);

    // An empty list shows a message in place of the cards.
    if (products.empty())
    {
        g.setColour (HubLookAndFeel::textDim);
        g.setFont (HubFont::plain (13.0f));
        g.drawText ("No products available.", getLocalBounds(), juce::Justification::centred, true);
    }
}

std::unique_ptr<juce::AccessibilityHandler> ProductGrid::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::list);
}
