/*
 * Checks pixel by pixel that a display repainted in pieces looks like one painted in full, and
 * that a tick asks for no more area than it should. The fixture owns a processor, a display and an
 * offscreen window: a test changes the processor or the display, `tick` moves a 15 ms clock on and
 * paints what is pending, and the window's image is compared with a fresh full paint. Tests that
 * inspect the pending region call the display directly, because `tick` empties it. The plain tests
 * further down cover tooltips, the panel's cached image and the spectrogram without a window.
 */
#include "display/MagnitudesComponent.h"
#include "tests/display/FirstDifference.h"
#include "tests/display/OffscreenWindow.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>

// The display in a window that paints only what was asked for, as JUCE's Linux window does:
// what it shows must always be what a full repaint shows, and a tick asks only for what moved.

namespace
{
using Display = MagnitudesComponent<48, 10>;

/** Where the editor puts the display in its 1100 x 600 window. */
const juce::Rectangle<int> editorPlace { 0, 36, 1100, 516 };
// The display covers rows 36 to 551 of this window, so regions compared in window coordinates need
// the position of `editorPlace` added first.
const juce::Point<int> editorSize { 1100, 600 };

/** Bins tuned to the concert pitch, as the processor's tuning step writes them. */
void tuneTo (AudioPluginAudioProcessor& processor, double concertPitch)
{
    // Octave 0 is the highest. Octave 5, bin 36 has the exponent 4.25 - 5 + 0.75 = 0 and so holds
    // the concert pitch itself; octave 9, bin 0 has -4.75, which at 440 Hz gives 16.35 Hz.
    for (int octave = 0; octave < 10; ++octave)
        for (int bin = 0; bin < 48; ++bin)
            processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (concertPitch * std::pow (2.0, 4.25 - octave + bin / 48.0));

    // Raised after the 480 stores, so that whoever sees the new count finds the whole table
    // written and not a mixture of two tunings.
    ++processor.frequenciesGeneration;
}

/** The window's pixel scale (a HiDPI screen under JUCE's own scaling) and the content scale a
    host hands the editor (a component transform).
*/
struct Scales
{
    float window, content;

    // The factor from the display's own pixels to those of the window's pending region. The pairs
    // 2, 1 and 1, 2 both give 2, reached by different routes.
    float total() const { return window * content; }
};

// Each test gets a fresh processor, display and window, but within a test settings pile up:
// toggles, range and smoothing stay as the last step left them.
class DisplayRepaintTest : public ::testing::TestWithParam<Scales>
{
public:
    DisplayRepaintTest()
    {
        // Tuning and range are in place before the window is built around the display, so its
        // first paint already uses them.
        setFrequencies (440.0);
        setRange (-50.0, 10.0);
        window = std::make_unique<OffscreenWindow> (display, editorPlace, editorSize, GetParam().window, GetParam().content);
    }

    ~DisplayRepaintTest() override
    {
        // The window refers to the display, so it has to go first. The order of the members below
        // would destroy them the same way round; keep both in step if members are moved.
        window.reset();
    }

    /** The editor's sequence for a new range: the whole current range becomes the previous one. */
    void setRange (double lower, double upper)
    {
        // The old ends must be saved before the new ones overwrite them, or the previous range
        // would equal the new one.
        display.previousRangeMin = display.rangeMin;
        display.previousRangeMax = display.rangeMax;
        display.rangeMin = lower;
        display.rangeMax = upper;
        // Has to match the two ends just written: -50 to 10 gives 1 / 60. Equal ends would divide
        // by zero, so `upper` must lie above `lower`.
        display.inverseRangeSpan = 1.0 / (upper - lower);
        // Comes after all five fields are set, since the meters are rescaled from the previous
        // range to the current one.
        display.rescaleMeters();
        display.repaint();
    }

    // The factors are the share of the old level kept on a tick: 0.7 moves a bar 30 % of the way
    // to its target, and 0 lets it jump there at once.
    void setSmoothing (double up, double down)
    {
        for (auto& meter : display.meters)
        {
            meter.smoothingUp = up;
            meter.smoothingDown = down;
        }
    }

    // Writes to the processor alone; the display takes the new tuning up on its next tick.
    void setFrequencies (double concertPitch)
    {
        tuneTo (processor, concertPitch);
    }

    // The function returns linear magnitudes, not decibels: 1.0 is 0 dB and 0.1 is -20 dB.
    void setMagnitudes (const std::function<double (int octave, int bin)>& magnitudeOf)
    {
        for (int octave = 0; octave < 10; ++octave)
            for (int bin = 0; bin < 48; ++bin)
                processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (magnitudeOf (octave, bin));
    }

    /** A spectrum that moves on every frame: a sloping floor, a peak gliding along the bins, and
        a level that alternates between neighbouring bins.
    */
    void setMovingSignal (int frame)
    {
        setMagnitudes ([frame] (int octave, int bin)
                       {
                           // The position from the lowest bin up, which is also the meter's index:
                           // octave 9 gives 0 to 47, octave 0 gives 432 to 479.
                           const auto k = 48 * (9 - octave) + bin;
                           // A bell about 12 bins wide that moves 7 bins a frame and wraps at 480:
                           // frame 68 centres it on bin 476, frame 69 on bin 3.
                           const auto peak = std::exp (-std::pow ((k - (frame * 7) % 480) / 12.0, 2.0));
                           // The floor climbs from -70 dB to about -22 dB, the peak adds up to 65
                           // dB, and the sine swings by 10 dB either way. Bars therefore pass both
                           // ends of the -50 to 10 dB range, so empty and full ones are painted
                           // too. The 6 dB step swaps between odd and even bins on each frame.
                           const auto db = -70.0 + 0.1 * k + 65.0 * peak + ((k + frame) % 2 == 0 ? 6.0 : 0.0) + 10.0 * std::sin (0.3 * frame + 0.05 * k);
                           return std::pow (10.0, db / 20.0);
                       });
    }

