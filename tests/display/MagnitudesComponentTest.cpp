/*
 * Tests how a 480-bar display turns a processor's 10 x 48 magnitudes into bar values, tooltips and
 * drawing. The fixture writes straight into the processor's tables and the display's range and
 * smoothing fields, then calls timerCallback by hand, which carries magnitudes and frequencies
 * into the meters. Layout follows from setSize, and paintAt records what paint draws so that tests
 * can compare single operations with worked-out geometry. The closing test renders real images
 * instead and compares the cached panel with direct drawing pixel by pixel. Processor octave 0 is
 * the highest but is shown at the right, so tests convert between the two orders through
 * meterShowing or by hand.
 */
#include "display/MagnitudesComponent.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
using Kind = RecordingContext::Kind;
using Display = MagnitudesComponent<48, 10>;

/** A processor and its display; the display's timer never fires here (no message loop runs),
    so each test ticks it by hand.
*/
class MagnitudesComponentTest : public ::testing::Test
{
protected:
    // Writes the previous ends along with the current ones, so no range change is left pending
    // between them. The stored reciprocal must be set together with the ends, since it is 1 /
    // (maximum - minimum); the two ends must therefore differ.
    void setRange (double minimum, double maximum)
    {
        display.rangeMin = display.previousRangeMin = minimum;
        display.rangeMax = display.previousRangeMax = maximum;
        display.inverseRangeSpan = 1.0 / (maximum - minimum);
    }

    // A coefficient is the share of the distance to the target that remains after a tick. With 0 a
    // bar lands on its target in one tick, which lets a test check the mapping without the
    // smoothing.
    void setSmoothing (double up, double down)
    {
        for (auto& meter : display.meters)
        {
            meter.smoothingUp = up;
            meter.smoothingDown = down;
        }
    }

    // Takes the processor's own order, where octave 0 is the highest. The bar does not change
    // until the next timerCallback.
    void setMagnitude (int octave, int bin, double magnitude)
    {
        processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (magnitude);
    }

    /** Tunes the processor's frequency table as the engine does: concertPitch x 2^(4.25 - o + b/48). */
    void setFrequencies (double concertPitch)
    {
        // Octave 5, bin 36 gets the concert pitch itself: 4.25 - 5 + 36/48 = 0. The generation
        // count is deliberately left alone here; a test that wants a tick to take the table up
        // raises it separately.
        for (int octave = 0; octave < 10; ++octave)
            for (int bin = 0; bin < 48; ++bin)
                processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (concertPitch * std::pow (2.0, 4.25 - octave + bin / 48.0));
    }

    // Meters run from low to high while processor octaves run from high to low, hence 9 - octave.
    // Octave 0, bin 47 is meter 48 x 9 + 47 = 479, and octave 3, bin 10 is meter 298.
    MagnitudeMeter& meterShowing (int octave, int bin)
    {
        return display.meters[static_cast<size_t> (48 * (9 - octave) + bin)];
    }

    // Calls paint directly and does not tick, so the bars appear with the values they already
    // hold. Resizing first makes the bounds match the recorder's area.
    RecordingContext paintAt (int width, int height)
    {
        display.setSize (width, height);
        RecordingContext recorder ({ 0, 0, width, height });
        juce::Graphics g (recorder);
        display.paint (g);
        return recorder;
    }

    AudioPluginAudioProcessor processor;
    Display display { processor };
};

/** The panel's font: 7/300 of the display's height, at least 12 pixels high. */
juce::Font fontForHeight (int height)
{
    // The two terms meet at a height of about 514: 500 pixels gives 11.67 and is raised to 12,
    // while 516 gives 12.04 and is used as it is.
    return juce::Font().withHeight (std::max (12.0f, static_cast<float> (height) * 0.023333333f));
}

