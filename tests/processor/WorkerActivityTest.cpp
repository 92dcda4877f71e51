#include "processor/WorkerActivity.h"

#include <gtest/gtest.h>

namespace
{
/** How many checks in a row a worker's watch answers with work. */
int checksWithWork (WorkerActivity& activity, WorkerActivity::Watch& watch)
{
    auto checks = 0;

    while (activity.hasWork (watch) && checks < 1000)
        ++checks;

    return checks;
}
} // namespace

TEST (WorkerActivity, WorkLastsAFewChecksAfterEachBlockAndOnlyWhileADisplayIsOpen)
{
    const struct Case
    {
        const char* name;
        int hopsPerBlock;
        int checksAfterABlock;
    } cases[] = {
        { "short blocks", 1, 4 },
        { "blocks of two hops", 2, 4 },
        { "blocks of sixteen hops", 16, 32 },
    };

    for (const auto& c : cases)
    {
        WorkerActivity activity;
        activity.setHopsPerBlock (c.hopsPerBlock);
        WorkerActivity::Watch watch;

        // Audio with no display is no work; a display that opens then finds the block new.
        activity.audioArrived();
        EXPECT_FALSE (activity.hasWork (watch)) << c.name;
        activity.displayOpened();
        EXPECT_EQ (checksWithWork (activity, watch), c.checksAfterABlock) << c.name;

        activity.audioArrived();
        EXPECT_EQ (checksWithWork (activity, watch), c.checksAfterABlock) << c.name;

        // A block in the middle of the quiet checks starts them again.
        activity.audioArrived();
        EXPECT_TRUE (activity.hasWork (watch));
        EXPECT_TRUE (activity.hasWork (watch));
        activity.audioArrived();
        EXPECT_EQ (checksWithWork (activity, watch), c.checksAfterABlock) << c.name;

        activity.displayClosed();
        activity.audioArrived();
        EXPECT_FALSE (activity.hasWork (watch)) << c.name;
    }
}

TEST (WorkerActivity, OnlyTheFirstDisplayAndTheFirstBlockAfterTheWorkersWentQuietRaiseTheSignal)
{
    WorkerActivity activity;
    WorkerActivity::Watch watch;
    auto raised = [&, last = activity.wakeSignal.read()]() mutable
    {
        const auto now = activity.wakeSignal.read();
        const auto changed = now != last;
        last = now;
        return changed;
    };

    activity.displayOpened();
    EXPECT_TRUE (raised());
    activity.displayOpened();
    EXPECT_FALSE (raised());

    // Steady blocks raise nothing while the workers have work.
    for (int block = 0; block < 3; ++block)
    {
        activity.audioArrived();
        EXPECT_TRUE (activity.hasWork (watch));
        EXPECT_FALSE (raised()) << block;
    }

    // Once a worker has gone quiet, the next block raises the signal, and only that one.
    EXPECT_EQ (checksWithWork (activity, watch), 3);
    activity.audioArrived();
    EXPECT_TRUE (raised());
    activity.audioArrived();
    EXPECT_FALSE (raised());

    // Closing a display wakes nobody; opening one again while another is open neither.
    activity.displayClosed();
    activity.displayClosed();
    EXPECT_FALSE (raised());
    activity.displayOpened();
    EXPECT_TRUE (raised());
}
