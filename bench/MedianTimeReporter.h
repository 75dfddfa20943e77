#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console table, keeping each benchmark's median CPU time per iteration (seconds) to print ratios after it. CPU
// time, since the machine may be shared and both sides of a comparison run single-threaded.
class MedianTimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                mSeconds[run.run_name.function_name] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median seconds of a benchmark function; 0 when it did not run.
    double seconds(const std::string& function) const {
        auto it = mSeconds.find(function);
        return it == mSeconds.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> mSeconds;
};