// Glyphs must match exactly, but origins only within a thousandth of a pixel, as both sides come
// from float arithmetic.
void expectTextRun (const RecordingContext::TextRun& drawn, const RecordingContext::TextRun& expected, const juce::String& what)
{
    EXPECT_EQ (drawn.glyphs, expected.glyphs) << what;
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
    // on with its other checks.
    ASSERT_EQ (drawn.origins.size(), expected.origins.size()) << what;

    for (size_t i = 0; i < drawn.origins.size(); ++i)
    {
        EXPECT_NEAR (drawn.origins[i].x, expected.origins[i].x, 1.0e-3) << what;
        EXPECT_NEAR (drawn.origins[i].y, expected.origins[i].y, 1.0e-3) << what;
    }
}

/** The white fills of the grid: one-pixel paths across the bar area. */
std::vector<RecordingContext::Operation> gridLines (const RecordingContext& recorder)
{
    // The dashed dividers are recorded as lines and the octave frames as rectangle lists, so
    // neither mixes with the grid here.
    return recorder.ofKind (Kind::path);
}

/** Text runs after the ten octave labels: the dB labels. */
std::vector<RecordingContext::TextRun> dbLabels (const RecordingContext& recorder)
{
    // Relies on the octave labels being drawn before the dB labels. The clamp to the number of
    // runs gives an empty result when fewer than ten were drawn, where a plain offset of 10 would
    // step past the end.
    auto runs = recorder.textRuns();
    return { runs.begin() + std::min<std::ptrdiff_t> (10, static_cast<std::ptrdiff_t> (runs.size())), runs.end() };
}
} // namespace

TEST_F (MagnitudesComponentTest, ColoursTheBarsOnceRoundTheHueCircleFromRedAtTheLowestBin)
{
    EXPECT_EQ (display.meters[0].colour, juce::Colour (0.0f, 0.98f, 0.725f, static_cast<juce::uint8> (255)));
    // Pins the actual bytes, independent of the constructor used above: 0.725 x 255 rounds to 185
    // (b9), and 2 % of that rounds to 4.
    EXPECT_EQ (display.meters[0].colour.getARGB(), 0xffb90404u);

    // The hue step is 1/480, so the last bar has hue 479/480 and stops just short of red instead
    // of repeating it.
    for (int k = 0; k < Display::meterCount; ++k)
    {
        const auto& colour = display.meters[static_cast<size_t> (k)].colour;
        EXPECT_EQ (colour, juce::Colour (static_cast<float> (k) * (1.0f / 480.0f), 0.98f, 0.725f, static_cast<juce::uint8> (255))) << k;
    }

    // The bars are drawn by the display itself: no component per bar in the paint path.
    EXPECT_EQ (display.getNumChildComponents(), 0);

    // The timer is started without any call from the test. The interval is in milliseconds, about
    // 67 ticks a second.
    EXPECT_TRUE (display.isTimerRunning());
    EXPECT_EQ (display.getTimerInterval(), 15);
}

TEST_F (MagnitudesComponentTest, LaysTheBarsEdgeToEdgeRightOfTheLabelsAboveTheOctaveBoxes)
{
    // At this size the label column takes 6 % of the width (60) and the octave strip 8 % of the
    // height (40), leaving 940 x 460 for the bars.
    display.setSize (1000, 500);

    EXPECT_EQ (display.meters.front().bounds.getX(), 60);
    EXPECT_EQ (display.meters.back().bounds.getRight(), 1000);

    for (size_t k = 0; k < display.meters.size(); ++k)
    {
        const auto bounds = display.meters[k].bounds;
        EXPECT_EQ (bounds.getY(), 0) << k;
        EXPECT_EQ (bounds.getHeight(), 460) << k;
        // 940 pixels over 480 bars is 1.96 each, so whole-pixel bars must mix widths of 1 and 2.
        // The check against the previous bar's right edge shows that the rounding leaves no gap or
        // overlap.
        EXPECT_TRUE (bounds.getWidth() == 1 || bounds.getWidth() == 2) << k << ": " << bounds.getWidth();

        if (k > 0)
        {
            EXPECT_EQ (bounds.getX(), display.meters[k - 1].bounds.getRight()) << k;
        }
    }
}

