/*
 * Loads the plug-in through a host and checks what the host sees of its parameters and what its
 * saved state holds. The tests make their own instances and change them either through the hosted
 * parameters or by loading an edited state. They then run a block before reading anything back,
 * because a queued change reaches the plug-in only when a block is processed. The state is read as
 * XML: parameters are child elements found by their id, while toggles, traces and the reference
 * are attributes of the root.
 */
#include "HostedState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// In the host's order, so that an index into this array, into the host's list and into a table of
// expected values means the same parameter.
const char* const parameterIds[] = { "channel", "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" };

/** The hosted parameters' normalised values, in the order the host lists them. */
std::vector<float> normalisedValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

/** Runs one block, so that parameter changes queued by the host reach the plug-in. */
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 64);
    // A new AudioBuffer leaves its samples uninitialised, so they are silenced before the plug-in
    // reads them.
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}

using HostedState::loadPluginState;

std::unique_ptr<juce::XmlElement> pluginState (juce::AudioPluginInstance& plugin)
{
    return HostedState::pluginStateOf (plugin);
}

// A missing parameter gives NaN, which equals nothing, so an EXPECT_EQ on it fails instead of
// taking the absence for a value of 0.
double savedValue (const juce::XmlElement& state, const char* id)
{
    const auto* param = state.getChildByAttribute ("id", id);
    return param != nullptr ? param->getDoubleAttribute ("value") : std::nan ("");
}

} // namespace

TEST (HostedParameters, HostSeesTheSixParametersWithTheirNamesUnitsRangesAndDefaultsThenTheBypass)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);

    // The values' own texts are bare numbers; a host shows the unit beside them.
    const struct Case
    {
        const char* name;
        const char* unit;
        const char* atMinimum;
        const char* atDefault;
        const char* atMaximum;
        // The text at normalised 0.5, which shows that the ranges are linear: the tuning gives
        // 415.305 + 0.5 * 50.859 = 440.7345, shown as 440.73, and the channel's 1.5 rounds up to
        // 2.
        const char* halfWay;
        // Counts values, not the intervals between them: channels 0 to 3 make 4.
        int steps; // 0: continuous
    } cases[] = {
        { "Channel", "", "0", "0", "3", "2", 4 },
        // The tuning's legal values are the hundredths inside its limits 415.305 and 466.164.
        { "Tuning", "Hz", "415.31", "440.00", "466.16", "440.73", 0 },
        { "Range min", "dB", "-100.00", "-50.00", "40.00", "-30.00", 0 },
        { "Range max", "dB", "-100.00", "10.00", "40.00", "-30.00", 0 },
        { "Smoothing up", "", "0.00", "0.70", "1.00", "0.50", 0 },
        { "Smoothing down", "", "0.00", "0.90", "1.00", "0.50", 0 },
    };

    const auto& parameters = plugin->getParameters();
    // Fatal on a mismatch, because the indices up to 6 below rely on it: six parameters, then the
    // bypass.
    ASSERT_EQ (parameters.size(), 7);

    for (int index = 0; index < 6; ++index)
    {
        const auto& c = cases[index];
        auto* parameter = parameters[index];

        EXPECT_EQ (parameter->getName (100), c.name);
        EXPECT_EQ (parameter->getLabel(), c.unit) << c.name;
        EXPECT_TRUE (parameter->isAutomatable()) << c.name;
        EXPECT_EQ (parameter->getText (0.0f, 100), c.atMinimum) << c.name;
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 100), c.atDefault) << c.name;
        // No block has run and nothing was set, so a new instance must already stand at its
        // defaults.
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.atDefault) << c.name;
        EXPECT_EQ (parameter->getText (1.0f, 100), c.atMaximum) << c.name;
        EXPECT_EQ (parameter->getText (0.5f, 100), c.halfWay) << c.name;

        // JUCE's host derives both from the VST3 step count.
        EXPECT_EQ (parameter->isDiscrete(), c.steps > 0) << c.name;

        if (c.steps > 0)
        {
            EXPECT_EQ (parameter->getNumSteps(), c.steps) << c.name;
        }
    }

    EXPECT_EQ (plugin->getBypassParameter(), parameters[6]);
    EXPECT_EQ (parameters[6]->getName (100), "Bypass");
}

