#include "ProcessorTestSupport.h"
#include "TimedWaitLog.h"
#include "../support/ThreadCount.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>

using namespace ProcessorTest;
using namespace std::chrono_literals;

namespace
{
/** Feeds `seconds` of a sine of `frequency` Hz (or silence, at amplitude 0) in blocks of
    `blockSize`, as a host would, continuing the time axis of earlier calls through `time`.
*/
void feedSine (Processor& processor, double frequency, double amplitude, double seconds, double sampleRate, long& time, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (long end = time + (long) (seconds * sampleRate); time < end; time += buffer.getNumSamples())
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) (time + i) / sampleRate));
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        processor.processBlock (buffer, midi);
    }
}

struct Peak
{
    int octave = 0, bin = 0;
    double magnitude = 0.0;
};

Peak peakOf (const Processor::BinTable& table)
{
    Peak peak;

    for (int octave = 0; octave < Processor::octaveCount; ++octave)
        for (int bin = 0; bin < Processor::binsPerOctave; ++bin)
            if (const auto value = table[(size_t) octave][(size_t) bin].load(); value > peak.magnitude)
                peak = { octave, bin, value };

    return peak;
}

/** The interval, in whole milliseconds, of every thread that waited over and over for the same
    time during the last `window`.
*/
std::map<pid_t, int> threadsWaitingRegularly (std::chrono::milliseconds window)
{
    TimedWaitLog::clear();
    std::this_thread::sleep_for (window);

    std::map<pid_t, std::vector<double>> waitsByThread;

    for (const auto& wait : TimedWaitLog::get())
        waitsByThread[wait.thread].push_back (wait.milliseconds);

    std::map<pid_t, int> intervals;

    for (const auto& [thread, waits] : waitsByThread)
    {
        // The wait is asked for a few microseconds after its deadline was computed, so the
        // recorded time sits just below the whole number.
        // A thread preempted between computing its deadline and the wait records less; so no
        // wait may exceed the interval, and most must lie within its last millisecond.
        const auto interval = (int) std::ceil (*std::max_element (waits.begin(), waits.end()) - 0.05);
        const auto onTime = std::count_if (waits.begin(), waits.end(), [&] (double w) { return w > interval - 1 && w <= interval; });
        const auto regular = 2 * (std::size_t) onTime > waits.size();

        if (waits.size() >= 5 && regular)
            intervals[thread] = interval;
    }

    return intervals;
}

int countWaitingWithInterval (const std::map<pid_t, int>& intervals, int milliseconds)
{
    return (int) std::count_if (intervals.begin(), intervals.end(), [&] (const auto& entry) { return entry.second == milliseconds; });
}

/** A host's audio thread playing a sine of 440 Hz: one block of `blockSize` per as many samples
    of time at `sampleRate`, from construction to stop (or destruction).
*/
class RealTimeFeed
{
public:
    RealTimeFeed (Processor& processor, double sampleRate, int blockSize = 512)
        : thread ([&processor, sampleRate, blockSize, this]
                  {
                      long time = 0;
                      const auto hop = std::chrono::duration<double> (blockSize / sampleRate);
                      auto next = std::chrono::steady_clock::now();

                      while (! stopRequested)
                      {
                          feedSine (processor, 440.0, 0.5, blockSize / sampleRate, sampleRate, time, blockSize);
                          next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (hop);
                          std::this_thread::sleep_until (next);
                      }
                  })
    {
    }

    ~RealTimeFeed() { stop(); }

    void stop()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        ids.insert ((pid_t) entry.getFile().getFileName().getIntValue());

    return ids;
}

/** The threads that a call starts and leaves running: after prepareToPlay, the ten workers. */
template <typename Call>
std::vector<pid_t> threadsStartedBy (Call&& call)
{
    const auto before = threadIds();
    call();
    std::vector<pid_t> started;

    for (const auto id : threadIds())
        if (before.count (id) == 0)
            started.push_back (id);

    return started;
}

/** How often a thread has gone to sleep or to a wait so far, as Linux counts it. */
long wakeUpsOf (pid_t thread)
{
    const auto status = juce::File ("/proc/self/task/" + juce::String (thread) + "/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("voluntary_ctxt_switches:", false, false).trim().getLargeIntValue();
}

/** The fewest times any of the threads woke during `window`, and the most. */
std::pair<long, long> wakeUpRange (const std::vector<pid_t>& threads, std::chrono::milliseconds window)
{
    std::vector<long> before;

    for (const auto thread : threads)
        before.push_back (wakeUpsOf (thread));

    std::this_thread::sleep_for (window);
    auto fewest = std::numeric_limits<long>::max();
    auto most = 0L;

    for (size_t i = 0; i < threads.size(); ++i)
    {
        const auto woken = wakeUpsOf (threads[i]) - before[i];
        fewest = std::min (fewest, woken);
        most = std::max (most, woken);
    }

    return { fewest, most };
}
} // namespace

