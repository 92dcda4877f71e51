#pragma once

#include "processor/TraceSettings.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

/** What tessiview-render is asked to do, parsed and checked from its command line.

    The defaults are those of a fresh plug-in instance, so an option that is left out renders
    what the editor shows for an untouched parameter.
*/
struct RenderOptions
{
    enum class Picture
    {
        display,
        spectrogram
    };

    /** Parses the arguments after the program name; throws ToolError (badUsage) with a one-line
        message for anything it cannot accept. Values that depend on the file (--at) are checked
        later, against the file.
    */
    static RenderOptions parse (const juce::StringArray& arguments);

    /** Throws ToolError (badUsage) when --at, --freeze-at, --from or --to lies past the end of a
        file of fileSeconds, or the freeze comes after the moment shown.
    */
    void checkMoments (double fileSeconds) const;

    /** The usage text printed by --help. */
    static juce::String usage();

    juce::File input;
    juce::File output;
    Picture picture = Picture::display;
    bool helpRequested = false;
    bool estimateTuning = false;     // print the file's concert pitch instead of a picture
    bool profile = false;            // print the file's average spectrum as a table instead

    std::optional<double> atSeconds; // the moment shown; the end of the file when absent
    int channel = 0;                 // 0 left, 1 right, 2 mid, 3 side
    double tuning = 440.0;           // Hz, on the parameter's grid and within its limits
    double tuningAsked = 440.0;      // Hz, as given on the command line
    double rangeMin = -50.0;         // dB
    double rangeMax = 10.0;          // dB
    bool automaticRange = true;      // spectrogram: ignore rangeMin and rangeMax, follow the file
    std::optional<int> columns;      // spectrogram: the width in columns
    double fromSeconds = 0.0;        // spectrogram: the stretch shown
    std::optional<double> toSeconds;
    double smoothingUp = 0.7;
    double smoothingDown = 0.9;
    int width = 1100; // pixels
    int height = 600; // pixels
    int blockSize = 512; // samples per host block
    bool readout = false;    // editor picture: the pitch readout, its line also on standard output
    bool noteNames = false;  // editor picture: accepted; note names show in tooltips only
    bool peakHold = false;   // editor picture: the peak lines
    bool dbfs = false;       // editor picture: levels relative to a full-scale sine
    double tilt = 0.0;       // editor picture: the bars' tilt in dB per octave about 1 kHz
    TraceSettings::Average average = TraceSettings::Average::off; // editor picture: the average trace
    bool maximum = false;    // editor picture: the maximum trace
    bool frequencyAxis = false; // editor picture: Hz ticks under the bars
    std::optional<juce::Point<int>> cursor; // editor picture: the cursor readout for a pointer there, in the picture's pixels
    bool spectrogramView = false; // editor picture: the display's spectrogram in place of its bars
    std::optional<double> freezeAtSeconds; // editor picture: the display frozen from this moment
    juce::File referenceFile;        // editor picture: a table as --profile writes it, drawn as the reference
    std::optional<std::array<double, 480>> referenceLevels; // its levels, read by the program before it renders
    std::vector<juce::File> overlays;      // editor picture: further files, each drawn as a line over the bars
    bool collisions = false;               // editor picture: the bins shared with an overlay shaded and listed
};
