#include "RenderToolFixture.h"
#include "display/MagnitudeMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int meterCount = 480;
constexpr int a4Meter = 48 * (9 - 5) + 36; // processor octave 5, bin 36: 440 Hz
constexpr int e5Meter = 48 * (9 - 4) + 16; // processor octave 4, bin 16: 659.255 Hz

/** Where a bar stands in the editor picture. */
struct Bar
{
    int left, width, bottom, fullHeight;
};

/** The bars of a window of the size, by the layout rules of the editor (the display's box) and
    of the display (the meters'), every float formed in single precision and every edge rounded
    to the nearest pixel, halves to even.
*/
std::vector<Bar> barsFor (int windowWidth, int windowHeight)
{
    const auto w = (float) windowWidth, h = (float) windowHeight;
    const auto top = juce::roundToInt (h * 0.06f);
    const auto height = juce::roundToInt (h * 0.06f + ((h - h * 0.06f) - h * 0.08f)) - top;

    const auto displayHeight = (float) height;
    const auto x0 = w * 0.06f;
    const auto barArea = std::max (0.0f, w - x0);
    const auto barWidth = std::max (0.0f, barArea - (barArea - barArea / (float) meterCount));
    const auto barHeight = juce::roundToInt (std::max (0.0f, displayHeight - displayHeight * 0.08f));

    std::vector<Bar> bars;
    auto x = x0;

    for (int k = 0; k < meterCount; ++k)
    {
        const auto left = juce::roundToInt (x);
        bars.push_back ({ left, juce::roundToInt (x + barWidth) - left, top + barHeight - 1, barHeight });
        x += barWidth;
    }

    return bars;
}

bool isColour (juce::Colour pixel, juce::Colour expected)
{
    return std::abs (pixel.getRed() - expected.getRed()) <= 2 && std::abs (pixel.getGreen() - expected.getGreen()) <= 2
           && std::abs (pixel.getBlue() - expected.getBlue()) <= 2;
}

/** The height in pixels of bar k: the run of its own colour upwards from the bottom. */
int barHeight (const juce::Image& image, const Bar& bar, int k)
{
    const auto colour = juce::Colour ((float) k * (1.0f / (float) meterCount), 0.98f, 0.725f, (juce::uint8) 255);
    const auto x = bar.left + bar.width / 2;
    auto height = 0;

    while (height < bar.fullHeight && isColour (image.getPixelAt (x, bar.bottom - height), colour))
        ++height;

    return height;
}

std::vector<int> barHeights (const juce::Image& image)
{
    const auto bars = barsFor (image.getWidth(), image.getHeight());
    std::vector<int> heights;

    for (int k = 0; k < meterCount; ++k)
        heights.push_back (barHeight (image, bars[(size_t) k], k));

    return heights;
}

int tallestBar (const juce::Image& image)
{
    const auto heights = barHeights (image);
    return (int) std::distance (heights.begin(), std::max_element (heights.begin(), heights.end()));
}

int fullHeight (const juce::Image& image)
{
    return barsFor (image.getWidth(), image.getHeight())[0].fullHeight;
}
} // namespace

class DisplayRender : public RenderToolFixture
{
protected:
    /** A stereo file of two tones, left and right, amplitude 0.25 each. */
    juce::String twoTones (double leftHz, double rightHz, double seconds = 2.0)
    {
        auto buffer = silence (rate, seconds);
        TestSignal::addTone (buffer, 0, rate, leftHz, 0.25, 0, buffer.getNumSamples());
        TestSignal::addTone (buffer, 1, rate, rightHz, 0.25, 0, buffer.getNumSamples());
        return write (buffer, rate, "tones.wav").getFullPathName();
    }

    static constexpr double rate = 44100.0;
    const double e5 = 440.0 * std::pow (2.0, 7.0 / 12.0);
};

