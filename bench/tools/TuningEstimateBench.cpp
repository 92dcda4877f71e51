// How well tessiview-render --estimate-tuning follows a recording's concert pitch: each instrument
// of the General MIDI sound font plays its melody, and copies of that file detuned by known
// amounts (played faster or slower, resampled back) must read the original's estimate moved by
// the shift. A pitch tracker runs beside it on the same files as the peer: aubio's yin, the
// offsets of its pitched frames from the nearest note averaged around the circle of a semitone.
// The figures are counters, in Hz: worstErrorHz (the estimate's largest error over the copies)
// against targetHz, meets 1 or 0, peerWorstErrorHz, and originalHz, the original's estimate.
// The timings mean nothing.

#include "../../tests/support/GeneralMidiTake.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

namespace
{
/** The detunings of the copies, in cents, across the estimate's window of half a semitone. */
constexpr double shifts[] = { -45.0, -25.0, 20.0, 42.0 };

/** The A4 of tessiview-render --estimate-tuning on the file, or -1 if it made none. */
double estimateOf (const juce::File& file)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { TESSIVIEW_RENDER_PATH, file.getFullPathName(), "--estimate-tuning" }))
        return -1.0;

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    const auto line = output.fromFirstOccurrenceOf ("A4 = ", false, false);
    return line.isEmpty() ? -1.0 : line.upToFirstOccurrenceOf (" Hz", false, false).getDoubleValue();
}

/** The peer's A4: aubiopitch's yin over the file, its frames above -50 dB full scale, the mean
    offset of their pitches from the nearest equal-tempered note of A4 = 440 Hz, taken around the
    circle of a semitone so that offsets either side of half a semitone average as neighbours.
    -1 when it found no pitch. */
double peerEstimateOf (const juce::File& file)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "aubiopitch", "-i", file.getFullPathName(), "-p", "yin", "-u", "midi", "-s", "-50" }))
        return -1.0;

    const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
    process.waitForProcessToFinish (120000);
    std::complex<double> sum;

    for (const auto& line : lines)
    {
        const auto note = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

        if (note > 0.0)
            sum += std::polar (1.0, juce::MathConstants<double>::twoPi * note);
    }

    return std::abs (sum) > 0.0 ? 440.0 * std::exp2 (std::arg (sum) / juce::MathConstants<double>::twoPi / 12.0) : -1.0;
}

/** The error in Hz of a copy's estimate against the original's moved by the shift. A copy at the
    edge of the estimate's window of half a semitone may be read at either end of it: either
    reading counts as right. */
double errorOf (double original, double copy, double shiftCents)
{
    if (original < 0.0 || copy < 0.0)
        return 1000.0;

    const auto expected = original * std::exp2 (shiftCents / 1200.0);
    auto error = 1000.0;

    for (const auto semitones : { -1.0, 0.0, 1.0 })
        error = std::min (error, std::abs (copy - expected * std::exp2 (semitones / 12.0)));

    return error;
}

void detunedCopies (benchmark::State& state, const NamedTake& instrument, double targetHz)
{
    const auto folder = juce::File::createTempFile ("tessiview-estimate-bench");
    folder.createDirectory();
    auto worst = 0.0, peerWorst = 0.0, original = -1.0, peerOriginal = -1.0;

    for (auto _ : state)
    {
        const auto plain = instrument.take.render (folder, "original");

        if (! plain.existsAsFile())
        {
            state.SkipWithError ("cannot play the take with fluidsynth's General MIDI sound font");
            break;
        }

        original = estimateOf (plain);
        peerOriginal = peerEstimateOf (plain);

        for (const auto shift : shifts)
        {
            const auto copy = folder.getChildFile ("copy.wav");

            if (! GeneralMidiTake::detune (plain, shift, copy))
            {
                state.SkipWithError ("cannot write the detuned copy");
                break;
            }

            worst = std::max (worst, errorOf (original, estimateOf (copy), shift));
            peerWorst = std::max (peerWorst, errorOf (peerOriginal, peerEstimateOf (copy), shift));
        }
    }

    folder.deleteRecursively();
    state.counters["originalHz"] = original;
    state.counters["worstErrorHz"] = worst;
    state.counters["targetHz"] = targetHz;
    state.counters["meets"] = worst <= targetHz ? 1.0 : 0.0;
    state.counters["peerWorstErrorHz"] = peerWorst;
}

const bool registered = [] {
    for (const auto& instrument : instrumentTakes())
    {
        const auto name = std::string (instrument.name);
        const auto target = name == "violin" || name == "choir" ? 0.5 : 0.2;
        benchmark::RegisterBenchmark (("BM_EstimateOnDetunedCopies/" + name).c_str(), detunedCopies, instrument, target)->Iterations (1);
    }

    return true;
}();
} // namespace

BENCHMARK_MAIN();
