#pragma once

#include "display/BarLayout.h"
#include "display/BarLevels.h"
#include "display/BarTooltip.h"
#include "display/ColumnBands.h"
#include "display/CursorBarLevels.h"
#include "display/CursorReadout.h"
#include "display/DisplayPanel.h"
#include "display/DisplayRange.h"
#include "display/DisplayTraces.h"
#include "display/FreezeBadge.h"
#include "display/FrequencyAxis.h"
#include "display/InstanceOverlays.h"
#include "display/MagnitudeMeter.h"
#include "display/OverlayText.h"
#include "display/OverlayMenu.h"
#include "display/PanelKey.h"
#include "display/PeakHolds.h"
#include "display/ReadoutBox.h"
#include "display/RepaintPlanner.h"
#include "display/SpectrogramView.h"
#include "display/TiltLabel.h"
#include "display/TiltOffsets.h"
#include "display/ToggleMenu.h"
#include "display/TraceLevelSource.h"
#include "display/TraceMenu.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

/** The live constant-Q display: 480 bars, one per bin, lowest octave at the left, on a black
    panel with a grid line every 5 dB, dB labels at the left, a box naming each octave's note A
    under it and a dashed divider after each octave.

    Every 15 ms it reads the processor's linear magnitudes and has each bar's level follow them;
    then it repaints only what changed on screen: the bars' and peak lines' moved rows, the whole
    panel after a new size or range, the octave boxes after new note-A frequencies, and nothing at
    all when nothing moved. The bars are plain data drawn by paint, and the display answers the
    tooltip for the bar under the mouse. The editor sets the range and the coefficients through
    the public fields. Everything here runs on the message thread.

    Its context menu turns on what it shows beyond the bars, each a toggle the processor keeps
    with its state: a readout of the pitch it hears in the top-right corner, note names in
    the bars' tooltips, a peak line on each bar, and a freeze of bars, peaks and readout while
    the analysis runs on underneath, a box beside the pointer reading the bar under it, a
    frequency axis under the bars, and a scrolling spectrogram in place of the bars; it chooses
    a tilt of the bars' levels, named in their bottom-left corner while it is on; and it turns on
    lines over the bars: an average and a maximum trace, and a reference captured from the
    average that the processor keeps.

    This class orchestrates; each behaviour has a class of its own: BarLevels (levels, freeze,
    rescale), PeakHolds, RepaintPlanner (what moved and which rectangles to repaint),
    DisplayPanel (everything under the bars and its image), ReadoutBox, FreezeBadge, TiltOffsets,
    TiltLabel, CursorReadout with its level rows (CursorBarLevels), FrequencyAxis, DisplayTraces
    (the lines over the bars), SpectrogramView, InstanceOverlays (other instances' lines and the
    collisions), plus the bar
    layout, the tooltip and the menu. What is left here depends on the bins per octave and the octave count.
*/
template <int BinsPerOctave, int OctaveCount>
class MagnitudesComponent : public juce::Component,
                            public juce::Timer,
                            public juce::TooltipClient
{
public:
    static constexpr int meterCount = BinsPerOctave * OctaveCount;
    /** The bin of an octave that is its note A; bin 0 is its C. */
    static constexpr int noteABin = BinsPerOctave * 3 / 4;
    /** The most rectangles one tick asks the window to repaint. */
    static constexpr int maximumRectangles = RepaintPlanner::maximumRectangles;
    /** How long a peak line stays at the highest level its bar reached, then how fast it falls. */
    static constexpr double peakHoldMilliseconds = PeakHolds::holdMilliseconds;
    static constexpr double peakFallDecibelsPerSecond = PeakHolds::fallDecibelsPerSecond;
    /** The height of a peak line in pixels. */
    static constexpr int peakLineThickness = PeakHolds::lineThickness;

    using Toggle = AudioPluginAudioProcessor::DisplayToggle;
    /** The interval of the display's tick. */
    static constexpr int tickMilliseconds = AudioPluginAudioProcessor::displayTickMilliseconds;
    using Trace = DisplayTraces::Trace;

    /** Gives the bars their colours and starts the 15 ms tick. */
    explicit MagnitudesComponent (AudioPluginAudioProcessor& processorToShow)
        : processor (processorToShow)
    {
        static_assert (BinsPerOctave == AudioPluginAudioProcessor::binsPerOctave
                       && OctaveCount == AudioPluginAudioProcessor::octaveCount);

        for (int k = 0; k < meterCount; ++k)
            meters[static_cast<size_t> (k)].colour = barColour (static_cast<float> (k) * (1.0f / static_cast<float> (meterCount)));

        for (const auto trace : { Trace::reference, Trace::average, Trace::maximum })
            repaintPlanner.addLine (traces.lineOf (trace));

        currentPanel.noteAFrequencies.resize (OctaveCount);
        cursorReadout.addRow (cursorBarLevels);

        for (const auto& row : traceRows)
            cursorReadout.addRow (row);

        for (size_t i = 0; i < InstanceOverlays::maximumShown; ++i)
            cursorReadout.addRow (instanceOverlays.cursorRow (i));
        rememberShownState();

        // The panel fills every pixel opaquely, so nothing behind the display needs drawing.
        setOpaque (true);
        startTimer (tickMilliseconds);
        processor.displayOpened();
    }

    ~MagnitudesComponent() override
    {
        stopTimer();
        processor.displayClosed();
    }

    /** One display frame at the present time. */
    void timerCallback() override
    {
        tick (juce::Time::getMillisecondCounterHiRes());
    }

    /** One display frame at `nowMilliseconds` (the clock the peak holds age by): the toggles as
        the processor holds them, levels from the processor's magnitudes, new frequencies if the
        processor rewrote them, peaks, readout and cursor readout, then a repaint of what changed
        on screen. While frozen the levels and peaks move on underneath and the screen keeps what
        it showed. Message thread; no allocation except when frequencies change (their tooltip
        texts), a readout's text does or the other instances shown are found again; no lock but
        the short one of that finding.
    */
    void tick (double nowMilliseconds)
    {
        followToggles();
        const auto frequenciesChanged = followFrequencies();
        tiltOffsets.follow (processor.getDisplayTilt(), frequenciesChanged);

        traces.followSettings();
        traces.beginTick (nowMilliseconds);
        const auto tracesTakeBins = traces.takesBins();
        const auto range = displayRange();

        for (int octave = 0; octave < OctaveCount; ++octave)
        {
            for (int bin = 0; bin < BinsPerOctave; ++bin)
            {
                const auto k = meterIndex (octave, bin);
                const auto magnitude = processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed);
                barLevels.follow (k, magnitude, range, levelsInDbfs, tiltOffsets.offsetOf (k));

                if (spectrogram.isShowing())
                    spectrogram.setLevel (k, range.valueOf (tiltedLevel (shownLevel (magnitude, levelsInDbfs), levelsInDbfs, tiltOffsets.offsetOf (k))));

                if (tracesTakeBins)
                    traces.takeBin (k, magnitude);

                if (readoutBox.isShowing())
                    readoutBox.takeBin (octave, bin, k, magnitude, shownLevel (magnitude, levelsInDbfs), meters[k], rangeMin);

                // Followed also while the box is off, so that it reads the bars as they stand
                // when it is turned on, frozen or not; frozen, the levels stay as the screen shows.
                if (! barLevels.isFrozen())
                    cursorBarLevels.follow (k, shownLevel (magnitude, levelsInDbfs), meters[k], rangeMin);
            }
        }

        if (peakHolds.isHolding())
            peakHolds.follow (nowMilliseconds, barLevels, range);

        traces.showLevels (levelsInDbfs, tiltOffsets, barLevels.isFrozen());

        // Under a freeze the other instances' lines stop with the bars.
        if (! barLevels.isFrozen() && instanceOverlays.follow (range, levelsInDbfs, tiltOffsets, frequenciesChanged))
            cursorReadout.relabelRows();

        if (readoutBox.isShowing())
            readoutBox.update (processor, concertPitch(), rangeMin, levelsInDbfs, barLevels.isFrozen());

        cursorReadout.update (meters, concertPitch(), rangeMin);
        repaintWhatChanged();
    }

    /** Brings the processor's frequencies to its tuning and copies them into the bars when they
        changed since this display copied them last; every display keeps its own count, so each
        one follows every retune. True if it copied them.
    */
    bool followFrequencies()
    {
        processor.followTuning();
        const auto generation = processor.frequenciesGeneration.load (std::memory_order_acquire);

        if (shownFrequencies.has_value() && *shownFrequencies == generation)
            return false;

        shownFrequencies = generation;

        for (int octave = 0; octave < OctaveCount; ++octave)
            for (int bin = 0; bin < BinsPerOctave; ++bin)
                meters[meterIndex (octave, bin)].setFrequency (processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed));

        return true;
    }

    /** Lays the bars edge to edge on whole pixels right of the dB labels, above the octave boxes
        and the frequency axis, and repaints everything: every pixel may have moved.
    */
    void resized() override
    {
        layOutBars (meters, static_cast<float> (getWidth()), static_cast<float> (getHeight()), dbLabelProportion, octaveLabelProportion, frequencyAxisHeight());
        readoutBox.place (getWidth(), getHeight());
        cursorReadout.place (getWidth(), getHeight());
        freezeBadge.place (static_cast<float> (getWidth()) * dbLabelProportion, getHeight());
        tiltLabel.place (static_cast<float> (getWidth()) * dbLabelProportion, meters.front().bounds.getBottom(), getHeight());
        spectrogram.place (barArea(), juce::Rectangle<int> (barArea().getX(), getHeight()), overlayTextHeight (getHeight()));
        repaintEverything();
    }

    /** The panel (background, octave boxes and dividers, grid, dB labels), then the bars over it
        and the peak lines, or the spectrogram in their place, then the readout and the labels,
        each only where it meets the clip. Message thread.
    */
    void paint (juce::Graphics& g) override
    {
        if (spectrogram.isShowing())
            paintSpectrogram (g);
        else
            paintBars (g);

        readoutBox.paint (g, getHeight());
        freezeBadge.paint (g, barLevels.isFrozen(), getHeight());
        tiltLabel.paint (g, getHeight());
        cursorReadout.paint (g);
    }

    /** Shows the levels from `lower` to `upper` dB, each bar keeping the level it showed. Ends
        given the wrong way round are taken in order, and ends that meet show the one grid step
        above them, so the span is never zero or negative. Message thread; allocates nothing.
    */
    void setRange (double lower, double upper)
    {
        if (upper < lower)
            std::swap (lower, upper);

        if (upper == lower)
            upper = lower + gridStepDb;

        if (lower == rangeMin && upper == rangeMax)
            return;

        previousRangeMin = rangeMin;
        previousRangeMax = rangeMax;
        rangeMin = lower;
        rangeMax = upper;
        inverseRangeSpan = 1.0 / (upper - lower);
        rescaleMeters();
        repaint();
    }

    /** Re-expresses every bar's value in the new range after the owner changed one end, so that a
        bar keeps the level it showed, and repaints the whole display: grid, labels and bars move.
        Message thread; allocates nothing.
    */
    void rescaleMeters()
    {
        barLevels.rescale (displayRange(), previousRangeMin, previousRangeMax);
        repaintEverything();
    }

    /** The other instances drawn over the bars, and the collisions shaded. */
    const InstanceOverlays& getInstanceOverlays() const noexcept
    {
        return instanceOverlays;
    }

    /** Where the tilt's label is drawn, in the display's coordinates. */
    juce::Rectangle<int> getTiltLabelArea() const noexcept
    {
        return tiltLabel.getArea();
    }

    /** The tooltip of the bar under the mouse: its bin's centre frequency. Message thread. */
    juce::String getTooltip() override
    {
        return tooltipAt (getMouseXYRelative());
    }

    /** The text for the bar whose column holds the point (in the display's coordinates), or in
        the spectrogram view for the bin whose rows hold it: its bin's centre frequency, e.g.
        "440 Hz", or with note names on, its note, its offset from that note and the frequency,
        e.g. "A4 +0 cents, 440 Hz"; empty where there is no bar.
    */
    juce::String tooltipAt (juce::Point<int> position) const
    {
        const auto withNoteNames = processor.isDisplayToggleOn (Toggle::noteNames);

        if (! spectrogram.isShowing())
            return barTooltipAt (meters, position, withNoteNames, concertPitch());

        // The spectrogram's bins run up its area: the row under the mouse names its bin.
        const auto k = spectrogram.binAt (position);
        return k < 0 ? juce::String() : binTooltip (meters[static_cast<size_t> (k)], withNoteNames, concertPitch());
    }

    /** The pointer over the display: the cursor readout follows it from the next tick on. */
    void mouseMove (const juce::MouseEvent& event) override { showCursorAt (event.getPosition()); }
    void mouseEnter (const juce::MouseEvent& event) override { showCursorAt (event.getPosition()); }
    void mouseDrag (const juce::MouseEvent& event) override { showCursorAt (event.getPosition()); }
    void mouseExit (const juce::MouseEvent&) override { showCursorAt (std::nullopt); }

    /** Where the cursor readout reads the bar, in the display's coordinates; none for no pointer
        over the display. Taken up at the next tick. No allocation.
    */
    void showCursorAt (std::optional<juce::Point<int>> position) noexcept
    {
        cursorReadout.pointAt (position);
    }

    /** The cursor readout's lines as the screen shows them, e.g. "A4 +0 cents, 440 Hz" and
        "Level -12.3 dB"; empty while it is off or no bar lies under the pointer.
    */
    juce::String getCursorText() const
    {
        return cursorReadout.getText();
    }

    /** Where the cursor readout's box is drawn, in the display's coordinates; empty without one. */
    juce::Rectangle<int> getCursorArea() const noexcept
    {
        return cursorReadout.getArea();
    }

    /** Right click: the menu of toggles. Any other click clears the peak holds and the traces. */
    void mouseDown (const juce::MouseEvent& event) override
    {
        if (event.mods.isPopupMenu())
        {
            createToggleMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition());
        }
        else
        {
            clearPeakHolds();
            resetTraces();
        }
    }

    /** The context menu: each toggle with a tick while it is on; choosing one turns it over. Then
        the tilts, the traces and the other instances.
    */
    juce::PopupMenu createToggleMenu()
    {
        auto menu = createDisplayToggleMenu (processor, *this);
        addTraceItems (menu, processor, *this, traces.canCapture(), [this] { captureReference(); });
        menu.addSubMenu ("Other instances", createOverlayMenu (processor, *this));
        return menu;
    }

    /** Clears the maximum trace and restarts an average taken since the last reset. Allocates
        nothing.
    */
    void resetTraces()
    {
        traces.reset();
    }

    /** Keeps the present average trace as the reference, in the processor, so that it outlives
        the display and is saved with the state; nothing while no average trace is on.
    */
    void captureReference()
    {
        traces.captureReference();
    }

    /** The rows of a trace's stroke over bar k as the screen shows it; empty without one. */
    juce::Rectangle<int> traceStrokeOf (Trace trace, size_t k) const
    {
        return traces.lineOf (trace).strokeOf (k, displayRange());
    }

    /** A trace's level at bar k as the display reads levels out (in dBFS while the levels are,
        untilted); none while the trace is off.
    */
    std::optional<double> traceLevelAt (Trace trace, size_t k) const noexcept
    {
        return traces.levelOf (trace, k, levelsInDbfs);
    }

    /** Drops every peak line to its bar; the lines rise again from there. While frozen the lines
        go and come back at the freeze's end. Allocates nothing.
    */
    void clearPeakHolds()
    {
        peakHolds.clear();
    }

    /** The readout's line as the screen shows it, e.g. "A4 +0.3 cents 440.08 Hz -12.4 dB"; empty
        while the readout is off, no note is named or the note lies below the range.
    */
    const juce::String& getReadoutLine() const noexcept
    {
        return readoutBox.getLine();
    }

    /** Where the readout is drawn, in the display's coordinates. */
    juce::Rectangle<int> getReadoutArea() const noexcept
    {
        return readoutBox.getArea();
    }

    /** The riser from meter k's peak line to that of the bar at its right, in the last column of
        k, so that neighbouring peaks read as one line across the bars; empty unless both have one.
    */
    juce::Rectangle<int> peakRiserOf (size_t k) const
    {
        return peakHolds.riserOf (k, displayRange());
    }

    /** The rows of meter k's peak line as the screen shows it; empty without one. */
    juce::Rectangle<int> peakLineOf (size_t k) const
    {
        return peakHolds.lineOf (k, displayRange());
    }

    AudioPluginAudioProcessor& processor;
    const juce::Colour backgroundColour { 0xff000000 };
    /** Meter k = BinsPerOctave x row + bin, row 0 the lowest octave (the processor's last). */
    std::array<MagnitudeMeter, meterCount> meters;

    /** The displayed range in dB, rangeMin below rangeMax. Whoever changes an end first stores the
        whole current range in the previous fields, keeps inverseRangeSpan = 1 / (rangeMax - rangeMin)
        and calls rescaleMeters, as setRange does.
    */
    double rangeMin = -50.0;
    double rangeMax = 0.0;
    double previousRangeMin = -50.0;
    double previousRangeMax = 0.0;
    double inverseRangeSpan = 1.0;

    /** Share of the height, at the bottom, that holds the octave boxes. */
    const float octaveLabelProportion = 0.08f;
    /** Share of the width, at the left, that holds the dB labels. */
    const float dbLabelProportion = 0.06f;
    /** Spacing of the grid lines and dB labels in dB. */
    const float gridStepDb = 5.0f;

