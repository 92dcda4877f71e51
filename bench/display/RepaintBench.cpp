#include "bench/cqt/BenchRatio.h"
#include "cqt/ConstantQTransform.h"
#include "editor/PluginEditor.h"
#include "tests/display/OffscreenWindow.h"
#include "tools/TestSignal.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <vector>

// The cost of one display frame as JUCE's Linux window incurs it: the 15 ms tick, then the
// region it asked for painted into the window's ARGB image with that region as the clip (the
// window of tests/display/OffscreenWindow.h, which paints as the Linux peer does). The editor
// is driven with the magnitudes the engine computes from a signal, frame by frame in real time:
// the README's demo signal (an A major chord, then a sweep from 55 to 3520 Hz) and pink noise at
// -20 dBFS RMS. Each benchmark plays the same 400 frames (6 s, from 2 s on: the end of the chord
// and the first half of the sweep; for the noise any 6 s), at the editor's opening size and at
// 4K, at scale 1 and 2; "full" repaints the whole window on every tick, as the display did
// before it repainted only what moved. The overlays' frames play the same at scale 1: "cursor"
// with the cursor readout's box following a pointer that glides across the bars, "axis" with
// the frequency axis under them, "average", "maximum", "reference" with one of the traces over
// the bars (the average over 1 s, the maximum, a reference captured from the signal's first 2 s),
// "traces" with all three. "spectrogram" shows the scrolling spectrogram in place of the bars,
// which must cost less than the bars' own frame ("partial") of the same signal.

namespace
{
constexpr int binsPerOctave = AudioPluginAudioProcessor::binsPerOctave;
constexpr int octaveCount = AudioPluginAudioProcessor::octaveCount;
constexpr double sampleRate = TestSignal::demoSampleRate;
constexpr double tickSeconds = 0.015;
constexpr int firstFrame = 133; // 2 s
constexpr int frameCount = 400;

using Display = MagnitudesComponent<binsPerOctave, octaveCount>;
using Magnitudes = std::array<std::array<double, binsPerOctave>, octaveCount>;

/** JUCE wants its message manager and desktop; made once, on the thread that runs the benchmarks. */
void initialiseJuce()
{
    static juce::ScopedJuceInitialiser_GUI juce;
}

/** Pink noise (Paul Kellet's filter of white noise) scaled to an RMS level of -20 dBFS. */
juce::AudioBuffer<float> pinkNoise (int length)
{
    std::mt19937 random (20240601);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    std::vector<double> samples (static_cast<size_t> (length));
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, sumOfSquares = 0;

    for (auto& sample : samples)
    {
        const auto w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        sample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        sumOfSquares += sample * sample;
    }

    const auto gain = 0.1 / std::sqrt (sumOfSquares / length);
    juce::AudioBuffer<float> buffer (2, length);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, static_cast<float> (gain * samples[static_cast<size_t> (i)]));

    return buffer;
}

/** The magnitudes the display reads at each 15 ms tick: the engine runs on the left channel
    hop by hop, as the workers do in a host, and each tick sees the newest transform of every
    octave.
*/
std::vector<Magnitudes> magnitudesPerTick (const juce::AudioBuffer<float>& signal)
{
    constexpr int hop = 512;
    auto engine = std::make_unique<Cqt::ConstantQTransform<binsPerOctave, octaveCount>>();

    for (int octave = 0; octave < octaveCount; ++octave)
        engine->setHopSize (octave, AudioPluginAudioProcessor::hopSizeOf (octave));

    engine->prepare (sampleRate, hop);
    engine->setConcertPitch (440.0);

    std::vector<double> block (hop);
    std::vector<Magnitudes> ticks;
    Magnitudes newest {};

    for (int start = 0; start + hop <= signal.getNumSamples(); start += hop)
    {
        for (int i = 0; i < hop; ++i)
            block[static_cast<size_t> (i)] = signal.getSample (0, start + i);

        engine->inputBlock (block.data(), hop);

        for (int octave = 0; octave < octaveCount; ++octave)
        {
            engine->transformOctave ({ 0, octave, 0 });
            const auto* result = engine->getOctaveResult (octave);

            for (int bin = 0; bin < binsPerOctave; ++bin)
                newest[static_cast<size_t> (octave)][static_cast<size_t> (bin)] = AudioPluginAudioProcessor::magnitudeOf (result[bin]);
        }

        const auto end = (start + hop) / sampleRate;

        while (static_cast<double> (ticks.size()) * tickSeconds < end)
            ticks.push_back (newest);
    }

    return ticks;
}

