/*
 * Runs a whole signal through the transform and the pitch follower in one thread, a block at a
 * time. Each block is fed to the engine, every octave is analysed, and the magnitudes and tone
 * frequencies are copied into tables that the follower reads together with the bin centres. The
 * levels of each hop are kept beside the readings, so one index serves both, and the loudest level
 * is worked out from them afterwards.
 */
#include "HopReadout.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

struct HopReadout::Engine
{
    Cqt::ConstantQTransform<AudioPluginAudioProcessor::binsPerOctave, AudioPluginAudioProcessor::octaveCount> cqt;
};

namespace
{
constexpr int hop = 512;

} // namespace

HopReadout::HopReadout (double sampleRate, double tuning) : engine (std::make_unique<Engine>()), rate (sampleRate)
{
    for (int k = 0; k < AudioPluginAudioProcessor::octaveCount; ++k)
        engine->cqt.setHopSize (k, AudioPluginAudioProcessor::hopSizeOf (k));

    engine->cqt.setConcertPitch (tuning);
    engine->cqt.prepare (sampleRate, hop);

    // Copied once, after the concert pitch and the sample rate are set, since the follower gets
    // these same centres at each hop.
    for (size_t k = 0; k < centres.size(); ++k)
        for (size_t b = 0; b < centres[k].size(); ++b)
            centres[k][b] = engine->cqt.getBinFrequencies()[k][b].load();
}

HopReadout::~HopReadout() = default;

std::vector<PitchFollower::Reading> HopReadout::read (const std::vector<float>& signal)
{
    std::vector<PitchFollower::Reading> readings;
    std::vector<double> block (hop);
    HarmonicPitch::Table levels {}, tones {};
    // Each call starts with a new follower, while the engine is the one built in the constructor.
    PitchFollower follower;
    hopLevels.clear();

    // Only whole blocks are read: 1300 samples give two readings, and the last 276 are left out.
    for (size_t start = 0; start + hop <= signal.size(); start += hop)
    {
        std::copy_n (signal.begin() + (std::ptrdiff_t) start, hop, block.begin());
        engine->cqt.inputBlock (block.data(), hop);

        for (int k = 0; k < AudioPluginAudioProcessor::octaveCount; ++k)
        {
            engine->cqt.transformOctaveWithTones ({ 0, k, 0 });
            const auto* result = engine->cqt.getOctaveResult (k);
            const auto* toneRow = engine->cqt.getOctaveToneFrequencies (k);

            for (size_t b = 0; b < (size_t) AudioPluginAudioProcessor::binsPerOctave; ++b)
            {
                levels[(size_t) k][b] = AudioPluginAudioProcessor::magnitudeOf (result[b]);
                tones[(size_t) k][b] = toneRow[b];
            }
        }

        const auto reading = follower.next (levels, tones, centres);
        hopLevels.push_back (levels);
        // The follower has already taken in the frame, so a reading below the range is blanked in
        // the result only and the follower's course is unchanged. The test for zero comes first to
        // keep it out of the logarithm; -50 dB is a partial of about 0.0032.
        readings.push_back (reading.strongestPartial > 0.0 && 20.0 * std::log10 (reading.strongestPartial) >= rangeMin ? reading : PitchFollower::Reading {});
    }

    return readings;
}

double HopReadout::loudestLevel() const
{
    auto loudest = 0.0;

    for (const auto& levels : hopLevels)
        for (const auto& octave : levels)
            loudest = std::max (loudest, *std::max_element (octave.begin(), octave.end()));

    // Silence, or no hop read yet, has no logarithm and gives -300 dB, far below the range.
    return loudest > 0.0 ? 20.0 * std::log10 (loudest) : -300.0;
}

double HopReadout::secondsOf (size_t hopIndex) const
{
    // A reading belongs to the end of its block: hop 0 at 44100 Hz lies at 512 / 44100, about 11.6
    // ms.
    return (double) ((hopIndex + 1) * hop) / rate;
}
