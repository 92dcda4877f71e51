// The pitch readout's accuracy, worst case per octave: steady sines from 27.5 Hz to 8 kHz at
// tunings across the whole range, at 44.1 and 48 kHz, clean and with pink noise 20 dB below the
// sine (from 55 Hz up). Each sine runs through the engine until the frames of its octave hold
// nothing else, as the display sees it once settled; the reading is the processor's own choice of
// the strongest bin. Two estimates are measured side by side: the tone frequency from the phase
// advance (what the readout shows) and a parabola through the neighbouring bins' levels in dB.
// The figures are counters: worstCents against targetCents, meets 1 or 0. The timings mean nothing.

#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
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

/** Pink noise from white Gaussian noise through three first-order sections (within 0.05 dB of
    -3 dB per octave above 10 Hz at 44.1 kHz). */
class PinkNoise
{
public:
    explicit PinkNoise (unsigned seed) : random (seed) {}

    double next()
    {
        const auto white = gaussian (random);
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return b0 + b1 + b2 + white * 0.1848;
    }

private:
    std::mt19937 random;
    std::normal_distribution<double> gaussian;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
};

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

    void feed (std::vector<double>& block) { engine->inputBlock (block.data(), (int) block.size()); }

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

    double estimate (Method method) const
    {
        const auto reading = Processor::strongestPitchIn (levels, tones, centres);

        if (method == Method::phaseAdvance)
            return reading.frequency;

        // A parabola through the three levels in dB, its vertex between the bins.
        const auto below = 20.0 * std::log10 (levelBeside (reading.octave, reading.bin, -1) + 1.0e-30);
        const auto peak = 20.0 * std::log10 (reading.magnitude);
        const auto above = 20.0 * std::log10 (levelBeside (reading.octave, reading.bin, 1) + 1.0e-30);
        const auto offset = 0.5 * (below - above) / (below - 2.0 * peak + above);
        const auto centre = centres[(size_t) reading.octave][(size_t) reading.bin].load();
        return centre * std::exp2 (offset / Processor::binsPerOctave);
    }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Processor::BinTable levels {}, tones {}, centres {};
};

/** The engine octave (0 the highest) whose bins hold `hz` at the tuning. */
int octaveOf (double hz, double tuning)
{
    const auto binsAboveLowestC = std::round (48.0 * (std::log2 (hz / tuning) + 4.75)) ;
    return std::clamp (9 - (int) std::floor (binsAboveLowestC / 48.0), 0, 9);
}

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
                        const auto cents = std::abs (1200.0 * std::log2 (analysis.estimate (method) / hz));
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