TEST_F (MagnitudesComponentTest, TickMapsDecibelsIntoTheRangeWithAFloorOfMinus100Decibels)
{
    const struct Case
    {
        // The target is (level - rangeMin) / (rangeMax - rangeMin), limited to 0..1. A magnitude
        // of 0.1 is -20 dB, so in -50..0 it gives 30 / 50 = 0.6. A magnitude of 1.0e-7 would be
        // -140 dB but is raised to the floor of -100, giving 20 / 120 in -120..0.
        double rangeMin, rangeMax, magnitude, target;
    } cases[] = {
        { -50.0, 0.0, 1.0, 1.0 },
        { -50.0, 0.0, 0.1, 0.6 },
        { -50.0, 0.0, 0.0, 0.0 },
        { -50.0, 0.0, 10.0, 1.0 },   // above the range: full, never more
        { -50.0, 0.0, 1.0e-4, 0.0 }, // -80 dB: below the range
        { -50.0, 10.0, 1.0, 50.0 / 60.0 },
        // A lower end below the floor shows that 0, negative and NaN magnitudes read -100 dB.
        { -120.0, 0.0, 0.0, 20.0 / 120.0 },
        { -120.0, 0.0, -1.0, 20.0 / 120.0 },
        { -120.0, 0.0, std::numeric_limits<double>::quiet_NaN(), 20.0 / 120.0 },
        { -120.0, 0.0, 1.0e-7, 20.0 / 120.0 },
        { -120.0, 0.0, 1.0e-5, 20.0 / 120.0 },
        { -120.0, 0.0, std::numeric_limits<double>::infinity(), 1.0 },
    };

    // All cases go through the same meter; without smoothing, none depends on the value the case
    // before it left there.
    setSmoothing (0.0, 0.0);

    for (const auto& c : cases)
    {
        setRange (c.rangeMin, c.rangeMax);
        setMagnitude (3, 10, c.magnitude);
        display.timerCallback();
        EXPECT_NEAR (meterShowing (3, 10).value, c.target, 1.0e-12) << c.magnitude << " in " << c.rangeMin << ".." << c.rangeMax;
    }
}

TEST_F (MagnitudesComponentTest, TickShowsProcessorOctaveZeroAtTheRight)
{
    setRange (-50.0, 0.0);
    setSmoothing (0.0, 0.0);
    // Picks both ends and one bar in between: 0 dB fills its bar, -20 dB gives 0.6 and -40 dB
    // gives 0.2.
    setMagnitude (0, 47, 1.0);
    setMagnitude (9, 0, 0.1);
    setMagnitude (4, 36, 0.01);

    display.timerCallback();

    EXPECT_DOUBLE_EQ (display.meters[479].value, 1.0);
    EXPECT_DOUBLE_EQ (display.meters[0].value, 0.6);
    EXPECT_DOUBLE_EQ (display.meters[48 * 5 + 36].value, 0.2);

    auto others = 0.0;
    for (const auto& meter : display.meters)
        others += meter.value;
    // 1.0 + 0.6 + 0.2 = 1.8, so the three values together account for everything shown and no
    // other bar has moved.
    EXPECT_DOUBLE_EQ (others, 1.8);
}

TEST_F (MagnitudesComponentTest, TickRisesAndFallsWithSeparateCoefficients)
{
    setRange (-50.0, 0.0);
    auto& meter = meterShowing (2, 5);

    setMagnitude (2, 5, 1.0);
    display.timerCallback();
    // Uses the display's default coefficients. Rising keeps 0.7 of the distance per tick: from 0
    // towards 1 the bar reaches 1 - 0.7 = 0.3, then 1 - 0.49 = 0.51.
    EXPECT_NEAR (meter.value, 0.3, 1.0e-12);
    display.timerCallback();
    EXPECT_NEAR (meter.value, 0.51, 1.0e-12);

    meter.value = 1.0;
    setMagnitude (2, 5, 0.0);
    display.timerCallback();
    // Falling is slower and keeps 0.85 per tick: 1.0 becomes 0.85, then 0.85 x 0.85 = 0.7225.
    EXPECT_NEAR (meter.value, 0.85, 1.0e-12);
    display.timerCallback();
    EXPECT_NEAR (meter.value, 0.7225, 1.0e-12);

    // A target equal to the value leaves it alone, whichever coefficient applies.
    meter.value = 0.6;
    setMagnitude (2, 5, 0.1);
    display.timerCallback();
    EXPECT_DOUBLE_EQ (meter.value, 0.6);
}

