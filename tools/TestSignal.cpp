/*
 * Synthesises faded sines and sweeps into a caller's buffer and encodes buffers as audio files.
 * addTone and addSweep differ only in the phase function they pass to addFaded, which applies the
 * fade and adds to what the buffer already holds. Because they add, a new buffer must be cleared
 * first, as demo does before layering its chord and sweep. formatForName picks the format from a
 * name, while write takes it as an argument and ignores the file's suffix.
 */
#include "tools/TestSignal.h"

#include <cmath>

namespace
{
constexpr double fadeSeconds = 0.01;

/** Gain of the raised-cosine fade-in and fade-out at sample index i of n. */
double fadeGain (int i, int n, double sampleRate)
{
    // Half the span caps the fade so that the two fades of a short tone do not overlap: at 44.1
    // kHz a long tone fades over 441 samples, a 100-sample tone over 50.
    const auto fadeLength = std::min (static_cast<double> (n) / 2.0, fadeSeconds * sampleRate);
    // Distance to the nearer end, 0 at both the first and the last sample, which makes the fades
    // mirror images and both end samples silent.
    const auto fromEdge = static_cast<double> (std::min (i, n - 1 - i));

    if (fromEdge >= fadeLength)
        return 1.0;

    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * fromEdge / fadeLength);
}

/** Adds amplitude * sin (phase (t)) to the channel, t in seconds from the start of the span. */
template <typename Phase>
void addFaded (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double amplitude,
               int startSample, int numSamples, Phase phase)
{
    auto* samples = buffer.getWritePointer (channel, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        samples[i] += static_cast<float> (amplitude * fadeGain (i, numSamples, sampleRate) * std::sin (phase (t)));
    }
}

std::unique_ptr<juce::AudioFormat> createFormat (TestSignal::Format format)
{
    switch (format)
    {
        case TestSignal::Format::wav: return std::make_unique<juce::WavAudioFormat>();
        case TestSignal::Format::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case TestSignal::Format::flac: return std::make_unique<juce::FlacAudioFormat>();
        case TestSignal::Format::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
    }

    return nullptr;
}
} // namespace

void TestSignal::addTone (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double hz,
                          double amplitude, int startSample, int numSamples)
{
    const auto omega = juce::MathConstants<double>::twoPi * hz;
    addFaded (buffer, channel, sampleRate, amplitude, startSample, numSamples, [omega] (double t)
              { return omega * t; });
}

void TestSignal::addSweep (juce::AudioBuffer<float>& buffer, int channel, double sampleRate, double startHz,
                           double endHz, double amplitude, int startSample, int numSamples)
{
    // Frequency startHz * r^t with r = (endHz / startHz)^(1 / duration); its phase integrates to
    // 2 pi startHz (r^t - 1) / ln r.
    const auto duration = numSamples / sampleRate;
    // Growth is the natural logarithm of the frequency ratio per second. For 55 to 3520 Hz in 8 s
    // it is ln 64 / 8, about 0.52, or one octave every 1.33 s. The two frequencies must differ, as
    // growth divides the scale below.
    const auto growth = std::log (endHz / startHz) / duration;
    const auto scale = juce::MathConstants<double>::twoPi * startHz / growth;
    addFaded (buffer, channel, sampleRate, amplitude, startSample, numSamples, [growth, scale] (double t)
              { return scale * (std::exp (growth * t) - 1.0); });
}

std::optional<TestSignal::Format> TestSignal::formatForName (const juce::File& file)
{
    const auto suffix = file.getFileExtension().toLowerCase();

    if (suffix.isEmpty() || suffix == ".wav")
        return Format::wav;

    if (suffix == ".aif" || suffix == ".aiff")
        return Format::aiff;

    if (suffix == ".flac")
        return Format::flac;

    if (suffix == ".ogg")
        return Format::ogg;

    return std::nullopt;
}

bool TestSignal::write (const juce::AudioBuffer<float>& buffer, double sampleRate, Format format, const juce::File& file)
{
    auto audioFormat = createFormat (format);
    const auto bitDepth = format == Format::ogg ? 16 : 24;
    const auto quality = format == Format::ogg ? audioFormat->getQualityOptions().size() - 1 : 0;

    // FileOutputStream appends to an existing file, so the old contents have to go first.
    // deleteFile also succeeds when there is no such file.
    if (! file.deleteFile())
        return false;

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    // The writer takes over the stream only if creation succeeds. Until the release below, the
    // unique_ptr still holds it, so the early return on a null writer frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bitDepth, {}, quality));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::AudioBuffer<float> TestSignal::demo()
{
    const auto chordLength = static_cast<int> (demoChordSeconds * demoSampleRate);
    const auto sweepLength = static_cast<int> (demoSweepSeconds * demoSampleRate);
    juce::AudioBuffer<float> buffer (2, chordLength + sweepLength);
    // A newly sized AudioBuffer holds undefined samples, and the generators add to them.
    buffer.clear();

    for (int channel = 0; channel < 2; ++channel)
    {
        // Semitones above A4: 4 gives about 554.37 Hz and 7 about 659.26 Hz. Three tones of 0.2
        // peak at 0.6 at most, within full scale.
        for (const auto semitones : { 0, 4, 7 })
            addTone (buffer, channel, demoSampleRate, 440.0 * std::pow (2.0, semitones / 12.0), 0.2, 0, chordLength);

        addSweep (buffer, channel, demoSampleRate, 55.0, 3520.0, 0.5, chordLength, sweepLength);
    }

    return buffer;
}
