#include "tools/SpectrogramRenderer.h"

#include "tools/AnalysisRate.h"
#include "tools/OctaveFrameTiming.h"

#include "cqt/ConstantQTransform.h"
#include "display/MagnitudeMeter.h"
#include "display/SpectrogramColours.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;
constexpr float labelFontHeight = 13.0f;
constexpr int tickLength = 4;
constexpr double shortestTickSpacing = 70.0;  // pixels between time labels
constexpr double shortestLevelSpacing = 30.0; // pixels between dB labels

using Engine = Cqt::ConstantQTransform<binsPerOctave, octaveCount>;

constexpr int noteA = 36;      // bin 36 of every octave is its A
constexpr int centreBin = 24;  // the middle of an octave, for its frame's timing
constexpr int lowestDecibels = -100; // the floor of levelInDecibels

/** The hops shown and how they map onto columns. */
struct Stretch
{
    juce::int64 firstHop, hopCount; // hops [firstHop, firstHop + hopCount)
    int columnCount;

    /** The hops of column c, relative to firstHop: [start, end), never empty. */
    juce::int64 start (int c) const { return static_cast<juce::int64> (c) * hopCount / columnCount; }
    juce::int64 end (int c) const { return std::max (start (c) + 1, static_cast<juce::int64> (c + 1) * hopCount / columnCount); }
};

/** What the engine made of the stretch: the loudest magnitude of each column's 480 bins,
    row 0 the lowest bin.
*/
struct Analysis
{
    std::vector<float> magnitudes; // [column * 480 + row]
    std::array<double, octaveCount> noteAFrequencies; // Hz, lowest octave first
};

Stretch stretchFor (const AnalysisInput& input, int hop, const SpectrogramRenderer::Settings& settings)
{
    const auto hopsInFile = (input.getLengthInSamples() + hop - 1) / hop;
    const auto hopsPerSecond = input.getSampleRate() / hop;
    const auto first = juce::jlimit<juce::int64> (0, hopsInFile - 1, static_cast<juce::int64> (std::floor (settings.fromSeconds * hopsPerSecond)));
    const auto last = settings.toSeconds.has_value()
                          ? juce::jlimit<juce::int64> (first + 1, hopsInFile, static_cast<juce::int64> (std::ceil (*settings.toSeconds * hopsPerSecond)))
                          : hopsInFile;
    const auto count = last - first;
    return { first, count, settings.width.value_or (static_cast<int> (std::min<juce::int64> (count, SpectrogramRenderer::defaultWidth))) };
}

std::unique_ptr<Engine> prepareEngine (double sampleRate, int hop, double tuning)
{
    auto engine = std::make_unique<Engine>();

    for (int octave = 0; octave < octaveCount; ++octave)
        engine->setHopSize (octave, AudioPluginAudioProcessor::hopSizeOf (octave));

    engine->prepare (sampleRate, hop);
    engine->setConcertPitch (tuning);
    return engine;
}

/** A magnitude as the analysis keeps it: beyond the largest float (a file of huge samples) it is
    kept as the largest float, whose level is finite; NaN stays NaN, which std::max then ignores
    and levelInDecibels reads as the floor.
*/
float storedMagnitude (double magnitude)
{
    return static_cast<float> (std::min (magnitude, static_cast<double> (std::numeric_limits<float>::max())));
}

/** Keeps the loudest of each bin over the hops that a column covers. */
void addHop (Analysis& analysis, const Stretch& stretch, juce::int64 hop, int octave, const std::complex<double>* result)
{
    const auto relative = hop - stretch.firstHop;
    auto column = static_cast<int> (std::min<juce::int64> (stretch.columnCount - 1, relative * stretch.columnCount / stretch.hopCount));

    while (column > 0 && stretch.start (column) > relative)
        --column;

    while (stretch.end (column) <= relative)
        ++column;

    const auto firstRow = binsPerOctave * (octaveCount - 1 - octave);

    for (; column < stretch.columnCount && stretch.start (column) <= relative; ++column)
    {
        auto* bins = analysis.magnitudes.data() + (size_t) column * SpectrogramRenderer::rowCount + (size_t) firstRow;

        for (int bin = 0; bin < binsPerOctave; ++bin)
            bins[bin] = std::max (bins[bin], storedMagnitude (AudioPluginAudioProcessor::magnitudeOf (result[bin])));
    }
}

