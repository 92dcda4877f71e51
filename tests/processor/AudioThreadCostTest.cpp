#include "AudioThreadCounter.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

// What the audio thread asks of the system while a host automates every parameter as fast as it
// can: a new value for each of the six before every block, delivered on the audio thread as
// JUCE's plug-in wrappers deliver it (setValueNotifyingHost), then the block.

using ProcessorTest::Processor;

namespace
{
using Counts = AudioThreadCounter::Counts;

/** A processor with nothing of the plug-in in it: one parameter in the framework's parameter tree. */
class FrameworkOnlyProcessor : public juce::AudioProcessor
{
public:
    FrameworkOnlyProcessor()
        : parameters (*this, nullptr, "Bare", { std::make_unique<juce::AudioParameterFloat> ("value", "Value", 0.0f, 1.0f, 0.5f) })
    {
    }

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

/** The normalised value of change `count`: two values apart on every parameter's grid. */
float valueOfChange (int count)
{
    return count % 2 == 0 ? 0.25f : 0.75f;
}

/** What the framework's own notification of one parameter change costs on a thread that is not
    the message thread: the parameter's listener lock and its tree's listener list.
*/
Counts frameworkCostOfOneChange()
{
    FrameworkOnlyProcessor bare;
    auto* parameter = bare.getParameters()[0];
    Counts cost;

    std::thread audio ([&]
                       {
                           parameter->setValueNotifyingHost (valueOfChange (1)); // first touches
                           cost = AudioThreadCounter::countDuring ([&] { parameter->setValueNotifyingHost (valueOfChange (2)); });
                       });
    audio.join();
    return cost;
}
} // namespace

TEST (AudioThreadCosts, AutomatingEveryParameterAddsNoLockAllocationOrSystemCallToTheFrameworksOwn)
{
    constexpr int blockCount = 200;
    const auto framework = frameworkCostOfOneChange();
    EXPECT_EQ (framework.heapCalls, 0);
    EXPECT_EQ (framework.systemCalls, 0);

    for (const auto displayOpen : { true, false })
    {
        Processor processor;
        processor.prepareToPlay (44100.0, 512);

        if (displayOpen)
            processor.displayOpened();

        const auto& parameters = processor.getParameters();
        Counts changes[6];
        Counts blocks;

        std::thread audio ([&]
                           {
                               juce::AudioBuffer<float> buffer (2, 512);
                               buffer.clear();
                               juce::MidiBuffer midi;

                               // Audio has flowed before the counted blocks: the workers are awake (with a
                               // display open) and nothing is touched for the first time.
                               for (int block = 0; block < 20; ++block)
                               {
                                   for (auto* parameter : parameters)
                                       parameter->setValueNotifyingHost (valueOfChange (block));

                                   processor.processBlock (buffer, midi);
                               }

                               for (int block = 0; block < blockCount; ++block)
                               {
                                   for (int index = 0; index < 6; ++index)
                                       changes[index] += AudioThreadCounter::countDuring ([&] { parameters[index]->setValueNotifyingHost (valueOfChange (block)); });

                                   blocks += AudioThreadCounter::countDuring ([&] { processor.processBlock (buffer, midi); });
                               }
                           });
        audio.join();

        for (int index = 0; index < 6; ++index)
        {
            const auto name = parameters[index]->getName (100) + (displayOpen ? ", display open" : ", no display");
            EXPECT_EQ (changes[index].heapCalls, 0) << name;
            EXPECT_EQ (changes[index].systemCalls, 0) << name;
            EXPECT_EQ (changes[index].locks, framework.locks * blockCount) << name;
        }

        // Every block retunes the engine (the tuning moves each time) and rebuilds its kernels.
        EXPECT_EQ (blocks.heapCalls, 0);
        EXPECT_EQ (blocks.locks, 0);
        EXPECT_EQ (blocks.systemCalls, 0);

        if (displayOpen)
            processor.displayClosed();
    }
}
