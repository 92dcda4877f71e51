/*
 * Checks the processor's six parameters and the state block that saves and restores them. The
 * parameter tests go through the setters, through the framework's parameter objects as a host
 * would, or through a second thread standing in for the audio thread, and then compare the held
 * values, the notifications and the frequency table. The state tests save one processor, often
 * edit the XML or the raw bytes, and load the result into another. The order of the values is
 * shared by valuesOf, the expected lists and the id arrays, so a parameter added or moved in the
 * layout has to change in all of them. The generation counter shows whether the frequency table
 * was rewritten.
 */
#include "../support/DamagedStates.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

namespace juce
{
// JUCE's own dispatch step of the message loop (Linux), which the plug-in build does not expose
// as a modal loop: the tests run the message thread's pending messages with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using ProcessorTest::Processor;

namespace
{
/** Counts what a host would receive: value changes and change gestures. */
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    // The listener interface declares this one pure virtual, so it needs a body even though
    // nothing is counted here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end go into the same counter, so one complete gesture counts as two and an
    // expected 0 rules out a lone begin or end as well.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    int changes = 0;
    int gestures = 0;
};

/** The six values in layout order, in their own units, as the parameters hold them. */
std::vector<double> valuesOf (Processor& processor)
{
    std::vector<double> values;

    for (auto* parameter : processor.getParameters())
    {
        // The two casts cover the whole layout: the channel is an integer parameter, the other
        // five are floats. A parameter of a third kind would be skipped silently and shift the
        // later values, which the size check in expectValues then reports.
        if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (parameter))
            values.push_back (integer->get());
        else if (auto* floating = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            values.push_back (floating->get());
    }

    return values;
}

/** Expects the six values, each to within a 32-bit float of the given one. */
void expectValues (Processor& processor, const std::vector<double>& expected, const char* what = "")
{
    const auto values = valuesOf (processor);
    // A fatal failure leaves only this helper, not the calling test. It has to come before the
    // loop, which indexes both vectors by the size of the first.
    ASSERT_EQ (values.size(), expected.size()) << what;

    // The tolerance covers float rounding and nothing more: near 450 neighbouring floats are about
    // 0.00003 apart, so 450.01 is held within 0.00002, while a value one step of 0.01 away still
    // fails.
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (values[i], expected[i], 1.0e-4) << what << ", parameter " << i;
}

juce::MemoryBlock stateOf (Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A processor with every parameter away from its default. */
void changeEveryParameter (Processor& processor)
{
    processor.setChannel (3);
    processor.setTuning (450.01);
    processor.setRange (-80.0, 20.0);
    processor.setSmoothing (0.25, 0.5);
}

/** Delivers every message posted to the message thread so far, as a host's event loop would. */
void dispatchPendingMessages()
{
    // With true the call returns false once the queue is empty instead of waiting for a message,
    // and that ends the loop.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** The concert pitch the frequency table shows: the A of octave 5. */
double tableTuning (Processor& processor)
{
    // An octave has 48 bins, four to a semitone, and starts at C. A lies nine semitones above it,
    // so its bin is 9 * 4 = 36; octave 5 starts at 261.63 Hz, which puts bin 36 at 440 Hz by
    // default.
    return processor.frequencies[5][36].load();
}

} // namespace

TEST (ProcessorParameters, LayoutHoldsTheSixParametersWithTheirNamesUnitsRangesAndDefaults)
{
    Processor processor;

    // The limits and defaults are written as the exact floats the parameters hold, because they
    // are compared with EXPECT_EQ: 415.305 becomes 415.30499267578125 and 0.7 becomes
    // 0.699999988079071.
    const struct Case
    {
        const char* id;
        const char* name;
        const char* unit;
        float minimum, maximum, defaultValue;
    } cases[] = {
        { "channel", "Channel", "", 0.0f, 3.0f, 0.0f },
        { "tuning", "Tuning", "Hz", 415.30499267578125f, 466.16400146484375f, 440.0f },
        { "rangeMin", "Range min", "dB", -100.0f, 40.0f, -50.0f },
        { "rangeMax", "Range max", "dB", -100.0f, 40.0f, 10.0f },
        { "smoothingUp", "Smoothing up", "", 0.0f, 1.0f, 0.699999988079071f },
        { "smoothingDown", "Smoothing down", "", 0.0f, 1.0f, 0.8999999761581421f },
    };

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 6);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    for (int index = 0; index < 6; ++index)
    {
        const auto& c = cases[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr) << c.id;
        // The lookup by id must give the same object as the position in the list, which ties each
        // id to its index for hosts that address parameters by number.
        EXPECT_EQ (parameter, processor.parameters.getParameter (c.id)) << c.id;
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), c.unit) << c.id;

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, c.minimum) << c.id;
        EXPECT_EQ (range.end, c.maximum) << c.id;
        EXPECT_EQ (range.skew, 1.0f) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;

        if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (parameter))
        {
            // Only the first parameter may be an integer; a float parameter turned into an integer
            // one would otherwise pass through this branch with its interval unchecked.
            EXPECT_EQ (index, 0);
            EXPECT_EQ (integer->get(), (int) c.defaultValue);
        }
        else
        {
            auto* floating = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            ASSERT_NE (floating, nullptr) << c.id;
            EXPECT_EQ (floating->get(), c.defaultValue) << c.id;
            EXPECT_EQ (range.interval, 0.01f) << c.id;
        }
    }

    // Text shows two decimals; the default tuning is exactly 440.
    const char* texts[] = { "0", "440.00", "-50.00", "10.00", "0.70", "0.90" };

    for (int index = 0; index < 6; ++index)
        EXPECT_EQ (parameters[index]->getCurrentValueAsText(), texts[index]) << cases[index].id;

    // Hosts are told the channel is four steps; the others are continuous.
    EXPECT_TRUE (parameters[0]->isDiscrete());
    // Four steps are the whole numbers 0 to 3 of the channel's range, both ends included.
    EXPECT_EQ (parameters[0]->getNumSteps(), 4);

    for (int index = 1; index < 6; ++index)
        EXPECT_FALSE (parameters[index]->isDiscrete()) << cases[index].id;
}

