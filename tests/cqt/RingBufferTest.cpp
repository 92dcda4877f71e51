/*
 * Checks the ring buffer with ramps, whose values rise by one, so that a value read back tells
 * which sample it was. Writes advance the position; readFrame takes the distance from the newest
 * sample back to the frame's first one and copies forward from there. Single-threaded cases cover
 * capacity, wrapping and reset, and the last case reads while another thread writes.
 */
#include "cqt/RingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace
{
// With the default start, the first write after a reset puts value k at index k, because writing
// begins one past position 0.
std::vector<double> ramp (int count, double first = 1.0)
{
    std::vector<double> values ((std::size_t) count);
    std::iota (values.begin(), values.end(), first);
    return values;
}
} // namespace

TEST (RingBuffer, StartsWith128Zeros)
{
    Cqt::RingBuffer ring;
    // Filled with -1 so that an element readFrame left untouched could not pass for a zero.
    std::vector<double> frame (128, -1.0);
    ring.readFrame (frame.data(), 127, 128);

    EXPECT_EQ (ring.getCapacity(), 128u);
    EXPECT_EQ (ring.getWritePosition(), 0u);
    EXPECT_EQ (frame, std::vector<double> (128, 0.0));
}

TEST (RingBuffer, ResetRoundsCapacityUpToAPowerOfTwo)
{
    const struct Case { std::size_t minimum, capacity; } cases[] = {
        { 1, 1 }, { 100, 128 }, { 992, 1024 }, { 1024, 1024 }, { 1025, 2048 }, { 1953, 2048 }
    };

    for (const auto& c : cases)
    {
        Cqt::RingBuffer ring;
        ring.reset (c.minimum);
        EXPECT_EQ (ring.getCapacity(), c.capacity) << "minimum " << c.minimum;
    }
}

TEST (RingBuffer, ReadFrameReturnsTheNewestSamplesOldestFirst)
{
    Cqt::RingBuffer ring;
    ring.reset (1024);
    const auto samples = ramp (512);
    ring.write (samples.data(), samples.size());

    std::vector<double> frame (512);
    ring.readFrame (frame.data(), 511, 512);
    EXPECT_EQ (frame, samples);
    EXPECT_EQ (ring.getWritePosition(), 512u);
}

TEST (RingBuffer, ReadFrameWithADelayEndsThatManySamplesBeforeTheNewest)
{
    Cqt::RingBuffer ring;
    ring.reset (64);
    const auto samples = ramp (200); // wraps three times

    for (std::size_t i = 0; i < samples.size(); i += 10)
        ring.write (samples.data() + i, 10);

    // The largest delay reaches back 7 + 56 = 63 samples, to the oldest one a ring of 64 still
    // holds: that frame begins at 200 - 63 = 137.
    for (const int delay : { 0, 1, 13, 56 })
    {
        std::vector<double> frame (8);
        ring.readFrame (frame.data(), 7 + delay, 8);
        EXPECT_EQ (frame, ramp (8, 200.0 - 7 - delay)) << "delay " << delay;
    }
}

TEST (RingBuffer, ResetKeepsTheSamplesAndRestartsThePosition)
{
    Cqt::RingBuffer ring;
    const auto samples = ramp (100);
    ring.write (samples.data(), samples.size());
    ring.reset (256);

    EXPECT_EQ (ring.getWritePosition(), 0u);
    std::vector<double> frame (4);
    ring.readFrame (frame.data(), 0, 4); // index 0 onwards still holds the old 0, 1, 2, 3
    EXPECT_EQ (frame, (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));

    const double next = 42.0;
    ring.write (&next, 1); // goes to index 1
    ring.readFrame (frame.data(), 1, 4);
    EXPECT_EQ (frame, (std::vector<double> { 0.0, 42.0, 2.0, 3.0 }));
}

// The reader loads the position with acquire order and copies the samples before it: it must
// never see a sample older than the position it was given.
TEST (RingBuffer, ReaderOnAnotherThreadSeesEveryPublishedSample)
{
    constexpr int total = 60000; // below the capacity, so the reader is never lapped
    Cqt::RingBuffer ring;
    ring.reset (65536);

    std::thread writer ([&ring]
    {
        const auto samples = ramp (total);

        for (int i = 0; i < total; i += 3)
            ring.write (samples.data() + i, 3);
    });

    std::vector<double> frame (8);
    int checkedFrames = 0;

    for (std::uint64_t position = 0; position < (std::uint64_t) total;)
    {
        position = ring.getWritePosition();

        // Before eight samples are in, the frame reaches back into the initial zeros: at position
        // 3 it would read 0, 0, 0, 0, 0, 1, 2, 3 and fail the step check below.
        if (position < 8)
            continue;

        ring.readFrame (frame.data(), 7, 8);
        ++checkedFrames;
        // A sample's value equals its position. The writer may publish more between the two calls,
        // so the newest value can lie above the position loaded earlier, but not below it.
        ASSERT_GE (frame[7], (double) position);

        for (std::size_t i = 1; i < frame.size(); ++i)
            ASSERT_EQ (frame[i], frame[i - 1] + 1.0);
    }

    writer.join();
    EXPECT_GT (checkedFrames, 0);
}
