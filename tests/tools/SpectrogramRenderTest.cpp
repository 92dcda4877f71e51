/*
 * Measures the pixels of the render tool's spectrogram pictures. A test synthesises a signal,
 * writes it to an audio file, renders that file with --spectrogram and looks at where the picture
 * is bright. The helpers turn pixels back into rows and columns through the layout constants of
 * SpectrogramRenderer, so the tests can reason in bins and hops. A row is one bin, 48 to the
 * octave and counted from the lowest pitch. Expected positions are worked out from the signal's
 * frequency and timing, not taken from stored reference pictures.
 */
#include "RenderToolFixture.h"

#include "display/SpectrogramColours.h"
#include "tools/SpectrogramRenderer.h"

#include <algorithm>
#include <numeric>

namespace
{
// Row 228. Four bins make a semitone, so bin 36 is nine semitones above the octave's C.
constexpr int a4Row = 48 * 4 + 36; // display octave 4 (processor octave 5), bin 36: 440 Hz
// Row 256, which is 28 rows above a4Row: seven semitones of four bins.
constexpr int e5Row = 48 * 5 + 16; // processor octave 4, bin 16: 659.255 Hz

using Layout = SpectrogramRenderer;

// Width of the spectrogram alone. The colour scale stands to the right of the last column, so it
// goes with the right margin.
int columnCount (const juce::Image& image)
{
    return image.getWidth() - Layout::leftMargin - Layout::rightMargin;
}

// Sum of the three colour channels, from 0 for black to 765 for white. Column and row count from 0
// inside the spectrogram, not from the image's edge.
int brightness (const juce::Image& image, int column, int row)
{
    const auto pixel = image.getPixelAt (Layout::leftMargin + column, Layout::rowToY (row));
    return pixel.getRed() + pixel.getGreen() + pixel.getBlue();
}

/** The row with the highest brightness summed over the columns from firstColumn to the end. */
int brightestRow (const juce::Image& image, int firstColumn)
{
    // One sum per row. Adding over time lets a steady tone outweigh a brief bright spot elsewhere.
    std::vector<long> sums (Layout::rowCount, 0);

    for (int row = 0; row < Layout::rowCount; ++row)
        for (int column = firstColumn; column < columnCount (image); ++column)
            sums[(size_t) row] += brightness (image, column, row);

    // max_element gives the first of equal sums, so a tie goes to the lowest row and a wholly
    // black picture yields 0.
    return (int) std::distance (sums.begin(), std::max_element (sums.begin(), sums.end()));
}

int brightestRowOfColumn (const juce::Image& image, int column)
{
    // Row 0 is the first candidate and is replaced just by a strictly brighter row, so a black
    // column also yields a valid row, 0.
    auto best = 0;

    for (int row = 1; row < Layout::rowCount; ++row)
        if (brightness (image, column, row) > brightness (image, column, best))
            best = row;

    return best;
}

int columnAt (double seconds, double sampleRate, int hop)
{
    // The cast drops the fraction and so picks the column that contains the moment: 0.5 s at 44100
    // Hz with a hop of 512 is 43.07, column 43.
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
    // At 96000 Hz a column takes 1024 input samples, so it lasts exactly as long as one of 512
    // samples at 48000 Hz.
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
        // Rounded up, since a last partial hop still gets a column: 88200 samples are 172.27 hops,
        // so 173 columns.
        EXPECT_EQ (columnCount (image), (samples + c.hop - 1) / c.hop);
        EXPECT_EQ (image.getHeight(), Layout::topMargin + Layout::rowCount + Layout::bottomMargin);
        // Columns before 0.5 s are left out, which keeps the tone's onset out of the sums.
        EXPECT_EQ (brightestRow (image, columnAt (0.5, c.rate, c.hop)), a4Row);
    }
}