TEST_F (DisplayRender, TallestBarIsTheBinOfTheTone)
{
    struct Case
    {
        juce::StringArray options;
        double leftHz, rightHz;
        int width, height;
        int expectedMeter;
    };
    const Case cases[] = {
        { {}, 440.0, 440.0, 1100, 600, a4Meter },
        { { "--size", "800x460" }, 440.0, 440.0, 800, 460, a4Meter },
        { { "--block", "441" }, 440.0, 440.0, 1100, 600, a4Meter },
        { { "--tuning", "466.164" }, 466.164, 466.164, 1100, 600, a4Meter },
        { {}, 466.164, 466.164, 1100, 600, a4Meter + 4 },
        { { "--channel", "right" }, 440.0, e5, 1100, 600, e5Meter },
        { { "--channel", "left" }, 440.0, e5, 1100, 600, a4Meter },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" ") + " " + juce::String (c.leftHz) + " / " + juce::String (c.rightHz) + " Hz");
        auto arguments = c.options;
        arguments.insert (0, twoTones (c.leftHz, c.rightHz));
        const auto image = renderImage (arguments);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (tallestBar (image), c.expectedMeter);
    }
}

TEST_F (DisplayRender, BarHeightShowsTheLevelWithinTheRange)
{
    // A sine of amplitude 0.25 on a bin's centre gives 4.234247 x 0.25 = 1.0586, +0.495 dB; the
    // bars settle on that level whatever the smoothing. One dB is the tolerance.
    struct Case
    {
        juce::StringArray options;
        double rangeMin, rangeMax;
    };
    const Case cases[] = {
        { {}, -50.0, 10.0 },
        { { "--range", "-50", "40" }, -50.0, 40.0 },
        { { "--range", "-30", "0" }, -30.0, 0.0 },
        { { "--smoothing", "0.99", "0.99" }, -50.0, 10.0 },
    };
    const auto input = twoTones (440.0, 440.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.insert (0, input);
        const auto image = renderImage (arguments);
        ASSERT_TRUE (image.isValid());

        const auto full = fullHeight (image);
        const auto level = 20.0 * std::log10 (4.234247 * 0.25);
        const auto expected = std::min (1.0, (level - c.rangeMin) / (c.rangeMax - c.rangeMin)) * full;
        const auto pixelsPerDb = full / (c.rangeMax - c.rangeMin);
        EXPECT_NEAR (barHeights (image)[a4Meter], expected, pixelsPerDb);
    }
}

TEST_F (DisplayRender, SettingsTheEditorShowsDifferentlyAreNoted)
{
    // The parameters keep two decimals, so the display shows the range they hold; the bars'
    // smoothing coefficients stay below 1, so that they never fully settle.
    struct Case
    {
        juce::StringArray options;
        const char* note;
    };
    const Case cases[] = {
        { { "--range", "-50.004", "20" }, "note: the editor shows the range -50 to 20 dB for --range -50.004 20" },
        { { "--smoothing", "0.994", "1" }, "note: the editor smooths with 0.99 and 0.999999 for --smoothing 0.994 1" },
        { { "--smoothing", "1", "1" }, "after 200000 display ticks (50 minutes), not fully risen" },
    };
    const auto input = twoTones (440.0, 440.0, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ input, "-o", folder.getChildFile ("noted.png").getFullPathName() });
        const auto result = render (arguments);
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.note)) << result.output;
    }
}

TEST_F (DisplayRender, AtChoosesTheMomentShown)
{
    // The tone sounds for the first second only.
    auto buffer = silence (rate, 3.0);

    for (int channel = 0; channel < 2; ++channel)
        TestSignal::addTone (buffer, channel, rate, 440.0, 0.25, 0, (int) rate);

    const auto input = write (buffer, rate, "short.wav").getFullPathName();

    const auto during = renderImage ({ input, "--at", "0.9" }, "during.png");
    ASSERT_TRUE (during.isValid());
    EXPECT_EQ (tallestBar (during), a4Meter);
    EXPECT_GT (barHeights (during)[a4Meter], fullHeight (during) / 2);

    const auto after = renderImage ({ input }, "after.png");
    ASSERT_TRUE (after.isValid());
    const auto heights = barHeights (after);
    EXPECT_LT (*std::max_element (heights.begin(), heights.end()), fullHeight (after) / 10);
}