TEST (ProcessorParameters, EveryHundredthOfTheTuningRangeIsLegalAndReadsBackAsTyped)
{
    Processor processor;
    auto* floating = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter ("tuning"));
    ASSERT_NE (floating, nullptr);
    // AudioParameterFloat makes its overrides of getValue, getText and getValueForText private;
    // through the base class they are public.
    juce::AudioProcessorParameter* tuning = floating; // the host's view

    // Counting in whole hundredths avoids the error that adding 0.01 thousands of times would
    // build up. The ends are 415.31 and 466.16, the outermost hundredths inside the limits.
    for (int hundredths = 41531; hundredths <= 46616; ++hundredths)
    {
        // The padding matters below ten hundredths: 44005 gives "440" and "05", so "440.05" rather
        // than "440.5".
        const auto typed = juce::String (hundredths / 100) + "." + juce::String (hundredths % 100).paddedLeft ('0', 2);
        // The typed text becomes a normalised 0 to 1 float and is turned back into hertz, so the
        // value has to survive both conversions and the snapping.
        tuning->setValueNotifyingHost (tuning->getValueForText (typed));

        // Exact equality requires legal values at whole hundredths counted from zero. A grid
        // counted from the range's start, 415.305, would offer 415.315 and 415.325 instead and
        // fail at the first value.
        ASSERT_EQ (floating->get(), (float) (hundredths / 100.0)) << typed;
        ASSERT_EQ (tuning->getCurrentValueAsText(), typed);
        ASSERT_EQ (tuning->getText (tuning->getValue(), 100), typed);
    }

    // The limits are not hundredths: the nearest legal value inside them is held.
    const struct Case
    {
        float normalised;
        float held;
    } ends[] = { { 0.0f, 415.31f }, { 1.0f, 466.16f } };

    for (const auto& end : ends)
    {
        // Normalised 0 stands for 415.30499, whose nearest hundredth, 415.30, lies below the
        // minimum, so the snap has to go up to 415.31. Normalised 1 stands for 466.164, where
        // plain rounding to 466.16 already stays inside.
        tuning->setValueNotifyingHost (end.normalised);
        EXPECT_EQ (floating->get(), end.held) << end.normalised;
    }

    EXPECT_EQ (floating->getNormalisableRange().snapToLegalValue (440.004f), 440.0f);
    EXPECT_EQ (floating->getNormalisableRange().snapToLegalValue (440.006f), 440.01f);
}

