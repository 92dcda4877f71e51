#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/** A thread that runs one job over and over, waiting a fixed interval after each run.

    The processor owns one per octave; each runs that octave's transform. The wait is a timed
    wait on a condition variable, so an idle worker wakes once per interval and `stop` can end
    the wait at once. The job runs with the worker's mutex held, which makes `stop` wait for a
    job that is running.
*/
class WorkerThread
{
public:
    /** A stopped worker that will run `jobToRun` once started; allocates only the job's binding. */
    explicit WorkerThread (std::function<void()> jobToRun);

    /** Stops the thread (waiting for a running job) before the members go. */
    ~WorkerThread();

    /** Sets the wait between two runs, in milliseconds; call only while the worker is stopped. */
    void setInterval (std::int64_t milliseconds);

    /** Stops the worker if it runs, then starts a new thread that waits one interval before the
        first run. If the system cannot create a thread, the worker stays stopped. Message thread.
    */
    void start();

    /** Requests the end, wakes the thread and joins it; when this returns no job of this worker
        runs any more. Does nothing to a stopped worker. Message thread; blocks for a running job.
    */
    void stop();

private:
    /** The thread's body: timed waits, and the job after each wait that ran out. */
    void run();

    std::thread thread;

    // Read by the thread, written only while it is stopped: the thread's start and join order
    // the accesses.
    std::int64_t interval = 0;
    std::function<void()> job;

    // Guarded by mutex, which the thread holds except while it waits.
    bool stopRequested = true;
    std::mutex mutex;
    std::condition_variable condition;
};