TEST_F (DisplayRender, SameInputGivesIdenticalPictures)
{
    const auto input = twoTones (440.0, e5);
    const juce::StringArray options { input, "--channel", "mid", "--range", "-60", "0" };
    ASSERT_TRUE (renderImage (options, "first.png").isValid());
    ASSERT_TRUE (renderImage (options, "second.png").isValid());

    juce::MemoryBlock first, second;
    ASSERT_TRUE (folder.getChildFile ("first.png").loadFileAsData (first));
    ASSERT_TRUE (folder.getChildFile ("second.png").loadFileAsData (second));
    EXPECT_TRUE (first == second);
}

namespace
{
/** The lines of the program's output that are not its own remarks: what it prints as results. */
juce::StringArray resultLines (const juce::String& output)
{
    juce::StringArray lines;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.isNotEmpty() && ! line.startsWith ("tessiview-render: "))
            lines.add (line);

    return lines;
}

/** The top-right corner of a 1100 x 600 picture, where the readout's box lies. */
const juce::Rectangle<int> readoutCorner { 700, 36, 400, 60 };
// The top-left corner of the bars, where the freeze's badge shows.
const juce::Rectangle<int> freezeBadgeCorner { 66, 36, 120, 50 };

bool sameOutside (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (! area.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

bool sameFiles (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock first, second;
    return a.loadFileAsData (first) && b.loadFileAsData (second) && first == second;
}
} // namespace

class DisplayToggleRender : public DisplayRender
{
protected:
    /** A4 for the first second, then E5 for `eSeconds` (none: silence to the end of `seconds`). */
    juce::String noteThenNote (double seconds, double eSeconds)
    {
        auto buffer = silence (rate, seconds);

        for (int channel = 0; channel < 2; ++channel)
        {
            TestSignal::addTone (buffer, channel, rate, 440.0, 0.25, 0, (int) rate);
            TestSignal::addTone (buffer, channel, rate, e5, 0.25, (int) rate, (int) (rate * eSeconds));
        }

        return write (buffer, rate, "notes.wav").getFullPathName();
    }
};

TEST_F (DisplayToggleRender, ReadoutShowsAndPrintsTheStrongestPitchOfTheMomentShown)
{
    const auto input = noteThenNote (2.0, 1.0);
    // +0.495 dB: a sine of amplitude 0.25 on a bin's centre (see above); the bar shows it.
    const auto level = 20.0 * std::log10 (4.234247 * 0.25);

    const struct Case
    {
        juce::StringArray options;
        const char* note;
        double hz;
    } cases[] = {
        { { "--at", "0.9" }, "A4", 440.0 },
        { {}, "E5", e5 },
        { { "--freeze-at", "0.9" }, "A4", 440.0 },
        { { "--freeze-at", "0.9", "--at", "1.8" }, "A4", 440.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ input, "--readout", "-o", folder.getChildFile ("readout.png").getFullPathName() });
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // "A4 +0.0 cents 440.00 Hz 0.5 dB"
        const auto lines = resultLines (result.output);
        ASSERT_EQ (lines.size(), 1) << result.output;
        auto words = juce::StringArray::fromTokens (lines[0], " ", "");
        ASSERT_EQ (words.size(), 7) << lines[0];
        EXPECT_EQ (words[0], c.note);
        EXPECT_TRUE (words[1].startsWithChar ('+') || words[1].startsWithChar ('-')) << lines[0];
        EXPECT_NEAR (words[1].getDoubleValue(), 0.0, 1.0) << lines[0];
        EXPECT_EQ (words[2], "cents");
        EXPECT_NEAR (words[3].getDoubleValue(), c.hz, c.hz * 0.0006) << lines[0];
        EXPECT_EQ (words[4], "Hz");
        EXPECT_NEAR (words[5].getDoubleValue(), level, 1.0) << lines[0];
        EXPECT_EQ (words[6], "dB");
    }

    // In the picture only the top-right corner differs from the one without the readout.
    const auto with = renderImage ({ input, "--at", "0.9", "--readout" }, "with.png");
    const auto without = renderImage ({ input, "--at", "0.9" }, "without.png");
    ASSERT_TRUE (with.isValid() && without.isValid());
    EXPECT_TRUE (sameOutside (with, without, readoutCorner));
    EXPECT_FALSE (sameOutside (with, without, {}));
}

