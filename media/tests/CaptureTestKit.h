#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/core/sim/MicrophoneSignal.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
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

// A clip as the clip writer makes it, read by the ffmpeg tools: video first, H.264 Baseline 4.1 at 480 x 480 from
// time zero; mono AAC at 44,100 Hz, not before the video.
inline void expectClipFormat(const std::string& path) {
    auto probe = pf::FFprobe::probe(path);
    ASSERT_TRUE(probe) << path;
    auto& p = *probe;
    const std::pair<const char*, const char*> expected[] = {
        {"streams.stream.0.codec_type", "video"},       {"streams.stream.0.profile", "Constrained Baseline"},
        {"streams.stream.0.level", "41"},               {"streams.stream.0.width", "480"},
        {"streams.stream.0.height", "480"},             {"streams.stream.0.start_time", "0.000000"},
        {"streams.stream.1.codec_name", "aac"},         {"streams.stream.1.sample_rate", "44100"},
        {"streams.stream.1.channels", "1"},             {"streams.stream.1.channel_layout", "mono"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(p[key], value) << key;
    }
    EXPECT_GE(std::stod(p["streams.stream.1.start_time"]), 0.0);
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
