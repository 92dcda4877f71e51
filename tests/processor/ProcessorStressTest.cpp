#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

/** A host's audio thread: blocks of random length (now and then longer than announced) in
    both precisions, each checked to come back unchanged.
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

/** What the editor and the display do on the message thread: every setter, state save and
    restore, and reading the tables as the display's timer does.
*/
double exerciseMessageThread (AudioPluginAudioProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    processor.setTuning (415.305 + 50.859 * unit (random));
    processor.setChannel ((int) (random() % 4));
    processor.setRange (-100.0 + 60.0 * unit (random), 40.0 * unit (random));
    processor.setSmoothing (unit (random), unit (random));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    auto sum = 0.0;

    if (processor.frequenciesChanged.exchange (false))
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
        audio.run (std::chrono::milliseconds (1000));
        const auto end = Clock::now() + std::chrono::milliseconds (1000);

        while (Clock::now() < end)
        {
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
    processor.reset();
}
