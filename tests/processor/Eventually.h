#pragma once

#include <chrono>
#include <thread>

namespace ProcessorTest
{

/** Polls `predicate` every millisecond until it holds (true) or `timeout` passes (false). For
    results that threads of their own produce on their own schedule.
*/
template <typename Predicate>
bool eventually (Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds (10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

} // namespace ProcessorTest
