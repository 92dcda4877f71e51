#include "processor/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/** A job that takes a given time and records when each of its runs began and ended. */
class RecordingJob
{
public:
    struct Run
    {
        Clock::time_point begin, end;
    };

    explicit RecordingJob (std::chrono::milliseconds durationToTake = 0ms) : duration (durationToTake) {}

    std::function<void()> function()
    {
        return [this]
        {
            const auto begin = Clock::now();
            const auto overlapping = ++running > 1;
            std::this_thread::sleep_for (duration);
            --running;

            const std::lock_guard<std::mutex> lock (mutex);
            overlapped = overlapped || overlapping;
            runs.push_back ({ begin, Clock::now() });
        };
    }

    std::vector<Run> getRuns()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return runs;
    }

    size_t count() { return getRuns().size(); }

    /** True while a run is between its beginning and its end. */
    bool isRunning() const { return running.load() > 0; }

    bool didOverlap()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return overlapped;
    }

private:
    const std::chrono::milliseconds duration;
    std::atomic<int> running { 0 };
    std::mutex mutex;
    std::vector<Run> runs;
    bool overlapped = false;
};

template <typename Predicate>
bool eventually (Predicate predicate, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = Clock::now() + timeout;

    while (! predicate())
    {
        if (Clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (1ms);
    }

    return true;
}
} // namespace

TEST (WorkerThread, WaitsAFullIntervalBeforeEachJobCountedFromTheEndOfTheLastOne)
{
    RecordingJob job (15ms);
    WorkerThread worker (job.function());
    worker.setInterval (30);

    const auto started = Clock::now();
    worker.start();
    ASSERT_TRUE (eventually ([&] { return job.count() >= 4; }));
    worker.stop();

    const auto runs = job.getRuns();
    EXPECT_GE (runs[0].begin - started, 30ms);

    // A fixed delay after each job, not a fixed rate: a 30 ms rate would start the next job
    // 15 ms after this one ended.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE (runs[i].begin - runs[i - 1].end, 30ms) << "run " << i;
}

TEST (WorkerThread, StopWaitsForTheRunningJobAndNoJobStartsAfterIt)
{
    RecordingJob job (100ms);
    WorkerThread worker (job.function());
    worker.setInterval (1);
    worker.start();

    ASSERT_TRUE (eventually ([&] { return job.isRunning(); }));
    worker.stop();

    EXPECT_FALSE (job.isRunning());
    const auto runsAtStop = job.count();
    EXPECT_GE (runsAtStop, 1u);

    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (job.count(), runsAtStop);
}

TEST (WorkerThread, StopEndsTheWaitAtOnceWithoutRunningTheJob)
{
    RecordingJob job;
    WorkerThread worker (job.function());
    worker.setInterval (2000);
    worker.start();

    // A stop that did not wake the thread would return only after the wait ran out, and the
    // job would have run by then.
    std::this_thread::sleep_for (20ms);
    worker.stop();
    EXPECT_EQ (job.count(), 0u);
}

TEST (WorkerThread, StoppingAWorkerThatNeverStartedDoesNothing)
{
    RecordingJob job;
    {
        WorkerThread worker (job.function());
        worker.stop();
        worker.stop();
    }
    EXPECT_EQ (job.count(), 0u);
}

TEST (WorkerThread, StartingAgainReplacesTheThreadAndTakesTheNewInterval)
{
    RecordingJob job (2ms);
    WorkerThread worker (job.function());
    worker.setInterval (60000);
    worker.start();

    // start on a running worker stops it first, so the two threads never run jobs together.
    worker.start();
    worker.stop();
    worker.setInterval (1);
    worker.start();
    worker.start();

    EXPECT_TRUE (eventually ([&] { return job.count() >= 20; }));
    worker.stop();
    EXPECT_FALSE (job.didOverlap());
}