TEST (ProcessorWorkers, SineAt440HzPeaksAtOctave5Bin36AndSilenceEmptiesEveryRow)
{
    constexpr double amplitude = 0.5;
    Processor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.displayOpened();
    long time = 0;

    // 4.234247 is the peak of a unit sine centred on a bin; the decimators' passband ripple keeps
    // octave 5 within a few millionths of it. Two seconds fill octave 5's frame (512 samples at
    // 1378 Hz) well after the decimators have settled.
    feedSine (processor, 440.0, amplitude, 2.0, 44100.0, time);

    Peak peak;
    const auto found = eventually ([&]
                                   {
                                       peak = peakOf (processor.magnitudes);
                                       return peak.octave == 5 && peak.bin == 36 && std::abs (peak.magnitude / amplitude - 4.234247) < 1.0e-5;
                                   });
    EXPECT_TRUE (found) << "peak at octave " << peak.octave << ", bin " << peak.bin << ": " << peak.magnitude / amplitude << " x amplitude";

    // Eight seconds of silence reach past octave 9's frame (512 samples at 86 Hz).
    feedSine (processor, 440.0, 0.0, 8.0, 44100.0, time);
    EXPECT_TRUE (eventually ([&] { return largestOf (processor.magnitudes) < 1.0e-9; }))
        << "largest magnitude after silence: " << largestOf (processor.magnitudes);
}

TEST (ProcessorWorkers, SecondPrepareAt96kHzLeavesTenWorkersWaiting10MsAndZeroedMagnitudes)
{
    const auto threadsBefore = countProcessThreads();
    Processor processor;

    processor.prepareToPlay (44100.0, 512);
    processor.displayOpened();
    EXPECT_EQ (countProcessThreads(), threadsBefore + 10);

    // The workers wait on the clock while audio flows to an open display.
    {
        RealTimeFeed feed (processor, 44100.0);
        EXPECT_EQ (countWaitingWithInterval (threadsWaitingRegularly (200ms), 11), 10);
    }

    long time = 0;

    // The workers restart on the samples still in the rings, so the zeroed table can be seen
    // only in the first interval after prepareToPlay: the check counts when it ends in time.
    // Each attempt plays again, as the workers that a prepare restarts wait for audio.
    auto checkedInTime = false;

    for (int attempt = 0; attempt < 20 && ! checkedInTime; ++attempt)
    {
        feedSine (processor, 440.0, 0.5, 1.0, 44100.0, time);
        ASSERT_TRUE (eventually ([&] { return largestOf (processor.magnitudes) > 0.0; }));

        const auto called = std::chrono::steady_clock::now();
        processor.prepareToPlay (96000.0, 512);
        const auto largest = largestOf (processor.magnitudes);

        // No worker starts before the call and each waits 10 ms before its first job.
        if (std::chrono::steady_clock::now() - called < 10ms)
        {
            checkedInTime = true;
            EXPECT_EQ (largest, 0.0);
        }
    }

    EXPECT_TRUE (checkedInTime);
    EXPECT_EQ (countProcessThreads(), threadsBefore + 10);

    RealTimeFeed feed (processor, 96000.0);
    const auto intervals = threadsWaitingRegularly (200ms);
    EXPECT_EQ (countWaitingWithInterval (intervals, 10), 10);
    EXPECT_EQ (countWaitingWithInterval (intervals, 11), 0);
}