const std::vector<Magnitudes>& framesOf (const std::string& signal)
{
    static std::map<std::string, std::vector<Magnitudes>> frames;

    if (frames.count (signal) == 0)
        frames[signal] = magnitudesPerTick (signal == "demo" ? TestSignal::demo() : pinkNoise (static_cast<int> (12.0 * sampleRate)));

    return frames[signal];
}

/** The editor open in an off-screen window of the size and scale, with the processor to feed it. */
struct OpenEditor
{
    OpenEditor (juce::Point<int> size, float scale)
    {
        initialiseJuce();
        editor.reset (processor.createEditor());
        editor->setSize (size.x, size.y);
        window = std::make_unique<OffscreenWindow> (*editor, editor->getBounds(), size, scale);

        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<Display*> (child))
                display = found;
    }

    ~OpenEditor()
    {
        window.reset();
    }

    void show (const Magnitudes& magnitudes)
    {
        for (size_t octave = 0; octave < magnitudes.size(); ++octave)
            for (size_t bin = 0; bin < magnitudes[octave].size(); ++bin)
                processor.magnitudes[octave][bin].store (magnitudes[octave][bin], std::memory_order_relaxed);
    }

    AudioPluginAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<OffscreenWindow> window;
    Display* display = nullptr;
};

/** How a frame benchmark shows the signal. */
enum class View
{
    bars,        // repainting what moved
    fullRepaint, // the bars, repainting the whole window
    spectrogram
};

/** What a frame shows beyond the bars. */
enum class Overlay
{
    none,
    cursor,
    axis,
    average,
    maximum,
    reference,
    traces
};

/** Turns the traces on that the overlay shows; a reference is the average of the signal's frames
    before the measured ones, captured as the menu captures it.
*/
void showTraces (OpenEditor& open, Overlay overlay, const std::vector<Magnitudes>& frames)
{
    auto& settings = open.processor.displayTraces;

    if (overlay == Overlay::reference || overlay == Overlay::traces)
    {
        settings.setAverage (TraceSettings::Average::sinceReset);

        for (int frame = 0; frame < firstFrame; ++frame)
        {
            open.show (frames[static_cast<size_t> (frame)]);
            open.display->timerCallback();
        }

        open.display->captureReference();
        settings.setAverage (TraceSettings::Average::off);
    }

    if (overlay == Overlay::average || overlay == Overlay::traces)
        settings.setAverage (TraceSettings::Average::oneSecond);

    settings.setMaximum (overlay == Overlay::maximum || overlay == Overlay::traces);
}

/** Where the gliding pointer stands at a frame: 7 pixels further right each tick, over the
    bars' middle, from the left edge again after the right.
*/
juce::Point<int> gliderAt (const Display& display, int frame)
{
    const auto bars = display.meters.front().bounds.getUnion (display.meters.back().bounds);
    return { bars.getX() + (frame * 7) % bars.getWidth(), bars.getCentreY() };
}

/** The physical pixels a region asks to repaint: each of them cleared, painted and blitted. */
double pixelsOf (const juce::RectangleList<int>& region)
{
    double pixels = 0.0;

    for (const auto& area : region)
        pixels += static_cast<double> (area.getWidth()) * area.getHeight();

    return pixels;
}

