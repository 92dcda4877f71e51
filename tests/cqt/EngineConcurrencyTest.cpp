#include "EngineFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using CqtTest::EngineFixture;

namespace
{
bool allFinite (const std::complex<double>* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (values[i].real()) || ! std::isfinite (values[i].imag()))
            return false;

    return true;
}
} // namespace

// The processor's mix: the audio thread feeds blocks (and rebuilds the kernels after each tuning
// change), ten workers transform their octaves, and the message thread retunes and reads the
// frequency table, all at once. Built with -DTESSIVIEW_SANITIZER=thread this checks for races;
// in any build it checks that the engine ends up on the newest tuning in every octave.
TEST (EngineConcurrency, AudioWorkersAndRetuningRunTogether)
{
    EngineFixture stressed;
    stressed.prepare (44100, 512);
    std::atomic<bool> audioRunning { true };
    std::array<std::atomic<long>, 10> jobs {};
    std::atomic<bool> resultsFinite { true };

    std::vector<std::thread> workers;

    for (int k = 0; k < 10; ++k)
    {
        workers.emplace_back ([&, k]
        {
            while (audioRunning.load())
            {
                stressed.engine->transformOctave ({ 0, k, 0 });

                if (! allFinite (stressed.engine->getOctaveResult (k), 48))
                    resultsFinite = false;

                ++jobs[(std::size_t) k];
                std::this_thread::yield();
            }
        });
    }

    std::thread audio ([&]
    {
        stressed.feedSine (1000.0, 0.0, 512L * 3000);
        audioRunning = false;
    });

    const double pitches[] = { 415.305, 440.0, 466.164, 432.0 };
    long retunings = 0;
    bool frequenciesPositive = true;

    while (audioRunning.load())
    {
        stressed.engine->setConcertPitch (pitches[retunings++ % 4]);

        for (const auto& row : stressed.engine->getBinFrequencies())
            for (const auto& frequency : row)
                frequenciesPositive = frequenciesPositive && frequency.load() > 0.0;

        std::this_thread::yield();
    }

    audio.join();

    for (auto& worker : workers)
        worker.join();

    stressed.engine->setConcertPitch (432.0);

    EXPECT_TRUE (resultsFinite.load());
    EXPECT_TRUE (frequenciesPositive);
    EXPECT_GT (retunings, 0);

    for (int k = 0; k < 10; ++k)
        EXPECT_GT (jobs[(std::size_t) k].load(), 0) << "octave " << k;

    // Every octave must now use the kernels of the newest tuning: once both have been fed the
    // same signal for long enough, the stressed engine matches a fresh one tuned to 432 Hz.
    EngineFixture reference;
    reference.engine->setConcertPitch (432.0);
    reference.prepare (44100, 512);
    stressed.time = 0;
    stressed.feedSine (700.0, 0.5, 512L * 64);
    reference.feedSine (700.0, 0.5, 512L * 64);

    for (int k = 0; k < 5; ++k)
    {
        const auto actual = stressed.transform (k);
        const auto expected = reference.transform (k);

        for (std::size_t b = 0; b < 48; ++b)
            EXPECT_NEAR (std::abs (actual[b] - expected[b]), 0.0, 1.0e-9) << "octave " << k << ", bin " << b;
    }
}
