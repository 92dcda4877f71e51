// The pitch readout's accuracy, worst case per octave: steady sines from 27.5 Hz to 8 kHz at
// tunings across the whole range, at 44.1 and 48 kHz, clean and with pink noise 20 dB below the
// sine (from 55 Hz up). Each sine runs through the engine until the frames of its octave hold
// nothing else, as the display sees it once settled; the reading is the readout's own choice of
// the fundamental (HarmonicPitch), whose bin is the sine's strongest. Two estimates are measured side by side: the tone frequency from the phase
// advance (what the readout shows), and the tone's offset from its strongest bin read from the
// neighbouring bins' levels through the kernels' response, measured beforehand on the engine.
// The figures are counters: worstCents against targetCents, meets 1 or 0. The timings mean nothing.

#include "PinkNoise.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Processor = AudioPluginAudioProcessor;
using Engine = Cqt::ConstantQTransform<Processor::binsPerOctave, Processor::octaveCount>;

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double tunings[] = { Processor::lowestTuning, 427.0, 440.0, 452.5, Processor::highestTuning };
constexpr double rates[] = { 44100.0, 48000.0 };
constexpr int sinesPerOctave = 24;
constexpr int readingsPerSine = 6;

enum class Method { phaseAdvance, neighbourLevels };
enum class Condition { clean, pinkNoise };

/** A sine of amplitude 0.5 at `hz`, with pink noise whose RMS lies 20 dB below the sine's (the
    noise's first second discarded, while its sections settle). */
std::vector<double> sineWithNoise (double hz, double rate, size_t length, bool withNoise, unsigned seed)
{
    std::vector<double> signal (length, 0.0);

    if (withNoise)
    {
        PinkNoise noise (seed);

        for (int n = 0; n < 48000; ++n)
            noise.next();

        for (auto& sample : signal)
            sample = noise.next();

        auto power = 0.0;

        for (const auto sample : signal)
            power += sample * sample;

        const auto gain = 0.1 * (0.5 / std::sqrt (2.0)) / std::sqrt (power / (double) length);

        for (auto& sample : signal)
            sample *= gain;
    }

    for (size_t n = 0; n < length; ++n)
        signal[n] += 0.5 * std::sin (2.0 * pi * hz * (double) n / rate);

    return signal;
}

/** A fresh engine at one rate and tuning, with the tables the processor keeps. */
struct Analysis
{
    Analysis (double sampleRate, double tuning)
    {
        for (int k = 0; k < Processor::octaveCount; ++k)
            engine->setHopSize (k, Processor::hopSizeOf (k));

        engine->setConcertPitch (tuning);
        engine->prepare (sampleRate, 512);

        for (size_t k = 0; k < centres.size(); ++k)
            for (size_t b = 0; b < centres[k].size(); ++b)
                centres[k][b].store (engine->getBinFrequencies()[k][b].load());
    }

    /** Feeds the samples in host blocks of at most 512. */
    void feed (std::vector<double>& signal)
    {
        for (size_t start = 0; start < signal.size(); start += 512)
            engine->inputBlock (signal.data() + start, (int) std::min<size_t> (512, signal.size() - start));
    }

    /** Every octave's job, as the workers run them. */
    void analyse()
    {
        for (int k = 0; k < Processor::octaveCount; ++k)
        {
            engine->transformOctaveWithTones ({ 0, k, 0 });
            const auto* result = engine->getOctaveResult (k);
            const auto* toneRow = engine->getOctaveToneFrequencies (k);

            for (size_t b = 0; b < Processor::binsPerOctave; ++b)
            {
                levels[(size_t) k][b].store (Processor::magnitudeOf (result[b]));
                tones[(size_t) k][b].store (toneRow[b]);
            }
        }
    }

    /** The neighbour of bin b of octave k, `step` bins up or down, across octave edges; 0 beyond the ends. */
    double levelBeside (int k, int b, int step) const
    {
        const auto index = (Processor::octaveCount - 1 - k) * Processor::binsPerOctave + b + step;
        const auto octave = Processor::octaveCount - 1 - index / Processor::binsPerOctave;

        if (index < 0 || octave < 0)
            return 0.0;

        return levels[(size_t) octave][(size_t) (index % Processor::binsPerOctave)].load();
    }