/** A frame's rectangles, pixels and fills (rectangles filled through the clip) on average. */
void setPaintCounters (benchmark::State& state, const OffscreenWindow& window, std::int64_t fillsBefore, double rectangles, double pixels)
{
    state.counters["rectangles"] = benchmark::Counter (rectangles, benchmark::Counter::kAvgIterations);
    state.counters["pixels"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
    state.counters["fills"] = benchmark::Counter (static_cast<double> (window.filledRectangles - fillsBefore), benchmark::Counter::kAvgIterations);
}

/** Plays the frames through the editor: each iteration one tick and the paint it asks for. */
void playFrames (benchmark::State& state, const std::string& signal, juce::Point<int> size, float scale, View view, Overlay overlay = Overlay::none)
{
    const auto& frames = framesOf (signal);
    OpenEditor open (size, scale);
    open.processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::cursorReadout, overlay == Overlay::cursor);
    open.processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::frequencyAxis, overlay == Overlay::axis);
    open.processor.setDisplayToggle (AudioPluginAudioProcessor::DisplayToggle::spectrogram, view == View::spectrogram);
    const auto full = view == View::fullRepaint;
    showTraces (open, overlay, frames);

    // The bars rise to the levels of the first frame before the measured frames start.
    for (int frame = firstFrame - 60; frame < firstFrame; ++frame)
    {
        open.show (frames[static_cast<size_t> (frame)]);
        open.display->timerCallback();
        open.window->paintPending();
    }

    auto frame = firstFrame;
    double rectangles = 0.0, pixels = 0.0;
    const auto fillsBefore = open.window->filledRectangles;

    for (auto _ : state)
    {
        if (overlay == Overlay::cursor)
            open.display->showCursorAt (gliderAt (*open.display, frame));

        open.show (frames[static_cast<size_t> (frame++)]);
        open.display->timerCallback();

        if (full)
            open.window->invalidateEverything();

        pixels += pixelsOf (open.window->pendingRegion);
        rectangles += open.window->paintPending();
    }

    setPaintCounters (state, *open.window, fillsBefore, rectangles, pixels);

    if (view == View::spectrogram)
        state.SetLabel (size.x <= 1100 ? (scale == 1.0f ? "target < 0.3 ms and < partial" : "< partial") : "target < 3 ms and < partial");
    else if (! full)
        state.SetLabel (size.x <= 1100 ? (scale == 1.0f ? "target < 0.3 ms" : "") : "target < 3 ms");
}

using Toggle = AudioPluginAudioProcessor::DisplayToggle;

/** The levels an instance publishes at each tick for the frames from `first` on: each bin's dB,
    smoothed with the default rise and fall as its workers smooth it.
*/
std::vector<std::array<float, PublishedInstance::binCount>> publishedLevels (const std::vector<Magnitudes>& frames, int first)
{
    std::vector<std::array<float, PublishedInstance::binCount>> levels;
    std::array<float, PublishedInstance::binCount> shown;
    shown.fill (-100.0f);

    for (auto frame = static_cast<size_t> (first); frame < frames.size(); ++frame)
    {
        for (size_t octave = 0; octave < static_cast<size_t> (octaveCount); ++octave)
        {
            for (size_t bin = 0; bin < static_cast<size_t> (binsPerOctave); ++bin)
            {
                auto& level = shown[octave * static_cast<size_t> (binsPerOctave) + bin];
                const auto target = static_cast<float> (levelInDecibels (frames[frame][octave][bin]));
                const auto coefficient = target > level ? 0.7f : 0.9f;
                level = (1.0f - coefficient) * target + coefficient * level;
            }
        }

        levels.push_back (shown);
    }

    return levels;
}

/** Thirty other instances in the process, eight of them overlaid on the editor with collisions
    shown: each publishes the signal's levels from a moment of its own, as its workers would.
*/
struct OtherInstances
{
    static constexpr int count = 30;
    static constexpr int overlaid = 8;

