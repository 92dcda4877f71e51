/*
 * Keeps one process-wide log of timed waits, appended to by whichever thread waits and copied or
 * emptied by tests, all under one mutex.
 */
#include "TimedWaitLog.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

namespace
{
std::mutex logMutex;
std::vector<TimedWaitLog::Wait> waits;

double millisecondsBetween (const timespec& from, const timespec& to)
{
    // The nanosecond part may be negative: 1.9 s to 2.1 s gives 1000 - 800 = 200.
    return (double) (to.tv_sec - from.tv_sec) * 1.0e3 + (double) (to.tv_nsec - from.tv_nsec) * 1.0e-6;
}
} // namespace

void TimedWaitLog::clear()
{
    const std::lock_guard<std::mutex> lock (logMutex);
    waits.clear();
}

std::vector<TimedWaitLog::Wait> TimedWaitLog::get()
{
    const std::lock_guard<std::mutex> lock (logMutex);
    return waits;
}

extern "C" int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline)
{
    using Function = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
    // RTLD_NEXT skips this definition, which would otherwise call itself.
    static const auto library = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "pthread_cond_clockwait"));

    timespec now {};
    // The deadline is absolute, so the remaining time only makes sense on the caller's clock.
    clock_gettime (clock, &now);

    {
        // Released before the real wait, which would otherwise block other threads' logging.
        const std::lock_guard<std::mutex> lock (logMutex);

        // A bounded log: a test reads at most a few seconds of waits.
        if (waits.size() < 1000000)
            waits.push_back ({ gettid(), millisecondsBetween (now, *deadline) });
    }

    return library (condition, mutex, clock, deadline);
}
