#include "processor/NotePosition.h"

#include <cmath>

namespace
{
/** Semitones above C0, counted so that the concert pitch is A4, 57 semitones above C0. */
double semitonesAboveC0 (double hz, double concertPitch)
{
    return 57.0 + 12.0 * std::log2 (hz / concertPitch);
}

NotePosition positionOfNote (int note, double cents)
{
    const auto pitchClass = ((note % 12) + 12) % 12;
    return { pitchClass, (note - pitchClass) / 12, cents };
}

juce::String withSign (double value, int decimals)
{
    return (value < 0.0 ? "-" : "+") + juce::String (std::abs (value), decimals);
}
} // namespace

NotePosition NotePosition::of (double hz, double concertPitch)
{
    const auto semitones = semitonesAboveC0 (hz, concertPitch);
    const auto nearest = std::floor (semitones + 0.5);
    return positionOfNote (static_cast<int> (nearest), 100.0 * (semitones - nearest));
}

NotePosition NotePosition::nextNote() const
{
    return positionOfNote (12 * octave + pitchClass + 1, cents - 100.0);
}

juce::String NotePosition::name() const
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[juce::jlimit (0, 11, pitchClass)]) + juce::String (octave);
}

juce::String formatReadoutLine (double hz, double concertPitch, double levelDb)
{
    auto position = NotePosition::of (hz, concertPitch);

    // Rounded to a tenth, the deviation would read +50.0 from 49.95 up: that tone is the next
    // note's -50.0, as a tone exactly halfway is.
    if (std::round (position.cents * 10.0) >= 500.0)
        position = position.nextNote();

    return position.name() + " " + withSign (position.cents, 1) + " cents " + juce::String (hz, 2) + " Hz " + juce::String (levelDb, 1) + " dB";
}

juce::String formatBinNote (double hz, double concertPitch)
{
    // In whole cents above C0; the remainder after the note runs from -49 to +50.
    const auto cents = static_cast<int> (std::lround (100.0 * semitonesAboveC0 (hz, concertPitch)));
    const auto note = static_cast<int> (std::ceil ((cents - 50) / 100.0));
    const auto offset = cents - 100 * note;

    return positionOfNote (note, offset).name() + " " + withSign (offset, 0) + " cents";
}
