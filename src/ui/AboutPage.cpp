/*
 * Draws the About page as a stack of centred text rows at fixed heights inside a column that
 * getColumnArea works out from the page's bounds, and places the two link buttons on one row of
 * that same column. paint and resized both start from getColumnArea, so the painted text and the
 * buttons stay lined up at any width. The feedback link's click goes through MailLinkButton, which
 * hands its mailto address to HubMailDrafts instead of letting the hyperlink open it. The website
 * link keeps the framework's own click behaviour.
 */
#include "ui/AboutPage.h"
#include "widgets/HubContact.h"
#include "widgets/HubFont.h"
#include "widgets/HubLookAndFeel.h"
#include "widgets/HubMailDrafts.h"

#include <BinaryData.h>

namespace
{
    constexpr int kInset = 24;
    constexpr int kColumnMaxWidth = 500;
    constexpr int kLinkRowOffset = 359;   // below the column's top
    // The offset is measured from the column's top, which is 24 below the page's top. The link row
    // therefore starts at 383, below the description that paint fits between 303 and 367.
    constexpr int kLinkRowHeight = 22;

    const char* const kTagLine = "The Official Product Hub for ZEVRA DAW";
    const char* const kDescription = "ZEVRA Hub manages installation, updates, and offline access to ZEVRA DAW and "
                                     "companion products. All installers are stored securely in your Vault for "
                                     "reinstallation anytime, anywhere.";

    // The title repeats the visible text so accessibility clients announce the same words, and the
    // description says what a click will do.
    void styleLink (juce::HyperlinkButton& button, const juce::String& description)
    {
        button.setFont (HubFont::plain (12.0f), false, juce::Justification::centred);
        button.setColour (juce::HyperlinkButton::textColourId, HubLookAndFeel::accentCyan);
        button.setTitle (button.getButtonText());
        button.setDescription (description);
    }
}

// Both other constructors delegate to the HubPicture one, so the logo setup and the link styling
// are done in one place.
AboutPage::AboutPage() : AboutPage (HubPicture (BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize)) {}

AboutPage::AboutPage (juce::Image logoToShow) : AboutPage (HubPicture (std::move (logoToShow))) {}

AboutPage::AboutPage (HubPicture logoToShow)
    : logo (std::move (logoToShow)),
      websiteButton ("Visit Website", getWebsiteUrl()),
      contactButton ("Contact / Feedback", getFeedbackUrl())
{
    styleLink (websiteButton, "Opens the ZEVRA website in your web browser.");
    styleLink (contactButton, juce::String ("Writes a feedback e-mail to ") + hub::makerContactAddress + " in your mail program.");
    addAndMakeVisible (websiteButton);
    addAndMakeVisible (contactButton);
}

AboutPage::~AboutPage() = default;

void AboutPage::MailLinkButton::clicked()
{
    // The URL was made without parsing, so it holds no separate parameters, and toString (false)
    // gives the address back as written, subject included.
    HubMailDrafts::getInstance()->open (getURL().toString (false));
}

juce::String AboutPage::getVersionText()
{
    return juce::String ("Version ") + ZEVRA_HUB_VERSION;
}

// Taken as written: parsing would decode the subject's %20 and encode it again in its own way.
juce::URL AboutPage::getWebsiteUrl()   { return juce::URL::createWithoutParsing (hub::makerWebsiteUrl); }
juce::URL AboutPage::getFeedbackUrl()  { return juce::URL::createWithoutParsing (hub::feedbackMailtoUrl); }

juce::Rectangle<int> AboutPage::getColumnArea (juce::Rectangle<int> localBounds)
{
    const auto inner = localBounds.reduced (kInset);
    const auto width = juce::jmin (inner.getWidth(), kColumnMaxWidth);
    // Example: a 600-wide page gives an inner width of 552 and a column 500 wide at x 24 + 26 =
    // 50. A 300-wide page gives a column 252 wide at x 24. The height is never capped.
    return { kInset + (inner.getWidth() - width) / 2, inner.getY(), width, inner.getHeight() };
}

juce::Rectangle<int> AboutPage::getColumnArea() const
{
    return getColumnArea (getLocalBounds());
}

void AboutPage::paint (juce::Graphics& g)
{
    const auto column = getColumnArea();
    const auto x = column.getX();
    const auto w = column.getWidth();

    g.fillAll (HubLookAndFeel::bgMain);

    // The logo box is 200 by 125, centred on the column's middle at a fixed y of 48. The logo is
    // only shrunk to fit, never enlarged.
    logo.drawWithin (g, juce::Rectangle<int> (column.getCentreX() - 100, 48, 200, 125).toFloat(),
                     juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, *this);

    // Every row spans the whole column width, centred. Only the tag line is cut short with an
    // ellipsis when it is too wide.
    auto line = [&g, x, w] (const juce::String& text, juce::Colour colour, juce::Font font, int y, int height, bool ellipsis)
    {
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, x, y, w, height, juce::Justification::centred, ellipsis);
    };

    line ("ZEVRA Hub", HubLookAndFeel::textPrimary, HubFont::bold (24.0f), 189, 30, false);
    line (getVersionText(), HubLookAndFeel::textDim, HubFont::plain (14.0f), 219, 20, false);
    line (kTagLine, HubLookAndFeel::textDim, HubFont::plain (12.0f), 239, 18, true);
    line (hub::makerCredits, HubLookAndFeel::accentCyan, HubFont::bold (12.0f), 263, 18, false);
    line (juce::String::fromUTF8 ("Creator and Inventor of ZEVRA DAW  \xc2\xb7  ") + hub::makerContactAddress,
          HubLookAndFeel::textDim, HubFont::plain (11.0f), 281, 18, false);

    g.setColour (HubLookAndFeel::textPrimary);
    g.setFont (HubFont::plain (12.0f));
    g.drawFittedText (kDescription, x + 20, 303, w - 40, 64, juce::Justification::centredTop, 4, 0.0f);

    // The footer is pinned 40 above the page's bottom, so it follows the page's height rather than
    // the fixed rows above it.
    line (juce::String::fromUTF8 (hub::makerFooterNotice), HubLookAndFeel::textDim, HubFont::plain (10.0f),
          getHeight() - 40, 16, false);
}

void AboutPage::resized()
{
    auto row = getColumnArea();
    row.removeFromTop (kLinkRowOffset);
    row = row.removeFromTop (kLinkRowHeight);

    // The row is split into two halves by integer division, and the contact button takes the rest,
    // so an odd width gives it the extra pixel.
    websiteButton.setBounds (row.removeFromLeft (row.getWidth() / 2));
    contactButton.setBounds (row);
}
