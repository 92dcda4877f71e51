#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace juce
{
// JUCE's own dispatch step of the message loop (Linux): the message thread handles whatever the
// framework posts to it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

/** A host's audio thread: blocks of random length (now and then longer than announced) in
    both precisions, each checked to come back unchanged. Now and then it automates the tuning,
    and now and then it pauses for longer than the workers stay awake without audio, so that
    they fall asleep and the next block wakes them.
*/
class AudioThread
{
public:
    AudioThread (AudioPluginAudioProcessor& processorToFeed, int maximumBlockSize)
        : processor (processorToFeed), maximum (maximumBlockSize)
    {
    }

    void run (std::chrono::milliseconds duration)
    {
        thread = std::thread ([this, duration]
                              {
                                  std::mt19937 random (1);
                                  const auto end = Clock::now() + duration;

                                  while (Clock::now() < end)
                                  {
                                      if (random() % 400 == 0)
                                          std::this_thread::sleep_for (std::chrono::milliseconds (60));

                                      if (random() % 100 == 0)
                                          automateTuning (random);

                                      const auto length = std::uniform_int_distribution<int> (0, 20) (random) == 0
                                                              ? std::uniform_int_distribution<int> (maximum + 1, 3 * maximum) (random)
                                                              : std::uniform_int_distribution<int> (0, maximum) (random);

                                      if (random() % 2 == 0)
                                          processBlock<float> (length, random);
                                      else
                                          processBlock<double> (length, random);
                                  }
                              });
    }

    void join() { thread.join(); }

    std::atomic<int> changedBlocks { 0 };
    std::atomic<int> blocks { 0 };

private:
    void automateTuning (std::mt19937& random)
    {
        auto* tuning = processor.parameters.getParameter ("tuning");
        tuning->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
    }

    template <typename SampleType>
    void processBlock (int length, std::mt19937& random)
    {
        juce::AudioBuffer<SampleType> buffer (2, length);
        std::uniform_real_distribution<double> uniform (-1.0, 1.0);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, (SampleType) uniform (random));

        juce::AudioBuffer<SampleType> original;
        original.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel), sizeof (SampleType) * (size_t) length) != 0)
                ++changedBlocks;

        ++blocks;
    }

    AudioPluginAudioProcessor& processor;
    const int maximum;
    std::thread thread;
};

/** Opens and closes displays at random, as editors come and go; closes the rest at the end. */
class Displays
{
public:
    explicit Displays (AudioPluginAudioProcessor& processorToWatch) : processor (processorToWatch) {}

    ~Displays()
    {
        while (open > 0)
            close();
    }

    void change (std::mt19937& random)
    {
        if (random() % 20 != 0)
            return;

        if (open == 0 || (open < 3 && random() % 2 == 0))
        {
            processor.displayOpened();
            ++open;
        }
        else
        {
            close();
        }
    }

private:
    void close()
    {
        processor.displayClosed();
        --open;
    }

    AudioPluginAudioProcessor& processor;
    int open = 0;
};

/** What the editor and the display do on the message thread: every setter, state save and
    restore, and following the tuning and reading the tables as the display's timer does.
*/
double exerciseMessageThread (AudioPluginAudioProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    processor.setTuning (415.305 + 50.859 * unit (random));
    processor.setChannel ((int) (random() % 4));
    processor.setRange (-100.0 + 60.0 * unit (random), 40.0 * unit (random));
    processor.setSmoothing (unit (random), unit (random));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    auto sum = 0.0;
    processor.followTuning();

    for (auto& row : processor.frequencies)
        for (auto& frequency : row)
            sum += frequency.load (std::memory_order_relaxed);

    for (auto& row : processor.magnitudes)
        for (auto& magnitude : row)
            sum += magnitude.load (std::memory_order_relaxed);

    return sum;
}
} // namespace

TEST (ProcessorStress, AudioWorkersAndMessageThreadRunTogetherWithoutRaces)
{
    constexpr int maximumBlockSize = 512;
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    std::mt19937 random (2);
    auto total = 0.0;
    auto blocks = 0;

    // Each rate restarts the workers; the host never prepares while it processes.
    for (const auto sampleRate : { 44100.0, 96000.0, 48000.0 })
    {
        processor->prepareToPlay (sampleRate, maximumBlockSize);

        AudioThread audio (*processor, maximumBlockSize);
        Displays displays (*processor);
        audio.run (std::chrono::milliseconds (1000));
        const auto end = Clock::now() + std::chrono::milliseconds (1000);

        while (Clock::now() < end)
        {
            displays.change (random);
            total += exerciseMessageThread (*processor, random);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        audio.join();
        EXPECT_EQ (audio.changedBlocks.load(), 0) << sampleRate << " Hz";
        blocks += audio.blocks.load();
    }

    EXPECT_TRUE (std::isfinite (total));
    EXPECT_GT (blocks, 0);

    // Destroyed while the workers run their jobs.
    processor->displayOpened();
    AudioThread audio (*processor, maximumBlockSize);
    audio.run (std::chrono::milliseconds (100));
    audio.join();
    processor.reset();
}

// A host that loads a project and activates the plug-in: it prepares on a thread of its own (and
// plays a few blocks there between preparations), while the message thread retunes through the
// editor's setter, the host's parameter panel and loaded states, and a display follows the tuning.
TEST (ProcessorStress, HostPreparesOnItsOwnThreadWhileTheMessageThreadRetunes)
{
    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->displayOpened();
    auto* tuning = processor->parameters.getParameter ("tuning");

    AudioPluginAudioProcessor donor;
    donor.setTuning (450.5);
    juce::MemoryBlock state;
    donor.getStateInformation (state);

    std::atomic<bool> hostDone { false };
    std::thread host ([&]
                      {
                          juce::AudioBuffer<float> buffer (2, 512);
                          buffer.clear();
                          juce::MidiBuffer midi;

                          for (int round = 0; round < 30; ++round)
                          {
                              processor->prepareToPlay (round % 2 == 0 ? 44100.0 : 96000.0, 512);

                              for (int block = 0; block < 4; ++block)
                                  processor->processBlock (buffer, midi);
                          }

                          hostDone = true;
                      });

    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto sum = 0.0;

    while (! hostDone)
    {
        processor->setTuning (415.305 + 50.859 * unit (random));
        tuning->setValueNotifyingHost (unit (random));
        processor->setStateInformation (state.getData(), (int) state.getSize());
        processor->followTuning();
        sum += processor->frequencies[5][36].load();
    }

    host.join();
    EXPECT_TRUE (std::isfinite (sum));

    // A retune just made from the audio thread is not in flight anywhere when the host destroys
    // the processor: nothing is left for the message thread to handle.
    std::thread audio ([&] { tuning->setValueNotifyingHost (0.75f); });
    audio.join();
    processor->displayClosed();
    processor.reset();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
