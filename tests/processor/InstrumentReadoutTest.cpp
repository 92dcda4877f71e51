#include "../support/GeneralMidiSynth.h"
#include "../support/HopReadout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>

// The pitch readout on real instruments: notes of the General MIDI programs of Debian's FluidR3
// sound font, rendered with libfluidsynth and read hop by hop as the display follows them.

namespace
{
constexpr double rate = 44100.0;

/** The MIDI key a frequency names at 440 Hz. */
int keyOf (double hz)
{
    return (int) std::lround (69.0 + 12.0 * std::log2 (hz / 440.0));
}

/** The deviation of a frequency from the key's pitch at 440 Hz, in cents. */
double centsFromKey (double hz, int key)
{
    return 1200.0 * std::log2 (hz / 440.0) - 100.0 * (key - 69);
}

/** The hop whose reading is taken `seconds` into the signal. */
size_t hopAt (double seconds)
{
    return (size_t) std::max (0.0, std::floor (seconds * rate / 512.0) - 1.0);
}

std::string nameOf (const PitchFollower::Reading& reading)
{
    return reading.shown ? "key " + std::to_string (keyOf (reading.frequency)) + " (" + std::to_string (reading.frequency) + " Hz)" : "nothing";
}

class InstrumentReadout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (synth.isLoaded()) << "the FluidR3 General MIDI sound font";
    }

    std::vector<PitchFollower::Reading> readNote (int program, int key, double seconds, int modulation = 0)
    {
        return HopReadout (rate, 440.0).read (synth.render (program, { { key, 0.0, seconds, 100 } }, seconds + 0.1, modulation));
    }

    static GeneralMidiSynth synth;
};

GeneralMidiSynth InstrumentReadout::synth (rate);
} // namespace

// The note played, not its loudest partial: a piano's lowest strings, whose fundamental and lowest
// partials are weak and whose partials 5 to 20 are stretched, a trumpet G3 whose 6th harmonic is louder than its
// fundamental, a piano C2 with a strong 5th, a clarinet with weak even harmonics (its B3 first
// shows its 5th harmonic, as the fundamental's frame fills), a bass E1 whose lowest harmonics
// still fill their long frames half a second in, a church organ whose low notes' fundamentals lie
// 12 dB and more under their 2nd harmonics and whose middle notes carry a rank a fifth above the
// octave (so that the series an octave below is whole but for its fundamental), across each
// instrument's range.
TEST_F (InstrumentReadout, NamesTheNotePlayedAcrossGeneralMidiInstruments)
{
    const struct Case
    {
        const char* instrument;
        int program;
        std::vector<int> keys;
    } cases[] = {
        { "piano", 0, { 21, 24, 27, 36, 45, 57, 69, 81, 90 } },  { "church organ", 19, { 42, 48, 57, 69, 72, 81 } }, { "clarinet", 71, { 50, 59, 62, 74, 86 } },
        { "trumpet", 56, { 55, 64, 76 } },           { "cello", 42, { 36, 48, 60 } },         { "violin", 40, { 55, 67, 79 } },
        { "nylon guitar", 24, { 40, 52, 64, 76 } },  { "fingered bass", 33, { 28, 31, 40, 52 } }, { "choir", 52, { 51, 60, 69 } },
    };

    for (const auto& c : cases)
    {
        for (const auto key : c.keys)
        {
            const auto readings = readNote (c.program, key, 1.2);

            for (const auto moment : { 0.5, 1.0 })
            {
                const auto& reading = readings[hopAt (moment)];
                EXPECT_TRUE (reading.shown && keyOf (reading.frequency) == key)
                    << c.instrument << " key " << key << " at " << moment << " s reads " << nameOf (reading);
            }
        }
    }
}

/** One frame's tables holding the given partials (Hz, linear magnitude) as the engine shows
    them: each a peak in its bin with its tone there, the bins beside it lower, reading its tone. */
