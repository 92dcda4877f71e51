#include "TunedFrequencies.h"
#include "display/MagnitudesComponent.h"
#include "display/OverlayText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The cursor readout (the box beside the pointer reading the bar under it, with a row for each
// level source) and the frequency axis under the bars, on a display as the editor places it.

namespace
{
using Display = MagnitudesComponent<48, 10>;
using Toggle = AudioPluginAudioProcessor::DisplayToggle;

/** Meter 48 x 4 + 36 shows processor octave 5, bin 36: A4. */
constexpr size_t a4Meter = 48 * 4 + 36;

/** Every bin at `floorDb` but meter k at `db`; -200 is silence. */
void setLevels (AudioPluginAudioProcessor& processor, double floorDb, size_t k = a4Meter, double db = -200.0)
{
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
        {
            const auto meter = static_cast<size_t> (48 * (9 - octave) + bin);
            const auto level = meter == k ? db : floorDb;
            processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (level <= -200.0 ? 0.0 : std::pow (10.0, level / 20.0));
        }
}

/** A display as the editor places it, range -50 to +10 dB, unsmoothed, at 440 Hz. */
struct ShownDisplay
{
    explicit ShownDisplay (double concertPitch = 440.0)
    {
        setFrequencies (processor, concertPitch);
        display.setRange (-50.0, 10.0);
        display.setSize (1100, 516);

        for (auto& meter : display.meters)
            meter.smoothingUp = meter.smoothingDown = 0.0;
    }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            display.tick (now += 15.0);
    }

    juce::Point<int> centreOf (size_t k) const
    {
        return display.meters[k].bounds.getCentre();
    }

    AudioPluginAudioProcessor processor;
    Display display { processor };
    double now = 1000.0;
};

/** A level source of the test's own: a level at every bar, or none while hidden. */
struct FixedLevels : CursorLevelSource
{
    const juce::String& getCursorLabel() const noexcept override { return label; }

    std::optional<double> getCursorLevel (size_t k) const noexcept override
    {
        if (hidden)
            return std::nullopt;

        return k == a4Meter ? level : level - 1.0;
    }

    juce::String label;
    double level = 0.0;
    bool hidden = false;
};
} // namespace

TEST (CursorReadout, ReadsTheBarUnderThePointerOnlyWhileOnAndOverABar)
{
    ShownDisplay shown;
    auto& display = shown.display;
    setLevels (shown.processor, -40.0, a4Meter, -12.0);

    const struct Case
    {
        const char* what;
        bool on;
        std::optional<juce::Point<int>> pointer;
        const char* text;
    } cases[] = {
        { "off", false, shown.centreOf (a4Meter), "" },
        { "over A4", true, shown.centreOf (a4Meter), "A4 +0 cents, 440 Hz\nLevel -12.0 dB" },
        { "at the top of A4's column", true, display.meters[a4Meter].bounds.getTopLeft(), "A4 +0 cents, 440 Hz\nLevel -12.0 dB" },
        { "a bin up", true, shown.centreOf (a4Meter + 1), "A4 +25 cents, 446 Hz\nLevel -40.0 dB" },
        { "the lowest bar", true, shown.centreOf (0), "C0 +0 cents, 16 Hz\nLevel -40.0 dB" },
        { "the dB labels", true, juce::Point<int> (10, 100), "" },
        { "the octave boxes", true, juce::Point<int> (500, 505), "" },
        { "the pointer gone", true, std::nullopt, "" },
    };

    for (const auto& c : cases)
    {
        shown.processor.setDisplayToggle (Toggle::cursorReadout, c.on);
        display.showCursorAt (c.pointer);
        shown.ticks (2);
        EXPECT_EQ (display.getCursorText(), c.text) << c.what;
        EXPECT_EQ (display.getCursorArea().isEmpty(), juce::String (c.text).isEmpty()) << c.what;
    }
}

