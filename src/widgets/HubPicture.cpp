/*
 * Makes an embedded PNG, or an image that is already decoded, drawable at once. For a PNG the
 * picture's own size comes from its header, and the pixels come from the shared HubPictureService
 * at the size the drawn area needs on this display. drawWithin places a rectangle of the picture's
 * own size in the area and hands that rectangle to getImageFor. getImageFor returns the exact
 * decode if it is cached; otherwise it queues one and falls back to any cached size of the same
 * data.
 */
#include "widgets/HubPicture.h"

#include "widgets/HubPictureService.h"

#include <cmath>
#include <cstring>

HubPicture::HubPicture (const void* encoded, int size)
    : data (encoded), dataSize (size), natural (readPngSize (encoded, size))
{
    // The service is only held for data whose header gave a size, so a picture without it never
    // requests a decode and is never drawn.
    if (isValid())
        service = HubPictureService::acquire();
}

HubPicture::HubPicture (juce::Image image)
    : natural (image.isValid() ? juce::Point<int> (image.getWidth(), image.getHeight()) : juce::Point<int>()),
      decoded (std::move (image))
{
}

juce::Point<int> HubPicture::readPngSize (const void* encoded, int size)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };

    // The size check comes first so the comparison and the reads at offsets 16 to 23 never run
    // past the buffer.
    if (encoded == nullptr || size < 24 || std::memcmp (encoded, signature, sizeof (signature)) != 0)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (encoded);
    const auto readBigEndian = [bytes] (int at)
    {
        return ((juce::uint32) bytes[at] << 24) | ((juce::uint32) bytes[at + 1] << 16)
             | ((juce::uint32) bytes[at + 2] << 8) | (juce::uint32) bytes[at + 3];
    };

    // Width and height are the two big-endian 32-bit words right after the compared bytes.
    const auto width = readBigEndian (16), height = readBigEndian (20);

    // The format's own limit (2^31 - 1); far beyond anything the hub embeds.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return {};

    return { (int) width, (int) height };
}

juce::Point<int> HubPicture::pixelSizeFor (juce::Point<int> own, juce::Rectangle<float> area, Fit fit, float displayScale)
{
    if (own.x <= 0 || own.y <= 0)
        return {};

    const auto sx = area.getWidth() / (float) own.x, sy = area.getHeight() / (float) own.y;
    // The area scale is capped at 1, so the result is never upscaled. Example: own 400 x 200 in a
    // 100 x 100 area at display scale 2. With within, min(0.25, 0.5) * 2 = 0.5, giving 200 x 100.
    // With cover, max(0.25, 0.5) * 2 = 1, giving 400 x 200.
    const auto scale = juce::jmin (1.0f, (fit == Fit::cover ? juce::jmax (sx, sy) : juce::jmin (sx, sy)) * displayScale);

    return { juce::jlimit (1, own.x, (int) std::lround ((float) own.x * scale)),
             juce::jlimit (1, own.y, (int) std::lround ((float) own.y * scale)) };
}

juce::Image HubPicture::getImageFor (juce::Graphics& g, juce::Rectangle<float> area, Fit fit, juce::Component& whoRepaints) const
{
    // An image-built picture, or one with no service, returns its decoded image as it is, and that
    // image may be invalid.
    if (decoded.isValid() || service == nullptr || area.isEmpty())
        return decoded;

    const auto size = pixelSizeFor (natural, area, fit, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (auto exact = service->find (data, size); exact.isValid())
        return exact;

    service->request (data, dataSize, size, whoRepaints);
    // This is the widest cached size of the data, or an invalid image, while the exact size
    // decodes.
    return service->findAnySize (data);
}

void HubPicture::drawWithin (juce::Graphics& g, juce::Rectangle<float> area, juce::RectanglePlacement placement,
                             juce::Component& whoRepaints) const
{
    if (! isValid() || area.isEmpty())
        return;

    const auto target = placement.appliedTo (juce::Rectangle<float> ((float) natural.x, (float) natural.y), area);
    const auto image = getImageFor (g, target, Fit::within, whoRepaints);

    if (image.isValid())
        g.drawImage (image, target);
}
