#include "tools/TuningEstimate.h"

#include "tools/AnalysisRate.h"
#include "tools/ToolError.h"

#include "cqt/ConstantQTransform.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;
constexpr int rowCount = binsPerOctave * octaveCount;

using Engine = Cqt::ConstantQTransform<binsPerOctave, octaveCount>;

// What makes a peak clear: the response of a full-scale sine at a bin's centre, the level below
// which nothing weights, how far below the loudest bin a peak may lie, and how much louder than
// the bins two away it stands.
constexpr double fullScaleLevel = 4.234247;
constexpr double quietestLevel = fullScaleLevel * 0.001; // -60 dB
constexpr double widestRange = 0.01;                     // 40 dB
constexpr double prominence = 2.0;                       // 6 dB
constexpr double halfBinCents = 100.0 / 8.0;
constexpr double agreementCents = 1.0;

/** Deviations from the notes in cents, -50 to +50, in steps of a tenth of a cent, each peak
    weighted by its power. For each step: the weight of the peaks that fell in it and the
    weighted sum of their deviations. */
class DeviationHistogram
{
public:
    static constexpr int stepCount = 1000;

    /** Adds a tone `cents` above the reference tuning's A4 with the weight of its power. */
    void add (double cents, double power)
    {
        const auto deviation = wrapped (cents);
        const auto step = indexOf (deviation);
        weights[(size_t) step] += power;
        sums[(size_t) step] += power * deviation;
        totalWeight += power;
        ++total;
    }

    int size() const { return total; }

    /** The weighted mean deviation of the peaks within `window` cents of the heaviest stretch of
        that width, taken once more around that mean so that the stretch sits on the cluster. */
    double centre (double window) const
    {
        auto centre = heaviest (window);

        for (int pass = 0; pass < 2; ++pass)
        {
            auto weight = 0.0, sum = 0.0;

            forEachNear (centre, window, [&] (size_t step, double wrap)
                         {
                             weight += weights[step];
                             sum += sums[step] + wrap * weights[step];
                         });

            centre = wrapped (sum / weight);
        }

        return centre;
    }

    /** The weighted RMS distance of all peaks from the nearest note of `centreCents`. */
    double spread (double centreCents) const
    {
        auto squares = 0.0;

        for (size_t step = 0; step < weights.size(); ++step)
        {
            const auto distance = wrapped (stepCentre (step) - centreCents);
            squares += weights[step] * distance * distance;
        }

        return total > 0 ? std::sqrt (squares / totalWeight) : 0.0;
    }

    /** A deviation in cents, wrapped into [-50, 50). */
    static double wrapped (double cents) { return cents - 100.0 * std::floor ((cents + 50.0) / 100.0); }

private:
    static int indexOf (double cents) { return std::clamp ((int) std::floor ((wrapped (cents) + 50.0) * 10.0), 0, stepCount - 1); }
    static double stepCentre (size_t step) { return ((double) step + 0.5) / 10.0 - 50.0; }

    /** Calls take (step, wrap) for every step within `window` cents of `cents` around the circle,
        wrap being the cents to add to that step's deviations to bring them next to `cents`. */
    template <typename Take>
    void forEachNear (double cents, double window, Take&& take) const
    {
        const auto reach = (int) std::lround (window * 10.0);
        const auto middle = indexOf (cents);

        for (int offset = -reach; offset <= reach; ++offset)
        {
            const auto index = middle + offset;
            const auto wrap = index < 0 ? -100.0 : index >= stepCount ? 100.0 : 0.0;
            take ((size_t) ((index + stepCount) % stepCount), wrap);
        }
    }

    double heaviest (double window) const
    {
        auto best = 0.0, bestCount = -1.0;

        for (size_t step = 0; step < weights.size(); ++step)
        {
            auto count = 0.0;
            forEachNear (stepCentre (step), window, [&] (size_t near, double) { count += weights[near]; });

            if (count > bestCount)
            {
                bestCount = count;
                best = stepCentre (step);
            }
        }

        return best;
    }

    std::vector<double> weights = std::vector<double> (stepCount, 0.0);
    std::vector<double> sums = std::vector<double> (stepCount, 0.0);
    double totalWeight = 0.0;
    int total = 0;
};

/** The latest levels and tone frequencies of all 480 bins, row 0 the lowest, and the clear
    peaks they show. */
class PeakFinder
{
public:
    PeakFinder (const Engine& engineToRead, double tuning)
        : engine (engineToRead)
        , referenceTuning (tuning)
    {
    }