TEST (ProcessorParameters, SettersAssignThroughTheFrameworkWithoutGestures)
{
    Processor processor;
    HostNotifications host;
    processor.addListener (&host);

    // Both ends lie outside -100 to 40 and the channel below is above 3, so the setters are seen
    // to clamp their arguments and not to refuse them.
    processor.setRange (-120.0, 50.0);
    processor.setSmoothing (0.25, 0.5);
    processor.setChannel (9);
    processor.setTuning (450.01);

    expectValues (processor, { 3.0, 450.01, -100.0, 40.0, 0.25, 0.5 });
    // One notification for each parameter that moved: two from setRange, two from setSmoothing,
    // one each from setChannel and setTuning.
    EXPECT_EQ (host.changes, 6);
    EXPECT_EQ (host.gestures, 0);

    // The listener is declared after the processor and destroyed before it, so it must be
    // unregistered first or the processor would keep a dangling pointer.
    processor.removeListener (&host);
}

TEST (ProcessorParameters, SettingTheValuesAlreadyHeldSendsNothingToTheHost)
{
    Processor processor;
    HostNotifications host;
    processor.addListener (&host);

    processor.setChannel (0);
    processor.setTuning (440.0);
    processor.setRange (-50.0, 10.0);
    // As doubles, 0.7 and 0.9 differ from the floats held, 0.69999999 and 0.89999998. The
    // comparison with the held value therefore has to come after the conversion to the parameter's
    // own precision, or two changes would be sent.
    processor.setSmoothing (0.7, 0.9);

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);

    processor.removeListener (&host);
}

TEST (ProcessorParameters, FrequenciesFollowTheTuningParameterFromConstructionOn)
{
    Processor processor;

    // A display may open before the first prepareToPlay: the table is right from the start.
    EXPECT_EQ (ProcessorTest::largestOf (processor.magnitudes), 0.0);
    // Octave 0 is the highest. Its first bin is a C, 51 semitones above the tuning A: 440 *
    // 2^(51/12) = 8372.018 Hz.
    EXPECT_NEAR (processor.frequencies[0][0].load(), 8372.018, 0.0005);
    EXPECT_NEAR (tableTuning (processor), 440.0, 1.0e-9);
    auto generation = processor.frequenciesGeneration.load();
    // The first table already counts as a generation, so a reader that starts from 0 sees it as
    // new.
    EXPECT_NE (generation, 0u);

    processor.setTuning (442.0);
    // The whole table scales with the tuning: 8372.018 * 442 / 440 = 8410.073.
    EXPECT_NEAR (processor.frequencies[0][0].load(), 8410.073, 0.0005);
    EXPECT_NE (processor.frequenciesGeneration.load(), generation);
    generation = processor.frequenciesGeneration.load();

    // The table takes the parameter's value, snapped to the hundredth.
    processor.setTuning (441.0012);
    EXPECT_EQ (processor.parameters.getParameter ("tuning")->getCurrentValueAsText(), "441.00");
    // A tolerance this tight works because 441 is exact as a float, and it rejects a table built
    // from the unsnapped 441.0012. Tunings such as 450.01 and 466.16 are not exact and need 1e-4.
    EXPECT_NEAR (tableTuning (processor), 441.0, 1.0e-9);
    EXPECT_NE (processor.frequenciesGeneration.load(), generation);
    generation = processor.frequenciesGeneration.load();

    // A value that is not finite changes nothing, and neither does the tuning already held.
    for (const auto hz : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 441.0 })
    {
        processor.setTuning (hz);
        EXPECT_EQ (processor.parameters.getParameter ("tuning")->getCurrentValueAsText(), "441.00") << hz;
        EXPECT_NEAR (tableTuning (processor), 441.0, 1.0e-9) << hz;
        EXPECT_EQ (processor.frequenciesGeneration.load(), generation) << hz;
    }
}