    void setSilence()
    {
        // A magnitude of zero has no finite level in decibels, so this also exercises the bottom
        // end of the conversion.
        setMagnitudes ([] (int, int) { return 0.0; });
    }

    /** One tick 15 ms after the last, then the window paints what the tick asked for. Returns
        the rectangles painted.
    */
    int tick()
    {
        // The clock moves on before the call, so the first tick sees 15 ms and no two ticks share
        // a time.
        display.tick (now += 15.0);
        // A result of 0 means that the tick asked for nothing, which the spectrogram test uses to
        // tell when the view has settled.
        return window->paintPending();
    }

    void setToggle (AudioPluginAudioProcessor::DisplayToggle toggle, bool on)
    {
        processor.setDisplayToggle (toggle, on);
    }

    void expectWindowShowsAFullRepaint (const juce::String& when)
    {
        // Requests made outside a tick, such as by a resize or a moved cursor, are still pending
        // here. They are painted first, through the same clipped path, so the comparison tests
        // them as well.
        window->paintPending();
        // The full paint goes to an image of its own and leaves the window's image alone;
        // otherwise it would cover up the stale pixels being looked for.
        const auto full = window->paintEverything();
        // Images of different sizes cannot be compared pixel by pixel. A failure here leaves this
        // helper only; the test that called it goes on.
        ASSERT_EQ (window->image.getBounds(), full.getBounds()) << when;
        // The point (-1, -1) stands for no difference; any other result is the position of a pixel
        // that differs.
        const auto difference = firstDifference (window->image, full);
        EXPECT_EQ (difference, juce::Point<int> (-1, -1)) << when << " at scales " << GetParam().window << " and " << GetParam().content;
    }

    /** A change, then ticks of a moving signal, each followed by the comparison. */
    struct Step
    {
        const char* what;
        // Receives the fixture as its argument, so the tables of steps can use lambdas that
        // capture nothing.
        std::function<void (DisplayRepaintTest&)> change;
        int ticks;
    };

    /** Plays the steps in order; returns the number of frames of the moving signal played. */
    int playSteps (std::span<const Step> steps)
    {
        auto frame = 0;

        for (const auto& step : steps)
        {
            // The change is not ticked by itself: the first tick after it meets the change and a
            // new frame of the signal together.
            step.change (*this);

            for (int i = 0; i < step.ticks; ++i)
            {
                // The counter goes up here, so the cursor path below is given the number after the
                // signal's: signal frame 0 goes with cursor frame 1.
                setMovingSignal (frame++);

                // With an empty path the pointer stays where the last step put it, which lets a
                // step place it once by hand.
                if (cursorPath != nullptr)
                    display.showCursorAt (cursorPath (frame));

                tick();
                // Compared after every tick rather than at the end of a step, because a later
                // repaint of the same area would wipe out a leftover.
                expectWindowShowsAFullRepaint (juce::String (step.what) + ", tick " + juce::String (i));
            }
        }

        // Lets the caller carry the signal on from the next frame.
        return frame;
    }

    // Declared before the display, which is built on it; members are made in this order and
    // destroyed in reverse.
    AudioPluginAudioProcessor processor;
    Display display { processor };
    std::unique_ptr<OffscreenWindow> window;
    /** The display's clock in milliseconds, which the peak holds age by. */
    double now = 0.0;
    /** Where the pointer goes on each frame, if it moves. */
    std::function<juce::Point<int> (int frame)> cursorPath;
};

using Toggle = AudioPluginAudioProcessor::DisplayToggle;
} // namespace

