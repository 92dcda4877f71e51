#include "tools/TuningEstimate.h"

#include "tools/AnalysisRate.h"
#include "tools/HopEngine.h"
#include "tools/ToolError.h"

#include "cqt/ConstantQTransform.h"
#include "processor/HarmonicPitch.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;

constexpr int rowCount = binsPerOctave * octaveCount;

using Engine = HopEngine::Engine;

// A frame holds a clear note when its fundamental's harmonics hold at least this share of the
// frame's energy; below floorShare a frame says nothing about the tuning.
constexpr double clearShare = 0.5;
constexpr double floorShare = 0.2;

// The fewest seconds of notes that make an estimate.
constexpr double fewestSeconds = 0.5;

/** The mean deviation of tones from the equal-tempered notes, taken around the circle of a
    semitone: each tone is a unit vector at its deviation (100 cents a turn), weighted, so that
    deviations either side of half a semitone average as the neighbours they are, and a vibrato
    that swings evenly about a note averages to the note's centre. */
class CircularMean
{
public:
    /** Adds a tone `cents` above the reference tuning's A4 with the weight. */
    void add (double cents, double weight)
    {
        sum += std::polar (weight, turnsOf (cents) * juce::MathConstants<double>::twoPi);
        totalWeight += weight;
    }

    /** The sum of the weights added. */
    double weight() const { return totalWeight; }

    /** True once a tone with a weight above 0 was added. */
    bool hasWeight() const { return totalWeight > 0.0; }

    /** The mean deviation in cents, -50 to 50. */
    double centre() const { return std::arg (sum) / juce::MathConstants<double>::twoPi * centsPerTurn; }

    /** The circular standard deviation in cents: 0 when all tones agree, growing as they scatter. */
    double spread() const
    {
        const auto length = totalWeight > 0.0 ? std::abs (sum) / totalWeight : 0.0;
        return length > 0.0 ? std::sqrt (-2.0 * std::log (std::min (1.0, length))) / juce::MathConstants<double>::twoPi * centsPerTurn : 50.0;
    }

private:
    static constexpr double centsPerTurn = 100.0;
    static double turnsOf (double cents) { return cents / centsPerTurn; }

    std::complex<double> sum;
    double totalWeight = 0.0;
};

/** The mean deviation over notes: each note's own mean deviation, from the frames in which its
    frequency has settled, weighted by the sum of those frames' weights. A note whose frames
    scatter (a vibrato, the voices of a choir that do not agree) then counts by how long and how
    clearly it sounds, as a steady note does, not less for its scatter: how far a note's frames
    scatter hangs on which of them pass as settled, which moves with a few cents' detuning as the
    note falls into frames of another length. */
class NoteMeans
{
public:
    /** Adds a settled frame whose fundamental lies `cents` above the reference tuning's A4. */
    void add (double cents, double weight) { notes[indexOf (cents)].add (cents, weight); }

    /** The notes' mean deviations averaged around the circle of a semitone. */
    CircularMean overNotes() const
    {
        CircularMean mean;

        for (const auto& note : notes)
            if (note.hasWeight())
                mean.add (note.centre(), note.weight());

        return mean;
    }

private:
    // 64 semitones either side of the reference's A4, more than the engine's ten octaves; a tone
    // beyond them would count with the outermost note.
    static constexpr int noteCount = 128;

    static size_t indexOf (double cents) { return (size_t) std::clamp ((int) std::lround (cents / 100.0) + noteCount / 2, 0, noteCount - 1); }

    std::array<CircularMean, noteCount> notes {};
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
            previousLevels[(size_t) octave][bin] = levels[(size_t) octave][bin];
            levels[(size_t) octave][bin] = AudioPluginAudioProcessor::magnitudeOf (result[bin]);
            tones[(size_t) octave][bin] = toneRow[bin];
        }
    }

    /** The fundamental of the most salient harmonic series, its partials read at their peaks'
        centroids (see peakCentroids). */
    HarmonicPitch::Fundamental fundamental() const { return HarmonicPitch::findFundamental (levels, peakCentroids(), centres); }

    /** True unless the fundamental's own bin grew by more than 30 % since its octave's previous
        analysis (a quarter of a frame earlier, one hop in the top two octaves): a frame that a note began in reads its tones off by up
        to half a semitone while it fills, and grows by a third or more with each quarter, while a
        held or decaying note's level moves less. */
    bool isSettled (const HarmonicPitch::Fundamental& fundamental) const
    {
        const auto now = levels[(size_t) fundamental.octave][(size_t) fundamental.bin];
        const auto before = previousLevels[(size_t) fundamental.octave][(size_t) fundamental.bin];
        return now <= 1.3 * before;
    }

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
    HarmonicPitch::Table levels {}, previousLevels {}, tones {}, centres {};
};

/** How much a frame's fundamental counts: nothing up to a share of floorShare of the frame's
    energy in its harmonics, then rising with the square of the share above it to 1 for a frame
    that holds nothing else. A weight that grows smoothly keeps frames near any threshold from
    moving the estimate by their coming and going. */
double weightOf (const HarmonicPitch::Fundamental& fundamental)
{
    if (! fundamental.valid || ! (fundamental.frequency > 0.0) || fundamental.harmonicShare <= floorShare)
        return 0.0;

    const auto above = (fundamental.harmonicShare - floorShare) / (1.0 - floorShare);
    return above * above;
}
} // namespace

TuningEstimate::Result TuningEstimate::estimate (AnalysisInput& input, int channel, double referenceTuning,
                                                 const std::function<void (double)>& progress)
{
    const AnalysisRate rate (input.getSampleRate());
    const auto hop = rate.inputSamplesPerHop();
    auto engine = HopEngine::prepare (input.getSampleRate(), hop, referenceTuning);

    NoteMeans notes;
    CircularMean frames;
    Spectrum spectrum (*engine);
    auto clearFrames = 0;

    HopEngine::play (input, *engine, hop, channel, [&] (juce::int64 t)
    {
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

        if (const auto weight = weightOf (fundamental); weight > 0.0 && spectrum.isSettled (fundamental))
        {
            const auto cents = 1200.0 * std::log2 (fundamental.frequency / referenceTuning);
            notes.add (cents, weight);
            frames.add (cents, weight);
        }

        if (fundamental.valid && fundamental.harmonicShare >= clearShare)
            ++clearFrames;
    }, progress);

    const auto clearSeconds = clearFrames * hop / input.getSampleRate();

    if (clearSeconds < fewestSeconds)
        throw ToolError (ToolError::badInput, ("too few clear notes to estimate the tuning: " + juce::String (clearSeconds, 1) + " s found, "
                                               + juce::String (fewestSeconds, 1) + " s needed")
                                                  .toStdString());

    return { referenceTuning * std::exp2 (notes.overNotes().centre() / 1200.0), clearSeconds, frames.spread() };
}

juce::String TuningEstimate::describe (const Result& result)
{
    return "A4 = " + juce::String (result.concertPitch, 2) + " Hz (from " + juce::String (result.clearSeconds, 1) + " s of clear notes, spread "
           + juce::String (result.spreadCents, 1) + " cents)";
}
