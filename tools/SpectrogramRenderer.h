#pragma once

#include "tools/AudioFileInput.h"

#include <juce_graphics/juce_graphics.h>

/** A constant-Q spectrogram of a whole file, computed with the plug-in's engine.

    One column per hop (512 samples at the engine's base rate), 480 rows from the lowest bin
    (octave 9, bin 0) at the bottom to the highest at the top, coloured by level within a dB
    range; an octave axis labelled at each octave's A and a time axis in seconds. The engine is
    driven on the hop grid without threads, so one input always gives the same picture.
*/
class SpectrogramRenderer
{
public:
    /** The analysis settings, with the meanings and units of the plug-in's parameters. */
    struct Settings
    {
        int channel = 0;         // 0 left, 1 right, 2 mid, 3 side
        double tuning = 440.0;   // Hz
        double rangeMin = -50.0; // dB, shown darkest
        double rangeMax = 10.0;  // dB, shown brightest
    };

    /** Renders the file. Calls progress with the fraction done (0 to 1) after each column.
        Allocates; runs on the calling thread only.
    */
    static juce::Image render (AudioFileInput& input, const Settings& settings,
                               const std::function<void (double)>& progress);

    /** The colour of a level t from 0 (the lower end of the range) to 1 (the upper end): black,
        then the accent blue, then white, each channel rising with t.
    */
    static juce::Colour levelColour (double t);

    /** Layout of the picture, in pixels. Column c is at x = leftMargin + c. */
    static constexpr int rowCount = 480;
    static constexpr int leftMargin = 112;
    static constexpr int rightMargin = 24;
    static constexpr int topMargin = 12;
    static constexpr int bottomMargin = 36;

    /** The picture's y of row r, row 0 being the lowest bin. */
    static constexpr int rowToY (int row) { return topMargin + rowCount - 1 - row; }
};
