// On Windows the hub decodes its pictures with libpng and libjpeg-turbo built for MinGW from
// Debian's sources, not with JUCE's bundled copies. A disagreement between the library and
// JUCE's view of its structs (libjpeg's "boolean" differs between Windows headers and the
// library) shows as garbled pixels or a crash here rather than in the hub.

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace
{
    juce::Image makeGradient (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / width), (juce::uint8) (y * 255 / height), (juce::uint8) 128));
        return image;
    }

    juce::Image roundTrip (juce::ImageFileFormat& format, const juce::Image& image)
    {
        juce::MemoryOutputStream encoded;
        if (! format.writeImageToStream (image, encoded))
            return {};

        juce::MemoryInputStream input (encoded.getData(), encoded.getDataSize(), false);
        return format.decodeImage (input);
    }

    int largestChannelDifference (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                worst = juce::jmax (worst, std::abs ((int) p.getRed() - (int) q.getRed()),
                                    std::abs ((int) p.getGreen() - (int) q.getGreen()));
                worst = juce::jmax (worst, std::abs ((int) p.getBlue() - (int) q.getBlue()));
            }
        return worst;
    }
}

TEST (WindowsImageCodecs, PngRoundTripIsExact)
{
    const auto original = makeGradient (61, 37);
    juce::PNGImageFormat png;
    const auto decoded = roundTrip (png, original);

    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getWidth(), 61);
    ASSERT_EQ (decoded.getHeight(), 37);
    EXPECT_EQ (largestChannelDifference (original, decoded), 0);
}

TEST (WindowsImageCodecs, JpegRoundTripKeepsThePicture)
{
    const auto original = makeGradient (64, 48);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.95f);
    const auto decoded = roundTrip (jpeg, original);

    ASSERT_TRUE (decoded.isValid());
    ASSERT_EQ (decoded.getWidth(), 64);
    ASSERT_EQ (decoded.getHeight(), 48);
    EXPECT_LE (largestChannelDifference (original, decoded), 24) << "a smooth gradient survives JPEG almost unchanged";
}
