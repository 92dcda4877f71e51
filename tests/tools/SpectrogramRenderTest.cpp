#include "RenderToolFixture.h"

#include "tools/SpectrogramRenderer.h"

#include <algorithm>
#include <numeric>

namespace
{
constexpr int a4Row = 48 * 4 + 36; // display octave 4 (processor octave 5), bin 36: 440 Hz
constexpr int e5Row = 48 * 5 + 16; // processor octave 4, bin 16: 659.255 Hz

using Layout = SpectrogramRenderer;

int columnCount (const juce::Image& image)
{
    return image.getWidth() - Layout::leftMargin - Layout::rightMargin;
}

int brightness (const juce::Image& image, int column, int row)
{
    const auto pixel = image.getPixelAt (Layout::leftMargin + column, Layout::rowToY (row));
    return pixel.getRed() + pixel.getGreen() + pixel.getBlue();
}

/** The row with the highest brightness summed over the columns from firstColumn to the end. */
int brightestRow (const juce::Image& image, int firstColumn)
{
    std::vector<long> sums (Layout::rowCount, 0);

    for (int row = 0; row < Layout::rowCount; ++row)
        for (int column = firstColumn; column < columnCount (image); ++column)
            sums[(size_t) row] += brightness (image, column, row);

    return (int) std::distance (sums.begin(), std::max_element (sums.begin(), sums.end()));
}

int brightestRowOfColumn (const juce::Image& image, int column)
{
    auto best = 0;

    for (int row = 1; row < Layout::rowCount; ++row)
        if (brightness (image, column, row) > brightness (image, column, best))
            best = row;

    return best;
}

int columnAt (double seconds, double sampleRate, int hop)
{
    return static_cast<int> (seconds * sampleRate / hop);
}
} // namespace

class SpectrogramRender : public RenderToolFixture
{
};

TEST_F (SpectrogramRender, TonePeaksInTheA4RowInEveryFormatAndRate)
{
    struct Case
    {
        TestSignal::Format format;
        const char* name;
        double rate;
        int hop; // input samples per column: 512 at the base rate
    };
    const Case cases[] = {
        { TestSignal::Format::wav, "tone.wav", 44100.0, 512 },
        { TestSignal::Format::aiff, "tone.aiff", 48000.0, 512 },
        { TestSignal::Format::flac, "tone.flac", 96000.0, 1024 },
        { TestSignal::Format::ogg, "tone.ogg", 44100.0, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto seconds = 2.0;
        const auto input = write (tone (c.rate, seconds, 440.0, 0.25), c.rate, c.name, c.format);
        const auto image = renderImage ({ input.getFullPathName(), "--spectrogram" });
        ASSERT_TRUE (image.isValid());

        const auto samples = static_cast<int> (c.rate * seconds);
        EXPECT_EQ (columnCount (image), (samples + c.hop - 1) / c.hop);
        EXPECT_EQ (image.getHeight(), Layout::topMargin + Layout::rowCount + Layout::bottomMargin);
        EXPECT_EQ (brightestRow (image, columnAt (0.5, c.rate, c.hop)), a4Row);
    }
}

TEST_F (SpectrogramRender, SweepsBrightestRowRisesWithTime)
{
    const auto rate = 44100.0;
    auto sweep = silence (rate, 8.0);

    for (int channel = 0; channel < 2; ++channel)
        TestSignal::addSweep (sweep, channel, rate, 110.0, 1760.0, 0.25, 0, sweep.getNumSamples());

    const auto image = renderImage ({ write (sweep, rate, "sweep.wav").getFullPathName(), "--spectrogram" });
    ASSERT_TRUE (image.isValid());

    // Half an octave per second: 24 rows between the samples taken every half second.
    std::vector<int> rows;

    for (double t = 1.5; t <= 7.5; t += 0.5)
        rows.push_back (brightestRowOfColumn (image, columnAt (t, rate, 512)));

    EXPECT_TRUE (std::is_sorted (rows.begin(), rows.end()))
        << ::testing::PrintToString (rows);
    EXPECT_GE (rows.back() - rows.front(), 3 * 48 - 12) << "three octaves between 1.5 s and 7.5 s";
}

TEST_F (SpectrogramRender, SameInputGivesIdenticalBytes)
{
    const auto rate = 48000.0;
    auto signal = tone (rate, 1.5, 440.0, 0.25);
    TestSignal::addSweep (signal, 1, rate, 55.0, 7040.0, 0.25, 0, signal.getNumSamples());
    const auto input = write (signal, rate, "mixed.wav").getFullPathName();

    const juce::StringArray options { input, "--spectrogram", "--channel", "mid" };
    ASSERT_TRUE (renderImage (options, "first.png").isValid());
    ASSERT_TRUE (renderImage (options, "second.png").isValid());

    juce::MemoryBlock first, second;
    ASSERT_TRUE (folder.getChildFile ("first.png").loadFileAsData (first));
    ASSERT_TRUE (folder.getChildFile ("second.png").loadFileAsData (second));
    EXPECT_GT (first.getSize(), 0u);
    EXPECT_TRUE (first == second);
}

TEST_F (SpectrogramRender, ChannelChoosesTheAnalysedSignal)
{
    // 440 Hz on the left, 659.255 Hz (E5) on the right.
    const auto rate = 44100.0;
    auto stereo = silence (rate, 2.0);
    TestSignal::addTone (stereo, 0, rate, 440.0, 0.25, 0, stereo.getNumSamples());
    TestSignal::addTone (stereo, 1, rate, 440.0 * std::pow (2.0, 7.0 / 12.0), 0.25, 0, stereo.getNumSamples());
    const auto input = write (stereo, rate, "stereo.wav").getFullPathName();

    struct Case
    {
        const char* channel;
        int expectedRow;
    };
    const Case cases[] = { { "left", a4Row }, { "right", e5Row } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        const auto image = renderImage ({ input, "--spectrogram", "--channel", c.channel });
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (brightestRow (image, columnAt (0.5, rate, 512)), c.expectedRow);
    }

    // Identical channels cancel in the side signal: every pixel is the colour of the floor.
    const auto same = write (tone (rate, 1.0, 440.0, 0.25), rate, "same.wav").getFullPathName();
    const auto side = renderImage ({ same, "--spectrogram", "--channel", "side" });
    ASSERT_TRUE (side.isValid());
    auto brightest = 0;

    for (int column = 0; column < columnCount (side); ++column)
        brightest = std::max (brightest, brightness (side, column, brightestRowOfColumn (side, column)));

    EXPECT_EQ (brightest, 0);
}

TEST_F (SpectrogramRender, TuningMovesTheBinsWithTheConcertPitch)
{
    // 466.164 Hz is A4 for a concert pitch of 466.164 Hz, and four bins above A4 at 440 Hz.
    const auto rate = 44100.0;
    const auto input = write (tone (rate, 2.0, 466.164, 0.25), rate, "bflat.wav").getFullPathName();

    const auto tuned = renderImage ({ input, "--spectrogram", "--tuning", "466.164" }, "tuned.png");
    const auto standard = renderImage ({ input, "--spectrogram" }, "standard.png");
    ASSERT_TRUE (tuned.isValid() && standard.isValid());
    EXPECT_EQ (brightestRow (tuned, columnAt (0.5, rate, 512)), a4Row);
    EXPECT_EQ (brightestRow (standard, columnAt (0.5, rate, 512)), a4Row + 4);
}
