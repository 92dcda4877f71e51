#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ProcessorTest;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int maximumBlockSize = 512;

/** A processor prepared at 44.1 kHz for blocks of up to 512 samples. At that rate and size every
    block of 512 samples becomes the whole frame of octave 0, so octave 0's magnitudes tell exactly
    which 512 samples the last block handed to the engine.
*/
template <typename SampleType>
class ProcessorAudioPath : public ::testing::Test
{
protected:
    void prepare (const juce::AudioChannelSet& layout = juce::AudioChannelSet::stereo())
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout);
        buses.outputBuses.add (layout);
        ASSERT_TRUE (processor->setBusesLayout (buses));

        processor->setProcessingPrecision (std::is_same_v<SampleType, double> ? juce::AudioProcessor::doublePrecision
                                                                             : juce::AudioProcessor::singlePrecision);
        processor->prepareToPlay (sampleRate, maximumBlockSize);

        // The workers analyse only while a display looks.
        processor->displayOpened();
    }

    /** Processes one block whose channels hold the given signals; expects them back untouched. */
    void process (const std::vector<std::vector<double>>& channels)
    {
        const auto length = (int) channels.front().size();
        juce::AudioBuffer<SampleType> buffer ((int) channels.size(), length);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
                buffer.setSample (channel, i, (SampleType) channels[(size_t) channel][(size_t) i]);

        juce::AudioBuffer<SampleType> original;
        original.makeCopyOf (buffer);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel), sizeof (SampleType) * (size_t) length), 0)
                << "channel " << channel << " changed";
    }

    /** Expects octave 0 to report the analysis of exactly `signal` (the newest 512 samples). */
    void expectEngineReceived (const std::vector<double>& signal, const char* what)
    {
        const auto expected = referenceMagnitudes (signal, sampleRate, maximumBlockSize);
        EXPECT_TRUE (rowBecomes (*processor, 0, expected))
            << what << ": octave 0 bin 0 reads " << processor->magnitudes[0][0].load() << ", expected " << expected[0];
    }

    void setChannelAsTheHostDoes (int channel)
    {
        auto* parameter = processor->getParameters()[0];
        parameter->setValueNotifyingHost ((float) channel / 3.0f);
    }

    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    const std::vector<double> wave = squareWave (maximumBlockSize);
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (ProcessorAudioPath, SampleTypes);
} // namespace

TYPED_TEST (ProcessorAudioPath, WritesTheSelectedChannelUnscaledIntoTheEngine)
{
    constexpr auto isFloat = std::is_same_v<TypeParam, float>;

    const struct Case
    {
        const char* name;
        int channel;
        double left, right;
        double fromFloat, fromDouble; // the engine's input, per unit of the wave
    } cases[] = {
        { "left", 0, 0.5, 0.25, 0.5, 0.5 },
        { "right", 1, 0.5, 0.25, 0.25, 0.25 },
        { "mid", 2, 0.5, 0.5, 1.0, 1.0 },
        { "side of equal channels", 3, 0.5, 0.5, 0.0, 0.0 },
        // The sum is formed in the buffer's precision, then widened.
        { "mid of 0.1 and 0.2", 2, 0.1, 0.2, 0.30000001192092896, 0.30000000000000004 },
        { "side", 3, 0.5, 0.125, 0.375, 0.375 },
    };

    this->prepare();

    for (const auto& c : cases)
    {
        this->processor->setChannel (c.channel);
        this->process ({ scaled (this->wave, (double) (TypeParam) c.left), scaled (this->wave, (double) (TypeParam) c.right) });
        this->expectEngineReceived (scaled (this->wave, isFloat ? c.fromFloat : c.fromDouble), c.name);
    }
}

TYPED_TEST (ProcessorAudioPath, ChannelChangedByTheHostBetweenTwoBlocksActsFromTheSecond)
{
    this->prepare();
    const auto left = scaled (this->wave, 0.5);
    const auto right = scaled (this->wave, 0.25);

    this->process ({ left, right });
    this->expectEngineReceived (left, "first block, left");

    this->setChannelAsTheHostDoes (1);
    this->process ({ left, right });
    this->expectEngineReceived (right, "second block, right");
}

TYPED_TEST (ProcessorAudioPath, ZeroLengthBlockChangesNothing)
{
    this->prepare();
    const auto signal = scaled (this->wave, 0.5);
    this->process ({ signal, signal });
    this->expectEngineReceived (signal, "before");

    this->process ({ {}, {} });
    this->expectEngineReceived (signal, "after the empty block");
}

TYPED_TEST (ProcessorAudioPath, MonoInputIsAnalysedAsACentredSignal)
{
    // In the mono layout there is no second channel: left and right both read the one channel,
    // so mid is twice it and side is silent.
    const struct Case
    {
        const char* name;
        int channel;
        double gain;
    } cases[] = { { "left", 0, 1.0 }, { "mid", 2, 2.0 }, { "side", 3, 0.0 }, { "right", 1, 1.0 } };

    this->prepare (juce::AudioChannelSet::mono());
    const auto signal = scaled (this->wave, 0.5);

    for (const auto& c : cases)
    {
        this->processor->setChannel (c.channel);
        this->process ({ signal });
        this->expectEngineReceived (scaled (signal, c.gain), c.name);
    }
}

TYPED_TEST (ProcessorAudioPath, BlockLongerThanAnnouncedIsAnalysedInPiecesAndPassesUnchanged)
{
    this->prepare();

    // Three announced maxima in one block, each piece with its own level.
    std::vector<double> signal;

    for (const auto level : { 0.25, 0.5, 0.75 })
    {
        const auto piece = scaled (this->wave, level);
        signal.insert (signal.end(), piece.begin(), piece.end());
    }

    this->process ({ signal, signal });
    EXPECT_TRUE (rowBecomes (*this->processor, 0, referenceMagnitudes (signal, sampleRate, maximumBlockSize)));

    // The analysis goes on in step afterwards.
    const auto next = scaled (this->wave, 0.125);
    this->process ({ next, next });
    signal.insert (signal.end(), next.begin(), next.end());
    EXPECT_TRUE (rowBecomes (*this->processor, 0, referenceMagnitudes (signal, sampleRate, maximumBlockSize)));
}

TEST (ProcessorFrequencies, TheTableHoldsTheTuningsFrequenciesAtAnyRateAndPrepareLeavesItAlone)
{
    // The table belongs to the message thread and depends on the tuning alone: a host may
    // prepare on a thread of its own.
    Processor processor;
    const auto generation = processor.frequenciesGeneration.load();

    for (const auto rate : { 44100.0, 96000.0, 22050.0 })
    {
        processor.prepareToPlay (rate, 512);

        EXPECT_NEAR (processor.frequencies[0][0].load(), 8372.018, 0.0005) << rate;
        EXPECT_NEAR (processor.frequencies[0][47].load(), 16503.98, 0.005) << rate;
        EXPECT_NEAR (processor.frequencies[9][0].load(), 16.3516, 0.00005) << rate;
        EXPECT_EQ (processor.frequenciesGeneration.load(), generation) << rate;
    }
}
