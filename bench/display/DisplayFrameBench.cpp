#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// One display frame: the 15 ms tick alone, and the tick plus painting the whole editor into an
// image with JUCE's software renderer, at the editor's opening size and at 4K. Painting is
// measured into both formats a window paints into: RGB on Windows (the VST3 wrapper's content
// component is opaque), ARGB on Linux when the X server offers shared-memory images. Only into
// RGB does JUCE copy the display's cached panel row by row; into ARGB it blends every pixel.

namespace
{
using Display = MagnitudesComponent<48, 10>;

/** A processor whose magnitudes change a little on every frame, an editor open on it. */
struct Frame
{
    explicit Frame (int width, int height)
    {
        editor.reset (processor.createEditor());
        editor->setSize (width, height);
        display = dynamic_cast<Display*> (editor->getChildComponent (0));
    }

    void moveSignal (int frame)
    {
        for (int octave = 0; octave < 10; ++octave)
            for (int bin = 0; bin < 48; ++bin)
                processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (
                    0.5 + 0.5 * std::sin (0.1 * (bin + 48 * octave) + 0.05 * frame), std::memory_order_relaxed);
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Display* display = nullptr;
};

void tick (benchmark::State& state)
{
    Frame frame (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));
    frame.moveSignal (0);

    for (auto _ : state)
    {
        frame.display->timerCallback();
        benchmark::DoNotOptimize (frame.display->meters[0].value);
    }
}

void tickAndPaintEditor (benchmark::State& state)
{
    const auto width = static_cast<int> (state.range (0));
    const auto height = static_cast<int> (state.range (1));
    const auto format = state.range (2) != 0 ? juce::Image::ARGB : juce::Image::RGB;
    Frame frame (width, height);
    juce::Image image (format, width, height, true, juce::SoftwareImageType());
    state.SetLabel (format == juce::Image::RGB ? "RGB target" : "ARGB target");
    int count = 0;

    for (auto _ : state)
    {
        frame.moveSignal (++count);
        frame.display->timerCallback();
        juce::Graphics g (image);
        frame.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (tick)->Args ({ 1100, 600 })->Args ({ 3840, 2160 })->Unit (benchmark::kMicrosecond);
BENCHMARK (tickAndPaintEditor)
    ->ArgNames ({ "width", "height", "argb" })
    ->Args ({ 1100, 600, 0 })
    ->Args ({ 1100, 600, 1 })
    ->Args ({ 3840, 2160, 0 })
    ->Args ({ 3840, 2160, 1 })
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
