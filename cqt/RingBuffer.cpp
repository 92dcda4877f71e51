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

void RingBuffer::readFrame (double* destination, int distance, int count) const noexcept
{
    // Masking the start is the same as adding the capacity to a negative start, and keeps any
    // distance inside the ring.
    auto index = (writePosition.load (std::memory_order_acquire) - (std::uint64_t) (std::int64_t) distance) & mask;

    for (int i = 0; i < count; ++i)
    {
        destination[i] = data[index].load (std::memory_order_relaxed);
        index = (index + 1) & mask;
    }
}

} // namespace Cqt