// One long run instead of a test for each change: most steps leave their setting on, so the later
// ones meet peaks, readouts, traces and tilt in combination, and the order of the steps is part of
// what is tested.
TEST_P (DisplayRepaintTest, WindowAlwaysShowsWhatAFullRepaintShows)
{
    const Step steps[] = {
        { "a moving signal", [] (DisplayRepaintTest&) {}, 40 },
        { "a smaller window", [] (DisplayRepaintTest& t) { t.window->resize ({ 0, 29, 777, 333 }, { 777, 400 }); }, 10 },
        { "a wider range", [] (DisplayRepaintTest& t) { t.setRange (-80.0, 10.0); }, 10 },
        { "a narrower range", [] (DisplayRepaintTest& t) { t.setRange (-40.0, -5.0); }, 10 },
        { "range fields written without a rescale", [] (DisplayRepaintTest& t)
          {
              // Both pairs of ends get the same values, with the inverse of their span of 60, and
              // neither a rescale nor a repaint is asked for. Only the ticks that follow can bring
              // the window up to date.
              t.display.rangeMin = t.display.previousRangeMin = -60.0;
              t.display.rangeMax = t.display.previousRangeMax = 0.0;
              t.display.inverseRangeSpan = 1.0 / 60.0;
          },
          10 },
        { "faster smoothing", [] (DisplayRepaintTest& t) { t.setSmoothing (0.1, 0.3); }, 15 },
        { "unsmoothed", [] (DisplayRepaintTest& t) { t.setSmoothing (0.0, 0.0); }, 10 },
        { "a new tuning", [] (DisplayRepaintTest& t) { t.setFrequencies (442.0); }, 5 },
        { "slow smoothing", [] (DisplayRepaintTest& t) { t.setSmoothing (0.95, 0.99); }, 10 },
        { "a larger window", [] (DisplayRepaintTest& t) { t.window->resize (editorPlace.withSize (1233, 580), { 1233, 700 }); }, 10 },
        { "peak hold", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::peakHold, true); }, 20 },
        { "the pitch readout", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::pitchReadout, true); }, 20 },
        { "a tilt of 4.5 dB/oct", [] (DisplayRepaintTest& t) { t.processor.setDisplayTilt (4.5); }, 20 },
        { "an average trace over 1 s", [] (DisplayRepaintTest& t) { t.processor.displayTraces.setAverage (TraceSettings::Average::oneSecond); }, 20 },
        { "the maximum trace", [] (DisplayRepaintTest& t) { t.processor.displayTraces.setMaximum (true); }, 20 },
        { "a captured reference", [] (DisplayRepaintTest& t) { t.display.captureReference(); }, 10 },
        { "levels in dBFS under the traces", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::levelsInDbfs, true); }, 10 },
        { "peaks over a wider range", [] (DisplayRepaintTest& t) { t.setRange (-90.0, 20.0); }, 10 },
        { "frozen", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::freeze, true); }, 10 },
        { "a range change while frozen", [] (DisplayRepaintTest& t) { t.setRange (-60.0, 10.0); }, 5 },
        { "a steeper tilt while frozen", [] (DisplayRepaintTest& t) { t.processor.setDisplayTilt (6.0); }, 5 },
        { "peaks cleared while frozen", [] (DisplayRepaintTest& t) { t.display.clearPeakHolds(); }, 5 },
        { "traces reset and a reference captured while frozen", [] (DisplayRepaintTest& t)
          {
              // The reset runs first, so the reference is captured from traces that have just been
              // reset while the display is frozen.
              t.display.resetTraces();
              t.display.captureReference();
          },
          5 },
        { "unfrozen", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::freeze, false); }, 10 },
        { "peaks cleared", [] (DisplayRepaintTest& t) { t.display.clearPeakHolds(); }, 10 },
        { "an average since the last reset", [] (DisplayRepaintTest& t) { t.processor.displayTraces.setAverage (TraceSettings::Average::sinceReset); }, 10 },
        { "traces reset", [] (DisplayRepaintTest& t) { t.display.resetTraces(); }, 10 },
        { "the reference cleared", [] (DisplayRepaintTest& t) { t.processor.displayTraces.clearReference(); }, 5 },
        { "a reference captured again", [] (DisplayRepaintTest& t) { t.display.captureReference(); }, 5 },
        { "a smaller window with peaks, readout and tilt", [] (DisplayRepaintTest& t) { t.window->resize ({ 0, 29, 777, 333 }, { 777, 400 }); }, 10 },
        { "a retune under a tilt", [] (DisplayRepaintTest& t) { t.setFrequencies (435.0); }, 5 },
        { "the cursor readout over A4", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::cursorReadout, true);
              // The bounds are read when the step runs, after the window has shrunk, so the
              // pointer lands on A4 in the layout of that moment.
              t.display.showCursorAt (t.display.meters[48 * 4 + 36].bounds.getCentre());
          },
          10 },
        { "the cursor over the tilt's label", [] (DisplayRepaintTest& t) { t.display.showCursorAt (t.display.getTiltLabelArea().getCentre()); }, 10 },
        { "the cursor under the pitch readout", [] (DisplayRepaintTest& t) { t.display.showCursorAt (t.display.getReadoutArea().getCentre().translated (0, 30)); }, 10 },
        { "the cursor moving across the bars", [] (DisplayRepaintTest& t) { t.cursorPath = [] (int frame) { return juce::Point<int> (50 + (frame * 37) % 740, 20 + (frame * 13) % 290); }; }, 40 },
        { "the frequency axis", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::frequencyAxis, true); }, 20 },
        { "a retune under the axis", [] (DisplayRepaintTest& t) { t.setFrequencies (447.0); }, 5 },
        { "a larger window with the axis and cursor", [] (DisplayRepaintTest& t) { t.window->resize (editorPlace.withSize (1233, 580), { 1233, 700 }); }, 20 },
        { "the cursor while frozen", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::freeze, true); }, 10 },
        { "the cursor gone", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::freeze, false);
              // Must be cleared along with the pointer, or `playSteps` would put the pointer back
              // on the next frame.
              t.cursorPath = nullptr;
              t.display.showCursorAt (std::nullopt);
          },
          5 },
        { "the cursor back at the right edge", [] (DisplayRepaintTest& t) { t.display.showCursorAt (t.display.meters.back().bounds.getCentre()); }, 10 },
        { "the axis off", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::frequencyAxis, false); }, 10 },
    };

    auto frame = playSteps (steps);

    // The bars falling into silence, down to the empty display, the peak lines held above them
    // and falling after (7 s of ticks), and the readout going when the bins drop below the range.
    setSmoothing (0.7, 0.85);
    setSilence();

    // 470 ticks of 15 ms make 7.05 s.
    for (int i = 0; i < 470; ++i)
    {
        tick();

        // Compares at ticks 0, 10 and so on up to 460, as a full paint on each of 470 ticks would
        // be slow. The last nine ticks are covered by the comparison after the loop.
        if (i % 10 == 0)
            expectWindowShowsAFullRepaint ("silence, tick " + juce::String (i));
    }

    expectWindowShowsAFullRepaint ("after the bars fell");

    // Turned off together and followed by a single tick, so that one tick has to clear away
    // whatever these overlays had drawn while the bars rise again from silence.
    setToggle (Toggle::peakHold, false);
    setToggle (Toggle::pitchReadout, false);
    setToggle (Toggle::cursorReadout, false);
    processor.setDisplayTilt (0.0);
    setMovingSignal (frame);
    tick();
    expectWindowShowsAFullRepaint ("peak hold, readout, cursor readout and tilt turned off");

    // The traces stayed on through the silence and the previous check; they go separately, so that
    // their removal is tested over bars whose signal no longer changes.
    processor.displayTraces.setAverage (TraceSettings::Average::off);
    processor.displayTraces.setMaximum (false);
    processor.displayTraces.clearReference();
    tick();
    expectWindowShowsAFullRepaint ("traces turned off");
}

