#pragma once

#include <juce_core/juce_core.h>

/** The maker's own addresses, shown on the About page and used by the community e-mail drafts. */
namespace hub
{
    inline const juce::String websiteUrl { "https://zevra.example/" };
    inline const juce::String contactAddress { "hello@zevra.example" };
    inline const juce::String feedbackUrl { "mailto:hello@zevra.example?subject=ZEVRA%20Hub%20Feedback" };
}