TEST_F (SpectrogramRender, Mp3AndDoubleFloatWavFilesHoldTheirToneAndLength)
{
    const auto rate = 44100.0;
    const auto seconds = 2.0;
    const auto frames = (int) (rate * seconds);
    const auto wav = write (tone (rate, seconds, 440.0, 0.25), rate, "tone.wav");
    // Linear ramps of 10 ms (441 samples) at both ends, 0 at the first and last frame and 1
    // between the ramps. A tone that starts or stops abruptly spreads its energy over many rows.
    const auto fade = [&] (int i) { return std::min (1.0, std::min (i, frames - 1 - i) / (0.01 * rate)); };
    const juce::File inputs[] = {
        encodeMp3 (wav, "tone.mp3"),
        writeFloatWav ("tone64.wav", rate, 64, frames, [&] (int i)
                       { return 0.25 * fade (i) * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate); }),
    };

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName());
        const auto image = renderImage ({ input.getFullPathName(), "--spectrogram" });
        ASSERT_TRUE (image.isValid());

        // The decoder leaves out the encoder's delay and padding: the length is the file's.
        EXPECT_EQ (columnCount (image), (frames + 511) / 512);
        EXPECT_EQ (brightestRow (image, columnAt (0.5, rate, 512)), a4Row);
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

    // Steps of 0.5 are exact in binary, so 7.5 is included and thirteen columns are read.
    for (double t = 1.5; t <= 7.5; t += 0.5)
        rows.push_back (brightestRowOfColumn (image, columnAt (t, rate, 512)));

    // Equal neighbours count as sorted, so a flat line would pass here; the check of the total
    // rise rules that out.
    EXPECT_TRUE (std::is_sorted (rows.begin(), rows.end()))
        << ::testing::PrintToString (rows);
    // Six seconds at half an octave a second are 144 rows. A shortfall of up to 12 rows, a quarter
    // of an octave, is accepted.
    EXPECT_GE (rows.back() - rows.front(), 3 * 48 - 12) << "three octaves between 1.5 s and 7.5 s";
}

TEST_F (SpectrogramRender, SameInputGivesIdenticalBytes)
{
    const auto rate = 48000.0;
    auto signal = tone (rate, 1.5, 440.0, 0.25);
    // The sweep goes to channel 1 alone, so the two channels differ and the mid signal has to
    // combine them.
    TestSignal::addSweep (signal, 1, rate, 55.0, 7040.0, 0.25, 0, signal.getNumSamples());
    const auto input = write (signal, rate, "mixed.wav").getFullPathName();

    const juce::StringArray options { input, "--spectrogram", "--channel", "mid" };
    // Two separate runs with the same options. Each has its own output name so that both files are
    // there to compare.
    ASSERT_TRUE (renderImage (options, "first.png").isValid());
    ASSERT_TRUE (renderImage (options, "second.png").isValid());

    juce::MemoryBlock first, second;
    ASSERT_TRUE (folder.getChildFile ("first.png").loadFileAsData (first));
    ASSERT_TRUE (folder.getChildFile ("second.png").loadFileAsData (second));
    // Two empty files would compare equal, so the first must hold something.
    EXPECT_GT (first.getSize(), 0u);
    EXPECT_TRUE (first == second);
}

TEST_F (SpectrogramRender, ChannelChoosesTheAnalysedSignal)
{
    // 440 Hz on the left, 659.255 Hz (E5) on the right.
    const auto rate = 44100.0;
    auto stereo = silence (rate, 2.0);
    TestSignal::addTone (stereo, 0, rate, 440.0, 0.25, 0, stereo.getNumSamples());
    // Seven equal-tempered semitones above 440 Hz, which is the pitch of e5Row.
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

    // Takes the brightest pixel of each column, so one colour channel above 0 anywhere in the
    // spectrogram raises the maximum above 0.
    for (int column = 0; column < columnCount (side); ++column)
        brightest = std::max (brightest, brightness (side, column, brightestRowOfColumn (side, column)));

    EXPECT_EQ (brightest, 0);
}

TEST_F (SpectrogramRender, TuningMovesTheBinsWithTheConcertPitch)
{
    // 466.164 Hz is A4 for a concert pitch of 466.164 Hz, and four bins above A4 at 440 Hz.
    const auto rate = 44100.0;
    const auto input = write (tone (rate, 2.0, 466.164, 0.25), rate, "bflat.wav").getFullPathName();

    // Both pictures come from one file, so the concert pitch is the sole difference between them.
    const auto tuned = renderImage ({ input, "--spectrogram", "--tuning", "466.164" }, "tuned.png");
    const auto standard = renderImage ({ input, "--spectrogram" }, "standard.png");
    ASSERT_TRUE (tuned.isValid() && standard.isValid());
    EXPECT_EQ (brightestRow (tuned, columnAt (0.5, rate, 512)), a4Row);
    EXPECT_EQ (brightestRow (standard, columnAt (0.5, rate, 512)), a4Row + 4);
}

