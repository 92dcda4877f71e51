#pragma once

#include "Eventually.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <vector>

namespace ProcessorTest
{

using Processor = AudioPluginAudioProcessor;
using Row = std::array<double, Processor::binsPerOctave>;

constexpr double pi = 3.141592653589793238462643383279502884;

/** Bin 0 of octave 0 at 440 Hz, in Hz. */
constexpr double octaveZeroBinZero = 8372.018090;

/** One octave's row of a processor's table, read element by element. */
inline Row rowOf (const Processor::BinTable& table, int octave)
{
    Row row {};

    for (size_t bin = 0; bin < row.size(); ++bin)
        row[bin] = table[(size_t) octave][bin].load();

    return row;
}

/** The largest value of a whole table. */
inline double largestOf (const Processor::BinTable& table)
{
    auto largest = 0.0;

    for (int octave = 0; octave < Processor::octaveCount; ++octave)
        for (const auto value : rowOf (table, octave))
            largest = std::max (largest, value);

    return largest;
}

/** +1 or -1 following the sign of a sine of `frequency` Hz: a square wave whose every sample is
    exact in any precision, so scaled copies of it keep their exact values.
*/
inline std::vector<double> squareWave (int length, double frequency = octaveZeroBinZero, double sampleRate = 44100.0)
{
    std::vector<double> wave ((size_t) length);

    for (int i = 0; i < length; ++i)
        wave[(size_t) i] = std::sin (2.0 * pi * frequency * i / sampleRate) >= 0.0 ? 1.0 : -1.0;

    return wave;
}

inline std::vector<double> scaled (std::vector<double> signal, double factor)
{
    for (auto& sample : signal)
        sample *= factor;

    return signal;
}

/** The magnitudes that a second engine, prepared as the processor prepares its own and fed
    `signal` in blocks of `blockSize`, gives for one octave: what the processor's worker must
    report when exactly these samples reached its engine.
*/
inline Row referenceMagnitudes (const std::vector<double>& signal, double sampleRate, int blockSize, int octave = 0)
{
    auto engine = std::make_unique<Cqt::ConstantQTransform<Processor::binsPerOctave, Processor::octaveCount>>();
    engine->prepare (sampleRate, blockSize);

    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        engine->inputBlock (signal.data() + start, (int) std::min (signal.size() - start, (size_t) blockSize));

    engine->transformOctave ({ 0, octave, 0 });
    const auto* result = engine->getOctaveResult (octave);

    Row row {};

    for (size_t bin = 0; bin < row.size(); ++bin)
        row[bin] = std::sqrt (result[bin].real() * result[bin].real() + result[bin].imag() * result[bin].imag());

    return row;
}

/** Waits until the worker of `octave` has reported `expected`. Between polls it hands the
    processor empty blocks, as a host keeps calling: an octave that was busy when the new kernels
    came takes them at a later block.
*/
inline bool rowBecomes (Processor& processor, int octave, const Row& expected)
{
    juce::AudioBuffer<float> empty (processor.getTotalNumInputChannels(), 0);
    juce::MidiBuffer midi;

    return eventually ([&]
                       {
                           processor.processBlock (empty, midi);
                           return rowOf (processor.magnitudes, octave) == expected;
                       });
}

} // namespace ProcessorTest