TEST_F (MagnitudesComponentTest, TakesTheFrequenciesAtItsFirstTickAndAfterEachRewrite)
{
    // Before the first tick a meter still has its initial frequency, not one from the processor's
    // table.
    EXPECT_EQ (display.meters[0].getTooltip(), "50 Hz");
    display.timerCallback();
    EXPECT_NEAR (display.meters[0].frequency, 16.3516, 1.0e-4);
    EXPECT_EQ (display.meters[0].getTooltip(), "16 Hz");
    EXPECT_EQ (display.meters[48 * 4 + 36].getTooltip(), "440 Hz");
    EXPECT_NEAR (display.meters[479].frequency, 16503.98, 1.0e-2);
    // Meter 432 is processor octave 0, bin 0: 440 x 2^4.25 = 8372 Hz. From this size on the text
    // changes to kHz with two decimals, while lower values are whole Hz.
    EXPECT_EQ (display.meters[48 * 9].getTooltip(), "8.37 kHz");

    // A table written without a new count is not taken up.
    setFrequencies (442.0);
    display.timerCallback();
    EXPECT_EQ (display.meters[48 * 4 + 36].getTooltip(), "440 Hz");

    // The count, not the table's contents, is what tells a display to read the frequencies again.
    ++processor.frequenciesGeneration;
    display.timerCallback();
    EXPECT_EQ (display.meters[48 * 4 + 36].getTooltip(), "442 Hz");
}

TEST_F (MagnitudesComponentTest, EveryDisplayOfAnInstanceFollowsEveryRetune)
{
    // With two displays on one processor, each has to notice a retune for itself. If the first
    // tick used up a shared "changed" mark, the second display would keep the old pitch.
    Display second { processor };
    display.timerCallback();
    second.timerCallback();

    // Through the setter, and through the parameter as a host's automation sets it off the
    // message thread, which only the displays' ticks bring to the table.
    auto* tuning = processor.parameters.getParameter ("tuning");
    // The parameter takes a normalised value, hence the conversion from Hz. Joining the thread
    // ends the write before any display ticks, so the outcome does not depend on timing.
    const std::function<void()> retunes[] = {
        [&] { processor.setTuning (450.0); },
        [&] { std::thread ([&] { tuning->setValueNotifyingHost (tuning->convertTo0to1 (430.0f)); }).join(); },
    };
    const char* const shown[] = { "450 Hz", "430 Hz" };

    for (size_t k = 0; k < 2; ++k)
    {
        retunes[k]();
        display.timerCallback();
        second.timerCallback();
        EXPECT_EQ (display.meters[48 * 4 + 36].getTooltip(), shown[k]);
        EXPECT_EQ (second.meters[48 * 4 + 36].getTooltip(), shown[k]);
    }
}

