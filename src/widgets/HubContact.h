#pragma once

/**
    The maker's own addresses and credits, defined once for every page that shows or opens them.
    The host names are reserved example names until the maker's real ones are settled.
*/
namespace hub
{
    /** The maker's website, opened by "Visit Website". */
    inline constexpr const char* makerWebsiteUrl = "https://zevra.example/";

    /** The maker's contact address, shown on the About page and used by the e-mail templates. */
    inline constexpr const char* makerContactAddress = "hello@zevra.example";

    /** The feedback e-mail: the contact address with the subject "ZEVRA Hub Feedback". */
    inline constexpr const char* feedbackMailtoUrl = "mailto:hello@zevra.example?subject=ZEVRA%20Hub%20Feedback";

    /** The credits line of the About page: the DAW's creator. */
    inline constexpr const char* makerCredits = "Created by Noa Veltri";

    /** The footer notice of the About page. */
    inline constexpr const char* makerFooterNotice = "\xc2\xa9 2026 ZEVRA. All rights reserved.";
}
