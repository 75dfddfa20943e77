#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/gl/GLXImageContext.h"
#include "media/tests/GraphTestSupport.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/core/sim/FrameCode.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/Clock.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/ImageCodec.h"

// Movies, pictures and frame series for the graph's sources, writer and director, on a 480 x 480 GL context.
namespace movietest {

using pf::gltest::Pixels;

constexpr int kMovieSize = 480;

// The frame code of a read-back RGBA picture of the movie size (-1 when none is found).
inline int frameCode(const Pixels& rgba, int size = kMovieSize) {
    auto buffer = graphtest::pixelBuffer(pf::gltest::swizzle(rgba), size, size);
    return pf::FrameCode::read(*buffer).number;
}

// A PNG of one colour (straight R, G, B, A).
inline bool writePicture(const std::string& path, int w, int h, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    auto premultiply = [&](int c) { return uint8_t((c * rgba[3] + 127) / 255); };
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = premultiply(rgba[2]);
        pixels[i + 1] = premultiply(rgba[1]);
        pixels[i + 2] = premultiply(rgba[0]);
        pixels[i + 3] = rgba[3];
    }
    auto context = pf::CGBitmapContextCreate(pixels.data(), size_t(w), size_t(h), 8, size_t(w) * 4,
                                             pf::CGColorSpaceCreateDeviceRGB(),
                                             unsigned(pf::kCGImageAlphaPremultipliedFirst) |
                                                 pf::kCGBitmapByteOrder32Little);
    if (!context) {
        return false;
    }
    auto png = pf::ImageCodec::encodePNG(*pf::CGBitmapContextCreateImage(context));
    return !png.empty() &&
           pf::FileUtil::writeFileAtomically(path, std::string(reinterpret_cast<const char*>(png.data()), png.size()));
}

// Every pixel of the RGBA picture within ±tolerance of the colour.
inline void expectColour(const Pixels& rgba, std::array<int, 4> colour, int tolerance) {
    int worst = 0;
    size_t where = 0;
    for (size_t i = 0; i < rgba.size(); ++i) {
        int d = std::abs(int(rgba[i]) - colour[i % 4]);
        if (d > worst) {
            worst = d;
            where = i;
        }
    }
    EXPECT_LE(worst, tolerance) << "byte " << where << " is " << int(rgba[where]) << ", expected "
                                << colour[where % 4];
}

// A GL context of the movie size, the FFmpeg backend and a temporary home.
class MovieGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::registerFFmpegBackend();
        context = GLXImageContext::create(pf::CGSize{kMovieSize, kMovieSize}, 0.5);
    }
    void TearDown() override {
        if (context) {
            context->invalidate();
        }
        pf::MediaBackend::setShared(nullptr);
        pf::Clock::setShared(nullptr);
    }
    void gl(const std::function<void()>& block) { context->runSynchronously(block); }
    std::string file(const std::string& name) const { return home.tmp() + "/" + name; }
    // A 480 x 480 camera clip (frame codes from clip.firstNumber at 30 fps, the clip's tone) made once per name.
    std::string clip(const std::string& name, const pf::MediaFixtures::Clip& clip) {
        std::string path = file(name);
        if (!pf::FileUtil::exists(path)) {
            EXPECT_TRUE(pf::MediaFixtures::writeCameraClip(path, clip)) << name;
        }
        return path;
    }

    pf::TempHome home;
    std::shared_ptr<GLXImageContext> context;
};

} // namespace movietest