TEST_F (DisplayToggleRender, ReadoutOfSilenceIsANoteAndNoLine)
{
    const auto input = write (silence (rate, 0.5), rate, "silence.wav").getFullPathName();
    const auto result = render ({ input, "--readout", "-o", folder.getChildFile ("silence.png").getFullPathName() });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (resultLines (result.output).isEmpty()) << result.output;
    EXPECT_TRUE (result.output.contains ("note: the pitch readout shows nothing")) << result.output;
}

TEST_F (DisplayToggleRender, FreezeAtShowsTheDisplayOfThatMomentWhileTheFilePlaysOn)
{
    const auto input = noteThenNote (2.0, 1.0);
    const auto at = renderImage ({ input, "--at", "0.9" }, "at.png");
    const auto frozen = renderImage ({ input, "--freeze-at", "0.9" }, "frozen.png");
    ASSERT_TRUE (at.isValid() && frozen.isValid());
    EXPECT_EQ (tallestBar (frozen), a4Meter);
    EXPECT_EQ (barHeights (frozen)[e5Meter], 0) << "E5 sounds only after the freeze";
    // The display of that moment, with the freeze's badge in its corner.
    EXPECT_TRUE (sameOutside (at, frozen, freezeBadgeCorner));
    EXPECT_FALSE (sameOutside (at, frozen, {}));

    // --note-names changes nothing in the picture, and says so.
    const auto png = folder.getChildFile ("names.png");
    const auto result = render ({ input, "--freeze-at", "0.9", "--note-names", "-o", png.getFullPathName() });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains ("note: --note-names changes nothing in the picture")) << result.output;
    EXPECT_TRUE (sameFiles (folder.getChildFile ("frozen.png"), png));
}

TEST_F (DisplayToggleRender, PeakHoldLeavesALineAboveTheBarAfterTheToneStops)
{
    // A4 for a second, then 1.5 s of silence: the bar is down, its peak line still held.
    const auto input = noteThenNote (2.5, 0.0);
    const auto held = renderImage ({ input, "--peak-hold" }, "held.png");
    const auto plain = renderImage ({ input }, "plain.png");
    ASSERT_TRUE (held.isValid() && plain.isValid());

    const auto bar = barsFor (held.getWidth(), held.getHeight())[(size_t) a4Meter];
    // The bar's first column: its last holds the riser to the next bar's line.
    const auto x = bar.left;
    const auto level = 20.0 * std::log10 (4.234247 * 0.25);
    const auto lineRow = bar.bottom + 1 - (int) std::lround ((level + 50.0) / 60.0 * bar.fullHeight);
    const auto colour = juce::Colour ((float) a4Meter / (float) meterCount, 0.98f, 0.725f, (juce::uint8) 255);

    EXPECT_LT (barHeights (held)[a4Meter], bar.fullHeight / 10);

    // Around the row of the tone's level: a line two pixels high in the bar's hue, brighter than
    // the bar, where the picture without peak hold has none.
    auto lineRows = 0;

    for (int y = lineRow - 3; y <= lineRow + 3; ++y)
    {
        const auto pixel = held.getPixelAt (x, y);

        if (pixel.getBrightness() > colour.getBrightness() + 0.1f && std::abs (pixel.getHue() - colour.getHue()) < 0.02f)
        {
            ++lineRows;
            EXPECT_NE (plain.getPixelAt (x, y), pixel) << y;
        }
    }

    EXPECT_EQ (lineRows, 2) << "around row " << lineRow;
}

