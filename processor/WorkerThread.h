#pragma once

#include "processor/WakeSignal.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

/** A thread that runs one job over and over while it has work, waiting a fixed interval after
    each run, and sleeps without timed wake-ups while it has none.

    The processor owns one per octave; each runs that octave's transform. Before each wait the
    thread asks `hasWork`. With work it waits one interval on a condition variable, which `stop`
    can end at once, and then runs the job. Without work it sleeps on a WakeSignal until that is
    raised, and runs the job at once if it then has work. The job runs with the worker's mutex
    held, which makes `stop` wait for a job that is running.
*/
class WorkerThread
{
public:
    /** A stopped worker that will run `jobToRun` once started, while `hasWorkToDo` (asked on the
        worker's thread, under its mutex) says so, and sleep on `signalToSleepOn` otherwise.
        Allocates only the two bindings.
    */
    WorkerThread (std::function<void()> jobToRun, std::function<bool()> hasWorkToDo, WakeSignal& signalToSleepOn);

    /** Stops the thread (waiting for a running job) before the members go. */
    ~WorkerThread();

    /** Sets the wait between two runs, in milliseconds; call only while the worker is stopped. */
    void setInterval (std::int64_t milliseconds);

    /** Stops the worker if it runs, then starts a new thread that waits one interval before the
        first run. If the system cannot create a thread, the worker stays stopped. Message thread.
    */
    void start();

    /** Requests the end, wakes the thread (also from its sleep on the signal, which wakes the
        signal's other sleepers too: they check for work and sleep again) and joins it; when this
        returns no job of this worker runs any more. Does nothing to a stopped worker. Message
        thread; blocks for a running job.
    */
    void stop();

private:
    /** The thread's body: timed waits and the job while there is work, sleeps while there is none. */
    void run();

    /** Sleeps on the signal until it moves from `seen`; the mutex is free meanwhile. */
    void sleep (std::unique_lock<std::mutex>& lock, WakeSignal::Count seen);

    std::thread thread;

    // Read by the thread, written only while it is stopped: the thread's start and join order
    // the accesses.
    std::int64_t interval = 0;
    std::function<void()> job;
    std::function<bool()> hasWork;
    WakeSignal& wakeSignal;

    // Guarded by mutex, which the thread holds except while it waits or sleeps.
    bool stopRequested = true;
    std::mutex mutex;
    std::condition_variable condition;
};
