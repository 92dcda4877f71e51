#include "RenderToolFixture.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
/** The concert pitch of a line "A4 = 442.3 Hz (from 1830 peaks, spread 4.1 cents)", or -1. */
double concertPitchIn (const juce::String& output)
{
    const auto line = output.fromFirstOccurrenceOf ("A4 = ", false, false);
    return line.isEmpty() ? -1.0 : line.upToFirstOccurrenceOf (" Hz", false, false).getDoubleValue();
}

/** Semitones above A4 of a C major scale from C4 to C5 and a low A. */
constexpr int scale[] = { -9, -7, -5, -4, -2, 0, 2, 3, -21 };
} // namespace

class TuningEstimateTool : public RenderToolFixture
{
protected:
    /** The scale as sines at the concert pitch, one second a note, at the rate. */
    juce::File sineScale (double concertPitch, double sampleRate, const juce::String& name)
    {
        auto buffer = silence (sampleRate, std::size (scale));
        const auto noteLength = static_cast<int> (sampleRate);

        for (int i = 0; i < (int) std::size (scale); ++i)
            for (int channel = 0; channel < 2; ++channel)
                TestSignal::addTone (buffer, channel, sampleRate, concertPitch * std::exp2 (scale[i] / 12.0), 0.3, i * noteLength, noteLength);

        return write (buffer, sampleRate, name);
    }

    /** The scale played by fluidsynth's General MIDI piano under a global pitch bend of `cents`
        (the default bend range of two semitones, 14 bits): returns the file and its concert pitch. */
    std::pair<juce::File, double> pianoScale (int cents)
    {
        const auto bend = juce::jlimit (0, 16383, 8192 + juce::roundToInt (cents / 200.0 * 8192.0));
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::pitchWheel (1, bend), 0.0);

        for (int i = 0; i < (int) std::size (scale); ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 69 + scale[i], (juce::uint8) 100), 960.0 * i);
            track.addEvent (juce::MidiMessage::noteOff (1, 69 + scale[i]), 960.0 * (i + 1));
        }

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        midi.addTrack (track);
        const auto midiFile = folder.getChildFile ("scale" + juce::String (cents) + ".mid");
        juce::FileOutputStream stream (midiFile);
        EXPECT_TRUE (stream.openedOk() && midi.writeTo (stream));
        stream.flush();

        // No chorus or reverb: they would move copies of each note around its pitch.
        const auto wav = folder.getChildFile ("scale" + juce::String (cents) + ".wav");
        const auto result = run ("fluidsynth", { "-ni", "-q", "-C0", "-R0", "-r", "44100", "-F", wav.getFullPathName(),
                                                 "/usr/share/sounds/sf2/FluidR3_GM.sf2", midiFile.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return { wav, 440.0 * std::exp2 ((bend - 8192) / 8192.0 * 200.0 / 1200.0) };
    }
};

// Without --tuning the estimate lies within half a semitone of 440; --tuning moves that window,
// so that a tuning a semitone from 440 reads as itself.
TEST_F (TuningEstimateTool, SinesReadTheirConcertPitch)
{
    const struct Case { double concertPitch, sampleRate; const char* tuning; } cases[] = {
        { 440.0, 44100, nullptr }, { 442.3, 48000, nullptr },  { 428.1, 44100, nullptr },  { 452.6, 96000, nullptr },
        { 415.31, 44100, "415.31" }, { 466.16, 48000, "466" }, { 436.9, 22050, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto file = sineScale (c.concertPitch, c.sampleRate, "sines.wav");
        juce::StringArray arguments { file.getFullPathName(), "--estimate-tuning" };

        if (c.tuning != nullptr)
            arguments.addArray ({ "--tuning", c.tuning });

        const auto result = render (arguments);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_NEAR (concertPitchIn (result.output), c.concertPitch, 0.06) << c.concertPitch << " Hz at " << c.sampleRate << ": " << result.output;
        EXPECT_TRUE (result.output.contains (" peaks, spread ")) << result.output;
    }
}

TEST_F (TuningEstimateTool, PianoUnderAGlobalPitchBendReadsItsConcertPitch)
{
    const struct Case { int cents; const char* tuning; } cases[] = { { 30, nullptr }, { -80, "420" }, { 0, nullptr } };

    for (const auto& c : cases)
    {
        const auto [file, concertPitch] = pianoScale (c.cents);
        juce::StringArray arguments { file.getFullPathName(), "--estimate-tuning" };

        if (c.tuning != nullptr)
            arguments.addArray ({ "--tuning", c.tuning });

        const auto result = render (arguments);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_NEAR (concertPitchIn (result.output), concertPitch, 0.5) << c.cents << " cents: " << result.output;
    }
}

TEST_F (TuningEstimateTool, FileWithoutClearPeaksIsRefused)
{
    auto noise = silence (44100, 4.0);
    juce::Random random (7);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);

    for (const auto& file : { write (silence (44100, 4.0), 44100, "silence.wav"), write (noise, 44100, "noise.wav") })
    {
        const auto result = render ({ file.getFullPathName(), "--estimate-tuning" });
        EXPECT_EQ (result.exitCode, 3) << file.getFileName() << ": " << result.output;
        EXPECT_TRUE (result.output.contains ("error: too few clear peaks to estimate the tuning")) << result.output;
        EXPECT_EQ (concertPitchIn (result.output), -1.0) << result.output;
    }
}

TEST_F (TuningEstimateTool, PictureOptionsAreRefused)
{
    const auto file = sineScale (440.0, 44100, "sines.wav").getFullPathName();
    const juce::StringArray cases[] = {
        { file, "--estimate-tuning", "-o", folder.getChildFile ("out.png").getFullPathName() },
        { file, "--estimate-tuning", "--spectrogram" },
        { file, "--estimate-tuning", "--at", "1" },
        { file, "--estimate-tuning", "--width", "100" },
        { file, "--estimate-tuning", "--range", "-60", "0" },
    };

    for (const auto& arguments : cases)
    {
        const auto result = render (arguments);
        EXPECT_EQ (result.exitCode, 2) << arguments.joinIntoString (" ") << ": " << result.output;
        EXPECT_TRUE (result.output.contains ("--estimate-tuning prints the tuning and draws no picture")) << result.output;
        EXPECT_FALSE (folder.getChildFile ("out.png").exists());
    }
}