    OtherInstances (AudioPluginAudioProcessor& shown, const std::string& signal)
    {
        const auto& frames = framesOf (signal);

        for (int i = 0; i < count; ++i)
        {
            instances.push_back (std::make_unique<AudioPluginAudioProcessor>());
            juce::AudioProcessor::TrackProperties properties;
            properties.name = "Track " + juce::String (i + 1);
            instances.back()->updateTrackProperties (properties);

            if (i < overlaid)
            {
                shown.setOverlayShown (properties.name, true);
                levels.push_back (publishedLevels (frames, 17 * (i + 1)));
            }
        }

        shown.setCollisionsShown (true);
        ownLevels = publishedLevels (frames, 0);
        ownSlot = shown.getRegistration().getSlot();
    }

    /** Each overlaid instance's levels, and the shown one's own, at a tick. */
    void publish (size_t tick)
    {
        const auto write = [] (PublishedInstance& slot, const std::array<float, PublishedInstance::binCount>& from)
        {
            for (size_t k = 0; k < from.size(); ++k)
                slot.levels[k].store (from[k], std::memory_order_relaxed);
        };

        for (size_t i = 0; i < levels.size(); ++i)
            write (*instances[i]->getRegistration().getSlot(), levels[i][tick % levels[i].size()]);

        write (*ownSlot, ownLevels[tick % ownLevels.size()]);
    }

    std::vector<std::unique_ptr<AudioPluginAudioProcessor>> instances;
    std::vector<std::vector<std::array<float, PublishedInstance::binCount>>> levels;
    std::vector<std::array<float, PublishedInstance::binCount>> ownLevels;
    PublishedInstance* ownSlot = nullptr;
};

/** The frames of playFrames with the display ticking alone (`paint` false) or painting too, with
    or without eight other instances overlaid.
*/
void playFramesWithOthers (benchmark::State& state, const std::string& signal, juce::Point<int> size, bool overlays, bool paint)
{
    const auto& frames = framesOf (signal);
    OpenEditor open (size, 1.0f);
    std::unique_ptr<OtherInstances> others;

    if (overlays)
        others = std::make_unique<OtherInstances> (open.processor, signal);

    for (int frame = firstFrame - 60; frame < firstFrame; ++frame)
    {
        open.show (frames[static_cast<size_t> (frame)]);

        if (others != nullptr)
            others->publish (static_cast<size_t> (frame));

        open.display->timerCallback();
        open.window->paintPending();
    }

    auto frame = firstFrame;
    double rectangles = 0.0, pixels = 0.0;
    const auto fillsBefore = open.window->filledRectangles;

    for (auto _ : state)
    {
        open.show (frames[static_cast<size_t> (frame)]);

        if (others != nullptr)
            others->publish (static_cast<size_t> (frame));

        ++frame;
        open.display->timerCallback();
        pixels += pixelsOf (open.window->pendingRegion);

        if (paint)
            rectangles += open.window->paintPending();
        else
            open.window->pendingRegion.clear();
    }

    setPaintCounters (state, *open.window, fillsBefore, rectangles, pixels);
}

