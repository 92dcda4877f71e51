#pragma once

#include "display/MagnitudeMeter.h"
#include "display/PanelImage.h"
#include "display/PixelSnapping.h"
#include "display/TextHeight.h"
#include "processor/NotePosition.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

/** The live constant-Q display: 480 bars, one per bin, lowest octave at the left, on a black
    panel with a grid line every 5 dB, dB labels at the left, a box naming each octave's note A
    under it and a dashed divider after each octave.

    Every 15 ms it reads the processor's linear magnitudes, converts them to decibels, maps them
    into [rangeMin, rangeMax] and smooths each bar with its own rise and fall coefficients. It then
    repaints only what changed on screen: for each bar whose drawn top moved, the rows between the
    top it shows and the new one (neighbouring spans merged into a few rectangles, each of which is
    a blit of its own in the window); the whole panel after a new size or range; the octave boxes
    after new note-A frequencies; and nothing at all when no bar moved. The bars are plain data
    drawn by paint, and the display answers the tooltip for the bar under the mouse. The editor
    sets the range and the coefficients through the public fields. Everything here runs on the
    message thread.

    Its context menu turns on what it shows beyond the bars, each a toggle the processor keeps
    with its state: a readout of the strongest bin's pitch in the top-right corner, note names in
    the bars' tooltips, a peak line on each bar, and a freeze of bars, peaks and readout while
    the analysis runs on underneath. The peak lines and the readout repaint only where they move.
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
    static constexpr int maximumRectangles = 256;
    /** How long a peak line stays at the highest level its bar reached, then how fast it falls. */
    static constexpr double peakHoldMilliseconds = 2000.0;
    static constexpr double peakFallDecibelsPerSecond = 20.0;
    /** The height of a peak line in pixels. */
    static constexpr int peakLineThickness = 2;

    using Toggle = AudioPluginAudioProcessor::DisplayToggle;

    /** Gives the bars their colours and starts the 15 ms tick. */
    explicit MagnitudesComponent (AudioPluginAudioProcessor& processorToShow)
        : processor (processorToShow)
    {
        static_assert (BinsPerOctave == AudioPluginAudioProcessor::binsPerOctave
                       && OctaveCount == AudioPluginAudioProcessor::octaveCount);

        for (int k = 0; k < meterCount; ++k)
            meters[static_cast<size_t> (k)].colour = barColour (static_cast<float> (k) * (1.0f / static_cast<float> (meterCount)));

        shownPeaks.fill (noLevel);
        rememberShownState();

        // The panel fills every pixel opaquely, so nothing behind the display needs drawing.
        setOpaque (true);
        startTimer (15);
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
        processor rewrote them, peaks and readout, then a repaint of what changed on screen. While
        frozen the levels and peaks move on underneath and the screen keeps what it showed.
        Message thread; no allocation except when frequencies change (their tooltip texts) or the
        readout's text does; no lock.
    */
    void tick (double nowMilliseconds)
    {
        followToggles();

        for (int octave = 0; octave < OctaveCount; ++octave)
        {
            for (int bin = 0; bin < BinsPerOctave; ++bin)
            {
                const auto k = meterIndex (octave, bin);
                auto& value = liveValue (k);
                value = smoothed (value, meters[k], processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed));
            }
        }

        followFrequencies();

        if (holdingPeaks)
            followPeaks (nowMilliseconds);

        if (showingReadout && ! frozen)
            updateReadout();

        repaintWhatChanged();
    }

    /** Brings the processor's frequencies to its tuning and copies them into the bars when they
        changed since this display copied them last; every display keeps its own count, so each
        one follows every retune.
    */
    void followFrequencies()
    {
        processor.followTuning();
        const auto generation = processor.frequenciesGeneration.load (std::memory_order_acquire);

        if (shownFrequencies.has_value() && *shownFrequencies == generation)
            return;

        shownFrequencies = generation;

        for (int octave = 0; octave < OctaveCount; ++octave)
            for (int bin = 0; bin < BinsPerOctave; ++bin)
                meters[meterIndex (octave, bin)].setFrequency (processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed));
    }

    /** Lays the bars edge to edge on whole pixels right of the dB labels, above the octave boxes,
        and repaints everything: every pixel may have moved.
    */
    void resized() override
    {
        const auto width = static_cast<float> (getWidth());
        const auto height = static_cast<float> (getHeight());
        const auto left = width * dbLabelProportion;
        const auto barAreaWidth = std::max (0.0f, width - left);
        const auto barWidth = std::max (0.0f, barAreaWidth - (barAreaWidth - barAreaWidth / static_cast<float> (meterCount)));
        const auto barHeight = std::max (0.0f, height - height * octaveLabelProportion);

        auto x = left;

        for (auto& meter : meters)
        {
            meter.bounds = snapToPixels (x, 0.0f, barWidth, barHeight);
            x += barWidth;
        }

        placeReadout();
        placeFreezeBadge();
        repaintEverything();
    }

    /** Background, octave boxes and dividers, grid, dB labels, then the bars over them, the peak
        lines and the readout, each only where it meets the clip. Message thread. On a raster
        target the panel under the bars comes from an image at the target's pixel scale, redrawn
        only when the size, the scale, the range or an octave's note-A frequency changes (then it
        allocates and formats the label texts); drawn at whole pixels, it gives exactly the pixels
        of drawing the panel directly.
    */
    void paint (juce::Graphics& g) override
    {
        auto& context = g.getInternalContext();

        if (context.isVectorDevice())
        {
            paintPanel (g);
        }
        else
        {
            const auto scale = context.getPhysicalPixelScaleFactor();
            updatePanelImage (scale);
            paintPanelImage (g, scale);
        }

        // Tested against the clip's bounds only: a fill finds the clip's rectangles it meets by
        // itself, so an exact test first would go through all of them twice for every bar.
        const auto clipBounds = g.getClipBounds();

        for (const auto& meter : meters)
            if (clipBounds.intersects (meter.bounds))
                meter.paint (g);

        paintPeakLines (g, clipBounds);
        paintReadout (g);
        paintFreezeBadge (g);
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
        for (size_t k = 0; k < meters.size(); ++k)
        {
            meters[k].value = rescaled (meters[k].value);

            // While frozen the levels underneath keep their dB as well.
            if (frozen)
                liveValues[k] = rescaled (liveValues[k]);
        }

        repaintEverything();
    }

    /** The tooltip of the bar under the mouse: its bin's centre frequency. Message thread. */
    juce::String getTooltip() override
    {
        return tooltipAt (getMouseXYRelative());
    }

    /** The text for the bar whose column holds the point (in the display's coordinates): its
        bin's centre frequency, e.g. "440 Hz", or with note names on its note, its offset from
        that note and the frequency, e.g. "A4 +0 cents, 440 Hz"; empty where there is no bar
        (labels, octave boxes).
    */
    juce::String tooltipAt (juce::Point<int> position) const
    {
        const auto after = std::upper_bound (meters.begin(), meters.end(), position.x,
                                             [] (int x, const MagnitudeMeter& meter) { return x < meter.bounds.getRight(); });

        if (after == meters.end() || ! after->bounds.contains (position))
            return {};

        if (! processor.isDisplayToggleOn (Toggle::noteNames))
            return after->getTooltip();

        return formatBinNote (after->frequency, concertPitch()) + ", " + after->getTooltip();
    }

    /** Right click: the menu of toggles. Any other click clears the peak holds. */
    void mouseDown (const juce::MouseEvent& event) override
    {
        if (event.mods.isPopupMenu())
            createToggleMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition());
        else
            clearPeakHolds();
    }

    /** The context menu: each toggle with a tick while it is on; choosing one turns it over. */
    juce::PopupMenu createToggleMenu()
    {
        juce::PopupMenu menu;
        const std::pair<Toggle, const char*> items[] = {
            { Toggle::pitchReadout, "Pitch readout" },
            { Toggle::noteNames, "Note names" },
            { Toggle::peakHold, "Peak hold" },
            { Toggle::freeze, "Freeze" },
            { Toggle::levelsInDbfs, "Levels in dBFS" },
        };

        for (const auto& [toggle, text] : items)
        {
            juce::PopupMenu::Item item (text);
            item.setTicked (processor.isDisplayToggleOn (toggle));
            item.setAction ([safe = juce::Component::SafePointer<MagnitudesComponent> (this), toggle = toggle]
                            {
                                if (safe != nullptr)
                                    safe->processor.setDisplayToggle (toggle, ! safe->processor.isDisplayToggleOn (toggle));
                            });
            menu.addItem (std::move (item));
        }

        return menu;
    }

    /** Drops every peak line to its bar; the lines rise again from there. While frozen the lines
        go and come back at the freeze's end. Allocates nothing.
    */
    void clearPeakHolds()
    {
        peaks.fill ({});
        shownPeaks.fill (noLevel);
    }

    /** The readout's line as the screen shows it, e.g. "A4 +0.3 cents 440.08 Hz -12.4 dB"; empty
        while the readout is off or the strongest bin lies below the range.
    */
    const juce::String& getReadoutLine() const noexcept
    {
        return readoutLine;
    }

    /** Where the readout is drawn, in the display's coordinates. */
    juce::Rectangle<int> getReadoutArea() const noexcept
    {
        return readoutArea;
    }

    /** The riser from meter k's peak line to that of the bar at its right, in the last column of
        k, so that neighbouring peaks read as one line across the bars; empty unless both have one.
    */
    juce::Rectangle<int> peakRiserOf (size_t k) const
    {
        if (k + 1 >= meters.size())
            return {};

        const auto line = peakLineOf (k);
        const auto next = peakLineOf (k + 1);

        if (line.isEmpty() || next.isEmpty())
            return {};

        return juce::Rectangle<int>::leftTopRightBottom (line.getRight() - 1, std::min (line.getY(), next.getY()),
                                                          line.getRight(), std::max (line.getBottom(), next.getBottom()));
    }

    /** The rows of meter k's peak line as the screen shows it; empty without one. */
    juce::Rectangle<int> peakLineOf (size_t k) const
    {
        const auto level = shownPeaks[k];
        const auto& bounds = meters[k].bounds;

        if (! (level > rangeMin) || bounds.getHeight() < peakLineThickness)
            return {};

        const auto y = static_cast<double> (bounds.getY()) + (rangeMax - level) * inverseRangeSpan * bounds.getHeight();
        const auto top = juce::jlimit (bounds.getY(), bounds.getBottom() - peakLineThickness, juce::roundToInt (y) - peakLineThickness / 2);
        return bounds.withY (top).withHeight (peakLineThickness);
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
    static juce::Colour barColour (float hue)
    {
        return juce::Colour (hue, 0.98f, 0.725f, static_cast<juce::uint8> (255));
    }

    /** The level of no peak line: below any range. */
    static constexpr double noLevel = -std::numeric_limits<double>::infinity();

    /** The highest level a bar reached and when, in milliseconds of the tick's clock. */
    struct PeakHold
    {
        double level = noLevel;
        double since = 0.0;

        /** The line's level at `now`: held, then falling. */
        double levelAt (double now) const noexcept
        {
            const auto falling = std::max (0.0, now - since - peakHoldMilliseconds);
            return level - peakFallDecibelsPerSecond * falling / 1000.0;
        }
    };

    /** The readout's inputs, to the precision its text shows them. */
    struct ReadoutKey
    {
        juce::int64 hundredthsOfHertz = 0, tenthsOfCents = 0, tenthsOfDecibels = 0;
        bool shown = false;

        bool operator== (const ReadoutKey& other) const
        {
            return hundredthsOfHertz == other.hundredthsOfHertz && tenthsOfCents == other.tenthsOfCents
                   && tenthsOfDecibels == other.tenthsOfDecibels && shown == other.shown;
        }
    };

    /** Takes up what the processor's toggles ask for: a freeze keeps the screen's levels and
        moves the live ones into their own array until it ends, when the screen shows them at
        once; peak hold and readout start afresh when turned on and vanish when turned off.
    */
    void followToggles()
    {
        const auto freeze = processor.isDisplayToggleOn (Toggle::freeze);

        if (freeze != frozen)
        {
            for (size_t k = 0; k < meters.size(); ++k)
            {
                if (freeze)
                    liveValues[k] = meters[k].value;
                else
                    meters[k].value = liveValues[k];
            }

            frozen = freeze;
            repaint (freezeBadgeArea);
        }

        const auto hold = processor.isDisplayToggleOn (Toggle::peakHold);

        if (hold != holdingPeaks)
        {
            clearPeakHolds();
            holdingPeaks = hold;
        }

        // Held peaks were levels in the other reference; the panel's labels stay as they are.
        const auto dbfs = processor.isDisplayToggleOn (Toggle::levelsInDbfs);

        if (dbfs != levelsInDbfs)
        {
            clearPeakHolds();
            levelsInDbfs = dbfs;
        }

        const auto readout = processor.isDisplayToggleOn (Toggle::pitchReadout);

        if (readout != showingReadout)
        {
            readoutKey = {};
            readoutLine = {};
            showingReadout = readout;
        }
    }

    /** The level meter k stands at, live: under a freeze the screen's level is not it. */
    double& liveValue (size_t k) noexcept
    {
        return frozen ? liveValues[k] : meters[k].value;
    }

    /** The level in dB of a bar's value in the current range; an empty bar has none. */
    double levelOfValue (double value) const noexcept
    {
        return value > 0.0 ? rangeMin + (rangeMax - rangeMin) * value : noLevel;
    }

    /** A bar's value re-expressed in the current range, keeping its level in dB. */
    double rescaled (double value) const noexcept
    {
        const auto level = previousRangeMin + (previousRangeMax - previousRangeMin) * value;

        // A bar that stood at the old floor stays empty rather than showing the floor as a level.
        if (rangeMin < level && level < rangeMax && level > previousRangeMin)
            return 1.0 - (rangeMax - level) * inverseRangeSpan;

        return level >= rangeMax ? 1.0 : 0.0;
    }

    /** Raises each peak to its bar's live level, or lets it hold and fall; the screen takes the
        lines unless frozen. Allocates nothing.
    */
    void followPeaks (double now)
    {
        for (size_t k = 0; k < meters.size(); ++k)
        {
            auto& peak = peaks[k];
            const auto level = levelOfValue (liveValue (k));

            if (level >= peak.levelAt (now))
                peak = { level, now };

            if (! frozen)
                shownPeaks[k] = peak.levelAt (now);
        }
    }

    /** The concert pitch the bins are tuned to: the note A of the processor's octave 5 is A4. */
    double concertPitch() const noexcept
    {
        return processor.frequencies[5][noteABin].load (std::memory_order_relaxed);
    }

    /** The strongest bin's pitch and its bar's level, as text when they changed at the precision
        shown; nothing while that bin lies below the range. Allocates only for a new text.
    */
    void updateReadout()
    {
        const auto reading = processor.readStrongestPitch();
        ReadoutKey key;
        auto level = 0.0;
        const auto concert = concertPitch();

        if (reading.valid && levelOf (reading.magnitude) >= rangeMin && reading.frequency > 0.0)
        {
            level = rangeMin + (rangeMax - rangeMin) * meters[meterIndex (reading.octave, reading.bin)].value;
            const auto cents = NotePosition::of (reading.frequency, concert).cents;
            key = { std::llround (reading.frequency * 100.0), std::llround (cents * 10.0), std::llround (level * 10.0), true };
        }

        if (key == readoutKey)
            return;

        readoutKey = key;
        readoutLine = key.shown ? formatReadoutLine (reading.frequency, concert, level) : juce::String();
    }

    /** The readout's box in the top-right corner, wide enough for the longest line it shows. */
    void placeReadout()
    {
        const auto fontHeight = readoutFontHeight();
        const auto textWidth = juce::Font (fontHeight).getStringWidthFloat ("A#10 -50.0 cents 99999.99 Hz -100.0 dB");
        const auto margin = fontHeight * 0.5f;
        const auto boxWidth = textWidth + 2.0f * margin;
        readoutArea = snapToPixels (static_cast<float> (getWidth()) - margin - boxWidth, margin, boxWidth, fontHeight * 1.6f);
    }

    float readoutFontHeight() const
    {
        return legibleTextHeight (static_cast<float> (getHeight()) * 0.03f);
    }

    /** The freeze's badge in the top-left corner of the bars, as wide as its text. */
    void placeFreezeBadge()
    {
        const auto fontHeight = readoutFontHeight();
        const auto margin = fontHeight * 0.5f;
        const auto textWidth = juce::Font (fontHeight, juce::Font::bold).getStringWidthFloat (freezeBadgeText);
        freezeBadgeArea = snapToPixels (static_cast<float> (getWidth()) * dbLabelProportion + margin, margin, textWidth + 2.0f * margin, fontHeight * 1.6f);
    }

    /** While frozen, "Frozen" in the accent blue of the controls over the bars, so that a still
        display is not taken for a silent input.
    */
    void paintFreezeBadge (juce::Graphics& g) const
    {
        if (! frozen || ! g.clipRegionIntersects (freezeBadgeArea))
            return;

        g.setColour (juce::Colour (0xff046db9));
        g.fillRect (freezeBadgeArea);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (readoutFontHeight(), juce::Font::bold));
        g.drawText (freezeBadgeText, freezeBadgeArea, juce::Justification::centred, false);
    }

    /** Each shown peak line and its riser in its bar's colour, brighter, where they meet the
        clip.
    */
    void paintPeakLines (juce::Graphics& g, juce::Rectangle<int> clipBounds) const
    {
        if (! holdingPeaks)
            return;

        for (size_t k = 0; k < meters.size(); ++k)
        {
            const auto line = peakLineOf (k);

            if (! line.isEmpty() && clipBounds.intersects (peakMarkOf (k)))
            {
                g.setColour (meters[k].colour.brighter (0.6f));
                g.fillRect (line);
                g.fillRect (peakRiserOf (k));
            }
        }
    }

    /** Where meter k's peak line and riser are drawn. */
    juce::Rectangle<int> peakMarkOf (size_t k) const
    {
        const auto line = peakLineOf (k);
        const auto riser = peakRiserOf (k);
        return riser.isEmpty() ? line : line.getUnion (riser);
    }

    /** The readout's line on a dark box that lets the bars show through. */
    void paintReadout (juce::Graphics& g) const
    {
        if (readoutLine.isEmpty() || ! g.clipRegionIntersects (readoutArea))
            return;

        g.setColour (juce::Colour (0xc0000000));
        g.fillRect (readoutArea);
        g.setColour (juce::Colours::white);
        g.setFont (readoutFontHeight());
        g.drawText (readoutLine, readoutArea, juce::Justification::centred, false);
    }

    /** Everything under the bars: background, octave boxes and dividers, grid and dB labels. */
    void paintPanel (juce::Graphics& g) const
    {
        const auto width = static_cast<float> (getWidth());
        const auto height = static_cast<float> (getHeight());

        g.fillAll (backgroundColour);
        g.setFont (panelFontHeight());

        paintOctaveBoxes (g, width, height);
        paintGrid (g, width, height);
        paintDbLabels (g, width, height);
    }

    /** What the panel shows: size, range and the octaves' note-A frequencies. */
    struct PanelKey
    {
        int width = -1, height = -1;
        double rangeMin = 0.0, rangeMax = 0.0;
        std::array<double, OctaveCount> noteAFrequencies {};

        /** The same size and range: the same grid, labels and bar layout. */
        bool hasSameGrid (const PanelKey& other) const
        {
            return width == other.width && height == other.height && rangeMin == other.rangeMin && rangeMax == other.rangeMax;
        }

        bool operator== (const PanelKey& other) const
        {
            return hasSameGrid (other) && noteAFrequencies == other.noteAFrequencies;
        }
    };

    PanelKey currentPanelKey() const
    {
        PanelKey key { getWidth(), getHeight(), rangeMin, rangeMax, {} };

        for (int i = 0; i < OctaveCount; ++i)
            key.noteAFrequencies[static_cast<size_t> (i)] = processor.frequencies[static_cast<size_t> (OctaveCount - 1 - i)][noteABin].load (std::memory_order_relaxed);

        return key;
    }

    /** Redraws the panel image if the panel or the pixel scale changed since it was drawn: only
        the strip of octave boxes if nothing else did (a tuning being dragged), all of it else.
    */
    void updatePanelImage (float scale)
    {
        const auto key = currentPanelKey();
        const auto drawn = scale == panelScale && panelImage.getImage().isValid();

        if (drawn && key == panelKey)
            return;

        const auto onlyLabels = drawn && key.hasSameGrid (panelKey);
        panelKey = key;
        panelScale = scale;

        if (onlyLabels)
        {
            juce::Graphics panelGraphics (panelImage.getImage());
            panelGraphics.addTransform (juce::AffineTransform::scale (scale));
            panelGraphics.reduceClipRegion (octaveBoxStrip());
            paintPanel (panelGraphics);
            return;
        }

        const auto imageWidth = static_cast<int> (std::ceil (static_cast<float> (getWidth()) * scale));
        const auto imageHeight = static_cast<int> (std::ceil (static_cast<float> (getHeight()) * scale));
        auto& image = panelImage.imageOfSize (imageWidth, imageHeight);

        if (! image.isValid())
            return;

        {
            juce::Graphics panelGraphics (image);
            panelGraphics.addTransform (juce::AffineTransform::scale (scale));
            paintPanel (panelGraphics);
        }

        // Under the bars the panel is rows of background and grid lines, crossed by the octave
        // dividers; its pixels meet the physical ones exactly only at a whole-number scale.
        if (isWholeNumber (scale))
        {
            const auto barArea = meters.front().bounds.getUnion (meters.back().bounds);
            const auto& middleOfFirstOctave = meters[BinsPerOctave / 2].bounds;
            panelImage.findPlainRows ((barArea.toFloat() * scale).toNearestInt(), juce::roundToInt (static_cast<float> (middleOfFirstOctave.getCentreX()) * scale));
        }
    }

    /** The strip of octave boxes under the bars: all that new note-A frequencies change. */
    juce::Rectangle<int> octaveBoxStrip() const
    {
        return getLocalBounds().withTop (meters.front().bounds.getBottom());
    }

    static bool isWholeNumber (float scale) noexcept
    {
        return scale == std::round (scale);
    }

    /** Copies the part of the panel image under the clip, the rows under the bars as fills
        where the scale lets them be (see updatePanelImage).
    */
    void paintPanelImage (juce::Graphics& g, float scale) const
    {
        const auto clip = g.getClipBounds().getIntersection (getLocalBounds());
        panelImage.copy (g, scale, (clip.toFloat() * scale).getSmallestIntegerContainer());
    }

    /** The top edge of a bar as it shows on screen: tops beyond its column draw the same pixels
        as the column's edge.
    */
    static float shownTop (const MagnitudeMeter& meter) noexcept
    {
        const auto& bounds = meter.bounds;
        return juce::jlimit (static_cast<float> (bounds.getY()), static_cast<float> (bounds.getBottom()), meter.barTop());
    }

    /** Records the current panel, bar tops, peak lines and readout as what the screen shows once
        the pending repaints are drawn.
    */
    void rememberShownState()
    {
        shownPanel = currentPanelKey();

        for (size_t k = 0; k < meters.size(); ++k)
        {
            shownTops[k] = shownTop (meters[k]);
            shownLines[k] = peakMarkOf (k);
        }

        shownReadoutLine = readoutLine;
    }

    void repaintEverything()
    {
        rememberShownState();
        repaint();
    }

    /** Repaints what differs from what the screen shows: everything after a new size or range
        (also when the fields were written without rescaleMeters), the octave boxes after new
        note-A frequencies, and the moved bars. Allocates nothing.
    */
    void repaintWhatChanged()
    {
        const auto panel = currentPanelKey();

        if (! panel.hasSameGrid (shownPanel))
        {
            repaintEverything();
            return;
        }

        if (panel.noteAFrequencies != shownPanel.noteAFrequencies)
        {
            shownPanel.noteAFrequencies = panel.noteAFrequencies;
            repaint (octaveBoxStrip());
        }

        if (readoutLine != shownReadoutLine)
        {
            shownReadoutLine = readoutLine;
            repaint (readoutArea);
        }

        repaintMovedBars();
    }

    /** For each bar whose top moved, the rows between the top it shows and its new top; then for
        each peak line that moved, the rows of where it was and where it is.
    */
    void repaintMovedBars()
    {
        auto spanCount = 0;

        for (size_t k = 0; k < meters.size(); ++k)
        {
            const auto top = shownTop (meters[k]);
            const auto previousTop = shownTops[k];

            if (top == previousTop)
                continue;

            shownTops[k] = top;
            const auto& bounds = meters[k].bounds;
            const auto span = juce::Rectangle<int>::leftTopRightBottom (bounds.getX(), static_cast<int> (std::floor (std::min (top, previousTop))),
                                                                         bounds.getRight(), static_cast<int> (std::ceil (std::max (top, previousTop))));

            if (! span.isEmpty())
                movedSpans[static_cast<size_t> (spanCount++)] = span;
        }

        for (size_t k = 0; k < meters.size(); ++k)
        {
            const auto line = peakMarkOf (k);

            if (line == shownLines[k])
                continue;

            const auto span = line.isEmpty() ? shownLines[k] : shownLines[k].isEmpty() ? line : line.getUnion (shownLines[k]);
            shownLines[k] = line;
            movedSpans[static_cast<size_t> (spanCount++)] = span;
        }

        if (spanCount == 0)
            return;

        // Each rectangle costs a blit of its own in the window, worth about as much as painting
        // physicalPixelsPerRectangle pixels; if that still leaves too many, rectangles are made
        // dearer until few enough are left.
        const auto scale = static_cast<double> (juce::Component::getApproximateScaleFactorForComponent (this));
        auto rectangleCost = physicalPixelsPerRectangle / std::max (1.0, scale * scale);
        auto count = joinSpans (spanCount, rectangleCost);

        while (count > maximumRectangles)
        {
            rectangleCost *= 2.0;
            count = joinSpans (spanCount, rectangleCost);
        }

        for (size_t i = 0; i < static_cast<size_t> (count); ++i)
            repaint (joinedSpans[i]);
    }

    /** Joins runs of neighbouring moved spans, left to right, into joinedSpans: a span joins the
        run before it while the run's rectangle repaints at most rectangleCost pixels beyond its
        spans. Returns the number of rectangles. Allocates nothing.
    */
    int joinSpans (int spanCount, double rectangleCost)
    {
        const auto area = [] (juce::Rectangle<int> r) { return static_cast<double> (r.getWidth()) * static_cast<double> (r.getHeight()); };
        size_t last = 0;
        joinedSpans[0] = movedSpans[0];
        auto spansArea = area (movedSpans[0]);

        for (size_t i = 1; i < static_cast<size_t> (spanCount); ++i)
        {
            const auto& span = movedSpans[i];
            const auto joined = joinedSpans[last].getUnion (span);

            if (area (joined) - (spansArea + area (span)) <= rectangleCost)
            {
                joinedSpans[last] = joined;
                spansArea += area (span);
            }
            else
            {
                joinedSpans[++last] = span;
                spansArea = area (span);
            }
        }

        return static_cast<int> (last) + 1;
    }

    static size_t meterIndex (int processorOctave, int bin)
    {
        return static_cast<size_t> (BinsPerOctave * (OctaveCount - 1 - processorOctave) + bin);
    }

    /** One-pole step of a bar's value, with the meter's coefficients, towards the normalised level
        of a linear magnitude, -100 dB for 0, negative and NaN.
    */
    double smoothed (double value, const MagnitudeMeter& meter, double magnitude) const
    {
        const auto clamped = std::max (rangeMin, std::min (rangeMax, levelOf (magnitude)));
        const auto target = 1.0 - (rangeMax - clamped) * inverseRangeSpan;
        const auto coefficient = target > value ? meter.smoothingUp : meter.smoothingDown;
        return (1.0 - coefficient) * target + coefficient * value;
    }

    /** A linear magnitude's level in dB in the reference the toggle asks for. */
    double levelOf (double magnitude) const noexcept
    {
        return shownLevel (magnitude, levelsInDbfs);
    }

    /** Height of the line for a level in dB, from the top of the bar area. */
    float levelToY (float level, float barHeight) const
    {
        return static_cast<float> ((rangeMax - level) / (rangeMax - rangeMin) * barHeight);
    }

    void paintOctaveBoxes (juce::Graphics& g, float width, float height) const
    {
        const auto left = width * dbLabelProportion;
        const auto barAreaWidth = std::max (0.0f, width - left);
        const auto boxWidth = std::max (0.0f, barAreaWidth - 0.9f * barAreaWidth);
        const auto top = (1.0f - octaveLabelProportion) * height + height * 0.0033333334f;
        const juce::Rectangle<float> lowestBox (left, top, boxWidth, std::max (0.0f, height - top));
        const float dashes[] = { 4.0f, 4.0f };

        for (int i = 0; i < OctaveCount; ++i)
        {
            const auto box = lowestBox.translated (static_cast<float> (i) * boxWidth, 0.0f);
            const auto noteA = processor.frequencies[static_cast<size_t> (OctaveCount - 1 - i)][noteABin].load (std::memory_order_relaxed);

            g.setColour (juce::Colours::white);
            // The text keeps clear of the frame, whose inner edge lies 4.5 pixels inside the box.
            drawTextSquashedToFit (g, "A" + juce::String (i) + ": " + formatFrequency (noteA), box, boxWidth - 12.0f);

            // Framed in the colour of the octave's A bar; the frame is 3 pixels narrower than the box.
            g.setColour (barColour (static_cast<float> (BinsPerOctave * i + noteABin) / static_cast<float> (meterCount)));
            g.drawRect (juce::Rectangle<float> (box.getX() + 1.5f, box.getY(), std::max (0.0f, boxWidth - 3.0f), box.getHeight()), 6.0f);

            g.setColour (juce::Colours::white);
            g.drawDashedLine ({ box.getRight(), 0.0f, box.getRight(), height }, dashes, 2, 1.0f, 0);
        }
    }

    void paintGrid (juce::Graphics& g, float width, float height) const
    {
        const auto barHeight = height - height * octaveLabelProportion;
        const auto lineCount = static_cast<int> (std::ceil ((rangeMax - rangeMin) / gridStepDb));
        auto level = static_cast<float> (rangeMax);

        for (int line = 0; line < lineCount; ++line)
        {
            const auto y = levelToY (level, barHeight);
            g.setColour (juce::Colours::white);
            g.drawLine (width * dbLabelProportion, y, width, y, 1.0f);
            level -= gridStepDb;
        }
    }

    void paintDbLabels (juce::Graphics& g, float width, float height) const
    {
        const auto barHeight = height - height * octaveLabelProportion;
        const auto labelCount = static_cast<int> (std::floor ((rangeMax - rangeMin) / gridStepDb));
        const auto labelWidth = std::max (0.0f, width - (1.0f - dbLabelProportion) * width);
        const auto topLevel = static_cast<int> (rangeMax);
        const auto step = static_cast<int> (gridStepDb);
        auto level = static_cast<float> (rangeMax) - gridStepDb;

        // The top line's label hangs just below it, inside the panel.
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (topLevel) + " dB", juce::Rectangle<float> (0.0f, 0.0f, labelWidth, g.getCurrentFont().getHeight() * 1.25f),
                    juce::Justification::centred, true);

        for (int j = 1; j <= labelCount; ++j)
        {
            // Two grid steps tall, centred on the label's line.
            const auto above = levelToY (level + gridStepDb, barHeight);
            const auto below = levelToY (level - gridStepDb, barHeight);
            const auto top = std::min (above, below);

            g.setColour (juce::Colours::white);
            g.drawText (juce::String (topLevel - j * step) + " dB", juce::Rectangle<float> (0.0f, top, labelWidth, below - top),
                        juce::Justification::centred, true);
            level -= gridStepDb;
        }
    }

    /** The height of the panel's texts: 7/300 of the display's height, never below the legible
        minimum.
    */
    float panelFontHeight() const
    {
        return legibleTextHeight (static_cast<float> (getHeight()) * 0.023333333f);
    }

    /** The text centred in the box, squeezed sideways (to 70 % at most) where it is wider than
        the room it has, then cut with an ellipsis.
    */
    static void drawTextSquashedToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float room)
    {
        if (g.getCurrentFont().getStringWidthFloat (text) <= room)
            g.drawText (text, box, juce::Justification::centred, true);
        else
            g.drawFittedText (text, box.reduced (std::max (0.0f, box.getWidth() - room) / 2.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.7f);
    }

    /** What one more rectangle costs the window, as many physical pixels painted: a run of
        spans becomes one rectangle while that repaints at most this many pixels more. Measured
        with a busy spectrum, fewer pixels per rectangle pay off on the largest windows, whose
        pixels miss the caches, and more on small ones; this value is close to the best for both.
    */
    static constexpr double physicalPixelsPerRectangle = 2048.0;
    // The panel under the bars, what it was drawn for and at which pixel scale.
    PanelImage panelImage;
    PanelKey panelKey;
    float panelScale = 0.0f;

    // What the screen shows once the pending repaints are drawn: the panel, each bar's top and
    // peak line, and the readout.
    PanelKey shownPanel;
    std::array<float, meterCount> shownTops {};
    std::array<juce::Rectangle<int>, meterCount> shownLines;
    juce::String shownReadoutLine;

    // The toggles as this display last took them up from the processor.
    bool frozen = false, holdingPeaks = false, showingReadout = false, levelsInDbfs = false;

    // The processor's count of frequency rewrites when the bars last took the frequencies up;
    // none before the first tick.
    std::optional<std::uint32_t> shownFrequencies;

    // While frozen, the bars' live values; meters keep what the screen shows.
    std::array<double, meterCount> liveValues {};

    // Each bar's peak, live, and the level of the line the screen shows (noLevel for none).
    std::array<PeakHold, meterCount> peaks;
    std::array<double, meterCount> shownPeaks {};

    // The readout's text, its inputs and its box.
    juce::String readoutLine;
    ReadoutKey readoutKey;
    juce::Rectangle<int> readoutArea;

    // The freeze's badge and its text.
    static constexpr const char* freezeBadgeText = "Frozen";
    juce::Rectangle<int> freezeBadgeArea;

    // One tick's moved spans (bar tops left to right, then peak lines left to right) and the
    // rectangles they are joined into.
    std::array<juce::Rectangle<int>, 2 * meterCount> movedSpans;
    std::array<juce::Rectangle<int>, 2 * meterCount> joinedSpans;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudesComponent)
};
