#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZREffectChain.h"
#include "app/recording/ZRVideoFilterViewController.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageMaskFilter.h"
#include "media/gl/GLXImageMovie.h"
#include "media/gl/GLXImageMovieDirector.h"
#include "media/gl/GLXImagePicture.h"
#include "media/gl/GLXImagePictureSeries.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/ffmpeg/FFmpegBackend.h"
#include "platform/av/testing/AudioAnalysis.h"
#include "platform/av/testing/FFprobe.h"
#include "platform/av/testing/MediaDecoding.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/base/Clock.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIImage.h"
#include "media/tests/GraphTestSupport.h"

namespace {

using Mode = ZREffectRun::Mode;

// The app's bundle of the build tree (with the effect media) as the main bundle, a 480 x 480 GL context, the FFmpeg
// backend and a 3 s recording (frame codes, a 1 kHz tone).
class EffectChainTest : public ::testing::Test {
protected:
    // The recording is made once for the suite; each test works on a copy of its own.
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "km-effects-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        suiteFolder() = pattern;
        pf::registerFFmpegBackend();
        pf::MediaFixtures::Clip clip;
        clip.frames = 90;
        ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(recording(), clip));
        pf::MediaBackend::setShared(nullptr);
    }
    static void TearDownTestSuite() { pf::FFprobe::run("rm -rf " + pf::FFprobe::quote(suiteFolder())); }
    static std::string& suiteFolder() {
        static std::string folder;
        return folder;
    }
    static std::string recording() { return suiteFolder() + "/joined.mp4"; }

    void SetUp() override {
        ::setenv("KM_RESOURCES_DIR", KM_APP_BUNDLE_DIR, 1);
        pf::Bundle::resetMain();
        bundle = pf::Bundle::main();
        driver = std::make_unique<pf::RunLoopDriver>();
        pf::registerFFmpegBackend();
        context = GLXImageContext::create(pf::CGSize{480, 480}, 1.0);
        work = home.tmp() + "/camera/tmp";
        ASSERT_TRUE(pf::FileUtil::createDirectories(work));
        source = home.tmp() + "/camera/clips/joined.mp4";
        ASSERT_TRUE(pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(source)));
        ASSERT_TRUE(pf::FileUtil::copy(recording(), source));
        savedCapable = gIsCapableDevice;
    }
    void TearDown() override {
        if (chain) chain->tearDown();
        chain.reset();
        context->invalidate();
        gIsCapableDevice = savedCapable;
        pf::MediaBackend::setShared(nullptr);
        driver.reset();
        pf::Clock::setShared(nullptr);
        ::unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
    }

    // A chain recording what it asks of the screen.
    std::shared_ptr<ZREffectChain> makeChain(const std::string& workDirectory) {
        auto made = std::make_shared<ZREffectChain>(context, source, workDirectory);
        ZREffectChain::Callbacks callbacks;
        callbacks.setPlayButtonHidden = [this](bool hidden) { events.push_back(hidden ? "hide play" : "show play"); };
        callbacks.showBusyCover = [this] { events.push_back("busy"); };
        callbacks.showLoading = [this] { events.push_back("loading"); };
        callbacks.stopBusyAnimation = [this] { events.push_back("not busy"); };
        callbacks.loadDidFail = [this](int kind, int index) {
            events.push_back("failed " + std::to_string(kind) + " " + std::to_string(index));
        };
        callbacks.showView = [this] { events.push_back("view"); };
        callbacks.showSnapshot = [this](std::shared_ptr<const pf::UIImage> image) {
            events.push_back(image ? "snapshot" : "no snapshot");
        };
        callbacks.navigateToNextPage = [this] { events.push_back("next"); };
        made->setCallbacks(callbacks);
        return made;
    }

    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    pf::TempHome home;
    std::shared_ptr<pf::Bundle> bundle;
    std::unique_ptr<pf::RunLoopDriver> driver;
    std::shared_ptr<GLXImageContext> context;
    std::string work;
    std::string source;
    std::shared_ptr<ZREffectChain> chain;
    std::vector<std::string> events;
    bool savedCapable = false;
};

TEST(EffectChainModes, ModeTable) {
    struct Case {
        bool preview;
        int current;
        int kinds;
        bool capable;
        bool mixed;
        std::optional<int> mode; // nullopt: straight on to the next step
    } cases[] = {
        {false, Mode::kFinal, 0, true, false, Mode::kFinal},
        {false, Mode::kFinal, 2, false, false, Mode::kFinal},
        {false, Mode::kPlayMixed, 2, false, false, Mode::kFinal},
        {false, Mode::kFinal, 0, true, true, std::nullopt},
        {false, Mode::kPlayMixed, 2, false, true, std::nullopt},
        {true, Mode::kFinal, 0, false, false, Mode::kLive},
        {true, Mode::kFinal, 1, false, false, Mode::kLive},
        {true, Mode::kFinal, 1, false, true, Mode::kLive},
        {true, Mode::kFinal, 2, false, false, Mode::kPreRender},
        {true, Mode::kFinal, 4, false, true, Mode::kPlayMixed},
        {true, Mode::kFinal, 2, true, false, Mode::kLive},
        {true, Mode::kFinal, 4, true, true, Mode::kLive},
        {true, Mode::kPlayMixed, 0, true, false, Mode::kPlayMixed},
        {true, Mode::kPlayMixed, 2, false, true, Mode::kPlayMixed},
        {true, Mode::kLive, 2, false, false, Mode::kPreRender},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "preview " << c.preview << " mode " << c.current << " kinds " << c.kinds
                                          << " capable " << c.capable << " mixed " << c.mixed);
        EXPECT_EQ(ZREffectChain::modeFor(c.preview, c.current, c.kinds, c.capable, c.mixed), c.mode);
    }
}

// Every chosen kind counts, found or not; a missing resource gives no path.
TEST_F(EffectChainTest, ResourcesOfAChoice) {
    const std::string mv = std::string(KM_APP_BUNDLE_DIR) + "/mv/";
    auto all = ZREffectChain::resourcePaths({.light = 2, .mask = 1, .word = 2, .filter = 3}, *bundle);
    EXPECT_EQ(all.light, mv + "light/2.mp4");
    EXPECT_EQ(all.mask, mv + "mask/1.mp4");
    EXPECT_EQ(all.word, mv + "word/2.mp4");
    EXPECT_EQ(all.filter, mv + "filter/3.png");
    EXPECT_EQ(all.kinds, 4);
    EXPECT_TRUE(all.maskUsed);
    auto missing = ZREffectChain::resourcePaths({.light = 99, .filter = 1}, *bundle);
    EXPECT_EQ(missing.light, "");
    EXPECT_EQ(missing.filter, mv + "filter/1.png");
    EXPECT_EQ(missing.kinds, 2);
    EXPECT_FALSE(missing.maskUsed);
    EXPECT_EQ(ZREffectChain::resourcePaths({}, *bundle).kinds, 0);
    EXPECT_FALSE(bundle->pathForResource("ending", "rpx", "mv").empty());
    for (int n = 1; n <= 9; ++n) EXPECT_FALSE(bundle->pathForResource(std::to_string(n), "mp3", "musics").empty()) << n;
}