namespace
{
/** An instance named after its track that publishes moving levels, as its workers would. */
struct OtherTrack
{
    // The name is what `setOverlayShown` refers to, so it must match the string used there.
    explicit OtherTrack (const char* name)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        processor.updateTrackProperties (properties);
    }

    /** Moving levels for a frame: a peak travelling at `speed` bins a frame over a slope. */
    static void publish (PublishedInstance& slot, int frame, int speed)
    {
        // Here `q` counts from the lowest bin up, while the slot starts with the highest octave:
        // bin 228 is octave 4 from the bottom, bin 36, and goes to index 5 x 48 + 36 = 276. The
        // slot takes decibels, unlike the processor's linear magnitudes.
        for (int q = 0; q < 480; ++q)
        {
            const auto peak = std::exp (-std::pow ((q - (frame * speed) % 480) / 10.0, 2.0));
            const auto db = -60.0 + 0.08 * q + 55.0 * peak + 8.0 * std::sin (0.4 * frame + 0.07 * q);
            slot.levels[static_cast<size_t> ((9 - q / 48) * 48 + q % 48)].store (static_cast<float> (db));
        }
    }

    AudioPluginAudioProcessor processor;
};
} // namespace

TEST_P (DisplayRepaintTest, WindowShowsWhatAFullRepaintShowsWithOtherInstancesOverlaid)
{
    // Held by pointer so that the instance can be destroyed and made again in mid-run; the guitar
    // lives for the whole test.
    auto kick = std::make_unique<OtherTrack> ("Kick");
    OtherTrack guitar ("Guitar");
    // Ticked by name and not by instance. Nothing ticks the kick again when it comes back, so its
    // return relies on this choice.
    processor.setOverlayShown ("Kick", true);
    processor.setOverlayShown ("Guitar", true);
    processor.setCollisionsShown (true);

    // Hides the fixture's `Step`: these changes also need the local `kick`, so they capture what
    // they use and take no argument.
    struct Step
    {
        const char* what;
        std::function<void()> change;
        int ticks;
    };

    const Step steps[] = {
        { "two overlays and collisions", [] {}, 30 },
        { "a tilt", [&] { processor.setDisplayTilt (4.5); }, 10 },
        { "levels in dBFS", [&] { setToggle (Toggle::levelsInDbfs, true); }, 10 },
        { "the kick gone", [&] { kick.reset(); }, 10 },
        { "the kick back by its name", [&] { kick = std::make_unique<OtherTrack> ("Kick"); }, 10 },
        { "a smaller window", [&] { window->resize ({ 0, 29, 777, 333 }, { 777, 400 }); }, 10 },
        { "collisions off", [&] { processor.setCollisionsShown (false); }, 5 },
        { "the guitar unticked", [&] { processor.setOverlayShown ("Guitar", false); }, 5 },
        { "frozen", [&] { setToggle (Toggle::freeze, true); }, 5 },
        { "unfrozen", [&] { setToggle (Toggle::freeze, false); }, 5 },
        { "the kick unticked", [&] { processor.setOverlayShown ("Kick", false); }, 5 },
    };

    auto frame = 0;

    for (const auto& step : steps)
    {
        step.change();

        for (int i = 0; i < step.ticks; ++i, ++frame)
        {
            setMovingSignal (frame);
            // This instance's own slot is filled by hand as well, from a different formula than
            // the magnitudes its bars are drawn from.
            OtherTrack::publish (*processor.getRegistration().getSlot(), frame, 7);
            // Starts 40 frames ahead, with its peak at bin 200. The speeds of 7, 5 and 3 bins a
            // frame make the three peaks overtake one another, so overlaps come and go.
            OtherTrack::publish (*guitar.processor.getRegistration().getSlot(), frame + 40, 5);

            // Null during the step in which the kick is gone, when there is no slot to write to.
            if (kick != nullptr)
                OtherTrack::publish (*kick->processor.getRegistration().getSlot(), frame, 3);

            tick();
            expectWindowShowsAFullRepaint (juce::String (step.what) + ", tick " + juce::String (i));
        }
    }

    processor.setDisplayTilt (0.0);
    setToggle (Toggle::levelsInDbfs, false);
}

TEST_P (DisplayRepaintTest, SpectrogramInTheWindowIsWhatAFullRepaintShows)
{
    const Step steps[] = {
        { "the spectrogram turned on", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::spectrogram, true); }, 30 },
        { "a smaller window", [] (DisplayRepaintTest& t) { t.window->resize ({ 0, 29, 777, 333 }, { 777, 400 }); }, 10 },
        { "a wider range", [] (DisplayRepaintTest& t) { t.setRange (-80.0, 10.0); }, 10 },
        { "a tilt of 4.5 dB/oct", [] (DisplayRepaintTest& t) { t.processor.setDisplayTilt (4.5); }, 10 },
        { "levels in dBFS", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::levelsInDbfs, true); }, 10 },
        { "peaks and the readout over it", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::peakHold, true);
              t.setToggle (Toggle::pitchReadout, true);
          },
          10 },
        { "a new tuning", [] (DisplayRepaintTest& t) { t.setFrequencies (442.0); }, 5 },
        { "the cursor readout and the frequency axis asked for", [] (DisplayRepaintTest& t)
          {
              // Both stay on although the spectrogram hides the readout and leaves the axis strip
              // empty. They come into view at the step that brings the bars back, with the pointer
              // still moving along its path.
              t.setToggle (Toggle::cursorReadout, true);
              t.setToggle (Toggle::frequencyAxis, true);
              t.cursorPath = [] (int frame) { return juce::Point<int> (50 + (frame * 37) % 740, 20 + (frame * 13) % 290); };
          },
          10 },
        { "frozen", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::freeze, true); }, 10 },
        { "a range change while frozen", [] (DisplayRepaintTest& t) { t.setRange (-60.0, 0.0); }, 5 },
        { "unfrozen", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::freeze, false); }, 10 },
        { "a larger window", [] (DisplayRepaintTest& t) { t.window->resize (editorPlace.withSize (1233, 580), { 1233, 700 }); }, 10 },
        { "the bars again", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::spectrogram, false); }, 10 },
        { "the spectrogram again", [] (DisplayRepaintTest& t) { t.setToggle (Toggle::spectrogram, true); }, 10 },
    };

    playSteps (steps);
}

