#include "tools/DisplayRenderer.h"

#include "display/MagnitudesComponent.h"
#include "processor/NotePosition.h"
#include "processor/PluginProcessor.h"
#include "tools/OverlayTracks.h"

#include <cmath>
#include <limits>
#include <thread>

namespace
{
using Display = MagnitudesComponent<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount>;
using Toggle = AudioPluginAudioProcessor::DisplayToggle;

// The display's tick in a host, which the real-time stretch of --peak-hold follows.
constexpr double tickMilliseconds = Display::tickMilliseconds;

// How long a timed average remembers, in its times: e^-5, below 1 %, of what came before.
constexpr double averageMemory = 5.0;

// The stretch before the moment shown that plays in real time with overlays: the other
// instances step their published levels on their workers' clock, as in a host, and settle on
// the moment's levels within it for the default smoothing.
constexpr double overlaySettlingSeconds = 1.5;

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

/** Plays the file through the processor in host blocks, from its start on, each call going on
    from where the last one stopped.
*/
class Playback
{
public:
    /** After each block, `alongside` plays the other tracks up to the same moment. */
    Playback (AudioPluginAudioProcessor& processorToFeed, AnalysisInput& inputToPlay, int blockSizeToUse, juce::int64 samplesInAll,
              const std::function<void (double)>& progressToReport, OverlayTracks& alongside)
        : processor (processorToFeed)
        , others (alongside)
        , input (inputToPlay)
        , blockSize (blockSizeToUse)
        , total (samplesInAll)
        , progress (progressToReport)
        , buffer (2, blockSizeToUse)
    {
        input.seek (0);
    }

    /** Plays up to sample `end` as fast as it goes. */
    void playTo (juce::int64 end)
    {
        while (position < end)
            playBlock (end);
    }

    /** Plays up to sample `end` at the pace a host plays it, the display ticking every 15 ms of
        the file's time on the file's clock, as it ticks in a host while the workers analyse.
    */
    void playInRealTimeTo (juce::int64 end, Display& display)
    {
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();
        const auto startedFrom = milliseconds();
        auto nextTick = startedFrom + tickMilliseconds;

        while (position < end)
        {
            playBlock (end);
            const auto played = milliseconds();
            const auto ahead = startedAt + (played - startedFrom) - juce::Time::getMillisecondCounterHiRes();

            if (ahead > 0.0)
                std::this_thread::sleep_for (std::chrono::microseconds (static_cast<juce::int64> (ahead * 1000.0)));

            for (; nextTick <= played; nextTick += tickMilliseconds)
                display.tick (nextTick);
        }
    }

    /** The file's time at the position reached, in milliseconds. */
    double milliseconds() const
    {
        return 1000.0 * static_cast<double> (position) / input.getSampleRate();
    }

    juce::int64 getPosition() const { return position; }

private:
    void playBlock (juce::int64 end)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (blockSize, end - position));
        buffer.setSize (2, count, false, false, true);
        input.read (buffer, count);
        processor.processBlock (buffer, midi);
        position += count;
        others.playTo (milliseconds());
        progress (static_cast<double> (position) / static_cast<double> (std::max<juce::int64> (1, total)));
    }

    AudioPluginAudioProcessor& processor;
    OverlayTracks& others;
    AnalysisInput& input;
    const int blockSize;
    const juce::int64 total;
    const std::function<void (double)>& progress;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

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

/** Lets the workers analyse the final frames, then runs the display's ticks until its bars have
    settled on their levels, all at the moment `milliseconds` of the file, so that no peak ages.
    Frozen, the levels settle underneath and the screen keeps what it showed.
*/
void settle (Display& display, double milliseconds, const std::function<void (const juce::String&)>& note)
{
    std::this_thread::sleep_for (workerSettlingTime);

    const auto rise = display.meters[0].smoothingUp;
    const auto ticks = settlingTicks (rise, display.meters[0].bounds.getHeight());

    // Every bar starts empty and rises towards a level that no longer changes, so only the rise
    // coefficient is at work.
    if (ticks == DisplayRenderer::mostSettlingTicks)
        note ("with a rise smoothing of " + juce::String (rise) + " the bars are shown after "
              + juce::String (ticks) + " display ticks (50 minutes), not fully risen");

    for (int tick = 0; tick < ticks; ++tick)
        display.tick (milliseconds);
}