    /** Takes octave k's newest results and adds its clear peaks to the histogram. */
    void takeOctave (int octave, DeviationHistogram& histogram)
    {
        const auto* result = engine.getOctaveResult (octave);
        const auto* toneRow = engine.getOctaveToneFrequencies (octave);
        const auto first = rowOf (octave, 0);

        for (int bin = 0; bin < binsPerOctave; ++bin)
        {
            levels[(size_t) (first + bin)] = AudioPluginAudioProcessor::magnitudeOf (result[bin]);
            tones[(size_t) (first + bin)] = toneRow[bin];
        }

        const auto loudest = *std::max_element (levels.begin(), levels.end());

        for (int bin = 0; bin < binsPerOctave; ++bin)
        {
            const auto row = first + bin;

            if (isClearPeak (row, loudest, engine.getBinFrequencies()[(size_t) octave][(size_t) bin].load()))
                histogram.add (centsBetween (tones[(size_t) row], referenceTuning), levels[(size_t) row] * levels[(size_t) row]);
        }
    }

private:
    static int rowOf (int octave, int bin) { return (octaveCount - 1 - octave) * binsPerOctave + bin; }

    bool isClearPeak (int row, double loudest, double centre) const
    {
        if (row < 2 || row >= rowCount - 2)
            return false;

        const auto level = [this] (int r) { return levels[(size_t) r]; };
        const auto peak = level (row);
        const auto tone = tones[(size_t) row];

        return peak >= quietestLevel && peak >= widestRange * loudest && peak > level (row - 1) && peak > level (row + 1)
               && peak > prominence * level (row - 2) && peak > prominence * level (row + 2) && tone > 0.0
               && std::abs (centsBetween (tone, centre)) <= halfBinCents && neighboursAgree (row);
    }

    /** True when the bins beside a peak hear the same tone: a steady partial alone in the frame
        turns every bin near it at its own frequency, while a frame that holds a note change, or
        two partials close together, turns them at different rates. */
    bool neighboursAgree (int row) const
    {
        const auto tone = tones[(size_t) row];
        return std::abs (centsBetween (tones[(size_t) row - 1], tone)) <= agreementCents
               && std::abs (centsBetween (tones[(size_t) row + 1], tone)) <= agreementCents;
    }

    static double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

    const Engine& engine;
    double referenceTuning;
    std::array<double, rowCount> levels {};
    std::array<double, rowCount> tones {};
};
} // namespace

TuningEstimate::Result TuningEstimate::estimate (AnalysisInput& input, int channel, double referenceTuning,
                                                 const std::function<void (double)>& progress)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    auto engine = std::make_unique<Engine>();

    for (int octave = 0; octave < octaveCount; ++octave)
        engine->setHopSize (octave, AudioPluginAudioProcessor::hopSizeOf (octave));

    engine->setConcertPitch (referenceTuning);
    engine->prepare (input.getSampleRate(), hop);

    DeviationHistogram histogram;
    PeakFinder finder (*engine, referenceTuning);
    juce::AudioBuffer<float> block (2, hop);
    std::vector<double> samples ((size_t) hop);
    const auto hopCount = (input.getLengthInSamples() + hop - 1) / hop;
    input.seek (0);

    for (juce::int64 t = 0; t < hopCount; ++t)
    {
        input.read (block, hop);
        AudioPluginAudioProcessor::mixAnalysisSignal (block.getReadPointer (0), block.getReadPointer (1), channel, samples.data(), hop);
        engine->inputBlock (samples.data(), hop);

        // Octave k's frame lasts 2^k hops: a quarter of it between its analyses.
        for (int octave = 0; octave < octaveCount; ++octave)
        {
            const auto interval = std::max<juce::int64> (1, (juce::int64 (1) << octave) / 4);

            if ((t + 1) % interval != 0)
                continue;

            engine->transformOctaveWithTones ({ 0, octave, 0 });
            finder.takeOctave (octave, histogram);
        }

        progress ((double) (t + 1) / (double) hopCount);
    }

    if (histogram.size() < fewestPeaks)
        throw ToolError (ToolError::badInput, ("too few clear peaks to estimate the tuning: " + juce::String (histogram.size()) + " found, "
                                               + juce::String (fewestPeaks) + " needed")
                                                  .toStdString());

    // Within 3 cents of the densest stretch: wide enough for the spread of a real instrument's
    // notes, narrow enough to leave out the fifth and seventh partials (-14 and -31 cents).
    const auto centre = histogram.centre (3.0);
    return { referenceTuning * std::exp2 (centre / 1200.0), histogram.size(), histogram.spread (centre) };
}

juce::String TuningEstimate::describe (const Result& result)
{
    return "A4 = " + juce::String (result.concertPitch, 1) + " Hz (from " + juce::String (result.peaks) + " peaks, spread "
           + juce::String (result.spreadCents, 1) + " cents)";
}
