#pragma once

#include <atomic>
#include <cstdint>

/** A count on which threads sleep without timed wake-ups until another thread raises it.

    A sleeper reads the count, checks whether it has work, and sleeps only while the count still
    holds what it read: a raise that lands after the read ends the sleep at once, so no wake-up is
    lost. Raising is lock-free and never waits (C++20 atomic notify, a futex wake on Linux), so the
    audio thread may raise it.
*/
class WakeSignal
{
public:
    using Count = std::uint32_t;

    /** The count now; read it before deciding to sleep. Any thread. */
    Count read() const noexcept { return count.load (std::memory_order_acquire); }

    /** Sleeps until the count differs from `seen` (returns at once if it already does). */
    void sleepWhileUnchanged (Count seen) const noexcept { count.wait (seen, std::memory_order_acquire); }

    /** Raises the count and wakes every sleeper. Any thread; no lock, no wait. */
    void raise() noexcept
    {
        count.fetch_add (1, std::memory_order_release);
        count.notify_all();
    }

private:
    std::atomic<Count> count { 0 };
};
