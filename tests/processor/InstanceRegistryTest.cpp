#include "Eventually.h"
#include "display/MagnitudeMeter.h"
#include "processor/InstanceRegistry.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The registry through which instances in one process see each other: names, handles that go
// stale when their instance goes, the cost-free state while nobody watches, and what a
// processor publishes for an editor of another instance.

namespace
{
std::vector<std::string> namesIn (const InstanceRegistry& registry)
{
    std::vector<std::string> names;
    registry.forEachInstance ([&] (InstanceRegistry::Handle, const PublishedInstance& slot) { names.push_back (slot.readName()); });
    return names;
}

using Names = std::vector<std::string>;
} // namespace

TEST (InstanceRegistry, NamesFollowTheOrderOfCreationUntilAHostNamesTheTrack)
{
    InstanceRegistry registry;
    WakeSignal wake;
    auto first = std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview");
    auto second = std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview");
    auto third = std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview");
    EXPECT_EQ (namesIn (registry), (Names { "Tessiview", "Tessiview 2", "Tessiview 3" }));

    struct Case
    {
        std::string trackName;
        std::string shown;
    };

    const Case cases[] = {
        { "Bass", "Bass" },
        { "Kick \xc3\xa9t\xc3\xa9", "Kick \xc3\xa9t\xc3\xa9" },
        { "", "Tessiview 2" }, // the host forgot the name: back to the default
        // Cut to the capacity without splitting the two-byte character that straddles it.
        { std::string (62, 'x') + "\xc3\xa9", std::string (62, 'x') },
    };

    for (const auto& c : cases)
    {
        second->rename (c.trackName.c_str());
        EXPECT_EQ (second->getSlot()->readName(), c.shown) << c.trackName;
    }

    // A number is never given twice, though slots are.
    second.reset();
    InstanceRegistry::Registration fourth (registry, wake, "Tessiview");
    EXPECT_EQ (namesIn (registry), (Names { "Tessiview", "Tessiview 4", "Tessiview 3" }));
}

TEST (InstanceRegistry, AHandleHoldsOnlyWhileItsInstanceOwnsTheSlot)
{
    InstanceRegistry registry;
    WakeSignal wake;
    auto gone = std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview");
    const auto handle = *gone->getHandle();
    EXPECT_TRUE (registry.stillHolds (handle));
    const auto changes = registry.changeCount();

    gone.reset();
    EXPECT_FALSE (registry.stillHolds (handle));
    EXPECT_NE (registry.changeCount(), changes);
    EXPECT_TRUE (namesIn (registry).empty());

    // The next instance takes the same slot under a new generation.
    InstanceRegistry::Registration next (registry, wake, "Tessiview");
    EXPECT_EQ (next.getHandle()->index, handle.index);
    EXPECT_FALSE (registry.stillHolds (handle));
    EXPECT_TRUE (registry.stillHolds (*next.getHandle()));
}

TEST (InstanceRegistry, AnInstanceBeyondTheSlotsIsNotPublishedAndFreesNothingOfOthers)
{
    InstanceRegistry registry;
    WakeSignal wake;
    std::vector<std::unique_ptr<InstanceRegistry::Registration>> all;

    for (size_t i = 0; i < InstanceRegistry::slotCount; ++i)
        all.push_back (std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview"));

    const InstanceRegistry::Watch watch (registry, *all.back()->getHandle());
    {
        const InstanceRegistry::Registration extra (registry, wake, "Tessiview");
        EXPECT_EQ (extra.getSlot(), nullptr);
        EXPECT_FALSE (extra.getHandle().has_value());
        EXPECT_FALSE (extra.isPublishing());
        EXPECT_TRUE (all.back()->isPublishing());
    }

    EXPECT_EQ (namesIn (registry).size(), InstanceRegistry::slotCount);
}

TEST (InstanceRegistry, OnlyTheFirstWatchOfAnInstanceWakesItAndStartsAFreshEpoch)
{
    InstanceRegistry registry;
    WakeSignal wakeA, wakeB;
    const InstanceRegistry::Registration a (registry, wakeA, "Tessiview");
    const InstanceRegistry::Registration b (registry, wakeB, "Tessiview");

    EXPECT_FALSE (a.isPublishing());
    const auto countA = wakeA.read();
    const auto countB = wakeB.read();
    const auto epoch = a.getSlot()->watchEpoch.load();

    auto first = std::make_unique<InstanceRegistry::Watch> (registry, *a.getHandle());
    EXPECT_TRUE (a.isPublishing());
    EXPECT_NE (wakeA.read(), countA);
    EXPECT_EQ (a.getSlot()->watchEpoch.load(), epoch + 1);
    // Nobody shows b: it stays asleep and publishes nothing.
    EXPECT_FALSE (b.isPublishing());
    EXPECT_EQ (wakeB.read(), countB);

    const auto afterFirst = wakeA.read();
    {
        const InstanceRegistry::Watch second (registry, *a.getHandle());
        EXPECT_EQ (wakeA.read(), afterFirst);
        EXPECT_EQ (a.getSlot()->watchEpoch.load(), epoch + 1);
    }

    EXPECT_TRUE (a.isPublishing());
    first.reset();
    EXPECT_FALSE (a.isPublishing());
}

TEST (InstanceRegistry, AWatchOfAnInstanceThatWentWatchesNeitherItsSlotsNextOwner)
{
    InstanceRegistry registry;
    WakeSignal wake, nextWake;
    auto gone = std::make_unique<InstanceRegistry::Registration> (registry, wake, "Tessiview");
    const auto handle = *gone->getHandle();

    // Begun while the instance was there, and ended after another took its slot.
    auto early = std::make_unique<InstanceRegistry::Watch> (registry, handle);
    gone.reset();
    const InstanceRegistry::Registration next (registry, nextWake, "Tessiview");
    ASSERT_EQ (next.getHandle()->index, handle.index);
    EXPECT_FALSE (next.isPublishing());

    // Begun after the instance went.
    const InstanceRegistry::Watch late (registry, handle);
    EXPECT_FALSE (next.isPublishing());

    const InstanceRegistry::Watch real (registry, *next.getHandle());
    early.reset();
    EXPECT_TRUE (next.isPublishing()) << "the stale watch took nothing off the count";
}

namespace
{
/** A 440 Hz sine at 44.1 kHz, of amplitude 0.5, fed in blocks of 512 at the pace of a host for
    `duration`, or until `done` holds; whether it did.
*/
template <typename Done>
bool feedSine (AudioPluginAudioProcessor& processor, std::chrono::milliseconds duration, Done done)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int position = 0;

    return ProcessorTest::eventually ([&]
                                      {
                                          for (int i = 0; i < buffer.getNumSamples(); ++i, ++position)
                                              for (int channel = 0; channel < 2; ++channel)
                                                  buffer.setSample (channel, i, 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * position / 44100.0));

                                          processor.processBlock (buffer, midi);
                                          std::this_thread::sleep_for (std::chrono::milliseconds (11));
                                          return done();
                                      },
                                      duration);
}

