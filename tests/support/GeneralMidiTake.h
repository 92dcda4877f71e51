#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A melody played by fluidsynth on Debian's General MIDI soundfont into a WAV file at 44.1 kHz,
    without chorus or reverb (they would move copies of each note around its pitch), and copies of
    such a file detuned by a known amount.

    A vibrato, when asked for, rides on the pitch wheel as a sine (the default bend range of two
    semitones, 14 bits). fluidsynth plays each voice's pitch in whole cents, rounded down from a
    sum that holds the sample's own rate, so a detuning through the wheel is off by up to a cent
    from note to note: the copies are made from the file instead, as a tape played faster or
    slower, resampled back to the file's rate.
*/
struct GeneralMidiTake
{
    int program = 0;           // General MIDI program, 0 the grand piano
    std::vector<int> notes;    // MIDI notes, played one after another
    double noteSeconds = 0.8;  // each note's length; the next starts as it ends
    double vibratoCents = 0.0; // the vibrato's depth either side of the note
    double vibratoHz = 5.5;

    /** Plays the take into folder/name.wav. Returns the file, or a file that does not exist if
        fluidsynth failed (its output in `failure`). */
    juce::File render (const juce::File& folder, const juce::String& name, juce::String& failure) const;

    /** Writes `original` played `cents` sharp (flat when negative) into `copy`, at the original's
        rate; false if either file failed. */
    static bool detune (const juce::File& original, double cents, const juce::File& copy);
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