TEST (CursorReadout, LevelIsTheTonesOwnUntiltedAboveTheRangeAndBelowItsLowerEndReadsBelow)
{
    const struct Case
    {
        double db, tilt;
        bool frozenAfter, onOnlyWhenFrozen;
        const char* level;
    } cases[] = {
        { -12.0, 0.0, false, false, "Level -12.0 dB" },
        { -12.0, 6.0, false, false, "Level -12.0 dB" }, // the tilt moves the bar, not the tone's level
        { 25.0, 0.0, false, false, "Level 25.0 dB" },   // above the range: the bar is full, the row is not clamped
        { -70.0, 0.0, false, false, "Level below -50.0 dB" },
        { -200.0, 4.5, false, false, "Level below -50.0 dB" },
        { -12.0, 0.0, true, false, "Level -12.0 dB" },  // frozen, the row keeps what the bar shows
        { -12.0, 0.0, true, true, "Level -12.0 dB" },   // and so when it is turned on under the freeze
    };

    for (const auto& c : cases)
    {
        ShownDisplay shown;
        shown.processor.setDisplayTilt (c.tilt);
        shown.processor.setDisplayToggle (Toggle::cursorReadout, ! c.onOnlyWhenFrozen);
        shown.display.showCursorAt (shown.centreOf (a4Meter));
        setLevels (shown.processor, -30.0, a4Meter, c.db);
        shown.ticks (3);

        if (c.frozenAfter)
        {
            shown.processor.setDisplayToggle (Toggle::freeze, true);
            setLevels (shown.processor, -30.0, a4Meter, -3.0);
            shown.ticks (3);
            shown.processor.setDisplayToggle (Toggle::cursorReadout, true);
            shown.ticks (1);
        }

        EXPECT_EQ (shown.display.getCursorText().fromFirstOccurrenceOf ("\n", false, false), c.level) << c.db << " dB, tilt " << c.tilt;
    }
}

TEST (CursorReadout, LevelFollowsTheBarsSmoothing)
{
    ShownDisplay shown;

    for (auto& meter : shown.display.meters)
    {
        meter.smoothingUp = 0.7;
        meter.smoothingDown = 0.85;
    }

    shown.processor.setDisplayToggle (Toggle::cursorReadout, true);
    shown.display.showCursorAt (shown.centreOf (a4Meter));
    setLevels (shown.processor, -200.0, a4Meter, 10.0);

    // From the lower end up, as the bar: -50 + 0.3 x 60 = -32, then -50 + 0.51 x 60 = -19.4.
    for (const auto* expected : { "Level -32.0 dB", "Level -19.4 dB" })
    {
        shown.ticks (1);
        EXPECT_EQ (shown.display.getCursorText().fromFirstOccurrenceOf ("\n", false, false), expected);
    }
}

TEST (CursorReadout, ListsEachShownSourcesRowInOrderAndLeavesHiddenOnesOut)
{
    ShownDisplay shown;
    FixedLevels average, reference;
    average.label = "Average";
    average.level = -21.04;
    reference.label = "Reference";
    reference.level = -77.0;

    // Added before the display first places its box: the box is made wide enough for them.
    CursorReadout readout;
    readout.addRow (average);
    readout.addRow (reference);
    readout.place (1100, 516);
    readout.setShowing (true);
    readout.pointAt (shown.centreOf (a4Meter));
    setLevels (shown.processor, -40.0);
    shown.ticks (1);

    readout.update (shown.display.meters, 440.0, -50.0);
    EXPECT_EQ (readout.getText(), "A4 +0 cents, 440 Hz\nAverage -21.0 dB\nReference below -50.0 dB");
    const auto threeLines = readout.getArea();

    reference.hidden = true;
    readout.update (shown.display.meters, 440.0, -50.0);
    EXPECT_EQ (readout.getText(), "A4 +0 cents, 440 Hz\nAverage -21.0 dB");
    EXPECT_LT (readout.getArea().getHeight(), threeLines.getHeight());
    EXPECT_EQ (readout.getArea().getWidth(), threeLines.getWidth());

    // The widest row fits: the box is wider than the note's line needs.
    reference.hidden = false;
    reference.label = "Reference";
    readout.update (shown.display.meters, 440.0, -100.0);
    EXPECT_EQ (readout.getText(), "A4 +0 cents, 440 Hz\nAverage -21.0 dB\nReference -77.0 dB");
    const juce::Font font (overlayTextHeight (516));
    EXPECT_GE (static_cast<float> (readout.getArea().getWidth()), font.getStringWidthFloat ("Reference below -100.0 dB"));
}