TEST_P (DisplayRepaintTest, SpectrogramTickRepaintsItsColumnsUnlessFrozenOrAllAlike)
{
    setToggle (Toggle::spectrogram, true);
    setMovingSignal (0);
    // Takes up the toggle and paints whatever the change of view asks for, so the loop below sees
    // the requests of ordinary ticks alone.
    tick();

    // The meters keep their bounds under the spectrogram, so the first and last of them together
    // span the area its columns fill.
    const auto columns = juce::Rectangle<int> (display.meters.front().bounds.getUnion (display.meters.back().bounds)) + editorPlace.getPosition();

    for (int frame = 1; frame < 4; ++frame)
    {
        setMovingSignal (frame);
        // Ticks the display itself, because the fixture's `tick` would paint the region away
        // before it could be read.
        display.tick (now += 15.0);
        EXPECT_EQ (window->pendingRegion.getBounds(), columns * GetParam().total()) << frame;
        window->paintPending();
    }

    setToggle (Toggle::freeze, true);
    // The tick that first sees the freeze may still ask for something, so it is painted before
    // requests are counted as wrong.
    tick();

    for (int frame = 4; frame < 8; ++frame)
    {
        setMovingSignal (frame);
        display.tick (now += 15.0);
        EXPECT_TRUE (window->pendingRegion.isEmpty()) << "frozen, frame " << frame << ": " << window->pendingRegion.getBounds().toString();
    }

    // A steady spectrum repaints until its columns fill the view, then nothing moves.
    setToggle (Toggle::freeze, false);
    setMovingSignal (9);
    tick();
    // Counts the ticks that painted something after the first one of the steady signal. The limit
    // of 3000 makes a view that never settles fail below instead of looping for ever.
    auto ticksUntilSettled = 0;

    for (; ticksUntilSettled < 3000; ++ticksUntilSettled)
        if (tick() == 0)
            break;

    // Measured in the display's own pixels, without the scale: the history moves on by one such
    // pixel a tick, whatever the window's scale. The margin of 2 allows for the ticks at either
    // end.
    const auto widthInColumns = columns.getWidth();
    EXPECT_GE (ticksUntilSettled, widthInColumns - 2);
    EXPECT_LE (ticksUntilSettled, widthInColumns + 2);
    display.tick (now += 15.0);
    EXPECT_TRUE (window->pendingRegion.isEmpty());
}

TEST_P (DisplayRepaintTest, SettledDisplayRepaintsNothing)
{
    // The cases run on one display, and each keeps what the earlier ones turned on, so the last
    // has the peaks, tilt, axis, cursor and traces under its freeze.
    const struct Case
    {
        const char* what;
        std::function<void (DisplayRepaintTest&)> signal;
    } cases[] = {
        { "silence", [] (DisplayRepaintTest& t) { t.setSilence(); } },
        { "a steady spectrum", [] (DisplayRepaintTest& t) { t.setMovingSignal (3); } },
        { "a steady spectrum with peaks and readout", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::peakHold, true);
              t.setToggle (Toggle::pitchReadout, true);
          } },
        { "a steady spectrum under a tilt", [] (DisplayRepaintTest& t) { t.processor.setDisplayTilt (4.5); } },
        { "a steady spectrum under every overlay", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::cursorReadout, true);
              t.setToggle (Toggle::frequencyAxis, true);
              t.display.showCursorAt (t.display.meters[48 * 4 + 36].bounds.getCentre());
              t.processor.displayTraces.setAverage (TraceSettings::Average::sinceReset);
              t.processor.displayTraces.setMaximum (true);
              t.processor.displayTraces.setReference (TraceSettings::Levels {});
          } },
        { "a frozen display of a moving signal", [] (DisplayRepaintTest& t)
          {
              t.setToggle (Toggle::freeze, true);
              // The freeze has to be seen by a tick before the signal changes, or the new levels
              // could still reach the bars.
              t.tick();
              t.setMovingSignal (11);
          } },
    };

    for (const auto& c : cases)
    {
        c.signal (*this);

        // 600 ticks are 9 s, enough for smoothing to die out and for held peaks to run their time
        // and fall.
        for (int i = 0; i < 600; ++i)
            tick();

        // Nothing is painted between these five ticks, so one request would stay pending and fail
        // the checks after it too.
        for (int i = 0; i < 5; ++i)
        {
            display.tick (now += 15.0);
            EXPECT_TRUE (window->pendingRegion.isEmpty()) << c.what << ": " << window->pendingRegion.getBounds().toString();
        }
    }
}