TEST (HostedParameters, SavedStateSurvivesARoundTripThroughTheHost)
{
    auto saved = PluginHost::createInstance();
    ASSERT_NE (saved, nullptr);
    saved->prepareToPlay (44100.0, 512);

    // Each value differs from its parameter's default; Range min, for one, defaults to 50 / 140,
    // about 0.357, against 0.1 here. The two smoothing values must be whole hundredths: their
    // range is 0 to 1, so a snap to the grid could otherwise move them by up to 0.005, far beyond
    // the tolerance below.
    const float changed[] = { 1.0f, 0.25f, 0.1f, 0.9f, 0.33f, 0.66f };

    for (int index = 0; index < 6; ++index)
        saved->getParameters()[index]->setValueNotifyingHost (changed[index]);

    processOneBlock (*saved);
    const auto values = normalisedValues (*saved);

    // Without this check, a restore that did nothing could pass, since both instances would show
    // defaults.
    for (int index = 0; index < 6; ++index)
        EXPECT_NE (values[(size_t) index], saved->getParameters()[index]->getDefaultValue()) << "parameter " << index;

    juce::MemoryBlock state;
    saved->getStateInformation (state);

    auto restored = PluginHost::createInstance();
    ASSERT_NE (restored, nullptr);
    // The state goes in before prepareToPlay, so preparing must not put the defaults back.
    restored->setStateInformation (state.getData(), (int) state.getSize());
    restored->prepareToPlay (44100.0, 512);
    processOneBlock (*restored);

    const auto restoredValues = normalisedValues (*restored);

    // The tuning needs the tolerance most: a snap moves it by at most 0.005 Hz out of 50.859,
    // about 0.0001 normalised.
    for (int index = 0; index < 6; ++index)
    {
        // The host keeps what it sent; the plug-in holds it snapped to the 0.01 grid.
        EXPECT_NEAR (restoredValues[(size_t) index], values[(size_t) index], 2.0e-4) << "parameter " << index;
        EXPECT_EQ (restored->getParameters()[index]->getCurrentValueAsText(), saved->getParameters()[index]->getCurrentValueAsText());
    }
}

TEST (HostedParameters, FreshInstanceSavesTheExactDefaults)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    processOneBlock (*plugin);

    const auto state = pluginState (*plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "Tessiview");

    // The comparison is exact, so the smoothing defaults are written as floats widened to double:
    // 0.7f is about 0.69999999, not the double 0.7.
    const double defaults[] = { 0.0, 440.0, -50.0, 10.0, (double) 0.7f, (double) 0.9f };

    for (int index = 0; index < 6; ++index)
        EXPECT_EQ (savedValue (*state, parameterIds[index]), defaults[index]) << parameterIds[index];
}

TEST (HostedParameters, ChannelStepsReadBackAsTheHostSetThemAndAreSavedAsWholeNumbers)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    auto* channel = plugin->getParameters()[0];

    // Counts down because a new instance already stands at 0: starting from 3 makes each pass a
    // real change.
    for (int step = 3; step >= 0; --step)
    {
        // Four values span three intervals, so step 2 is 2 / 3, about 0.667.
        const auto normalised = (float) step / 3.0f;
        channel->setValueNotifyingHost (normalised);
        processOneBlock (*plugin);

        EXPECT_EQ (channel->getValue(), normalised) << step;
        EXPECT_EQ (channel->getCurrentValueAsText(), juce::String (step));

        const auto state = pluginState (*plugin);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (savedValue (*state, "channel"), (double) step);
    }
}

