#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>

#include "app/MainHubComponent.h"
#include "community/CommunityHero.h"
#include "support/UiTestSupport.h"
#include "ui/AboutPage.h"
#include "ui/Sidebar.h"
#include "ui/WhatsIncludedGallery.h"
#include "widgets/HubPicture.h"
#include "widgets/HubPictureService.h"

#include <BinaryData.h>

namespace
{
    struct ScopedHeldDecodes
    {
        ScopedHeldDecodes()  { pictures->holdDecodes (true); }
        ~ScopedHeldDecodes() { pictures->holdDecodes (false); }
        std::shared_ptr<HubPictureService> pictures = HubPictureService::acquire();
    };

    /** Every component's bounds within the root, in tree order. */
    // Keyed by component: what the message loop adds meanwhile (a late status line, a tooltip) is
    // no picture's doing, but nothing that was there may move.
    void collectBounds (juce::Component& root, juce::Component& component, std::map<const juce::Component*, juce::Rectangle<int>>& out)
    {
        out[&component] = root.getLocalArea (&component, component.getLocalBounds());

        for (auto* child : component.getChildren())
            collectBounds (root, *child, out);
    }

    template <typename Type>
    Type* findChild (juce::Component& component)
    {
        if (auto* found = dynamic_cast<Type*> (&component))
            return found;

        for (auto* child : component.getChildren())
            if (auto* found = findChild<Type> (*child))
                return found;

        return nullptr;
    }

    int countDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }
}

// The window must not wait for a picture: the whole hub paints with every picture still undecoded,
// its frames and texts in place, and each picture then fills its place without anything moving.
TEST (HubPicture, TheFirstFrameIsDrawnBeforeThePicturesHaveDecoded)
{
    uiTest::ScopedHubLookAndFeel lookAndFeel;
    ScopedHeldDecodes held;
    MainHubComponent hub;

    std::map<const juce::Component*, juce::Rectangle<int>> boundsBefore, boundsAfter;
    collectBounds (hub, hub, boundsBefore);

    const auto first = hub.createComponentSnapshot (hub.getLocalBounds(), true, 1.0f);
    const juce::Rectangle<int> logoBox (12, 8, 136, 46);   // the mark and word, above the drawn sub-line
    auto* hero = findChild<CommunityExperience::Hero> (hub);
    ASSERT_NE (hero, nullptr);
    const auto heroBox = hub.getLocalArea (hero, hero->getLocalBounds()).getIntersection (hub.getLocalBounds());
    ASSERT_GT (heroBox.getHeight(), 100);

    EXPECT_EQ (uiTest::countNear (first, logoBox, HubLookAndFeel::bgSunken, 0), logoBox.getWidth() * logoBox.getHeight())
        << "the sidebar's logo place is empty in the first frame";
    int titlePixels = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 176; x < 300; ++x)
            titlePixels += first.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (titlePixels, 30) << "the page title is there";
    EXPECT_GE (held.pictures->getNumPending(), 2) << "the logo and the hero were asked for";
    EXPECT_EQ (held.pictures->getCachedBytes(), 0u);

    held.pictures->holdDecodes (false);
    ASSERT_TRUE (TestEnvironment::runMessageLoopUntil ([&] { return held.pictures->getNumPending() == 0; }, 30000));
    const auto second = hub.createComponentSnapshot (hub.getLocalBounds(), true, 1.0f);
    uiTest::snapshot (hub, "pictures-arrived");

    collectBounds (hub, hub, boundsAfter);
    for (const auto& [component, before] : boundsBefore)
    {
        const auto after = boundsAfter.find (component);
        ASSERT_NE (after, boundsAfter.end()) << "a component went away when the pictures came";
        EXPECT_EQ (before, after->second) << "a component moved when the pictures came";
    }
    EXPECT_GT (logoBox.getWidth() * logoBox.getHeight() - uiTest::countNear (second, logoBox, HubLookAndFeel::bgSunken, 0), 1000)
        << "the logo arrived";
    EXPECT_GT (countDifferent (first, second, heroBox), heroBox.getWidth() * heroBox.getHeight() / 4) << "the hero picture arrived";
    EXPECT_EQ (countDifferent (first, second, { 160, 0, 940, 60 }), 0) << "the header band is the same in both frames";
}

