#include "tools/AudioFileInput.h"

#include "tools/ToolError.h"

namespace
{
[[noreturn]] void fail (const juce::File& file, const juce::String& reason)
{
    throw ToolError (ToolError::badInput, (file.getFullPathName() + ": " + reason).toStdString());
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    if (file.isDirectory())
        fail (file, "is a directory, not an audio file");

    if (! file.existsAsFile())
        fail (file, "no such file");

    auto stream = file.createInputStream();

    if (stream == nullptr || ! file.hasReadAccess())
        fail (file, "cannot be read (permission denied?)");

    // The basic formats on this platform are exactly WAV, AIFF, FLAC and Ogg Vorbis. Opening by
    // content rather than by name also accepts a WAV file called "take.dat".
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> opened (formats.createReaderFor (std::move (stream)));

    if (opened == nullptr)
        fail (file, "not a WAV, AIFF, FLAC or Ogg Vorbis file, or damaged");

    if (opened->lengthInSamples <= 0 || opened->numChannels == 0)
        fail (file, "holds no audio samples");

    if (! (opened->sampleRate >= 1.0 && opened->sampleRate <= 1.0e6))
        fail (file, "has an unusable sample rate of " + juce::String (opened->sampleRate) + " Hz");

    return opened;
}
} // namespace

AudioFileInput::AudioFileInput (const juce::File& file)
    : reader (openReader (file))
{
}

double AudioFileInput::getSampleRate() const
{
    return reader->sampleRate;
}

juce::int64 AudioFileInput::getLengthInSamples() const
{
    return reader->lengthInSamples;
}

double AudioFileInput::getLengthInSeconds() const
{
    return static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
}

void AudioFileInput::read (juce::AudioBuffer<float>& destination, juce::int64 position, int numSamples)
{
    jassert (destination.getNumChannels() == 2 && destination.getNumSamples() >= numSamples);

    // With both channels requested, a mono reader fills the right channel with the left.
    reader->read (&destination, 0, numSamples, position, true, true);
}
