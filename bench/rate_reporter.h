#pragma once

// The console report of Google Benchmark, keeping each run's rate (its
// "spin_steps_per_s" counter) for a summary printed after all runs.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const auto it = r.counters.find("spin_steps_per_s");
            if (it != r.counters.end())
                rate[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
