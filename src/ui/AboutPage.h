#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/HubPicture.h"

/**
    The About page: a centred column with the hub's logo, name and version, a tag line, the credits
    and contact lines, a short description, links to the maker's website and to a feedback e-mail,
    and a footer along the page's bottom edge. It reads no settings and calls no service.

    Message thread only.
*/
class AboutPage : public juce::Component
{
public:
    /** Shows the embedded hub logo. */
    AboutPage();

    /** Shows the given logo instead; an invalid image leaves the logo's place empty. */
    explicit AboutPage (juce::Image logoToShow);
    explicit AboutPage (HubPicture logoToShow);

    ~AboutPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The local bounds inset by 24, at most 500 wide, centred horizontally. */
    juce::Rectangle<int> getColumnArea() const;
    static juce::Rectangle<int> getColumnArea (juce::Rectangle<int> localBounds);

    /** "Version " and the version the hub was built as. */
    static juce::String getVersionText();

    /** Where the two links go. */
    static juce::URL getWebsiteUrl();
    static juce::URL getFeedbackUrl();

    juce::HyperlinkButton& getWebsiteButton() noexcept  { return websiteButton; }
    juce::HyperlinkButton& getContactButton() noexcept  { return contactButton; }

private:
    HubPicture logo;
    juce::HyperlinkButton websiteButton;
    /** The feedback link: opens its draft through HubMailDrafts, which says so when no mail
        program can. */
    struct MailLinkButton : juce::HyperlinkButton
    {
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };

    MailLinkButton contactButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPage)
};