struct PartialFrame
{
    explicit PartialFrame (const std::vector<std::pair<double, double>>& partials) : centres (HopReadout (rate, 440.0).centres)
    {
        const auto lowest = centres[HarmonicPitch::octaveCount - 1][0];

        for (const auto& [hz, magnitude] : partials)
        {
            const auto place = (int) std::lround (HarmonicPitch::binsPerOctave * std::log2 (hz / lowest));

            for (const auto& [offset, share] : { std::pair { -1, 0.3 }, std::pair { 1, 0.3 }, std::pair { 0, 1.0 } })
            {
                const auto i = place + offset;
                auto& level = levels[(size_t) (HarmonicPitch::octaveCount - 1 - i / HarmonicPitch::binsPerOctave)][(size_t) (i % HarmonicPitch::binsPerOctave)];
                auto& tone = tones[(size_t) (HarmonicPitch::octaveCount - 1 - i / HarmonicPitch::binsPerOctave)][(size_t) (i % HarmonicPitch::binsPerOctave)];

                if (share * magnitude > level)
                {
                    level = share * magnitude;
                    tone = hz;
                }
            }
        }
    }

    HarmonicPitch::Table levels {}, tones {}, centres {};
};

/** Partials `first` to `last` of a string at `key`, stretched by `inharmonicity` (f_n = n f0
    sqrt (1 + B n^2)), each at `magnitude`. */
std::vector<std::pair<double, double>> stretchedPartials (int key, double inharmonicity, int first, int last, double magnitude)
{
    std::vector<std::pair<double, double>> partials;
    const auto f0 = 440.0 * std::exp2 ((key - 69) / 12.0);

    for (int n = first; n <= last; ++n)
        partials.push_back ({ n * f0 * std::sqrt (1.0 + inharmonicity * n * n), magnitude });

    return partials;
}

// A low string's partials as they stand a fifth of a second after its onset, when only the short
// frames from 262 Hz up show them: each partial there has a harmonic series of its own among the
// others, and the note is the one whose partials they all are. A chord's or a single tone's
// partials between a note and its octave are no such comb.
TEST (HarmonicReadout, DenseCombOfPartialsIsNamedByItsFundamental)
{
    const auto tone = [] (int key, double magnitude)
    {
        std::vector<std::pair<double, double>> partials;

        for (int h = 1; h <= 6; ++h)
            partials.push_back ({ h * 440.0 * std::exp2 ((key - 69) / 12.0), magnitude / h });

        return partials;
    };
    const auto join = [] (std::vector<std::vector<std::pair<double, double>>> parts)
    {
        std::vector<std::pair<double, double>> all;

        for (const auto& part : parts)
            all.insert (all.end(), part.begin(), part.end());

        return all;
    };

    const struct Case
    {
        const char* frame;
        std::vector<std::pair<double, double>> partials;
        std::set<int> keys; // the keys it may name
    } cases[] = {
        { "A0, partials 10 to 30", stretchedPartials (21, 6.0e-5, 10, 30, 0.03), { 21 } },
        { "C1, partials 9 to 26", stretchedPartials (24, 1.0e-4, 9, 26, 0.03), { 24 } },
        { "D#1, partials 7 to 20, more stretched", stretchedPartials (27, 2.0e-4, 7, 20, 0.03), { 27 } },
        { "C4 E4 G4", join ({ tone (60, 0.1), tone (64, 0.1), tone (67, 0.1) }), { 60, 64, 67 } },
        { "A4 alone", tone (69, 0.1), { 69 } },
    };

    for (const auto& c : cases)
    {
        const PartialFrame frame (c.partials);
        const auto found = HarmonicPitch::findFundamental (frame.levels, frame.tones, frame.centres);
        ASSERT_TRUE (found.valid) << c.frame;
        EXPECT_TRUE (c.keys.count (keyOf (found.frequency)) == 1) << c.frame << " names key " << keyOf (found.frequency) << " (" << found.frequency << " Hz)";
        EXPECT_GE (found.harmonicShare, 0.6) << c.frame;
    }
}