/** Ticks of a display whose bars have settled in silence: nothing moves, nothing is painted.
    A tilt adds its offsets to every bar's level on each tick; the toggles turned on follow the
    bars too, the cursor readout for a pointer resting over A4; with the traces, the average
    (over 10 s) and the maximum trace and a reference; the spectrogram draws its column of
    silence, alike to those it shows.
*/
void settledSilence (benchmark::State& state, juce::Point<int> size, double tilt, std::initializer_list<Toggle> toggles = {}, bool traces = false)
{
    OpenEditor open (size, 1.0f);
    open.processor.setDisplayTilt (tilt);

    for (const auto toggle : toggles)
        open.processor.setDisplayToggle (toggle, true);

    if (traces)
    {
        open.processor.displayTraces.setAverage (TraceSettings::Average::tenSeconds);
        open.processor.displayTraces.setMaximum (true);

        TraceSettings::Levels reference {};
        reference.fill (-30.0);
        open.processor.displayTraces.setReference (reference);
    }

    open.display->showCursorAt (open.display->meters[binsPerOctave * 4 + binsPerOctave * 3 / 4].bounds.getCentre());

    for (int tick = 0; tick < 600; ++tick)
    {
        open.display->timerCallback();
        open.window->paintPending();
    }

    double rectangles = 0.0;

    for (auto _ : state)
    {
        open.display->timerCallback();
        rectangles += open.window->paintPending();
    }

    state.counters["rectangles"] = benchmark::Counter (rectangles, benchmark::Counter::kAvgIterations);
    state.SetLabel ("target < 20 us");
}

/** Frames of a tuning being dragged: each tick finds new note-A frequencies, so the panel image
    is drawn anew and the strip of octave boxes repainted, over the demo signal's bars.
*/
void tuningDrag (benchmark::State& state, juce::Point<int> size, float scale)
{
    const auto& frames = framesOf ("demo");
    OpenEditor open (size, scale);
    auto frame = firstFrame;
    auto tuning = 440.0;

    for (auto _ : state)
    {
        tuning = tuning < 450.0 ? tuning + 0.01 : 440.0;

        for (size_t octave = 0; octave < static_cast<size_t> (octaveCount); ++octave)
            for (size_t bin = 0; bin < static_cast<size_t> (binsPerOctave); ++bin)
                open.processor.frequencies[octave][bin].store (tuning * std::pow (2.0, 4.25 - static_cast<double> (octave) + static_cast<double> (bin) / binsPerOctave));

        ++open.processor.frequenciesGeneration;
        open.show (frames[static_cast<size_t> (frame++ % static_cast<int> (frames.size()))]);
        open.display->timerCallback();
        open.window->paintPending();
    }
}

struct Size
{
    const char* name;
    juce::Point<int> pixels;
};

const Size sizes[] = { { "1100x600", { 1100, 600 } }, { "3840x2160", { 3840, 2160 } } };

std::string frameName (const char* kind, const std::string& signal, const Size& size, float scale)
{
    return std::string ("frame/") + kind + "/" + signal + "/" + size.name + "@" + std::to_string (static_cast<int> (scale));
}