TEST_F (DisplayToggleRender, TiltLowersTheBarsBelow1KilohertzAndLeavesTheReadoutsLevel)
{
    // A4 at 440 Hz lies 1.18 octaves below the pivot.
    const auto input = noteThenNote (2.0, 0.0);
    const auto octavesBelow = std::log2 (1000.0 / 440.0);
    const auto plain = renderImage ({ input, "--at", "0.9" }, "untilted.png");
    ASSERT_TRUE (plain.isValid());
    const auto fullHeight = barsFor (plain.getWidth(), plain.getHeight())[(size_t) a4Meter].fullHeight;
    const auto plainHeight = barHeights (plain)[a4Meter];
    juce::String plainLevel;

    for (const auto* tilt : { "0", "3", "4.5", "6" })
    {
        SCOPED_TRACE (tilt);
        const auto png = folder.getChildFile ("tilt.png");
        const auto result = render ({ input, "--at", "0.9", "--readout", "--tilt", tilt, "-o", png.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());

        const auto drop = juce::String (tilt).getDoubleValue() * octavesBelow / 60.0 * fullHeight;
        EXPECT_NEAR (barHeights (image)[a4Meter], plainHeight - drop, 1.5);

        const auto words = juce::StringArray::fromTokens (resultLines (result.output)[0], " ", "");
        ASSERT_EQ (words.size(), 7) << result.output;

        if (plainLevel.isEmpty())
            plainLevel = words[5];

        EXPECT_EQ (words[5], plainLevel) << "the readout keeps the tone's own level";
    }
}

TEST_F (DisplayToggleRender, DbfsPutsTheLevelsRelativeToFullScale)
{
    // A4 at amplitude 0.25, about -12 dBFS: +0.5 dB in the analyser's own scale.
    const auto input = noteThenNote (2.0, 0.0);
    const auto dbfs = 20.0 * std::log10 (0.25);

    const struct Case
    {
        juce::StringArray options;
        double level;
    } cases[] = {
        { {}, dbfs + fullScaleSineDecibels },
        { { "--dbfs" }, dbfs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ input, "--at", "0.9", "--readout", "-o", folder.getChildFile ("dbfs.png").getFullPathName() });
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto lines = resultLines (result.output);
        ASSERT_EQ (lines.size(), 1) << result.output;
        const auto words = juce::StringArray::fromTokens (lines[0], " ", "");
        ASSERT_EQ (words.size(), 7) << lines[0];
        EXPECT_NEAR (words[5].getDoubleValue(), c.level, 0.1) << lines[0];
    }
}