bool feedSineFor (AudioPluginAudioProcessor& processor, std::chrono::milliseconds duration)
{
    return feedSine (processor, duration, [] { return false; });
}

/** Waits until the workers, without audio, have fallen asleep and the tables stand still. */
void letWorkersSettle()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
}

/** Index of the A4 bin (octave 5, bin 36) among the published levels. */
constexpr size_t a4 = 5 * 48 + 36;
} // namespace

TEST (InstancePublication, AnInstanceWithoutEditorPublishesItsSmoothedLevelsOnlyWhileWatched)
{
    AudioPluginAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto* slot = processor.getRegistration().getSlot();
    ASSERT_NE (slot, nullptr);
    EXPECT_FLOAT_EQ (slot->sampleRate.load(), 44100.0f);

    // Unwatched, with no display of its own open, the workers do nothing.
    feedSineFor (processor, std::chrono::milliseconds (300));
    EXPECT_EQ (processor.magnitudes[5][36].load(), 0.0);
    EXPECT_EQ (slot->levels[a4].load(), -100.0f);

    const InstanceRegistry::Watch watch (InstanceRegistry::shared(), *processor.getRegistration().getHandle());
    processor.setTuning (442.0);
    const auto settled = [&]
    {
        const auto shown = levelInDecibels (processor.magnitudes[5][36].load());
        return shown > -30.0 && std::abs (slot->levels[a4].load() - shown) < 0.5;
    };
    EXPECT_TRUE (feedSine (processor, std::chrono::seconds (10), settled)) << slot->levels[a4].load();
    EXPECT_FLOAT_EQ (slot->tuning.load(), 442.0f);

    // Silent bins far from the tone stay near the floor.
    EXPECT_LT (slot->levels[9 * 48].load(), -60.0f);

    // Re-prepared: published levels start again from the floor.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (slot->levels[a4].load(), -100.0f);
    EXPECT_FLOAT_EQ (slot->sampleRate.load(), 48000.0f);
}

TEST (InstancePublication, PublishedLevelsRiseAsTheBarsDoAtTheSmoothingUp)
{
    // With no smoothing the level is the magnitude's; with a slow rise it is still far below it
    // after a second, as a bar would be.
    struct Case
    {
        double smoothingUp;
        double lowestBelow, highestBelow; // dB under the magnitude's level
    };

    for (const auto c : { Case { 0.0, -0.01, 0.01 }, Case { 0.99, 10.0, 90.0 } })
    {
        AudioPluginAudioProcessor processor;
        processor.setSmoothing (c.smoothingUp, 0.9);
        processor.prepareToPlay (44100.0, 512);
        const auto* slot = processor.getRegistration().getSlot();
        const InstanceRegistry::Watch watch (InstanceRegistry::shared(), *processor.getRegistration().getHandle());

        feedSineFor (processor, std::chrono::milliseconds (1000));
        letWorkersSettle();
        const auto below = levelInDecibels (processor.magnitudes[5][36].load()) - slot->levels[a4].load();
        EXPECT_GE (below, c.lowestBelow) << c.smoothingUp;
        EXPECT_LE (below, c.highestBelow) << c.smoothingUp;
    }
}