    /** The level of the neighbour on `side` (-1 below, 1 above) against the bin's own, in nepers. */
    double neighbourRatio (int octave, int bin, int side) const
    {
        return std::log (levelBeside (octave, bin, side) + 1.0e-300) - std::log (levelBeside (octave, bin, 0));
    }

    double estimate (Method method, const struct KernelShape& shape) const;

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Processor::BinTable levels {}, tones {}, centres {};
};

/** The kernels' response across the bins, as the engine itself shows it: for each bin, the level
    of its louder neighbour against its own, for sines from its centre to just over half a bin
    towards that neighbour, measured in octave 4 (every octave uses the same kernels). Only the
    louder neighbour counts, as the other one may sit in a null of its kernel. The neighbour-level
    estimate reads a tone's offset from its strongest bin back from these curves. */
struct KernelShape
{
    static constexpr int steps = 12;
    static constexpr double widest = 0.55; // bins from the centre

    KernelShape (double sampleRate, double tuning)
    {
        for (int bin = 0; bin < Processor::binsPerOctave; ++bin)
        {
            for (int step = 0; step < steps; ++step)
            {
                offsets[(size_t) step] = widest * step / (steps - 1);

                for (const auto side : { -1, 1 })
                {
                    Analysis analysis (sampleRate, tuning);
                    const auto hz = analysis.centres[4][(size_t) bin].load() * std::exp2 (side * offsets[(size_t) step] / Processor::binsPerOctave);
                    auto signal = sineWithNoise (hz, sampleRate, (size_t) (512.0 * 32.0 * 1.5) + 8192, false, 0);
                    analysis.feed (signal);
                    analysis.analyse();
                    curves[side > 0][(size_t) bin][(size_t) step] = analysis.neighbourRatio (4, bin, side);
                }
            }
        }
    }

    /** The offset in bins from the bin's centre of a tone whose louder neighbour, on `side`,
        shows `ratio`. */
    double offsetFor (int bin, int side, double ratio) const
    {
        const auto& curve = curves[side > 0][(size_t) bin];
        const auto above = std::upper_bound (curve.begin(), curve.end(), ratio);
        const auto i = (size_t) std::clamp ((int) (above - curve.begin()), 1, steps - 1);
        const auto fraction = (ratio - curve[i - 1]) / (curve[i] - curve[i - 1]);
        return side * (offsets[i - 1] + fraction * (offsets[i] - offsets[i - 1]));
    }

    std::array<std::array<std::array<double, steps>, Processor::binsPerOctave>, 2> curves {}; // [side above][bin][step]
    std::array<double, steps> offsets {};
};

/** The shape at a rate and tuning, measured once. */
const KernelShape& kernelShapeFor (double sampleRate, double tuning)
{
    static std::map<std::pair<double, double>, KernelShape> shapes;
    const auto key = std::pair { sampleRate, tuning };

    if (const auto found = shapes.find (key); found != shapes.end())
        return found->second;

    return shapes.emplace (key, KernelShape (sampleRate, tuning)).first->second;
}

double Analysis::estimate (Method method, const KernelShape& shape) const
{
    HarmonicPitch::Table plainLevels, plainTones, plainCentres;
    Processor::copyTable (levels, plainLevels);
    Processor::copyTable (tones, plainTones);
    Processor::copyTable (centres, plainCentres);
    const auto reading = HarmonicPitch::findFundamental (plainLevels, plainTones, plainCentres);

    if (method == Method::phaseAdvance)
        return reading.frequency;

    const auto side = levelBeside (reading.octave, reading.bin, 1) >= levelBeside (reading.octave, reading.bin, -1) ? 1 : -1;
    const auto offset = shape.offsetFor (reading.bin, side, neighbourRatio (reading.octave, reading.bin, side));
    return centres[(size_t) reading.octave][(size_t) reading.bin].load() * std::exp2 (offset / Processor::binsPerOctave);
}

