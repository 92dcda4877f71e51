#include "BenchRatio.h"

#include "cqt/RateConverter.h"
#include "tests/cqt/UniformNoise.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

// The analysed channel's rate conversion per host block of 512 samples, against libsoxr on the
// same ratio, fed and drained block by block as a real-time caller would use it: at its high
// quality (20 bits, the nearest to the converter's 120 dB) and at its very high quality.

namespace
{
constexpr int blockSize = 512;

void rateConverter (benchmark::State& state, double inputRate, double outputRate)
{
    Cqt::RateConverter converter;
    converter.prepare (inputRate, outputRate, blockSize);
    const auto input = CqtTest::uniformNoise (blockSize, 32);

    for (auto _ : state)
    {
        const auto output = converter.process (input.data(), blockSize);
        benchmark::DoNotOptimize (output.samples[0]);
        benchmark::ClobberMemory();
    }
}

void soxr (benchmark::State& state, double inputRate, double outputRate, unsigned long recipe)
{
    const auto io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const auto quality = soxr_quality_spec (recipe, 0);
    soxr_error_t error = nullptr;
    auto* resampler = soxr_create (inputRate, outputRate, 1, &error, &io, &quality, nullptr);

    if (error != nullptr)
    {
        state.SkipWithError (error);
        return;
    }

    const auto input = CqtTest::uniformNoise (blockSize, 32);
    std::vector<double> output ((std::size_t) std::ceil (blockSize * outputRate / inputRate) + 64);

    for (auto _ : state)
    {
        std::size_t used = 0, made = 0;
        soxr_process (resampler, input.data(), blockSize, &used, output.data(), output.size(), &made);
        benchmark::DoNotOptimize (output[0]);
        benchmark::ClobberMemory();
    }

    soxr_delete (resampler);
}

BENCHMARK_CAPTURE (rateConverter, 8000to44100, 8000.0, 44100.0);
BENCHMARK_CAPTURE (soxr, hq8000to44100, 8000.0, 44100.0, SOXR_HQ);
BENCHMARK_CAPTURE (soxr, vhq8000to44100, 8000.0, 44100.0, SOXR_VHQ);
BENCHMARK_CAPTURE (rateConverter, 32000to44100, 32000.0, 44100.0);
BENCHMARK_CAPTURE (soxr, hq32000to44100, 32000.0, 44100.0, SOXR_HQ);
BENCHMARK_CAPTURE (soxr, vhq32000to44100, 32000.0, 44100.0, SOXR_VHQ);
BENCHMARK_CAPTURE (rateConverter, 50000to48000, 50000.0, 48000.0);
BENCHMARK_CAPTURE (soxr, hq50000to48000, 50000.0, 48000.0, SOXR_HQ);
BENCHMARK_CAPTURE (soxr, vhq50000to48000, 50000.0, 48000.0, SOXR_VHQ);
// A ratio of no small numbers: the cubic pieces.
BENCHMARK_CAPTURE (rateConverter, 32001to44100, 32001.0, 44100.0);
BENCHMARK_CAPTURE (soxr, hq32001to44100, 32001.0, 44100.0, SOXR_HQ);

const Bench::RatioTarget upTarget { "rateConverter/32000to44100", "soxr/hq32000to44100", 8.0 };
const Bench::RatioTarget downTarget { "rateConverter/50000to48000", "soxr/hq50000to48000", 8.0 };
const Bench::RatioTarget anyRatioTarget { "rateConverter/32001to44100", "soxr/hq32001to44100", 30.0 };

} // namespace