TEST_P (DisplayRepaintTest, TickRepaintsTheRowsBetweenABarsOldAndNewTop)
{
    const auto scale = GetParam().total();
    setSilence();
    setSmoothing (0.0, 0.0);
    tick();
    tick();

    const struct Case
    {
        int octave, bin;
        // Linear: 3.0 is 20 x log10 (3) = 9.5 dB, just under the upper end of 10 dB.
        double magnitude;
    } cases[] = {
        { 4, 36, 1.0 },  // rises to the 0 dB line
        { 4, 36, 0.1 },  // falls to -20 dB
        { 9, 0, 3.0 },   // the lowest bar, to near the top
        { 0, 47, 0.01 }, // the highest bar, to -40 dB
        { 9, 0, 0.0 },   // back to empty
    };

    // Each case starts from where the one before left its bar, so their order decides whether a
    // bar rises or falls.
    for (const auto& c : cases)
    {
        // A reference to the display's own meter, so `barTop` gives the old position before the
        // callback and the new one after it. Octave 4, bin 36 is meter 48 x 5 + 36 = 276.
        const auto& meter = display.meters[static_cast<size_t> (48 * (9 - c.octave) + c.bin)];
        const auto before = meter.barTop();
        processor.magnitudes[static_cast<size_t> (c.octave)][static_cast<size_t> (c.bin)].store (c.magnitude);
        display.timerCallback();
        const auto after = meter.barTop();

        // Tops fall between pixels, so the span is widened to whole rows: a move from 100.4 to
        // 57.2 takes in rows 57 to 100, with 101 as the open end. Rounding inwards would leave the
        // partly covered rows stale.
        const auto rows = juce::Rectangle<int>::leftTopRightBottom (meter.bounds.getX(), static_cast<int> (std::floor (std::min (before, after))),
                                                                     meter.bounds.getRight(), static_cast<int> (std::ceil (std::max (before, after))))
                              + editorPlace.getPosition();

        // Just one bar moved, so a second rectangle would mean that something else was repainted.
        // The bounds alone could not show that.
        ASSERT_EQ (window->pendingRegion.getNumRectangles(), 1) << c.octave << "/" << c.bin;
        EXPECT_EQ (window->pendingRegion.getBounds(), rows * scale) << c.octave << "/" << c.bin << " from " << before << " to " << after;
        // Empties the region, so that the next case finds its own request and nothing more.
        window->paintPending();
    }
}

TEST_P (DisplayRepaintTest, BarsAndTheLineOverThemMovingInTheSameColumnsAreOneRectangle)
{
    // The maximum trace rises with the bars it follows: in each of two groups of bars far apart
    // its strokes' rows and the bars' moved rows overlap in the same columns, and join into one
    // rectangle a group rather than two whose overlap the window's region would split.
    processor.displayTraces.setMaximum (true);
    setSilence();
    setSmoothing (0.0, 0.0);
    // Bars and trace are brought to rest at the lower end and painted, so the callback below asks
    // only for what the six raised bars cause.
    tick();
    tick();

    // A magnitude of 0.1 is -20 dB, half way up the range: (-20 + 50) / 60. The groups are meters
    // 404 to 406 and 260 to 262, too far apart to be joined by being neighbours.
    for (const auto octave : { 1, 4 })
        for (const auto bin : { 20, 21, 22 })
            processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (0.1);

    display.timerCallback();

    for (const auto octave : { 1, 4 })
    {
        const auto group = display.meters[static_cast<size_t> (48 * (9 - octave) + 20)].bounds.getUnion (display.meters[static_cast<size_t> (48 * (9 - octave) + 22)].bounds);
        // Just the horizontal extent matters here; the row and the height of 1 are placeholders
        // for a rectangle that can be moved and scaled.
        const auto columns = (juce::Rectangle<int> (group.getX(), 0, group.getWidth(), 1) + editorPlace.getPosition()) * GetParam().total();
        auto rectanglesThere = 0;

        // Both comparisons are strict, so a rectangle that merely touches the group's edge is not
        // counted.
        for (const auto& area : window->pendingRegion)
            if (area.getX() < columns.getRight() && columns.getX() < area.getRight())
                ++rectanglesThere;

        EXPECT_EQ (rectanglesThere, 1) << "octave " << octave << ": " << window->pendingRegion.getBounds().toString();
    }

    expectWindowShowsAFullRepaint ("bars and their maximum rising together");
}

TEST_P (DisplayRepaintTest, NewOctaveLabelsRepaintOnlyTheStripOfOctaveBoxes)
{
    setSilence();
    // Paints the silent display first, leaving the new tuning as the one change the callback has
    // to deal with.
    tick();
    setFrequencies (430.0);
    display.timerCallback();

    // From the bars' bottom to the display's lower edge over its full width. The bars do not
    // depend on the tuning here, so a larger region would be wasted painting.
    const auto strip = juce::Rectangle<int>::leftTopRightBottom (0, display.meters[0].bounds.getBottom(), editorPlace.getWidth(), editorPlace.getHeight())
                       + editorPlace.getPosition();
    EXPECT_EQ (window->pendingRegion.getBounds(), strip * GetParam().total());
    EXPECT_EQ (display.meters[48 * 4 + 36].getTooltip(), "430 Hz");
}

TEST_P (DisplayRepaintTest, EveryTickOfABusySignalAsksForFewRectangles)
{
    // Unsmoothed, so that bars cover their whole jump in one tick. The levels below lie between 0
    // and -60 dB, which takes some bars under the range's lower end.
    setSmoothing (0.0, 0.0);
    auto largest = 0;

    for (int frame = 0; frame < 100; ++frame)
    {
        // Every bar jumps to a level of its own on every frame.
        setMagnitudes ([frame] (int octave, int bin) { return std::pow (10.0, -3.0 * std::abs (std::sin (frame * 1.7 + octave * 48.3 + bin * 0.9))); });
        largest = std::max (largest, tick());
    }

    // Guards the limit below, which would also hold if nothing were ever painted.
    EXPECT_GT (largest, 0);
    EXPECT_LE (largest, Display::maximumRectangles);
}