// The frequency is the fundamental's, combined from the partials' own: exact for a harmonic tone
// whose 6th harmonic is its loudest, and for one without a fundamental at all, below 131 Hz or
// above, where a series whose fundamental's bins hold nothing is no fundamental of the series an
// octave above it, but is one where it is the most salient itself.
TEST (HarmonicReadout, ReadsTheFundamentalsFrequencyFromItsPartials)
{
    const struct Case
    {
        const char* tone;
        double hz;
        double amplitudes[8]; // of the harmonics 1 to 8
    } cases[] = {
        { "brassy G3", 196.3, { 0.03, 0.04, 0.05, 0.06, 0.07, 0.09, 0.05, 0.03 } },
        { "A2 without its fundamental", 110.0, { 0.0, 0.08, 0.08, 0.06, 0.05, 0.04, 0.0, 0.0 } },
        { "G3 without its fundamental, in the short frames", 196.0, { 0.0, 0.08, 0.08, 0.06, 0.05, 0.04, 0.0, 0.0 } },
        { "clarinet-like D4, odd harmonics", 293.0, { 0.1, 0.005, 0.05, 0.005, 0.03, 0.0, 0.02, 0.0 } },
    };

    for (const auto& c : cases)
    {
        std::vector<float> signal ((size_t) (2.0 * rate));

        for (size_t n = 0; n < signal.size(); ++n)
            for (int h = 1; h <= 8; ++h)
                signal[n] += (float) (c.amplitudes[h - 1] * std::sin (2.0 * 3.141592653589793 * h * c.hz * (double) n / rate + h));

        const auto readings = HopReadout (rate, 440.0).read (signal);
        const auto& reading = readings[hopAt (1.9)];
        ASSERT_TRUE (reading.shown) << c.tone;
        EXPECT_NEAR (1200.0 * std::log2 (reading.frequency / c.hz), 0.0, 0.05) << c.tone << " reads " << reading.frequency << " Hz";
        EXPECT_GT (reading.harmonicShare, 0.9) << c.tone;
    }
}

// A chord of harmonic tones is named by one of its notes, not by the root an octave or a twelfth
// below them that no one plays, whose harmonics the chord's notes are: that root leaves the
// chord's other partials unexplained.
TEST (HarmonicReadout, ChordOfHarmonicTonesIsNamedByOneOfItsNotes)
{
    const struct Case
    {
        const char* chord;
        std::vector<int> keys;
    } cases[] = {
        { "G major, G3 B3 D4", { 55, 59, 62 } },
        { "C major, C4 E4 G4", { 60, 64, 67 } },
        { "A minor, A3 C4 E4", { 57, 60, 64 } },
    };

    for (const auto& c : cases)
    {
        std::vector<float> signal ((size_t) (2.0 * rate));

        for (const auto key : c.keys)
        {
            const auto hz = 440.0 * std::exp2 ((key - 69) / 12.0);

            for (size_t n = 0; n < signal.size(); ++n)
                for (int h = 1; h <= 4; ++h)
                    signal[n] += (float) (0.05 / h * std::sin (2.0 * M_PI * h * hz * (double) n / rate + key + h));
        }

        const auto readings = HopReadout (rate, 440.0).read (signal);

        for (const auto moment : { 1.0, 1.9 })
        {
            const auto& reading = readings[hopAt (moment)];
            EXPECT_TRUE (reading.shown && std::count (c.keys.begin(), c.keys.end(), keyOf (reading.frequency)) == 1)
                << c.chord << " at " << moment << " s reads " << nameOf (reading);
        }
    }
}

// A low note shows first in its upper harmonics, whose octaves have short frames; it is named
// from them within half a second, and from then on the name is the note's and stays so as its
// fundamental's long frame fills (1.5 s for C2, 3 s for G1).
TEST_F (InstrumentReadout, LowNoteIsNamedFromItsHarmonicsAndKeepsItsName)
{
    const struct Case
    {
        const char* instrument;
        int program, key;
    } cases[] = { { "fingered bass", 33, 31 }, { "piano", 0, 36 }, { "cello", 42, 36 }, { "fingered bass", 33, 40 } };

    for (const auto& c : cases)
    {
        const auto readings = readNote (c.program, c.key, 2.0);
        size_t first = 0;

        while (first < readings.size() && ! readings[first].shown)
            ++first;

        ASSERT_LT (first, readings.size()) << c.instrument << " key " << c.key << " shows nothing";
        EXPECT_LT ((double) (first + 1) * 512.0 / rate, 0.5) << c.instrument << " key " << c.key;

        for (auto n = std::max (first, hopAt (0.5)); n < hopAt (2.0); ++n)
            ASSERT_EQ (keyOf (readings[n].frequency), c.key) << c.instrument << " key " << c.key << " at " << (double) (n + 1) * 512.0 / rate << " s";
    }
}

