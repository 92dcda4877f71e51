#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** A processor prepared at 48 kHz for blocks of `blockSize` (unless told not to), and a stereo
    block of noise.
*/
struct PreparedProcessor
{
    explicit PreparedProcessor (int blockSize, bool prepare = true) : buffer (2, blockSize)
    {
        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, uniform (random));

        processor.setChannel (2);

        if (! prepare)
            return;

        // The first block after prepareToPlay builds the kernels; the steady state follows it.
        processor.prepareToPlay (sampleRate, blockSize);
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

double secondsOf (clockid_t clock)
{
    timespec time {};
    clock_gettime (clock, &time);
    return (double) time.tv_sec + (double) time.tv_nsec * 1.0e-9;
}

long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

constexpr int instanceCount = 30;
constexpr int hostBlockSize = 256;

/** What the instances hear, and whether anyone looks. */
enum class Session
{
    audioNoDisplay,
    noAudio,
    audioOneDisplay,
    noAudioOneDisplay,
    audioOneDisplayOverlayingEight
};

/** Thirty instances at 48 kHz, fed 256-sample blocks at real-time pace by one thread (the host's
    audio thread). The CPU of everything but the feeding thread and this benchmark's own sleeping
    thread is the workers' (and JUCE's timer thread, which the parameter trees keep).
*/
void ThirtyInstancesCpuPerSecondOfAudio (benchmark::State& state)
{
    const auto session = (Session) state.range (0);
    const auto overlays = session == Session::audioOneDisplayOverlayingEight;
    const auto audio = session == Session::audioNoDisplay || session == Session::audioOneDisplay || overlays;
    const auto display = session == Session::audioOneDisplay || session == Session::noAudioOneDisplay || overlays;
    constexpr double seconds = 5.0;

    std::vector<std::unique_ptr<PreparedProcessor>> instances;

    for (int i = 0; i < instanceCount; ++i)
        instances.push_back (std::make_unique<PreparedProcessor> (hostBlockSize));

    if (display)
        instances.front()->processor.displayOpened();

    // The editor of the first shows eight others and watches itself for the collisions; the
    // other 21 are unwatched.
    std::vector<std::unique_ptr<InstanceRegistry::Watch>> watches;

    for (int i = 0; overlays && i <= 8; ++i)
        watches.push_back (std::make_unique<InstanceRegistry::Watch> (InstanceRegistry::shared(), *instances[(size_t) i]->processor.getRegistration().getHandle()));

    auto feed = [&] (double duration, double& feederCpu)
    {
        std::thread feeder ([&]
                            {
                                const auto cpuBefore = secondsOf (CLOCK_THREAD_CPUTIME_ID);
                                const auto hop = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (hostBlockSize / sampleRate));
                                const auto blocks = (long) (duration * sampleRate / hostBlockSize);
                                auto next = std::chrono::steady_clock::now();

                                for (long block = 0; block < blocks; ++block)
                                {
                                    for (auto& instance : instances)
                                        instance->process();

                                    next += hop;
                                    std::this_thread::sleep_until (next);
                                }

                                feederCpu = secondsOf (CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
                            });
        feeder.join();
    };

    // Every session starts from audio that flowed, then either goes on or stops (and the host
    // suspends the instances).
    auto warmUpCpu = 0.0;
    feed (0.5, warmUpCpu);

    if (! audio)
        for (auto& instance : instances)
            instance->processor.releaseResources();

    for (auto _ : state)
    {
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto cpuBefore = secondsOf (CLOCK_PROCESS_CPUTIME_ID);
        auto feederCpu = 0.0;

        if (audio)
            feed (seconds, feederCpu);
        else
            std::this_thread::sleep_for (std::chrono::duration<double> (seconds));

        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
        const auto workersCpu = secondsOf (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - feederCpu;

        state.SetIterationTime (wall);
        state.counters["workersPercentOfCore"] = 100.0 * workersCpu / wall;
        state.counters["feederPercentOfCore"] = 100.0 * feederCpu / wall;
    }

    if (display)
        instances.front()->processor.displayClosed();
}

/** The floor under the workers' cost on this machine: ten threads that do nothing but timed waits
    of 10 ms, as ten workers of one instance wake at 48 kHz while audio flows to a display.
*/
void TenThreadsWakingEvery10Milliseconds (benchmark::State& state)
{
    std::atomic<bool> stopRequested { false };
    std::vector<std::thread> threads;

    for (int i = 0; i < 10; ++i)
        threads.emplace_back ([&]
                              {
                                  std::mutex mutex;
                                  std::condition_variable condition;
                                  std::unique_lock<std::mutex> lock (mutex);

                                  while (! stopRequested)
                                      condition.wait_for (lock, std::chrono::milliseconds (10));
                              });

    for (auto _ : state)
    {
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto cpuBefore = secondsOf (CLOCK_PROCESS_CPUTIME_ID);
        std::this_thread::sleep_for (std::chrono::seconds (5));
        const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();

        state.SetIterationTime (wall);
        state.counters["threadsPercentOfCore"] = 100.0 * (secondsOf (CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / wall;
    }

    stopRequested = true;

    for (auto& thread : threads)
        thread.join();
}

/** How the first block after a prepareToPlay comes about. */
enum class Prepare
{
    again,           // the same instance prepared anew
    newInstance,     // a new instance's first prepare
    againWithDisplay // the same instance prepared anew while a display is open
};

/** The first processBlock after a prepareToPlay against a steady one, with the minor page faults
    the audio thread takes in each. Each round prepares for 48 kHz with 256-sample blocks or for
    96 kHz with 1024 (alternately), then feeds 256-sample blocks at real-time pace.
*/
void FirstBlockAfterPrepareAgainstASteadyOne (benchmark::State& state)
{
    const auto mode = (Prepare) state.range (0);
    constexpr int rounds = 40;
    constexpr int steadyBlocks = 40;
    auto prepared = std::make_unique<PreparedProcessor> (hostBlockSize);

    if (mode == Prepare::againWithDisplay)
        prepared->processor.displayOpened();

    for (auto _ : state)
    {
        std::vector<double> first, steady;
        long firstFaults = 0, steadyFaults = 0;

        for (int round = 0; round < rounds; ++round)
        {
            if (mode == Prepare::newInstance)
            {
                prepared.reset();
                prepared = std::make_unique<PreparedProcessor> (hostBlockSize, false);
            }

            const auto other = round % 2 == 1;
            prepared->processor.prepareToPlay (other ? 96000.0 : sampleRate, other ? 1024 : hostBlockSize);

            // Between the host's prepare and its first block the workers start and settle; then the
            // blocks come at real-time pace, as in a host, so that every block meets the caches
            // as a host's blocks do.
            const auto hop = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (hostBlockSize / sampleRate));
            auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds (30);

            for (int block = 0; block <= steadyBlocks; ++block)
            {
                std::this_thread::sleep_until (next);
                next += hop;

                const auto faultsBefore = minorFaultsOfThisThread();
                const auto before = std::chrono::steady_clock::now();
                prepared->process();
                const auto time = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - before).count();
                const auto faults = minorFaultsOfThisThread() - faultsBefore;

                (block == 0 ? first : steady).push_back (time);
                (block == 0 ? firstFaults : steadyFaults) += faults;
            }
        }

        auto median = [] (std::vector<double> values)
        {
            std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
            return values[values.size() / 2];
        };

        const auto firstMedian = median (first);
        const auto steadyMedian = median (steady);
        state.SetIterationTime (firstMedian * 1.0e-6);
        state.counters["firstBlockMicroseconds"] = firstMedian;
        state.counters["firstBlockWorstMicroseconds"] = *std::max_element (first.begin(), first.end());
        state.counters["steadyBlockMicroseconds"] = steadyMedian;
        state.counters["firstOverSteady"] = firstMedian / steadyMedian;
        state.counters["firstBlockFaults"] = (double) firstFaults / rounds;
        state.counters["steadyBlockFaults"] = (double) steadyFaults / (rounds * steadyBlocks);
    }

    if (mode == Prepare::againWithDisplay)
        prepared->processor.displayClosed();
}
} // namespace

BENCHMARK (ProcessBlockSteady)->Arg (32)->Arg (512);
BENCHMARK (ProcessBlockAfterSetTuning)->Arg (32)->Arg (512);
// Sessions: 0 audio flowing with no display, 1 no audio, 2 audio flowing with one display open,
// 3 no audio with one display open, 4 audio flowing with one display open that overlays eight
// of the other instances.
BENCHMARK (ThirtyInstancesCpuPerSecondOfAudio)->DenseRange (0, 4)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (TenThreadsWakingEvery10Milliseconds)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
// 0 the same instance prepared again, 1 a new instance, 2 prepared again with a display open.
BENCHMARK (FirstBlockAfterPrepareAgainstASteadyOne)->DenseRange (0, 2)->UseManualTime()->Iterations (1)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // The processor's parameter tree needs the framework's message thread, as in a host.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