// A doubled window scale and a doubled content scale are run apart, since the first comes from the
// window and the second from a transform on the component.
INSTANTIATE_TEST_SUITE_P (Scales, DisplayRepaintTest, ::testing::Values (Scales { 1.0f, 1.0f }, Scales { 2.0f, 1.0f }, Scales { 1.0f, 2.0f }),
                          [] (const auto& info)
                          {
                              // Names must be unique and made of letters and digits, hence the
                              // whole numbers, as in Window1Content2. A scale of 1.5 would be cut
                              // to 1 and clash with the name of 1.0.
                              return "Window" + std::to_string (static_cast<int> (info.param.window)) + "Content"
                                     + std::to_string (static_cast<int> (info.param.content));
                          });

TEST (DisplayTooltip, AnswersForTheBarUnderTheMouse)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);
    display.setSize (1000, 500);
    tuneTo (processor, 440.0);
    // There is no window or timer here, so the callback is run by hand to take up the tuning set
    // above.
    display.timerCallback();

    const auto& a4 = display.meters[48 * 4 + 36].bounds;
    const auto& last = display.meters[479].bounds;

    const struct Case
    {
        // Areas leave out their right and bottom edges, so the last pixel of a column is at
        // `getRight() - 1`. At 1000 x 500 the bars start at 6 % of the width, x = 60, and end at
        // 92 % of the height, y = 460.
        juce::Point<int> position;
        const char* tooltip;
    } cases[] = {
        { a4.getCentre(), "440 Hz" },
        { a4.getTopLeft(), "440 Hz" },
        { { a4.getRight() - 1, a4.getBottom() - 1 }, "440 Hz" },
        { { 60, 0 }, "16 Hz" },         // the first column of the lowest bar
        { { 59, 100 }, "" },            // the dB labels
        { { last.getRight() - 1, 10 }, "16.50 kHz" },
        { { 1000, 10 }, "" },           // right of the display
        { { 500, 460 }, "" },           // the octave boxes, below the bars
        { { 500, -1 }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (display.tooltipAt (c.position), c.tooltip) << c.position.toString();
}

TEST (DisplayTooltip, NamesTheBinOfTheSpectrogramsRowUnderTheMouse)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);
    display.setSize (1000, 500);
    tuneTo (processor, 440.0);
    processor.setDisplayToggle (Toggle::spectrogram, true);
    display.timerCallback();

    // The columns fill the bars' area, 460 rows for 480 bins, the lowest bin at the bottom.
    const struct Case
    {
        // A row r from the bottom starts at bin r x 480 / 460: row 219 gives 228.5, which lies in
        // bin 228, and row 459 gives 478.96, in bin 478.
        juce::Point<int> position;
        const char* tooltip;
    } cases[] = {
        { { 500, 459 }, "16 Hz" },      // the bottom row
        { { 61, 459 - 219 }, "440 Hz" }, // row 219 from the bottom holds bin 228, A4
        { { 999, 0 }, "16.27 kHz" },    // the top row: bins 478 and 479, named by the first
        { { 59, 230 }, "" },            // the octave names
        { { 500, 460 }, "" },           // the octave boxes
    };

    for (const auto& c : cases)
        EXPECT_EQ (display.tooltipAt (c.position), c.tooltip) << c.position.toString();

    // No callback runs in between: the tooltip looks the setting up when it is asked.
    processor.setDisplayToggle (Toggle::noteNames, true);
    EXPECT_EQ (display.tooltipAt ({ 700, 459 - 219 }), "A4 +0 cents, 440 Hz");
}

namespace
{
/** Records as a raster device at a pixel scale: the display then draws its panel from its image. */
struct RasterRecordingContext : RecordingContext
{
    RasterRecordingContext (juce::Rectangle<int> area, float scaleToReport) : RecordingContext (area), scale (scaleToReport) {}
    bool isVectorDevice() const override { return false; }
    // Reports the chosen scale without scaling the recorded areas, which stay in the display's own
    // coordinates.
    float getPhysicalPixelScaleFactor() override { return scale; }
    float scale;
};

/** JUCE's software renderer, presenting itself as a vector device so that the display draws its
    panel directly instead of from its cached image.
*/
struct DirectSoftwareRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
    // The rest is inherited, so both routes put their pixels down with the same renderer and a
    // difference can come only from how the panel was drawn.
    bool isVectorDevice() const override { return true; }
};