// A picture is decoded at the size it is drawn on this display, never at the file's size: the
// sidebar draws the mark and word of its 1600 x 1000 logo 46 px high, which puts the whole picture
// at 142 x 88, twice that on a display of scale 2.
TEST (HubPicture, IsDecodedAtTheSizeItIsDrawnOnTheDisplay)
{
    struct Case { float scale; juce::Point<int> expected; };
    const Case cases[] = { { 1.0f, { 142, 88 } }, { 2.0f, { 283, 177 } }, { 1.5f, { 212, 133 } } };

    uiTest::ScopedHubLookAndFeel lookAndFeel;
    const auto pictures = HubPictureService::acquire();
    Sidebar sidebar;
    sidebar.setSize (160, 400);

    int largestDrawn = 0;

    for (const auto& c : cases)
    {
        uiTest::snapshotWithPictures (sidebar, c.scale);
        largestDrawn = juce::jmax (largestDrawn, c.expected.x);
        EXPECT_TRUE (pictures->find (BinaryData::ZevraSplashLogo_png, c.expected).isValid()) << "scale " << c.scale;
        EXPECT_EQ (pictures->findAnySize (BinaryData::ZevraSplashLogo_png).getWidth(), largestDrawn)
            << "scale " << c.scale << ": nothing larger than drawn was decoded";
    }

    struct SizeCase { juce::Point<int> own; juce::Rectangle<float> area; HubPicture::Fit fit; float scale; juce::Point<int> expected; };
    const SizeCase sizes[] = {
        { { 1600, 1000 }, { 0, 0, 200, 125 }, HubPicture::Fit::within, 1.0f, { 200, 125 } },
        { { 1600, 1000 }, { 0, 0, 3200, 2000 }, HubPicture::Fit::within, 1.0f, { 1600, 1000 } },   // never enlarged
        { { 1774, 887 }, { 0, 0, 400, 400 }, HubPicture::Fit::cover, 1.0f, { 800, 400 } },        // covers the height
        { { 1200, 800 }, { 0, 0, 300, 100 }, HubPicture::Fit::cover, 2.0f, { 600, 400 } },
        { { 1200, 800 }, { 0, 0, 0.2f, 0.2f }, HubPicture::Fit::within, 1.0f, { 1, 1 } },
    };

    for (const auto& s : sizes)
        EXPECT_EQ (HubPicture::pixelSizeFor (s.own, s.area, s.fit, s.scale), s.expected) << s.area.toString() << " x" << s.scale;
}

// The cache holds at most its bound: the pictures drawn longest ago go first, and a picture that
// went is decoded again when it is drawn again. (Pictures count as on screen for no time here;
// the hub keeps those drawn within the last second.)
TEST (HubPictureService, KeepsDecodedPicturesWithinItsByteBound)
{
    uiTest::ScopedHubLookAndFeel lookAndFeel;
    const auto pictures = HubPictureService::acquire();
    pictures->setCacheLimit (200 * 125 * 4 + 142 * 88 * 4, 0);   // the About logo and the sidebar's

    AboutPage about;
    about.setSize (940, 620);
    Sidebar sidebar;
    sidebar.setSize (160, 400);
    WhatsIncludedGallery gallery;
    gallery.setSize (316, gallery.getContentHeight (316));

    uiTest::snapshotWithPictures (about);
    uiTest::snapshotWithPictures (sidebar);
    EXPECT_TRUE (pictures->find (BinaryData::ZevraSplashLogo_png, { 200, 125 }).isValid());
    EXPECT_TRUE (pictures->find (BinaryData::ZevraSplashLogo_png, { 142, 88 }).isValid());

    uiTest::snapshotWithPictures (gallery);   // six tiles, drawn after the others
    EXPECT_LE (pictures->getCachedBytes(), (size_t) (200 * 125 * 4 + 142 * 88 * 4));
    EXPECT_FALSE (pictures->find (BinaryData::ZevraSplashLogo_png, { 200, 125 }).isValid()) << "the About logo, used longest ago, went";

    const auto again = uiTest::snapshotWithPictures (about);
    EXPECT_TRUE (pictures->find (BinaryData::ZevraSplashLogo_png, { 200, 125 }).isValid()) << "decoded again when drawn again";
    EXPECT_LE (pictures->getCachedBytes(), (size_t) (200 * 125 * 4 + 142 * 88 * 4));

    pictures->setCacheLimit (HubPictureService::defaultCacheLimit);
}