private:
    void paintBars (juce::Graphics& g)
    {
        panel.paint (g, currentPanelKey(), panelPlacement());
        paintInColumnBands (g, meters, [this] (juce::Graphics& band, juce::Rectangle<int> area) { paintColumns (band, area); });
    }

    /** The bars, the other instances' lines, the peak lines and the traces that meet `area`:
        all of them lie in their bars' columns.
    */
    void paintColumns (juce::Graphics& g, juce::Rectangle<int> area)
    {
        // Tested against the area only: a fill finds the clip's rectangles it meets by itself,
        // so an exact test first would go through all of them twice for every bar.
        const auto [first, end] = TraceLine::barsMeeting (meters, area);

        for (auto k = first; k < end; ++k)
            if (area.intersects (meters[k].bounds))
                meters[k].paint (g);

        instanceOverlays.paint (g, area);
        peakHolds.paint (g, area, displayRange());
        traces.paint (g, area, displayRange());
    }

    /** The panel only around the spectrogram's columns and octave names, which cover it; the
        frequency axis's strip stays empty, as the columns run in time, not in frequency.
    */
    void paintSpectrogram (juce::Graphics& g)
    {
        const auto axisStrip = barArea().withY (barArea().getBottom()).withHeight (frequencyAxisHeight());

        {
            juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (spectrogram.getArea());
            g.excludeClipRegion (spectrogram.getLabelColumn());
            g.excludeClipRegion (axisStrip);

            if (! g.isClipEmpty())
                panel.paint (g, currentPanelKey(), panelPlacement());
        }

        g.setColour (backgroundColour);
        g.fillRect (axisStrip);
        spectrogram.paint (g);
    }

    PanelPlacement panelPlacement() const
    {
        return { barArea(), octaveBoxStrip(), meters[BinsPerOctave / 2].bounds.getCentreX() };
    }

    DisplayRange displayRange() const noexcept
    {
        return { rangeMin, rangeMax, inverseRangeSpan };
    }

    /** Takes up what the processor's toggles ask for: a freeze keeps the screen's levels and
        moves the live ones into their own array until it ends, when the screen shows them at
        once; peak hold and readout start afresh when turned on and vanish when turned off.
    */
    void followToggles()
    {
        const auto freeze = processor.isDisplayToggleOn (Toggle::freeze);

        if (freeze != barLevels.isFrozen())
        {
            barLevels.setFrozen (freeze);
            repaint (freezeBadge.getArea());
        }

        peakHolds.setHolding (processor.isDisplayToggleOn (Toggle::peakHold));

        // Held peaks were levels in the other reference; the panel's labels stay as they are.
        const auto dbfs = processor.isDisplayToggleOn (Toggle::levelsInDbfs);

        if (dbfs != levelsInDbfs)
        {
            peakHolds.clear();
            levelsInDbfs = dbfs;
        }

        readoutBox.setShowing (processor.isDisplayToggleOn (Toggle::pitchReadout));

        // The bars and the spectrogram cover the same pixels: either way, all of them change.
        if (const auto showSpectrogram = processor.isDisplayToggleOn (Toggle::spectrogram); showSpectrogram != spectrogram.isShowing())
        {
            spectrogram.setShowing (showSpectrogram);
            repaintEverything();
        }

        // The cursor readout reads the bar under the pointer: the spectrogram has none.
        cursorReadout.setShowing (processor.isDisplayToggleOn (Toggle::cursorReadout) && ! spectrogram.isShowing());

        // The axis takes its strip from the bars' height.
        if (const auto axis = processor.isDisplayToggleOn (Toggle::frequencyAxis); axis != frequencyAxisShown)
        {
            frequencyAxisShown = axis;
            resized();
        }

        if (tiltLabel.setSlope (processor.getDisplayTilt()))
            repaint (tiltLabel.getArea());
    }

    /** The concert pitch the bins are tuned to: the note A of the processor's octave 5 is A4. */
    double concertPitch() const noexcept
    {
        return processor.frequencies[5][noteABin].load (std::memory_order_relaxed);
    }

    /** What the panel shows now: size, range and the octaves' note-A frequencies, lowest octave
        first. Fills one key kept for it, so that it allocates nothing.
    */
    const PanelKey& currentPanelKey()
    {
        currentPanel.width = getWidth();
        currentPanel.height = getHeight();
        currentPanel.rangeMin = rangeMin;
        currentPanel.rangeMax = rangeMax;
        currentPanel.frequencyAxisHeight = frequencyAxisHeight();

        for (int i = 0; i < OctaveCount; ++i)
            currentPanel.noteAFrequencies[static_cast<size_t> (i)] = processor.frequencies[static_cast<size_t> (OctaveCount - 1 - i)][noteABin].load (std::memory_order_relaxed);

        return currentPanel;
    }

    /** The height of the frequency axis's strip under the bars; 0 while it is off. */
    int frequencyAxisHeight() const noexcept
    {
        return frequencyAxisShown ? FrequencyAxis::stripHeight (DisplayPanel::textHeightFor (getHeight())) : 0;
    }

    /** The bars' whole area. */
    juce::Rectangle<int> barArea() const
    {
        return meters.front().bounds.getUnion (meters.back().bounds);
    }

    /** The strip of octave boxes under the bars: all that new note-A frequencies change. */
    juce::Rectangle<int> octaveBoxStrip() const
    {
        return getLocalBounds().withTop (meters.front().bounds.getBottom());
    }

    /** Records the current panel, bar tops, peak lines and readout as what the screen shows once
        the pending repaints are drawn.
    */
    void rememberShownState()
    {
        shownPanel = currentPanelKey();
        repaintPlanner.remember (displayRange());
        readoutBox.rememberShown();
        cursorReadout.rememberShown();
    }

    void repaintEverything()
    {
        rememberShownState();
        repaint();
    }

    /** Repaints what differs from what the screen shows: everything after a new size or range
        (also when the fields were written without rescaleMeters), the octave boxes after new
        note-A frequencies, the readout after a new line, and the moved bars and peak lines.
        Allocates nothing.
    */
    void repaintWhatChanged()
    {
        const auto& panelNow = currentPanelKey();

        if (! panelNow.hasSameGrid (shownPanel))
        {
            repaintEverything();
            return;
        }

        if (panelNow.noteAFrequencies != shownPanel.noteAFrequencies)
        {
            shownPanel.noteAFrequencies = panelNow.noteAFrequencies;
            repaint (octaveBoxStrip());
        }

        readoutBox.repaintIfChanged (*this);
        cursorReadout.repaintIfChanged (*this);

        if (! spectrogram.isShowing())
            repaintPlanner.repaintMoved (*this, displayRange(), { tiltLabel.getShownArea(), cursorReadout.getArea() }, instanceOverlays.movedSpans());
        else if (! barLevels.isFrozen() && spectrogram.scroll())
            repaint (spectrogram.getArea());
    }

    static size_t meterIndex (int processorOctave, int bin)
    {
        return static_cast<size_t> (BinsPerOctave * (OctaveCount - 1 - processorOctave) + bin);
    }

    // The bars' levels, their peak lines, and what of them the screen shows.
    BarLevels barLevels { meters };
    PeakHolds peakHolds { meters };
    RepaintPlanner repaintPlanner { meters, peakHolds, InstanceOverlays::movedSpanCount (meterCount) };

    // Everything under the bars, and what it shows now and on screen.
    DisplayPanel panel { { octaveLabelProportion, dbLabelProportion, gridStepDb, BinsPerOctave, backgroundColour } };
    PanelKey currentPanel, shownPanel;

    // What is drawn over the bars.
    ReadoutBox readoutBox;
    FreezeBadge freezeBadge;
    TiltLabel tiltLabel;
    CursorBarLevels cursorBarLevels { meterCount };
    CursorReadout cursorReadout;

    // The view shown in place of the bars while it is on.
    SpectrogramView spectrogram { meterCount, BinsPerOctave, noteABin };

    // The dB each bar's level is tilted by.
    TiltOffsets tiltOffsets { meters };

    // The lines over the bars: average, maximum and reference.
    DisplayTraces traces { meters, processor.displayTraces, tickMilliseconds };

    // The traces' rows of the cursor readout, under the bar's own.
    const std::array<TraceLevelSource, 3> traceRows { TraceLevelSource { traces, Trace::average, levelsInDbfs, "Average" },
                                                      TraceLevelSource { traces, Trace::maximum, levelsInDbfs, "Maximum" },
                                                      TraceLevelSource { traces, Trace::reference, levelsInDbfs, "Reference" } };

    // Other instances' levels over the bars, and where they collide with this track's.
    InstanceOverlays instanceOverlays { meters, processor };

    // The reference of the levels as this display last took it up from the processor; the other
    // toggles are kept by the parts they turn on.
    bool levelsInDbfs = false;
    bool frequencyAxisShown = false;

    // The processor's count of frequency rewrites when the bars last took the frequencies up;
    // none before the first tick.
    std::optional<std::uint32_t> shownFrequencies;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudesComponent)
};
