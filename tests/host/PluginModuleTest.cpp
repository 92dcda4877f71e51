/*
 * Tests the built VST3 module along two paths. Descriptions, bus layouts, audio and thread counts
 * go through PluginHost, so JUCE's hosting stands between test and plug-in. The factory's class
 * list and the program list are read through the raw VST3 interfaces instead, from a module that
 * LoadedModule opens itself. On that path each interface pointer obtained is a counted reference,
 * to be released while the module is still loaded.
 */
#include "AudioPassThrough.h"
#include "PluginHost.h"
#include "../support/ThreadCount.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::PClassInfo;
using Steinberg::PClassInfo2;
using Steinberg::PFactoryInfo;

/** The module opened with the platform loader, its factory taken from the exported entry point. */
class LoadedModule
{
public:
    // Each step that fails leaves its member at the initial value and throws nothing, so a test
    // asserts the members it needs before using them.
    LoadedModule()
    {
        const auto binary = PluginHost::moduleFile().getChildFile ("Contents/x86_64-linux/Tessiview.so");
        // RTLD_NOW resolves every symbol at once, so a missing function dependency shows here as a
        // null handle and not as a crash in a later call. RTLD_LOCAL keeps the module's symbols
        // from resolving those of libraries loaded later.
        handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*)();

        // On Linux a VST3 module must be entered, with its own library handle, before its factory
        // is requested.
        if (auto* entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);

        if (auto* getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory")))
            factory = getFactory();
    }

    ~LoadedModule()
    {
        // The teardown mirrors the loading in reverse: the factory's code and data live in the
        // module, so its reference goes before ModuleExit, and the library is unloaded last.
        if (factory != nullptr)
            factory->release();

        if (handle == nullptr)
            return;

        using ModuleExit = bool (*)();

        // ModuleExit pairs with a successful ModuleEntry, so it is left out when the entry point
        // was missing or returned false.
        if (auto* exit = reinterpret_cast<ModuleExit> (dlsym (handle, "ModuleExit")); exit != nullptr && entered)
            exit();

        dlclose (handle);
    }

    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// A layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (PluginModule, DescribesItselfAsAStereoAnalyserByFerrowave)
{
    const auto description = PluginHost::describe();

    EXPECT_EQ (description.name, "Tessiview");
    EXPECT_EQ (description.manufacturerName, "Ferrowave");
    EXPECT_EQ (description.category, "Fx|Analyzer");
    EXPECT_EQ (description.version, "0.2.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (PluginModule, FactoryPublishesTheProcessorAndItsController)
{
    LoadedModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Ferrowave");
    EXPECT_STREQ (info.url, "https://ferrowave.example");
    EXPECT_STREQ (info.email, "support@ferrowave.example");
    EXPECT_NE (info.flags & PFactoryInfo::kUnicode, 0);

    // queryInterface adds a reference of its own, released below independently of the one
    // LoadedModule holds.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (Steinberg::IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);
    ASSERT_EQ (factory2->countClasses(), 2);

    // The factory fills these structs in place, so they stay readable after factory2 is released.
    // The index order matters: 0 is the processor, 1 the controller.
    PClassInfo2 processor, controller;
    ASSERT_EQ (factory2->getClassInfo2 (0, &processor), Steinberg::kResultOk);
    ASSERT_EQ (factory2->getClassInfo2 (1, &controller), Steinberg::kResultOk);
    factory2->release();

    EXPECT_STREQ (processor.category, "Audio Module Class");
    EXPECT_STREQ (processor.name, "Tessiview");
    EXPECT_STREQ (processor.subCategories, "Fx|Analyzer");
    EXPECT_STREQ (processor.vendor, "Ferrowave");
    EXPECT_STREQ (processor.version, "0.2.0");
    EXPECT_STREQ (processor.sdkVersion, "VST 3.7.2");

    EXPECT_STREQ (controller.category, "Component Controller Class");
    EXPECT_STREQ (controller.sdkVersion, "VST 3.7.2");
}

TEST (PluginModule, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    const struct Case
    {
        const char* name;
        juce::AudioChannelSet input, output;
        bool accepted;
    } cases[] = {
        { "stereo/stereo", stereo, stereo, true },
        { "mono/mono", mono, mono, true },
        { "stereo/mono", stereo, mono, false },
        { "mono/stereo", mono, stereo, false },
        { "5.1/5.1", surround, surround, false },
    };

    // One instance runs through all the cases, so each request starts from the layout the previous
    // one left.
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        EXPECT_EQ (plugin->setBusesLayout (layoutOf (c.input, c.output)), c.accepted) << c.name;

        // A refused layout leaves a working plug-in with a layout it supports.
        const auto current = plugin->getBusesLayout();
        // Which layout remains after a refusal is left open: after "stereo/mono" it may be mono or
        // stereo, as long as input and output agree.
        EXPECT_EQ (current.getMainInputChannelSet(), current.getMainOutputChannelSet()) << c.name;
        EXPECT_TRUE (current.getMainOutputChannelSet() == mono || current.getMainOutputChannelSet() == stereo) << c.name;
    }

    // The cases accept mono after stereo and end with a refusal, so stereo is requested again
    // before audio is run.
    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (stereo, stereo)));
    EXPECT_TRUE (passesAudioUnchanged<float> (*plugin, 44100.0, 64));
}

