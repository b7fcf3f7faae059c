#pragma once

// The console report of Google Benchmark, keeping each run's rate (its
// "spin_steps_per_s" counter) for a summary printed after all runs, and the
// run of every registered benchmark through it.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    std::map<std::string, double> cores;  // a run's "cores" counter, where it has one

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto it = r.counters.find("spin_steps_per_s");
            if (it != r.counters.end())
                rate[r.benchmark_name()] = it->second.value;
            const auto c = r.counters.find("cores");
            if (c != r.counters.end())
                cores[r.benchmark_name()] = c->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The best rate of the repetitions of run `name` (its aggregates left out).
inline double bestRate(const RateReporter& reporter, const std::string& name)
{
    double best = 0.0;
    for (const auto& [run, rate] : reporter.rate)
        if (run.rfind(name + "/", 0) == 0 && run.find("_mean") == std::string::npos &&
            run.find("_median") == std::string::npos && run.find("_stddev") == std::string::npos &&
            run.find("_cv") == std::string::npos && rate > best)
            best = rate;
    return best;
}

// The "cores" counter of the repetition of run `name` with the best rate; 0
// where it has none.
inline double coresOfBest(const RateReporter& reporter, const std::string& name)
{
    double best = 0.0, cores = 0.0;
    for (const auto& [run, rate] : reporter.rate)
        if (run.rfind(name + "/", 0) == 0 && rate > best && reporter.cores.count(run)) {
            best = rate;
            cores = reporter.cores.at(run);
        }
    return cores;
}

// Runs what is registered (as the command line filters it) through
// `reporter`; false when the command line holds arguments it does not know.
inline bool runBenchmarks(int argc, char** argv, RateReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