// Each filter the effects screen lists has a colour grade in the bundle: a picture whose every pixel is partly
// transparent, laid on grey movie frames by the cover blend, keeps at least half of the movie (two greys stay apart),
// tints it (the grey turns a colour) with a tint of its own, and gives the blend formula's colour of the
// premultiplied picture.
TEST_F(EffectChainTest, EachFilterTintsTheMovieAndLeavesItVisible) {
    // Every entry after "Original".
    const int kFilters =
        int(ZRVideoFilterViewController::effectTitles(ZRVideoFilterViewController::kTypeFilter).size()) - 1;
    ASSERT_GE(kFilters, 1);
    const uint8_t greys[] = {64, 128, 192};
    std::vector<std::array<double, 3>> tints(static_cast<size_t>(kFilters));
    for (int n = 1; n <= kFilters; ++n) {
        SCOPED_TRACE(n);
        const std::string path = bundle->pathForResource(std::to_string(n), "png", "mv/filter");
        ASSERT_FALSE(path.empty());
        auto image = pf::UIImage::imageWithContentsOfFile(path);
        ASSERT_TRUE(image && image->CGImage());
        const auto& pixels = *image->CGImage();
        ASSERT_EQ(pixels.width(), 480);
        int leastAlpha = 255, mostAlpha = 0;
        for (int y = 0; y < pixels.height(); y += 8)
            for (int x = 0; x < pixels.width(); x += 8) {
                const int alpha = int(pixels.pixel(x, y) >> 24);
                leastAlpha = std::min(leastAlpha, alpha);
                mostAlpha = std::max(mostAlpha, alpha);
            }
        EXPECT_GE(leastAlpha, 40) << "a grade covers the whole picture";
        EXPECT_LE(mostAlpha, 128) << "at most half of the tint";

        auto picture = std::make_shared<GLXImagePicture>(path);
        auto movie = std::make_shared<graphtest::FrameSource>();
        auto cover = std::make_shared<GLXImageCoverBlendFilter>();
        auto sink = std::make_shared<graphtest::ReadbackSink>();
        context->runSynchronously([&] {
            movie->addTarget(cover);
            picture->addTarget(cover);
            cover->addTarget(sink);
            movie->start(context);
            ASSERT_TRUE(picture->startProcessingWithContext(context));
            for (size_t k = 0; k < std::size(greys); ++k) {
                movie->pushRGBA(graphtest::solid(greys[k], greys[k], greys[k], 255, 480, 480), pf::CMTimeMake(int(k), 30));
                picture->processFrameWithTime(pf::CMTimeMake(int(k), 30));
            }
            movie->finish();
            picture->finishProcessing();
        });
        ASSERT_EQ(sink->frames.size(), std::size(greys));
        // The middle of the picture (its grade runs from top to bottom).
        const uint32_t middle = pixels.pixel(240, 240);
        const double a = (middle >> 24) / 255.0;
        auto at = [&](size_t k, int channel) { return int(sink->frames[k].rgba[(240 * 480 + 240) * 4 + channel]); };
        for (size_t k = 0; k < std::size(greys); ++k) {
            for (int c = 0; c < 3; ++c) {
                const double premultiplied = ((middle >> (16 - 8 * c)) & 0xff) / 255.0;
                const int want = pf::gltest::toByte(greys[k] / 255.0 * (1 - a) + premultiplied);
                EXPECT_NEAR(at(k, c), want, 2) << "grey " << int(greys[k]) << ", channel " << c;
            }
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(at(2, c) - at(0, c), 64) << "channel " << c << ": the movie shows through";
            tints[size_t(n - 1)][size_t(c)] = at(1, c);
        }
        const auto [low, high] = std::minmax({at(1, 0), at(1, 1), at(1, 2)});
        EXPECT_GE(high - low, 12) << "the grey is tinted";
    }
    for (int i = 0; i < kFilters; ++i)
        for (int j = i + 1; j < kFilters; ++j) {
            const double apart = std::abs(tints[i][0] - tints[j][0]) + std::abs(tints[i][1] - tints[j][1]) +
                                 std::abs(tints[i][2] - tints[j][2]);
            EXPECT_GE(apart, 30) << "filters " << i + 1 << " and " << j + 1 << " tint alike";
        }
}

