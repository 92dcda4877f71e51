#pragma once

#include "display/MagnitudeMeter.h"
#include "display/PitchReadout.h"
#include "processor/HarmonicPitch.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The pitch readout's box in the top-right corner of the display: the line its PitchReadout
    gives (the named note, its deviation, frequency and level) on a dark box that lets the bars
    show through. It takes each tick's magnitudes as the bars read them, follows the note on every
    tick, frozen or not, and keeps the line the screen shows while the display is frozen.

    Owned by the display; message thread. Allocates only for a new line.
*/
class ReadoutBox
{
public:
    /** Turns the readout on or off; either way it starts afresh, with no line. */
    void setShowing (bool shouldShow);
    bool isShowing() const noexcept { return showing; }

    /** Takes this tick's magnitude of a processor octave's bin, which meter k shows, and its
        level in dB as the bars show it. No allocation.
    */
    void takeBin (int octave, int bin, size_t k, double magnitude, double shownDecibels, const MagnitudeMeter& meter, double rangeMin) noexcept
    {
        frame[static_cast<size_t> (octave)][static_cast<size_t> (bin)] = magnitude;
        pitchReadout.smoothLevel (k, shownDecibels, meter, rangeMin);
    }

    /** Follows the note in the frame taken this tick, with the processor's tones and centre
        frequencies; the line shown changes only while not `frozen`.
    */
    void update (const AudioPluginAudioProcessor& processor, double concertPitch, double rangeMin, bool relativeToFullScale, bool frozen);

    /** Places the box, wide enough for the longest line it shows, for a display of this size. */
    void place (int displayWidth, int displayHeight);

    /** The line as the screen shows it; empty while off, no note is named or the note lies
        below the range.
    */
    const juce::String& getLine() const noexcept { return line; }

    /** Where the box is drawn, in the display's coordinates. */
    juce::Rectangle<int> getArea() const noexcept { return area; }

    /** Takes the present line as the one the screen shows once the pending repaints are drawn. */
    void rememberShown() { shownLine = line; }

    /** Asks `display` to repaint the box if its line changed since it was shown. No allocation. */
    void repaintIfChanged (juce::Component& display);

    /** Draws the box where it meets the clip, while it has a line. */
    void paint (juce::Graphics& g, int displayHeight) const;

private:
    PitchReadout pitchReadout;
    // The frame the readout reads and the processor's tones and centres it reads them with.
    HarmonicPitch::Table frame {}, tones {}, centres {};
    juce::String line, shownLine;
    juce::Rectangle<int> area;
    bool showing = false;
};