/** Drives the engine hop by hop over the stretch, from early enough that the lowest octave's
    frames are whole, to late enough that every octave's frame centred on the last hop is done.
*/
Analysis analyse (AnalysisInput& input, const Stretch& stretch, const SpectrogramRenderer::Settings& settings,
                  const std::function<void (double)>& progress)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    auto engine = prepareEngine (input.getSampleRate(), hop, settings.tuning);
    const auto& frequencies = engine->getBinFrequencies();

    Analysis analysis { std::vector<float> ((size_t) stretch.columnCount * SpectrogramRenderer::rowCount, 0.0f), {} };
    std::array<double, octaveCount> centreFrequencies {};

    for (int octave = 0; octave < octaveCount; ++octave)
    {
        analysis.noteAFrequencies[(size_t) octave] = frequencies[(size_t) (octaveCount - 1 - octave)][noteA];
        centreFrequencies[(size_t) octave] = frequencies[(size_t) octave][centreBin];
    }

    const auto lag = OctaveFrameTiming::hopsUntilCentred (centreFrequencies, rate.baseSampleRate);
    const auto longestFrame = juce::int64 (1) << (octaveCount - 1); // hops
    const auto firstHop = std::max<juce::int64> (0, stretch.firstHop - longestFrame);
    const auto endHop = stretch.firstHop + stretch.hopCount + *std::max_element (lag.begin(), lag.end());

    juce::AudioBuffer<float> block (2, hop);
    std::vector<double> samples ((size_t) hop);
    input.seek (firstHop * hop);

    for (auto t = firstHop; t < endHop; ++t)
    {
        input.read (block, hop);
        AudioPluginAudioProcessor::mixAnalysisSignal (block.getReadPointer (0), block.getReadPointer (1), settings.channel,
                                                      samples.data(), hop);
        engine->inputBlock (samples.data(), hop);

        // Each block of exactly one hop moves every octave on by one hop.
        for (int octave = 0; octave < octaveCount; ++octave)
        {
            const auto centredHop = t - lag[(size_t) octave];

            if (centredHop < stretch.firstHop || centredHop >= stretch.firstHop + stretch.hopCount)
                continue;

            engine->transformOctave ({ 0, octave, 0 });
            addHop (analysis, stretch, centredHop, octave, engine->getOctaveResult (octave));
        }

        progress (static_cast<double> (t + 1 - firstHop) / static_cast<double> (endHop - firstHop));
    }

    return analysis;
}

/** The range shown, in dB: the one asked for, or automatic below the loudest bin, its top
    within the levels --range accepts.
*/
std::pair<double, double> rangeFor (const Analysis& analysis, const SpectrogramRenderer::Settings& settings,
                                    const std::function<void (const juce::String&)>& note)
{
    using Layout = SpectrogramRenderer;

    if (settings.rangeMin.has_value() && settings.rangeMax.has_value())
        return { *settings.rangeMin, *settings.rangeMax };

    const auto loudest = levelInDecibels (*std::max_element (analysis.magnitudes.begin(), analysis.magnitudes.end()));
    const auto top = juce::jlimit (lowestDecibels + Layout::automaticRangeSpan, Layout::loudestAutomaticLevel, loudest);

    if (loudest > top)
        note (juce::String::formatted ("the loudest bin reads %.1f dB; the automatic range tops out at %g dB, so the picture shows %g to %g dB",
                                       loudest, top, top - Layout::automaticRangeSpan, top));

    return { top - Layout::automaticRangeSpan, top };
}

void drawColumns (juce::Image& image, const Analysis& analysis, int columnCount, std::pair<double, double> range)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    const auto [minimum, maximum] = range;

    for (int c = 0; c < columnCount; ++c)
    {
        const auto* column = analysis.magnitudes.data() + (size_t) c * SpectrogramRenderer::rowCount;

        for (int row = 0; row < SpectrogramRenderer::rowCount; ++row)
        {
            const auto level = (levelInDecibels (column[row]) - minimum) / (maximum - minimum);
            pixels.setPixelColour (SpectrogramRenderer::leftMargin + c, SpectrogramRenderer::rowToY (row),
                                   spectrogramColour (level));
        }
    }
}

/** Labels each octave at its A, "A4: 440 Hz" style, as the display labels its octave boxes. */
void drawOctaveAxis (juce::Graphics& g, const std::array<double, octaveCount>& noteAFrequencies)
{
    for (int displayOctave = 0; displayOctave < octaveCount; ++displayOctave)
    {
        const auto frequency = noteAFrequencies[(size_t) displayOctave];
        const auto y = SpectrogramRenderer::rowToY (binsPerOctave * displayOctave + noteA);
        const auto text = "A" + juce::String (displayOctave) + ": " + formatFrequency (frequency);
        const auto right = SpectrogramRenderer::leftMargin - tickLength;

        g.fillRect (right, y, tickLength, 1);
        g.drawText (text, 0, y - 8, right - 4, 16, juce::Justification::centredRight, false);
    }
}

