#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/gl/GLXImageAddBlendFilter.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImageMovieWriter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "media/tests/MovieTestKit.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/foundation/FileUtil.h"

using namespace pf;
using namespace movietest;
using pf::gltest::Colour;
namespace blend = pf::gltest::blend;

namespace {

using EffectChainTest = MovieWriterTest;

constexpr int kFrames = 90;
constexpr std::array<uint8_t, 4> kPicture{200, 100, 50, 128}; // straight R, G, B, A

// Series frame j: a colour of its own at half alpha (R, G, B, A as stored in the file).
std::array<uint8_t, 4> seriesColour(int j) {
    return {uint8_t(20 + 7 * j), 200, 40, 128};
}

Colour colourOf(const Pixel& p) {
    return {{p.r / 255.0, p.g / 255.0, p.b / 255.0, 1.0}};
}

Colour colourOf(std::array<uint8_t, 4> rgba) {
    return {{rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0, rgba[3] / 255.0}};
}

// Whether the 5 x 5 pixels around (x, y) are one colour (within 2 levels): a flat block that the encoder keeps.
bool flatAround(const CVPixelBuffer& frame, int x, int y) {
    Pixel centre = pixelAt(frame, x, y);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            Pixel p = pixelAt(frame, x + dx, y + dy);
            if (std::abs(p.r - centre.r) > 2 || std::abs(p.g - centre.g) > 2 || std::abs(p.b - centre.b) > 2) {
                return false;
            }
        }
    }
    return true;
}

