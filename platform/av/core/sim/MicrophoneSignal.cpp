/*
 * Computes the signal purely from the sample index, so blocks requested separately join without a
 * seam while the tone stays the same. The tone is evaluated from absolute time, so it resumes
 * after a burst at the phase it would have had anyway.
 */
#include "platform/av/core/sim/MicrophoneSignal.h"

#include <cmath>

namespace pf {

MicrophoneSignal::MicrophoneSignal(int sampleRate, double toneHz, double fps)
    : mRate(sampleRate), mTone(toneHz), mFps(fps) {}

float MicrophoneSignal::sampleAt(int64_t index) const {
    const double pi = 3.14159265358979323846;
    double t = static_cast<double>(index) / mRate;
    // The burst starts at each 30th frame's time, to the sample.
    double period = kBurstEveryFrames / mFps;
    int64_t burstStart = static_cast<int64_t>(std::llround(std::floor(t / period) * period * mRate));
    // The burst length follows the rate: 441 samples at 44100 become 480 at 48000.
    if (index >= burstStart && index < burstStart + kBurstSamples * mRate / 44100) {
        return static_cast<float>(0.5 * std::sin(2 * pi * kBurstFrequency * (index - burstStart) / mRate));
    }
    return static_cast<float>(0.5 * std::sin(2 * pi * mTone * t));
}

std::vector<int16_t> MicrophoneSignal::samples(int64_t first, int count) const {
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out[i] = static_cast<int16_t>(std::lround(sampleAt(first + i) * 32767.0));
    }
    return out;
}

} // namespace pf
