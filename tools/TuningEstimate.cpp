#include "tools/TuningEstimate.h"

#include "tools/AnalysisRate.h"
#include "tools/ToolError.h"

#include "cqt/ConstantQTransform.h"
#include "processor/HarmonicPitch.h"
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

// A frame's fundamental counts when its harmonics hold at least this share of the frame's energy.
constexpr double clearShare = 0.5;

// The fewest seconds of notes that make an estimate.
constexpr double fewestSeconds = 0.5;

/** Deviations from the equal-tempered notes in cents, -50 to +50, in steps of a tenth of a cent,
    each weighted. For each step: the weight of the deviations that fell in it and the weighted
    sum of those deviations. */
class DeviationHistogram
{
public:
    static constexpr int stepCount = 1000;

    /** Adds a tone `cents` above the reference tuning's A4 with the weight. */
    void add (double cents, double weight)
    {
        const auto deviation = wrapped (cents);
        const auto step = indexOf (deviation);
        weights[(size_t) step] += weight;
        sums[(size_t) step] += weight * deviation;
        totalWeight += weight;
        ++total;
    }

    int size() const { return total; }
    double weight() const { return totalWeight; }

    /** The weighted mean deviation of the tones around their densest stretch: starting from the
        heaviest stretch `width` cents wide, each pass takes the mean of all tones, each weighted
        also by a bell of that width around the last mean. Unlike a hard window, a tone that
        moves a little moves the estimate a little. */
    double centre (double width) const
    {
        auto centre = heaviest (width);

        for (int pass = 0; pass < 8; ++pass)
        {
            auto weight = 0.0, sum = 0.0;

            forEachNear (centre, 50.0, [&] (size_t step, double wrap)
                         {
                             const auto distance = (stepCentre (step) + wrap - centre) / width;
                             const auto bell = std::exp (-0.5 * distance * distance);
                             weight += bell * weights[step];
                             sum += bell * (sums[step] + wrap * weights[step]);
                         });

            centre = wrapped (sum / weight);
        }

        return centre;
    }

    /** The weighted RMS distance of all tones from the nearest note of `centreCents`. */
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

/** The latest levels and tone frequencies of all 480 bins, each octave's from its newest frame. */
class Spectrum
{
public:
    explicit Spectrum (const Engine& engineToRead)
        : engine (engineToRead)
    {
        for (int octave = 0; octave < octaveCount; ++octave)
            for (int bin = 0; bin < binsPerOctave; ++bin)
                centres[(size_t) octave][(size_t) bin] = engine.getBinFrequencies()[(size_t) octave][(size_t) bin].load();
    }

    /** Takes octave k's newest results. */
    void takeOctave (int octave)
    {
        const auto* result = engine.getOctaveResult (octave);
        const auto* toneRow = engine.getOctaveToneFrequencies (octave);

        for (size_t bin = 0; bin < (size_t) binsPerOctave; ++bin)
        {
            levels[(size_t) octave][bin] = AudioPluginAudioProcessor::magnitudeOf (result[bin]);
            tones[(size_t) octave][bin] = toneRow[bin];
        }
    }

    /** The fundamental of the most salient harmonic series, its partials read at their peaks'
        centroids (see peakCentroids). */
    HarmonicPitch::Fundamental fundamental() const { return HarmonicPitch::findFundamental (levels, peakCentroids(), centres); }

private:
    /** The tone table with each peak and the bins beside it reading the power-weighted mean of
        the tones in the peak's five bins. A partial with vibrato spreads over several bins that
        each hear another of its sidebands; their power-weighted mean is the partial's mean
        frequency over the frame, which a steady partial's bins all read already. */
    HarmonicPitch::Table peakCentroids() const
    {
        auto centroids = tones;

        for (int place = 1; place < rowCount - 1; ++place)
        {
            if (! (levelAt (place) > levelAt (place - 1) && levelAt (place) >= levelAt (place + 1)))
                continue;

            auto power = 0.0, weighted = 0.0;

            for (int near = std::max (0, place - 2); near <= std::min (rowCount - 1, place + 2); ++near)
            {
                const auto p = levelAt (near) * levelAt (near);

                if (p > 0.0 && toneAt (near) > 0.0)
                {
                    power += p;
                    weighted += p * toneAt (near);
                }
            }

            if (power > 0.0)
                for (int near = place - 1; near <= place + 1; ++near)
                    centroids[octaveOf (near)][binOf (near)] = weighted / power;
        }

        return centroids;
    }

