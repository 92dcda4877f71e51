#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

/** Where the bins stand across the bars: the bars' left edge and width, the bin count and the
    frequency of the lowest octave's note A, which sits at bin `noteABin`. The bins lie
    `binsPerOctave` to the octave, a bin's column centred on its frequency.
*/
struct BinGrid
{
    float barsLeft = 0.0f;
    float barWidth = 0.0f;
    int binCount = 0;
    int binsPerOctave = 0;
    int noteABin = 0;
    double lowestNoteA = 0.0;

    /** The x of a frequency on the grid; none for a frequency outside the bins' columns or for a
        grid without frequencies yet. No allocation.
    */
    std::optional<float> positionOf (double hz) const noexcept;
};

/** Hz ticks along the bottom of the bars (20 Hz to 20 kHz in steps of 1, 2 and 5), each at its
    place on the constant-Q grid for the present tuning, in a strip between the bars and the
    octave boxes. A tick outside the displayed bins is left out, and a label that would run into
    the one at its left is dropped, its tick kept. Drawn as part of the panel under the bars.
*/
class FrequencyAxis
{
public:
    static constexpr std::array<double, 10> tickFrequencies { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 };

    /** The strip's height in whole pixels for texts of `textHeight`. */
    static int stripHeight (float textHeight) noexcept;

    /** A tick's label: "20", "500", "1k", "20k". Allocates the string. */
    static juce::String labelOf (double hz);

    /** Draws the ticks and their labels into `strip` with the current font, white on the
        background. Message thread; allocates the label texts.
    */
    static void paint (juce::Graphics& g, juce::Rectangle<float> strip, const BinGrid& grid);
};
