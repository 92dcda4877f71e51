#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A melody played by fluidsynth on Debian's General MIDI soundfont into a WAV file at 44.1 kHz,
    without chorus or reverb (they would move copies of each note around its pitch).

    The whole take is detuned through the pitch wheel (the default bend range of two semitones,
    14 bits), and a vibrato, when asked for, rides on the same wheel as a sine.
*/
struct GeneralMidiTake
{
    int program = 0;               // General MIDI program, 0 the grand piano
    std::vector<int> notes;        // MIDI notes, played one after another
    double noteSeconds = 0.8;      // each note's length; the next starts as it ends
    double vibratoCents = 0.0;     // the vibrato's depth either side of the note
    double vibratoHz = 5.5;

    /** Plays the take `cents` sharp (flat when negative) into folder/name.wav. Returns the
        file, or a file that does not exist if fluidsynth failed (its output in `failure`). */
    juce::File render (double cents, const juce::File& folder, const juce::String& name, juce::String& failure) const;

    /** The detuning in cents that the pitch wheel really applies for `cents`: the nearest of its steps. */
    static double wheelCents (double cents);

    /** The wheel position for a bend of `cents`. */
    static int wheelPosition (double cents);
};

/** One instrument of the General MIDI soundfont playing a melody across its range. */
struct NamedTake
{
    const char* name;
    GeneralMidiTake take;
};

/** Piano, nylon guitar, church organ, string ensemble, a solo violin with a vibrato of 25 cents
    either side at 5.5 Hz, and a choir singing "aah". */
std::vector<NamedTake> instrumentTakes();