TEST (ProcessorParameters, TuningChangedByTheHostReachesTheEngineInTheNextBlockAndTheTableOnTheMessageThread)
{
    Processor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.displayOpened();
    auto* tuning = processor.parameters.getParameter ("tuning");

    // From the message thread (the host's parameter panel, a state load) the table follows at once.
    auto generation = processor.frequenciesGeneration.load();
    tuning->setValueNotifyingHost (tuning->convertTo0to1 (432.0f));
    EXPECT_NEAR (tableTuning (processor), 432.0, 1.0e-9);
    EXPECT_NE (processor.frequenciesGeneration.load(), generation);
    generation = processor.frequenciesGeneration.load();

    // From the audio thread (automation, which a host delivers before the block) the engine
    // follows in that block. 880 Hz is the A of octave 4 at 440 Hz: a semitone higher, at
    // 466.16 Hz, it lies four bins lower, and at 432 Hz it lies a bin higher.
    const auto wave = ProcessorTest::squareWave (44100, 880.0);
    // A real second thread is needed, since the parameter's reaction depends on which thread
    // changes it. The join comes before the results are read, so the test itself shares no data
    // across threads while it checks.
    std::thread audio ([&]
                       {
                           tuning->setValueNotifyingHost (tuning->convertTo0to1 (466.16f));
                           juce::AudioBuffer<float> buffer (2, 512);
                           juce::MidiBuffer midi;

                           // Only full blocks are sent: 44100 samples make 86 blocks of 512, and
                           // the last 68 samples are left out.
                           for (size_t start = 0; start + 512 <= wave.size(); start += 512)
                           {
                               for (int i = 0; i < 512; ++i)
                                   for (int channel = 0; channel < 2; ++channel)
                                       buffer.setSample (channel, i, (float) wave[start + (size_t) i]);

                               processor.processBlock (buffer, midi);
                           }
                       });
    audio.join();

    Processor::PitchReading reading;
    EXPECT_TRUE (ProcessorTest::eventually ([&]
                                            {
                                                // The workers analyse on their own threads, so the
                                                // reading is polled. Bin 32 can only come from the
                                                // new tuning: 880 Hz would be in bin 36 at 440 Hz
                                                // and in bin 37 at the earlier 432 Hz.
                                                reading = processor.readStrongestPitch();
                                                return reading.valid && reading.octave == 4 && reading.bin == 32;
                                            }))
        << "strongest: octave " << reading.octave << ", bin " << reading.bin;

    // Nothing was sent to the message thread: the table follows at a display's next tick.
    dispatchPendingMessages();
    // The queue was emptied just before, so an update posted from the audio thread would have run
    // by now and moved the table away from 432.
    EXPECT_NEAR (tableTuning (processor), 432.0, 1.0e-9);
    EXPECT_EQ (processor.frequenciesGeneration.load(), generation);

    // This is the step that brings the table up to the parameter after a change from another
    // thread, so it is called here on the message thread.
    processor.followTuning();
    EXPECT_NEAR (tableTuning (processor), 466.16, 1.0e-4);
    EXPECT_NE (processor.frequenciesGeneration.load(), generation);

    // A state load retunes as well.
    Processor saved;
    saved.setTuning (420.25);
    const auto block = stateOf (saved);
    // No followTuning is needed after this load, because it runs on the message thread like the
    // first change above.
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_NEAR (tableTuning (processor), 420.25, 1.0e-9);
    processor.displayClosed();
}