TEST (CursorReadout, BoxStaysBesideThePointerAndInsideTheDisplay)
{
    ShownDisplay shown;
    auto& display = shown.display;
    shown.processor.setDisplayToggle (Toggle::cursorReadout, true);
    setLevels (shown.processor, -40.0);
    const auto bounds = display.getLocalBounds();
    const auto& last = display.meters.back().bounds;

    const struct Case
    {
        const char* what;
        juce::Point<int> pointer;
        bool right, above;
    } cases[] = {
        { "the middle", { 500, 250 }, true, true },
        { "the right edge", { last.getRight() - 1, 250 }, false, true },
        { "the top", { 500, 2 }, true, false },
        { "the top-right corner", { last.getRight() - 1, 0 }, false, false },
        { "the lowest bar's bottom", { 67, display.meters[0].bounds.getBottom() - 1 }, true, true },
    };

    for (const auto& c : cases)
    {
        display.showCursorAt (c.pointer);
        shown.ticks (1);
        const auto box = display.getCursorArea();
        ASSERT_FALSE (box.isEmpty()) << c.what;
        EXPECT_TRUE (bounds.contains (box)) << c.what << ": " << box.toString();
        EXPECT_FALSE (box.contains (c.pointer)) << c.what << ": the box hides not the bar it reads";
        EXPECT_EQ (box.getX() > c.pointer.x, c.right) << c.what << ": " << box.toString();
        EXPECT_EQ (box.getBottom() <= c.pointer.y, c.above) << c.what << ": " << box.toString();
        EXPECT_LT (box.getCentre().getDistanceFrom (c.pointer), 200) << c.what;
    }
}

TEST (FrequencyAxis, TicksStandOnTheBinOfTheirFrequencyForEveryTuningAndLeaveOutThoseBeyondTheBins)
{
    const struct Case
    {
        double concertPitch;
        std::vector<double> shown;
    } cases[] = {
        { 440.0, { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 } },
        { 415.305, { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 } },
        { 466.164, { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 } },
    };

    for (const auto& c : cases)
    {
        ShownDisplay shown (c.concertPitch);
        shown.ticks (1);
        const auto& meters = shown.display.meters;
        const auto lowestA = meters[36].frequency;
        const BinGrid grid { 1100.0f * 0.06f, barWidthFor (1100.0f, 0.06f, 480), 480, 48, 36, lowestA };
        std::vector<double> found;

        for (const auto hz : FrequencyAxis::tickFrequencies)
        {
            const auto x = grid.positionOf (hz);

            if (! x.has_value())
                continue;

            found.push_back (hz);

            // On the column of the bar nearest in frequency, to the pixel its edges are rounded to.
            const auto nearest = std::min_element (meters.begin(), meters.end(), [hz] (const auto& a, const auto& b)
                                                   { return std::abs (std::log2 (a.frequency / hz)) < std::abs (std::log2 (b.frequency / hz)); });
            EXPECT_GE (*x, static_cast<float> (nearest->bounds.getX()) - 0.5f) << hz << " Hz at " << c.concertPitch;
            EXPECT_LE (*x, static_cast<float> (nearest->bounds.getRight()) + 0.5f) << hz << " Hz at " << c.concertPitch;
        }

        EXPECT_EQ (found, c.shown) << c.concertPitch;
    }

    // A retune moves the ticks: 1 kHz stands a quarter-tone bin further left at a higher pitch.
    const BinGrid at440 { 66.0f, 1.0f, 480, 48, 36, 27.5 }, at452 { 66.0f, 1.0f, 480, 48, 36, 27.5 * std::pow (2.0, 1.0 / 24.0) };
    EXPECT_NEAR (*at440.positionOf (1000.0) - *at452.positionOf (1000.0), 2.0, 1e-3);
    EXPECT_FALSE ((BinGrid { 66.0f, 1.0f, 480, 48, 36, 0.0 }.positionOf (1000.0).has_value())) << "no frequencies yet";
}

