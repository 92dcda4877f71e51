#pragma once

#include <sys/types.h>

#include <vector>

/** Records every timed condition-variable wait that a thread of this test program starts.

    std::condition_variable::wait_for reaches the C library through pthread_cond_clockwait. The
    test program defines that function itself (TimedWaitLog.cpp): it notes the calling thread and
    the time it asked to wait, then passes the call on to the C library. Tests read the log to see
    which threads wait, and for how long, without any help from the code under test.
*/
namespace TimedWaitLog
{

struct Wait
{
    pid_t thread;
    double milliseconds;
};

/** Forgets every wait recorded so far. */
void clear();

/** The waits recorded since the last clear, in the order they began. */
std::vector<Wait> get();

} // namespace TimedWaitLog
