#pragma once

#include <utility>

/** Counts what one thread asks of the system while it runs a piece of work: heap calls (malloc,
    free and their kin, which operator new and delete reach), mutex and read-write locks, and the
    calls that enter the kernel or wake another thread (write, send, syscall, which futex waits
    and wakes go through, condition signals, semaphores, sleeps and yields).

    The program that links AudioThreadCounter.cpp interposes those functions for every library
    it loads; only the thread inside countDuring is counted, and nothing else changes.
*/
struct AudioThreadCounter
{
    struct Counts
    {
        int heapCalls = 0;
        int locks = 0;
        int systemCalls = 0;

        Counts& operator+= (const Counts& other)
        {
            heapCalls += other.heapCalls;
            locks += other.locks;
            systemCalls += other.systemCalls;
            return *this;
        }
    };

    /** Runs `work` on the calling thread and returns what it asked for there. */
    template <typename Work>
    static Counts countDuring (Work&& work)
    {
        start();
        std::forward<Work> (work)();
        return stop();
    }

private:
    static void start() noexcept;
    static Counts stop() noexcept;
};