/** The frame benchmarks, and each partial repaint's target: at most a quarter of the full one. */
const bool registered = []
{
    static std::vector<std::unique_ptr<Bench::RatioTarget>> targets;

    for (const std::string signal : { "demo", "pink" })
        for (const auto& size : sizes)
            for (const auto scale : { 1.0f, 2.0f })
            {
                const std::pair<View, const char*> views[] = { { View::bars, "partial" }, { View::fullRepaint, "full" }, { View::spectrogram, "spectrogram" } };

                for (const auto& [view, kind] : views)
                    benchmark::RegisterBenchmark (frameName (kind, signal, size, scale).c_str(),
                                                  [=, view = view] (benchmark::State& state) { playFrames (state, signal, size.pixels, scale, view); })
                        ->Iterations (frameCount)
                        ->Unit (benchmark::kMillisecond);

                const auto nameOf = [&] (const char* kind) { return frameName (kind, signal, size, scale) + "/iterations:" + std::to_string (frameCount); };
                targets.push_back (std::make_unique<Bench::RatioTarget> (nameOf ("partial"), nameOf ("full"), 0.25));
                targets.push_back (std::make_unique<Bench::RatioTarget> (nameOf ("spectrogram"), nameOf ("partial"), 1.0));
            }

    // Each overlay beside the plain partial frame and the full one, in the same run.
    for (const std::string signal : { "demo", "pink" })
        for (const auto& size : sizes)
            for (const auto& [overlay, kind] : { std::pair { Overlay::cursor, "partial+cursor" }, std::pair { Overlay::axis, "partial+axis" },
                                                 std::pair { Overlay::average, "partial+average" }, std::pair { Overlay::maximum, "partial+maximum" },
                                                 std::pair { Overlay::reference, "partial+reference" }, std::pair { Overlay::traces, "partial+traces" } })
            {
                benchmark::RegisterBenchmark (frameName (kind, signal, size, 1.0f).c_str(),
                                              [=, overlay = overlay] (benchmark::State& state) { playFrames (state, signal, size.pixels, 1.0f, View::bars, overlay); })
                    ->Iterations (frameCount)
                    ->Unit (benchmark::kMillisecond);

                targets.push_back (std::make_unique<Bench::RatioTarget> (frameName (kind, signal, size, 1.0f) + "/iterations:" + std::to_string (frameCount),
                                                                         frameName ("full", signal, size, 1.0f) + "/iterations:" + std::to_string (frameCount), 0.25));
            }

    for (const auto& size : sizes)
        for (const auto scale : { 1.0f, 2.0f })
            benchmark::RegisterBenchmark ((std::string ("frame/tuningDrag/") + size.name + "@" + std::to_string (static_cast<int> (scale))).c_str(),
                                          [=] (benchmark::State& state) { tuningDrag (state, size.pixels, scale); })
                ->Iterations (40)
                ->Unit (benchmark::kMillisecond);

    // Eight other instances overlaid, of thirty, against the same editor without them: a tick
    // alone and a whole frame.
    for (const std::string signal : { "demo", "pink" })
        for (const auto& size : sizes)
            for (const auto paint : { false, true })
            {
                const auto name = [&] (bool overlays)
                {
                    return std::string (paint ? "frame/" : "tick/") + (overlays ? "overlays8/" : "plain/") + signal + "/" + size.name;
                };

                for (const auto overlays : { false, true })
                    benchmark::RegisterBenchmark (name (overlays).c_str(),
                                                  [=] (benchmark::State& state) { playFramesWithOthers (state, signal, size.pixels, overlays, paint); })
                        ->Iterations (frameCount)
                        ->Unit (benchmark::kMicrosecond);

                const auto suffix = "/iterations:" + std::to_string (frameCount);

                if (paint)
                    targets.push_back (std::make_unique<Bench::RatioTarget> (name (true) + suffix, name (false) + suffix, 1.10));
            }

    for (const auto& size : sizes)
        for (const auto tilt : { 0.0, 4.5 })
            benchmark::RegisterBenchmark ((std::string (tilt == 0.0 ? "frame/settledSilence/" : "frame/settledSilenceTilted/") + size.name).c_str(),
                                          [=] (benchmark::State& state) { settledSilence (state, size.pixels, tilt); })
                ->Unit (benchmark::kMicrosecond);

    // Every overlay over the bars: tilt, peak lines, frequency axis, cursor readout and the
    // traces; the pitch readout, which follows the pitch on every tick, on its own; and the
    // spectrogram in their place, drawing its column of silence alike to those it shows.
    for (const auto& size : sizes)
    {
        benchmark::RegisterBenchmark ((std::string ("frame/settledEveryOverlay/") + size.name).c_str(),
                                      [=] (benchmark::State& state)
                                      { settledSilence (state, size.pixels, 4.5, { Toggle::peakHold, Toggle::frequencyAxis, Toggle::cursorReadout }, true); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("frame/settledPitchReadout/") + size.name).c_str(),
                                      [=] (benchmark::State& state) { settledSilence (state, size.pixels, 0.0, { Toggle::pitchReadout }); })
            ->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((std::string ("frame/settledSilenceSpectrogram/") + size.name).c_str(),
                                      [=] (benchmark::State& state) { settledSilence (state, size.pixels, 0.0, { Toggle::spectrogram }); })
            ->Unit (benchmark::kMicrosecond);
    }

    return true;
}();
} // namespace
