#pragma once
#include <cstddef>
#include <vector>

// Measuring tones in decoded audio.
namespace pf {

class AudioAnalysis {
public:
    // Goertzel power of a frequency over samples [first, first + count).
    static double power(const std::vector<float>& samples, std::size_t first, std::size_t count, double hz,
                        double rate);
    // The strongest of the candidate frequencies over the whole range.
    static double strongest(const std::vector<float>& samples, std::size_t first, std::size_t count,
                            const std::vector<double>& candidates, double rate);
    // Where a burst of `hz` lasting `length` samples starts, searched within ±radius of `expected`: the window
    // that holds the most of its power. -1 when no window holds a clear burst.
    static long locateBurst(const std::vector<float>& samples, long expected, long radius, double hz, int length,
                            double rate);
    // The largest absolute sample.
    static float peak(const std::vector<float>& samples);
};

} // namespace pf
