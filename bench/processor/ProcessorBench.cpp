#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;

/** A processor prepared at 48 kHz for blocks of `blockSize`, and a stereo block of noise. */
struct PreparedProcessor
{
    explicit PreparedProcessor (int blockSize) : buffer (2, blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);

        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, uniform (random));

        processor.setChannel (2);

        // The first block after prepareToPlay builds the kernels; the steady state follows it.
        process();
    }

    void process() { processor.processBlock (buffer, midi); }

    AudioPluginAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void reportPerSample (benchmark::State& state, int blockSize)
{
    state.counters["perSample"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** processBlock in the steady state: channel selection and the engine's filter bank. */
void ProcessBlockSteady (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    PreparedProcessor prepared (blockSize);

    for (auto _ : state)
        prepared.process();

    reportPerSample (state, blockSize);
}

/** The block right after a setTuning, which rebuilds the 48 kernels on the audio thread. */
void ProcessBlockAfterSetTuning (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    PreparedProcessor prepared (blockSize);
    auto high = false;

    for (auto _ : state)
    {
        state.PauseTiming();
        high = ! high;
        prepared.processor.setTuning (high ? 441.0 : 439.0);
        state.ResumeTiming();

        prepared.process();
    }

    reportPerSample (state, blockSize);
}

double processCpuSeconds()
{
    timespec time {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &time);
    return (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
}

/** The CPU time the ten workers take per second, with the benchmark's own thread asleep. The
    workers wake on the clock, not on the audio, so a second of waiting is a second of audio.
*/
void WorkersCpuPerSecondOfAudio (benchmark::State& state)
{
    PreparedProcessor prepared (512);

    for (auto _ : state)
    {
        const auto before = processCpuSeconds();
        std::this_thread::sleep_for (std::chrono::seconds (1));
        state.SetIterationTime (processCpuSeconds() - before);
    }

    state.counters["cpuPerAudioSecond"] = benchmark::Counter ((double) state.iterations(),
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (ProcessBlockSteady)->Arg (32)->Arg (512);
BENCHMARK (ProcessBlockAfterSetTuning)->Arg (32)->Arg (512);
BENCHMARK (WorkersCpuPerSecondOfAudio)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processor's parameter tree needs the framework's message thread, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
