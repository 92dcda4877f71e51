/*
 * Feeds each overlay file block by block through a processor of its own, on demand up to a moment
 * in time. The constructor opens the files and gives their instances the shared settings and
 * unique names; playTo then carries each track on from its stored position, so its calls need
 * rising times. The tracks share one stereo buffer and one MIDI buffer, as they play one after
 * another.
 */
#include "tools/OverlayTracks.h"

#include <cmath>

OverlayTracks::OverlayTracks (const RenderOptions& options)
    : blockSize (options.blockSize)
    , buffer (2, options.blockSize)
{
    for (const auto& path : options.overlays)
    {
        Track track;
        track.file = std::make_unique<AudioFileInput> (path);
        // The input is given the file object itself, whose address survives the move into the
        // vector because a unique_ptr owns it.
        track.input = std::make_unique<AnalysisInput> (*track.file);
        track.processor = std::make_unique<AudioPluginAudioProcessor>();

        const auto rate = track.input->getSampleRate();
        track.processor->setPlayConfigDetails (2, 2, rate, blockSize);
        track.processor->prepareToPlay (rate, blockSize);
        track.processor->setChannel (options.channel);
        track.processor->setTuning (options.tuning);
        track.processor->setSmoothing (options.smoothingUp, options.smoothingDown);

        auto name = path.getFileNameWithoutExtension();

        // Two files called take.wav become "take" and "take 2", a third "take 3": the number rises
        // until the name is free.
        for (int number = 2; names.contains (name); ++number)
            name = path.getFileNameWithoutExtension() + " " + juce::String (number);

        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        track.processor->updateTrackProperties (properties);
        names.add (name);

        track.input->seek (0);
        tracks.push_back (std::move (track));
    }
}

OverlayTracks::~OverlayTracks() = default;

void OverlayTracks::playTo (double milliseconds)
{
    for (auto& track : tracks)
    {
        // The moment turns into samples at each track's own rate: 500 ms are 22050 samples at
        // 44100 Hz but 24000 at 48000 Hz.
        const auto end = std::min (track.input->getLengthInSamples(),
                                   static_cast<juce::int64> (std::llround (milliseconds / 1000.0 * track.input->getSampleRate())));

        while (track.position < end)
        {
            const auto count = static_cast<int> (std::min<juce::int64> (blockSize, end - track.position));
            // The block before the moment may be shorter than blockSize; the last argument keeps
            // the allocated memory when the buffer shrinks.
            buffer.setSize (2, count, false, false, true);
            track.input->read (buffer, count);
            track.processor->processBlock (buffer, midi);
            track.position += count;
        }
    }
}