// The overlay movies of the bundle look like effects, not like test pictures: the lights (laid on by addition) are
// dark but for a soft glow of colour that drifts; the mattes and the vignette are soft, the first mask's matte
// bright at the edges and clear in the middle, the vignette white in the middle and darker in the corners; the words
// cover a small part of the picture with letters on black. All are 480 x 480, 3 s at 30 frames a second.
TEST_F(EffectChainTest, EachOverlayMovieLooksLikeItsEffect) {
    enum Look { kGlow, kSoftFrame, kVignette, kWords };
    const struct {
        const char* name;
        const char* directory;
        Look look;
    } cases[] = {
        {"1", "mv/light", kGlow},     {"2", "mv/light", kGlow},      {"3", "mv/light", kGlow},
        {"1-f", "mv/mask", kSoftFrame}, {"2", "mv/mask", kVignette}, {"1-f", "mv/word", kWords},
        {"2", "mv/word", kWords},
    };
    auto brightness = [](const pf::Pixel& p) { return (p.r + p.g + p.b) / 3; };
    for (const auto& c : cases) {
        const std::string path = bundle->pathForResource(c.name, "mp4", c.directory);
        SCOPED_TRACE(std::string(c.directory) + "/" + c.name);
        ASSERT_FALSE(path.empty());
        pf::Decoded movie = pf::decodeAll(path, pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity), true);
        ASSERT_EQ(movie.frames.size(), 90u);
        const auto& last = *movie.frames[60];
        ASSERT_EQ(last.width(), 480u);
        ASSERT_EQ(last.height(), 480u);
        // Over a grid of every 8th pixel: the mean brightness, the share of bright samples, the largest step between
        // neighbours 4 pixels apart, and where the brightest sample lies.
        auto survey = [&](const pf::CVPixelBuffer& frame) {
            struct {
                double mean = 0, bright = 0;
                int step = 0, most = -1, mostX = 0, mostY = 0, colour = 0;
            } s;
            int n = 0;
            for (int y = 4; y < 476; y += 8)
                for (int x = 4; x < 476; x += 8) {
                    const pf::Pixel p = pf::pixelAt(frame, x, y), q = pf::pixelAt(frame, x + 4, y);
                    const int b = brightness(p);
                    s.mean += b;
                    s.bright += b > 128;
                    s.step = std::max(s.step, std::abs(b - brightness(q)));
                    if (b > s.most) {
                        s.most = b;
                        s.mostX = x;
                        s.mostY = y;
                        s.colour = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
                    }
                    ++n;
                }
            s.mean /= n;
            s.bright /= n;
            return s;
        };
        const auto first = survey(*movie.frames[0]), later = survey(last);
        const int middle = brightness(pf::pixelAt(last, 240, 240)), corner = brightness(pf::pixelAt(last, 8, 8));
        switch (c.look) {
        case kGlow:
            EXPECT_LT(later.mean, 80);
            EXPECT_GT(later.most, 70);
            EXPECT_GT(later.colour, 40) << "a glow of a hue";
            EXPECT_LT(later.step, 16) << "soft, no hard edges";
            EXPECT_GT(std::hypot(later.mostX - first.mostX, later.mostY - first.mostY), 40) << "it drifts";
            break;
        case kSoftFrame:
            EXPECT_LT(middle, 20);
            EXPECT_GT(corner, 200);
            EXPECT_LT(later.step, 48);
            break;
        case kVignette:
            EXPECT_GT(middle, 230);
            EXPECT_LT(corner, 150);
            EXPECT_LT(later.step, 16);
            break;
        case kWords:
            EXPECT_GT(later.bright, 0.01);
            EXPECT_LT(later.bright, 0.2);
            EXPECT_LT(later.mean, 50);
            break;
        }
    }
}

// A view that keeps one value per frame it gets, worked out from the frame's pixels on the GL thread, and lets the
// frames themselves go.
template <typename Value> class FrameValues {
public:
    explicit FrameValues(std::function<Value(const graphtest::Pixels&)> of)
        : FrameValues(std::function<Value(const graphtest::ReadbackSink::Frame&)>(
              [of = std::move(of)](const graphtest::ReadbackSink::Frame& frame) { return of(frame.rgba); })) {}
    // The value from the whole frame (its time too); `then`, when given, runs on the GL thread after each frame.
    explicit FrameValues(std::function<Value(const graphtest::ReadbackSink::Frame&)> of,
                         std::function<void()> then = nullptr)
        : view(std::make_shared<graphtest::ReadbackSink>()) {
        view->onFrame = [this, of = std::move(of), then = std::move(then)] {
            Value value = of(view->frames.back());
            view->frames.clear();
            {
                std::lock_guard<std::mutex> hold(mLock);
                mValues.push_back(value);
            }
            if (then) then();
        };
    }
    std::vector<Value> all() {
        std::lock_guard<std::mutex> hold(mLock);
        return mValues;
    }

    const std::shared_ptr<graphtest::ReadbackSink> view;

private:
    std::mutex mLock;
    std::vector<Value> mValues;
};

// The mean brightness of a 480 x 480 picture's top left corner (20 x 20 pixels, 4 in from the edges): a mask's dark
// corners show there.
int cornerBrightness(const graphtest::Pixels& rgba) {
    int sum = 0;
    for (int y = 4; y < 24; ++y)
        for (int x = 4; x < 24; ++x)
            for (int c = 0; c < 3; ++c)
                sum += rgba[size_t(y * 480 + x) * 4 + size_t(c)];
    return sum / (20 * 20 * 3);
}

// A picture sampled at points (u, v) of its square, 0..1 from the top left: the colour there (R, G, B).
using Sampler = std::function<std::array<int, 3>(double u, double v)>;

// How often the brightness along a line turns from rising to falling or back, by more than 12 levels each time
// (a gradient beneath does not count; stripes, slats and checks each count twice a period).
int turnsAlong(const Sampler& picture, double u0, double v0, double u1, double v1) {
    constexpr int kSteps = 220;
    int turns = 0, direction = 0;
    double extreme = 0;
    for (int k = 0; k <= kSteps; ++k) {
        const double t = double(k) / kSteps;
        const auto c = picture(u0 + (u1 - u0) * t, v0 + (v1 - v0) * t);
        const double b = (c[0] + c[1] + c[2]) / 3.0;
        if (k == 0 || (direction != 0 && (b - extreme) * direction > 0)) {
            extreme = b; // the first point, or further the way it goes
        } else if (std::abs(b - extreme) > 12) {
            turns += direction != 0;
            direction = b > extreme ? 1 : -1;
            extreme = b;
        }
    }
    return turns;
}

// Hues (in sixths of the circle) of the saturated points in the bands at the left and right edges.
int huesAtTheEdges(const Sampler& picture) {
    std::set<int> hues;
    for (double v = 0.02; v < 1; v += 0.01)
        for (double u :
             {0.02, 0.04, 0.06, 0.08, 0.10, 0.12, 0.14, 0.16, 0.84, 0.86, 0.88, 0.9, 0.92, 0.94, 0.96, 0.98}) {
            const auto c = picture(u, v);
            const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
            if (high < 90 || high - low < 70) continue;
            double hue = high == c[0]   ? double(c[1] - c[2]) / (high - low)
                         : high == c[1] ? 2 + double(c[2] - c[0]) / (high - low)
                                        : 4 + double(c[0] - c[1]) / (high - low);
            hues.insert((int(std::floor(hue + 6.5)) % 6));
        }
    return int(hues.size());
}

enum class MaskLook { kChecks, kCurves, kStripes, kBlinds, kConfetti };

