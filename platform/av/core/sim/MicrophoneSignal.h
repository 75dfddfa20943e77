#pragma once
#include <cstdint>
#include <vector>

// The simulated microphone's signal: a sine (1 kHz unless a test sets another tone per clip), 16-bit mono, with a
// 2 kHz burst at the time of every 30th video frame, so audio/video offsets and joins can be measured.
namespace pf {

class MicrophoneSignal {
public:
    static constexpr int kBurstFrequency = 2000;
    static constexpr int kBurstEveryFrames = 30;
    static constexpr int kBurstSamples = 441; // 10 ms at 44.1 kHz

    explicit MicrophoneSignal(int sampleRate = 44100, double toneHz = 1000, double fps = 30);
    void setTone(double hz) { mTone = hz; }
    double tone() const { return mTone; }
    // Samples [first, first + count) of the signal (sample 0 at time 0).
    std::vector<int16_t> samples(int64_t first, int count) const;
    // Float version for fixtures written without the s16 step.
    float sampleAt(int64_t index) const;

private:
    int mRate;
    double mTone;
    double mFps;
};

} // namespace pf
