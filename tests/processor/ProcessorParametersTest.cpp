#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using ProcessorTest::Processor;

namespace
{
/** Counts what a host would receive: value changes and change gestures. */
struct HostNotifications : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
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
    ASSERT_EQ (values.size(), expected.size()) << what;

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
    processor.setTuning (450.005);
    processor.setRange (-80.0, 20.0);
    processor.setSmoothing (0.25, 0.5);
}

juce::MemoryBlock blockWithXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

void writeLittleEndian (juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    const auto bytes = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (static_cast<char*> (block.getData()) + offset, &bytes, sizeof (bytes));
}
} // namespace

TEST (ProcessorParameters, LayoutHoldsTheSixParametersWithTheirRangesAndDefaults)
{
    Processor processor;

    const struct Case
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
    } cases[] = {
        { "channel", "Channel", 0.0f, 3.0f, 0.0f },
        { "tuning", "Tuning", 415.30499267578125f, 466.16400146484375f, 440.0f },
        { "rangeMin", "RangeMin", -100.0f, 40.0f, -50.0f },
        { "rangeMax", "RangeMax", -100.0f, 40.0f, 10.0f },
        { "smoothingUp", "SmoothingUp", 0.0f, 1.0f, 0.699999988079071f },
        { "smoothingDown", "SmoothingDown", 0.0f, 1.0f, 0.8999999761581421f },
    };

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 6);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    for (int index = 0; index < 6; ++index)
    {
        const auto& c = cases[index];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (parameter, processor.parameters.getParameter (c.id)) << c.id;
        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), "") << c.id;

        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, c.minimum) << c.id;
        EXPECT_EQ (range.end, c.maximum) << c.id;
        EXPECT_EQ (range.skew, 1.0f) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;

        if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (parameter))
        {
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

    // Text shows two decimals. The tuning's 0.01 grid counts from its minimum, 415.305, so the
    // framework snaps the default 440 to 440.005 wherever it converts the value for the host.
    const char* texts[] = { "0", "440.01", "-50.00", "10.00", "0.70", "0.90" };

    for (int index = 0; index < 6; ++index)
        EXPECT_EQ (parameters[index]->getCurrentValueAsText(), texts[index]) << cases[index].id;
}

TEST (ProcessorParameters, SettersAssignThroughTheFrameworkWithoutGestures)
{
    Processor processor;
    HostNotifications host;
    processor.addListener (&host);

    processor.setRange (-120.0, 50.0);
    processor.setSmoothing (0.25, 0.5);
    processor.setChannel (9);
    processor.setTuning (450.005);

    expectValues (processor, { 3.0, 450.005, -100.0, 40.0, 0.25, 0.5 });
    EXPECT_EQ (host.changes, 6);
    EXPECT_EQ (host.gestures, 0);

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
    processor.setSmoothing (0.7, 0.9);

    EXPECT_EQ (host.changes, 0);
    EXPECT_EQ (host.gestures, 0);

    processor.removeListener (&host);
}

TEST (ProcessorParameters, SetTuningRetunesTheEngineUnsnappedAndRaisesTheFlag)
{
    Processor processor;

    // Construction leaves both tables empty and the flag down.
    EXPECT_EQ (ProcessorTest::largestOf (processor.magnitudes), 0.0);
    EXPECT_EQ (ProcessorTest::largestOf (processor.frequencies), 0.0);
    EXPECT_FALSE (processor.frequenciesChanged.load());

    processor.setTuning (442.0);
    EXPECT_NEAR (processor.frequencies[0][0].load(), 8410.073, 0.0005);
    EXPECT_TRUE (processor.frequenciesChanged.exchange (false));

    // The parameter snaps to its 0.01 grid; the engine takes the frequency as given.
    processor.setTuning (441.0012);
    EXPECT_EQ (processor.parameters.getParameter ("tuning")->getCurrentValueAsText(), "441.01");
    EXPECT_NEAR (processor.frequencies[5][36].load(), 441.0012, 1.0e-9);
    EXPECT_TRUE (processor.frequenciesChanged.load());

    // A retune to the value the parameter already holds still refreshes the table.
    processor.setTuning (440.0);
    processor.frequenciesChanged = false;
    processor.setTuning (440.0);
    EXPECT_NEAR (processor.frequencies[5][36].load(), 440.0, 1.0e-9);
    EXPECT_TRUE (processor.frequenciesChanged.load());
}

TEST (ProcessorState, FreshInstanceSavesTheDefaultsInTheFrameworksBinaryXmlBlock)
{
    Processor processor;
    const auto block = stateOf (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    const auto size = block.getSize();

    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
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
        // The framework's value tree holds the default as snapped to the 0.01 grid counted from
        // the minimum 415.30499267578125: 440.0050048828125.
        { "tuning", 440.0050048828125f },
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
        EXPECT_NEAR (param->getDoubleAttribute ("value"), (double) c.value, 1.0e-12) << c.id;
    }
}

TEST (ProcessorState, RestoringASavedStateBringsBackEveryParameterAndNothingElse)
{
    Processor saved;
    changeEveryParameter (saved);
    const auto block = stateOf (saved);

    Processor restored;
    restored.prepareToPlay (44100.0, 512);
    restored.frequenciesChanged = false;
    const auto frequencyBefore = restored.frequencies[0][0].load();

    restored.setStateInformation (block.getData(), (int) block.getSize());

    expectValues (restored, { 3.0, 450.005, -80.0, 20.0, 0.25, 0.5 });

    // The tuning reaches the engine only through setTuning.
    EXPECT_EQ (restored.frequencies[0][0].load(), frequencyBefore);
    EXPECT_FALSE (restored.frequenciesChanged.load());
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
        const auto block = blockWithXml (*xml);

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
    const auto textLength = valid.getSize() - 9;

    auto withLength = [&] (juce::uint32 length)
    {
        auto block = valid;
        writeLittleEndian (block, 4, length);
        return block;
    };

    auto firstBytes = [&] (size_t count) { return juce::MemoryBlock (valid.getData(), count); };

    auto otherRoot = [&]
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        xml->setTagName ("Tessiview2");
        return blockWithXml (*xml);
    }();

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[2] = '3';

    auto notXml = valid;
    std::memset (static_cast<char*> (notXml.getData()) + 8, 'x', textLength);

    const struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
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

    for (const auto& c : cases)
    {
        Processor processor;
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
