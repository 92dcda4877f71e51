/*
 * Times forward transforms of 512 points, real and complex, by Cqt::Fft and by FFTW. Each
 * benchmark sets up its transform and buffers, then hands a lambda to run(), which fills the input
 * and times only the calls. Both sides of a pair get the same numbers from a fixed seed, and the
 * targets at the end compare their medians.
 */
#include "BenchRatio.h"

#include "cqt/Fft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

namespace
{
using Cqt::AlignedBuffer;
using Cqt::Fft;

constexpr int length = 512;

void fillRandom (AlignedBuffer<double>& buffer)
{
    std::mt19937 generator (512);
    std::uniform_real_distribution<double> distribution (-1.0, 1.0);

    for (auto& value : buffer)
        value = distribution (generator);
}

/** Times `transform()` on a buffer of random input; the buffers stay the same across iterations. */
template <typename Transform>
void run (benchmark::State& state, AlignedBuffer<double>& input, AlignedBuffer<double>& output, Transform&& transform)
{
    // Filled here, after the callers' setup, because planning with FFTW_MEASURE overwrites both
    // arrays: a plan has to be made before this line.
    fillRandom (input);

    for (auto _ : state)
    {
        transform();
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

void fftReal512 (benchmark::State& state)
{
    const Fft fft (Fft::Kind::real, length);
    AlignedBuffer<double> input (length), output (length);
    run (state, input, output, [&]
         { fft.forward (input.data(), output.data()); });
}

void fftComplex512 (benchmark::State& state)
{
    const Fft fft (Fft::Kind::complex, length);
    AlignedBuffer<double> input (2 * length), output (2 * length);
    run (state, input, output, [&]
         { fft.forward (input.data(), output.data()); });
}

void fftwR2c512 (benchmark::State& state)
{
    // A real transform of 512 points has 512 / 2 + 1 = 257 complex bins, so FFTW writes 514
    // doubles, length + 2.
    AlignedBuffer<double> input (length), output (length + 2);
    auto* plan = fftw_plan_dft_r2c_1d (length, input.data(), reinterpret_cast<fftw_complex*> (output.data()), FFTW_MEASURE);
    run (state, input, output, [&]
         { fftw_execute (plan); });
    fftw_destroy_plan (plan);
}

void fftwC2c512 (benchmark::State& state)
{
    AlignedBuffer<double> input (2 * length), output (2 * length);
    auto* plan = fftw_plan_dft_1d (length, reinterpret_cast<fftw_complex*> (input.data()),
                                   reinterpret_cast<fftw_complex*> (output.data()), FFTW_FORWARD, FFTW_MEASURE);
    run (state, input, output, [&]
         { fftw_execute (plan); });
    fftw_destroy_plan (plan);
}

BENCHMARK (fftReal512);
BENCHMARK (fftwR2c512);
BENCHMARK (fftComplex512);
BENCHMARK (fftwC2c512);

// The names must equal the registered ones exactly, or the pair prints as not run. At 1.25, 500 ns
// against FFTW's 400 ns still meets the target.
const Bench::RatioTarget realTarget { "fftReal512", "fftwR2c512", 1.25 };
const Bench::RatioTarget complexTarget { "fftComplex512", "fftwC2c512", 1.5 };

} // namespace
