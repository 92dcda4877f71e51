#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** Reads WAV files of 64-bit floating-point samples, which JUCE's WAV reader refuses, as floats.

    Samples beyond the range of a float read as the largest float of their sign.
*/
class DoubleWavReader : public juce::AudioFormatReader
{
public:
    /** A reader for the stream when it holds a WAV file of 64-bit float samples, else none. */
    static std::unique_ptr<juce::AudioFormatReader> open (std::unique_ptr<juce::InputStream> stream);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    DoubleWavReader (juce::InputStream* stream, juce::int64 dataStart);

    juce::int64 dataStart;    // byte offset of the first sample in the stream
    std::vector<char> frames; // one read's worth of interleaved samples, sized once
};