/** The engine octave (0 the highest) whose bins hold `hz` at the tuning. */
int octaveOf (double hz, double tuning)
{
    const auto binsAboveLowestC = std::round (48.0 * (std::log2 (hz / tuning) + 4.75)) ;
    return std::clamp (9 - (int) std::floor (binsAboveLowestC / 48.0), 0, 9);
}

double lowestSine (Condition condition) { return condition == Condition::clean ? 27.5 : 55.0; }

/** The lowest engine octave that the sweep of a condition reaches at some tuning. */
int lowestOctave (Condition condition)
{
    auto lowest = 0;

    for (const auto tuning : tunings)
        lowest = std::max (lowest, octaveOf (lowestSine (condition), tuning));

    return lowest;
}

struct Worst
{
    std::array<std::array<double, 10>, 2> cents {};
};

/** The worst error in cents of each method and octave over the whole sweep of one condition. */
Worst sweep (Condition condition)
{
    Worst worst;
    const auto lowest = lowestSine (condition);
    const auto octaves = std::log2 (8000.0 / lowest);
    const auto count = (int) std::floor (octaves * sinesPerOctave);
    unsigned seed = 1;

    for (const auto rate : rates)
    {
        for (const auto tuning : tunings)
        {
            const auto& shape = kernelShapeFor (rate, tuning);

            for (int i = 0; i <= count; ++i)
            {
                // An irrational step, so that the sines fall anywhere between the bins.
                const auto hz = std::min (8000.0, lowest * std::exp2 (std::fmod (i * 0.6180339887498949, 1.0) / sinesPerOctave + (double) i / sinesPerOctave));
                const auto octave = octaveOf (hz, tuning);
                const auto frameSeconds = 512.0 * std::exp2 (octave) / rate;

                Analysis analysis (rate, tuning);
                const auto blocks = (long) std::ceil ((1.5 * frameSeconds + 0.2) * rate / 512.0);
                const auto signal = sineWithNoise (hz, rate, (size_t) (blocks + readingsPerSine) * 512, condition == Condition::pinkNoise, seed++);
                std::vector<double> block (512);

                for (long j = 0; j < blocks + readingsPerSine; ++j)
                {
                    std::copy_n (signal.begin() + j * 512, 512, block.begin());
                    analysis.feed (block);

                    if (j < blocks)
                        continue;

                    analysis.analyse();

                    for (const auto method : { Method::phaseAdvance, Method::neighbourLevels })
                    {
                        const auto cents = std::abs (1200.0 * std::log2 (analysis.estimate (method, shape) / hz));
                        auto& entry = worst.cents[(size_t) method][(size_t) octave];
                        entry = std::max (entry, std::isfinite (cents) ? cents : 1200.0);
                    }
                }
            }
        }
    }

    return worst;
}

const Worst& worstOf (Condition condition)
{
    static const Worst clean = sweep (Condition::clean);

    if (condition == Condition::clean)
        return clean;

    static const Worst noisy = sweep (Condition::pinkNoise);
    return noisy;
}

void reportOctave (benchmark::State& state, Condition condition, Method method, int octave)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (worstOf (condition));

    const auto target = condition == Condition::clean ? 0.5 : 2.0;
    const auto worst = worstOf (condition).cents[(size_t) method][(size_t) octave];
    state.counters["worstCents"] = worst;
    state.counters["targetCents"] = target;
    state.counters["meets"] = worst <= target ? 1.0 : 0.0;
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto condition : { Condition::clean, Condition::pinkNoise })
    {
        for (const auto method : { Method::phaseAdvance, Method::neighbourLevels })
        {
            for (int octave = 0; octave <= lowestOctave (condition); ++octave)
            {
                const auto name = std::string (condition == Condition::clean ? "SteadySine" : "SineInPinkNoise")
                                  + (method == Method::phaseAdvance ? "/phaseAdvance" : "/neighbourLevels") + "/octave:" + std::to_string (octave);
                benchmark::RegisterBenchmark (name.c_str(), reportOctave, condition, method, octave)->Iterations (1);
            }
        }
    }

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
