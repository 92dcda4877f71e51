#include "EngineFixture.h"
#include "UniformNoise.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using CqtTest::Engine;

namespace
{
struct Setting
{
    double rate;
    int maxBlock;
};

/** Prepares at `first`, feeds some noise, retunes to `tuning` and prepares again at `second`. */
void runUpTo (Engine& engine, Setting first, double tuning, Setting second)
{
    CqtTest::prepareEngine (engine, first.rate, first.maxBlock);
    const auto input = CqtTest::uniformNoise ((std::size_t) first.maxBlock, 1);

    for (int block = 0; block < 40; ++block)
        engine.inputBlock (input.data(), first.maxBlock);

    engine.setConcertPitch (tuning);
    CqtTest::prepareEngine (engine, second.rate, second.maxBlock);
}

/** The first block after a prepare and a transform of every octave, as the audio thread and the
    workers would run them. */
void runFirstBlock (Engine& engine, const std::vector<double>& block)
{
    engine.inputBlock (block.data(), (int) block.size());

    for (int k = 0; k < 10; ++k)
        engine.transformOctave ({ 0, k, 0 });
}

long minorFaultsOfThisThread()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

/** Minor page faults this thread takes while `run` runs. */
long faultsDuring (const std::function<void()>& run)
{
    const auto before = minorFaultsOfThisThread();
    run();
    return minorFaultsOfThisThread() - before;
}
} // namespace

// prepare leaves no kernel rebuild to the audio thread, and the kernels it builds are those that
// a rebuild on the audio thread (after a tuning change) makes for the new rate and tuning: the
// first block reads exactly what an engine that had been running at that setting reads.
TEST (EnginePreparation, LeavesTheEngineReadyForTheFirstBlock)
{
    const struct Case { Setting first; double tuning; Setting second; } cases[] = {
        { { 44100, 512 }, 440.0, { 44100, 512 } },
        { { 44100, 512 }, 432.0, { 48000, 256 } },
        { { 48000, 8192 }, 452.5, { 96000, 4096 } },
        { { 192000, 64 }, 415.305, { 88199.99, 1000 } },
    };

    for (const auto& c : cases)
    {
        Engine prepared, steady;
        EXPECT_TRUE (prepared.isKernelRebuildPending());
        runUpTo (prepared, c.first, c.tuning, c.second);
        EXPECT_FALSE (prepared.isKernelRebuildPending()) << "rate " << c.second.rate << ", maximum " << c.second.maxBlock;

        // The steady engine's kernels come from the audio thread's rebuild.
        runUpTo (steady, c.first, c.tuning, c.second);
        steady.setConcertPitch (c.tuning);
        ASSERT_TRUE (steady.isKernelRebuildPending());
        steady.inputBlock (nullptr, 0);
        EXPECT_FALSE (steady.isKernelRebuildPending());

        const auto block = CqtTest::uniformNoise ((std::size_t) c.second.maxBlock, 2);
        runFirstBlock (prepared, block);
        runFirstBlock (steady, block);

        for (int k = 0; k < 10; ++k)
        {
            const auto* actual = prepared.getOctaveResult (k);
            const auto* expected = steady.getOctaveResult (k);
            EXPECT_EQ (std::vector<std::complex<double>> (actual, actual + 48), std::vector<std::complex<double>> (expected, expected + 48))
                << "rate " << c.second.rate << ", maximum " << c.second.maxBlock << ", octave " << k;
        }
    }
}

// Every buffer that the first block and the transforms touch is written before prepare returns:
// in a fresh engine, and in one prepared again at a new rate and a larger block size, which
// allocates new buffers. The kernel rebuild that a later tuning change leaves to the audio thread
// fills memory written beforehand too. Another engine runs the same paths first, so that the
// code itself is paged in.
TEST (EnginePreparation, AudioThreadTakesNoPageFaults)
{
    const struct Case { Setting earlier, measured; } cases[] = {
        { { 44100, 512 }, { 44100, 8192 } },
        { { 48000, 256 }, { 96000, 16384 } },
        { { 48000, 480 }, { 48000, 4800 } },
        { { 96000, 1024 }, { 192000, 44100 } },
    };

    for (const auto& c : cases)
    {
        const auto block = CqtTest::uniformNoise ((std::size_t) c.measured.maxBlock, 3);
        Engine warm;
        runUpTo (warm, c.measured, 432.0, c.measured);
        runFirstBlock (warm, block);
        warm.setConcertPitch (440.0);
        warm.inputBlock (nullptr, 0);

        auto fresh = std::make_unique<Engine>();
        CqtTest::prepareEngine (*fresh, c.measured.rate, c.measured.maxBlock);
        auto reprepared = std::make_unique<Engine>();
        runUpTo (*reprepared, c.earlier, 432.0, c.measured);
        const auto where = "rate " + std::to_string ((long) c.measured.rate) + ", maximum " + std::to_string (c.measured.maxBlock);

        EXPECT_EQ (faultsDuring ([&] { runFirstBlock (*fresh, block); }), 0) << "fresh, " << where;
        EXPECT_EQ (faultsDuring ([&] { runFirstBlock (*reprepared, block); }), 0) << "prepared again, " << where;

        fresh->setConcertPitch (447.0);
        EXPECT_EQ (faultsDuring ([&] { fresh->inputBlock (nullptr, 0); }), 0) << "retuned, " << where;
    }
}
