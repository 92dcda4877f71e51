#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

/** What the hosted instance's first six parameters report, in order: "change 2", "begin 2",
    "end 2" for a value change and the beginning and end of a change gesture of parameter 2.
*/
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioPluginInstance& pluginToWatch) : plugin (pluginToWatch)
    {
        for (int index = 0; index < 6; ++index)
            plugin.getParameters()[index]->addListener (this);
    }

    ~ParameterRecorder() override
    {
        for (int index = 0; index < 6; ++index)
            plugin.getParameters()[index]->removeListener (this);
    }

    std::vector<juce::String> recorded() const
    {
        const juce::ScopedLock lock (mutex);
        return events;
    }

    /** As recorded, with each run of changes of one parameter counted once. */
    std::vector<juce::String> recordedWithoutRepeats() const
    {
        auto summary = recorded();
        summary.erase (std::unique (summary.begin(), summary.end()), summary.end());
        return summary;
    }

private:
    // The plug-in may report from a thread of its own.
    void record (const juce::String& event)
    {
        const juce::ScopedLock lock (mutex);
        events.push_back (event);
    }

    void parameterValueChanged (int index, float) override { record ("change " + juce::String (index)); }
    void parameterGestureChanged (int index, bool starting) override { record ((starting ? "begin " : "end ") + juce::String (index)); }

    juce::CriticalSection mutex;
    std::vector<juce::String> events;

    juce::AudioPluginInstance& plugin;
};
