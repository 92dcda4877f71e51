#include "RenderToolFixture.h"

#include "../support/GeneralMidiSynth.h"
#include "../support/GeneralMidiTake.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The concert pitch of a line "A4 = 442.31 Hz (from 12.3 s of clear notes, spread 4.1 cents)", or -1. */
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

    /** The concert pitch the tool reads in the file, or -1 with its output in the failure. */
    double estimateOf (const juce::File& file)
    {
        const auto result = render ({ file.getFullPathName(), "--estimate-tuning" });
        EXPECT_EQ (result.exitCode, 0) << file.getFileName() << ": " << result.output;
        return concertPitchIn (result.output);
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
        EXPECT_TRUE (result.output.contains (" s of clear notes, spread ")) << result.output;
    }
}

// A harmonic tone reads the concert pitch of its fundamental, not the mean of its partials'
// deviations from the notes (the 3rd harmonic lies 2 cents above its note, the 5th 14 below),
// also when the fundamental itself is missing.
TEST_F (TuningEstimateTool, HarmonicTonesReadTheirFundamental)
{
    const struct Case { double fundamental; std::vector<int> harmonics; double concertPitch; } cases[] = {
        { 440.0, { 1, 2, 3 }, 440.0 },
        { 110.0 * std::exp2 (12.0 / 1200.0), { 1, 2, 3, 4, 5, 6 }, 440.0 * std::exp2 (12.0 / 1200.0) },
        { 196.0 * 442.0 / 440.0, { 2, 3, 4, 5 }, 442.0 },
    };

    for (const auto& c : cases)
    {
        auto buffer = silence (44100, 4.0);

        for (const auto h : c.harmonics)
            for (int channel = 0; channel < 2; ++channel)
                TestSignal::addTone (buffer, channel, 44100, c.fundamental * h, 0.2, 0, buffer.getNumSamples());

        const auto file = write (buffer, 44100, "harmonics.wav");
        EXPECT_NEAR (estimateOf (file), c.concertPitch, 0.02) << c.fundamental << " Hz";
    }
}

// Each note counts by how long and how clearly it sounds, not less when its frames scatter: a
// steady A5 10 cents sharp and an E6 10 cents flat with a vibrato, each held 2 s, read close to
// the concert pitch between them. Adding the frames of both into one mean, the vibrato's scatter
// shrank the E6's part and pulled the reading to the A5 (441.1 Hz at 20 cents, 441.8 at 30).
TEST_F (TuningEstimateTool, NoteWithVibratoCountsAsMuchAsASteadyNote)
{
    constexpr double sampleRate = 44100, noteSeconds = 2.0;

    for (const auto vibratoCents : { 0.0, 20.0, 30.0 })
    {
        auto buffer = silence (sampleRate, 2.0 * noteSeconds);
        const auto noteLength = (int) (noteSeconds * sampleRate);

        for (int channel = 0; channel < 2; ++channel)
            TestSignal::addTone (buffer, channel, sampleRate, 880.0 * std::exp2 (10.0 / 1200.0), 0.3, 0, noteLength);

        auto phase = 0.0;

        for (int n = 0; n < noteLength; ++n)
        {
            const auto t = n / sampleRate;
            const auto cents = -10.0 + vibratoCents * std::sin (2.0 * M_PI * 5.5 * t);
            phase += 2.0 * M_PI * 440.0 * std::exp2 (7.0 / 12.0 + 1.0 + cents / 1200.0) / sampleRate;
            const auto fade = std::min ({ 1.0, t / 0.01, (noteSeconds - t) / 0.01 });

            for (int channel = 0; channel < 2; ++channel)
                buffer.addSample (channel, noteLength + n, (float) (0.3 * fade * std::sin (phase)));
        }

        EXPECT_NEAR (estimateOf (write (buffer, sampleRate, "vibrato.wav")), 440.0, 0.6) << vibratoCents << " cents of vibrato";
    }
}

// Every instrument's take and its copies detuned by known amounts (to either end of the window of
// half a semitone) read concert pitches that differ by the shifts; the vibrato of a solo violin
// and the voices of a choir are allowed more. Four notes of each, with their fade, still read.
TEST_F (TuningEstimateTool, InstrumentsDetunedByKnownAmountsFollowTheShift)
{
    for (const auto& instrument : instrumentTakes())
    {
        const auto name = juce::String (instrument.name);
        const auto tolerance = name == "violin" || name == "choir" ? 0.5 : 0.2;
        const auto original = instrument.take.render (folder, name);
        ASSERT_TRUE (original.existsAsFile()) << name << ": fluidsynth's General MIDI sound font did not play";
        const auto reading = estimateOf (original);

        for (const auto cents : { -30.0, 42.0 })
        {
            const auto copy = folder.getChildFile (name + "-copy.wav");
            ASSERT_TRUE (GeneralMidiTake::detune (original, cents, copy));
            const auto expected = reading * std::exp2 (cents / 1200.0);
            const auto inWindow = expected * std::exp2 (-std::round (12.0 * std::log2 (expected / 440.0)) / 12.0);
            EXPECT_NEAR (estimateOf (copy), inWindow, tolerance) << name << " " << cents << " cents from " << reading << " Hz";
        }

        auto fewNotes = instrument.take;
        fewNotes.keys.resize (4);
        const auto shortTake = fewNotes.render (folder, name + "-short");
        EXPECT_GT (estimateOf (shortTake), 0.0) << name << ", four notes";
    }
}

// Silence, noise and a drum kit hold no clear note.
TEST_F (TuningEstimateTool, FileWithoutClearNotesIsRefused)
{
    auto noise = silence (44100, 4.0);
    juce::Random random (7);

    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample (0, i, random.nextFloat() - 0.5f);

    // Kick, snare, closed and open hi-hat, a crash, every quarter of a second.
    std::vector<GeneralMidiSynth::Note> hits;

    for (int i = 0; i < 16; ++i)
        hits.push_back ({ std::vector<int> { 36, 38, 42, 46, 49 }[(size_t) i % 5], 0.25 * i, 0.2, 110 });

    GeneralMidiSynth synth (44100);
    ASSERT_TRUE (synth.isLoaded());
    const auto played = synth.renderDrums (hits, 5.0);
    juce::AudioBuffer<float> drums (2, (int) played.size());

    for (int channel = 0; channel < 2; ++channel)
        drums.copyFrom (channel, 0, played.data(), (int) played.size());

    for (const auto& file : { write (silence (44100, 4.0), 44100, "silence.wav"), write (noise, 44100, "noise.wav"), write (drums, 44100, "drums.wav") })
    {
        const auto result = render ({ file.getFullPathName(), "--estimate-tuning" });
        EXPECT_EQ (result.exitCode, 3) << file.getFileName() << ": " << result.output;
        EXPECT_TRUE (result.output.contains ("error: too few clear notes to estimate the tuning")) << result.output;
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
