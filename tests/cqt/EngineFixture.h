#pragma once

#include "cqt/ConstantQTransform.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace CqtTest
{

constexpr double pi = 3.141592653589793238462643383279502884;
using Engine = Cqt::ConstantQTransform<48, 10>;

/** Sets the processor's hop sizes, 512 / 2^k, and prepares. */
inline void prepareEngine (Engine& engine, double sampleRate, int maxBlockSize)
{
    for (int k = 0; k < 10; ++k)
        engine.setHopSize (k, 512 >> k);

    engine.prepare (sampleRate, maxBlockSize);
}

/** A prepared engine fed with a steady sine, transformed one octave at a time. */
class EngineFixture
{
public:
    void prepare (double rate, int maxBlockSize)
    {
        sampleRate = rate;
        blockSize = maxBlockSize;
        prepareEngine (*engine, rate, maxBlockSize);
    }

    /** Feeds `count` samples of amplitude x sin (2 pi frequency t + phase), continuing the time
        axis across calls, in host blocks of `hostBlock` samples (default: the maximum). */
    void feedSine (double frequency, double phase, long count, double amplitude = 1.0, int hostBlock = 0)
    {
        const auto length = hostBlock > 0 ? hostBlock : blockSize;
        std::vector<double> block ((std::size_t) length);

        for (long start = 0; start < count; start += length)
        {
            const auto n = (int) std::min<long> (length, count - start);

            for (int i = 0; i < n; ++i)
                block[(std::size_t) i] = amplitude * std::sin (2.0 * pi * frequency * (double) (time + i) / sampleRate + phase);

            engine->inputBlock (block.data(), n);
            time += n;
        }
    }

    /** Transforms an octave and returns its coefficients. */
    std::vector<std::complex<double>> transform (int octave, int delay = 0)
    {
        engine->transformOctave ({ 0, octave, delay });
        const auto* result = engine->getOctaveResult (octave);
        return { result, result + 48 };
    }

    double frequency (int octave, int bin) const { return engine->getBinFrequencies()[(std::size_t) octave][(std::size_t) bin].load(); }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    double sampleRate = 0.0;
    int blockSize = 0;
    long time = 0;
};

} // namespace CqtTest