TEST (PluginModule, ProgramListHoldsOneProgramNamedDefault)
{
    LoadedModule module;
    ASSERT_NE (module.factory, nullptr);

    PClassInfo processorClass;
    ASSERT_EQ (module.factory->getClassInfo (0, &processorClass), Steinberg::kResultOk);

    Steinberg::Vst::IComponent* component = nullptr;
    ASSERT_EQ (module.factory->createInstance (processorClass.cid, Steinberg::Vst::IComponent_iid, reinterpret_cast<void**> (&component)),
               Steinberg::kResultOk);
    // A component must be initialised before other use and terminated before its last release;
    // null means no host context is supplied.
    ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // String128 holds UTF-16 code units, so the name is converted before it is compared with a
    // plain literal.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");

    // Both references are given back here, before module goes out of scope and unloads the code
    // behind them.
    units->release();
    component->terminate();
    component->release();
}

TEST (PluginModule, HasNoMidiAndNoTail)
{
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
}

TEST (PluginModule, PassesAudioThroughBitIdenticalInBothPrecisions)
{
    // The same instance serves all 88 runs (11 rates, 4 block sizes, 2 precisions), so it also has
    // to cope with changing from one setting to the next.
    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);

    // The rates the engine analyses directly and others, whose analysis is converted.
    for (const auto sampleRate : { 8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 50000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const auto blockSize : { 1, 7, 64, 512 })
        {
            EXPECT_TRUE (passesAudioUnchanged<float> (*plugin, sampleRate, blockSize)) << sampleRate << " Hz, " << blockSize << " samples, float";
            EXPECT_TRUE (passesAudioUnchanged<double> (*plugin, sampleRate, blockSize)) << sampleRate << " Hz, " << blockSize << " samples, double";
        }
    }
}

TEST (PluginModule, InstanceThatWasNeverPreparedStartsNoThread)
{
    // The first instance loads the module, which may bring threads of the framework's own.
    auto first = PluginHost::createInstance();
    // This instance stays alive to the end, so the threads it brought are in the baseline and
    // remain in both later counts.
    ASSERT_NE (first, nullptr);
    const auto threadsBefore = countProcessThreads();

    auto plugin = PluginHost::createInstance();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Tessiview");
    EXPECT_EQ (countProcessThreads(), threadsBefore);

    // Destroys only the second instance; the count must be back at, or still at, the baseline.
    plugin.reset();
    EXPECT_EQ (countProcessThreads(), threadsBefore);
}
