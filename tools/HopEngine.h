#pragma once

#include "tools/AnalysisInput.h"

#include "cqt/ConstantQTransform.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>

/** The engine as the tools run it over a file: without threads, fed one hop of the analysed
    signal at a time, so that a file streams through it in memory that does not grow with it.
*/
struct HopEngine
{
    using Engine = Cqt::ConstantQTransform<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount>;

    /** An engine tuned to `tuning` Hz and prepared for the rate, with blocks of `hop` samples and
        the plug-in's hop sizes. Allocates.
    */
    static std::unique_ptr<Engine> prepare (double sampleRate, int hop, double tuning);

    /** Feeds the input from its start into the engine, the signal `channel` (0 left to 3 side)
        of one hop of `hop` samples at a time, to its end (the last hop filled with silence).
        After each hop calls afterHop with its number, from 0, then progress with the fraction
        played.
    */
    static void play (AnalysisInput& input, Engine& engine, int hop, int channel,
                      const std::function<void (juce::int64 hopNumber)>& afterHop,
                      const std::function<void (double)>& progress);
};
