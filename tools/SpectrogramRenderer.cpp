#include "tools/SpectrogramRenderer.h"

#include "tools/AnalysisRate.h"

#include "cqt/ConstantQTransform.h"
#include "display/MagnitudeMeter.h"
#include "editor/OtherLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int binsPerOctave = 48;
constexpr int octaveCount = 10;
constexpr float labelFontHeight = 13.0f;
constexpr int tickLength = 4;
constexpr double shortestTickSpacing = 70.0; // pixels between time labels

using Engine = Cqt::ConstantQTransform<binsPerOctave, octaveCount>;

constexpr int noteA = 36; // bin 36 of every octave is its A

/** A column of 480 levels (0 to 1), row 0 the lowest bin. */
using Column = std::array<float, binsPerOctave * octaveCount>;

/** What the engine made of a file. */
struct Analysis
{
    std::vector<Column> columns;
    std::array<double, octaveCount> noteAFrequencies; // Hz, lowest octave first
    double secondsPerColumn;
};

/** Level of a linear magnitude within the range, 0 at rangeMin and 1 at rangeMax. */
float normalisedLevel (double magnitude, const SpectrogramRenderer::Settings& settings)
{
    const auto clamped = juce::jlimit (settings.rangeMin, settings.rangeMax, levelInDecibels (magnitude));
    return static_cast<float> ((clamped - settings.rangeMin) / (settings.rangeMax - settings.rangeMin));
}

/** Drives the engine over the whole file, one hop at a time. */
Analysis analyse (AudioFileInput& input, const SpectrogramRenderer::Settings& settings,
                             const std::function<void (double)>& progress)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    const auto columnCount = static_cast<size_t> ((input.getLengthInSamples() + hop - 1) / hop);

    auto engine = std::make_unique<Engine>();

    for (int octave = 0; octave < octaveCount; ++octave)
        engine->setHopSize (octave, AudioPluginAudioProcessor::hopSizeOf (octave));

    engine->prepare (input.getSampleRate(), hop);
    engine->setConcertPitch (settings.tuning);

    juce::AudioBuffer<float> block (2, hop);
    std::vector<double> samples (static_cast<size_t> (hop));
    Analysis analysis { std::vector<Column> (columnCount), {}, hop / input.getSampleRate() };
    auto& columns = analysis.columns;

    for (int octave = 0; octave < octaveCount; ++octave)
        analysis.noteAFrequencies[(size_t) octave] = engine->getBinFrequencies()[(size_t) (octaveCount - 1 - octave)][noteA];

    for (size_t c = 0; c < columnCount; ++c)
    {
        input.read (block, static_cast<juce::int64> (c) * hop, hop);
        AudioPluginAudioProcessor::mixAnalysisSignal (block.getReadPointer (0), block.getReadPointer (1), settings.channel,
                                                      samples.data(), static_cast<int> (samples.size()));
        engine->inputBlock (samples.data(), hop);

        // Each block of exactly one hop moves every octave on by one hop, so every octave's
        // newest frame ends at the end of this column.
        for (int octave = 0; octave < octaveCount; ++octave)
        {
            engine->transformOctave ({ 0, octave, 0 });
            const auto* result = engine->getOctaveResult (octave);

            for (int bin = 0; bin < binsPerOctave; ++bin)
                columns[c][(size_t) (binsPerOctave * (octaveCount - 1 - octave) + bin)] = normalisedLevel (AudioPluginAudioProcessor::magnitudeOf (result[bin]), settings);
        }

        progress (static_cast<double> (c + 1) / static_cast<double> (columnCount));
    }

    return analysis;
}

void drawColumns (juce::Image& image, const std::vector<Column>& columns)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (size_t c = 0; c < columns.size(); ++c)
        for (int row = 0; row < SpectrogramRenderer::rowCount; ++row)
            pixels.setPixelColour (SpectrogramRenderer::leftMargin + (int) c, SpectrogramRenderer::rowToY (row),
                                   SpectrogramRenderer::levelColour (columns[c][(size_t) row]));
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

/** The time between labels: the shortest of 1, 2 and 5 times a power of ten seconds that keeps
    the labels apart.
*/
double tickStep (double pixelsPerSecond)
{
    for (double decade = 0.01;; decade *= 10.0)
        for (const auto multiple : { 1.0, 2.0, 5.0 })
            if (decade * multiple * pixelsPerSecond >= shortestTickSpacing)
                return decade * multiple;
}

void drawTimeAxis (juce::Graphics& g, size_t columnCount, double secondsPerColumn)
{
    const auto step = tickStep (1.0 / secondsPerColumn);
    const auto decimals = step < 0.1 ? 2 : step < 1.0 ? 1 : 0;
    const auto top = SpectrogramRenderer::topMargin + SpectrogramRenderer::rowCount;
    const auto duration = static_cast<double> (columnCount) * secondsPerColumn;

    for (int tick = 0; tick * step <= duration + 1.0e-9; ++tick)
    {
        const auto seconds = tick * step;
        const auto x = SpectrogramRenderer::leftMargin + juce::roundToInt (seconds / secondsPerColumn);
        g.fillRect (x, top, 1, tickLength);
        g.drawText (juce::String (seconds, decimals) + " s", x - 40, top + tickLength + 2, 80, 16,
                    juce::Justification::centred, false);
    }
}
} // namespace

juce::Image SpectrogramRenderer::render (AudioFileInput& input, const Settings& settings,
                                         const std::function<void (double)>& progress)
{
    const auto analysis = analyse (input, settings, progress);
    const auto columnCount = analysis.columns.size();

    juce::Image image (juce::Image::RGB, leftMargin + (int) columnCount + rightMargin,
                       topMargin + rowCount + bottomMargin, true);
    drawColumns (image, analysis.columns);

    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (labelFontHeight);
    drawOctaveAxis (g, analysis.noteAFrequencies);
    drawTimeAxis (g, columnCount, analysis.secondsPerColumn);
    return image;
}

juce::Colour SpectrogramRenderer::levelColour (double t)
{
    const auto black = juce::Colours::black;
    const auto accent = accentColour;
    const auto white = juce::Colours::white;
    const auto level = static_cast<float> (juce::jlimit (0.0, 1.0, t));

    return level < 0.5f ? black.interpolatedWith (accent, level * 2.0f)
                        : accent.interpolatedWith (white, level * 2.0f - 1.0f);
}