/** The step between labels: the smallest of 1, 2 and 5 times a power of ten that keeps labels
    the spacing apart, at the pixels per unit given; the largest step tried when none does.
*/
double tickStep (double pixelsPerUnit, double spacing)
{
    constexpr double largestStep = 1.0e12;

    for (double decade = 0.01; decade < largestStep; decade *= 10.0)
        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (decade * multiple * pixelsPerUnit >= spacing)
                return decade * multiple;

    return largestStep;
}

/** The whole multiples of step from first to last, as many as fit, at most mostTicks: more than
    the widest axis holds at its label spacing.
*/
std::vector<double> ticksWithin (double first, double last, double step)
{
    constexpr int mostTicks = 1024;
    constexpr double slack = 1.0e-9; // so that rounding keeps a label on an end
    const auto firstTick = std::ceil (first / step - slack);
    std::vector<double> ticks;

    for (int i = 0; i < mostTicks; ++i)
    {
        const auto tick = firstTick + i;

        if (! (tick * step <= last + slack))
            break;

        ticks.push_back (tick * step + 0.0); // never "-0"
    }

    return ticks;
}

int decimalsFor (double step)
{
    return step < 0.1 ? 2 : step < 1.0 ? 1 : 0;
}

void drawTimeAxis (juce::Graphics& g, int columnCount, double firstSecond, double secondsPerColumn)
{
    const auto step = tickStep (1.0 / secondsPerColumn, shortestTickSpacing);
    const auto top = SpectrogramRenderer::topMargin + SpectrogramRenderer::rowCount;
    const auto lastSecond = firstSecond + columnCount * secondsPerColumn;

    for (const auto seconds : ticksWithin (firstSecond, lastSecond, step))
    {
        const auto x = SpectrogramRenderer::leftMargin + juce::roundToInt ((seconds - firstSecond) / secondsPerColumn);
        g.fillRect (x, top, 1, tickLength);
        g.drawText (juce::String (seconds, decimalsFor (step)) + " s", x - 40, top + tickLength + 2, 80, 16,
                    juce::Justification::centred, false);
    }
}

/** The colour scale right of the picture, its lowest row the range's minimum, with dB labels. */
void drawLevelScale (juce::Image& image, juce::Graphics& g, int columnCount, std::pair<double, double> range)
{
    using Layout = SpectrogramRenderer;
    const auto [minimum, maximum] = range;
    const auto left = Layout::leftMargin + columnCount + Layout::scaleGap;
    const auto rowOf = [&] (double decibels) { return juce::roundToInt ((decibels - minimum) / (maximum - minimum) * (Layout::rowCount - 1)); };

    for (int row = 0; row < Layout::rowCount; ++row)
        for (int x = left; x < left + Layout::scaleWidth; ++x)
            image.setPixelAt (x, Layout::rowToY (row), spectrogramColour (row / (double) (Layout::rowCount - 1)));

    const auto step = tickStep ((Layout::rowCount - 1) / (maximum - minimum), shortestLevelSpacing);
    const auto labelLeft = left + Layout::scaleWidth + tickLength;

    for (const auto decibels : ticksWithin (minimum, maximum, step))
    {
        const auto y = Layout::rowToY (rowOf (decibels));
        g.fillRect (left + Layout::scaleWidth, y, tickLength, 1);
        g.drawText (juce::String (decibels, decimalsFor (step)) + " dB", labelLeft + 2, y - 8,
                    Layout::rightMargin - Layout::scaleGap - Layout::scaleWidth - tickLength - 2, 16,
                    juce::Justification::centredLeft, false);
    }
}
} // namespace

juce::Image SpectrogramRenderer::render (AnalysisInput& input, const Settings& settings,
                                         const std::function<void (double)>& progress,
                                         const std::function<void (const juce::String&)>& note)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    const auto stretch = stretchFor (input, hop, settings);
    const auto analysis = analyse (input, stretch, settings, progress);
    const auto range = rangeFor (analysis, settings, note);

    juce::Image image (juce::Image::RGB, leftMargin + stretch.columnCount + rightMargin,
                       topMargin + rowCount + bottomMargin, true);
    drawColumns (image, analysis, stretch.columnCount, range);

    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (labelFontHeight);
    drawOctaveAxis (g, analysis.noteAFrequencies);

    const auto secondsPerHop = hop / input.getSampleRate();
    drawTimeAxis (g, stretch.columnCount, static_cast<double> (stretch.firstHop) * secondsPerHop,
                  secondsPerHop * static_cast<double> (stretch.hopCount) / stretch.columnCount);
    drawLevelScale (image, g, stretch.columnCount, range);
    return image;
}
