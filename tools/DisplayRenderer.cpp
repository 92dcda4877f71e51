#include "tools/DisplayRenderer.h"

#include "display/MagnitudesComponent.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <thread>

namespace
{
using Display = MagnitudesComponent<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount>;

// The workers wake every 10 or 11 ms; this leaves each of them many turns to analyse the final
// frame even on a busy machine.
constexpr auto workerSettlingTime = std::chrono::milliseconds (300);

// A bar counts as settled when it stands within 1/256 of a pixel of its level: then its
// anti-aliased top edge is painted exactly as it will stay.
constexpr double settledPixelFraction = 1.0 / 256.0;

/** Applies the settings through the processor's setters, as the editor's controls do; the editor
    then opens with them, as it does in a host session that holds these values.
*/
void applySettings (AudioPluginAudioProcessor& processor, const RenderOptions& options)
{
    processor.setChannel (options.channel);
    processor.setTuning (options.tuning);
    processor.setRange (options.rangeMin, options.rangeMax);
    processor.setSmoothing (options.smoothingUp, options.smoothingDown);
}

/** Plays samplesToPlay samples of the file through the processor in blocks of blockSize. */
void play (AudioPluginAudioProcessor& processor, AnalysisInput& input, juce::int64 samplesToPlay, int blockSize,
           const std::function<void (double)>& progress)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    input.seek (0);

    for (juce::int64 position = 0; position < samplesToPlay; position += blockSize)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, samplesToPlay - position));
        buffer.setSize (2, count, false, false, true);
        input.read (buffer, count);
        processor.processBlock (buffer, midi);
        progress (static_cast<double> (position + count) / static_cast<double> (samplesToPlay));
    }
}

template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

    return nullptr;
}

/** Ticks needed for a bar rising from empty with the coefficient to settle, at most the cap. */
int settlingTicks (double coefficient, double barHeight)
{
    if (coefficient <= 0.0 || barHeight <= 0.0)
        return 1;

    const auto ticks = std::ceil (std::log (settledPixelFraction / barHeight) / std::log (coefficient));
    return static_cast<int> (juce::jlimit (1.0, (double) DisplayRenderer::mostSettlingTicks, ticks + 1.0));
}

/** Tells the user where the editor shows other settings than those asked for: its controls and
    the parameters keep values on their own grids and limits (a range on 5 dB steps, smoothing
    with two decimals and below 1).
*/
void noteChangedSettings (const Display& display, const RenderOptions& options,
                          const std::function<void (const juce::String&)>& note)
{
    const auto differs = [] (double shown, double asked) { return std::abs (shown - asked) > 1.0e-6; };
    const auto& meter = display.meters[0];

    if (differs (display.rangeMin, options.rangeMin) || differs (display.rangeMax, options.rangeMax))
        note (juce::String::formatted ("the editor shows the range %g to %g dB for --range %g %g",
                                       display.rangeMin, display.rangeMax, options.rangeMin, options.rangeMax));

    if (differs (meter.smoothingUp, options.smoothingUp) || differs (meter.smoothingDown, options.smoothingDown))
        note (juce::String::formatted ("the editor smooths with %g and %g for --smoothing %g %g",
                                       meter.smoothingUp, meter.smoothingDown, options.smoothingUp, options.smoothingDown));
}

/** Runs the display's ticks until its bars have settled on the levels of the final frames. */
void settle (Display& display, const std::function<void (const juce::String&)>& note)
{
    const auto rise = display.meters[0].smoothingUp;
    const auto ticks = settlingTicks (rise, display.meters[0].bounds.getHeight());

    // Every bar starts empty and rises towards a level that no longer changes, so only the rise
    // coefficient is at work.
    if (ticks == DisplayRenderer::mostSettlingTicks)
        note ("with a rise smoothing of " + juce::String (rise) + " the bars are shown after "
              + juce::String (ticks) + " display ticks (50 minutes), not fully risen");

    for (int tick = 0; tick < ticks; ++tick)
        static_cast<juce::Timer&> (display).timerCallback();
}
} // namespace

juce::Image DisplayRenderer::render (AnalysisInput& input, const RenderOptions& options,
                                     const std::function<void (double)>& progress,
                                     const std::function<void (const juce::String&)>& note)
{
    const auto sampleRate = input.getSampleRate();
    const auto samplesToPlay = options.atSeconds.has_value()
                                   ? std::min (input.getLengthInSamples(), static_cast<juce::int64> (std::llround (*options.atSeconds * sampleRate)))
                                   : input.getLengthInSamples();

    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);
    applySettings (*processor, options);

    // The editor is open while the file plays, as in a host; its tuning reaches the engine before
    // the first block, whose kernel rebuild then uses it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->setSize (options.width, options.height);

    play (*processor, input, samplesToPlay, options.blockSize, progress);
    std::this_thread::sleep_for (workerSettlingTime);

    // In a host the tooltip window's own timer hides it within 123 ms while no pointer hovers.
    if (auto* tooltips = findChild<juce::TooltipWindow> (*editor))
        tooltips->hideTip();

    auto* display = findChild<Display> (*editor);
    jassert (display != nullptr);
    noteChangedSettings (*display, options, note);
    settle (*display, note);

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                     .convertedToFormat (juce::Image::RGB);
    return image;
}