// In a line of short low notes the long frames of the low octaves still hold the note before
// when the next is 0.4 s old; the octaves above, which answer within tens of milliseconds, name
// the new one. In a tune of held notes, each starting as the one before ends, the note shown for
// a while gives way to the next, which rises from nothing, though the frames still hold the one
// before; read 0.2 s in, while the octave from 262 Hz still holds the note before as strongly as
// the new one, the brief octaves above it name the new note on most of a legato line (an organ's
// and a string ensemble's notes sound on through their release, so not on every one).
TEST_F (InstrumentReadout, EachNoteOfALineIsNamedWhileTheFramesHoldTheNoteBefore)
{
    const std::vector<int> tune { 60, 64, 62, 67, 65, 69, 67, 72, 71, 67, 64, 60 };
    const struct Case
    {
        const char* line;
        int program;
        std::vector<int> keys;
        double noteSeconds, readAfter;
        int leastNamed; // of the line's notes
    } cases[] = {
        { "fingered bass, semitones up from F#1", 33, { 30, 31, 32, 33, 34, 35 }, 0.5, 0.4, 6 },
        { "church organ, a tune from C4", 19, tune, 0.8, 0.4, 12 },
        { "string ensemble, a tune from C4", 48, tune, 0.8, 0.4, 12 },
        { "piano, a tune from C4, read early", 0, tune, 0.8, 0.2, 12 },
        { "violin, a tune from C4, read early", 40, tune, 0.8, 0.2, 11 },
        { "church organ, a tune from C4, read early", 19, tune, 0.8, 0.2, 8 },
        { "string ensemble, a tune from C4, read early", 48, tune, 0.8, 0.2, 8 },
    };

    for (const auto& c : cases)
    {
        std::vector<GeneralMidiSynth::Note> notes;

        for (size_t i = 0; i < c.keys.size(); ++i)
            notes.push_back ({ c.keys[i], c.noteSeconds * (double) i, c.noteSeconds, 100 });

        const auto readings = HopReadout (rate, 440.0).read (synth.render (c.program, notes, c.noteSeconds * (double) notes.size() + 0.1));
        auto named = 0;
        std::string misses;

        for (const auto& note : notes)
        {
            const auto& reading = readings[hopAt (note.start + c.readAfter)];
            const auto right = reading.shown && keyOf (reading.frequency) == note.key;
            named += right ? 1 : 0;

            if (! right)
                misses += " key " + std::to_string (note.key) + " reads " + nameOf (reading) + ";";
        }

        EXPECT_GE (named, c.leastNamed) << c.line << ", read " << c.readAfter << " s in:" << misses;
    }
}

// A low sine has nothing in the octaves above 262 Hz; noise there gathers no harmonic series
// that could pass for a note the long frames have not caught up with, so the sine keeps its name.
TEST (HarmonicReadout, LowSineInNoiseKeepsItsName)
{
    for (const auto hz : { 41.0, 55.0, 73.0, 98.0, 131.0, 185.0 })
    {
        std::mt19937 random (3);
        std::normal_distribution<double> noise (0.0, 0.035);
        std::vector<float> signal ((size_t) (3.0 * rate));

        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = (float) (0.5 * std::sin (2.0 * M_PI * hz * (double) i / rate) + noise (random));

        const auto readings = HopReadout (rate, 440.0).read (signal);

        for (auto n = hopAt (2.0); n < readings.size(); ++n)
            ASSERT_TRUE (readings[n].shown && keyOf (readings[n].frequency) == keyOf (hz))
                << hz << " Hz at " << (double) (n + 1) * 512.0 / rate << " s reads " << nameOf (readings[n]);
    }
}

