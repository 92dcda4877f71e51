#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace Cqt
{

/** Alignment of every vector buffer of the engine, in bytes (one cache line, two AVX registers). */
constexpr std::size_t bufferAlignment = 64;

/** A stride that visits every page of a buffer (no system uses smaller pages). */
constexpr std::size_t pageStride = 4096;

/** Allocates `bytes` of zeroed memory starting on a 64-byte boundary, its pages mapped.

    The request is over-allocated by 64 bytes and rounded up to a multiple of 64; the pointer the
    system allocator returned is kept in the 8 bytes just below the aligned address, which is how
    alignedFree finds it again. Throws std::bad_alloc on failure. Not for the audio thread.
*/
inline void* alignedAllocate (std::size_t bytes)
{
    static_assert (alignof (std::max_align_t) >= sizeof (void*), "the raw pointer must fit below the aligned address");

    const auto rounded = (bytes + bufferAlignment - 1) & ~(bufferAlignment - 1);
    const auto total = rounded + bufferAlignment;
    auto* raw = static_cast<unsigned char*> (std::calloc (total, 1));

    if (raw == nullptr)
        throw std::bad_alloc();

    // calloc hands out fresh pages unmapped, and the first touch would then fault on whichever
    // thread came first, often the audio thread. A write to every page maps them here. Volatile,
    // since compilers may otherwise drop stores of zero into memory calloc returned.
    for (std::size_t offset = 0; offset < total; offset += pageStride)
        static_cast<volatile unsigned char*> (raw)[offset] = 0;

    // calloc's result is max_align_t-aligned, so the next 64-byte boundary strictly above it
    // leaves at least 8 bytes in front of it.
    const auto address = reinterpret_cast<std::uintptr_t> (raw) + bufferAlignment;
    auto* aligned = reinterpret_cast<unsigned char*> (address & ~std::uintptr_t (bufferAlignment - 1));
    std::memcpy (aligned - sizeof (void*), &raw, sizeof (void*));
    return aligned;
}

/** Releases memory obtained from alignedAllocate; null is ignored. */
inline void alignedFree (void* aligned) noexcept
{
    if (aligned == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, static_cast<unsigned char*> (aligned) - sizeof (void*), sizeof (void*));
    std::free (raw);
}

/** A fixed-size, zero-initialised, 64-byte-aligned array of trivially copyable values, its memory
    written (so mapped) when it is allocated.

    Allocates only in its constructor (and in assignment from a sized buffer), so it can be held by
    objects whose processing paths must not allocate. Move-only.
*/
template <typename Type>
class AlignedBuffer
{
    static_assert (std::is_trivially_copyable_v<Type>, "AlignedBuffer holds plain values only");

public:
    AlignedBuffer() = default;

    /** Allocates `numElements` zeroed elements. Not for the audio thread. */
    explicit AlignedBuffer (std::size_t numElements)
        : elements (static_cast<Type*> (alignedAllocate (numElements * sizeof (Type))))
        , count (numElements)
    {
    }

    ~AlignedBuffer() { alignedFree (elements); }

    AlignedBuffer (AlignedBuffer&& other) noexcept
        : elements (other.elements), count (other.count)
    {
        other.elements = nullptr;
        other.count = 0;
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            alignedFree (elements);
            elements = other.elements;
            count = other.count;
            other.elements = nullptr;
            other.count = 0;
        }

        return *this;
    }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    Type* data() noexcept { return elements; }
    const Type* data() const noexcept { return elements; }
    std::size_t size() const noexcept { return count; }

    Type& operator[] (std::size_t index) noexcept { return elements[index]; }
    const Type& operator[] (std::size_t index) const noexcept { return elements[index]; }

    Type* begin() noexcept { return elements; }
    Type* end() noexcept { return elements + count; }
    const Type* begin() const noexcept { return elements; }
    const Type* end() const noexcept { return elements + count; }

    /** Sets every element to zero; no allocation. */
    void clear() noexcept
    {
        if (elements != nullptr)
            std::memset (static_cast<void*> (elements), 0, count * sizeof (Type));
    }

private:
    Type* elements = nullptr;
    std::size_t count = 0;
};

} // namespace Cqt
