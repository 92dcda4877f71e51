#pragma once

#include <memory>
#include <vector>

/** Notes of the General MIDI instruments of Debian's FluidR3 sound font, rendered with
    libfluidsynth into memory, without reverb or chorus (they would move copies of each note
    around its pitch), at a track's level in a mix. For the tests and benchmarks of the pitch readout on real instruments.
*/
class GeneralMidiSynth
{
public:
    /** One note: MIDI key, start and length in seconds, velocity. */
    struct Note
    {
        int key = 60;
        double start = 0.0, length = 1.0;
        int velocity = 100;
    };

    /** Loads the sound font at the rate; isLoaded tells whether that worked. */
    explicit GeneralMidiSynth (double sampleRate);
    ~GeneralMidiSynth();

    bool isLoaded() const noexcept;

    /** `seconds` of the notes played on the General MIDI program (0 to 127, 0 the grand
        piano), mono (the left channel), with the modulation wheel (0 to 127, the sound font's
        vibrato) where it is set. The channel starts silent. */
    std::vector<float> render (int program, const std::vector<Note>& notes, double seconds, int modulation = 0);

    /** The same on the drum kit (MIDI channel 10), where each key is a drum. */
    std::vector<float> renderDrums (const std::vector<Note>& notes, double seconds);

private:
    std::vector<float> renderOn (int channel, const std::vector<Note>& notes, double seconds);

    struct Fluid;
    std::unique_ptr<Fluid> fluid;
    double rate;
};
