#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A melody of one General MIDI instrument written to a WAV file at 44.1 kHz (GeneralMidiSynth
    plays it), and copies of such a file detuned by a known amount. The copies are made from the
    file, as a tape played faster or slower and resampled back to the file's rate: fluidsynth
    plays each voice's pitch in whole cents, rounded down from a sum that holds the sample's own
    rate, so a detuning through its pitch wheel would be off by up to a cent from note to note.
*/
struct GeneralMidiTake
{
    int program = 0;          // General MIDI program, 0 the grand piano
    std::vector<int> keys;    // MIDI keys, played one after another
    double noteSeconds = 0.8; // each note's length; the next starts as it ends
    int modulation = 0;       // the modulation wheel, 0 to 127: the sound font's vibrato

    /** Plays the take into folder/name.wav, followed by a second for the last note to fade.
        Returns the file, which does not exist if the synthesiser or the file failed. */
    juce::File render (const juce::File& folder, const juce::String& name) const;

    /** Writes `original` played `cents` sharp (flat when negative) into `copy`, at the original's
        rate; false if either file failed. */
    static bool detune (const juce::File& original, double cents, const juce::File& copy);
};

/** One instrument of the General MIDI sound font playing a melody across its range. */
struct NamedTake
{
    const char* name;
    GeneralMidiTake take;
};

/** Piano, nylon guitar, church organ, string ensemble, a solo violin with the sound font's
    vibrato and a choir singing "aah". */
std::vector<NamedTake> instrumentTakes();
