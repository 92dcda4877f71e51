#include "GeneralMidiTake.h"

#include "tools/TestSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <soxr.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double bendRangeCents = 200.0;
constexpr double ticksPerSecond = 960.0; // 480 ticks a quarter note at the default 120 beats a minute
constexpr double wheelInterval = 0.005;  // seconds between the vibrato's wheel moves
const juce::String soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

int wheelPosition (double cents)
{
    return juce::jlimit (0, 16383, 8192 + juce::roundToInt (cents / bendRangeCents * 8192.0));
}
} // namespace

juce::File GeneralMidiTake::render (const juce::File& folder, const juce::String& name, juce::String& failure) const
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::programChange (1, program), 0.0);
    const auto length = noteSeconds * (double) notes.size();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) 100), ticksPerSecond * noteSeconds * (double) i);
        track.addEvent (juce::MidiMessage::noteOff (1, notes[i]), ticksPerSecond * noteSeconds * (double) (i + 1));
    }

    if (vibratoCents > 0.0)
        for (auto t = 0.0; t < length; t += wheelInterval)
        {
            const auto swing = vibratoCents * std::sin (juce::MathConstants<double>::twoPi * vibratoHz * t);
            track.addEvent (juce::MidiMessage::pitchWheel (1, wheelPosition (swing)), ticksPerSecond * t);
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

bool GeneralMidiTake::detune (const juce::File& original, double cents, const juce::File& copy)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (original.createInputStream().release(), true));

    if (reader == nullptr || reader->numChannels != 2)
        return false;

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> planar (2, length);
    reader->read (&planar, 0, length, 0, true, true);

    // Played faster by the ratio, the samples come at ratio x rate: resampled back to the rate.
    const auto rate = reader->sampleRate;
    const auto ratio = std::exp2 (cents / 1200.0);
    const auto outputLength = (size_t) std::ceil (length / ratio) + 64;
    std::vector<float> interleaved ((size_t) length * 2), resampled (outputLength * 2);

    for (int i = 0; i < length; ++i)
        for (int channel = 0; channel < 2; ++channel)
            interleaved[(size_t) (2 * i + channel)] = planar.getSample (channel, i);

    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    size_t written = 0;

    if (soxr_oneshot (rate * ratio, rate, 2, interleaved.data(), (size_t) length, nullptr, resampled.data(), outputLength, &written,
                      nullptr, &quality, nullptr)
        != nullptr)
        return false;

    juce::AudioBuffer<float> detuned (2, (int) written);

    for (size_t i = 0; i < written; ++i)
        for (int channel = 0; channel < 2; ++channel)
            detuned.setSample (channel, (int) i, resampled[2 * i + (size_t) channel]);

    return TestSignal::write (detuned, rate, TestSignal::Format::wav, copy);
}

std::vector<NamedTake> instrumentTakes()
{
    // Up through the range and down again by other steps, so that no note is played twice in a row.
    return {
        { "piano", { 0, { 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 81, 77, 74, 71, 69, 65, 62, 59, 57, 53 }, 0.6 } },
        { "guitar", { 24, { 40, 45, 50, 55, 59, 64, 67, 71, 76, 74, 69, 65, 62, 57, 53, 48, 43 }, 0.6 } },
        { "organ", { 19, { 36, 43, 48, 55, 60, 67, 72, 79, 77, 74, 69, 65, 62, 57, 53, 50, 45, 41 }, 0.6 } },
        { "strings", { 48, { 55, 60, 64, 67, 72, 76, 79, 84, 81, 77, 74, 71, 69, 65, 62, 59, 57 }, 0.8 } },
        { "violin", { 40, { 55, 62, 67, 69, 71, 74, 76, 79, 81, 83, 78, 75, 72, 70, 68, 66, 64, 61, 58 }, 0.8, 25.0, 5.5 } },
        { "choir", { 52, { 48, 52, 55, 57, 60, 64, 67, 72, 69, 65, 62, 59, 56, 53, 50 }, 0.8 } },
    };
}
