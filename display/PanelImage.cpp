#include "display/PanelImage.h"

#include <algorithm>
#include <cstring>

juce::Image& PanelImage::imageOfSize (int width, int height)
{
    forgetPlainRows();

    if (width <= 0 || height <= 0)
        image = {};
    else if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());

    return image;
}

void PanelImage::findPlainRows (juce::Rectangle<int> area, int referenceColumn)
{
    forgetPlainRows();
    const auto plain = area.getIntersection (image.getBounds());

    if (plain.isEmpty() || referenceColumn < plain.getX() || referenceColumn >= plain.getRight())
        return;

    plainArea = plain;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto stride = static_cast<size_t> (pixels.pixelStride);
    const auto width = static_cast<size_t> (plainArea.getWidth());
    std::vector<bool> differs (width, false);

    // Each row is compared with a row of its reference pixel a run of columns at a time, and
    // only a run that differs pixel by pixel: the dividers are a few columns in a long row.
    constexpr size_t run = 64;
    std::vector<juce::uint8> plainRow (width * stride);

    for (int y = plainArea.getY(); y < plainArea.getBottom(); ++y)
    {
        const auto* reference = pixels.getPixelPointer (referenceColumn, y);
        const auto* row = pixels.getPixelPointer (plainArea.getX(), y);
        rowColours.push_back (pixels.getPixelColour (referenceColumn, y));

        if (std::memcmp (plainRow.data(), reference, stride) != 0)
            for (size_t x = 0; x < width; ++x)
                std::memcpy (plainRow.data() + x * stride, reference, stride);

        for (size_t start = 0; start < width; start += run)
        {
            const auto end = std::min (start + run, width);

            if (std::memcmp (row + start * stride, plainRow.data() + start * stride, (end - start) * stride) == 0)
                continue;

            for (auto x = start; x < end; ++x)
                if (std::memcmp (row + x * stride, reference, stride) != 0)
                    differs[x] = true;
        }
    }

    for (size_t x = 0; x < differs.size();)
    {
        if (! differs[x])
        {
            ++x;
            continue;
        }

        const auto start = x;

        while (x < differs.size() && differs[x])
            ++x;

        otherColumns.push_back (juce::Range<int> (static_cast<int> (start), static_cast<int> (x)) + plainArea.getX());
    }
}

void PanelImage::forgetPlainRows()
{
    plainArea = {};
    rowColours.clear();
    otherColumns.clear();
}

void PanelImage::copy (juce::Graphics& g, float scale, juce::Rectangle<int> area) const
{
    const auto clipped = area.getIntersection (image.getBounds());
    const auto plain = clipped.getIntersection (plainArea);

    if (plain.isEmpty())
    {
        copyPixels (g, scale, clipped);
        return;
    }

    juce::RectangleList<int> around (clipped);
    around.subtract (plain);

    for (const auto& part : around)
        copyPixels (g, scale, part);

    // The plain rows, a band of rows of one colour at a time; whole physical pixels throughout,
    // so each fill covers its pixels fully and gives them exactly the image's colour.
    juce::Graphics::ScopedSaveState state (g);

    for (auto y = plain.getY(); y < plain.getBottom();)
    {
        const auto& colour = rowColours[static_cast<size_t> (y - plainArea.getY())];
        auto end = y + 1;

        while (end < plain.getBottom() && rowColours[static_cast<size_t> (end - plainArea.getY())] == colour)
            ++end;

        g.setColour (colour);
        g.fillRect (plain.withY (y).withBottom (end).toFloat() / scale);
        y = end;
    }

    for (const auto& columns : otherColumns)
    {
        const auto overlap = columns.getIntersectionWith (plain.getHorizontalRange());

        if (! overlap.isEmpty())
            copyWhereClipped (g, scale, plain.withLeft (overlap.getStart()).withRight (overlap.getEnd()));
    }
}

void PanelImage::copyWhereClipped (juce::Graphics& g, float scale, juce::Rectangle<int> area) const
{
    // Cut to the area first, the clip's bounds then say which rows of the area it holds (one
    // pixel more each way, against their rounding back to the target's coordinates): a column
    // that crosses the whole clip goes through the renderer only where it meets the clip.
    juce::Graphics::ScopedSaveState state (g);
    const auto covering = (area.toFloat() / scale).getSmallestIntegerContainer();

    if (g.reduceClipRegion (covering))
        copyPixels (g, scale, area.getIntersection ((g.getClipBounds().expanded (1).toFloat() * scale).getSmallestIntegerContainer()));
}

void PanelImage::copyPixels (juce::Graphics& g, float scale, juce::Rectangle<int> area) const
{
    if (area.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image.getClippedImage (area),
                            juce::AffineTransform::translation (static_cast<float> (area.getX()), static_cast<float> (area.getY())).scaled (1.0f / scale));
}