TEST_F (DisplayToggleRender, CursorAndFrequencyAxisDrawWhereTheyBelongAndTheCursorPrintsItsLines)
{
    const auto input = noteThenNote (2.0, 0.0);
    const auto plain = renderImage ({ input, "--at", "0.9" }, "plain.png");
    ASSERT_TRUE (plain.isValid());
    const auto& a4 = barsFor (plain.getWidth(), plain.getHeight())[(size_t) a4Meter];
    const auto overA4 = juce::Point<int> (a4.left + a4.width / 2, 300);
    const auto pointAt = [] (juce::Point<int> p) { return juce::String (p.x) + "," + juce::String (p.y); };
    // Where the bars end with the axis under them: its labels lie in the rows between there and
    // the octave boxes, which stand under the plain bars' bottom.
    const auto belowBars = juce::Rectangle<int>::leftTopRightBottom (66, a4.bottom - 12, 1100, a4.bottom + 1);

    const struct Case
    {
        const char* what;
        juce::StringArray options;
        juce::StringArray printed;
        bool axis;
        bool cursorBox;
    } cases[] = {
        { "the cursor over A4", { "--cursor", pointAt (overA4) }, { "A4 +0 cents, 440 Hz", "Level 0.5 dB" }, false, true },
        { "the cursor over the dB labels", { "--cursor", "10,300" }, {}, false, false },
        { "the axis", { "--frequency-axis" }, {}, true, false },
        { "both", { "--frequency-axis", "--cursor", pointAt (overA4) }, { "A4 +0 cents, 440 Hz", "Level 0.5 dB" }, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto png = folder.getChildFile ("overlay.png");
        auto arguments = juce::StringArray { input, "--at", "0.9", "-o", png.getFullPathName() };
        arguments.addArray (c.options);
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_EQ (resultLines (result.output), c.printed) << result.output;
        EXPECT_EQ (result.output.contains ("the cursor readout shows nothing"), c.options.contains ("--cursor") && ! c.cursorBox) << result.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());

        // The box: white text above and right of the pointer, where the plain picture has none.
        auto boxText = 0;

        for (int y = overA4.y - 80; y < overA4.y; ++y)
            for (int x = overA4.x; x < overA4.x + 250; ++x)
                boxText += image.getPixelAt (x, y).getBrightness() > 0.9f && plain.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

        EXPECT_EQ (boxText > 100, c.cursorBox) << boxText;

        // The axis: white labels under the bars.
        auto labels = 0;

        for (int y = belowBars.getY(); y < belowBars.getBottom(); ++y)
            for (int x = belowBars.getX(); x < belowBars.getRight(); ++x)
                labels += image.getPixelAt (x, y).getBrightness() > 0.9f && plain.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

        EXPECT_EQ (labels > 80, c.axis) << labels;

        if (! c.axis && ! c.cursorBox)
        {
            EXPECT_TRUE (sameOutside (image, plain, {})) << "nothing drawn: the plain picture";
        }
    }
}

/** The rows of a --profile table after its header: frequency and level of each bin. */
std::vector<std::pair<double, double>> profileRows (const juce::String& text)
{
    std::vector<std::pair<double, double>> rows;
    const auto lines = resultLines (text);

    if (lines.isEmpty() || lines[0] != "frequency_hz\tlevel_db")
        return rows;

    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], "\t", "");
        rows.emplace_back (fields[0].getDoubleValue(), fields.size() == 2 ? fields[1].getDoubleValue() : std::nan (""));
    }

    return rows;
}