TEST (ProcessorState, FreshInstanceSavesTheDefaultsInTheFrameworksBinaryXmlBlock)
{
    Processor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    // The 9 bytes are the four of the magic, the four of the length and the closing zero. The
    // check must stop the test, because size - 9 is unsigned and would wrap for a shorter block.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The same four characters as a little-endian number: 'V' is 0x56 and comes first, so it is
    // the lowest byte, and '!' is 0x21, the highest.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) size - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsChar ('\n')) << text;
    EXPECT_FALSE (text.containsChar ('\0'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Tessiview");
    EXPECT_EQ (xml->getNumChildElements(), 6);

    const struct Case
    {
        const char* id;
        float value;
    } cases[] = {
        { "channel", 0.0f },
        { "tuning", 440.0f },
        { "rangeMin", -50.0f },
        { "rangeMax", 10.0f },
        { "smoothingUp", 0.7f },
        { "smoothingDown", 0.9f },
    };

    for (const auto& c : cases)
    {
        const auto* param = xml->getChildByAttribute ("id", c.id);
        ASSERT_NE (param, nullptr) << c.id;
        EXPECT_EQ (param->getTagName(), "PARAM");
        // The values are the parameters' 32-bit floats: 0.7 is stored as 0.699999988...
        EXPECT_EQ (param->getDoubleAttribute ("value"), (double) c.value) << c.id;
    }
}

TEST (ProcessorState, RestoringASavedStateBringsBackEveryParameterAndNothingElse)
{
    Processor saved;
    // With no parameter left at its default, a parameter that the restore skipped would show in
    // the comparison.
    changeEveryParameter (saved);
    const auto block = stateOf (saved);

    Processor restored;
    restored.prepareToPlay (44100.0, 512);
    const auto generation = restored.frequenciesGeneration.load();

    restored.setStateInformation (block.getData(), (int) block.getSize());

    expectValues (restored, { 3.0, 450.01, -80.0, 20.0, 0.25, 0.5 });

    // The table follows the restored tuning.
    EXPECT_NEAR (tableTuning (restored), 450.01, 1.0e-4);
    EXPECT_NE (restored.frequenciesGeneration.load(), generation);
}

TEST (ProcessorState, RestoreAcceptsTextBeyondAscii)
{
    Processor saved;
    changeEveryParameter (saved);
    const auto savedBlock = stateOf (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
    ASSERT_NE (xml, nullptr);

    // e with an acute accent, the euro sign and a musical G clef: two, three and four bytes.
    const auto block = DamagedStates::withBytesInText (*xml, { 0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xf0, 0x9d, 0x84, 0x9e });
    Processor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    // Equality without a tolerance: the floats must come back from their decimal text bit for bit.
    EXPECT_EQ (valuesOf (restored), valuesOf (saved));
}

TEST (ProcessorState, RestoreAcceptsARootTagThatDiffersOnlyInCase)
{
    Processor saved;
    changeEveryParameter (saved);
    const auto savedBlock = stateOf (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
    ASSERT_NE (xml, nullptr);

    for (const auto* tag : { "tessiview", "TESSIVIEW", "TessiView" })
    {
        xml->setTagName (tag);
        const auto block = DamagedStates::blockOf (*xml);

        Processor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (valuesOf (restored), valuesOf (saved)) << tag;
    }
}

TEST (ProcessorState, RestoreIgnoresEveryBlockThatIsNotATessiviewState)
{
    // Every malformed block is made from a valid state with other values, so that a restore that
    // went ahead would show.
    Processor donor;
    changeEveryParameter (donor);
    const auto valid = stateOf (donor);
    // The length of the XML text alone, without the eight header bytes and the closing zero.
    const auto textLength = valid.getSize() - 9;

    auto withLength = [&] (juce::uint32 length) { return DamagedStates::withLength (valid, length); };

    auto firstBytes = [&] (size_t count) { return juce::MemoryBlock (valid.getData(), count); };

    // Called on the spot, so this is a block and not a function like the two above. The tag begins
    // with the right name, so a comparison of the beginning alone would accept it.
    auto otherRoot = [&]
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        xml->setTagName ("Tessiview2");
        return DamagedStates::blockOf (*xml);
    }();

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[2] = '3';

    auto notXml = valid;
    // Only the text is overwritten. The magic, the length and the closing zero stay right, so the
    // block can be refused only for its content.
    std::memset (static_cast<char*> (notXml.getData()) + 8, 'x', textLength);

    std::vector<DamagedStates::Case> cases = {
        { "empty", {} },
        { "magic only", firstBytes (4) },
        { "magic and length, 8 bytes", firstBytes (8) },
        { "wrong magic", wrongMagic },
        { "length zero", withLength (0) },
        { "negative length", withLength (0xfffffff0u) },
        { "text that is not XML", notXml },
        { "XML cut off half-way", firstBytes (8 + textLength / 2) },
        { "another root tag", otherRoot },
    };

    for (auto& damaged : DamagedStates::damagedFraming (valid))
        cases.push_back (std::move (damaged));

    for (const auto& c : cases)
    {
        Processor processor;
        // These values are neither the defaults nor the donor's, so a reset to the defaults would
        // show as clearly as a restore. The listener is added afterwards so that this change is
        // not counted.
        processor.setRange (-60.0, 0.0);
        const auto before = valuesOf (processor);

        HostNotifications host;
        processor.addListener (&host);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        processor.removeListener (&host);

        EXPECT_EQ (valuesOf (processor), before) << c.name;
        EXPECT_EQ (host.changes, 0) << c.name;
    }
}

TEST (ProcessorState, ValuesThatAreMissingOrNotFiniteLeaveTheirParameterAsItWasUnderAnyTag)
{
    Processor donor;
    changeEveryParameter (donor);
    const auto valid = stateOf (donor);
    const auto restoredValues = valuesOf (donor);

    // Before the load every parameter holds a value of its own, neither the default nor the donor's.
    const std::vector<double> before { 1.0, 430.5, -90.0, 30.0, 0.12, 0.37 };
    auto prepare = [] (Processor& processor)
    {
        processor.setChannel (1);
        processor.setTuning (430.5);
        processor.setRange (-90.0, 30.0);
        processor.setSmoothing (0.12, 0.37);
    };

    const char* ids[] = { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" };
    // Children are found by their id, so the tag's name must make no difference to which values
    // are taken.
    const char* tags[] = { "PARAM", "param", "Other" };
    const char* missing = nullptr;
    // Beside the words for non-finite numbers, 1e999 overflows a double to infinity. "0x1p3" is 8
    // in C's hexadecimal notation, and "4 4" and "1,5" begin with a number, so a reader that took
    // hexadecimal or stopped at the first odd character would find a value in them.
    const char* values[] = { "nan", "-nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e999", "1e99999999999999999999",
                             "0x1p3", "", " ", "abc", "4 4", "1,5", missing };

    for (int index = 0; index < 6; ++index)
    {
        for (const auto* tag : tags)
        {
            for (const auto* value : values)
            {
                auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
                ASSERT_NE (xml, nullptr);
                auto* child = xml->getChildByAttribute ("id", ids[index]);
                child->setTagName (tag);

                // Compares pointers, not text: only the null entry matches, and the empty string
                // is still written as an attribute.
                if (value == missing)
                    child->removeAttribute ("value");
                else
                    child->setAttribute ("value", value);

                const auto block = DamagedStates::blockOf (*xml);
                const auto what = juce::String (ids[index]) + " in <" + tag + "> = " + (value == missing ? "(missing)" : value);

                Processor processor;
                prepare (processor);
                processor.setStateInformation (block.getData(), (int) block.getSize());

                // That parameter keeps its value; every other one restores.
                auto expected = restoredValues;
                expected[(size_t) index] = before[(size_t) index];
                expectValues (processor, expected, what.toRawUTF8());
                // The table is held to the same rule: 430.5 when the tuning is the damaged value,
                // 450.01 when it is any of the others.
                EXPECT_NEAR (tableTuning (processor), expected[1], 1.0e-4) << what;

                // Nothing that is not finite is saved again.
                const auto savedBlock = stateOf (processor);
                const auto saved = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
                ASSERT_NE (saved, nullptr);

                for (const auto* param : saved->getChildIterator())
                    EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << what;
            }
        }

        // A state without the parameter's child at all leaves it as it was too.
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        ASSERT_NE (xml, nullptr);
        // The true also deletes the child, which the parent no longer owns once it is removed.
        xml->removeChildElement (xml->getChildByAttribute ("id", ids[index]), true);
        const auto block = DamagedStates::blockOf (*xml);

        Processor processor;
        prepare (processor);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        auto expected = restoredValues;
        expected[(size_t) index] = before[(size_t) index];
        expectValues (processor, expected, (juce::String ("no child for ") + ids[index]).toRawUTF8());
    }
}

TEST (ProcessorState, ValuesBeyondTheRangeAreHeldAtItsLimitsAndNumbersReadAsWritten)
{
    // 1e300 does not fit a float, and the long channel number does not fit a 64-bit integer, so
    // both must be limited before they are narrowed. The tuning ends at 415.31 and 466.16 because
    // its limits are not whole hundredths.
    const struct Case
    {
        const char* id;
        const char* value;
        double held;
    } cases[] = {
        { "tuning", "1e300", 466.16 },
        { "tuning", "-1e300", 415.31 },
        { "tuning", "1e-300", 415.31 },
        { "tuning", "4.4e2", 440.0 },
        { "tuning", " +442.5 ", 442.5 },
        { "channel", "-5", 0.0 },
        { "channel", "99999999999999999999", 3.0 },
        { "rangeMin", "-1000", -100.0 },
        { "rangeMax", "1e38", 40.0 },
        { "smoothingUp", "2", 1.0 },
        { "smoothingDown", "-0.5", 0.0 },
    };

    for (const auto& c : cases)
    {
        // A fresh processor supplies a valid state, so the one edited attribute is all that
        // differs from the defaults.
        Processor source;
        const auto valid = stateOf (source);
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        ASSERT_NE (xml, nullptr);
        xml->getChildByAttribute ("id", c.id)->setAttribute ("value", c.value);
        const auto block = DamagedStates::blockOf (*xml);

        Processor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());

        auto* parameter = processor.parameters.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.held, 1.0e-4) << c.id << " = " << c.value;
    }
}
