/*
 * Tone measurements over a vector of float samples, all built on one Goertzel filter. power()
 * measures one frequency in one window; strongest() repeats it for several frequencies, and
 * locateBurst() slides the window one sample at a time. peak() looks at amplitude alone.
 */
#include "platform/av/testing/AudioAnalysis.h"

#include <algorithm>
#include <cmath>

namespace pf {

double AudioAnalysis::power(const std::vector<float>& samples, size_t first, size_t count, double hz, double rate) {
    const double pi = 3.14159265358979323846;
    double coeff = 2 * std::cos(2 * pi * hz / rate);
    double s1 = 0, s2 = 0;
    size_t end = std::min(samples.size(), first + count);
    for (size_t i = first; i < end; ++i) {
        double s = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Dividing by n² makes windows of different lengths comparable: a sine of amplitude A gives
    // about A²/4. An empty window gives 0.
    double n = static_cast<double>(end > first ? end - first : 1);
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

double AudioAnalysis::strongest(const std::vector<float>& samples, size_t first, size_t count,
                                const std::vector<double>& candidates, double rate) {
    // Starting at -1 lets silence (power 0) pick the first candidate; 0 comes back when the list
    // is empty.
    double best = 0, bestPower = -1;
    for (double hz : candidates) {
        double p = power(samples, first, count, hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = hz;
        }
    }
    return best;
}

long AudioAnalysis::locateBurst(const std::vector<float>& samples, long expected, long radius, double hz, int length,
                                double rate) {
    long best = -1;
    double bestPower = 0.01; // a 0.5 amplitude sine gives 0.0625
    for (long start = std::max(0L, expected - radius); start <= expected + radius; ++start) {
        // Later windows reach further still, so the search can stop here.
        if (static_cast<size_t>(start + length) > samples.size()) {
            break;
        }
        double p = power(samples, static_cast<size_t>(start), static_cast<size_t>(length), hz, rate);
        if (p > bestPower) {
            bestPower = p;
            best = start;
        }
    }
    return best;
}

float AudioAnalysis::peak(const std::vector<float>& samples) {
    float m = 0;
    for (float v : samples) {
        m = std::max(m, std::fabs(v));
    }
    return m;
}

} // namespace pf
