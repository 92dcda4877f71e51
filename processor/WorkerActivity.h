#pragma once

#include "processor/WakeSignal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

/** Decides when the octave workers have work: while at least one display is open (or an editor
    of another instance watches this one) and audio has arrived within the last few hops. Otherwise the workers sleep on `wakeSignal`, which the first
    display to open and the first block after a quiet spell raise.

    Each worker keeps a Watch of its own and asks hasWork before each wait (once per hop), so a
    worker goes to sleep only after it has analysed the newest audio a few times.
*/
class WorkerActivity
{
public:
    /** The fewest checks without new audio after which a worker sleeps: four hops, about 40 ms. */
    static constexpr int fewestQuietChecks = 4;

    /** One worker's view of the audio: the block count it saw last, and its checks since. */
    struct Watch
    {
        std::uint64_t blocksSeen = 0;
        int quietChecks = std::numeric_limits<int>::max(); // quiet until audio arrives
    };

    /** Sets how many quiet checks send a worker to sleep: four, or two host blocks of
        `hopsPerBlock` hops where that is longer, so that a stream of long blocks keeps the
        workers awake between them. Call only while every worker is stopped.
    */
    void setHopsPerBlock (int hopsPerBlock) noexcept { quietChecksBeforeSleep = std::max (fewestQuietChecks, 2 * hopsPerBlock); }

    /** Counts a display that opened; the first one wakes the workers. Message thread. */
    void displayOpened() noexcept
    {
        if (openDisplays.fetch_add (1, std::memory_order_acq_rel) == 0)
            wakeSignal.raise();
    }

    /** Counts a display that closed; the workers notice at their next check. Message thread. */
    void displayClosed() noexcept { openDisplays.fetch_sub (1, std::memory_order_acq_rel); }

    bool isDisplayOpen() const noexcept { return openDisplays.load (std::memory_order_acquire) > 0; }

    /** Counts a block of audio; after a quiet spell it wakes the workers. Audio thread; no lock,
        no wait, and only that one wake-up: a steady block raises nothing.
    */
    void audioArrived() noexcept
    {
        blocksArrived.fetch_add (1, std::memory_order_seq_cst);

        if (workersQuiet.load (std::memory_order_seq_cst) && workersQuiet.exchange (false, std::memory_order_seq_cst))
            wakeSignal.raise();
    }

    /** Whether the worker owning `watch` should keep waking on the clock, as a display of this
        instance is open or `watchedElsewhere` says another instance's editor shows it. Worker
        thread, before each wait; no lock.
    */
    bool hasWork (Watch& watch, bool watchedElsewhere = false) noexcept
    {
        if (! isDisplayOpen() && ! watchedElsewhere)
            return false;

        const auto arrived = blocksArrived.load (std::memory_order_seq_cst);

        if (arrived != watch.blocksSeen)
        {
            watch.blocksSeen = arrived;
            watch.quietChecks = 0;
            return true;
        }

        if (watch.quietChecks < quietChecksBeforeSleep && ++watch.quietChecks < quietChecksBeforeSleep)
            return true;

        // The flag goes up before the last look at the count: a block landing in between is
        // either seen here or sees the flag and raises the signal.
        workersQuiet.store (true, std::memory_order_seq_cst);
        return blocksArrived.load (std::memory_order_seq_cst) != arrived;
    }

    /** Where the workers sleep while they have no work. */
    WakeSignal wakeSignal;

private:
    // Written while the workers are stopped; their start orders the write before their reads.
    int quietChecksBeforeSleep = fewestQuietChecks;

    std::atomic<int> openDisplays { 0 };
    std::atomic<std::uint64_t> blocksArrived { 0 };
    std::atomic<bool> workersQuiet { false };
};