// A held note keeps its name while it decays, a note with vibrato stays on its note with its
// cents following the vibrato, and a held chord is named by one of its notes all along: not by
// the root below, whose harmonics the chord's notes are, as the other notes fade, nor by each of
// its notes in turn as they swell.
TEST_F (InstrumentReadout, HeldSoundsStayOnOneNote)
{
    const struct Case
    {
        const char* sound;
        int program;
        std::vector<int> keys;
        int modulation;
        double minimumCentsSwing;
    } cases[] = {
        { "piano A4 decaying", 0, { 69 }, 0, 0.0 },
        { "violin E5 with vibrato", 40, { 76 }, 64, 5.0 },
        { "piano C major chord", 0, { 60, 64, 67 }, 0, 0.0 },
        { "string ensemble A minor chord", 48, { 57, 60, 64 }, 0, 0.0 },
    };

    for (const auto& c : cases)
    {
        std::vector<GeneralMidiSynth::Note> notes;

        for (const auto key : c.keys)
            notes.push_back ({ key, 0.0, 3.0, 90 });

        const auto readings = HopReadout (rate, 440.0).read (synth.render (c.program, notes, 3.1, c.modulation));
        const auto named = readings[hopAt (0.3)].shown ? keyOf (readings[hopAt (0.3)].frequency) : -1;
        EXPECT_TRUE (std::find (c.keys.begin(), c.keys.end(), named) != c.keys.end()) << c.sound << " reads " << nameOf (readings[hopAt (0.3)]);
        auto lowest = 100.0, highest = -100.0;

        for (auto n = hopAt (0.3); n < hopAt (2.9); ++n)
        {
            const auto key = keyOf (readings[n].frequency);
            ASSERT_TRUE (readings[n].shown && key == named)
                << c.sound << " at " << (double) (n + 1) * 512.0 / rate << " s reads " << nameOf (readings[n]);
            lowest = std::min (lowest, centsFromKey (readings[n].frequency, key));
            highest = std::max (highest, centsFromKey (readings[n].frequency, key));
        }

        EXPECT_GE (highest - lowest, c.minimumCentsSwing) << c.sound;
    }
}

// A chord whose notes swell in turn, as a string ensemble's do, may move its name from one of its
// notes to another, but names one of them, in its own octave, on every hop while it is held: not
// the octave of a note whose fundamental lies far under its 2nd harmonic.
TEST_F (InstrumentReadout, HeldChordNamesOneOfItsKeysOnEveryHop)
{
    const std::vector<int> keys { 57, 60, 64 }; // A minor on the string ensemble
    std::vector<GeneralMidiSynth::Note> notes;

    for (const auto key : keys)
        notes.push_back ({ key, 0.0, 3.0, 90 });

    const auto readings = HopReadout (rate, 440.0).read (synth.render (48, notes, 3.1));

    for (auto n = hopAt (0.3); n < hopAt (2.9); ++n)
    {
        const auto key = readings[n].shown ? keyOf (readings[n].frequency) : -1;
        ASSERT_TRUE (std::find (keys.begin(), keys.end(), key) != keys.end())
            << "at " << (double) (n + 1) * 512.0 / rate << " s reads " << nameOf (readings[n]);
    }
}

// Noise and drums gather no harmonic series: at most one frame in twenty shows a note.
TEST_F (InstrumentReadout, UnpitchedSoundShowsAlmostNothing)
{
    std::mt19937 random (5);
    std::normal_distribution<double> gaussian;
    std::vector<float> white ((size_t) (3.0 * rate)), brown ((size_t) (3.0 * rate));
    auto walk = 0.0;

    for (size_t n = 0; n < white.size(); ++n)
    {
        white[n] = (float) (0.1 * gaussian (random));
        walk = 0.999 * walk + 0.02 * gaussian (random);
        brown[n] = (float) (0.1 * walk);
    }

    const struct Case
    {
        const char* sound;
        std::vector<float> signal;
    } cases[] = {
        { "white noise", white },
        { "brown noise", brown },
        { "kick", synth.renderDrums ({ { 36, 0.0, 0.2, 110 } }, 1.5) },
        { "snare", synth.renderDrums ({ { 38, 0.0, 0.2, 110 } }, 1.5) },
        { "closed hi-hat", synth.renderDrums ({ { 42, 0.0, 0.2, 110 }, { 42, 0.25, 0.2, 110 }, { 42, 0.5, 0.2, 110 } }, 1.5) },
        { "crash cymbal", synth.renderDrums ({ { 49, 0.0, 0.2, 110 } }, 1.5) },
    };

    for (const auto& c : cases)
    {
        const auto readings = HopReadout (rate, 440.0).read (c.signal);
        auto shown = 0;

        for (const auto& reading : readings)
            shown += reading.shown ? 1 : 0;

        EXPECT_LE (shown, (int) readings.size() / 20) << c.sound << ": " << shown << " of " << readings.size() << " frames";
    }
}
