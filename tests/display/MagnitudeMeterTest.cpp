/*
 * Checks a meter's frequency text, its starting state and the bar it paints. Painting goes into a
 * recorder instead of an image, so a test reads back the filled rectangle's exact area and colour.
 * Bounds, value and colour are set directly on the meter before its paint is called.
 */
#include "display/MagnitudeMeter.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

namespace
{
using Kind = RecordingContext::Kind;

/** The bar a meter at the given bounds and value fills, painted as its parent paints it. */
RecordingContext::Operation paintBar (juce::Rectangle<int> bounds, double value, juce::Colour colour)
{
    MagnitudeMeter meter;
    meter.bounds = bounds;
    meter.value = value;
    meter.colour = colour;

    RecordingContext recorder ({ 0, 0, 1000, 500 });
    juce::Graphics g (recorder);
    meter.paint (g);

    const auto fills = recorder.ofKind (Kind::rectangle);
    // Not an ASSERT, which needs a function returning void; the empty operation below keeps
    // front() off an empty list.
    EXPECT_EQ (fills.size(), 1u);
    return fills.empty() ? RecordingContext::Operation {} : fills.front();
}
} // namespace

TEST (MagnitudeMeter, FormatsWholeHertzBelowOneKilohertzAndKilohertzWithTwoDecimalsAbove)
{
    // The unit is chosen before rounding: 999.5 is still below 1000 and rounds to 1000 Hz, while
    // 1000.0 itself becomes 1.00 kHz.
    const struct Case
    {
        double hz;
        const char* text;
    } cases[] = {
        { 50.0, "50 Hz" },        { 27.5, "28 Hz" },       { 999.4, "999 Hz" },
        { 999.5, "1000 Hz" },     { 999.6, "1000 Hz" },    { 1000.0, "1.00 kHz" },
        { 1760.0, "1.76 kHz" },   { 8372.0, "8.37 kHz" },  { 14080.0, "14.08 kHz" },
        { 16.3516, "16 Hz" },     { 16503.98, "16.50 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatFrequency (c.hz), c.text) << c.hz;
}

TEST (MagnitudeMeter, StartsEmptyAndTransparentWithTheDefaultTooltip)
{
    MagnitudeMeter meter;

    EXPECT_EQ (meter.value, 0.0);
    EXPECT_EQ (meter.smoothingUp, 0.7);
    EXPECT_EQ (meter.smoothingDown, 0.85);
    EXPECT_EQ (meter.frequency, 50.0);
    EXPECT_EQ (meter.getTooltip(), "50 Hz");
    EXPECT_EQ (meter.colour.getARGB(), 0x00000000u);
}

TEST (MagnitudeMeter, TooltipFollowsTheFrequency)
{
    MagnitudeMeter meter;
    meter.setFrequency (14080.0);

    EXPECT_EQ (meter.frequency, 14080.0);
    EXPECT_EQ (meter.frequencyText, "14.08 kHz");
    EXPECT_EQ (meter.getTooltip(), "14.08 kHz");
}

TEST (MagnitudeMeter, FillsItsBoundsFromTheBottomInProportionToItsValue)
{
    // The top is the bottom edge less value times height: 0.25 of 100 is 25, so it lies at 20 +
    // 100 - 25 = 95. At -0.5 the top still moves, to 460 + 230 = 690, but the height stays at 0.
    const struct Case
    {
        juce::Rectangle<int> bounds;
        double value;
        juce::Rectangle<float> bar;
    } cases[] = {
        { { 60, 0, 2, 460 }, 0.0, { 60.0f, 460.0f, 2.0f, 0.0f } },
        { { 60, 0, 2, 460 }, 1.0, { 60.0f, 0.0f, 2.0f, 460.0f } },
        { { 60, 0, 2, 460 }, 0.5, { 60.0f, 230.0f, 2.0f, 230.0f } },
        { { 60, 0, 2, 460 }, -0.5, { 60.0f, 690.0f, 2.0f, 0.0f } },
        { { 7, 20, 1, 100 }, 0.25, { 7.0f, 95.0f, 1.0f, 25.0f } },
    };

    for (const auto& c : cases)
    {
        const auto bar = paintBar (c.bounds, c.value, juce::Colours::red);
        EXPECT_EQ (bar.area, c.bar) << c.value << " in " << c.bounds.toString();
        EXPECT_EQ (bar.colour, juce::Colours::red);
    }
}

TEST (MagnitudeMeter, DrawsInItsOwnColourWhichIsTransparentUntilSet)
{
    MagnitudeMeter meter;
    meter.bounds = { 0, 0, 2, 10 };
    meter.value = 1.0;

    RecordingContext recorder ({ 0, 0, 10, 10 });
    juce::Graphics g (recorder);
    meter.paint (g);

    const auto fills = recorder.ofKind (Kind::rectangle);
    // One fill is expected even though it would be invisible; the check is fatal because front()
    // needs an element.
    ASSERT_EQ (fills.size(), 1u);
    EXPECT_TRUE (fills.front().colour.isTransparent());
}
