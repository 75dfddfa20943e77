#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/av/testing/FFprobe.h"

// Timing for the benchmarks that run the ffmpeg tool beside our own code.

// Seconds between two steady-clock times.
inline double benchSeconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A whole run of the ffmpeg tool with the arguments, in seconds (a failed run is said on stderr).
inline double runFFmpegTool(const std::string& arguments) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = pf::FFprobe::ffmpeg(arguments);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", arguments.c_str());
    }
    return benchSeconds(t0, t1);
}
