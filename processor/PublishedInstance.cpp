/*
 * Publishes one instance's name and levels through atomics. writeName makes the version odd,
 * stores the characters and makes it even again; readName copies them and retries until the
 * version was even and unchanged around the copy.
 */
#include "processor/PublishedInstance.h"

#include <algorithm>
#include <cstring>
#include <thread>

void PublishedInstance::writeName (const char* utf8) noexcept
{
    // A 70-byte text starts at 63; if byte 63 continues a character begun at 62, the cut moves to
    // 62.
    auto length = std::min (std::strlen (utf8), nameCapacity - 1);

    // Never split a character: step back over continuation bytes.
    while (length > 0 && length < std::strlen (utf8) && (static_cast<unsigned char> (utf8[length]) & 0xc0) == 0x80)
        --length;

    const auto version = nameVersion.load (std::memory_order_relaxed);
    nameVersion.store (version + 1, std::memory_order_relaxed);
    // Pairs with the fence in readName: a reader that copied any new character then sees the
    // version moved and retries.
    std::atomic_thread_fence (std::memory_order_release);

    for (std::size_t i = 0; i < nameCapacity; ++i)
        name[i].store (i < length ? utf8[i] : '\0', std::memory_order_relaxed);

    nameVersion.store (version + 2, std::memory_order_release);
}

std::string PublishedInstance::readName() const
{
    std::array<char, nameCapacity> copy {};

    for (;;)
    {
        const auto before = nameVersion.load (std::memory_order_acquire);

        if ((before & 1u) == 0)
        {
            for (std::size_t i = 0; i < nameCapacity; ++i)
                copy[i] = name[i].load (std::memory_order_relaxed);

            std::atomic_thread_fence (std::memory_order_acquire);

            if (nameVersion.load (std::memory_order_relaxed) == before)
                break;
        }

        std::this_thread::yield();
    }

    copy.back() = '\0';
    return copy.data();
}

void PublishedInstance::clearLevels() noexcept
{
    for (auto& level : levels)
        level.store (-100.0f, std::memory_order_relaxed);
}
