#include "BenchRatio.h"

#include "cqt/ConstantQTransform.h"

#include <benchmark/benchmark.h>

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

/** The audio thread's share of a tuning change: kernel rebuild and hand-over to the ten octaves.
    The message thread's part (the new frequency table) is not timed. */
void engineKernelRebuild (benchmark::State& state)
{
    auto engine = makeFedEngine (44100);
    const double pitches[] = { 440.0, 432.0 };
    int next = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        engine->setConcertPitch (pitches[next ^= 1]);
        state.ResumeTiming();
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

BENCHMARK (engineTransformOctave);
BENCHMARK_CAPTURE (octaveTransform, baselineProducts, Cqt::KernelProducts::Path::baseline);
BENCHMARK_CAPTURE (octaveTransform, avx2Products, Cqt::KernelProducts::Path::avx2);
BENCHMARK (engineFilterBank)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (filterBankBudget)->UseManualTime()->Iterations (1);
BENCHMARK (engineKernelRebuild)->Unit (benchmark::kMicrosecond);
BENCHMARK (kernelRebuildBudget)->UseManualTime()->Iterations (1)->Unit (benchmark::kMicrosecond);

const Bench::RatioTarget transformTarget { "engineTransformOctave", "fftwR2c512", 3.0 };
const Bench::RatioTarget filterBank48 { "engineFilterBank/48000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget filterBank96 { "engineFilterBank/96000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget filterBank192 { "engineFilterBank/192000", "filterBankBudget/iterations:1/manual_time", 1.0 };
const Bench::RatioTarget rebuildTarget { "engineKernelRebuild", "kernelRebuildBudget/iterations:1/manual_time", 1.0 };

} // namespace
