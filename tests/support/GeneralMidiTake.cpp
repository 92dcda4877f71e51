#include "GeneralMidiTake.h"

#include <cmath>

namespace
{
constexpr double bendRangeCents = 200.0;
constexpr double ticksPerSecond = 960.0; // 480 ticks a quarter note at the default 120 beats a minute
constexpr double wheelInterval = 0.005;  // seconds between the vibrato's wheel moves
const juce::String soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
} // namespace

int GeneralMidiTake::wheelPosition (double cents)
{
    return juce::jlimit (0, 16383, 8192 + juce::roundToInt (cents / bendRangeCents * 8192.0));
}

double GeneralMidiTake::wheelCents (double cents)
{
    return (wheelPosition (cents) - 8192) / 8192.0 * bendRangeCents;
}

juce::File GeneralMidiTake::render (double cents, const juce::File& folder, const juce::String& name, juce::String& failure) const
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::programChange (1, program), 0.0);
    track.addEvent (juce::MidiMessage::pitchWheel (1, wheelPosition (cents)), 0.0);
    const auto length = noteSeconds * (double) notes.size();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), ticksPerSecond * noteSeconds * (double) i);
        track.addEvent (juce::MidiMessage::noteOff (1, notes[i]), ticksPerSecond * noteSeconds * (double) (i + 1));
    }

    if (vibratoCents > 0.0)
        for (auto t = wheelInterval; t < length; t += wheelInterval)
        {
            const auto swing = vibratoCents * std::sin (juce::MathConstants<double>::twoPi * vibratoHz * t);
            track.addEvent (juce::MidiMessage::pitchWheel (1, wheelPosition (cents + swing)), ticksPerSecond * t);
        }

    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    const auto midiFile = folder.getChildFile (name + ".mid");
    const auto wav = folder.getChildFile (name + ".wav");
    midiFile.deleteFile();
    wav.deleteFile();

    {
        juce::FileOutputStream stream (midiFile);

        if (! stream.openedOk() || ! midi.writeTo (stream))
        {
            failure = "cannot write " + midiFile.getFullPathName();
            return wav;
        }
    }

    juce::ChildProcess process;
    const juce::StringArray command { "fluidsynth", "-ni", "-q", "-C0", "-R0", "-r", "44100", "-F", wav.getFullPathName(), soundfont,
                                      midiFile.getFullPathName() };

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        failure = "cannot start fluidsynth";
        return wav;
    }

    failure = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        wav.deleteFile();
    else
        failure.clear();

    return wav;
}

std::vector<NamedTake> instrumentTakes()
{
    return {
        { "piano", { 0, { 48, 52, 55, 60, 64, 67, 72, 76, 79, 84 }, 0.8 } },
        { "guitar", { 24, { 40, 45, 50, 55, 59, 64, 67, 71, 76 }, 0.8 } },
        { "organ", { 19, { 36, 43, 48, 55, 60, 67, 72, 79 }, 0.8 } },
        { "strings", { 48, { 55, 60, 64, 67, 72, 76, 79, 84 }, 1.0 } },
        { "violin", { 40, { 55, 62, 67, 69, 71, 74, 76, 79, 81 }, 1.0, 25.0, 5.5 } },
        { "choir", { 52, { 48, 52, 55, 57, 60, 64, 67, 72 }, 1.0 } },
    };
}