TEST (HostedParameters, DisplayTogglesLoadAndSaveWithTheStateBesideTheParameters)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 512);
    processOneBlock (*plugin);

    // Kept unedited, since the toggles are set on a copy, and loaded again at the end as the older
    // project.
    const auto today = pluginState (*plugin);
    ASSERT_NE (today, nullptr);
    // A toggle that is off writes no attribute at all, so a state with every toggle off has a bare
    // root.
    EXPECT_EQ (today->getNumAttributes(), 0) << "no toggle was turned on";

    // A project saved with three toggles on: they come back, the parameters with them.
    auto withToggles = std::make_unique<juce::XmlElement> (*today);
    withToggles->setAttribute ("peakHold", "1");
    withToggles->setAttribute ("freeze", "1");
    withToggles->setAttribute ("spectrogram", "1");
    withToggles->getChildByAttribute ("id", "tuning")->setAttribute ("value", "445.5");
    loadPluginState (*plugin, *withToggles);
    processOneBlock (*plugin);

    auto saved = pluginState (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->getBoolAttribute ("peakHold"));
    EXPECT_TRUE (saved->getBoolAttribute ("freeze"));
    EXPECT_TRUE (saved->getBoolAttribute ("spectrogram"));
    // An absent attribute reads as false, so this holds whether the toggle is left out or written
    // as off.
    EXPECT_FALSE (saved->getBoolAttribute ("pitchReadout"));
    EXPECT_FALSE (saved->getBoolAttribute ("noteNames"));
    // 445.5 lies on the 0.01 grid and has an exact binary form, so it can be compared without a
    // tolerance.
    EXPECT_EQ (savedValue (*saved, "tuning"), 445.5);
    // The toggles must not add child elements: only the six parameters have them.
    EXPECT_EQ (saved->getNumChildElements(), 6);

    // A project saved before the toggles existed turns them off.
    loadPluginState (*plugin, *today);
    processOneBlock (*plugin);
    saved = pluginState (*plugin);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumAttributes(), 0) << saved->toString();
    // The older state also takes the tuning back from 445.5, so the load replaced the parameters
    // as well as the toggles.
    EXPECT_EQ (savedValue (*saved, "tuning"), 440.0);
}

// The same steps run for both formats, and the format goes to HostedState with each load and save.
TEST (HostedParameters, TracesAndAReferenceLoadAndSaveWithTheStateAndADamagedReferenceIsDropped)
{
    for (const auto format : { PluginHost::Format::vst3, PluginHost::Format::lv2 })
    {
        SCOPED_TRACE (format == PluginHost::Format::vst3 ? "VST3" : "LV2");
        auto plugin = PluginHost::createInstance (format);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (44100.0, 512);
        processOneBlock (*plugin);

        const auto today = HostedState::pluginStateOf (*plugin, format);
        ASSERT_NE (today, nullptr);

        // A reference rising a hundredth of a dB a bin from -40 dB: 480 little-endian 16-bit
        // counts of hundredths, in base64.
        juce::MemoryOutputStream bytes;

        // Runs from -4000, which is -40.00 dB, to -4000 + 479 = -3521, which is -35.21 dB.
        for (int k = 0; k < 480; ++k)
            bytes.writeShort (static_cast<short> (-4000 + k));

        // The 960 bytes divide evenly by three, so the text is 1280 characters without padding.
        // Dropping one below leaves 1279, which is no longer a whole number of four-character
        // groups.
        const auto reference = juce::Base64::toBase64 (bytes.getData(), bytes.getDataSize());
        auto withTraces = std::make_unique<juce::XmlElement> (*today);
        withTraces->setAttribute ("average", "3");
        withTraces->setAttribute ("maximumTrace", "1");
        withTraces->setAttribute ("reference", reference);
        HostedState::loadPluginState (*plugin, *withTraces, format);
        processOneBlock (*plugin);

        auto saved = HostedState::pluginStateOf (*plugin, format);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getStringAttribute ("average"), "3");
        EXPECT_TRUE (saved->getBoolAttribute ("maximumTrace"));
        // Compared as text, so the reference must come back character for character.
        EXPECT_EQ (saved->getStringAttribute ("reference"), reference);
        EXPECT_EQ (saved->getNumChildElements(), 6);

        // One character of the reference lost: the reference goes, the traces stay.
        withTraces->setAttribute ("reference", reference.dropLastCharacters (1));
        HostedState::loadPluginState (*plugin, *withTraces, format);
        processOneBlock (*plugin);
        saved = HostedState::pluginStateOf (*plugin, format);
        ASSERT_NE (saved, nullptr);
        // A good reference was loaded just before, so this also shows that a damaged one does not
        // leave its predecessor in place.
        EXPECT_FALSE (saved->hasAttribute ("reference"));
        EXPECT_EQ (saved->getStringAttribute ("average"), "3");

        // A project saved before the traces existed turns them off.
        HostedState::loadPluginState (*plugin, *today, format);
        processOneBlock (*plugin);
        saved = HostedState::pluginStateOf (*plugin, format);
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getNumAttributes(), 0) << saved->toString();
    }
}