TEST_F (MagnitudesComponentTest, RescaleKeepsTheLevelEachBarShowed)
{
    const struct Case
    {
        // Worked through for the first case: 0.4 of -50..0 is -30 dB, which is 30 / 60 = 0.5 of
        // -60..0. In the last, 0.5 is -25 dB, or 25 / 60 of the wider range. Results outside the
        // new range are limited to 0 or 1.
        double previousMin, previousMax, newMin, newMax, before, after;
    } cases[] = {
        { -50.0, 0.0, -60.0, 0.0, 0.4, 0.5 },
        { -50.0, 0.0, -60.0, 0.0, 0.0, 0.0 }, // empty stays empty, not the old floor
        { -50.0, 0.0, -60.0, 0.0, 1.0, 1.0 },
        { -50.0, 0.0, -40.0, 0.0, 0.1, 0.0 }, // -45 dB: below the new range
        { -50.0, 0.0, -50.0, -10.0, 0.9, 1.0 }, // -5 dB: above the new range
        { -50.0, 0.0, -50.0, 10.0, 0.5, 25.0 / 60.0 },
    };

    for (const auto& c : cases)
    {
        // setRange cannot serve here, because it makes the previous and current ends equal and
        // would leave nothing to rescale.
        display.previousRangeMin = c.previousMin;
        display.previousRangeMax = c.previousMax;
        display.rangeMin = c.newMin;
        display.rangeMax = c.newMax;
        display.inverseRangeSpan = 1.0 / (c.newMax - c.newMin);

        for (auto& meter : display.meters)
            meter.value = c.before;

        display.rescaleMeters();

        for (const auto& meter : display.meters)
            ASSERT_NEAR (meter.value, c.after, 1.0e-12) << c.before << " from " << c.previousMin << ".." << c.previousMax
                                                        << " to " << c.newMin << ".." << c.newMax;
    }
}

TEST_F (MagnitudesComponentTest, DrawsTheOctaveBoxesNamingEachOctavesNoteA)
{
    setFrequencies (440.0);
    setRange (-50.0, 0.0);
    const auto recorder = paintAt (1000, 500);

    const auto frames = recorder.ofKind (Kind::rectangleInList);
    // Ten frames, each recorded as four edge rectangles.
    ASSERT_EQ (frames.size(), 40u);

    const auto runs = recorder.textRuns();
    ASSERT_GE (runs.size(), 10u);

    const auto dividers = recorder.ofKind (Kind::line);
    ASSERT_EQ (dividers.size(), 10u * 63u); // 500 pixels of 4-pixel dashes and 4-pixel gaps

    const char* const names[] = { "A0: 28 Hz", "A1: 55 Hz", "A2: 110 Hz", "A3: 220 Hz", "A4: 440 Hz",
                                  "A5: 880 Hz", "A6: 1.76 kHz", "A7: 3.52 kHz", "A8: 7.04 kHz", "A9: 14.08 kHz" };

    for (int i = 0; i < 10; ++i)
    {
        // The 940 pixels right of the labels are split into ten boxes of 94.
        const auto left = 60.0f + 94.0f * static_cast<float> (i);
        const juce::Rectangle<float> box (left, 461.66666f, 94.0f, 38.33333f);

        expectTextRun (runs[static_cast<size_t> (i)],
                       RecordingContext::textInBox (fontForHeight (500), names[i], box, juce::Justification::centred), names[i]);
        EXPECT_EQ (runs[static_cast<size_t> (i)].colour, juce::Colours::white);
        EXPECT_NEAR (runs[static_cast<size_t> (i)].fontHeight, 12.0f, 1.0e-4) << "7/300 of 500 pixels is below the legible 12";

        // A frame six pixels thick, 3 pixels narrower than the box, in the colour of the octave's A bar.
        juce::Rectangle<float> frame;
        for (int edge = 0; edge < 4; ++edge)
        {
            const auto& part = frames[static_cast<size_t> (4 * i + edge)];
            // The union of the four edges recovers the outer outline of the frame, whatever order
            // the edges come in.
            frame = edge == 0 ? part.area : frame.getUnion (part.area);
            // Bin 36 lies 36/48 of an octave above the box's first bar, which is where the A
            // falls.
            EXPECT_EQ (part.colour, display.meters[static_cast<size_t> (48 * i + 36)].colour) << i;
        }
        EXPECT_NEAR (frame.getX(), left + 1.5f, 1.0e-3) << i;
        EXPECT_NEAR (frame.getY(), 461.66666f, 1.0e-3) << i;
        EXPECT_NEAR (frame.getWidth(), 91.0f, 1.0e-3) << i;
        EXPECT_NEAR (frame.getHeight(), 38.33333f, 1.0e-3) << i;
        EXPECT_EQ (frames[static_cast<size_t> (4 * i)].area.getHeight(), 6.0f) << i;

        // The dashed divider at the box's right edge, from the top through the label strip.
        const auto* dashes = &dividers[static_cast<size_t> (63 * i)];
        for (int d = 0; d < 63; ++d)
        {
            EXPECT_NEAR (dashes[d].line.getStartX(), left + 94.0f, 1.0e-3) << i;
            EXPECT_NEAR (dashes[d].line.getEndX(), left + 94.0f, 1.0e-3) << i;
            EXPECT_NEAR (dashes[d].line.getStartY(), 8.0f * static_cast<float> (d), 1.0e-3) << i << ", dash " << d;
            EXPECT_NEAR (dashes[d].line.getEndY(), std::min (500.0f, 8.0f * static_cast<float> (d) + 4.0f), 1.0e-3) << i << ", dash " << d;
            EXPECT_EQ (dashes[d].colour, juce::Colours::white);
        }
    }
}