TEST_F (SpectrogramRender, OddRatesAreResampledSoTheToneLandsOnItsBin)
{
    for (const auto rate : { 8000.0, 16000.0, 22050.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        const auto input = write (tone (rate, 2.0, 440.0, 0.25), rate, "tone.wav").getFullPathName();
        const auto png = folder.getChildFile ("out.png");
        // Calls render directly, because the exit code and the printed text are checked as well as
        // the picture.
        const auto result = render ({ input, "--spectrogram", "-o", png.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_FALSE (result.output.contains ("warning:")) << result.output;
        EXPECT_TRUE (result.output.contains ("resampled")) << result.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        // Columns count samples after resampling to 44100 Hz, so the file's own rate must not be
        // used here.
        EXPECT_EQ (brightestRow (image, columnAt (0.5, 44100.0, 512)), a4Row);
        // Two seconds are 172.27 hops, so 172 or 173 columns pass.
        EXPECT_NEAR (columnCount (image), 2.0 * 44100.0 / 512.0, 1.0) << "the time axis keeps the file's duration";
    }
}

namespace
{
/** The level (0 to 1) of a pixel coloured by the spectrogram's scale. */
double levelOf (juce::Colour pixel)
{
    // Inverts the colour scale by search: tries 1001 evenly spaced levels and keeps the one whose
    // colour is nearest, by the sum of the channel differences.
    auto best = 0.0, bestDistance = 1.0e9;

    for (int i = 0; i <= 1000; ++i)
    {
        const auto colour = spectrogramColour (i / 1000.0);
        // The channel values widen to int before the subtraction, so a negative difference reaches
        // std::abs intact.
        const auto distance = std::abs (colour.getRed() - pixel.getRed()) + std::abs (colour.getGreen() - pixel.getGreen())
                              + std::abs (colour.getBlue() - pixel.getBlue());

        // Only a strictly nearer colour replaces the best, so among levels that share a colour the
        // lowest wins.
        if (distance < bestDistance)
            std::tie (best, bestDistance) = std::make_pair (i / 1000.0, (double) distance);
    }

    return best;
}
} // namespace

TEST_F (SpectrogramRender, EveryOctavesFramesAreCentredOnTheirColumns)
{
    // A tone at every octave's A from 4 s to 16 s; the lowest octave's frame lasts 6 s.
    const auto rate = 44100.0;
    auto signal = silence (rate, 20.0);

    // All ten tones sound at once. At an amplitude of 0.05 each they add up to 0.5 at most, which
    // stays below full scale.
    for (int displayOctave = 0; displayOctave < 10; ++displayOctave)
        for (int channel = 0; channel < 2; ++channel)
            TestSignal::addTone (signal, channel, rate, 27.5 * std::pow (2.0, displayOctave), 0.05, (int) (4.0 * rate), (int) (12.0 * rate));

    // A fixed range lets a level be turned back into decibels: 0 is -100 dB, 1 is 20 dB, and one
    // step of levelOf is 0.12 dB.
    constexpr double rangeMin = -100.0, rangeMax = 20.0;
    const auto image = renderImage ({ write (signal, rate, "bursts.wav").getFullPathName(), "--spectrogram", "--range", "-100", "20" });
    ASSERT_TRUE (image.isValid());
    // Column k spans hops k to k + 1, so its centre lies half a hop in: 861.33 - 0.5 = 860.83.
    const auto burstMiddle = 10.0 * rate / 512.0 - 0.5; // the column whose centre is at 10 s

    for (int displayOctave = 0; displayOctave < 10; ++displayOctave)
    {
        SCOPED_TRACE (displayOctave);
        const auto row = 48 * displayOctave + 36;
        std::vector<double> decibels;

        for (int column = 0; column < columnCount (image); ++column)
            decibels.push_back (rangeMin + (rangeMax - rangeMin) * levelOf (image.getPixelAt (Layout::leftMargin + column, Layout::rowToY (row))));

        // Half the plateau's amplitude: 6 dB below it.
        const auto halfLevel = decibels[(size_t) juce::roundToInt (burstMiddle)] - 6.02;
        const auto rise = std::find_if (decibels.begin(), decibels.end(), [&] (double d) { return d >= halfLevel; }) - decibels.begin();
        // One past the last loud column, since the distance to rend counts the found element too.
        const auto fall = decibels.rend() - std::find_if (decibels.rbegin(), decibels.rend(), [&] (double d) { return d >= halfLevel; });
        // The last loud column is fall - 1, so this is the midpoint of the first and the last.
        // Rise 344 and fall 1378 give 860.5, well within the tolerance. A long frame blurs both
        // edges alike and leaves the midpoint in place, while a frame set off its column's centre
        // shifts both edges the same way.
        EXPECT_NEAR ((double) (rise + fall - 1) / 2.0, burstMiddle, 2.0) << "rise " << rise << ", fall " << fall;
    }
}

TEST_F (SpectrogramRender, LongFilesAreDrawnAtMost4096ColumnsWideKeepingPeaks)
{
    // 100 s (8613 hops) of silence with a 30 ms burst of A7 at 50 s.
    const auto rate = 44100.0;
    auto signal = silence (rate, 100.0);
    TestSignal::addTone (signal, 0, rate, 3520.0, 0.25, (int) (50.0 * rate), (int) (0.03 * rate));
    const auto input = write (signal, rate, "long.wav").getFullPathName();
    const auto a7Row = 48 * 7 + 36;

    struct Case
    {
        juce::StringArray options;
        int columns;
        double burstColumn;
    };
    // Widths of 4096 and 100 merge hops, while 6000 stretches the 1723 hops of 20 s over several
    // columns each. The last case keeps one column per hop, with its start rounded down and its
    // end rounded up: 5168 - 3445 = 1723 columns, the burst near 861.
    const Case cases[] = {
        { {}, 4096, 50.0 / 100.0 * 4096 },
        { { "--width", "100" }, 100, 50.0 },
        { { "--width", "6000", "--from", "40", "--to", "60" }, 6000, 3000.0 },
        { { "--from", "40", "--to", "60" }, (int) std::ceil (60.0 * rate / 512.0) - (int) (40.0 * rate / 512.0), (50.0 - 40.0) * rate / 512.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        auto arguments = c.options;
        arguments.insert (0, input);
        arguments.add ("--spectrogram");
        const auto image = renderImage (arguments);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (columnCount (image), c.columns);

        auto loudestColumn = 0;

        for (int column = 0; column < columnCount (image); ++column)
            if (brightness (image, column, a7Row) > brightness (image, loudestColumn, a7Row))
                loudestColumn = column;

        // A stretched burst fills several columns and the first of equally bright ones is kept, so
        // the tolerance grows with the width: 1.1 columns at 100, 7 at 6000.
        EXPECT_NEAR (loudestColumn, c.burstColumn, 1.0 + c.columns / 1000.0);
        // Averaging the merged hops, instead of keeping the loudest, would dim so short a burst.
        EXPECT_GT (brightness (image, loudestColumn, a7Row), 600) << "the burst is drawn at the top of the range";
    }
}

TEST_F (SpectrogramRender, AutomaticRangeTopsAtTheLoudestBin)
{
    // A tone at -40 dBFS: nearly black in the editor's -50 to 10 dB, white at the top of auto.
    const auto rate = 44100.0;
    const auto input = write (tone (rate, 2.0, 440.0, 0.01), rate, "quiet.wav").getFullPathName();
    const auto automatic = renderImage ({ input, "--spectrogram" }, "auto.png");
    const auto fixed = renderImage ({ input, "--spectrogram", "--range", "-50", "10" }, "fixed.png");
    ASSERT_TRUE (automatic.isValid() && fixed.isValid());

    auto brightest = 0;

    for (int column = 0; column < columnCount (automatic); ++column)
        brightest = std::max (brightest, brightness (automatic, column, a4Row));

    // All three channels are full, so the loudest bin sits right at the top of the range.
    EXPECT_EQ (brightest, 3 * 255);
    // From -50 to 10 dB, a level of -40 dB is just a sixth of the way up.
    EXPECT_LT (brightness (fixed, columnAt (1.0, rate, 512), a4Row), brightest / 2);

    // The scale beside the picture runs from black at its foot to white at its head.
    const auto scaleX = Layout::leftMargin + columnCount (automatic) + Layout::scaleGap + Layout::scaleWidth / 2;
    // Exact comparison works because black and white give 0 and 1 without rounding.
    EXPECT_EQ (automatic.getPixelAt (scaleX, Layout::rowToY (0)).getBrightness(), 0.0f);
    EXPECT_EQ (automatic.getPixelAt (scaleX, Layout::rowToY (Layout::rowCount - 1)).getBrightness(), 1.0f);
}
