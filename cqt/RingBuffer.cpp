#include "RingBuffer.h"

#include <algorithm>

namespace Cqt
{

RingBuffer::RingBuffer()
{
    reset (128);
}

void RingBuffer::reset (std::size_t minimumSize)
{
    std::size_t newCapacity = 1;

    while (newCapacity < minimumSize)
        newCapacity *= 2;

    auto newData = std::make_unique<std::atomic<double>[]> (newCapacity);
    const auto kept = std::min (capacity, newCapacity);

    for (std::size_t i = 0; i < newCapacity; ++i)
        newData[i].store (i < kept ? data[i].load (std::memory_order_relaxed) : 0.0, std::memory_order_relaxed);

    data = std::move (newData);
    capacity = newCapacity;
    mask = newCapacity - 1;
    writePosition.store (0, std::memory_order_release);
}

void RingBuffer::write (const double* samples, std::size_t count) noexcept
{
    // Only this thread changes the position, so its own relaxed load is current.
    auto position = writePosition.load (std::memory_order_relaxed);

    for (std::size_t i = 0; i < count; ++i)
    {
        position = (position + 1) & mask;
        data[position].store (samples[i], std::memory_order_relaxed);
    }

    writePosition.store (position, std::memory_order_release);
}

template <typename Take>
void RingBuffer::forEachInFrame (int distance, int count, Take&& take) const noexcept
{
    // Masking the start is the same as adding the capacity to a negative start, and keeps any
    // distance inside the ring. The frame is then at most two contiguous runs.
    const auto start = (writePosition.load (std::memory_order_acquire) - (std::uint64_t) (std::int64_t) distance) & mask;
    const auto firstRun = std::min ((std::size_t) count, capacity - (std::size_t) start);
    const auto* first = data.get() + start;
    const auto ringMask = mask; // a local, so the loop need not reload it after each store

    for (std::size_t i = 0; i < firstRun; ++i)
        take (i, first[i].load (std::memory_order_relaxed));

    for (std::size_t i = firstRun; i < (std::size_t) count; ++i)
        take (i, data[(i - firstRun) & ringMask].load (std::memory_order_relaxed));
}

void RingBuffer::readFrame (double* destination, int distance, int count) const noexcept
{
    forEachInFrame (distance, count, [destination] (std::size_t i, double sample) { destination[i] = sample; });
}

void RingBuffer::readWeightedFrame (double* destination, const double* weights, int distance, int count) const noexcept
{
    forEachInFrame (distance, count, [destination, weights] (std::size_t i, double sample) { destination[i] = sample * weights[i]; });
}

} // namespace Cqt
