#include "processor/WorkerThread.h"

#include <chrono>
#include <system_error>
#include <utility>

WorkerThread::WorkerThread (std::function<void()> jobToRun, std::function<bool()> hasWorkToDo, WakeSignal& signalToSleepOn)
    : job (std::move (jobToRun))
    , hasWork (std::move (hasWorkToDo))
    , wakeSignal (signalToSleepOn)
{
}

WorkerThread::~WorkerThread()
{
    stop();
}

void WorkerThread::setInterval (std::int64_t milliseconds)
{
    interval = milliseconds;
}

void WorkerThread::start()
{
    stop();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = false;
    }

    try
    {
        thread = std::thread (&WorkerThread::run, this);
    }
    catch (const std::system_error&)
    {
        // Out of threads: this worker's octave is simply not analysed, the audio goes on.
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = true;
    }
}

void WorkerThread::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopRequested = true;
    }

    condition.notify_one();
    wakeSignal.raise();

    if (thread.joinable())
        thread.join();
}

void WorkerThread::run()
{
    std::unique_lock<std::mutex> lock (mutex);
    auto wokenFromSleep = false;

    while (! stopRequested)
    {
        // Read before asking for work, so that a raise after the answer ends the sleep.
        const auto seen = wakeSignal.read();

        if (! hasWork())
        {
            sleep (lock, seen);
            wokenFromSleep = true;
            continue;
        }

        // Work that woke the thread runs at once; after that, one job per interval. A signal or
        // a spurious wake-up of the timed wait runs nothing, and the loop starts a fresh wait.
        if (wokenFromSleep || condition.wait_for (lock, std::chrono::milliseconds (interval)) == std::cv_status::timeout)
            job();

        wokenFromSleep = false;
    }
}

void WorkerThread::sleep (std::unique_lock<std::mutex>& lock, WakeSignal::Count seen)
{
    lock.unlock();
    wakeSignal.sleepWhileUnchanged (seen);
    lock.lock();
}
