#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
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
#include "platform/testing/RealTimeWait.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/FakeClock.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieWriter.h"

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

// A tone (mono AAC at 44,100 Hz) made by the ffmpeg tool.
inline bool writeTone(const std::string& path, double hz, double seconds) {
    return pf::FFprobe::ffmpeg("-f lavfi -i sine=frequency=" + std::to_string(hz) + ":duration=" +
                               std::to_string(seconds) + " -ar 44100 -ac 1 -c:a aac " + pf::FFprobe::quote(path));
}

// Movies exported through the writer: a run-loop driver (main thread and virtual clock) beside the GL context.
class MovieWriterTest : public MovieGraphTest {
protected:
    // What the completion handler was told, and in which order the pull blocks ran dry.
    struct Outcome {
        std::atomic<int> calls{0};
        std::atomic<bool> ok{false};
        std::atomic<bool> onGL{true};
        std::vector<std::string> dry; // written on the GL thread only
    };

    void SetUp() override {
        driver = std::make_unique<pf::RunLoopDriver>();
        MovieGraphTest::SetUp();
    }
    void TearDown() override {
        MovieGraphTest::TearDown();
        driver.reset();
    }

    // Records the handler's calls (on the GL thread).
    void watch(const std::shared_ptr<GLXImageMovieWriter>& writer, Outcome& outcome) {
        GLXImageContext* raw = context.get();
        writer->setCompletionHandler([&outcome, raw](bool ok) {
            outcome.onGL = outcome.onGL && raw->isOpenGLESThread();
            outcome.ok = ok;
            ++outcome.calls;
        });
    }

    // Wires the movie to the writer and starts an export of its frames and sound, as the director does.
    void startExport(const std::shared_ptr<GLXImageMovie>& movie, const std::shared_ptr<GLXImageMovieWriter>& writer,
                     Outcome& outcome) {
        gl([&] {
            watch(writer, outcome);
            movie->addTarget(writer);
            movie->setShouldProcessAudio(true);
            movie->startProcessingWithContext(context);
            std::weak_ptr<GLXImageMovie> weakMovie = movie;
            std::weak_ptr<GLXImageMovieWriter> weakWriter = writer;
            Outcome* out = &outcome;
            writer->requestVideoDataWhenReady([weakMovie, out] {
                auto m = weakMovie.lock();
                if (!m || !m->readNextVideoFrame()) {
                    out->dry.push_back("video");
                    return false;
                }
                m->processFrameWithTime(m->frameTime());
                return true;
            });
            writer->requestAudioDataWhenReady([weakMovie, weakWriter, out] {
                auto m = weakMovie.lock();
                auto w = weakWriter.lock();
                auto sample = m ? m->copyNextAudioSample() : nullptr;
                if (!sample || !w) {
                    out->dry.push_back("audio");
                    return false;
                }
                w->processAudioBuffer(sample);
                return true;
            });
        });
    }

    // A writer on `path` whose handler `outcome` watches, fed three grey frames from a source of its own (kept by the
    // caller while the writer runs).
    std::shared_ptr<GLXImageMovieWriter> writerWithThreeFrames(const std::string& path, Outcome& outcome,
                                                               std::shared_ptr<graphtest::FrameSource>& source) {
        source = std::make_shared<graphtest::FrameSource>();
        auto writer = GLXImageMovieWriter::initWithPath(path, "", pf::CGSize{kMovieSize, kMovieSize});
        gl([&] {
            watch(writer, outcome);
            source->addTarget(writer);
            source->start(context);
            for (int k = 0; k < 3; ++k) {
                source->pushRGBA(graphtest::solid(90, 90, 90, 255, kMovieSize, kMovieSize), pf::CMTimeMake(k, 30));
            }
        });
        return writer;
    }

    // Runs the main thread (the writer's ready callbacks) until the handler has been called.
    bool waitFor(const Outcome& outcome) {
        return driver->runMainUntil([&] { return outcome.calls.load() > 0; }, 0, 120);
    }

    // Moves the clock on until one of the writer's waits has run out.
    void runOutTheWait(const GLXImageMovieWriter& writer) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(pf::realTimeSafetyLimit());
        while (writer.expiredWaitCount() == 0 && std::chrono::steady_clock::now() < limit) {
            driver->clock().advance(1);
            std::this_thread::yield();
        }
        ASSERT_EQ(writer.expiredWaitCount(), 1);
    }

    std::unique_ptr<pf::RunLoopDriver> driver;
};

} // namespace movietest