// Whether the picture shows the look: checks alternate both along the top edge and down the left one; curves rise
// and fall from the middle out to a corner; stripes run down at the side edges (they alternate across, not down);
// blinds run across (they alternate down the middle, not across it); confetti is discs of many colours at the edges.
::testing::AssertionResult shows(MaskLook look, const Sampler& picture) {
    const int acrossTop = turnsAlong(picture, 0.1, 0.03, 0.9, 0.03),
              downLeft = turnsAlong(picture, 0.03, 0.1, 0.03, 0.9);
    const int toCorner = turnsAlong(picture, 0.5, 0.5, 0.99, 0.99);
    const int acrossSide = turnsAlong(picture, 0.0, 0.5, 0.17, 0.5),
              downSide = turnsAlong(picture, 0.08, 0.15, 0.08, 0.85);
    const int downMiddle = turnsAlong(picture, 0.5, 0.0, 0.5, 1.0),
              acrossMiddle = turnsAlong(picture, 0.2, 0.5, 0.8, 0.5);
    const int hues = huesAtTheEdges(picture);
    bool ok = false;
    switch (look) {
    case MaskLook::kChecks:
        ok = acrossTop >= 6 && downLeft >= 6;
        break;
    case MaskLook::kCurves:
        ok = toCorner >= 2 && acrossTop < 6;
        break;
    case MaskLook::kStripes:
        ok = acrossSide >= 2 && downSide <= 1;
        break;
    case MaskLook::kBlinds:
        ok = downMiddle >= 8 && acrossMiddle <= 1;
        break;
    case MaskLook::kConfetti:
        ok = hues >= 3;
        break;
    }
    auto result = ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
    return result << "turns across the top " << acrossTop << ", down the left " << downLeft << ", to a corner "
                  << toCorner << ", across a side " << acrossSide << ", down a side " << downSide
                  << ", down the middle " << downMiddle << ", across the middle " << acrossMiddle
                  << "; hues at the edges " << hues;
}

// Each mask of the strip shows what its name says, in its picture on the strip and in what the chain lays on the
// movie for it (the mask movie, cut out by its matte where it has one, over black).
TEST_F(EffectChainTest, EachMaskLooksAsItsNameSaysOnTheStripAndOnTheMovie) {
    const struct {
        const char* name;
        MaskLook look;
    } masks[] = {{"Checks", MaskLook::kChecks},
                 {"Curves", MaskLook::kCurves},
                 {"Stripes", MaskLook::kStripes},
                 {"Blinds", MaskLook::kBlinds},
                 {"Confetti", MaskLook::kConfetti}};
    const auto titles = ZRVideoFilterViewController::effectTitles(ZRVideoFilterViewController::kTypeMask);
    const auto pictures = ZRVideoFilterViewController::effectImageNames(ZRVideoFilterViewController::kTypeMask);
    ASSERT_EQ(titles.size(), std::size(masks) + 1);
    ASSERT_EQ(pictures.size(), titles.size());
    const auto firstFrame = pf::CMTimeRangeMake(pf::kCMTimeZero, pf::CMTimeMake(1, 30));
    for (size_t i = 1; i <= std::size(masks); ++i) {
        const auto& mask = masks[i - 1];
        SCOPED_TRACE(mask.name);
        EXPECT_EQ(titles[i], mask.name);

        auto image = pf::UIImage::imageNamed(pictures[i]);
        ASSERT_TRUE(image && image->CGImage()) << pictures[i];
        const auto& thumbnail = *image->CGImage();
        const Sampler strip = [&](double u, double v) {
            const uint32_t p = thumbnail.pixel(std::min(int(u * thumbnail.width()), thumbnail.width() - 1),
                                               std::min(int(v * thumbnail.height()), thumbnail.height() - 1));
            return std::array<int, 3>{int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
        };
        EXPECT_TRUE(shows(mask.look, strip)) << "the strip's picture " << pictures[i];

        const std::string moviePath = ZREffectChain::resourcePath(ZREffectChain::kMask, int(i), *bundle);
        ASSERT_FALSE(moviePath.empty());
        pf::Decoded movie = pf::decodeAll(moviePath, firstFrame, true);
        ASSERT_FALSE(movie.frames.empty());
        const std::string mattePath = moviePath.substr(0, moviePath.size() - 4) + "-f.mp4";
        pf::Decoded matte;
        if (pf::FileUtil::isRegularFile(mattePath)) {
            matte = pf::decodeAll(mattePath, firstFrame, true);
            ASSERT_FALSE(matte.frames.empty());
        }
        const Sampler laidOn = [&](double u, double v) {
            const int x = std::min(int(u * 480), 479), y = std::min(int(v * 480), 479);
            const pf::Pixel p = pf::pixelAt(*movie.frames[0], x, y);
            const int cut = matte.frames.empty() ? 255 : pf::pixelAt(*matte.frames[0], x, y).g;
            return std::array<int, 3>{p.r * cut / 255, p.g * cut / 255, p.b * cut / 255};
        };
        EXPECT_TRUE(shows(mask.look, laidOn)) << "the chain's mask " << moviePath;
    }
}

// The graph from the major movie to its end: each node with the other input it blends in.
std::string describeGraph(const GLXImageMovieDirector& director) {
    auto label = [](const std::string& path) {
        auto at = path.find("/mv/");
        return at == std::string::npos ? path : path.substr(at + 4);
    };
    auto feeds = [](const GLXImageOutput& source, const GLXImageInput* target) {
        for (const auto& t : source.targets())
            if (t.get() == target) return true;
        return false;
    };
    std::string out = "major";
    const GLXImageOutput* node = director.majorMovie().get();
    while (node && node->targets().size() == 1) {
        const GLXImageInput* target = node->targets()[0].get();
        auto* filter = dynamic_cast<const GLXImageOutput*>(target);
        if (!filter) {
            out += " > end";
            break;
        }
        std::string other;
        for (const auto& picture : director.pictures())
            if (feeds(*picture, target)) other = "picture";
        if (director.endingPictureSeries() && feeds(*director.endingPictureSeries(), target)) other = "ending";
        for (const auto& movie : director.minorMovies()) {
            if (feeds(*movie, target)) other = label(movie->path());
            for (const auto& t : movie->targets()) {
                auto* mask = dynamic_cast<const GLXImageMaskFilter*>(t.get());
                if (mask && feeds(*mask, target) && other.empty()) {
                    other = "mask(";
                    for (const auto& m : director.minorMovies())
                        if (feeds(*m, mask)) other += (other.size() > 5 ? "," : "") + label(m->path());
                    other += ")";
                }
            }
        }
        std::string name = filter->className();
        name = name.substr(std::string("GLXImage").size());
        name = name.substr(0, name.find("BlendFilter"));
        out += " > " + name + "(" + other + ")";
        node = filter;
    }
    return out;
}

TEST_F(EffectChainTest, EachChoiceBuildsItsGraph) {
    struct Case {
        ZREffectChoice choice;
        const char* graph;
        size_t minorMovies;
    } cases[] = {
        {{}, "major > Normal(ending)", 0},
        {{.filter = 1}, "major > Cover(picture) > Normal(ending)", 0},
        {{.light = 2}, "major > Add(light/2.mp4) > Normal(ending)", 1},
        {{.word = 1}, "major > Normal(mask(word/1.mp4,word/1-f.mp4)) > Normal(ending)", 2},
        {{.word = 2}, "major > Add(word/2.mp4) > Normal(ending)", 1},
        {{.mask = 1}, "major > Normal(mask(mask/1.mp4,mask/1-f.mp4)) > Normal(ending)", 2},
        {{.mask = 2}, "major > Multiply(mask/2.mp4) > Normal(ending)", 1},
        {{.light = 99, .filter = 2}, "major > Cover(picture) > Normal(ending)", 0},
        {{.light = 1, .mask = 2, .word = 1, .filter = 3},
         "major > Cover(picture) > Add(light/1.mp4) > Normal(mask(word/1.mp4,word/1-f.mp4)) > "
         "Multiply(mask/2.mp4) > Normal(ending)",
         4},
    };
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    auto ending = std::make_shared<GLXImagePictureSeries>(bundle->pathForResource("ending", "rpx", "mv"));
    std::shared_ptr<GLXImageMovie> major;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graph);
        ZREffectRun run;
        run.sourcePath = source;
        run.outputPath = work + "/mixing.mp4";
        run.effects = ZREffectChain::resourcePaths(c.choice, *bundle);
        run.mode = Mode::kLive;
        run.preview = true;
        std::string graph;
        size_t minors = 0, pictures = 0;
        pf::CMTimeRange endingRange{};
        pf::CMTime duration{};
        context->runSynchronously([&] {
            director->cancelProcessing();
            ending->removeAllTargets();
            auto built = ZREffectChain::build(*director, major, ending, nullptr, run, nullptr, nullptr);
            EXPECT_FALSE(built.writer);
            graph = describeGraph(*director);
            minors = director->minorMovies().size();
            pictures = director->pictures().size();
            endingRange = ending->timeRange();
            duration = major->duration();
            director->cancelProcessing();
        });
        EXPECT_EQ(graph, c.graph);
        EXPECT_EQ(minors, c.minorMovies);
        EXPECT_EQ(pictures, c.choice.filter ? 1u : 0u);
        // The ending covers the last 30 frame times.
        EXPECT_NEAR(pf::CMTimeGetSeconds(endingRange.duration), 30 * 0.033333333, 1e-6);
        EXPECT_NEAR(pf::CMTimeGetSeconds(pf::CMTimeRangeGetEnd(endingRange)), pf::CMTimeGetSeconds(duration), 1e-6);
    }
    context->runSynchronously([&] { director = nullptr; });
}

