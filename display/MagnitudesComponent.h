#pragma once

#include "display/MagnitudeMeter.h"
#include "display/PixelSnapping.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>

/** The live constant-Q display: one MagnitudeMeter bar per bin, lowest octave at the left, on a
    black panel with a grid line every 5 dB, dB labels at the left, a box naming each octave's
    note A under it and a dashed divider after each octave.

    Every 15 ms it reads the processor's linear magnitudes, converts them to decibels, maps them
    into [rangeMin, rangeMax] and smooths each bar with its own rise and fall coefficients. The
    editor sets the range and the coefficients through the public fields. Everything here runs on
    the message thread.
*/
template <int BinsPerOctave, int OctaveCount>
class MagnitudesComponent : public juce::Component,
                            public juce::Timer
{
public:
    static constexpr int meterCount = BinsPerOctave * OctaveCount;
    /** The bin of an octave that is its note A; bin 0 is its C. */
    static constexpr int noteABin = BinsPerOctave * 3 / 4;

    /** Makes the meters visible children with their colours and starts the 15 ms tick. */
    explicit MagnitudesComponent (AudioPluginAudioProcessor& processorToShow)
        : processor (processorToShow)
    {
        static_assert (BinsPerOctave == AudioPluginAudioProcessor::binsPerOctave
                       && OctaveCount == AudioPluginAudioProcessor::octaveCount);

        for (int k = 0; k < meterCount; ++k)
        {
            addAndMakeVisible (meters[static_cast<size_t> (k)]);
            meters[static_cast<size_t> (k)].colour = barColour (static_cast<float> (k) * (1.0f / static_cast<float> (meterCount)));
        }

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

    /** One display frame: levels from the processor's magnitudes, new frequencies if the processor
        flagged them, then a repaint. Message thread; no allocation except when frequencies change
        (their tooltip texts); no lock.
    */
    void timerCallback() override
    {
        for (int octave = 0; octave < OctaveCount; ++octave)
            for (int bin = 0; bin < BinsPerOctave; ++bin)
                smoothTowards (meterFor (octave, bin), processor.magnitudes[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed));

        // Taken before the copy: a rewrite that lands during it raises the flag for the next tick.
        if (processor.frequenciesChanged.exchange (false))
            for (int octave = 0; octave < OctaveCount; ++octave)
                for (int bin = 0; bin < BinsPerOctave; ++bin)
                    meterFor (octave, bin).setFrequency (processor.frequencies[static_cast<size_t> (octave)][static_cast<size_t> (bin)].load (std::memory_order_relaxed));

        repaint();
    }

    /** Lays the bars edge to edge on whole pixels right of the dB labels, above the octave boxes. */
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
            meter.setBounds (snapToPixels (x, 0.0f, barWidth, barHeight));
            x += barWidth;
        }
    }

    /** Background, octave boxes and dividers, grid, dB labels, then the bars over them.
        Message thread. On a raster target at scale 1 the panel under the bars comes from an image
        that is redrawn only when the size, the range or an octave's note-A frequency changes
        (then it allocates and formats the label texts); drawn at whole pixels, it gives exactly
        the pixels of drawing the panel directly.
    */
    void paint (juce::Graphics& g) override
    {
        auto& context = g.getInternalContext();

        if (! context.isVectorDevice() && context.getPhysicalPixelScaleFactor() == 1.0f)
        {
            updatePanelImage();
            g.drawImageAt (panelImage, 0, 0);
        }
        else
        {
            paintPanel (g);
        }

        for (auto& meter : meters)
            meter.paint (g);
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
        bar keeps the level it showed. Message thread; allocates nothing.
    */
    void rescaleMeters()
    {
        for (auto& meter : meters)
        {
            const auto level = previousRangeMin + (previousRangeMax - previousRangeMin) * meter.value;

            // A bar that stood at the old floor stays empty rather than showing the floor as a level.
            if (rangeMin < level && level < rangeMax && level > previousRangeMin)
                meter.value = 1.0 - (rangeMax - level) * inverseRangeSpan;
            else
                meter.value = level >= rangeMax ? 1.0 : 0.0;
        }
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

    /** Everything under the bars: background, octave boxes and dividers, grid and dB labels. */
    void paintPanel (juce::Graphics& g) const
    {
        const auto width = static_cast<float> (getWidth());
        const auto height = static_cast<float> (getHeight());

        g.fillAll (backgroundColour);
        g.setFont (height * 0.023333333f);

        paintOctaveBoxes (g, width, height);
        paintGrid (g, width, height);
        paintDbLabels (g, width, height);
    }

    /** The panel as drawn for what it shows now: size, range and the octaves' note-A frequencies. */
    struct PanelKey
    {
        int width = -1, height = -1;
        double rangeMin = 0.0, rangeMax = 0.0;
        std::array<double, OctaveCount> noteAFrequencies {};

        bool operator== (const PanelKey& other) const
        {
            return width == other.width && height == other.height && rangeMin == other.rangeMin && rangeMax == other.rangeMax
                   && noteAFrequencies == other.noteAFrequencies;
        }
    };

    PanelKey currentPanelKey() const
    {
        PanelKey key { getWidth(), getHeight(), rangeMin, rangeMax, {} };

        for (int i = 0; i < OctaveCount; ++i)
            key.noteAFrequencies[static_cast<size_t> (i)] = processor.frequencies[static_cast<size_t> (OctaveCount - 1 - i)][noteABin].load (std::memory_order_relaxed);

        return key;
    }

    void updatePanelImage()
    {
        const auto key = currentPanelKey();

        if (key == panelKey && panelImage.isValid())
            return;

        panelKey = key;

        if (getWidth() <= 0 || getHeight() <= 0)
        {
            panelImage = {};
            return;
        }

        if (panelImage.getWidth() != getWidth() || panelImage.getHeight() != getHeight())
            panelImage = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false, juce::SoftwareImageType());

        juce::Graphics panelGraphics (panelImage);
        paintPanel (panelGraphics);
    }

    MagnitudeMeter& meterFor (int processorOctave, int bin)
    {
        return meters[static_cast<size_t> (BinsPerOctave * (OctaveCount - 1 - processorOctave) + bin)];
    }

    /** One-pole step towards the normalised level of a linear magnitude, -100 dB for 0, negative and NaN. */
    void smoothTowards (MagnitudeMeter& meter, double magnitude) const
    {
        const auto clamped = std::max (rangeMin, std::min (rangeMax, levelInDecibels (magnitude)));
        const auto target = 1.0 - (rangeMax - clamped) * inverseRangeSpan;
        const auto coefficient = target > meter.value ? meter.smoothingUp : meter.smoothingDown;
        meter.value = (1.0 - coefficient) * target + coefficient * meter.value;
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
            g.drawText ("A" + juce::String (i) + ": " + formatFrequency (noteA), box, juce::Justification::centred, true);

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

    // The panel under the bars, and what it was drawn for.
    juce::Image panelImage;
    PanelKey panelKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MagnitudesComponent)
};