TEST (ProcessorWorkers, WorkersWakeOnlyWhileAudioFlowsToAnOpenDisplay)
{
    enum class Audio
    {
        none,
        flowing,
        stopped,
        released
    };

    const struct Case
    {
        const char* name;
        int displaysOpened, displaysClosed;
        Audio audio;
        bool awake;
        int blockSize = 512;
    } cases[] = {
        { "no display, audio flowing", 0, 0, Audio::flowing, false },
        { "display open, no audio", 1, 0, Audio::none, false },
        { "display open, audio flowing", 1, 0, Audio::flowing, true },
        { "two displays open, one closed, audio flowing", 2, 1, Audio::flowing, true },
        { "display opened and closed, audio flowing", 1, 1, Audio::flowing, false },
        { "display open, audio stopped", 1, 0, Audio::stopped, false },
        { "display open, plug-in released", 1, 0, Audio::released, false },
        // A block every 186 ms: the workers stay awake between blocks instead of sleeping and
        // being woken by each one.
        { "display open, 8192-sample blocks", 1, 0, Audio::flowing, true, 8192 },
        { "display open, 8192-sample blocks stopped", 1, 0, Audio::stopped, false, 8192 },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        const auto workers = threadsStartedBy ([&] { processor.prepareToPlay (44100.0, c.blockSize); });
        ASSERT_EQ (workers.size(), 10u) << c.name;

        for (int i = 0; i < c.displaysOpened; ++i)
            processor.displayOpened();

        for (int i = 0; i < c.displaysClosed; ++i)
            processor.displayClosed();

        RealTimeFeed feed (processor, 44100.0, c.blockSize);

        if (c.audio == Audio::none)
            feed.stop();

        // Long enough for the audio to reach every worker, and, where it ends, for the few
        // hops after which they fall asleep.
        std::this_thread::sleep_for (150ms);

        if (c.audio == Audio::stopped || c.audio == Audio::released)
        {
            feed.stop();

            if (c.audio == Audio::released)
                processor.releaseResources();

            // A few hops, or two of the host's blocks.
            std::this_thread::sleep_for (c.blockSize > 512 ? 500ms : 150ms);
        }

        // Waking every 11 ms gives about 27 wake-ups in 300 ms; asleep, none.
        const auto [fewest, most] = wakeUpRange (workers, 300ms);

        if (c.awake)
            EXPECT_GE (fewest, 20) << c.name;
        else
            EXPECT_LE (most, 1) << c.name;
    }
}

TEST (ProcessorWorkers, SleepingWorkersAnalyseTheFirstBlockThatArrives)
{
    Processor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.displayOpened();
    long time = 0;
    feedSine (processor, 440.0, 0.0, 1.0, 44100.0, time);

    // Asleep after the silence, the workers wake for one block and analyse it.
    std::this_thread::sleep_for (200ms);
    const auto block = squareWave (512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, (float) block[(size_t) i]);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const auto expected = referenceMagnitudes (block, 44100.0, 512);
    EXPECT_TRUE (eventually ([&] { return rowOf (processor.magnitudes, 0) == expected; }));
}

TEST (ProcessorWorkers, ProcessorThatWasNeverPreparedStartsAndJoinsNoThread)
{
    const auto threadsBefore = countProcessThreads();
    {
        Processor processor;
        EXPECT_EQ (countProcessThreads(), threadsBefore);
    }
    EXPECT_EQ (countProcessThreads(), threadsBefore);
}

TEST (ProcessorWorkers, DestructionWhileJobsRunEndsEveryWorker)
{
    const auto threadsBefore = countProcessThreads();

    for (int round = 0; round < 10; ++round)
    {
        auto processor = std::make_unique<Processor>();
        processor->prepareToPlay (48000.0, 512);
        processor->displayOpened();
        long time = 0;
        feedSine (*processor, 440.0, 0.5, 0.5, 48000.0, time);
        ASSERT_TRUE (eventually ([&] { return largestOf (processor->magnitudes) > 0.0; }));

        processor.reset();

        // Joined threads are gone; a worker left running would stay.
        EXPECT_TRUE (eventually ([&] { return countProcessThreads() == threadsBefore; }, 1s)) << "round " << round;
    }
}

TEST (ProcessorWorkersDeathTest, PrepareWithoutThreadsToSpareKeepsPassingAudio)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // In a child process whose address space has no room left for a thread's stack, every
    // thread creation fails; the processor must neither throw nor crash, and pass its audio.
    EXPECT_EXIT (
        {
            Processor processor;
            const auto threadsBefore = countProcessThreads();

            rlimit limit {};
            getrlimit (RLIMIT_AS, &limit);
            const auto vmSize = juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("VmSize:", false, false).trim().getLargeIntValue() * 1024;
            limit.rlim_cur = (rlim_t) vmSize + 4 * 1024 * 1024;
            setrlimit (RLIMIT_AS, &limit);

            processor.prepareToPlay (44100.0, 512);

            juce::AudioBuffer<float> buffer (2, 512);
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, (float) i / 512.0f);
            juce::AudioBuffer<float> original;
            original.makeCopyOf (buffer);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            const auto unchanged = std::memcmp (buffer.getReadPointer (0), original.getReadPointer (0), 512 * sizeof (float)) == 0;
            std::exit (unchanged && countProcessThreads() == threadsBefore ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