// A choice is built on the main loop's next turn, with no time passing: nothing waits on purpose between a touch and
// its preview. Quick changes within one turn build the graph once, of the last choice.
TEST_F(EffectChainTest, AChoiceBuildsAtOnceAndQuickChangesBuildTheLast) {
    gIsCapableDevice = true;
    chain = makeChain(work);
    chain->setPreview(true);
    chain->setChoice({.light = 1});
    chain->startProcessing();
    EXPECT_EQ(chain->buildCount(), 0);
    driver->drainMain();
    EXPECT_EQ(chain->buildCount(), 1);
    for (int light : {2, 3}) {
        chain->setChoice({.light = light});
        chain->startProcessing();
    }
    driver->drainMain();
    EXPECT_EQ(chain->buildCount(), 2);
    EXPECT_EQ(chain->previewMode(), Mode::kLive);
    EXPECT_TRUE(driver->runMainUntil([&] { return saw("view"); }, 0));
    std::string light;
    context->runSynchronously([&] { light = chain->director()->minorMovies().at(0)->path(); });
    EXPECT_EQ(light, std::string(KM_APP_BUNDLE_DIR) + "/mv/light/3.mp4");
    EXPECT_EQ(events.front(), "hide play");
    EXPECT_FALSE(saw("busy"));
    EXPECT_DOUBLE_EQ(pf::Thread::main()->priority(), 0.01);
    driver->advance(1);
    EXPECT_EQ(chain->buildCount(), 2);
}

// "Next" renders the recording with a filter, a light and a track into "mixed.mp4" and goes on with its picture.
TEST_F(EffectChainTest, RenderOfARecordingWithAFilterALightAndATrack) {
    chain = makeChain(work);
    const std::string track = bundle->pathForResource("3", "mp3", "musics"); // 550 Hz
    chain->setChoice({.light = 1, .filter = 1});
    chain->setMusicPath(track);
    chain->startProcessing();
    EXPECT_EQ(chain->previewMode(), Mode::kFinal);
    ASSERT_TRUE(driver->runMainUntil([&] { return saw("next"); }, 30, 120));
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "busy", "show play", "not busy", "snapshot", "next"}));
    const std::string mixed = work + "/mixed.mp4";
    auto probe = pf::FFprobe::probe(mixed);
    ASSERT_TRUE(probe);
    EXPECT_EQ((*probe)["streams.stream.0.width"], "480");
    EXPECT_EQ((*probe)["streams.stream.0.height"], "480");
    pf::Decoded in = pf::decodeAll(source, pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity), true);
    pf::Decoded out = pf::decodeAll(mixed, pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity), true);
    ASSERT_EQ(in.frames.size(), 90u);
    ASSERT_GE(out.frames.size(), 89u);
    ASSERT_LE(out.frames.size(), 91u);
    const double seconds = pf::CMTimeGetSeconds(out.times.back()) + 1.0 / 30;
    EXPECT_NEAR(seconds, 3.0, 1.0 / 30 + 1e-3);
    // The track sounds over the recording's tone to the end.
    ASSERT_GT(out.audio.size(), 44100u * 2);
    auto power = [&](double hz, size_t first) { return pf::AudioAnalysis::power(out.audio, first, 8192, hz, 44100); };
    for (size_t first : {size_t(4096), size_t(44100 * 2)}) {
        EXPECT_GT(power(550, first), 50 * power(770, first)) << first;
        EXPECT_GT(power(1000, first), 50 * power(770, first)) << first;
    }
    // The ending (green rising 8 a frame, blue 90, alpha from 40 by 7 to 243) lies over the last 30 frames only.
    auto meanDistance = [&](size_t k, int g, int b) {
        double sum = 0;
        int n = 0;
        for (int y = 20; y < 480; y += 40)
            for (int x = 20; x < 480; x += 40) {
                pf::Pixel p = pf::pixelAt(*out.frames[k], x, y);
                sum += std::abs(p.g - g) + std::abs(p.b - b);
                ++n;
            }
        return sum / n;
    };
    const size_t last = out.frames.size() - 1;
    EXPECT_LT(meanDistance(last, 232, 90), 30);
    EXPECT_GT(meanDistance(last - 30, 232, 90), 60);
    // Nothing else is left in the work directory: the render and its copy.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(work.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' || std::string(entry->d_name).size() > 2) names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"mixed.mp4", "mixing.mp4"}));

    // "Next" again goes on at once: nothing is built.
    events.clear();
    const int builds = chain->buildCount();
    chain->startProcessing();
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "next"}));
    EXPECT_EQ(chain->buildCount(), builds);
}