TEST_F (MagnitudesComponentTest, DrawsAGridLineEveryFiveDecibelsFromTheUpperEnd)
{
    setRange (-50.0, 0.0);
    const auto lines = gridLines (paintAt (1000, 500));

    // Lines stand at 0, -5, ... -45 dB. One at -50 would coincide with the lower end of the range
    // and is not drawn. The spacing is 460 x 5 / 50 = 46 pixels.
    ASSERT_EQ (lines.size(), 10u);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto y = 46.0f * static_cast<float> (i);
        EXPECT_NEAR (lines[i].area.getX(), 60.0f, 1.0e-3) << i;
        EXPECT_NEAR (lines[i].area.getRight(), 1000.0f, 1.0e-3) << i;
        EXPECT_NEAR (lines[i].area.getCentreY(), y, 1.0e-3) << i;
        EXPECT_NEAR (lines[i].area.getHeight(), 1.0f, 1.0e-3) << i;
        EXPECT_EQ (lines[i].colour, juce::Colours::white) << i;
    }
}

TEST_F (MagnitudesComponentTest, LabelsEveryGridLineTheTopOneJustBelowIt)
{
    setRange (-50.0, 0.0);
    const auto labels = dbLabels (paintAt (1000, 500));

    // One more than the grid lines, because the lower end gets a label although it has no line.
    ASSERT_EQ (labels.size(), 11u);

    // The upper end's label hangs below its line at the top edge, in a box 1.25 texts high.
    expectTextRun (labels[0], RecordingContext::textInBox (fontForHeight (500), "0 dB", { 0.0f, 0.0f, 60.0f, 15.0f }, juce::Justification::centred), "0 dB");

    for (size_t i = 1; i < labels.size(); ++i)
    {
        // Two grid steps (92 pixels) tall, centred on the label's line; the label column is 60 wide.
        const auto text = juce::String (-5 * static_cast<int> (i)) + " dB";
        const auto lineY = 46.0f * static_cast<float> (i);
        const juce::Rectangle<float> box (0.0f, lineY - 46.0f, 60.0f, 92.0f);

        expectTextRun (labels[i], RecordingContext::textInBox (fontForHeight (500), text, box, juce::Justification::centred), text);
        EXPECT_EQ (labels[i].colour, juce::Colours::white);
    }
}

