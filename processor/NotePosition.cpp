#include "processor/NotePosition.h"

#include <cmath>

NotePosition NotePosition::of (double hz, double concertPitch)
{
    // Semitones above C0, counted so that the concert pitch is A4, 57 semitones above C0.
    const auto semitones = 57.0 + 12.0 * std::log2 (hz / concertPitch);
    const auto nearest = std::floor (semitones + 0.5);
    const auto note = static_cast<int> (nearest);
    const auto pitchClass = ((note % 12) + 12) % 12;

    return { pitchClass, (note - pitchClass) / 12, 100.0 * (semitones - nearest) };
}

juce::String NotePosition::name() const
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[juce::jlimit (0, 11, pitchClass)]) + juce::String (octave);
}

juce::String formatReadoutLine (double hz, double concertPitch, double levelDb)
{
    const auto position = NotePosition::of (hz, concertPitch);
    const auto sign = position.cents < 0.0 ? "-" : "+";

    return position.name() + " " + sign + juce::String (std::abs (position.cents), 1) + " cents " + juce::String (hz, 2) + " Hz "
           + juce::String (levelDb, 1) + " dB";
}