// A render that fails, and a render whose copy to "mixed.mp4" fails, leave no "mixed.mp4", bring the play button
// back and stay on the step.
TEST_F(EffectChainTest, AFailedRenderLeavesNoMixedMovie) {
    const std::string gone = home.tmp() + "/no-such-directory";
    chain = makeChain(gone);
    chain->setChoice({.filter = 2});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return saw("not busy"); }, 30, 120));
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "busy", "show play", "not busy", "failed -1 0"}));
    EXPECT_FALSE(pf::FileUtil::exists(gone));
    chain->tearDown();

    events.clear();
    chain = makeChain(work);
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(work + "/mixed.mp4", "an older render"));
    chain->renderDidFinish(true); // the writer said yes, but "mixing.mp4" is not there to copy
    EXPECT_EQ(events, (std::vector<std::string>{"show play", "not busy", "failed -1 0"}));
    EXPECT_FALSE(pf::FileUtil::exists(work + "/mixed.mp4"));
}

// On a device without the capable flag two kinds render once, then the mixed movie plays in the same view; the mode
// stays. The play button does not come back in between (it would hide the view and show the recording's snapshot).
TEST_F(EffectChainTest, TwoKindsOnALesserDeviceRenderThenPlayTheMixedMovie) {
    gIsCapableDevice = false;
    chain = makeChain(work);
    chain->setPreview(true);
    chain->setChoice({.word = 2, .filter = 1});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return std::count(events.begin(), events.end(), "view") == 2; }, 30, 120));
    EXPECT_EQ(chain->buildCount(), 2);
    // No busy cover: the screen stays touchable while the render runs; and no loading mark over a picture that
    // shows the choice from its first frame on.
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "view", "hide play", "view"}));
    EXPECT_EQ(chain->previewMode(), Mode::kPlayMixed);
    EXPECT_TRUE(pf::FileUtil::isRegularFile(work + "/mixed.mp4"));
    EXPECT_FALSE(saw("next"));
    std::string major;
    context->runSynchronously([&] { major = chain->director()->majorMovie()->path(); });
    EXPECT_EQ(major, work + "/mixed.mp4");
}

} // namespace

namespace {

// A recording that does not open renders nothing and goes nowhere; a chain torn down mid-render drops the outcome.
TEST_F(EffectChainTest, AnUnopenableRecordingOrATearDownMidRenderGoesNowhere) {
    source = home.tmp() + "/camera/clips/broken.mp4";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(source, "not a movie"));
    chain = makeChain(work);
    chain->setChoice({.light = 1});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return saw("not busy"); }, 30, 120));
    EXPECT_FALSE(saw("next"));
    EXPECT_FALSE(pf::FileUtil::exists(work + "/mixed.mp4"));
    chain->tearDown();

    source = home.tmp() + "/camera/clips/joined.mp4";
    events.clear();
    chain = makeChain(work);
    chain->setChoice({.filter = 1});
    chain->startProcessing();
    chain->tearDown();
    // Work the GL thread had queued before the tear-down (the first blend's readying) holds the chain while it runs.
    context->runSynchronously([] {});
    std::weak_ptr<ZREffectChain> weak = chain;
    chain.reset();
    EXPECT_TRUE(weak.expired());
    driver->advance(12);
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "busy"}));
    EXPECT_FALSE(pf::FileUtil::exists(work + "/mixed.mp4"));
}

} // namespace

namespace {

// Coming back to the step with "mixed.mp4" from an earlier run, a lesser device plays that file; the director pauses
// and continues on the GL thread.
TEST_F(EffectChainTest, AnEarlierMixedMoviePlaysAndPauses) {
    gIsCapableDevice = false;
    ASSERT_TRUE(pf::FileUtil::copy(source, work + "/mixed.mp4"));
    chain = makeChain(work);
    chain->setPreview(true);
    chain->setChoice({.light = 3, .mask = 2});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return saw("view"); }, 1));
    EXPECT_EQ(chain->previewMode(), Mode::kPlayMixed);
    EXPECT_TRUE(chain->maskUsed());
    EXPECT_EQ(events, (std::vector<std::string>{"hide play", "view"}));
    std::string major;
    bool paused = false, processing = false;
    context->runSynchronously([&] { major = chain->director()->majorMovie()->path(); });
    EXPECT_EQ(major, work + "/mixed.mp4");
    chain->pauseProcessing();
    context->runSynchronously([&] { paused = chain->director()->isPaused(); });
    EXPECT_TRUE(paused);
    chain->continueProcessing();
    context->runSynchronously([&] {
        paused = chain->director()->isPaused();
        processing = chain->director()->isProcessing();
    });
    EXPECT_FALSE(paused);
    EXPECT_TRUE(processing);
}

} // namespace