/** Turns the display's toggles on as the options ask, before the editor opens. */
void applyToggles (AudioPluginAudioProcessor& processor, const RenderOptions& options)
{
    processor.setDisplayToggle (Toggle::pitchReadout, options.readout);
    processor.setDisplayToggle (Toggle::noteNames, options.noteNames);
    processor.setDisplayToggle (Toggle::peakHold, options.peakHold);
    processor.setDisplayToggle (Toggle::levelsInDbfs, options.dbfs);
    processor.setDisplayToggle (Toggle::spectrogram, options.spectrogramView);
    processor.setDisplayTilt (options.tilt);
    processor.setDisplayToggle (Toggle::frequencyAxis, options.frequencyAxis);
    processor.setDisplayToggle (Toggle::cursorReadout, options.cursor.has_value());
    processor.setCollisionsShown (options.collisions);
    processor.displayTraces.setAverage (options.average);
    processor.displayTraces.setMaximum (options.maximum);

    // The table's levels are in the scale of the picture; the processor keeps them in its own.
    if (options.referenceLevels.has_value())
    {
        auto levels = *options.referenceLevels;

        for (auto& level : levels)
            level -= shownLevel (1.0, options.dbfs);

        processor.displayTraces.setReference (levels);
    }
}

/** The notes where the shown track and an overlay collide, one line each from the lowest: the
    note and both levels at its loudest colliding bin, e.g. "E1 -18.2 dB / -21.0 dB", with the
    overlay's name when there are several.
*/
juce::StringArray collisionLines (const Display& display, double concertPitch)
{
    const auto& overlays = display.getInstanceOverlays();
    juce::StringArray lines;
    juce::String lastNote;
    std::optional<InstanceOverlays::Collision> loudest;

    const auto flush = [&]
    {
        if (! loudest.has_value())
            return;

        auto line = lastNote + juce::String::formatted (" %.1f dB / %.1f dB", loudest->ownLevel, loudest->otherLevel);

        if (overlays.getShownCount() > 1)
            line << " (" << overlays.nameOf (loudest->instance) << ")";

        lines.add (line);
        loudest.reset();
    };

    for (size_t k = 0; k < display.meters.size(); ++k)
    {
        const auto& collision = overlays.collisionAt (k);
        const auto note = NotePosition::of (display.meters[k].frequency, concertPitch).name();

        if (note != lastNote)
        {
            flush();
            lastNote = note;
        }

        if (collision.has_value() && (! loudest.has_value() || collision->ownLevel > loudest->ownLevel))
            loudest = collision;
    }

    flush();
    return lines;
}

/** Plays the stretch that the spectrogram's columns show in real time, the display ticking as in
    a host, so that its newest column is the moment shown. A first tick takes the view up and a
    first paint at the picture's scale makes its image.
*/
void playSpectrogramTo (Playback& playback, Display& display, juce::int64 moment, double sampleRate)
{
    const auto columns = display.meters.back().bounds.getRight() - display.meters.front().bounds.getX();
    const auto seconds = columns * tickMilliseconds / 1000.0;
    playback.playTo (std::max<juce::int64> (0, moment - static_cast<juce::int64> (std::ceil (seconds * sampleRate))));
    display.tick (playback.milliseconds());
    display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    playback.playInRealTimeTo (moment, display);
}

/** How long before the moment shown the display must see the file as a host plays it, in
    seconds: the time a peak line can still show (its hold and its fall through the whole range),
    the time a timed average remembers, the overlays' settling, or all of the file for the maximum
    trace and an average since the start. 0 for none of them.
*/
double realTimeSeconds (const Display& display, const RenderOptions& options)
{
    auto seconds = 0.0;

    if (options.peakHold)
        seconds = Display::peakHoldMilliseconds / 1000.0 + (display.rangeMax - display.rangeMin) / Display::peakFallDecibelsPerSecond;

    const auto averageSeconds = TraceSettings::secondsOf (options.average);
    seconds = std::max (seconds, averageMemory * averageSeconds);

    if (! options.overlays.empty())
        seconds = std::max (seconds, overlaySettlingSeconds);

    if (options.maximum || options.average == TraceSettings::Average::sinceReset)
        seconds = std::numeric_limits<double>::infinity();

    return seconds;
}

