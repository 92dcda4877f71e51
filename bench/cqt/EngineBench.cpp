#include "BenchRatio.h"

#include "cqt/ConstantQTransform.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Engine = Cqt::ConstantQTransform<48, 10>;
constexpr int blockSize = 512;

/** Budget of the filter bank per host input sample, in nanoseconds. */
constexpr double filterBankBudgetNs = 15.0;

std::vector<double> noise (std::size_t count)
{
    std::mt19937 generator (48);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);
    std::vector<double> samples (count);

    for (auto& sample : samples)
        sample = distribution (generator);

    return samples;
}

std::unique_ptr<Engine> makeFedEngine (double sampleRate)
{
    auto engine = std::make_unique<Engine>();

    for (int k = 0; k < 10; ++k)
        engine->setHopSize (k, 512 >> k);

    engine->prepare (sampleRate, blockSize);
    const auto input = noise (blockSize);

    for (int block = 0; block < 8; ++block)
        engine->inputBlock (input.data(), blockSize);

    return engine;
}

/** One octave job: copy, window, FFT, scaling and the 48 sparse products. */
void engineTransformOctave (benchmark::State& state)
{
    auto engine = makeFedEngine (44100);

    for (auto _ : state)
    {
        engine->transformOctave ({ 0, 0, 0 });
        benchmark::DoNotOptimize (engine->getOctaveResult (0));
        benchmark::ClobberMemory();
    }
}

/** The octave job with each bin's tone frequency: two frames one sample apart, and 48 phase
    advances. */
void engineTransformOctaveWithTones (benchmark::State& state)
{
    auto engine = makeFedEngine (44100);

    for (auto _ : state)
    {
        engine->transformOctaveWithTones ({ 0, 0, 0 });
        benchmark::DoNotOptimize (engine->getOctaveToneFrequencies (0));
        benchmark::ClobberMemory();
    }
}

/** The octave job on one product path (the FFT on its fastest path either way): the baseline is
    what a processor without AVX2 runs. */
void octaveTransform (benchmark::State& state, Cqt::KernelProducts::Path path)
{
    if (! Cqt::KernelProducts::isAvailable (path))
    {
        state.SkipWithError ("this processor cannot run the path");
        return;
    }

    const auto engine = makeFedEngine (44100);
    double frequencies[48];

    for (int b = 0; b < 48; ++b)
        frequencies[b] = engine->getBinFrequencies()[0][(std::size_t) b].load();

    Cqt::ConstantQKernels kernels (48);
    kernels.rebuild (frequencies, 44100);
    Cqt::RingBuffer ring;
    ring.reset (1024);
    const auto input = noise (1024);
    ring.write (input.data(), input.size());
    Cqt::OctaveTransform transform (48, ring, path);
    transform.offerKernels (kernels, 1);

    for (auto _ : state)
    {
        transform.transform (0);
        benchmark::DoNotOptimize (transform.getResult());
        benchmark::ClobberMemory();
    }
}

