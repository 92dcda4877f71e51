/*
 * Decodes MPEG audio with mpg123 and serves it as 32-bit floats through JUCE's reader interface.
 * Opening checks the first bytes, fixes the output format, scans for the length and rewinds; only
 * a decoder that passes every step moves into a reader. Reads are cut into pieces, decoded into
 * one interleaved buffer and spread over the channels. The decoder's position is kept in
 * nextSample between reads, so reads on one reader must not overlap.
 */
#include "tools/Mp3Reader.h"

#include <mpg123.h>

namespace
{
constexpr int framesPerRead = 4096;

/** True when the file begins as MPEG audio does: with an ID3v2 tag or a frame's sync word. The
    decoder itself would search a whole damaged file of another format for something to play.
*/
bool startsAsMpegAudio (const juce::File& file)
{
    juce::FileInputStream stream (file);
    unsigned char start[3] = {};

    if (! stream.openedOk() || stream.read (start, 3) != 3)
        return false;

    // A sync word is eleven set bits: all of the first byte and the top three of the second, so
    // 0xff 0xfb passes.
    return (start[0] == 'I' && start[1] == 'D' && start[2] == '3') || (start[0] == 0xff && (start[1] & 0xe0) == 0xe0);
}

// Frees the decoder on every early return of open, until the reader takes it over.
struct DecoderDeleter
{
    void operator() (mpg123_handle* decoder) const { mpg123_delete (decoder); }
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> Mp3Reader::open (const juce::File& file)
{
    if (! startsAsMpegAudio (file))
        return nullptr;

    std::unique_ptr<mpg123_handle, DecoderDeleter> decoder (mpg123_new (nullptr, nullptr));
    long rate = 0;
    int channels = 0, encoding = 0;

    // Floats at the stream's own rate and channels, exact seeks and no messages of its own.
    if (decoder == nullptr
        || mpg123_param (decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0) != MPG123_OK
        || mpg123_open (decoder.get(), file.getFullPathName().toRawUTF8()) != MPG123_OK
        || mpg123_getformat (decoder.get(), &rate, &channels, &encoding) != MPG123_OK
        || mpg123_format_none (decoder.get()) != MPG123_OK
        || mpg123_format (decoder.get(), rate, channels, MPG123_ENC_FLOAT_32) != MPG123_OK
        || mpg123_scan (decoder.get()) != MPG123_OK)
        return nullptr;

    // The scan has parsed every frame by now, so this length is counted, not estimated. An error
    // gives a negative value, refused below like an empty file.
    const auto length = mpg123_length (decoder.get());

    if (length <= 0 || mpg123_seek (decoder.get(), 0, SEEK_SET) != 0)
        return nullptr;

    std::unique_ptr<Mp3Reader> reader (new Mp3Reader (decoder.release()));
    reader->sampleRate = (double) rate;
    reader->numChannels = (unsigned int) channels;
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    reader->lengthInSamples = length;
    reader->decoded.resize ((size_t) (framesPerRead * channels));
    return reader;
}

// The base class gets no stream because the decoder opened the file by its path.
Mp3Reader::Mp3Reader (mpg123_handle* decoderToUse)
    : juce::AudioFormatReader (nullptr, "MP3 file")
    , decoder (decoderToUse)
{
}

Mp3Reader::~Mp3Reader()
{
    mpg123_delete (decoder);
}

bool Mp3Reader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                             juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    if (numSamples <= 0)
        return false;

    // Reads that follow on from each other skip the seek and go on decoding.
    if (startSampleInFile != nextSample)
    {
        const auto reached = mpg123_seek (decoder, (off_t) startSampleInFile, SEEK_SET);
        // After a failed seek, -1 keeps decode from reading, so the request yields silence. It
        // matches no valid start, so the next request seeks again.
        nextSample = reached < 0 ? -1 : (juce::int64) reached;
    }

    while (numSamples > 0)
    {
        const auto count = juce::jmin (numSamples, framesPerRead);
        decode (destChannels, numDestChannels, startOffsetInDestBuffer, count);
        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    return true;
}

void Mp3Reader::decode (int* const* destChannels, int numDestChannels, int offset, int count)
{
    const auto channels = (int) numChannels;
    const auto wanted = (size_t) (count * channels) * sizeof (float);
    size_t bytes = 0;

    // A frame that changes the stream's format ends a read early; the next read goes on.
    for (int attempt = 0; attempt < 2 && bytes < wanted && nextSample >= 0; ++attempt)
    {
        size_t done = 0;
        const auto result = mpg123_read (decoder, reinterpret_cast<unsigned char*> (decoded.data()) + bytes, wanted - bytes, &done);
        // Counted before the result is checked, since a read that reports the end can still have
        // delivered samples.
        bytes += done;

        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            break;
    }

    // Drops an incomplete frame: 20 bytes are 5 floats, which make 2 stereo frames.
    const auto frames = (int) (bytes / sizeof (float)) / channels;
    std::fill (decoded.begin() + frames * channels, decoded.begin() + count * channels, 0.0f); // past the end

    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        if (destChannels[channel] == nullptr)
            continue;

        auto* destination = reinterpret_cast<float*> (destChannels[channel]) + offset;

        for (int i = 0; i < count; ++i)
            destination[i] = channel < channels ? decoded[(size_t) (i * channels + channel)] : 0.0f;
    }

    // Advances by what was decoded, not by count. If 1000 of 4096 frames came, a next request
    // starting 4096 further on no longer matches, and readSamples seeks.
    if (nextSample >= 0)
        nextSample += frames;
}
