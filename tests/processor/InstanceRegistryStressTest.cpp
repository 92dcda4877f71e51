#include "processor/InstanceRegistry.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

// Instances created, prepared, renamed and destroyed in random order on the message thread,
// while a host's audio thread plays every live one and editors of other instances read the
// registry from threads of their own, starting and ending their watches: under ThreadSanitizer
// (and AddressSanitizer) no read may race or reach a freed instance.

namespace
{
using Clock = std::chrono::steady_clock;

/** The host's live instances; its own lock keeps the audio thread and the message thread from
    processing and destroying (or preparing) one at the same time, as a host does.
*/
struct Host
{
    std::mutex lock;
    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> instances;
};

/** An editor's reads: the names, the levels and the tuning of every instance, and of instances
    it found earlier, whose handles may long have gone stale.
*/
struct Reader
{
    std::atomic<long> levelsRead { 0 };
    std::atomic<long> staleReads { 0 };
    std::atomic<bool> badValue { false };

    void run (const std::atomic<bool>& stop, unsigned seed)
    {
        auto& registry = InstanceRegistry::shared();
        std::mt19937 random (seed);
        std::unique_ptr<InstanceRegistry::Watch> watch;
        std::vector<InstanceRegistry::Handle> remembered;

        while (! stop.load())
        {
            // Watches begin and end on instances that may have gone long since.
            if (random() % 50 == 0)
                watch = watch == nullptr && ! remembered.empty() ? std::make_unique<InstanceRegistry::Watch> (registry, remembered[random() % remembered.size()]) : nullptr;

            registry.forEachInstance ([&] (InstanceRegistry::Handle handle, const PublishedInstance& slot)
                                      {
                                          if (slot.readName().empty())
                                              badValue = true;

                                          if (remembered.size() < 64)
                                              remembered.push_back (handle);
                                      });

            for (const auto handle : remembered)
                readLevels (registry, handle);

            if (random() % 10 == 0)
                remembered.clear();
        }
    }

    void readLevels (const InstanceRegistry& registry, InstanceRegistry::Handle handle)
    {
        const auto& slot = registry.slotOf (handle);
        auto sum = 0.0;

        for (const auto& level : slot.levels)
            sum += static_cast<double> (level.load (std::memory_order_relaxed));

        const auto tuning = slot.tuning.load (std::memory_order_relaxed);

        if (! registry.stillHolds (handle))
        {
            ++staleReads;
            return;
        }

        // Held throughout: what was read is that instance's.
        if (! std::isfinite (sum) || sum < -100.0 * PublishedInstance::binCount - 1.0 || tuning < 415.0f || tuning > 467.0f)
            badValue = true;

        ++levelsRead;
    }
};
} // namespace

TEST (InstanceRegistryStress, InstancesComeAndGoInAnyOrderWhileEditorsReadThem)
{
    Host host;
    std::atomic<bool> stop { false };

    std::thread audio ([&]
                       {
                           std::mt19937 random (3);
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;

                           while (! stop.load())
                           {
                               for (int i = 0; i < buffer.getNumSamples(); ++i)
                                   for (int channel = 0; channel < 2; ++channel)
                                       buffer.setSample (channel, i, std::uniform_real_distribution<float> (-1.0f, 1.0f) (random));

                               {
                                   const std::lock_guard<std::mutex> guard (host.lock);

                                   for (auto& instance : host.instances)
                                       instance->processBlock (buffer, midi);
                               }

                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           }
                       });

    Reader readers[2];
    std::thread readerThreads[] = { std::thread ([&] { readers[0].run (stop, 7); }), std::thread ([&] { readers[1].run (stop, 11); }) };

    std::mt19937 random (5);
    const auto end = Clock::now() + std::chrono::seconds (4);
    const double rates[] = { 44100.0, 48000.0, 96000.0, 22050.0 };

    while (Clock::now() < end)
    {
        const auto action = random() % 4;
        std::unique_ptr<AudioPluginAudioProcessor> leaving;

        {
            const std::lock_guard<std::mutex> guard (host.lock);
            auto& instances = host.instances;

            if (action == 0 && instances.size() < 6)
            {
                instances.push_back (std::make_unique<AudioPluginAudioProcessor>());
                instances.back()->setTuning (415.305 + 50.0 * std::uniform_real_distribution<double> (0.0, 1.0) (random));
                instances.back()->prepareToPlay (rates[random() % 4], 256);
            }
            else if (action == 1 && ! instances.empty())
            {
                // Any of them, not only the newest.
                const auto which = instances.begin() + static_cast<long> (random() % instances.size());
                leaving = std::move (*which);
                instances.erase (which);
            }
            else if (action == 2 && ! instances.empty())
            {
                instances[random() % instances.size()]->prepareToPlay (rates[random() % 4], 256);
            }
        }

        // Destroyed outside the host's lock, as a host destroys a removed instance later.
        leaving.reset();

        if (action == 3)
        {
            const std::lock_guard<std::mutex> guard (host.lock);

            if (! host.instances.empty())
            {
                juce::AudioProcessor::TrackProperties properties;
                properties.name = random() % 2 == 0 ? juce::String ("Track ") + juce::String ((int) (random() % 100)) : juce::String();
                host.instances[random() % host.instances.size()]->updateTrackProperties (properties);
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    stop = true;
    audio.join();

    for (auto& thread : readerThreads)
        thread.join();

    host.instances.clear();

    for (const auto& reader : readers)
    {
        EXPECT_FALSE (reader.badValue.load());
        EXPECT_GT (reader.levelsRead.load(), 0);
    }

    EXPECT_GT (readers[0].staleReads.load() + readers[1].staleReads.load(), 0) << "no read met an instance that had gone";
}
