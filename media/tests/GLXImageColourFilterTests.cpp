/*
 * Checks one-input nodes by drawing a picture through them on a GL context and comparing the bytes
 * read back with a CPU version of the same effect. Colour effects are described by a function of
 * one pixel and applied by cpuMap(), while effects that look at neighbours have whole-picture
 * references of their own. These tests share render(), which wires source, node and sink, applies
 * settings after the source starts, then pushes a single frame. The later tests also look at node
 * state, such as texel steps and the framebuffers held between two passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "media/gl/GLXImage3x3TextureSamplingFilter.h"
#include "media/gl/GLXImageBrightnessFilter.h"
#include "media/gl/GLXImageChromaKeyFilter.h"
#include "media/gl/GLXImageColorMatrixFilter.h"
#include "media/gl/GLXImageExposureFilter.h"
#include "media/gl/GLXImageGrayscaleFilter.h"
#include "media/gl/GLXImageMedianFilter.h"
#include "media/gl/GLXImageSaturationFilter.h"
#include "media/gl/GLXImageSepiaFilter.h"
#include "media/gl/GLXImageShaders.h"
#include "media/gl/GLXImageTwoPassFilter.h"
#include "media/tests/GraphTestSupport.h"

namespace {

using namespace graphtest;
using pf::gltest::Colour;
using pf::gltest::Pixels;

// One colour in, one colour out.
using ColourReference = std::function<Colour(const Colour&)>;

// Works on four bytes at a time, so the picture's size has to be a multiple of 4. A reference may
// leave the range 0 to 1, as sepia of white does with 1.2 in red; limiting is left to the
// conversion to bytes.
Pixels cpuMap(const Pixels& in, const ColourReference& reference) {
    Pixels out(in.size());
    for (size_t i = 0; i < in.size(); i += 4) {
        Colour c = reference(pf::gltest::colourAt(in, i));
        for (int k = 0; k < 4; ++k)
            out[i + size_t(k)] = pf::gltest::toByte(c.v[k]);
    }
    return out;
}

// Pushes the picture through the node into the readback sink; the picture read back (RGBA).
Pixels render(GLXImageContext& context, const std::shared_ptr<GLXImageContext>& shared,
              const std::shared_ptr<GLXImageFilter>& node, const Pixels& picture,
              const std::function<void()>& configure = nullptr) {
    auto source = std::make_shared<FrameSource>();
    auto sink = std::make_shared<ReadbackSink>();
    context.runSynchronously([&] {
        source->addTarget(node);
        node->addTarget(sink);
        source->start(shared);
        // Settings come after start() because preparing a node can reset what was stored before,
        // and ahead of the push so that the frame is drawn with them.
        if (configure) {
            configure();
        }
        source->pushRGBA(picture, seconds(0));
        source->finish();
        context.clearAllFramebuffers();
    });
    return sink->frames.empty() ? Pixels() : sink->frames[0].rgba;
}

// The weights add up to 1, so a grey keeps its value; pure red gives 0.2125, which is stored as
// 54. The chroma key below uses other weights, so the two must not be merged.
double luminance(const Colour& c) {
    return c.v[0] * 0.2125 + c.v[1] * 0.7154 + c.v[2] * 0.0721;
}

Colour withRgb(const Colour& c, const std::function<double(double, int)>& f) {
    Colour o = c;
    for (int i = 0; i < 3; ++i)
        o.v[i] = f(c.v[i], i);
    return o;
}

// Row i of the matrix is multiplied with the input to give output channel i, then mixed with the
// original by intensity. With the swap matrix at 0.7, a pixel with red 0 and blue 1 gets red 0.7 *
// 1 + 0.3 * 0 = 0.7.
Colour byMatrix(const Colour& c, const mat4x4& m, double intensity) {
    Colour o;
    for (int i = 0; i < 4; ++i) {
        const vec4& row = m.v[i];
        double t = c.v[0] * row.r + c.v[1] * row.g + c.v[2] * row.b + c.v[3] * row.a;
        o.v[i] = intensity * t + (1 - intensity) * c.v[i];
    }
    return o;
}

double smoothstep(double edge0, double edge1, double x) {
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

TEST_F(GraphTest, ColourFiltersMatchTheirFormulasWithinOneLevel) {
    // A row of the table: a maker, optional settings, the input picture and the expected colour of
    // a pixel as a function of the input pixel.
    struct Case {
        std::string name;
        std::function<std::shared_ptr<GLXImageFilter>()> make;
        // Run once the node is prepared.
        std::function<void(GLXImageFilter&)> configure;
        Pixels picture;
        ColourReference reference;
    };
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 41);
    const Pixels white = solid(255, 255, 255, 255);
    // The colour rows add up to 1.2, 1.0 and 0.8, which is where the expected colour for white
    // further down comes from.
    const mat4x4 sepia{{{0.3588f, 0.7044f, 0.1368f, 0.0f},
                        {0.2990f, 0.5870f, 0.1140f, 0.0f},
                        {0.2392f, 0.4696f, 0.0912f, 0.0f},
                        {0.0f, 0.0f, 0.0f, 1.0f}}};
    // Exchanges red and blue and makes alpha the mean of red and alpha. The last row is what tells
    // rows from columns here, because the colour part is the same when transposed.
    const mat4x4 swap{{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0.5f, 0, 0, 0.5f}}};
    auto unchanged = [](const Colour& c) { return c; };
    const Case cases[] = {
        {"sepia", [] { return std::make_shared<GLXImageSepiaFilter>(); }, nullptr, picture,
         [&](const Colour& c) { return byMatrix(c, sepia, 1); }},
        {"sepia of white is (1.2, 1.0, 0.8) before the store", [] { return std::make_shared<GLXImageSepiaFilter>(); },
         nullptr, white,
         [](const Colour&) {
             // Written out rather than computed, as a check on the matrix itself. Red is cut to
             // 255 by the store, green is 255 and blue 0.8 * 255 = 204.
             return Colour{{1.2, 1.0, 0.8, 1}};
         }},
        {"colour matrix, rows as output channels, intensity 0.7",
         [] { return std::make_shared<GLXImageColorMatrixFilter>(); },
         [&](GLXImageFilter& node) {
             auto& m = static_cast<GLXImageColorMatrixFilter&>(node);
             m.setColorMatrix(swap);
             m.setIntensity(0.7f);
         },
         picture, [&](const Colour& c) { return byMatrix(c, swap, 0.7); }},
        {"colour matrix, identity", [] { return std::make_shared<GLXImageColorMatrixFilter>(); }, nullptr, picture,
         unchanged},
        {"colour matrix, intensity 0", [] { return std::make_shared<GLXImageColorMatrixFilter>(); },
         [&](GLXImageFilter& node) {
             auto& m = static_cast<GLXImageColorMatrixFilter&>(node);
             m.setColorMatrix(swap);
             m.setIntensity(0);
         },
         picture, unchanged},
        {"grayscale", [] { return std::make_shared<GLXImageGrayscaleFilter>(); }, nullptr, picture,
         [](const Colour& c) { return withRgb(c, [&](double, int) { return luminance(c); }); }},
        {"brightness 0.2", [] { return std::make_shared<GLXImageBrightnessFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageBrightnessFilter&>(node).setBrightness(0.2f); }, picture,
         [](const Colour& c) { return withRgb(c, [](double v, int) { return v + 0.2; }); }},
        {"brightness -1 is black with the alpha kept", [] { return std::make_shared<GLXImageBrightnessFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageBrightnessFilter&>(node).setBrightness(-1); }, picture,
         [](const Colour& c) { return withRgb(c, [](double, int) { return 0.0; }); }},
        {"exposure 1 doubles", [] { return std::make_shared<GLXImageExposureFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageExposureFilter&>(node).setExposure(1); }, picture,
         [](const Colour& c) { return withRgb(c, [](double v, int) { return v * 2; }); }},
        {"exposure -0.5", [] { return std::make_shared<GLXImageExposureFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageExposureFilter&>(node).setExposure(-0.5f); }, picture,
         [](const Colour& c) { return withRgb(c, [](double v, int) { return v * std::pow(2.0, -0.5); }); }},
        {"saturation 0 is the grayscale", [] { return std::make_shared<GLXImageSaturationFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageSaturationFilter&>(node).setSaturation(0); }, picture,
         [](const Colour& c) { return withRgb(c, [&](double, int) { return luminance(c); }); }},
        {"saturation 1 leaves it", [] { return std::make_shared<GLXImageSaturationFilter>(); }, nullptr, picture,
         unchanged},
        {"saturation 1.6", [] { return std::make_shared<GLXImageSaturationFilter>(); },
         [](GLXImageFilter& node) { static_cast<GLXImageSaturationFilter&>(node).setSaturation(1.6f); }, picture,
         [](const Colour& c) {
             // A factor above 1 goes past the original colour, away from its grey: luminance 0.5
             // and channel 0.6 give -0.6 * 0.5 + 1.6 * 0.6 = 0.66.
             return withRgb(c, [&](double v, int) { return pf::gltest::mixd(luminance(c), v, 1.6); });
         }},
        {"chroma key, threshold 0.05, smoothing 0.1, a green key",
         [] { return std::make_shared<GLXImageChromaKeyFilter>(); },
         [](GLXImageFilter& node) {
             // These numbers are repeated in the reference below: the key colour as is, the edges
             // as 0.05 and 0.05 + 0.1 = 0.15. Both places have to change together.
             auto& keyed = static_cast<GLXImageChromaKeyFilter&>(node);
             keyed.setThresholdSensitivity(0.05f);
             keyed.setSmoothing(0.1f);
             keyed.setColorToReplaceRed(0.2f, 0.8f, 0.3f);
         },
         picture,
         [](const Colour& c) {
             auto chroma = [](double r, double g, double b, double& cr, double& cb) {
                 double y = 0.2989 * r + 0.5866 * g + 0.1145 * b;
                 cr = 0.7132 * (r - y);
                 cb = 0.5647 * (b - y);
             };
             double maskCr, maskCb, cr, cb;
             chroma(0.2, 0.8, 0.3, maskCr, maskCb);
             chroma(c.v[0], c.v[1], c.v[2], cr, cb);
             Colour o = c;
             // Near the key the factor is 0 and the pixel turns transparent; a grey, about 0.299
             // away, keeps its alpha. The colour channels are not scaled along with it.
             o.v[3] = c.v[3] * smoothstep(0.05, 0.15, std::hypot(cr - maskCr, cb - maskCb));
             return o;
         }},
    };
    for (const Case& c : cases) {
        auto node = c.make();
        Pixels got = render(*context, context, node, c.picture, [&] {
            if (c.configure) {
                c.configure(*node);
            }
        });
        EXPECT_LE(pf::gltest::maxDifference(got, cpuMap(c.picture, c.reference)), 1) << c.name;
    }
}

// Each channel's median of the pixel's 3 x 3 neighbourhood (edges clamped), alpha 1.
Pixels cpuMedian(const Pixels& in, int w, int h) {
    Pixels out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
            for (int k = 0; k < 3; ++k) {
                uint8_t values[9];
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Past the border the nearest edge pixel is read again: at the corner (0,
                        // 0) that pixel fills four of the nine samples.
                        int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                        values[n++] = in[(size_t(sy) * size_t(w) + size_t(sx)) * 4 + size_t(k)];
                    }
                }
                // Puts the fifth smallest of nine, the median, at index 4 without sorting the
                // rest.
                std::nth_element(values, values + 4, values + 9);
                out[at + size_t(k)] = values[4];
            }
            out[at + 3] = 255;
        }
    }
    return out;
}

TEST_F(GraphTest, TheMedianFilterTakesEachChannelsMiddleOfNine) {
    const Pixels noise = pf::gltest::pattern(kSize, kSize, 51);
    Pixels speck = solid(0, 0, 0, 255);
    // One white pixel: every neighbourhood has at most one white sample, so all stays black.
    std::fill_n(speck.begin() + (20 * kSize + 20) * 4, 3, 255);
    for (const Pixels* picture : {&noise, static_cast<const Pixels*>(&speck)}) {
        auto median = std::make_shared<GLXImageMedianFilter>();
        EXPECT_FALSE(median->hasOverriddenImageSizeFactor());
        Pixels got = render(*context, context, median, *picture);
        // The median picks a byte that is already in the picture and computes nothing, so an exact
        // match is required.
        EXPECT_EQ(0, pf::gltest::maxDifference(got, cpuMedian(*picture, kSize, kSize)));
    }
}

// A 3 x 3 node that reads its right-hand neighbour: the picture moves left by the texel step.
const char* kRightNeighbourShader = R"(varying highp vec2 rightTextureCoordinate;
uniform sampler2D inputImageTexture;
void main()
{
    gl_FragColor = texture2D(inputImageTexture, rightTextureCoordinate);
}
)";

// Columns past the right edge repeat the last one, as a clamped texture read does: with w = 64 and
// by = 3, x = 62 reads column 63 instead of 65. A negative by would index before the row.
Pixels shiftedLeft(const Pixels& in, int w, int h, int by) {
    Pixels out(in.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sx = std::min(x + by, w - 1);
            std::copy_n(in.begin() + long((size_t(y) * size_t(w) + size_t(sx)) * 4), 4,
                        out.begin() + long((size_t(y) * size_t(w) + size_t(x)) * 4));
        }
    }
    return out;
}

TEST_F(GraphTest, ANeighbourhoodNodeStepsOnePixelUnlessItsStepWasSet) {
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 61);
    auto plain = std::make_shared<GLXImage3x3TextureSamplingFilter>(kRightNeighbourShader);
    EXPECT_EQ(
        0, pf::gltest::maxDifference(render(*context, context, plain, picture), shiftedLeft(picture, kSize, kSize, 1)));
    EXPECT_FLOAT_EQ(1.0f / kSize, plain->texelWidth());
    EXPECT_FALSE(plain->hasOverriddenImageSizeFactor());

    auto stepped = std::make_shared<GLXImage3x3TextureSamplingFilter>(kRightNeighbourShader);
    // Stored before the node has met a context, yet it has to survive preparation, unlike the
    // plain step that is filled in then. One setter is enough to mark the factor as overridden.
    stepped->setTexelWidth(3.0f / kSize);
    EXPECT_TRUE(stepped->hasOverriddenImageSizeFactor());
    EXPECT_EQ(0, pf::gltest::maxDifference(render(*context, context, stepped, picture),
                                           shiftedLeft(picture, kSize, kSize, 3)));
    EXPECT_FLOAT_EQ(3.0f / kSize, stepped->texelWidth());
    // The height was not set by hand, so it still follows the context even though the factor
    // counts as overridden.
    EXPECT_FLOAT_EQ(1.0f / kSize, stepped->texelHeight());

    // On a context of another size the plain step follows it; the one set by hand stays.
    auto other = GLXImageContext::create(pf::CGSize{480, 480}, 0.5);
    auto plainThere = std::make_shared<GLXImage3x3TextureSamplingFilter>(kRightNeighbourShader);
    auto steppedThere = std::make_shared<GLXImage3x3TextureSamplingFilter>(kRightNeighbourShader);
    steppedThere->setTexelWidth(0.01f);
    steppedThere->setTexelHeight(0.02f);
    other->runSynchronously([&] {
        plainThere->prepareToProcessWithContext(other);
        steppedThere->prepareToProcessWithContext(other);
    });
    EXPECT_FLOAT_EQ(1.0f / 480, plainThere->texelWidth());
    EXPECT_FLOAT_EQ(1.0f / 480, plainThere->texelHeight());
    EXPECT_FLOAT_EQ(0.01f, steppedThere->texelWidth());
    EXPECT_FLOAT_EQ(0.02f, steppedThere->texelHeight());
    other->invalidate();
}

// Records what it holds while its second pass is set up and once its render is done.
class WatchedTwoPassFilter : public GLXImageTwoPassFilter {
public:
    // Both passes copy their input, so the picture must come out unchanged and the test is left
    // with what is held.
    WatchedTwoPassFilter()
        : GLXImageTwoPassFilter(kGLXImagePassthroughFragmentShaderString, kGLXImagePassthroughFragmentShaderString) {}
    void setUniformsForProgramAtIndex(unsigned index) override {
        // The base version runs first so that the snapshot shows the state its setup leaves. Index
        // 1 is the second pass; index 0 is passed on without a record.
        GLXImageTwoPassFilter::setUniformsForProgramAtIndex(index);
        if (index == 1) {
            during = held();
        }
    }
    void renderToTexture() override {
        GLXImageTwoPassFilter::renderToTexture();
        after = held();
    }
    // The input is reported as present or absent, the other two by their reference counts. A
    // missing framebuffer reads as 0, the same as one with a count of 0.
    std::string held() const {
        return "input " + std::to_string(bool(mInputFramebuffer)) + " auxiliary " +
               std::to_string(mAuxiliaryFramebuffer ? mAuxiliaryFramebuffer->referenceCount() : 0) + " output " +
               std::to_string(mOutputFramebuffer ? mOutputFramebuffer->referenceCount() : 0);
    }
    std::string during, after;
};

TEST_F(GraphTest, ATwoPassNodeHoldsTwoTargetsDuringItsRenderAndOneAfter) {
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 71);
    auto node = std::make_shared<WatchedTwoPassFilter>();
    EXPECT_EQ(picture, render(*context, context, node, picture));
    // By the second pass the input has already been let go, and the first pass's picture is held
    // in the auxiliary framebuffer; after the render that hold is gone too and one on the output
    // remains.
    EXPECT_EQ("input 0 auxiliary 1 output 1", node->during);
    EXPECT_EQ("input 0 auxiliary 0 output 1", node->after);
    EXPECT_TRUE(node->shaderProgram2() && node->shaderProgram2()->initialized());
}

} // namespace
