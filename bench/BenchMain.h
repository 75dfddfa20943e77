#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The main of a benchmark program whose reporter prints ratios after the table (printRatios()).
//
// The programs free megabytes of small objects per iteration. With glibc's default, adaptive thresholds whether
// that memory goes back to the system (to be faulted in again next time) depends on what ran before, which made
// figures swing by a factor of three with the order of the runs. Keeping freed memory in the process measures the
// work itself, the same way for both sides of a comparison.
template <class Reporter> int runBenchmarksWithRatios(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

// The cores this process may run on (fewer under `taskset`).
inline int benchCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Stops the program when a set-up step fails: a benchmark on a half-made fixture would measure nothing.
inline void benchRequire(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
        std::exit(1);
    }
}

// The median of the values; 0 for none.
inline double benchMedian(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