TEST_F (MagnitudesComponentTest, CountsGridLinesAndLabelsFromTheSpan)
{
    const struct Case
    {
        // A span that is a multiple of 5 has one label more than lines. In -50..2 the steps run 2,
        // -3, ... -48 and the next, -53, is out of range, so both counts are 11. A span shorter
        // than one step keeps just the top line and its label.
        double rangeMin, rangeMax;
        size_t lines, labels;
        const char* firstLabel;
        const char* lastLabel;
    } cases[] = {
        { -50.0, 0.0, 10, 11, "0 dB", "-50 dB" },
        { -50.0, 10.0, 12, 13, "10 dB", "-50 dB" },
        { -100.0, 40.0, 28, 29, "40 dB", "-100 dB" },
        { -50.0, 2.0, 11, 11, "2 dB", "-48 dB" },
        { -3.0, 0.0, 1, 1, "0 dB", "0 dB" },
    };

    for (const auto& c : cases)
    {
        setRange (c.rangeMin, c.rangeMax);
        const auto recorder = paintAt (1100, 516);
        const auto lines = gridLines (recorder);
        const auto labels = dbLabels (recorder);

        ASSERT_EQ (lines.size(), c.lines) << c.rangeMin << ".." << c.rangeMax;
        ASSERT_EQ (labels.size(), c.labels) << c.rangeMin << ".." << c.rangeMax;

        // The top line marks the upper end; the lowest lies at most one step above the lower end.
        const auto barHeight = 516.0f - 516.0f * 0.08f;
        EXPECT_NEAR (lines.front().area.getCentreY(), 0.0f, 1.0e-3);
        const auto lowestLevel = c.rangeMax - 5.0 * static_cast<double> (c.lines - 1);
        // Strictly greater: a line may not lie on the lower end itself. With the check below, this
        // fixes the line count for any span.
        EXPECT_GT (lowestLevel, c.rangeMin);
        EXPECT_LE (lowestLevel - 5.0, c.rangeMin);
        EXPECT_NEAR (lines.back().area.getCentreY(), (c.rangeMax - lowestLevel) / (c.rangeMax - c.rangeMin) * barHeight, 1.0e-3);

        const auto font = fontForHeight (516);
        // Only the glyphs are compared, not their origins, so the box does not have to be the one
        // the display uses.
        EXPECT_EQ (labels.front().glyphs, RecordingContext::textInBox (font, c.firstLabel, { 0, 0, 66, 100 }, juce::Justification::centred).glyphs)
            << c.firstLabel;
        EXPECT_EQ (labels.back().glyphs, RecordingContext::textInBox (font, c.lastLabel, { 0, 0, 66, 100 }, juce::Justification::centred).glyphs)
            << c.lastLabel;
    }
}

TEST_F (MagnitudesComponentTest, PaintsTheBarsLastAtTheirBounds)
{
    setRange (-50.0, 0.0);
    setSmoothing (0.0, 0.0);
    setMagnitude (9, 0, 1.0);
    setMagnitude (0, 47, 0.1);
    display.setSize (1000, 500);
    display.timerCallback();

    const auto recorder = paintAt (1000, 500);
    const auto& operations = recorder.operations;
    // The background plus 480 bars; this also keeps the pointer to the last 480 operations valid.
    ASSERT_GE (operations.size(), 481u);

    // The background first, the 480 bars last.
    EXPECT_EQ (operations.front().kind, Kind::rectangle);
    EXPECT_EQ (operations.front().area, juce::Rectangle<float> (0, 0, 1000, 500));
    EXPECT_EQ (operations.front().colour, juce::Colours::black);

    const auto* bars = &operations[operations.size() - 480];
    for (int k = 0; k < 480; ++k)
    {
        EXPECT_EQ (bars[k].kind, Kind::rectangle) << k;
        EXPECT_EQ (bars[k].colour, display.meters[static_cast<size_t> (k)].colour) << k;
    }

    EXPECT_EQ (bars[0].area, juce::Rectangle<float> (60, 0, display.meters[0].bounds.getWidth(), 460));
    const auto& last = display.meters[479];
    // A magnitude of 0.1 fills 0.6 of the height, so the bar starts 0.4 of the way down, at 184
    // pixels, and stands on the bottom edge of its bounds.
    EXPECT_NEAR (bars[479].area.getY(), 460.0f * 0.4f, 1.0e-3);
    EXPECT_EQ (bars[479].area.getRight(), 1000.0f);
    EXPECT_EQ (bars[479].area.getBottom(), static_cast<float> (last.bounds.getBottom()));
    // An empty bar is still recorded, with zero height, which is why counting back 480 operations
    // finds the first bar.
    EXPECT_EQ (bars[240].area.getHeight(), 0.0f);
}