/** Plays up to the moment the display shows and settles it there. With peak lines or traces, the
    stretch before it that they show (realTimeSeconds) plays in real time with the display
    ticking, as a host shows it.
*/
void playAndSettle (Playback& playback, Display& display, juce::int64 moment, double sampleRate, const RenderOptions& options,
                    const std::function<void (const juce::String&)>& note)
{
    if (options.spectrogramView)
    {
        playSpectrogramTo (playback, display, moment, sampleRate);
        return;
    }

    if (const auto seconds = realTimeSeconds (display, options); seconds > 0.0)
    {
        const auto samples = std::min (static_cast<double> (moment), std::ceil (seconds * sampleRate));
        playback.playTo (std::max<juce::int64> (0, moment - static_cast<juce::int64> (samples)));

        // The bars stand where they stood at that moment in a host; their peaks start there.
        settle (display, playback.milliseconds(), [] (const juce::String&) {});
        playback.playInRealTimeTo (moment, display);
    }

    playback.playTo (moment);
    settle (display, playback.milliseconds(), note);
}
} // namespace

juce::Image DisplayRenderer::render (AnalysisInput& input, const RenderOptions& options,
                                     const std::function<void (double)>& progress,
                                     const std::function<void (const juce::String&)>& note,
                                     const std::function<void (const juce::String&)>& readout)
{
    const auto sampleRate = input.getSampleRate();
    const auto samplesUpTo = [&] (std::optional<double> seconds)
    {
        return seconds.has_value() ? std::min (input.getLengthInSamples(), static_cast<juce::int64> (std::llround (*seconds * sampleRate)))
                                   : input.getLengthInSamples();
    };
    const auto samplesToPlay = samplesUpTo (options.atSeconds);
    const auto frozenFrom = options.freezeAtSeconds.has_value() ? std::min (samplesToPlay, samplesUpTo (options.freezeAtSeconds)) : samplesToPlay;

    // The other tracks' instances come first, as in a host whose project holds them already.
    OverlayTracks others (options);

    auto processor = std::make_unique<AudioPluginAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);
    applySettings (*processor, options);
    applyToggles (*processor, options);

    for (const auto& name : others.getNames())
        processor->setOverlayShown (name, true);

    // The editor is open while the file plays, as in a host; its tuning reaches the engine before
    // the first block, whose kernel rebuild then uses it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->setSize (options.width, options.height);

    auto* display = findChild<Display> (*editor);
    jassert (display != nullptr);
    noteChangedSettings (*display, options, note);

    // The pointer rests there from the start, so the box's levels have settled with the bars.
    if (options.cursor.has_value())
        display->showCursorAt (display->getLocalPoint (editor.get(), *options.cursor));

    Playback playback (*processor, input, options.blockSize, samplesToPlay, progress, others);
    playAndSettle (playback, *display, frozenFrom, sampleRate, options, note);

    // Frozen, the display keeps what it shows while the file plays on and the workers analyse it.
    if (options.freezeAtSeconds.has_value())
    {
        processor->setDisplayToggle (Toggle::freeze, true);
        display->tick (playback.milliseconds());
        playback.playTo (samplesToPlay);
        settle (*display, playback.milliseconds(), [] (const juce::String&) {});
    }

    // In a host the tooltip window's own timer hides it within 123 ms while no pointer hovers.
    if (auto* tooltips = findChild<juce::TooltipWindow> (*editor))
        tooltips->hideTip();

    if (options.noteNames)
        note ("--note-names changes nothing in the picture: the note names show in the bars' tooltips");

    if (options.readout)
    {
        if (display->getReadoutLine().isEmpty())
            note ("the pitch readout shows nothing: no pitched note stands above the range");
        else
            readout (display->getReadoutLine());
    }

    if (options.cursor.has_value())
    {
        if (display->getCursorText().isEmpty())
            note ("the cursor readout shows nothing: no bar lies under " + juce::String (options.cursor->x) + "," + juce::String (options.cursor->y));
        else
            for (const auto& line : juce::StringArray::fromLines (display->getCursorText()))
                readout (line);
    }

    if (options.collisions)
    {
        const auto lines = collisionLines (*display, options.tuning);

        if (lines.isEmpty())
            note ("no note collides: none stands above -40 dB in both tracks within 6 dB of each other");

        for (const auto& line : lines)
            readout (line);
    }

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f)
                     .convertedToFormat (juce::Image::RGB);
    return image;
}
