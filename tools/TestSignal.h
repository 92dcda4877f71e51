#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

/** Synthesised test signals and the audio files that carry them, for the demo and the tests.

    Every generator adds into a buffer that the caller sized, so that tones, chords and sweeps
    can be combined on any channel. Allocation happens only in the caller's buffers.
*/
struct TestSignal
{
    /** The file formats the tools read. */
    enum class Format
    {
        wav,
        aiff,
        flac,
        ogg
    };

    /** Adds a sine of hz Hz and peak amplitude to one channel, from startSample for numSamples
        samples, with 10 ms raised-cosine fades at both ends so that the edges do not click.
    */
    static void addTone (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double hz,
                         double amplitude, int startSample, int numSamples);

    /** Adds an exponential sweep from startHz to endHz (equal time per octave), faded like addTone. */
    static void addSweep (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double startHz,
                          double endHz, double amplitude, int startSample, int numSamples);

    /** The format a file name asks for by its suffix (.wav, .aif or .aiff, .flac, .ogg, in any
        case; WAV for a name without one), or nothing for a suffix of another format.
    */
    static std::optional<Format> formatForName (const juce::File& file);

    /** Writes buffer to file in the format, 24-bit where the format has a bit depth, replacing
        any existing file. Returns false when the file cannot be written.
    */
    static bool write (const juce::AudioBuffer<float>& buffer, double sampleRate, Format format, const juce::File& file);

    /** The demo signal of the README pictures, stereo at 44.1 kHz, 12 s long: for 4 s an A major
        chord (A4 at 440 Hz, C#5 and E5, equal-tempered), then an 8 s sweep from 55 Hz to 3520 Hz.
    */
    static juce::AudioBuffer<float> demo();

    static constexpr double demoSampleRate = 44100.0;
    static constexpr double demoChordSeconds = 4.0;
    static constexpr double demoSweepSeconds = 8.0;
};