// A box filter keeps every source pixel's share: a one-pixel checkerboard becomes an even grey
// (a sampling reduction would keep only black or only white), an opaque picture stays opaque.
TEST (HubPictureService, ReducesByAveragingEverySourcePixel)
{
    struct Case { juce::Image::PixelFormat format; int width, height; juce::Point<int> target; juce::Colour expected; };
    const Case cases[] = {
        { juce::Image::RGB,  64, 64, { 16, 16 }, juce::Colour (127, 127, 127) },
        { juce::Image::ARGB, 64, 64, { 32, 8 },  juce::Colour (127, 127, 127) },
        { juce::Image::RGB,  30, 20, { 7, 3 },   juce::Colour (127, 127, 127) },   // uneven bins
    };

    for (const auto& c : cases)
    {
        juce::Image source (c.format, c.width, c.height, false);

        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                source.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::white : juce::Colours::black);

        const auto reduced = HubPictureService::reduceTo (source, c.target);
        ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (c.target.x, c.target.y));

        for (int y = 0; y < c.target.y; ++y)
            for (int x = 0; x < c.target.x; ++x)
            {
                const auto pixel = reduced.getPixelAt (x, y);
                ASSERT_TRUE (uiTest::near (pixel, c.expected, 20) && pixel.getAlpha() == 255)
                    << c.width << "x" << c.height << " -> " << c.target.toString() << " at " << x << "," << y
                    << ": " << pixel.toDisplayString (true);
            }
    }

    juce::Image small (juce::Image::ARGB, 10, 10, true);
    EXPECT_EQ (HubPictureService::reduceTo (small, { 40, 40 }).getPixelData(), small.getPixelData()) << "never enlarged";
    EXPECT_FALSE (HubPictureService::reduceTo ({}, { 4, 4 }).isValid());
}

// The picture's place comes from its header alone; data that is no PNG has no picture.
TEST (HubPicture, ReadsItsSizeFromThePngHeader)
{
    juce::MemoryBlock truncated (BinaryData::ZevraSplashLogo_png, 23);
    juce::MemoryBlock zeroWidth (BinaryData::ZevraSplashLogo_png, 64);
    static_cast<char*> (zeroWidth.getData())[16] = static_cast<char*> (zeroWidth.getData())[17] = 0;
    static_cast<char*> (zeroWidth.getData())[18] = static_cast<char*> (zeroWidth.getData())[19] = 0;
    const char garbage[] = "not a picture at all, but long enough";

    struct Case { const void* data; int size; juce::Point<int> expected; };
    const Case cases[] = {
        { BinaryData::ZevraSplashLogo_png, BinaryData::ZevraSplashLogo_pngSize, { 1600, 1000 } },
        { BinaryData::zevra_community_hero_people_v1_png, BinaryData::zevra_community_hero_people_v1_pngSize, { 1774, 887 } },
        { truncated.getData(), (int) truncated.getSize(), {} },
        { zeroWidth.getData(), (int) zeroWidth.getSize(), {} },
        { garbage, (int) sizeof (garbage), {} },
        { nullptr, 0, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HubPicture::readPngSize (c.data, c.size), c.expected) << c.size;
}
