/*
 * Runs the registered benchmarks, then checks pairs of them against speed ratios. RatioTarget
 * objects at namespace scope fill a shared list before main starts. During the run the reporter
 * gathers times by benchmark name; afterwards printRatios looks up both names of each target and
 * compares their medians, so it has to follow RunSpecifiedBenchmarks. A missed target is only
 * printed: the exit status stays 0.
 */
#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace Bench
{

namespace
{
    struct Ratio
    {
        std::string numerator, denominator;
        double maximumRatio;
    };

    /** The registered targets; a function-local static, so registration order does not matter. */
    std::vector<Ratio>& registeredRatios()
    {
        static std::vector<Ratio> ratios;
        return ratios;
    }

    /** Console output as usual, plus every repetition's real time per iteration, in seconds. */
    class CollectingReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // Aggregate rows and failed runs are left out, so neither skews the median. The
            // adjusted time is in the run's own unit; dividing by units per second makes runs
            // comparable: 150 us / 1e6 = 0.00015 s.
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    seconds[run.run_name.str()].push_back (run.GetAdjustedRealTime()
                                                           / benchmark::GetTimeUnitMultiplier (run.time_unit));
        }

        /** The median over the repetitions of `name`, or a negative value when it did not run. */
        double medianSeconds (const std::string& name) const
        {
            const auto found = seconds.find (name);

            if (found == seconds.end())
                return -1.0;

            // A copy, since nth_element reorders its range and this method is const. It is never
            // empty: an entry appears only when a time is pushed.
            auto times = found->second;
            const auto middle = times.size() / 2;
            std::nth_element (times.begin(), times.begin() + long (middle), times.end());
            const auto upper = times[middle];

            if (times.size() % 2 == 1)
                return upper;

            // With an even count, nth_element has left the lower half before `middle`, and its
            // largest is the other middle value: { 4, 1, 3, 2 } gives upper 3, lower 2, median
            // 2.5.
            return 0.5 * (upper + *std::max_element (times.begin(), times.begin() + long (middle)));
        }

    private:
        std::map<std::string, std::vector<double>> seconds;
    };

    void printRatios (const CollectingReporter& reporter)
    {
        for (const auto& ratio : registeredRatios())
        {
            const auto numerator = reporter.medianSeconds (ratio.numerator);
            const auto denominator = reporter.medianSeconds (ratio.denominator);

            // Catches the -1 of a name without times, and a zero denominator before the division.
            if (numerator < 0.0 || denominator <= 0.0)
            {
                std::printf ("%s / %s: not run\n", ratio.numerator.c_str(), ratio.denominator.c_str());
                continue;
            }

            const auto value = numerator / denominator;
            std::printf ("%s / %s = %.2f (target <= %.2f): %s\n", ratio.numerator.c_str(),
                         ratio.denominator.c_str(), value, ratio.maximumRatio,
                         value <= ratio.maximumRatio ? "met" : "MISSED");
        }
    }
} // namespace

RatioTarget::RatioTarget (std::string numerator, std::string denominator, double maximumRatio)
{
    registeredRatios().push_back ({ std::move (numerator), std::move (denominator), maximumRatio });
}

} // namespace Bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    Bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    std::fflush (stdout);
    Bench::printRatios (reporter);
    return 0;
}