    // Places count bins from the lowest up; the tables run octave 0 (the highest) first.
    static size_t octaveOf (int place) { return (size_t) (octaveCount - 1 - place / binsPerOctave); }
    static size_t binOf (int place) { return (size_t) (place % binsPerOctave); }
    double levelAt (int place) const { return levels[octaveOf (place)][binOf (place)]; }
    double toneAt (int place) const { return tones[octaveOf (place)][binOf (place)]; }

    const Engine& engine;
    HarmonicPitch::Table levels {}, tones {}, centres {};
};

/** Follows the fundamental from frame to frame and averages each note over the time it is held,
    so that a vibrato cancels and a long note counts as much as its length. A note lasts while the
    frames' fundamentals stay within sameNoteCents of its mean; it ends at a frame that leaves it,
    or after a gap of frames without a clear fundamental. Its mean deviation from the notes then
    goes into the histogram, weighted by its length in seconds. */
class NoteAverager
{
public:
    NoteAverager (double secondsPerFrameToUse, DeviationHistogram& histogramToFill)
        : secondsPerFrame (secondsPerFrameToUse)
        , histogram (histogramToFill)
    {
    }

    /** A frame whose fundamental lies `cents` above the reference tuning's A4. */
    void take (double cents)
    {
        // A fundamental named an octave away is the same note.
        if (frames > 0)
            cents -= 1200.0 * std::round ((cents - sum / frames) / 1200.0);

        if (frames > 0 && std::abs (cents - sum / frames) > sameNoteCents)
            finishNote();

        sum += cents;
        ++frames;
        silentFrames = 0;
    }

    /** A frame without a clear fundamental. */
    void takeNothing()
    {
        if (++silentFrames > longestGap)
            finishNote();
    }

    void finishNote()
    {
        const auto seconds = frames * secondsPerFrame;

        if (seconds >= shortestNote)
            histogram.add (sum / frames, seconds);

        sum = 0.0;
        frames = 0;
    }

private:
    // A note with vibrato swings less than this from its mean; the next note lies a semitone away.
    static constexpr double sameNoteCents = 60.0;
    static constexpr double shortestNote = 0.1; // seconds
    static constexpr int longestGap = 10;        // frames

    double secondsPerFrame;
    DeviationHistogram& histogram;
    double sum = 0.0;
    int frames = 0;
    int silentFrames = 0;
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
    Spectrum spectrum (*engine);
    NoteAverager notes (hop / input.getSampleRate(), histogram);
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

            if ((t + 1) % interval == 0)
            {
                engine->transformOctaveWithTones ({ 0, octave, 0 });
                spectrum.takeOctave (octave);
            }
        }

        const auto fundamental = spectrum.fundamental();

        if (fundamental.valid && fundamental.harmonicShare >= clearShare)
            notes.take (1200.0 * std::log2 (fundamental.frequency / referenceTuning));
        else
            notes.takeNothing();

        progress ((double) (t + 1) / (double) hopCount);
    }

    notes.finishNote();

    if (histogram.weight() < fewestSeconds)
        throw ToolError (ToolError::badInput, ("too few clear notes to estimate the tuning: " + juce::String (histogram.weight(), 1) + " s found, "
                                               + juce::String (fewestSeconds, 1) + " s needed")
                                                  .toStdString());

    // A bell 20 cents wide: the notes of a choir or of a soundfont's samples spread over 50 cents,
    // and a note named by its seventh harmonic lies 31 cents flat.
    const auto centre = histogram.centre (20.0);
    return { referenceTuning * std::exp2 (centre / 1200.0), histogram.size(), histogram.spread (centre) };
}

juce::String TuningEstimate::describe (const Result& result)
{
    return "A4 = " + juce::String (result.concertPitch, 2) + " Hz (from " + juce::String (result.notes) + (result.notes == 1 ? " note, spread " : " notes, spread ")
           + juce::String (result.spreadCents, 1) + " cents)";
}
