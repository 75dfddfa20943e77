/*
 * Gives media tests a temporary home and the FFmpeg backend for the length of one test.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/av/core/AVAsset.h"
#include "platform/av/core/AVAssetReader.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/HoldingBackend.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/testing/TempHome.h"

namespace pf::testing_media {

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override { registerFFmpegBackend(); }
    // The shared backend is global to the process, so it is cleared lest one test's backend reach
    // the next.
    void TearDown() override { MediaBackend::setShared(nullptr); }
    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }
    TempHome home;
};

} // namespace pf::testing_media
