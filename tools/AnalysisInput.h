#pragma once

#include "tools/AudioFileInput.h"

#include <soxr.h>

#include <memory>

/** A file's samples as the engine is to analyse them: at the file's own rate when the engine
    analyses that exactly, otherwise resampled to the nearest such rate (libsoxr, very high
    quality), so that every note lands on its bin.

    Reads run forward from a position given to seek and stream through the resampler, so memory
    does not grow with the file. Past the end of the file, reads give silence.
*/
class AnalysisInput
{
public:
    /** Chooses the analysis rate for the file. Allocates. */
    explicit AnalysisInput (AudioFileInput& file);
    ~AnalysisInput();

    /** The analysis rate in Hz: 44100 or 48000 times a power of two. */
    double getSampleRate() const { return rate; }

    /** Length in samples at the analysis rate. */
    juce::int64 getLengthInSamples() const { return length; }

    /** True when the file is resampled. */
    bool isResampled() const { return rate != file.getSampleRate(); }

    /** Continues reading at position (samples at the analysis rate). Allocates when resampling. */
    void seek (juce::int64 position);

    /** Reads the next numSamples samples into channels 0 and 1 of destination, from its sample 0. */
    void read (juce::AudioBuffer<float>& destination, int numSamples);

private:
    void pullResampled();

    AudioFileInput& file;
    double rate;
    juce::int64 length;
    juce::int64 position = 0; // next sample to read, at the analysis rate

    // Resampling: the next file sample to feed, and the resampled samples not read yet
    struct SoxrDeleter
    {
        void operator() (soxr_t resampler) const { soxr_delete (resampler); }
    };
    std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter> resampler;
    juce::int64 filePosition = 0;
    bool flushed = false;
    juce::AudioBuffer<float> fileChunk;
    int chunkStart = 0, chunkCount = 0; // fileChunk's samples not yet taken by the resampler
    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingCount = 0;
    int samplesToDrop = 0;
};