juce::Image renderAtScale (juce::Component& component, float scale, bool direct)
{
    // The bounds start at the origin, so the scaled bottom right corner is the image's size: 1100
    // x 516 at 1.5 gives 1650 x 774.
    const auto physical = (component.getLocalBounds() * scale).getBottomRight();
    juce::Image image (juce::Image::ARGB, physical.x, physical.y, true, juce::SoftwareImageType());
    std::unique_ptr<juce::LowLevelGraphicsContext> context;

    if (direct)
        context = std::make_unique<DirectSoftwareRenderer> (image);
    else
        context = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (image);

    juce::Graphics g (*context);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The flag leaves the component's own alpha out, so the pixels are those of its painting
    // alone.
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST (DisplayPanelImage, GivesThePixelsOfDrawingThePanelDirectlyAtEveryScale)
{
    for (const auto axis : { false, true })
    {
        SCOPED_TRACE (axis ? "with the frequency axis" : "without the frequency axis");
        AudioPluginAudioProcessor processor;
        // Set before the display is made, so that its layout has the axis, or lacks it, from the
        // first callback on.
        processor.setDisplayToggle (Toggle::frequencyAxis, axis);
        Display display (processor);

        // A saw tooth over each octave, from -40 dB at bin 0 through 0 dB at bin 40 to +7 dB at
        // bin 47, so bars of many heights lie over the panel.
        for (int octave = 0; octave < 10; ++octave)
            for (int bin = 0; bin < 48; ++bin)
                processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].store (std::pow (10.0, (bin - 40) / 20.0));

        display.setSize (1100, 516);

        // Lets smoothed bars come to rest before the first pair of pictures is taken.
        for (int tick = 0; tick < 50; ++tick)
            display.timerCallback();

        // One display, painted at one scale after another: the image follows each change of scale,
        // and at each scale a new tuning, which redraws only its strip of octave boxes.
        auto tuning = 440.0;

        // The scale of 2 comes up twice with others in between, so an image kept from the first
        // time would carry an outdated tuning.
        for (const auto scale : { 2.0f, 1.0f, 1.5f, 2.0f, 3.0f })
        {
            for (int retune = 0; retune < 2; ++retune)
            {
                // Both pictures are taken with no callback between them, so bars and labels are in
                // the same state in each.
                const auto cached = renderAtScale (display, scale, false);
                EXPECT_EQ (firstDifference (cached, renderAtScale (display, scale, true)), juce::Point<int> (-1, -1)) << "scale " << scale << ", tuning " << tuning;

                tuning += 1.5;

                for (size_t octave = 0; octave < 10; ++octave)
                    for (size_t bin = 0; bin < 48; ++bin)
                        processor.frequencies[octave][bin].store (tuning * std::pow (2.0, 4.25 - static_cast<double> (octave) + static_cast<double> (bin) / 48.0));

                ++processor.frequenciesGeneration;
                // Without this the display would not take up the new tuning, and the second round
                // would repeat the first.
                display.timerCallback();
            }
        }
    }
}

TEST (DisplayPanelImage, IsWhatARasterTargetGetsAtAnyScale)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);
    display.setSize (1000, 500);
    const auto barArea = display.meters.front().bounds.getUnion (display.meters.back().bounds).toFloat();

    for (const auto scale : { 1.0f, 1.25f, 2.0f })
    {
        RasterRecordingContext recorder ({ 0, 0, 1000, 500 }, scale);
        juce::Graphics g (recorder);
        display.paint (g);

        // The panel comes from its image at every scale: no text is drawn.
        EXPECT_TRUE (recorder.textRuns().empty()) << scale;
        const auto images = recorder.ofKind (RecordingContext::Kind::image);
        auto copiedBarArea = 0.0f;

        for (const auto& image : images)
        {
            // Clipped to the bars' area, as copies beside or under the bars are expected at any
            // scale.
            const auto overlap = image.area.getIntersection (barArea);
            copiedBarArea += overlap.getWidth() * overlap.getHeight();
        }

        // An exact comparison works because the value is the very constant from the list above.
        if (scale == 1.25f)
        {
            // Between physical pixels the image arrives whole, the 480 bars over it.
            ASSERT_EQ (images.size(), 1u);
            EXPECT_NEAR (images.front().area.getWidth(), 1000.0f, 1.0f);
            EXPECT_NEAR (images.front().area.getHeight(), 500.0f, 1.0f);
            // One fill for each of the 480 bars; any more would mean that part of the panel was
            // drawn as fills here too.
            EXPECT_EQ (recorder.ofKind (RecordingContext::Kind::rectangle).size(), 480u);
        }
        else
        {
            // On whole pixels the rows under the bars arrive as fills; only the dividers' columns
            // are read from the image there.
            EXPECT_LT (copiedBarArea, 0.05f * barArea.getWidth() * barArea.getHeight()) << scale;
            // The bars account for 480, so the surplus is the panel's rows filled under them.
            EXPECT_GT (recorder.ofKind (RecordingContext::Kind::rectangle).size(), 480u) << scale;
        }
    }
}

TEST (DisplaySpectrogram, HidesTheCursorReadoutAndLeavesTheFrequencyAxisStripEmpty)
{
    AudioPluginAudioProcessor processor;
    Display display (processor);
    display.setSize (1000, 500);
    tuneTo (processor, 440.0);
    // Half of full magnitude, about -6 dB, for A4, the bar the pointer is put on below.
    processor.magnitudes[5][36].store (0.5);
    processor.setDisplayToggle (Toggle::cursorReadout, true);
    processor.setDisplayToggle (Toggle::frequencyAxis, true);

    // The strip between the bars' bottom and the octave boxes, which start at 92 % of the height.
    const auto axisStripBrightPixels = [&display]
    {
        const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        const auto& bars = display.meters;
        auto bright = 0;

        // The bars' bottom is read on each call, since the strip's upper edge moves with the
        // layout. The 460 is 92 % of the 500 rows.
        for (int y = bars.front().bounds.getBottom(); y < 460; ++y)
            for (int x = bars.front().bounds.getX(); x < 1000; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;

        return bright;
    };

    const struct Case
    {
        // Off, on and off again, so that the readout and axis must also come back although their
        // own toggles were never touched.
        bool spectrogram;
        bool cursorShown, axisShown;
    } cases[] = { { false, true, true }, { true, false, false }, { false, true, true } };

    for (const auto& c : cases)
    {
        processor.setDisplayToggle (Toggle::spectrogram, c.spectrogram);
        display.showCursorAt (display.meters[48 * 4 + 36].bounds.getCentre());
        display.timerCallback();
        display.timerCallback();
        EXPECT_EQ (display.getCursorText().isNotEmpty(), c.cursorShown) << c.spectrogram;
        // Tests for the presence of bright pixels and not for their number, which would hang on
        // the font.
        EXPECT_EQ (axisStripBrightPixels() > 0, c.axisShown) << c.spectrogram;
    }
}