TEST (FrequencyAxis, LabelsReadInHertzAndKilohertz)
{
    const struct Case
    {
        double hz;
        const char* label;
    } cases[] = { { 20, "20" }, { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 10000, "10k" }, { 20000, "20k" } };

    for (const auto& c : cases)
        EXPECT_EQ (FrequencyAxis::labelOf (c.hz), c.label);
}

TEST (FrequencyAxis, TakesItsStripFromTheBarsAndGivesItBackWhenOff)
{
    const struct Case
    {
        int width, height;
    } cases[] = { { 1100, 516 }, { 600, 300 }, { 3840, 2000 } };

    for (const auto& c : cases)
    {
        ShownDisplay shown;
        auto& display = shown.display;
        display.setSize (c.width, c.height);
        shown.ticks (1);
        const auto plainBars = display.meters[100].bounds;

        shown.processor.setDisplayToggle (Toggle::frequencyAxis, true);
        shown.ticks (1);
        const auto bars = display.meters[100].bounds;
        const auto strip = plainBars.getHeight() - bars.getHeight();

        // Room for a text of the legible height under the bars, and the octave boxes unmoved.
        EXPECT_GE (strip, static_cast<int> (std::ceil (minimumTextHeight))) << c.width << "x" << c.height;
        EXPECT_LE (strip, c.height / 10) << c.width << "x" << c.height;
        EXPECT_EQ (bars.withHeight (plainBars.getHeight()), plainBars);

        shown.processor.setDisplayToggle (Toggle::frequencyAxis, false);
        shown.ticks (1);
        EXPECT_EQ (display.meters[100].bounds, plainBars);
    }
}

TEST (CursorReadout, ReadsTheTracesLevelsUnderTheBarsWhereTheyShow)
{
    ShownDisplay shown;
    auto& traces = shown.processor.displayTraces;
    shown.processor.setDisplayToggle (Toggle::cursorReadout, true);
    shown.processor.setDisplayTilt (4.5);
    shown.display.showCursorAt (shown.centreOf (a4Meter));

    // A4 at -10 dB for a tick, then at -20 dB: the maximum stays at -10 dB, the average of the two
    // powers since the reset lies 2.6 dB below it.
    traces.setAverage (TraceSettings::Average::sinceReset);
    traces.setMaximum (true);
    setLevels (shown.processor, -40.0, a4Meter, -10.0);
    shown.ticks (1);
    setLevels (shown.processor, -40.0, a4Meter, -20.0);
    shown.ticks (1);
    const auto rows = [&shown] { return shown.display.getCursorText().fromFirstOccurrenceOf ("\n", false, false); };
    EXPECT_EQ (rows(), "Level -20.0 dB\nAverage -12.6 dB\nMaximum -10.0 dB");

    // Captured, that average is the reference, which stays as the average goes on down (a third,
    // then a quarter of the time at -10 dB); in dBFS every row moves with the levels.
    shown.display.captureReference();
    shown.ticks (1);
    EXPECT_EQ (rows(), "Level -20.0 dB\nAverage -14.0 dB\nMaximum -10.0 dB\nReference -12.6 dB");
    shown.processor.setDisplayToggle (Toggle::levelsInDbfs, true);
    shown.ticks (1);
    EXPECT_EQ (rows(), "Level -32.5 dB\nAverage -27.4 dB\nMaximum -22.5 dB\nReference -25.1 dB");

    // Turned off, a trace's row goes.
    traces.setAverage (TraceSettings::Average::off);
    traces.setMaximum (false);
    shown.ticks (1);
    EXPECT_EQ (rows(), "Level -32.5 dB\nReference -25.1 dB");
}
