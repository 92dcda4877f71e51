#pragma once

#include "display/MagnitudeMeter.h"
#include "display/TraceLine.h"

#include <algorithm>
#include <cmath>
#include <span>

/** Paints what stands in the bars' columns band by band, each band a few neighbouring columns
    with the clip cut down to it.

    The software renderer's every fill goes through all of the clip's rectangles, and a busy
    spectrum asks for dozens of them; cut to a band, the clip keeps only the few in its columns,
    so the thousands of small fills of the lines over the bars each meet only those. Everything
    `paintColumns` draws for a bar has to lie in that bar's column: each is drawn once, in its
    bar's band, and the band's clip holds all of its pixels, so the picture is the one an uncut
    clip gives.

    `paintColumns (g, area)` draws what meets `area`, the clip's bounds (in the display's
    coordinates), in each band. Message thread.
*/
template <typename PaintColumns>
void paintInColumnBands (juce::Graphics& g, std::span<const MagnitudeMeter> meters, PaintColumns&& paintColumns)
{
    // Measured with lines over a busy spectrum: bands of 4 or 8 columns pay more for cutting the
    // clip than their fills save, bands of 64 save less; 16 and 32 come out alike.
    constexpr std::size_t barsPerBand = 16;
    const auto clipBounds = g.getClipBounds();

    if (const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor(); scale != std::round (scale))
    {
        paintColumns (g, clipBounds);
        return;
    }

    const auto [first, end] = TraceLine::barsMeeting (meters, clipBounds);

    for (auto start = first; start < end; start += barsPerBand)
    {
        const auto stop = std::min (end, start + barsPerBand);
        const auto band = meters[start].bounds.getUnion (meters[stop - 1].bounds);

        if (! g.clipRegionIntersects (band))
            continue;

        juce::Graphics::ScopedSaveState state (g);

        if (g.reduceClipRegion (band))
            paintColumns (g, g.getClipBounds());
    }
}
