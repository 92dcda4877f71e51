#pragma once

#include "tools/AnalysisInput.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

/** A constant-Q spectrogram of a file or a stretch of it, computed with the plug-in's engine.

    480 rows from the lowest bin (octave 9, bin 0) at the bottom to the highest at the top,
    coloured by level within a dB range (spectrogramColour), with an octave axis labelled at each octave's A, a time
    axis in seconds and a colour scale in dB. Each hop (512 samples at the engine's base rate)
    shows every octave's frame centred on it; a column shows the loudest of the hops it covers.
    The engine is driven on the hop grid without threads, so one input always gives the same
    picture, and the analysis streams: memory depends on the width, not the file's length.
*/
class SpectrogramRenderer
{
public:
    /** The analysis settings, with the meanings and units of the plug-in's parameters. */
    struct Settings
    {
        int channel = 0;                  // 0 left, 1 right, 2 mid, 3 side
        double tuning = 440.0;            // Hz
        std::optional<double> rangeMin;   // dB, shown darkest; with rangeMax, or neither (automatic)
        std::optional<double> rangeMax;   // dB, shown brightest
        std::optional<int> width;         // columns; one per hop up to defaultWidth when absent
        double fromSeconds = 0.0;         // the stretch shown
        std::optional<double> toSeconds;  // the end of the file when absent
    };

    /** Renders the stretch. Calls progress with the fraction done (0 to 1), and note with any
        remark the user should read (an automatic range that cannot reach the loudest bin).
        Allocates; runs on the calling thread only.
    */
    static juce::Image render (AnalysisInput& input, const Settings& settings,
                               const std::function<void (double)>& progress,
                               const std::function<void (const juce::String&)>& note);

    /** The widest picture drawn by default, in columns; the most --width accepts is widest. */
    static constexpr int defaultWidth = 4096;
    static constexpr int widest = 16384;

    /** The automatic range: from this far below the loudest bin shown up to it, in dB. */
    static constexpr double automaticRangeSpan = 70.0;

    /** The highest top of the automatic range, in dB: the most --range accepts, so that a file of
        huge or infinite samples still gets a finite scale.
    */
    static constexpr double loudestAutomaticLevel = 40.0;

    /** Layout of the picture, in pixels. Column c is at x = leftMargin + c; the colour scale
        is scaleWidth wide, scaleGap right of the last column.
    */
    static constexpr int rowCount = 480;
    static constexpr int leftMargin = 112;
    static constexpr int scaleGap = 24;
    static constexpr int scaleWidth = 16;
    static constexpr int rightMargin = scaleGap + scaleWidth + 64;
    static constexpr int topMargin = 12;
    static constexpr int bottomMargin = 36;

    /** The picture's y of row r, row 0 being the lowest bin. */
    static constexpr int rowToY (int row) { return topMargin + rowCount - 1 - row; }
};
