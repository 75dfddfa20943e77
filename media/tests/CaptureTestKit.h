#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/base/Clock.h"
#include "platform/testing/TempHome.h"

namespace capture_test {

// A portrait camera frame carrying frame code k, at host time base + k / 30 s.
inline pf::CMSampleBufferRef cameraFrame(int k, pf::CMTime base = pf::kCMTimeZero) {
    pf::CVPixelBufferRef buffer;
    pf::CVPixelBufferCreate(nullptr, pf::FrameCode::kWidth, pf::FrameCode::kHeight, pf::kCVPixelFormatType_32BGRA,
                            nullptr, &buffer);
    pf::FrameCode::draw(*buffer, k);
    return pf::CMSampleBuffer::createForImageBuffer(buffer, pf::CMTimeAdd(base, pf::CMTimeMake(k, 30)),
                                                    pf::CMTimeMake(1, 30));
}

// 1024 microphone samples (a 1 kHz tone, 44,100 Hz, 16-bit mono) starting at sample j * 1024 after base.
inline pf::CMSampleBufferRef microphoneBuffer(int j, pf::CMTime base = pf::kCMTimeZero) {
    pf::MicrophoneSignal mic(44100, 1000);
    auto pcm = mic.samples(static_cast<int64_t>(j) * 1024, 1024);
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(pcm.data()),
                               reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * 2);
    return pf::CMSampleBuffer::createForAudio(pf::makeLinearPCMFormat(44100, 1, false, 16), std::move(bytes),
                                              pf::CMTimeAdd(base, pf::CMTimeMake(static_cast<int64_t>(j) * 1024, 44100)));
}

class MediaFileTest : public ::testing::Test {
protected:
    void SetUp() override { pf::registerFFmpegBackend(); }
    void TearDown() override {
        pf::MediaBackend::setShared(nullptr);
        pf::Clock::setShared(nullptr);
    }
    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }
    pf::TempHome home;
};

} // namespace capture_test
