/*
 * Serves WAV streams of 64-bit float samples as 32-bit floats through JUCE's reader interface.
 * Opening walks the chunks once into a Header, and a reader is made only if that describes such
 * samples. Reading then seeks from the stored offset of the first sample, takes interleaved frames
 * piece by piece through one scratch buffer and narrows each value. The stream's position and that
 * buffer are shared state, so reads on one reader must not overlap.
 */
#include "tools/DoubleWavReader.h"

#include <cstring>
#include <limits>

namespace
{
constexpr int framesPerRead = 4096;
constexpr int floatFormat = 3;
constexpr int extensibleFormat = 0xfffe;

/** The header fields a 64-bit float WAV file is recognised by. */
struct Header
{
    int format = 0, channels = 0, blockAlign = 0, bits = 0;
    double sampleRate = 0.0;
    juce::int64 dataStart = -1, dataBytes = 0;

    bool isDoubleFloat() const
    {
        // The block size must agree with the channel count, 16 bytes for stereo, because reading
        // steps by channels * 8 while the length is divided by blockAlign. This also rules out a
        // division by zero.
        return format == floatFormat && bits == 64 && channels > 0 && blockAlign == channels * 8
               && sampleRate > 0.0 && dataStart > 0;
    }
};

void readFormatChunk (juce::InputStream& stream, juce::int64 chunkSize, Header& header)
{
    // Read as signed, 0xfffe would arrive as -2 and never match extensibleFormat.
    header.format = (juce::uint16) stream.readShort();
    header.channels = (juce::uint16) stream.readShort();
    header.sampleRate = (double) (juce::uint32) stream.readInt();
    stream.skipNextBytes (4); // bytes per second
    header.blockAlign = (juce::uint16) stream.readShort();
    header.bits = (juce::uint16) stream.readShort();

    // An extensible header names the sample format in the first two bytes of its subformat.
    if (header.format == extensibleFormat && chunkSize >= 40)
    {
        stream.skipNextBytes (8); // extension size, valid bits, channel mask
        header.format = (juce::uint16) stream.readShort();
    }
}

/** Walks the RIFF chunks up to the data chunk. */
Header readHeader (juce::InputStream& stream)
{
    Header header;
    char riff[4], wave[4];

    if (stream.read (riff, 4) != 4 || std::memcmp (riff, "RIFF", 4) != 0)
        return header;

    stream.skipNextBytes (4);

    if (stream.read (wave, 4) != 4 || std::memcmp (wave, "WAVE", 4) != 0)
        return header;

    while (! stream.isExhausted())
    {
        char id[4];

        if (stream.read (id, 4) != 4)
            break;

        const auto size = (juce::int64) (juce::uint32) stream.readInt();
        const auto start = stream.getPosition();

        if (std::memcmp (id, "fmt ", 4) == 0)
            readFormatChunk (stream, size, header);

        if (std::memcmp (id, "data", 4) == 0)
        {
            // The walk ends here, so the format chunk has to come first; otherwise format is still
            // 0 and the file is refused.
            header.dataStart = start;
            header.dataBytes = size;
            break;
        }

        // Chunks are padded to an even length: one of 5 bytes moves on by 6. Seeking from start
        // makes it irrelevant how much of the chunk was read.
        if (! stream.setPosition (start + size + (size & 1)))
            break;
    }

    return header;
}

float toFloat (const char* littleEndian)
{
    juce::uint64 bits;
    std::memcpy (&bits, littleEndian, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);

    double value;
    std::memcpy (&value, &bits, sizeof (value));
    constexpr auto largest = static_cast<double> (std::numeric_limits<float>::max());
    // Only NaN differs from itself, and it passes through unclamped. Infinities become the largest
    // float, and the limit comes before the cast because converting an out-of-range double is
    // undefined.
    return static_cast<float> (value != value ? value : juce::jlimit (-largest, largest, value));
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> DoubleWavReader::open (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return nullptr;

    const auto header = readHeader (*stream);

    if (! header.isDoubleFloat())
        return nullptr;

    // The base class deletes the stream, hence the release; on the earlier returns the unique_ptr
    // frees it.
    std::unique_ptr<DoubleWavReader> reader (new DoubleWavReader (stream.release(), header.dataStart));
    reader->sampleRate = header.sampleRate;
    reader->numChannels = (unsigned int) header.channels;
    // Describes the samples handed out, not the 64 bits stored.
    reader->bitsPerSample = 32;
    reader->usesFloatingPointData = true;
    // Whole frames only: 100 bytes of stereo make 6.
    reader->lengthInSamples = header.dataBytes / header.blockAlign;
    reader->frames.resize ((size_t) (framesPerRead * header.blockAlign));
    return reader;
}

DoubleWavReader::DoubleWavReader (juce::InputStream* stream, juce::int64 firstSampleByte)
    : juce::AudioFormatReader (stream, "WAV file")
    , dataStart (firstSampleByte)
{
}

bool DoubleWavReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    // Silences what lies past the end and shortens numSamples to what the length allows.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);

    const auto channels = (int) numChannels;
    const auto frameBytes = channels * 8;

    if (numSamples <= 0 || ! input->setPosition (dataStart + startSampleInFile * frameBytes))
        return false;

    while (numSamples > 0)
    {
        const auto count = juce::jmin (numSamples, framesPerRead);
        // A failed read returns a negative count, which would put the fill below before the
        // buffer's start.
        const auto bytes = juce::jmax (0, input->read (frames.data(), count * frameBytes));
        std::fill (frames.begin() + bytes, frames.begin() + count * frameBytes, 0); // past a cut end

        for (int channel = 0; channel < numDestChannels; ++channel)
        {
            if (destChannels[channel] == nullptr)
                continue;

            auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

            for (int i = 0; i < count; ++i)
                destination[i] = channel < channels ? toFloat (frames.data() + i * frameBytes + channel * 8) : 0.0f;
        }

        startOffsetInDestBuffer += count;
        numSamples -= count;
    }

    return true;
}
