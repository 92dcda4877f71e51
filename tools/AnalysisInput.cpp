#include "tools/AnalysisInput.h"

#include "tools/AnalysisRate.h"
#include "tools/ToolError.h"

#include <cmath>

namespace
{
constexpr int chunkLength = 8192; // file samples fed to the resampler at a time
} // namespace

AnalysisInput::AnalysisInput (AudioFileInput& input)
    : file (input),
      rate (AnalysisRate::nearestExactRate (input.getSampleRate())),
      length (static_cast<juce::int64> (std::ceil (static_cast<double> (input.getLengthInSamples()) * rate / input.getSampleRate())))
{
    if (isResampled())
    {
        fileChunk.setSize (2, chunkLength);
        pending.setSize (2, chunkLength);
    }

    seek (0);
}

AnalysisInput::~AnalysisInput() = default;

void AnalysisInput::seek (juce::int64 newPosition)
{
    position = newPosition;

    if (! isResampled())
        return;

    // The resampler restarts at the file sample just before the position and drops what it
    // makes before it; the whole remaining offset is below one sample at either rate.
    const auto ratio = rate / file.getSampleRate();
    filePosition = static_cast<juce::int64> (std::floor (static_cast<double> (newPosition) / ratio));
    samplesToDrop = static_cast<int> (std::llround (static_cast<double> (newPosition) - static_cast<double> (filePosition) * ratio));
    pendingStart = pendingCount = 0;
    chunkStart = chunkCount = 0;
    flushed = false;

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
    soxr_error_t error = nullptr;
    resampler.reset (soxr_create (file.getSampleRate(), rate, 2, &error, &io, &quality, nullptr));

    if (error != nullptr)
        throw ToolError (ToolError::badInput, std::string ("cannot resample: ") + error);
}

void AnalysisInput::read (juce::AudioBuffer<float>& destination, int numSamples)
{
    jassert (destination.getNumChannels() == 2 && destination.getNumSamples() >= numSamples);

    if (! isResampled())
    {
        file.read (destination, position, numSamples);
        position += numSamples;
        return;
    }

    for (int done = 0; done < numSamples;)
    {
        if (pendingCount == 0)
            pullResampled();

        const auto count = std::min (numSamples - done, pendingCount);

        for (int channel = 0; channel < 2; ++channel)
        {
            if (count > 0)
                destination.copyFrom (channel, done, pending, channel, pendingStart, count);
            else
                destination.clear (channel, done, numSamples - done); // past the end of the file
        }

        if (count == 0)
            break;

        pendingStart += count;
        pendingCount -= count;
        done += count;
    }

    position += numSamples;
}

/** Runs the resampler on the file's next samples (or drains it at the end) into pending,
    leaving pending empty only once the resampler has given everything.
*/
void AnalysisInput::pullResampled()
{
    while (pendingCount == 0 && ! flushed)
    {
        if (chunkStart == chunkCount)
        {
            chunkStart = 0;
            chunkCount = static_cast<int> (juce::jlimit<juce::int64> (0, chunkLength, file.getLengthInSamples() - filePosition));
            file.read (fileChunk, filePosition, chunkCount);
            filePosition += chunkCount;
        }

        float* outputs[] = { pending.getWritePointer (0), pending.getWritePointer (1) };
        const auto space = (size_t) pending.getNumSamples();
        size_t made = 0;
        soxr_error_t error = nullptr;

        if (chunkCount > 0)
        {
            const float* inputs[] = { fileChunk.getReadPointer (0, chunkStart), fileChunk.getReadPointer (1, chunkStart) };
            size_t used = 0;
            error = soxr_process (resampler.get(), inputs, (size_t) (chunkCount - chunkStart), &used, outputs, space, &made);
            chunkStart += (int) used;
        }
        else
        {
            // No input left: the resampler gives out what its filter still holds.
            error = soxr_process (resampler.get(), nullptr, 0, nullptr, outputs, space, &made);
            flushed = made == 0;
        }

        if (error != nullptr)
            throw ToolError (ToolError::badInput, std::string ("cannot resample: ") + error);

        pendingStart = std::min ((int) made, samplesToDrop);
        samplesToDrop -= pendingStart;
        pendingCount = (int) made - pendingStart;
    }
}