// The render of the effects step: the recorded movie, the filter picture by a cover blend, a light clip over
// [1 s, 2 s) by an add blend, the ending series over the last 30 frame times by a normal blend, and music, exported
// through the director and the writer. The result keeps the recorded movie's frames and times, each pixel of flat
// areas is the blend formulas' colour of its inputs (the picture premultiplied, as uploaded), and both tones sound.
TEST_F(EffectChainTest, TheRenderOfTheEffectsStepBlendsEveryInputAtItsTime) {
    const std::string mainPath = clip("main.mp4", {.frames = kFrames, .tone = 1000});
    const std::string lightPath = clip("light.mp4", {.frames = 30, .tone = 3000, .grey = 160, .firstNumber = 500});
    const std::string picturePath = file("filter.png");
    ASSERT_TRUE(writePicture(picturePath, kMovieSize, kMovieSize, kPicture));
    const std::string seriesPath = file("ending.rpx");
    {
        std::string bytes;
        for (int j = 0; j < 30; ++j) {
            auto c = seriesColour(j);
            auto frame = graphtest::solid(c[0], c[1], c[2], c[3], kMovieSize, kMovieSize);
            bytes.append(reinterpret_cast<const char*>(frame.data()), frame.size());
        }
        ASSERT_TRUE(FileUtil::writeFileAtomically(seriesPath, bytes));
    }
    const std::string music = file("music.m4a");
    ASSERT_TRUE(writeTone(music, 440, 5));
    const std::string path = file("mixing.mp4");

    auto director = std::make_shared<GLXImageMovieDirector>(context);
    auto series = std::make_shared<GLXImagePictureSeries>(seriesPath);
    auto writer = GLXImageMovieWriter::initWithPath(path, music, CGSize{kMovieSize, kMovieSize});
    ASSERT_TRUE(writer);
    CMTimeRange seriesRange{};
    Outcome outcome;
    gl([&] {
        watch(writer, outcome);
        auto main = std::make_shared<GLXImageMovie>(mainPath);
        director->setMajorMovie(main);
        const CMTime frameTime = CMTimeMake(33333333, 1000000000);
        seriesRange = CMTimeRangeMake(CMTimeSubtract(main->duration(), CMTimeMultiply(frameTime, 30)),
                                      CMTimeMultiply(frameTime, 30));
        series->setTimeRange(seriesRange);
        director->setEndingPictureSeries(series);
        std::shared_ptr<GLXImageOutput> chain = main;
        auto cover = std::make_shared<GLXImageCoverBlendFilter>();
        auto picture = std::make_shared<GLXImagePicture>(picturePath);
        director->addPicture(picture);
        chain->addTarget(cover);
        picture->addTarget(cover);
        chain = cover;
        auto add = std::make_shared<GLXImageAddBlendFilter>();
        auto light = std::make_shared<GLXImageMovie>(lightPath, CMTimeRangeMake(CMTimeMake(1, 1), CMTimeMake(1, 1)));
        director->addMinorMovie(light);
        chain->addTarget(add);
        light->addTarget(add);
        chain = add;
        auto final = std::make_shared<GLXImageNormalBlendFilter>();
        chain->addTarget(final);
        series->addTarget(final);
        final->addTarget(writer);
        director->startProcessingWithWriter(writer);
    });
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.ok);

    auto probe = FFprobe::probe(path);
    ASSERT_TRUE(probe);
    const std::pair<const char*, const char*> expected[] = {
        {"streams.stream.0.codec_type", "video"}, {"streams.stream.0.profile", "Constrained Baseline"},
        {"streams.stream.0.level", "41"},         {"streams.stream.0.width", "480"},
        {"streams.stream.0.height", "480"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ((*probe)[key], value) << key;
    }
    Decoded in = decodeAll(mainPath, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
    Decoded lit = decodeAll(lightPath, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
    Decoded out = decodeAll(path, CMTimeRangeMake(kCMTimeZero, kCMTimePositiveInfinity), true);
    ASSERT_EQ(in.frames.size(), size_t(kFrames));
    ASSERT_EQ(lit.frames.size(), 30u);
    ASSERT_EQ(out.frames.size(), size_t(kFrames));
    int frameCount = 0;
    FFprobe::keyFrames(path, &frameCount);
    EXPECT_EQ(frameCount, kFrames);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_EQ(CMTimeCompare(out.times[k], in.times[k]), 0) << k;
    }

    // The series shows its next frame at each push inside its range, from its first frame on.
    std::vector<int> seriesFrame(kFrames, -1);
    for (int k = 0, shown = 0; k < kFrames; ++k) {
        if (CMTimeRangeContainsTime(seriesRange, in.times[k])) {
            seriesFrame[k] = shown++;
        }
    }
    Colour premultiplied = colourOf(kPicture);
    for (int i = 0; i < 3; ++i) {
        premultiplied.v[i] = std::round(kPicture[i] * kPicture[3] / 255.0) / 255.0;
    }
    const int checkedFrames[] = {15, 45, 59, 70, 89}; // before, inside and after the light clip, under the series
    for (int k : checkedFrames) {
        SCOPED_TRACE(k);
        const bool lightShows = k >= 30 && k < 60;
        EXPECT_EQ(seriesFrame[k] >= 0, k >= 61) << "the series starts just after 2 s";
        int compared = 0, worst = 0;
        for (int y = 12; y < kMovieSize - 12; y += 12) {
            for (int x = 12; x < kMovieSize - 12; x += 12) {
                if (!flatAround(*in.frames[k], x, y) || (lightShows && !flatAround(*lit.frames[k - 30], x, y))) {
                    continue;
                }
                Colour c = blend::cover(colourOf(pixelAt(*in.frames[k], x, y)), premultiplied);
                if (lightShows) {
                    c = blend::add(c, colourOf(pixelAt(*lit.frames[k - 30], x, y)));
                }
                if (seriesFrame[k] >= 0) {
                    c = blend::normal(c, colourOf(seriesColour(seriesFrame[k])));
                }
                Pixel got = pixelAt(*out.frames[k], x, y);
                const int want[3] = {gltest::toByte(c.v[0]), gltest::toByte(c.v[1]), gltest::toByte(c.v[2])};
                worst = std::max({worst, std::abs(got.r - want[0]), std::abs(got.g - want[1]),
                                  std::abs(got.b - want[2])});
                ++compared;
            }
        }
        EXPECT_GT(compared, 200);
        EXPECT_LE(worst, 4);
    }

    // The recorded sound and the music play together, to the end of the video.
    ASSERT_GT(out.audio.size(), 44100u * 2);
    auto power = [&](double hz, std::size_t first) { return AudioAnalysis::power(out.audio, first, 8192, hz, 44100); };
    for (std::size_t first : {std::size_t(4096), std::size_t(44100 * 2)}) {
        EXPECT_GT(power(1000, first), 50 * power(700, first));
        EXPECT_GT(power(440, first), 50 * power(700, first));
    }
    EXPECT_NEAR(double(out.audio.size()) / 44100, 3.0, 0.05);
}

} // namespace
