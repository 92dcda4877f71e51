#pragma once

#include "display/LevelSmoothing.h"
#include "display/MagnitudeMeter.h"
#include "processor/HarmonicPitch.h"
#include "processor/NotePosition.h"
#include "processor/PitchFollower.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The pitch readout's text, tick by tick: the note that the PitchFollower names (the fundamental
    of the most salient harmonic series), its deviation and frequency, and the level of the bar of
    the fundamental's bin. That level is smoothed as the bar is, from the range's lower end up, but
    not clamped at its top, so it is the bar's level wherever the bar stands below the top and the
    tone's own level above it. Nothing shows while no note is named or the note's strongest partial lies below the range.

    Owned by the display, which calls it on the message thread; it allocates only for a new text.
*/
class PitchReadout
{
public:
    static constexpr int binCount = HarmonicPitch::binCount;

    /** Forgets the note and the levels: the readout starts afresh. */
    void reset()
    {
        follower.reset();
        levels.fill (-100.0);
        key = {};
        line = {};
    }

    /** One step of the level of meter k (0 the lowest bin) towards a level in dB as the bars show
        it, with the bar's rise and fall coefficients, from the range's lower end up as the bar
        rises from it. */
    void smoothLevel (size_t k, double shownDecibels, const MagnitudeMeter& meter, double rangeMin) noexcept
    {
        levels[k] = smoothedLevel (levels[k], shownDecibels, meter, rangeMin);
    }

    /** Takes the frame the bars were just smoothed towards (`magnitudes`, with the processor's
        `tones` and `centres`) and sets the text, for the concert pitch, the range's lower end and
        the bars' reference (dBFS or the engine's own scale). */
    void update (const HarmonicPitch::Table& magnitudes, const HarmonicPitch::Table& tones, const HarmonicPitch::Table& centres,
                 double concertPitch, double rangeMin, bool relativeToFullScale)
    {
        const auto reading = follower.next (magnitudes, tones, centres);
        Key next;
        auto level = 0.0;

        if (reading.shown && shownLevel (reading.strongestPartial, relativeToFullScale) >= rangeMin && reading.frequency > 0.0)
        {
            level = levels[meterOf (reading.octave, reading.bin)];
            const auto cents = NotePosition::of (reading.frequency, concertPitch).cents;
            next = { std::llround (reading.frequency * 100.0), std::llround (cents * 10.0), std::llround (level * 10.0), true };
        }

        if (next == key)
            return;

        key = next;
        line = key.shown ? formatReadoutLine (reading.frequency, concertPitch, level) : juce::String();
    }

    /** The text, e.g. "A4 +0.3 cents 440.08 Hz -12.4 dB"; empty while nothing shows. */
    const juce::String& getLine() const noexcept { return line; }

    /** The level in dB of meter k as the readout shows it. */
    double levelOf (size_t k) const noexcept { return levels[k]; }

    /** Meter k of a processor octave (0 the highest) and bin: the lowest octave is meter 0 up. */
    static size_t meterOf (int octave, int bin) noexcept
    {
        return static_cast<size_t> (HarmonicPitch::binsPerOctave * (HarmonicPitch::octaveCount - 1 - octave) + bin);
    }

private:
    /** The text's inputs, to the precision it shows them. */
    struct Key
    {
        juce::int64 hundredthsOfHertz = 0, tenthsOfCents = 0, tenthsOfDecibels = 0;
        bool shown = false;

        bool operator== (const Key& other) const
        {
            return hundredthsOfHertz == other.hundredthsOfHertz && tenthsOfCents == other.tenthsOfCents
                   && tenthsOfDecibels == other.tenthsOfDecibels && shown == other.shown;
        }
    };

    PitchFollower follower;
    /** Each meter's smoothed level in dB, unclamped, floor -100. */
    std::array<double, binCount> levels = filledLevels();
    Key key;
    juce::String line;

    static std::array<double, binCount> filledLevels()
    {
        std::array<double, binCount> filled;
        filled.fill (-100.0);
        return filled;
    }
};
