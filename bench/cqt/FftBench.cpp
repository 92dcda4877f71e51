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
    fillRandom (input);

    for (auto _ : state)
    {
        transform();
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

/** Times Cqt::Fft of a kind on a path: `automatic` is what the engine runs on this processor. */
void fft512 (benchmark::State& state, Fft::Kind kind, Fft::Path path)
{
    const Fft fft (kind, length, path);

    if (fft.getLength() != length)
    {
        state.SkipWithError ("this processor cannot run the path");
        return;
    }

    const auto size = size_t (kind == Fft::Kind::real ? length : 2 * length);
    AlignedBuffer<double> input (size), output (size);
    run (state, input, output, [&]
         { fft.forward (input.data(), output.data()); });
}

void fftwR2c512 (benchmark::State& state)
{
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

BENCHMARK_CAPTURE (fft512, real, Fft::Kind::real, Fft::Path::automatic);
BENCHMARK_CAPTURE (fft512, realSse2, Fft::Kind::real, Fft::Path::sse2);
BENCHMARK (fftwR2c512);
BENCHMARK_CAPTURE (fft512, complex, Fft::Kind::complex, Fft::Path::automatic);
BENCHMARK_CAPTURE (fft512, complexSse2, Fft::Kind::complex, Fft::Path::sse2);
BENCHMARK (fftwC2c512);

const Bench::RatioTarget realTarget { "fft512/real", "fftwR2c512", 1.25 };
const Bench::RatioTarget complexTarget { "fft512/complex", "fftwC2c512", 1.5 };

} // namespace
