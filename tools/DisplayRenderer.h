#pragma once

#include "tools/AnalysisInput.h"
#include "tools/RenderOptions.h"

#include <juce_graphics/juce_graphics.h>

/** The editor window as a user sees it after playing a file up to a moment, as an image.

    Plays the file through the plug-in's own processor in host-sized blocks at its analysis rate,
    with the ten octave workers running as in a host, opens the editor with the requested
    settings, lets the workers analyse the final frames and the display's ticks settle its bars,
    then paints the editor into an image. With peak lines or traces the stretch before the moment
    that they show (where a peak still shows, what a timed average remembers, all of the file for
    the maximum and an average since the start) plays in real time, and so do the last 1.5 s with
    overlays; with a freeze the display settles at the moment of the
    freeze, then the file plays on to the moment shown.
*/
class DisplayRenderer
{
public:
    /** Renders the editor for options (channel, tuning, range, smoothing, size, block, --at, the
        display's toggles, --freeze-at, and the files of --overlay played alongside by instances
        of their own). Calls progress with the fraction of the audio fed (0 to 1); calls note
        with any remark the user should read (a setting the editor shows differently); calls
        readout with the pitch readout's line when it shows one, then with each line of the
        cursor readout's box when it shows one, then with each line of --collisions. Message
        thread; allocates.
    */
    static juce::Image render (AnalysisInput& input, const RenderOptions& options,
                               const std::function<void (double)>& progress,
                               const std::function<void (const juce::String&)>& note,
                               const std::function<void (const juce::String&)>& readout);

    /** The most display ticks run to settle the bars: 50 minutes of the display's 15 ms timer. */
    static constexpr int mostSettlingTicks = 200000;
};
