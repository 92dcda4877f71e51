#include "tools/TestSignal.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

// tessiview-render --spectrogram on long files, timed and measured as a separate process: wall
// time and the program's peak resident memory. The files are written into a temporary folder
// at run time, in chunks, and removed afterwards.

extern char** environ;

namespace
{
constexpr double sampleRate = 44100.0;

/** A WAV file of a slow sweep with a chord over it, written chunk by chunk. */
juce::File writeLongFile (const juce::File& folder, double seconds, int channels)
{
    const auto file = folder.getChildFile ("long.wav");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                             (unsigned int) channels, 16, {}, 0));
    const int chunk = 1 << 16;
    juce::AudioBuffer<float> buffer (channels, chunk);
    const auto total = (juce::int64) (seconds * sampleRate);
    auto phase = 0.0;

    for (juce::int64 done = 0; done < total; done += chunk)
    {
        const auto count = (int) std::min<juce::int64> (chunk, total - done);

        for (int i = 0; i < count; ++i)
        {
            // An octave up and down every 20 s from 110 Hz.
            const auto t = (double) (done + i) / sampleRate;
            phase += juce::MathConstants<double>::twoPi * 110.0 * std::pow (2.0, 0.5 + 0.5 * std::sin (t * 0.1 * juce::MathConstants<double>::pi)) / sampleRate;
            const auto sample = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t));

            for (int channel = 0; channel < channels; ++channel)
                buffer.setSample (channel, i, sample);
        }

        writer->writeFromAudioSampleBuffer (buffer, 0, count);
    }

    return file;
}

struct RunCost
{
    double seconds;
    double peakMegabytes;
};

/** Runs the program to its end; its peak memory from the kernel's accounting of that child. */
RunCost runRender (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    pid_t child = 0;

    if (posix_spawn (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return { -1.0, -1.0 };

    int status = 0;
    rusage usage {};
    wait4 (child, &status, 0, &usage);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    return { WIFEXITED (status) && WEXITSTATUS (status) == 0 ? seconds : -1.0, usage.ru_maxrss / 1024.0 };
}

void spectrogramOf (benchmark::State& state, double seconds, int channels, double timeTarget, double memoryTarget)
{
    const auto folder = juce::File::createTempFile ("tessiview-bench");
    folder.createDirectory();
    const auto input = writeLongFile (folder, seconds, channels);
    const auto output = folder.getChildFile ("out.png");
    RunCost cost {};

    for (auto _ : state)
    {
        cost = runRender ({ TESSIVIEW_RENDER_PATH, input.getFullPathName().toStdString(), "--spectrogram", "-o",
                            output.getFullPathName().toStdString() });
        state.SetIterationTime (cost.seconds);

        if (cost.seconds < 0.0)
            state.SkipWithError ("tessiview-render failed");
    }

    folder.deleteRecursively();
    state.counters["seconds"] = cost.seconds;
    state.counters["peak_MB"] = cost.peakMegabytes;

    if (timeTarget > 0.0)
        state.counters["seconds_target"] = timeTarget;

    state.counters["peak_MB_target"] = memoryTarget;
}

// A 10-minute stereo take: below 3 s and 100 MB.
void BM_SpectrogramOfTenMinutesStereo (benchmark::State& state) { spectrogramOf (state, 600.0, 2, 3.0, 100.0); }
// A 3-hour mono recording: below 200 MB, whatever the time.
void BM_SpectrogramOfThreeHours (benchmark::State& state) { spectrogramOf (state, 3.0 * 3600.0, 1, 0.0, 200.0); }
} // namespace

BENCHMARK (BM_SpectrogramOfTenMinutesStereo)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (3);
BENCHMARK (BM_SpectrogramOfThreeHours)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1);

BENCHMARK_MAIN();