/** The audio thread's filter bank on host blocks of 512 at the given rate (kernels already built). */
void engineFilterBank (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    auto engine = makeFedEngine (sampleRate);
    const auto input = noise (blockSize);

    for (auto _ : state)
    {
        engine->inputBlock (input.data(), blockSize);
        benchmark::ClobberMemory();
    }

    state.counters["perSample"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** The time budget of one filter-bank block, as a reference for the ratio lines below. */
void filterBankBudget (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (filterBankBudgetNs * 1.0e-9 * blockSize);
}

/** A tuning change as the processor's audio thread makes it before a block: the new frequency
    table, the kernel rebuild and the hand-over to the ten octaves. */
void engineKernelRebuild (benchmark::State& state)
{
    auto engine = makeFedEngine (44100);
    const double pitches[] = { 440.0, 432.0 };
    int next = 0;

    for (auto _ : state)
    {
        engine->setConcertPitch (pitches[next ^= 1]);
        engine->inputBlock (nullptr, 0);
        benchmark::ClobberMemory();
    }
}

/** The rebuild's budget, 150 us, as a reference for the ratio line below. */
void kernelRebuildBudget (benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime (150.0e-6);
}

/** Host samples from a tone's onset to the end of the 64-sample block after which octave 0's
    results first show it: its bin above `level` (silence reads exactly 0). Engine only, no
    threads: octave 0 is transformed after every block. */
long toneOnsetDelay (double sampleRate, int maximum, int onset, double level)
{
    constexpr int hostBlock = 64, bin = 24;
    Engine engine;

    for (int k = 0; k < 10; ++k)
        engine.setHopSize (k, 512 >> k);

    engine.prepare (sampleRate, maximum);
    const auto frequency = engine.getBinFrequencies()[0][bin].load();
    std::vector<double> block (hostBlock);

    for (long start = 0; start < onset + 4L * maximum + 4096; start += hostBlock)
    {
        for (int i = 0; i < hostBlock; ++i)
        {
            const auto t = start + i - onset;
            block[(std::size_t) i] = t < 0 ? 0.0 : std::sin (2.0 * 3.141592653589793 * frequency * (double) t / sampleRate);
        }

        engine.inputBlock (block.data(), hostBlock);
        engine.transformOctave ({ 0, 0, 0 });

        if (std::abs (engine.getOctaveResult (0)[bin]) > level)
            return start + hostBlock - onset;
    }

    return std::numeric_limits<long>::max();
}

/** The delay of a tone's first appearance in octave 0's results (above the display's floor of
    -100 dB) at 48 kHz in 64-sample blocks, for the announced maximum state.range (0): the worst
    over onsets at every 64-sample step of a hop, after some silence. Also the delay until the bin
    reaches 1 % of a steady tone's level, which the window's tapered end adds to. */
void engineToneOnsetDelay (benchmark::State& state)
{
    constexpr double sampleRate = 48000, displayFloor = 1.0e-5, onePercent = 0.01 * 4.234247;
    constexpr int silence = 16384, limit = 512;
    const auto maximum = (int) state.range (0);
    long firstAppearance = 0, toOnePercent = 0;

    for (auto _ : state)
    {
        for (int onset = silence; onset < silence + 512; onset += 64)
        {
            firstAppearance = std::max (firstAppearance, toneOnsetDelay (sampleRate, maximum, onset, displayFloor));
            toOnePercent = std::max (toOnePercent, toneOnsetDelay (sampleRate, maximum, onset, onePercent));
        }
    }

    state.counters["delaySamples"] = (double) firstAppearance;
    state.counters["delayMs"] = (double) firstAppearance / sampleRate * 1000.0;
    state.counters["to1PercentSamples"] = (double) toOnePercent;
    state.SetLabel (firstAppearance <= limit ? "target <= 512 samples: met" : "target <= 512 samples: MISSED");
}

/** Minor page faults of the calling thread so far. */
long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Setting
{
    double rate;
    int maxBlock;
};

/** The settings the first-block benchmarks prepare at; each first block follows a prepare at the
    next setting in the list, so the rate and the block size change every time. */
constexpr Setting blockSettings[] = { { 48000, 256 }, { 96000, 1024 }, { 44100, 8192 } };

/** One maximum block on the audio thread and a transform of every octave, as the workers would
    run them after it; returns the seconds it took. */
double timeOneBlock (Engine& engine, const std::vector<double>& input, int count)
{
    const auto start = std::chrono::steady_clock::now();
    engine.inputBlock (input.data(), count);

    for (int k = 0; k < 10; ++k)
        engine.transformOctave ({ 0, k, 0 });

    benchmark::ClobberMemory();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** The first block after a prepare at a new rate and block size (blockSettings[state.range (0)]),
    with the minor page faults the thread takes meanwhile (target: none). */
void engineFirstBlockAfterPrepare (benchmark::State& state)
{
    const auto& setting = blockSettings[state.range (0)];
    const auto& earlier = blockSettings[((std::size_t) state.range (0) + 1) % std::size (blockSettings)];
    const auto input = noise (8192);
    auto engine = makeFedEngine (earlier.rate);
    long faults = 0;

    for (auto _ : state)
    {
        engine->prepare (earlier.rate, earlier.maxBlock);
        engine->inputBlock (input.data(), earlier.maxBlock);
        engine->prepare (setting.rate, setting.maxBlock);

        const auto before = minorFaultsOfThisThread();
        state.SetIterationTime (timeOneBlock (*engine, input, setting.maxBlock));
        faults += minorFaultsOfThisThread() - before;
    }

    state.counters["minorFaults"] = benchmark::Counter ((double) faults, benchmark::Counter::kAvgIterations);
}

/** The first block of a freshly built engine after its prepare at blockSettings[state.range (0)],
    as in a plug-in instance just loaded; with the thread's minor page faults (target: none). One
    engine runs it before the timing, so that the code is paged in. */
void engineFirstBlockOfAFreshEngine (benchmark::State& state)
{
    const auto& setting = blockSettings[state.range (0)];
    const auto input = noise (8192);
    long faults = 0;

    const auto prepareFresh = [&setting]
    {
        auto engine = std::make_unique<Engine>();

        for (int k = 0; k < 10; ++k)
            engine->setHopSize (k, 512 >> k);

        engine->prepare (setting.rate, setting.maxBlock);
        return engine;
    };

    timeOneBlock (*prepareFresh(), input, setting.maxBlock);

    for (auto _ : state)
    {
        const auto engine = prepareFresh();
        const auto before = minorFaultsOfThisThread();
        state.SetIterationTime (timeOneBlock (*engine, input, setting.maxBlock));
        faults += minorFaultsOfThisThread() - before;
    }

    state.counters["minorFaults"] = benchmark::Counter ((double) faults, benchmark::Counter::kAvgIterations);
}

/** The same block in steady state, as the reference of the first block. */
void engineSteadyBlock (benchmark::State& state)
{
    const auto& setting = blockSettings[state.range (0)];
    const auto input = noise (8192);
    auto engine = makeFedEngine (setting.rate);
    engine->prepare (setting.rate, setting.maxBlock);
    long faults = 0;

    for (int block = 0; block < 8; ++block)
        engine->inputBlock (input.data(), setting.maxBlock);

    for (auto _ : state)
    {
        const auto before = minorFaultsOfThisThread();
        state.SetIterationTime (timeOneBlock (*engine, input, setting.maxBlock));
        faults += minorFaultsOfThisThread() - before;
    }

    state.counters["minorFaults"] = benchmark::Counter ((double) faults, benchmark::Counter::kAvgIterations);
}

BENCHMARK (engineTransformOctave);
BENCHMARK (engineTransformOctaveWithTones);
BENCHMARK_CAPTURE (octaveTransform, baselineProducts, Cqt::KernelProducts::Path::baseline);
BENCHMARK_CAPTURE (octaveTransform, avx2Products, Cqt::KernelProducts::Path::avx2);
BENCHMARK (engineFilterBank)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (filterBankBudget)->UseManualTime()->Iterations (1);
BENCHMARK (engineKernelRebuild)->Unit (benchmark::kMicrosecond);
BENCHMARK (kernelRebuildBudget)->UseManualTime()->Iterations (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineToneOnsetDelay)->Arg (64)->Arg (512)->Arg (2048)->Arg (8192)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (engineFirstBlockAfterPrepare)->DenseRange (0, 2)->UseManualTime()->Iterations (400)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineFirstBlockOfAFreshEngine)->DenseRange (0, 2)->UseManualTime()->Iterations (100)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineSteadyBlock)->DenseRange (0, 2)->UseManualTime()->Unit (benchmark::kMicrosecond);

const Bench::RatioTarget transformTarget { "engineTransformOctave", "fftwR2c512", 3.0 };
const Bench::RatioTarget filterBank48 { "engineFilterBank/48000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget filterBank96 { "engineFilterBank/96000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget filterBank192 { "engineFilterBank/192000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget rebuildTarget { "engineKernelRebuild", "kernelRebuildBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget firstBlock0 { "engineFirstBlockAfterPrepare/0/iterations:400/manual_time", "engineSteadyBlock/0/manual_time", 2.0 };
const Bench::RatioTarget firstBlock1 { "engineFirstBlockAfterPrepare/1/iterations:400/manual_time", "engineSteadyBlock/1/manual_time", 2.0 };
const Bench::RatioTarget firstBlock2 { "engineFirstBlockAfterPrepare/2/iterations:400/manual_time", "engineSteadyBlock/2/manual_time", 2.0 };
const Bench::RatioTarget freshBlock0 { "engineFirstBlockOfAFreshEngine/0/iterations:100/manual_time", "engineSteadyBlock/0/manual_time", 2.0 };
const Bench::RatioTarget freshBlock1 { "engineFirstBlockOfAFreshEngine/1/iterations:100/manual_time", "engineSteadyBlock/1/manual_time", 2.0 };
const Bench::RatioTarget freshBlock2 { "engineFirstBlockOfAFreshEngine/2/iterations:100/manual_time", "engineSteadyBlock/2/manual_time", 2.0 };

} // namespace