namespace {

// The share of a grid of every 8th pixel where two frames differ by more than 24 levels in a channel, counting only
// the pixels where `counted` holds.
template <typename Counted>
double shareApart(const pf::CVPixelBuffer& a, const pf::CVPixelBuffer& b, Counted counted) {
    int apart = 0, n = 0;
    for (int y = 4; y < int(a.height()); y += 8)
        for (int x = 4; x < int(a.width()); x += 8) {
            if (!counted(x, y)) continue;
            const pf::Pixel p = pf::pixelAt(a, x, y), q = pf::pixelAt(b, x, y);
            ++n;
            apart += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 24;
        }
    return n ? double(apart) / n : 0;
}

double shareApart(const pf::CVPixelBuffer& a, const pf::CVPixelBuffer& b) {
    return shareApart(a, b, [](int, int) { return true; });
}

// Every light, word and mask movie of the bundle (and every matte) loops without a jump: from its last frame to its
// first it changes no more than from one frame to the next anywhere inside it. And each shows its effect from its
// first frame on (a render's first frame is shown at once): a light or words laid on by addition, and a matte, are
// bright somewhere; a mask laid on by multiplication is dark somewhere.
TEST_F(EffectChainTest, EachOverlayMovieLoopsSeamlesslyAndShowsItsEffectFromTheFirstFrame) {
    for (const char* directory : {"mv/light", "mv/word", "mv/mask"}) {
        for (int n = 1;; ++n) {
            const std::string path = bundle->pathForResource(std::to_string(n), "mp4", directory);
            if (path.empty()) {
                EXPECT_GT(n, 5) << directory;
                break;
            }
            const std::string matte = bundle->pathForResource(std::to_string(n) + "-f", "mp4", directory);
            for (const std::string& movie : {path, matte}) {
                if (movie.empty()) continue;
                SCOPED_TRACE(movie);
                pf::Decoded decoded =
                    pf::decodeAll(movie, pf::CMTimeRangeMake(pf::kCMTimeZero, pf::kCMTimePositiveInfinity), true);
                ASSERT_EQ(decoded.frames.size(), 90u);
                double mostInside = 0;
                for (size_t k = 0; k + 1 < decoded.frames.size(); ++k)
                    mostInside = std::max(mostInside, shareApart(*decoded.frames[k], *decoded.frames[k + 1]));
                EXPECT_LE(shareApart(*decoded.frames.back(), *decoded.frames.front()), mostInside + 0.002)
                    << "the loop jumps";
                const bool multiplied = std::string(directory) == "mv/mask" && matte.empty();
                int shown = 0, samples = 0;
                for (int y = 4; y < 480; y += 8)
                    for (int x = 4; x < 480; x += 8) {
                        const pf::Pixel p = pf::pixelAt(*decoded.frames.front(), x, y);
                        const int level = std::max({p.r, p.g, p.b});
                        shown += multiplied ? std::min({p.r, p.g, p.b}) < 215 : level > 60;
                        ++samples;
                    }
                EXPECT_GT(double(shown) / samples, 0.005) << "nothing shows in the first frame";
            }
        }
    }
}

// A recording of 15 s, the longest the effects screen takes, rendered with a light, a mask or words over it (each
// movie 3 s long): the effect lies over the last frame as over the frame 12 s earlier, where the same frame of its
// movie shows. (The ending laid over the last frames is clear here, so that they show what lies beneath.)
TEST_F(EffectChainTest, AFifteenSecondRecordingKeepsEachOverlayToItsLastFrame) {
    const std::string recording = home.tmp() + "/camera/clips/long.mp4";
    pf::MediaFixtures::Clip clip;
    clip.frames = 450;
    ASSERT_TRUE(pf::MediaFixtures::writeCameraClip(recording, clip));
    const struct {
        ZREffectChoice choice;
        const char* name;
    } cases[] = {{{.light = 1}, "light"}, {{.mask = 1}, "mask"}, {{.word = 1}, "word"}};
    // The frames at 3 s (the movie's last) and at 15 s (the recording's last).
    const pf::CMTimeRange ends[] = {pf::CMTimeRangeMake(pf::CMTimeMake(88, 30), pf::CMTimeMake(2, 30)),
                                    pf::CMTimeRangeMake(pf::CMTimeMake(448, 30), pf::CMTimeMake(2, 30))};
    auto lastOf = [](const std::string& path, const pf::CMTimeRange& range) {
        pf::Decoded decoded = pf::decodeAll(path, range, true);
        return decoded.frames.empty() ? nullptr : decoded.frames.back();
    };
    const pf::CVPixelBufferRef source[] = {lastOf(recording, ends[0]), lastOf(recording, ends[1])};
    ASSERT_TRUE(source[0] && source[1]);
    const std::string clear = home.tmp() + "/clear.rpx";
    const size_t clearBytes = size_t(ZREffectChain::kEndingFrames) * 480 * 480 * 4;
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(clear, std::string(clearBytes, '\0')));
    auto ending = std::make_shared<GLXImagePictureSeries>(clear);
    auto director = std::make_shared<GLXImageMovieDirector>(context);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZREffectRun run;
        run.sourcePath = recording;
        run.outputPath = work + "/" + c.name + ".mp4";
        run.effects = ZREffectChain::resourcePaths(c.choice, *bundle);
        run.mode = Mode::kFinal;
        auto outcome = std::make_shared<std::atomic<int>>(-1);
        std::shared_ptr<GLXImageMovie> major;
        ZREffectGraph graph;
        context->runSynchronously([&] {
            ending->removeAllTargets();
            graph = ZREffectChain::build(*director, major, ending, nullptr, run, nullptr,
                                         [outcome](bool ok) { *outcome = ok; });
        });
        ASSERT_TRUE(driver->runMainUntil([&] { return *outcome >= 0; }, 60, 600));
        EXPECT_EQ(*outcome, 1);
        context->runSynchronously([&] {
            director->cancelProcessing();
            graph = {};
            major = nullptr;
        });
        const pf::CVPixelBufferRef rendered[] = {lastOf(run.outputPath, ends[0]), lastOf(run.outputPath, ends[1])};
        ASSERT_TRUE(rendered[0] && rendered[1]);
        EXPECT_GT(shareApart(*rendered[0], *source[0]), 0.02) << "the effect at 3 s";
        EXPECT_GT(shareApart(*rendered[1], *source[1]), 0.02) << "the effect in the last frame";
        // Where the recording's two frames agree (all but their frame codes), so do the rendered ones.
        auto sourcesAgree = [&](int x, int y) {
            const pf::Pixel p = pf::pixelAt(*source[0], x, y), q = pf::pixelAt(*source[1], x, y);
            return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) < 8;
        };
        EXPECT_LT(shareApart(*rendered[1], *rendered[0], sourcesAgree), 0.01) << "the same frame of the effect";
    }
    context->runSynchronously([&] {
        director = nullptr;
        ending = nullptr;
    });
}

