#include "tools/AudioFileInput.h"

#include "tools/DoubleWavReader.h"
#include "tools/Mp3Reader.h"
#include "tools/ToolError.h"

#include <FLAC/stream_decoder.h>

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

    // The basic formats on this platform are exactly WAV, AIFF, FLAC and Ogg Vorbis; JUCE's WAV
    // reader takes samples of up to 32 bits. Opening by content rather than by name also accepts
    // a WAV file called "take.dat".
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> opened (formats.createReaderFor (std::move (stream)));

    if (opened == nullptr)
        opened = DoubleWavReader::open (file.createInputStream());

    if (opened == nullptr)
        opened = Mp3Reader::open (file);

    if (opened == nullptr)
        fail (file, "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file, or damaged");

    if (opened->lengthInSamples <= 0 || opened->numChannels == 0)
        fail (file, "holds no audio samples");

    if (! (opened->sampleRate >= 1.0 && opened->sampleRate <= 1.0e6))
        fail (file, "has an unusable sample rate of " + juce::String (opened->sampleRate) + " Hz");

    return opened;
}

/** The samples per channel that an uncompressed (WAV or AIFF) file really holds, which is fewer
    than its header announces when the file was cut short or the header lies; nothing for
    compressed formats. The format's own memory-mapped reader finds the sample data, and the
    mapping ends where the file ends.
*/
std::optional<juce::int64> samplesHeld (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (auto* format : formats)
    {
        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

        if (mapped == nullptr || mapped->lengthInSamples <= 0)
            continue;

        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    }

    return std::nullopt;
}

/** The samples per channel that a FLAC file really holds, when fewer than announced: libFLAC
    seeks only to samples of whole frames, so the last sample it reaches is the end of the data.
    Nothing for other files, or when the announced last sample is there.
*/
std::optional<juce::int64> flacSamplesHeld (const juce::File& file, juce::int64 announced)
{
    std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);

    const auto ignoreSamples = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*)
    { return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE; };
    const auto ignoreErrors = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    if (decoder == nullptr
        || FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), ignoreSamples, nullptr, ignoreErrors, nullptr)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder.get()))
        return std::nullopt;

    const auto reaches = [&decoder] (juce::int64 sample)
    {
        if (FLAC__stream_decoder_seek_absolute (decoder.get(), (FLAC__uint64) sample))
            return true;

        // A failed seek leaves the decoder needing a flush before the next one.
        FLAC__stream_decoder_flush (decoder.get());
        return false;
    };

    if (reaches (announced - 1))
        return std::nullopt;

    // The last sample reached, by bisection: reached below `low + 1`, not at `high`.
    juce::int64 low = -1, high = announced - 1;

    while (high - low > 1)
    {
        const auto middle = low + (high - low) / 2;
        (reaches (middle) ? low : high) = middle;
    }

    return low + 1;
}
} // namespace

AudioFileInput::AudioFileInput (const juce::File& file)
    : reader (openReader (file)), length (reader->lengthInSamples)
{
    auto held = samplesHeld (file);

    if (! held.has_value() && reader->getFormatName() == juce::FlacAudioFormat().getFormatName())
        held = flacSamplesHeld (file, length);

    if (held.has_value() && *held < length)
    {
        if (*held <= 0)
            fail (file, "holds no audio samples: its data ends before the first one");

        announcedLength = length;
        length = *held;
    }
}

double AudioFileInput::getSampleRate() const
{
    return reader->sampleRate;
}

juce::int64 AudioFileInput::getLengthInSamples() const
{
    return length;
}

double AudioFileInput::getLengthInSeconds() const
{
    return static_cast<double> (length) / reader->sampleRate;
}

int AudioFileInput::getNumChannels() const
{
    return static_cast<int> (reader->numChannels);
}

void AudioFileInput::read (juce::AudioBuffer<float>& destination, juce::int64 position, int numSamples)
{
    jassert (destination.getNumChannels() == 2 && destination.getNumSamples() >= numSamples);

    // With both channels requested, a mono reader fills the right channel with the left. Past
    // the samples held, the reader would read whatever follows them in the file.
    const auto held = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, length - position));
    destination.clear (held, numSamples - held);

    if (held > 0)
        reader->read (&destination, 0, held, position, true, true);
}
