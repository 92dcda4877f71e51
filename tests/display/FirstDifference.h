/*
 * Walks two images row by row and reports the first differing pixel in reading order, top to
 * bottom and left to right.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstring>

/** The first pixel where two images of the same size differ, or (-1, -1). */
inline juce::Point<int> firstDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);
    /* Counts pixel bytes only, so padding at a row's end cannot pass for a difference. */
    const auto rowBytes = static_cast<size_t> (a.getWidth() * first.pixelStride);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), rowBytes) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (first.getPixelColour (x, y) != second.getPixelColour (x, y))
                    return { x, y };

    return { -1, -1 };
}