TEST_F (DisplayToggleRender, ProfileIsEachBinsMeanPowerOverTheWholeFile)
{
    // A4 at amplitude 0.25 in the right channel throughout, in the left for the first half only:
    // half the mean power there, 3 dB less.
    auto buffer = silence (rate, 4.0);
    TestSignal::addTone (buffer, 0, rate, 440.0, 0.25, 0, (int) (2.0 * rate));
    TestSignal::addTone (buffer, 1, rate, 440.0, 0.25, 0, buffer.getNumSamples());
    const auto input = write (buffer, rate, "halves.wav").getFullPathName();
    const auto steady = 20.0 * std::log10 (4.234247 * 0.25);

    const struct Case
    {
        juce::StringArray options;
        double tuning, a4Level, tolerance;
    } cases[] = {
        { {}, 440.0, steady - 3.01, 0.5 },
        { { "--channel", "right" }, 440.0, steady, 0.5 },
        { { "--channel", "right", "--dbfs" }, 440.0, steady - 12.5355, 0.5 },
        // Amplitude 0.5, then 0.25: 2.5 times the power of 0.25 on average.
        { { "--channel", "mid" }, 440.0, steady + 10.0 * std::log10 (2.5), 0.5 },
        // The tone 8 cents below the bin's centre reads lower, by less than 3 dB.
        { { "--channel", "right", "--tuning", "442" }, 442.0, steady - 1.5, 1.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.addArray ({ input, "--profile" });
        const auto result = render (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto rows = profileRows (result.output);
        ASSERT_EQ (rows.size(), 480u) << result.output;

        EXPECT_NEAR (rows[a4Meter].first, c.tuning, 0.001) << "bar order, lowest octave first";
        EXPECT_NEAR (rows[0].first, c.tuning * std::exp2 (-4.75), 0.001);

        for (size_t k = 1; k < rows.size(); ++k)
            ASSERT_GT (rows[k].first, rows[k - 1].first) << k;

        EXPECT_NEAR (rows[a4Meter].second, c.a4Level, c.tolerance);

        EXPECT_LT (rows[a4Meter + 48].second, rows[a4Meter].second - 30.0) << "an octave above, far below the tone";

        // Into a file: the same table.
        const auto tsv = folder.getChildFile ("profile.tsv");
        arguments.addArray ({ "-o", tsv.getFullPathName() });
        const auto written = render (arguments);
        ASSERT_EQ (written.exitCode, 0) << written.output;
        EXPECT_EQ (resultLines (written.output).size(), 0) << written.output;
        EXPECT_EQ (tsv.loadFileAsString(), resultLines (result.output).joinIntoString ("\n") + "\n");
    }
}

TEST_F (DisplayToggleRender, ReferenceTableIsDrawnAsALineAtItsLevelsInThePicturesScale)
{
    const auto input = write (silence (rate, 1.0), rate, "silence.wav").getFullPathName();
    const auto plain = renderImage ({ input }, "plain.png");
    ASSERT_TRUE (plain.isValid());
    const auto bars = barsFor (plain.getWidth(), plain.getHeight());

    // Flat at -20 dB, with A4 at -5 dB, in the picture's default range of -50 to 10 dB.
    juce::String table ("frequency_hz\tlevel_db\n");

    for (int k = 0; k < meterCount; ++k)
        table << juce::String (440.0 * std::exp2 ((k - a4Meter) / 48.0), 3) << "\t" << (k == a4Meter ? "-5" : "-20") << "\n";

    const auto tableFile = folder.getChildFile ("reference.tsv");
    ASSERT_TRUE (tableFile.replaceWithText (table));

    for (const auto& options : { juce::StringArray {}, juce::StringArray { "--dbfs" }, juce::StringArray { "--tilt", "3" } })
    {
        SCOPED_TRACE (options.joinIntoString (" "));
        auto arguments = options;
        arguments.addArray ({ input, "--reference", tableFile.getFullPathName() });
        const auto withReference = renderImage (arguments, "reference.png");
        auto plainArguments = options;
        plainArguments.add (input);
        const auto without = renderImage (plainArguments, "without.png");
        ASSERT_TRUE (withReference.isValid() && without.isValid());

        for (const auto k : { 100, a4Meter, 300 })
        {
            const auto& bar = bars[(size_t) k];
            const auto tilt = options.contains ("3") ? 3.0 * std::log2 (440.0 * std::exp2 ((k - a4Meter) / 48.0) / 1000.0) : 0.0;
            const auto level = (k == a4Meter ? -5.0 : -20.0) + tilt;
            const auto lineRow = bar.bottom + 1 - (int) std::lround ((level + 50.0) / 60.0 * bar.fullHeight);
            std::vector<int> rows;

            for (int y = bar.bottom - bar.fullHeight; y <= bar.bottom; ++y)
                if (withReference.getPixelAt (bar.left, y) != without.getPixelAt (bar.left, y))
                    rows.push_back (y);

            ASSERT_EQ (rows.size(), 2u) << "bar " << k;
            EXPECT_NEAR ((rows[0] + rows[1]) / 2.0, lineRow - 0.5, 1.0) << "bar " << k;
        }
    }
}

TEST_F (DisplayToggleRender, TracesShowTheMaximumAndTheAveragesOfTheFileAsAHostPlaysIt)
{
    // A4 for a second, then a second of silence: the bar is down at the end.
    const auto input = noteThenNote (2.0, 0.0);
    const auto plain = renderImage ({ input }, "plain.png");
    ASSERT_TRUE (plain.isValid());
    const auto bar = barsFor (plain.getWidth(), plain.getHeight())[(size_t) a4Meter];
    const auto steady = 20.0 * std::log10 (4.234247 * 0.25);

    const struct Case
    {
        juce::StringArray options;
        double level;
    } cases[] = {
        { { "--maximum" }, steady },
        // Half of the file's time at the tone's power: 3 dB below it.
        { { "--average", "start" }, steady - 3.01 },
        // A second after the tone, an average over 1 s keeps 1/e of its power: 4.3 dB below it.
        { { "--average", "1" }, steady - 4.34 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.add (input);
        const auto image = renderImage (arguments, "traces.png");
        ASSERT_TRUE (image.isValid());
        EXPECT_LT (barHeights (image)[a4Meter], bar.fullHeight / 10);

        // The line's two rows in the bar's first column above what is left of the bar, where the
        // plain picture has none.
        std::vector<int> rows;

        for (int y = bar.bottom - bar.fullHeight; y < bar.bottom - barHeights (image)[a4Meter] - 1; ++y)
            if (image.getPixelAt (bar.left, y) != plain.getPixelAt (bar.left, y))
                rows.push_back (y);

        ASSERT_EQ (rows.size(), 2u);
        const auto row = (rows[0] + rows[1]) / 2.0;
        const auto lineLevel = (bar.bottom + 0.5 - row) / bar.fullHeight * 60.0 - 50.0;
        EXPECT_NEAR (lineLevel, c.level, 1.0) << "rows " << rows[0] << ", " << rows[1];
    }
}

TEST_F (DisplayToggleRender, SpectrogramViewShowsTheNotesColumnsNewestAtTheRight)
{
    // A4 for the first second, E5 for the second; the picture at the end of the file.
    const auto input = noteThenNote (2.0, 1.0);
    const auto image = renderImage ({ input, "--view", "spectrogram" }, "spectrogram-view.png");
    ASSERT_TRUE (image.isValid());

    const auto bars = barsFor (image.getWidth(), image.getHeight());
    const auto bottom = bars.front().bottom;
    const auto height = bars.front().fullHeight;
    const auto right = bars.back().left + bars.back().width - 1;
    const auto brightness = [&] (int k, int ticksAgo)
    {
        return image.getPixelAt (right - ticksAgo, bottom - static_cast<int> ((k + 0.5) * height / meterCount)).getBrightness();
    };

    const struct Case
    {
        int ticksAgo;
        bool a4, e5;
    } cases[] = {
        { 20, false, true },   // 0.3 s before the end: E5
        { 100, true, false },  // 1.5 s before: A4
        { 200, false, false }, // before the file began
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (brightness (a4Meter, c.ticksAgo) > 0.5f, c.a4) << c.ticksAgo << " ticks ago: " << brightness (a4Meter, c.ticksAgo);
        EXPECT_EQ (brightness (e5Meter, c.ticksAgo) > 0.5f, c.e5) << c.ticksAgo << " ticks ago: " << brightness (e5Meter, c.ticksAgo);
    }

    // The bars are the default view.
    ASSERT_TRUE (renderImage ({ input, "--at", "0.9" }, "default-view.png").isValid());
    ASSERT_TRUE (renderImage ({ input, "--at", "0.9", "--view", "bars" }, "bars-view.png").isValid());
    EXPECT_TRUE (sameFiles (folder.getChildFile ("default-view.png"), folder.getChildFile ("bars-view.png")));
}
