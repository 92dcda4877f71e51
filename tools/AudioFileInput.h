#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

/** An audio file opened for the tools: WAV (also of 64-bit float samples), AIFF, FLAC, Ogg Vorbis
    or MP3, recognised by content.

    Reads any span of it as a stereo pair, as a host plays a file on a stereo track: a mono file
    gives the same signal on both channels; of a file with more channels the first two are used.
    Reads stream from the file, so memory does not grow with its length.
*/
class AudioFileInput
{
public:
    /** Opens the file; throws ToolError (badInput) with a one-line reason when it is missing,
        unreadable, of another format or damaged, or holds no samples. A WAV, AIFF or FLAC file
        whose samples end before its header says is cut to the samples it holds. Allocates.
    */
    explicit AudioFileInput (const juce::File& file);

    /** Sample rate in Hz. */
    double getSampleRate() const;

    /** Length in samples per channel: those the file really holds. */
    juce::int64 getLengthInSamples() const;

    /** Length in seconds. */
    double getLengthInSeconds() const;

    /** Channels in the file. */
    int getNumChannels() const;

    /** Reads numSamples samples from position into channels 0 and 1 of destination, starting at
        its sample 0; samples beyond the end of the file read as zero. Does not allocate.
    */
    void read (juce::AudioBuffer<float>& destination, juce::int64 position, int numSamples);

    /** The length the header announces when the file holds fewer samples, else nothing. */
    std::optional<juce::int64> announcedLength;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0;
};
