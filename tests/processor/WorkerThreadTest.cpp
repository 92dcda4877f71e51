#include "Eventually.h"
#include "TimedWaitLog.h"
#include "processor/WorkerThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using ProcessorTest::eventually;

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

/** Whether a worker has work, switched by the test; it notes the thread that asks. */
class SwitchedWork
{
public:
    explicit SwitchedWork (bool initially) : work (initially) {}

    std::function<bool()> function()
    {
        return [this]
        {
            asker = gettid();
            const auto answer = work.load();
            refusals += answer ? 0 : 1;
            ++questions;
            return answer;
        };
    }

    /** Switches the answer and raises the signal, as the processor does when work appears. */
    void set (bool hasWork)
    {
        work = hasWork;
        signal.raise();
    }

    WakeSignal signal;
    std::atomic<bool> work;
    std::atomic<pid_t> asker { 0 };
    std::atomic<int> questions { 0 };
    /** The questions answered without work. */
    std::atomic<int> refusals { 0 };
};

/** A worker that always has work. */
struct BusyWorker
{
    explicit BusyWorker (std::function<void()> job) : worker (std::move (job), [] { return true; }, signal) {}

    WakeSignal signal;
    WorkerThread worker;
};

size_t timedWaitsOf (pid_t thread)
{
    const auto waits = TimedWaitLog::get();
    return (size_t) std::count_if (waits.begin(), waits.end(), [&] (const auto& wait) { return wait.thread == thread; });
}
} // namespace

TEST (WorkerThread, WaitsAFullIntervalBeforeEachJobCountedFromTheEndOfTheLastOne)
{
    RecordingJob job (15ms);
    BusyWorker busy (job.function());
    auto& worker = busy.worker;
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
    BusyWorker busy (job.function());
    auto& worker = busy.worker;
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
    BusyWorker busy (job.function());
    auto& worker = busy.worker;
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
        BusyWorker busy (job.function());
        busy.worker.stop();
        busy.worker.stop();
    }
    EXPECT_EQ (job.count(), 0u);
}

TEST (WorkerThread, StartingAgainReplacesTheThreadAndTakesTheNewInterval)
{
    RecordingJob job (2ms);
    BusyWorker busy (job.function());
    auto& worker = busy.worker;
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

TEST (WorkerThread, WithoutWorkItSleepsWithoutTimedWaitsAndStopStillEndsIt)
{
    RecordingJob job;
    SwitchedWork work (false);
    WorkerThread worker (job.function(), work.function(), work.signal);
    worker.setInterval (1);
    worker.start();

    ASSERT_TRUE (eventually ([&] { return work.questions.load() > 0; }));
    TimedWaitLog::clear();
    std::this_thread::sleep_for (100ms);

    // A 1 ms interval would have given a hundred timed waits by now.
    EXPECT_EQ (timedWaitsOf (work.asker), 0u);
    EXPECT_EQ (work.questions.load(), 1);

    // A raise without work wakes it to ask once more, and it sleeps again.
    work.set (false);
    EXPECT_TRUE (eventually ([&] { return work.questions.load() == 2; }));
    std::this_thread::sleep_for (20ms);
    EXPECT_EQ (work.questions.load(), 2);

    worker.stop();
    EXPECT_EQ (job.count(), 0u);
}

TEST (WorkerThread, WorkThatWakesItRunsAtOnceThenWaitsAnInterval)
{
    RecordingJob job;
    SwitchedWork work (false);
    WorkerThread worker (job.function(), work.function(), work.signal);
    worker.setInterval (60000);
    worker.start();
    ASSERT_TRUE (eventually ([&] { return work.questions.load() > 0; }));

    // With a minute's interval, a job within the test's timeout can only follow the wake-up.
    TimedWaitLog::clear();
    work.set (true);
    ASSERT_TRUE (eventually ([&] { return job.count() == 1; }));

    // Then it waits on the clock again.
    EXPECT_TRUE (eventually ([&] { return timedWaitsOf (work.asker) == 1; }));
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (job.count(), 1u);

    worker.stop();
}

TEST (WorkerThread, WhenTheWorkEndsItStopsRunningJobs)
{
    RecordingJob job;
    SwitchedWork work (true);
    WorkerThread worker (job.function(), work.function(), work.signal);
    worker.setInterval (5);
    worker.start();
    ASSERT_TRUE (eventually ([&] { return job.count() >= 3; }));

    // Once it has heard that there is no work, it sleeps.
    work.work = false;
    ASSERT_TRUE (eventually ([&] { return work.refusals.load() > 0; }));
    const auto runsAsleep = job.count();
    const auto questionsAsleep = work.questions.load();
    std::this_thread::sleep_for (100ms);
    EXPECT_EQ (job.count(), runsAsleep);
    EXPECT_EQ (work.questions.load(), questionsAsleep);

    worker.stop();
}
