/*
 * Checks a Gaussian blur filter at two levels: the GLSL text it generates and the pixels it
 * renders. Regular expressions turn a generated shader pair back into offsets and weights, which
 * the text tests compare with worked values. The rendering tests push one patterned picture from a
 * source through the filter to a sink inside gl() blocks, then compare the readback outside them.
 * The CPU reference is driven by the same parsed list, so its pixels follow the shader text, and a
 * change in the text's wording must be matched in the parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXImageGaussianBlurFilter.h"
#include "media/gl/GLXImageShaders.h"
#include "media/gl/GLXImageTwoPassTextureSamplingFilter.h"
#include "media/tests/GraphTestSupport.h"

namespace {

using namespace graphtest;
using pf::gltest::Pixels;
using Blur = GLXImageGaussianBlurFilter;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last hit, so overlapping occurrences would each
    // count.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// One read of a pass: an offset along the pass's axis, in texels, and its weight.
struct Tap {
    // Signed: cpuPass adds it to the row or column, so a fractional value lands between two texels
    // and reads both at once.
    double offset;
    double weight;
};

// The reads a generated shader pair makes, from its texts: the varyings' offsets from the vertex shader, then each
// read of the fragment shader (a varying, or the centre plus a computed offset) with its weight.
std::vector<Tap> tapsOf(const std::string& vertex, const std::string& fragment) {
    // Keyed by the index written in the shader, because the fragment shader refers to its varyings
    // by that index. The result, however, is in the order of the fragment shader's reads.
    std::map<int, double> varyings;
    // The match is literal down to the spaces, and numbers must be plain decimals without an
    // exponent. A line worded otherwise is skipped without an error, which is why several tests
    // also check how many taps came back.
    std::regex entry(
        R"(blurCoordinates\[(\d+)\] = inputTextureCoordinate\.xy(?: ([+-]) singleStepOffset \* ([0-9.]+))?;)");
    for (std::sregex_iterator it(vertex.begin(), vertex.end(), entry), end; it != end; ++it) {
        // No offset group means the centre coordinate, hence 0. A line ending in "-
        // singleStepOffset * 1.407333;" is stored as -1.407333.
        double offset = (*it)[3].matched ? std::stod((*it)[3]) : 0;
        varyings[std::stoi((*it)[1])] = (*it)[2] == "-" ? -offset : offset;
    }
    std::vector<Tap> taps;
    std::regex read(
        R"(texture2D\(inputImageTexture, blurCoordinates\[(\d+)\](?: ([+-]) singleStepOffset \* ([0-9.]+))?\) \* ([0-9.]+);)");
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), read), end; it != end; ++it) {
        double extra = (*it)[3].matched ? std::stod((*it)[3]) : 0;
        // A computed read adds its own signed offset to that of the varying it starts from. The
        // at() call throws if the fragment shader reads an index the vertex shader never assigned,
        // rather than quietly taking it as 0.
        taps.push_back({varyings.at(std::stoi((*it)[1])) + ((*it)[2] == "-" ? -extra : extra), std::stod((*it)[4])});
    }
    return taps;
}

// One pass over an RGBA picture as the GPU makes it: each read at a fractional texel position weighs the two texels
// around it (linear filtering, edges clamped); the sum is stored in 8 bits.
Pixels cpuPass(const Pixels& in, int w, int h, const std::vector<Tap>& taps, bool vertical) {
    Pixels out(in.size());
    auto at = [&](int x, int y, int k) {
        // Clamping each coordinate repeats the border texel, so reads beyond the picture, as at
        // row 0 with a negative offset, still have a value.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return double(in[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)]);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < 4; ++k) {
                double sum = 0;
                for (const Tap& tap : taps) {
                    double position = (vertical ? y : x) + tap.offset;
                    // Rounding must go down, not towards zero. At row 1 with offset -1.407333 the
                    // position is -0.407333: floor gives texel -1 and fraction 0.592667, while
                    // truncation would give texel 0 and a negative fraction.
                    double whole = std::floor(position), fraction = position - whole;
                    int i = int(whole);
                    double a = vertical ? at(x, i, k) : at(i, y, k);
                    double b = vertical ? at(x, i + 1, k) : at(i + 1, y, k);
                    // One read stands for two kernel taps. With offset 1.407333 and weight
                    // 0.304005, the nearer texel gets 0.304005 * 0.592667 = 0.180174 and the next
                    // about 0.12383, the weights of the standard shader at 1 and 2 texels.
                    sum += tap.weight * (a * (1 - fraction) + b * fraction);
                }
                // Rounding here, between the passes as well as at the end, repeats the loss of an
                // 8-bit intermediate texture; keeping doubles until the end would give slightly
                // different expected pixels.
                out[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] =
                    uint8_t(std::clamp(std::lround(sum), 0L, 255L));
            }
        }
    }
    return out;
}

// The vertical pass, then the horizontal one.
Pixels cpuBlur(const Pixels& in, const std::vector<Tap>& taps) {
    // Both passes use one tap list, as the kernel is the same along each axis. The order matters
    // slightly, since the first pass is rounded before the second reads it.
    return cpuPass(cpuPass(in, kSize, kSize, taps, true), kSize, kSize, taps, false);
}

// With radius 0 the sigma must not matter, so a zero, the default and a larger value are all
// expected to give the same plain texts.
TEST(GLXImageGaussianBlurTest, RadiusZeroGivesTheDefaultShadersTextForText) {
    for (float sigma : {0.0f, 2.0f, 7.0f}) {
        EXPECT_EQ(kGLXImageVertexShaderString, Blur::vertexShaderForStandardBlurOfRadius(0, sigma));
        EXPECT_EQ(kGLXImagePassthroughFragmentShaderString, Blur::fragmentShaderForStandardBlurOfRadius(0, sigma));
        EXPECT_EQ(kGLXImageVertexShaderString, Blur::vertexShaderForOptimizedBlurOfRadius(0, sigma));
        EXPECT_EQ(kGLXImagePassthroughFragmentShaderString, Blur::fragmentShaderForOptimizedBlurOfRadius(0, sigma));
    }
    // A sigma of 0 has no kernel: the same texts rather than a division by zero in them.
    EXPECT_EQ(kGLXImagePassthroughFragmentShaderString, Blur::fragmentShaderForOptimizedBlurOfRadius(4, 0));
    // A negative sigma is expected to fall back in the same way.
    EXPECT_EQ(kGLXImageVertexShaderString, Blur::vertexShaderForStandardBlurOfRadius(4, -1));
}

// Sigma to sampling radius, and how the optimised shaders spread the offsets: n of them in varyings (2n + 1
// varyings), the rest computed in the fragment shader (two reads each).
TEST(GLXImageGaussianBlurTest, SigmasGiveTheirRadiiAndOffsets) {
    struct Case {
        float sigma;
        unsigned radius;
        // Radius 18 makes 9 pairs of taps, each read at a positive and a negative offset. Seven
        // pairs and the centre fill 15 varyings; the other two pairs become 4 computed reads.
        // Together that is 19, one more than the radius.
        size_t varyings, computedReads;
    };
    // Radii are 0 for sigmas below 1, for NAN and for the huge 1000, so unusable input ends in the
    // plain shaders rather than in an enormous kernel.
    const Case cases[] = {{0.4f, 0, 0, 0}, {0.9f, 0, 0, 0}, {1, 4, 5, 0},   {2, 6, 7, 0},
                          {3, 8, 9, 0},    {4, 10, 11, 0},  {5, 12, 13, 0}, {8, 18, 15, 4},
                          {10, 22, 15, 8}, {NAN, 0, 0, 0},  {1000, 0, 0, 0}};
    for (const Case& c : cases) {
        unsigned radius = Blur::samplingRadiusForSigma(c.sigma);
        EXPECT_EQ(c.radius, radius) << c.sigma;
        // Radius 0 yields the default texts, so there is no blur array or tap to look for.
        if (radius == 0) {
            continue;
        }
        std::string vertex = Blur::vertexShaderForOptimizedBlurOfRadius(radius, c.sigma);
        std::string fragment = Blur::fragmentShaderForOptimizedBlurOfRadius(radius, c.sigma);
        std::string declaration = "varying vec2 blurCoordinates[" + std::to_string(c.varyings) + "];";
        EXPECT_NE(std::string::npos, vertex.find(declaration)) << c.sigma << vertex;
        EXPECT_EQ(c.computedReads, count(fragment, "singleStepOffset *")) << c.sigma;
        EXPECT_EQ(c.varyings + c.computedReads, tapsOf(vertex, fragment).size()) << c.sigma;
    }
}

TEST(GLXImageGaussianBlurTest, TheDefaultShadersCarryTheWorkedWeightsAndOffsets) {
    std::string vertex = Blur::vertexShaderForOptimizedBlurOfRadius(4, 2);
    std::string fragment = Blur::fragmentShaderForOptimizedBlurOfRadius(4, 2);
    for (const char* text : {"* 0.204164;", "* 0.304005;", "* 0.093913;"}) {
        // The centre weight occurs once, the others twice, for the two sides. They come from
        // adding neighbours of the standard kernel: 0.066282 + 0.027631 = 0.093913. In total
        // 0.204164 + 2 * 0.304005 + 2 * 0.093913 = 1.
        EXPECT_EQ(text == std::string("* 0.204164;") ? 1u : 2u, count(fragment, text)) << text << fragment;
    }
    // Each offset is the weighted mean of the two taps it merges: (1 * 0.180174 + 2 * 0.123832) /
    // 0.304005 is about 1.4073.
    for (const char* text : {"+ singleStepOffset * 1.407333;", "- singleStepOffset * 1.407333;",
                             "+ singleStepOffset * 3.294215;", "- singleStepOffset * 3.294215;"}) {
        EXPECT_EQ(1u, count(vertex, text)) << text << vertex;
    }
    std::string standard = Blur::fragmentShaderForStandardBlurOfRadius(4, 2);
    for (const char* text : {"0.204164", "0.180174", "0.123832", "0.066282", "0.027631"}) {
        EXPECT_EQ(std::string(text) == "0.204164" ? 1u : 2u, count(standard, text)) << text;
    }

    // Radius 2: five reads a pass, weighted w[2], w[1], w[0], w[1], w[2] at -2 .. 2 texels.
    auto taps =
        tapsOf(Blur::vertexShaderForStandardBlurOfRadius(2, 1), Blur::fragmentShaderForStandardBlurOfRadius(2, 1));
    ASSERT_EQ(5u, taps.size());
    double w[3], total = 0;
    for (int i = 0; i < 3; ++i) {
        w[i] = std::exp(-i * i / 2.0) / std::sqrt(2 * M_PI);
        // The side weights count twice because they occur on both sides. For sigma 1 the total is
        // about 0.990866, and dividing by it gives 0.402620, 0.244201 and 0.054489, so that flat
        // areas keep their brightness.
        total += i == 0 ? w[i] : 2 * w[i];
    }
    const double expected[5] = {w[2], w[1], w[0], w[1], w[2]};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(i - 2.0, taps[size_t(i)].offset);
        // The shader text carries six decimals, so a parsed weight may be off by half a millionth.
        EXPECT_NEAR(expected[i] / total, taps[size_t(i)].weight, 1e-6) << i;
    }
}

// An odd radius pairs its last tap with one beyond the kernel, which weighs nothing: the read lands on the last tap
// itself and the weights still sum to 1.
TEST(GLXImageGaussianBlurTest, AnOddRadiusReadsOnlyWeightsItComputed) {
    for (unsigned radius : {1u, 3u, 5u}) {
        auto standard = tapsOf(Blur::vertexShaderForStandardBlurOfRadius(radius, 2),
                               Blur::fragmentShaderForStandardBlurOfRadius(radius, 2));
        auto optimized = tapsOf(Blur::vertexShaderForOptimizedBlurOfRadius(radius, 2),
                                Blur::fragmentShaderForOptimizedBlurOfRadius(radius, 2));
        // Radius 3 pairs taps 1 with 2 and 3 with 4, giving two reads a side and the centre: 5, or
        // radius + 2. An even radius gives radius + 1.
        ASSERT_EQ(size_t(radius + 2), optimized.size()) << radius;
        double sum = 0;
        for (const Tap& tap : optimized) {
            sum += tap.weight;
        }
        EXPECT_NEAR(1.0, sum, 1e-5) << radius;
        // The outermost reads: at the kernel's last tap with that tap's weight.
        EXPECT_DOUBLE_EQ(double(radius), optimized[optimized.size() - 2].offset) << radius;
        EXPECT_DOUBLE_EQ(standard.back().weight, optimized.back().weight) << radius;
    }
}

// A sigma of 2.4 rounds to 2, the default, so the program must stay; 3 must replace it. The held
// pointers keep the old program alive, so a new one cannot reuse its address and pass for the
// same.
TEST_F(GraphTest, ABlurRegeneratesItsShadersOnlyForANewRoundedSigma) {
    auto blur = std::make_shared<Blur>();
    std::shared_ptr<GLShaderProgram> first, afterSame, afterNew;
    gl([&] {
        blur->prepareToProcessWithContext(context);
        first = blur->shaderProgram();
        blur->setBlurRadiusInPixels(2.4f);
        afterSame = blur->shaderProgram();
        blur->setBlurRadiusInPixels(3.0f);
        afterNew = blur->shaderProgram();
    });
    EXPECT_EQ(first, afterSame);
    EXPECT_NE(first, afterNew);
    EXPECT_FLOAT_EQ(3.0f, blur->blurRadiusInPixels());
    EXPECT_EQ(Blur::vertexShaderForOptimizedBlurOfRadius(8, 3), blur->vertexShaderString());
    EXPECT_EQ(Blur::fragmentShaderForOptimizedBlurOfRadius(8, 3), blur->fragmentShaderString());
    EXPECT_TRUE(afterNew->initialized());
    EXPECT_TRUE(blur->shaderProgram2()->initialized());
    EXPECT_FLOAT_EQ(1.0f, blur->texelSpacingMultiplier());
    // Each pass steps one texel along its own axis, and the vertical pass not at all across it.
    EXPECT_FLOAT_EQ(1.0f / kSize, blur->verticalPassTexelHeightOffset());
    EXPECT_FLOAT_EQ(1.0f / kSize, blur->horizontalPassTexelWidthOffset());
    EXPECT_FLOAT_EQ(0.0f, blur->verticalPassTexelWidthOffset());
}

// Both forms of the blur, read back, against the CPU making the same reads the generated shaders make.
TEST_F(GraphTest, BlursMatchACpuThatSamplesAsTheShadersDo) {
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 81);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<GLXImageFilter>()> make;
        // Runs on the built node once the graph has started; null leaves the node at its defaults.
        std::function<void(GLXImageFilter&)> configure;
        std::string vertex, fragment;
    };
    // Builds the unoptimised form from a generic two-pass filter, with the same shader pair for
    // both passes.
    auto standard = [](unsigned radius, float sigma) {
        return [=] {
            std::string vertex = Blur::vertexShaderForStandardBlurOfRadius(radius, sigma);
            std::string fragment = Blur::fragmentShaderForStandardBlurOfRadius(radius, sigma);
            return std::make_shared<GLXImageTwoPassTextureSamplingFilter>(vertex, fragment, vertex, fragment);
        };
    };
    auto sigma = [](float value) {
        // The cast is unchecked, so this may be paired only with cases whose make returns a Blur.
        return [value](GLXImageFilter& node) { static_cast<Blur&>(node).setBlurRadiusInPixels(value); };
    };
    auto blur = [] { return std::make_shared<Blur>(); };
    const Case cases[] = {
        {"standard, radius 4, sigma 2", standard(4, 2), nullptr, Blur::vertexShaderForStandardBlurOfRadius(4, 2),
         Blur::fragmentShaderForStandardBlurOfRadius(4, 2)},
        {"optimised, the default sigma 2", blur, nullptr, Blur::vertexShaderForOptimizedBlurOfRadius(4, 2),
         Blur::fragmentShaderForOptimizedBlurOfRadius(4, 2)},
        {"optimised, sigma 3", blur, sigma(3), Blur::vertexShaderForOptimizedBlurOfRadius(8, 3),
         Blur::fragmentShaderForOptimizedBlurOfRadius(8, 3)},
        {"optimised, sigma 10, with computed reads", blur, sigma(10),
         Blur::vertexShaderForOptimizedBlurOfRadius(22, 10), Blur::fragmentShaderForOptimizedBlurOfRadius(22, 10)},
    };
    for (const Case& c : cases) {
        auto node = c.make();
        auto source = std::make_shared<FrameSource>();
        auto sink = std::make_shared<ReadbackSink>();
        gl([&] {
            source->addTarget(node);
            node->addTarget(sink);
            source->start(context);
            // Set before the push, so that the single frame is already drawn with the new sigma.
            if (c.configure) {
                c.configure(*node);
            }
            source->pushRGBA(picture, seconds(0));
            context->clearAllFramebuffers();
        });
        ASSERT_EQ(1u, sink->frames.size()) << c.name;
        Pixels expected = cpuBlur(picture, tapsOf(c.vertex, c.fragment));
        // One level of difference is allowed for rounding on the GPU.
        EXPECT_LE(pf::gltest::maxDifference(expected, sink->frames[0].rgba), 1) << c.name;
    }
}

// A sigma that rounds to 0 leaves the picture as it is; two blur passes are the blur of the blur.
TEST_F(GraphTest, ASigmaOfZeroKeepsThePictureAndTwoPassesBlurTwice) {
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 91);
    auto none = std::make_shared<Blur>();
    auto twice = std::make_shared<Blur>();
    auto once = std::make_shared<Blur>(), again = std::make_shared<Blur>();
    // One node with two passes is compared with two default nodes in a row, all fed by the same
    // source.
    twice->setBlurPasses(2);
    auto source = std::make_shared<FrameSource>();
    auto noneSink = std::make_shared<ReadbackSink>(), twiceSink = std::make_shared<ReadbackSink>(),
         chainSink = std::make_shared<ReadbackSink>();
    gl([&] {
        source->addTarget(none);
        source->addTarget(twice);
        source->addTarget(once);
        none->addTarget(noneSink);
        twice->addTarget(twiceSink);
        once->addTarget(again);
        again->addTarget(chainSink);
        source->start(context);
        none->setBlurRadiusInPixels(0.4f);
        source->pushRGBA(picture, seconds(0));
    });
    ASSERT_EQ(1u, noneSink->frames.size());
    EXPECT_EQ(picture, noneSink->frames[0].rgba);
    ASSERT_EQ(1u, twiceSink->frames.size());
    ASSERT_EQ(1u, chainSink->frames.size());
    // Equality is exact here, as both sides are rendered by the GPU. The next check rules out that
    // they agree merely because neither blurred.
    EXPECT_EQ(chainSink->frames[0].rgba, twiceSink->frames[0].rgba);
    EXPECT_NE(picture, twiceSink->frames[0].rgba);
    // Sums the reference counts over the cached framebuffers: after the push none may still be
    // held, even with three branches and a repeated pass, or it could not be reused.
    int locked = 0;
    gl([&] {
        for (const auto& f : context->framebufferCache()) {
            locked += f->referenceCount();
        }
    });
    EXPECT_EQ(0, locked);
}

} // namespace
