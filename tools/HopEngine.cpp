/*
 * Builds a transform engine and streams a whole input through it on the calling thread, with both
 * callbacks run after each hop.
 */
#include "tools/HopEngine.h"

#include <vector>

std::unique_ptr<HopEngine::Engine> HopEngine::prepare (double sampleRate, int hop, double tuning)
{
    auto engine = std::make_unique<Engine>();

    // Hop sizes and pitch are both set before the engine is prepared.
    for (int octave = 0; octave < AudioPluginAudioProcessor::octaveCount; ++octave)
        engine->setHopSize (octave, AudioPluginAudioProcessor::hopSizeOf (octave));

    engine->setConcertPitch (tuning);
    engine->prepare (sampleRate, hop);
    return engine;
}

void HopEngine::play (AnalysisInput& input, Engine& engine, int hop, int channel,
                      const std::function<void (juce::int64 hopNumber)>& afterHop,
                      const std::function<void (double)>& progress)
{
    juce::AudioBuffer<float> block (2, hop);
    std::vector<double> samples ((size_t) hop);
    // Rounds up so that a partial last hop is played: 1000 samples in hops of 256 make 4. An empty
    // input makes none, so neither callback runs.
    const auto hopCount = (input.getLengthInSamples() + hop - 1) / hop;
    input.seek (0);

    for (juce::int64 t = 0; t < hopCount; ++t)
    {
        input.read (block, hop);
        AudioPluginAudioProcessor::mixAnalysisSignal (block.getReadPointer (0), block.getReadPointer (1), channel, samples.data(), hop);
        engine.inputBlock (samples.data(), hop);
        afterHop (t);
        progress ((double) (t + 1) / (double) hopCount);
    }
}