// The view gets only whole frames: a choice whose new effect has nothing to lay on a frame (here a light whose file
// opens but holds no pictures, only sound, so its pushes carry none) hands the view no frame without it. The view
// keeps the old choice's look (a mask's dark corners) and never shows the plain recording, which is neither the old
// look nor the new; the run that never makes a whole frame ends in the stall message.
TEST_F(EffectChainTest, TheViewNeverGetsAFrameWithoutTheChoicesEffects) {
    namespace fs = std::filesystem;
    // The app's bundle but for its first light, which is sound alone.
    const fs::path fake = home.tmp() + "/bundle", real = KM_APP_BUNDLE_DIR;
    ASSERT_TRUE(pf::FileUtil::createDirectories((fake / "mv" / "light").string()));
    for (const auto& entry : fs::directory_iterator(real))
        if (entry.path().filename() != "mv") fs::create_symlink(entry.path(), fake / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(real / "mv"))
        if (entry.path().filename() != "light") fs::create_symlink(entry.path(), fake / "mv" / entry.path().filename());
    ASSERT_TRUE(pf::FFprobe::ffmpeg("-f lavfi -i sine=frequency=440:duration=3 -c:a aac " +
                                    pf::FFprobe::quote((fake / "mv" / "light" / "1.mp4").string())));
    ::setenv("KM_RESOURCES_DIR", fake.c_str(), 1);
    pf::Bundle::resetMain();

    // Per frame the view got: the brightness of its top left corner.
    FrameValues<int> corners(cornerBrightness);
    auto seen = [&] { return corners.all(); };
    chain = makeChain(work);
    chain->setView(corners.view);
    chain->setPreview(true);
    chain->setChoice({.mask = 2});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return chain->shownRunNumber() == chain->runNumber(); }, 1, 120));
    const size_t before = seen().size();
    ASSERT_GE(before, 1u);
    const int darkened = seen().back();
    const std::uint64_t shown = chain->shownRunNumber();
    chain->setChoice({.light = 1});
    chain->startProcessing();
    ASSERT_TRUE(
        driver->runMainUntil([&] { return chain->shownRunNumber() == chain->runNumber() || saw("failed -1 0"); },
                             ZREffectChain::kFirstFrameTimeout + 2, 120));
    // The old run's frames, then none but its look.
    const auto all = seen();
    for (size_t k = 0; k < all.size(); ++k)
        EXPECT_LT(all[k], darkened + 25) << "frame " << k << " of " << all.size();
    EXPECT_EQ(chain->shownRunNumber(), shown) << "a frame of the light's run was shown";
    EXPECT_TRUE(saw("failed -1 0"));
}

// On a device without the capable flag, with a mask playing live: words chosen beside it show in the first frame of
// their render, and a filter chosen after them keeps the words in every frame the view gets while its own render is
// prepared and in its first frame. (Words show where their matte's letters are: far redder than the rest of the
// rows they stand in.)
TEST_F(EffectChainTest, ANewChoiceKeepsTheEffectsAlreadyShownWhileItIsPrepared) {
    gIsCapableDevice = false;
    pf::Decoded matte = pf::decodeAll(bundle->pathForResource("1-f", "mp4", "mv/word"),
                                      pf::CMTimeRangeMake(pf::CMTimeMake(60, 30), pf::CMTimeMake(1, 30)), true);
    ASSERT_FALSE(matte.frames.empty());
    std::vector<bool> letter(480 * 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 480; ++x)
            letter[size_t(y * 480 + x)] = pf::pixelAt(*matte.frames[0], x, y).g > 200;
    ASSERT_GT(std::count(letter.begin(), letter.end(), true), 2000);
    auto wordsShow = [letter](const graphtest::Pixels& rgba) {
        double red[2] = {0, 0};
        int count[2] = {0, 0};
        for (int y = 20; y < 140; ++y)
            for (int x = 20; x < 460; ++x) {
                const bool on = letter[size_t(y * 480 + x)];
                red[on] += rgba[size_t(y * 480 + x) * 4];
                ++count[on];
            }
        return count[0] && count[1] && red[1] / count[1] > red[0] / count[0] + 60;
    };
    // Per frame the view got: whether the words show.
    FrameValues<bool> shown(wordsShow);
    auto frames = [&] { return shown.all(); };
    chain = makeChain(work);
    chain->setView(shown.view);
    chain->setPreview(true);
    auto choose = [&](const ZREffectChoice& choice) {
        chain->setChoice(choice);
        chain->startProcessing();
        return driver->runMainUntil([&] { return chain->shownRunNumber() == chain->runNumber(); }, 1, 120);
    };
    ASSERT_TRUE(choose({.mask = 2}));
    EXPECT_EQ(chain->previewMode(), Mode::kLive);
    ASSERT_TRUE(choose({.mask = 2, .word = 1}));
    EXPECT_EQ(chain->previewMode(), Mode::kPreRender);
    const size_t wordsFirst = frames().size() - 1;
    ASSERT_TRUE(choose({.mask = 2, .word = 1, .filter = 1}));
    const auto all = frames();
    ASSERT_GT(all.size(), wordsFirst + 1);
    EXPECT_FALSE(all.front()) << "the mask alone";
    for (size_t k = wordsFirst; k < all.size(); ++k) EXPECT_TRUE(all[k]) << "frame " << k << " of " << all.size();
}

} // namespace

namespace {

// The preview loops: at the end of the recording it starts again from its first frame, with every effect's movie
// from its first frame too. On a busy machine its frames come late and are dropped. Across a restart of the loop, with
// each frame the view draws taking half a frame time more than it has (the clock moves on while it draws, so the
// preview drops frames to keep up), every frame the view gets carries the chosen mask (its dark corners): none shows
// the recording bare, at the restart or anywhere else.
TEST_F(EffectChainTest, EveryFrameAcrossTheLoopsRestartCarriesTheChosenEffect) {
    gIsCapableDevice = true;
    // Per frame the view got: its time in the recording and the brightness of its top left corner.
    struct Seen {
        double time;
        int corner;
    };
    FrameValues<Seen> seen(
        [](const graphtest::ReadbackSink::Frame& frame) {
            return Seen{pf::CMTimeGetSeconds(frame.time), cornerBrightness(frame.rgba)};
        },
        [this] { driver->clock().advance(0.05); });
    // The frames after the first restart (the times going back to the start); 0 before it.
    auto afterRestart = [&] {
        const auto frames = seen.all();
        for (size_t k = 1; k < frames.size(); ++k)
            if (frames[k].time < frames[k - 1].time) return frames.size() - k;
        return size_t(0);
    };
    chain = makeChain(work);
    chain->setView(seen.view);
    chain->setPreview(true);
    chain->setChoice({.mask = 2});
    chain->startProcessing();
    ASSERT_TRUE(driver->runMainUntil([&] { return afterRestart() >= 10; }, 10, 600));
    // Nothing more reaches the view once the chain is torn down.
    chain->tearDown();
    const auto frames = seen.all();
    // A bare frame's corner is the recording's own (about 90: its green band and grey); the mask darkens it to
    // about 46.
    int dropped = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        EXPECT_LT(frames[k].corner, 70) << "frame " << k << " of " << frames.size() << " at " << frames[k].time << " s";
        if (k > 0 && frames[k].time > frames[k - 1].time) dropped += frames[k].time - frames[k - 1].time > 0.05;
    }
    EXPECT_GT(dropped, 5) << "the preview dropped no frames: it was not kept busy";
    // The restart shows the recording's first frame.
    for (size_t k = 1; k < frames.size(); ++k)
        if (frames[k].time < frames[k - 1].time) EXPECT_NEAR(frames[k].time, 0, 1e-6) << "frame " << k;
}

} // namespace
