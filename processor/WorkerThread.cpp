#include "processor/WorkerThread.h"

#include <chrono>
#include <system_error>
#include <utility>

WorkerThread::WorkerThread (std::function<void()> jobToRun)
    : job (std::move (jobToRun))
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

    if (thread.joinable())
        thread.join();
}

void WorkerThread::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    while (! stopRequested)
    {
        // A signal or a spurious wake-up runs nothing; the loop then starts a fresh full wait.
        if (condition.wait_for (lock, std::chrono::milliseconds (interval)) == std::cv_status::timeout)
            job();
    }
}
