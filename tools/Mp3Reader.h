#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct mpg123_handle_struct;

/** Reads MPEG audio files (MP3, also layers 1 and 2) with libmpg123, as floats.

    The length is exact: the decoder scans the whole file when it opens it, and leaves out the
    encoder's delay and padding where the file's header gives them, so the samples line up with
    those that were encoded.
*/
class Mp3Reader : public juce::AudioFormatReader
{
public:
    /** A reader for the file when it starts as an MPEG audio file does (an ID3 tag or a frame)
        and its first frame decodes, else none.
    */
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file);
    ~Mp3Reader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    explicit Mp3Reader (mpg123_handle_struct* decoder);

    /** Decodes the next count frames into the destination channels, zeros past the end. */
    void decode (int* const* destChannels, int numDestChannels, int offset, int count);

    mpg123_handle_struct* decoder;
    juce::int64 nextSample = 0; // the sample the decoder gives next
    std::vector<float> decoded; // one read's worth of interleaved samples, sized once
};