TEST_F (MagnitudesComponentTest, ComponentSmallerThanItsMarginsDrawsNothingOutsideItself)
{
    setFrequencies (440.0);
    setSmoothing (0.0, 0.0);
    for (int bin = 0; bin < 48; ++bin)
        setMagnitude (1, bin, 1.0);

    // At these sizes the margins round to a few pixels or none, and there are far more bars than
    // pixels, so many bars must have no width.
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (3, 2), juce::Point<int> (40, 6) })
    {
        display.setSize (size.x, size.y);
        display.timerCallback();

        for (const auto& meter : display.meters)
        {
            EXPECT_GE (meter.bounds.getWidth(), 0);
            EXPECT_LE (meter.bounds.getRight(), size.x);
            EXPECT_LE (meter.bounds.getBottom(), size.y);
        }

        const auto recorder = paintAt (size.x, size.y);
        // The top grid line is one pixel thick and centred on y = 0, so half a pixel of it lies
        // above the component.
        const auto limit = juce::Rectangle<int> (size.x, size.y).toFloat().expanded (0.5f);

        for (const auto& operation : recorder.operations)
            if (operation.kind != Kind::glyph)
            {
                // Glyphs are left out because the font stays at least 12 pixels high even in a
                // component 2 pixels high. An empty rectangle covers no pixels, so its position
                // does not matter.
                EXPECT_TRUE (limit.contains (operation.area) || operation.area.isEmpty())
                    << operation.area.toString() << " at " << size.toString();
            }
    }
}

namespace
{
/** JUCE's software renderer, presenting itself as a vector device so that the display draws its
    panel directly instead of from its cached image.
*/
struct DirectSoftwareRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    bool isVectorDevice() const override { return true; }
};

// Paints into a cleared software image through the ordinary renderer, which does not report itself
// as a vector device, so the display uses its cached panel.
juce::Image renderCached (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// Same image type and size as renderCached, so the renderer's answer to isVectorDevice is the only
// difference between the two. The renderer is declared before the Graphics that refers to it and
// so outlives it.
juce::Image renderDirect (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    DirectSoftwareRenderer renderer (image);
    juce::Graphics g (renderer);
    component.paintEntireComponent (g, true);
    return image;
}

// Both images must have the same size, since b is read at a's coordinates.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);
    auto different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += first.getPixelColour (x, y) != second.getPixelColour (x, y) ? 1 : 0;

    return different;
}
} // namespace

TEST_F (MagnitudesComponentTest, CachedPanelGivesExactlyThePixelsOfDrawingItDirectly)
{
    // Spreads the levels one decibel per bin, from -40 dB at bin 0 through 0 dB at bin 40 to +7 dB
    // at bin 47, so the bars cover the panel to different heights.
    for (int bin = 0; bin < 48; ++bin)
        for (int octave = 0; octave < 10; ++octave)
            setMagnitude (octave, bin, std::pow (10.0, (bin - 40) / 20.0));

    display.timerCallback();

    const struct Case
    {
        int width, height;
        double rangeMin, rangeMax, tuning;
    } cases[] = {
        { 1100, 516, -50.0, 10.0, 440.0 },
        { 1100, 516, -100.0, 40.0, 440.0 }, // a new range
        { 1100, 516, -100.0, 40.0, 442.0 }, // new octave labels
        { 777, 333, -50.0, 2.0, 442.0 },    // a new size
        { 3, 2, -50.0, 0.0, 442.0 },
    };

    // One display goes through all cases in order, so a panel cached for the previous case and
    // wrongly kept would show up as differing pixels.
    for (const auto& c : cases)
    {
        setRange (c.rangeMin, c.rangeMax);
        setFrequencies (c.tuning);
        display.setSize (c.width, c.height);
        // The only tick in a case comes before the first rendering. A tick between two renderings
        // would let the smoothing move the bars and make the images differ for another reason.
        display.timerCallback();

        const auto cached = renderCached (display);
        EXPECT_EQ (countDifferentPixels (cached, renderDirect (display)), 0) << c.width << " x " << c.height << ", " << c.rangeMin << ".." << c.rangeMax;
        // Renders once more with nothing changed: a panel taken from the cache again must match
        // the first, also after a direct drawing in between.
        EXPECT_EQ (countDifferentPixels (cached, renderCached (display)), 0);
    }
}
