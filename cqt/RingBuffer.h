#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Cqt
{

/** A power-of-two ring of samples with one writer and one reader on different threads.

    The writer stores the samples first and then publishes its new position with release order;
    the reader loads the position once with acquire order and copies the frame that ends there.
    The samples themselves are relaxed atomics, so a reader that the writer laps (held up for
    longer than capacity - frame length new samples) copies a mix of old and new samples but never
    races. No locks anywhere.
*/
class RingBuffer
{
public:
    /** A ring of capacity 128, all zeros. Allocates. */
    RingBuffer();

    /** Makes the capacity the smallest power of two not less than `minimumSize` (keeping the
        samples that still fit, new ones zero) and restarts at position 0. Message thread, while
        neither side runs; allocates. */
    void reset (std::size_t minimumSize);

    /** Appends `count` samples and then publishes the new position. Writer thread; no allocation. */
    void write (const double* samples, std::size_t count) noexcept;

    /** Copies `count` samples starting `distance` samples before the newest one, oldest first:
        distance = count - 1 + d gives the count samples that end d samples before the newest.
        Reader thread; no allocation. */
    void readFrame (double* destination, int distance, int count) const noexcept;

    /** As readFrame, each sample multiplied by weights[i] on its way into destination[i] (one
        pass, e.g. a window). Reader thread; no allocation. */
    void readWeightedFrame (double* destination, const double* weights, int distance, int count) const noexcept;

    /** Number of samples the ring holds. */
    std::size_t getCapacity() const noexcept { return capacity; }

    /** Index of the newest sample (masked; the first sample after a reset goes to index 1). Any thread. */
    std::uint64_t getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }

private:
    /** Calls take (i, sample) for the count samples ending distance - count + 1 before the
        newest one, oldest first. */
    template <typename Take>
    void forEachInFrame (int distance, int count, Take&& take) const noexcept;

    std::unique_ptr<std::atomic<double>[]> data;
    std::size_t capacity = 0;
    std::uint64_t mask = 0;
    std::atomic<std::uint64_t> writePosition { 0 };
};

} // namespace Cqt
