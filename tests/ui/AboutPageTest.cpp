/*
 * Checks AboutPage's layout, links and painting: the centred column's geometry over a range of
 * sizes, the two link buttons' bounds below the column top, their texts, targets and styling, and,
 * from snapshots, where each painted line and the logo land. Pixel checks count matches within a
 * tolerance inside bands built from the column's x and width, so they hold across window widths. A
 * page built with an empty image must differ from the normal one only inside the logo box.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/AboutPage.h"
#include "ui/PageTestSupport.h"
#include "widgets/HubContact.h"

TEST (AboutPage, ColumnIsTheWidthLess48UpTo500Centred)
{
    // Expected column: 24-pixel insets, width min(width - 48, 500), spare width halved into x. For
    // 940: 892 capped to 500, spare 392, x = 24 + 196 = 220; for 550 the spare 2 gives x 25.
    struct Case { int width, height; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { 300, 500, { 24, 24, 252, 452 } },
        { 547, 620, { 24, 24, 499, 572 } },
        { 548, 620, { 24, 24, 500, 572 } },
        { 549, 620, { 24, 24, 500, 572 } },    // one spare pixel: the division rounds down
        { 550, 620, { 25, 24, 500, 572 } },
        { 940, 620, { 220, 24, 500, 572 } },
        { 40, 40, { 24, 24, 0, 0 } },          // smaller than the insets: an empty column
    };

    for (const auto& c : cases)
    {
        AboutPage page;
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.getColumnArea(), c.expected) << c.width << " x " << c.height;
    }
}

TEST (AboutPage, LinkRowSplitsTheColumn359BelowItsTop)
{
    // Each button gets half the column, website on the left with the rounded-down half (249 of 499
    // at width 547), contact the rest; the top is 24 + 359 = 383 and the height 22, cut by the
    // column's bottom: at height 420 the column ends at 396, leaving 13.
    struct Case { int width, height; juce::Rectangle<int> website, contact; };
    const Case cases[] = {
        { 940, 620, { 220, 383, 250, 22 }, { 470, 383, 250, 22 } },
        { 547, 620, { 24, 383, 249, 22 }, { 273, 383, 250, 22 } },
        { 548, 620, { 24, 383, 250, 22 }, { 274, 383, 250, 22 } },
        { 940, 420, { 220, 383, 250, 13 }, { 470, 383, 250, 13 } },   // the column ends at 396
        { 940, 380, { 220, 356, 250, 0 }, { 470, 356, 250, 0 } },     // no room left at all
    };

    for (const auto& c : cases)
    {
        AboutPage page;
        page.setSize (c.width, c.height);
        EXPECT_EQ (page.getWebsiteButton().getBounds(), c.website) << c.width << " x " << c.height;
        EXPECT_EQ (page.getContactButton().getBounds(), c.contact) << c.width << " x " << c.height;
    }
}

TEST (AboutPage, LinksGoToTheMakersWebsiteAndFeedbackMail)
{
    AboutPage page;
    auto& website = page.getWebsiteButton();
    auto& contact = page.getContactButton();

    EXPECT_EQ (website.getButtonText(), "Visit Website");
    EXPECT_EQ (website.getURL().toString (true), "https://zevra.example/");
    EXPECT_EQ (contact.getButtonText(), "Contact / Feedback");
    EXPECT_EQ (contact.getURL().toString (true), "mailto:hello@zevra.example?subject=ZEVRA%20Hub%20Feedback");
    EXPECT_EQ (juce::String (hub::feedbackMailtoUrl), juce::String ("mailto:") + hub::makerContactAddress + "?subject=ZEVRA%20Hub%20Feedback")
        << "one contact address everywhere";

    // The accessibility title must equal the visible text, and each link needs a non-empty
    // description.
    for (auto* link : { &website, &contact })
    {
        EXPECT_TRUE (link->isVisible());
        EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), HubLookAndFeel::accentCyan);
        EXPECT_EQ (link->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (link->getTitle(), link->getButtonText());
        EXPECT_TRUE (link->getDescription().isNotEmpty());
    }

    EXPECT_EQ (AboutPage::getVersionText(), "Version 1.0.2");
}

TEST (AboutPage, PaintsEachLineInItsPlaceAndColour)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;

    // Rows (top, height) of the painted lines, each expected in its colour.
    struct Line { const char* name; int top, height; juce::Colour colour; };
    // Row tops are fixed pixel rows, valid because every size tested keeps the column top at 24;
    // only the band's x and width follow the column.
    const Line paintedLines[] = {
        { "title", 189, 30, HubLookAndFeel::textPrimary },
        { "version", 219, 20, HubLookAndFeel::textDim },
        { "tag line", 239, 18, HubLookAndFeel::textDim },
        { "credits", 263, 18, HubLookAndFeel::accentCyan },
        { "contact line", 281, 18, HubLookAndFeel::textDim },
        { "description", 303, 64, HubLookAndFeel::textPrimary },
    };

    // 547 and 548 sit just below and at the 500-pixel cap; the 800-high case shows the footer
    // moves with the bottom while the lines above stay put.
    for (const auto size : { juce::Point<int> (940, 620), juce::Point<int> (547, 620), juce::Point<int> (548, 800) })
    {
        AboutPage page;
        page.setSize (size.x, size.y);
        const auto image = pageTest::snapshot (page);
        const auto column = page.getColumnArea();
        const auto name = "about-" + juce::String (size.x) + "x" + juce::String (size.y);
        pageTest::saveScreenshot (image, name);

        EXPECT_EQ (image.getPixelAt (2, 2), HubLookAndFeel::bgMain) << name;
        EXPECT_EQ (image.getPixelAt (size.x - 3, 180), HubLookAndFeel::bgMain) << name;

        for (const auto& line : paintedLines)
        {
            const juce::Rectangle<int> band (column.getX(), line.top, column.getWidth(), line.height);
            // Tolerance 20 absorbs antialiased text; more than 5 matching pixels counts as the
            // line being drawn, and the second check finds none of that colour left of the column.
            EXPECT_GT (pageTest::countPixels (image, band, line.colour, 20), 5) << name << ": " << line.name;
            EXPECT_EQ (pageTest::countPixels (image, band.withX (0).withWidth (column.getX()), line.colour, 20), 0)
                << name << ": " << line.name << " strays left of the column";
        }

        // The logo sits in its 200 x 125 box centred on the column, and nowhere else above the title.
        const juce::Rectangle<int> logoBox (column.getCentreX() - 100, 48, 200, 125);
        // Every non-background pixel above the title row 189 is counted either as logo or as
        // stray, depending on the box.
        int logoPixels = 0, strayPixels = 0;

        for (int y = 0; y < 189; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const bool painted = image.getPixelAt (x, y) != HubLookAndFeel::bgMain;
                (logoBox.contains (x, y) ? logoPixels : strayPixels) += painted ? 1 : 0;
            }

        EXPECT_GT (logoPixels, 1000) << name;
        EXPECT_EQ (strayPixels, 0) << name;

        // The footer follows the bottom edge: 40 pixels above it, 16 high.
        const juce::Rectangle<int> footer (column.getX(), size.y - 40, column.getWidth(), 16);
        EXPECT_GT (pageTest::countPixels (image, footer, HubLookAndFeel::textDim, 20), 5) << name;
        // The bottom 24 rows must hold no dim text, so the 16-pixel footer ends exactly 24 above
        // the edge.
        EXPECT_EQ (pageTest::countPixels (image, { 0, size.y - 24, size.x, 24 }, HubLookAndFeel::textDim, 20), 0) << name;
        // Starts at 410, a little below the links' bottom at 383 + 22 = 405, and stops at the
        // footer's top.
        EXPECT_EQ (pageTest::countPixels (image, { 0, 410, size.x, size.y - 40 - 410 }, HubLookAndFeel::textDim, 20), 0)
            << name << ": nothing between the links and the footer";
    }
}

TEST (AboutPage, WithoutALogoEverythingElseIsDrawnTheSame)
{
    pageTest::ScopedHubLookAndFeel lookAndFeel;
    AboutPage withLogo;
    // Built with an empty image, the case of a logo that failed to load.
    AboutPage withoutLogo { juce::Image() };

    for (auto* page : { &withLogo, &withoutLogo })
        page->setSize (940, 620);

    const auto a = pageTest::snapshot (withLogo);
    const auto b = pageTest::snapshot (withoutLogo);
    pageTest::saveScreenshot (b, "about-without-logo");
    const juce::Rectangle<int> logoBox (withLogo.getColumnArea().getCentreX() - 100, 48, 200, 125);
    int differences = 0, logoPixels = 0;

    // Outside the logo box the two snapshots must match pixel for pixel; inside it the logoless
    // page may show only background.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (logoBox.contains (x, y))
                logoPixels += b.getPixelAt (x, y) != HubLookAndFeel::bgMain ? 1 : 0;
            else
                differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (differences, 0);
    EXPECT_EQ (logoPixels, 0) << "an invalid logo leaves its box empty";
}
