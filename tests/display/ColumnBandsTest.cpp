#include "display/BarLayout.h"
#include "display/ColumnBands.h"
#include "tests/display/FirstDifference.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** What the bars' columns hold, layer by layer as the display draws them, all inside them: a
    translucent wash over each whole column, then the strokes, the risers in their columns' last
    pixels and strokes off the pixel grid, so that anything drawn twice, cut short or out of
    its layer's order shows.
*/
void paintMarks (juce::Graphics& g, std::span<const MagnitudeMeter> meters, juce::Rectangle<int> area, std::vector<int>& paintsOfBar)
{
    const auto [first, end] = TraceLine::barsMeeting (meters, area);
    const auto rowOf = [&] (size_t k) { return meters[k].bounds.getY() + static_cast<int> ((k * 37) % static_cast<size_t> (meters[k].bounds.getHeight() - 4)); };
    g.setColour (juce::Colours::white.withAlpha (0.3f));

    for (auto k = first; k < end; ++k)
    {
        ++paintsOfBar[k];
        g.fillRect (meters[k].bounds);
    }

    for (auto k = first; k < end; ++k)
    {
        const auto& bounds = meters[k].bounds;
        const auto y = rowOf (k);
        g.setColour (juce::Colour (0xff000000 | static_cast<juce::uint32> (0x10305 * (k + 1))).withAlpha (0.7f));
        g.fillRect (bounds.withY (y).withHeight (2));
        g.fillRect (bounds.withLeft (bounds.getRight() - 1).withY (y / 2).withBottom (y + 2));
    }

    g.setColour (juce::Colours::orange.withAlpha (0.5f));

    for (auto k = first; k < end; ++k)
    {
        const auto& bounds = meters[k].bounds;
        g.fillRect (juce::Rectangle<float> (static_cast<float> (bounds.getX()), static_cast<float> (rowOf (k)) + 0.4f, static_cast<float> (bounds.getWidth()), 3.3f));
    }
}

/** The marks painted with `region` as the clip into a grey image, through the bands or at once. */
juce::Image paintWith (std::span<const MagnitudeMeter> meters, juce::Point<int> size, float scale, const juce::RectangleList<int>& region, bool banded,
                       std::vector<int>& paintsOfBar)
{
    const auto physical = (juce::Rectangle<int> (size.x, size.y).toFloat() * scale).getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, physical.getWidth(), physical.getHeight(), true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::darkgrey);
    juce::RectangleList<int> physicalRegion;

    for (const auto& area : region)
        physicalRegion.add ((area.toFloat() * scale).getSmallestIntegerContainer());

    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physicalRegion);
    context.addTransform (juce::AffineTransform::scale (scale));
    juce::Graphics g (context);
    paintsOfBar.assign (meters.size(), 0);
    const auto paintColumns = [&] (juce::Graphics& band, juce::Rectangle<int> area) { paintMarks (band, meters, area, paintsOfBar); };

    if (banded)
        paintInColumnBands (g, meters, paintColumns);
    else
        paintColumns (g, g.getClipBounds());

    return image;
}
} // namespace

TEST (ColumnBands, PaintWhatOneUncutPaintDrawsEachBarOnceWhereverTheClipLies)
{
    // Bar counts with and without a part band at the end; clips of one rectangle, of many across
    // band edges, inside one band, beyond the bars, and scales whole and fractional.
    const struct Case
    {
        const char* name;
        int barCount;
        juce::Point<int> size;
        float scale;
        std::vector<juce::Rectangle<int>> region;
    } cases[] = {
        { "everything", 48, { 300, 120 }, 1.0f, { { 0, 0, 300, 120 } } },
        { "spans across band edges", 50, { 300, 120 }, 1.0f, { { 20, 10, 33, 40 }, { 60, 0, 90, 17 }, { 150, 70, 5, 50 }, { 280, 3, 20, 20 } } },
        { "one column", 50, { 300, 120 }, 1.0f, { { 101, 30, 1, 60 } } },
        { "below the bars", 48, { 300, 120 }, 1.0f, { { 0, 110, 300, 10 } } },
        { "left of the bars", 48, { 300, 120 }, 1.0f, { { 0, 0, 10, 120 } } },
        { "many bars, scale 2", 480, { 1100, 200 }, 2.0f, { { 66, 5, 500, 30 }, { 700, 100, 37, 80 }, { 1000, 0, 100, 200 } } },
        { "fractional scale", 480, { 1100, 200 }, 1.5f, { { 66, 5, 500, 30 }, { 700, 100, 37, 80 }, { 1000, 0, 100, 200 } } },
    };

    for (const auto& c : cases)
    {
        std::vector<MagnitudeMeter> meters (static_cast<size_t> (c.barCount));
        layOutBars (meters, static_cast<float> (c.size.x), static_cast<float> (c.size.y), 0.06f, 0.08f);
        juce::RectangleList<int> region;

        for (const auto& area : c.region)
            region.add (area);

        std::vector<int> paintsBanded, paintsAtOnce;
        const auto banded = paintWith (meters, c.size, c.scale, region, true, paintsBanded);
        const auto atOnce = paintWith (meters, c.size, c.scale, region, false, paintsAtOnce);

        EXPECT_EQ (firstDifference (banded, atOnce), juce::Point<int> (-1, -1)) << c.name;

        for (size_t k = 0; k < meters.size(); ++k)
        {
            // Each bar the clip meets is painted exactly once; bars it leaves out may be skipped.
            EXPECT_LE (paintsBanded[k], 1) << c.name << ", bar " << k;

            if (region.intersectsRectangle (meters[k].bounds))
            {
                EXPECT_EQ (paintsBanded[k], 1) << c.name << ", bar " << k;
            }
        }
    }
}
