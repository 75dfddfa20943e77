/*
 * Runs pairs of pictures through two-input blend nodes on a GL context and compares the bytes read
 * back with the same blend computed per pixel on the CPU in doubles. A table row supplies the
 * node, its settings, both pictures and the reference, and render() builds a fresh graph of two
 * sources, the node and a sink from it. Settings go in between starting the sources and pushing
 * the frames, because preparing a node puts its defaults back. Two further tests pin down that
 * reset and check a mask feeding a normal blend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "media/gl/GLXImageAddBlendFilter.h"
#include "media/gl/GLXImageAlphaBlendFilter.h"
#include "media/gl/GLXImageChromKeyBlendFilter.h"
#include "media/gl/GLXImageCoverBlendFilter.h"
#include "media/gl/GLXImageDissolveBlendFilter.h"
#include "media/gl/GLXImageHardLightBlendFilter.h"
#include "media/gl/GLXImageMaskFilter.h"
#include "media/gl/GLXImageMultiplyBlendFilter.h"
#include "media/gl/GLXImageNormalBlendFilter.h"
#include "media/gl/GLXImageOverlayBlendFilter.h"
#include "media/gl/GLXImageSourceOverBlendFilter.h"
#include "media/gl/GLXImageSubtractBlendFilter.h"
#include "media/tests/GraphTestSupport.h"

namespace {

using namespace graphtest;
using pf::gltest::BlendReference;
using pf::gltest::Colour;
using pf::gltest::Pixels;
namespace blend = pf::gltest::blend;

// Follows the GLSL function of the same name, in doubles: 0 up to edge0, 1 from edge1 on, a smooth
// curve between. With edges 0.05 and 0.15, x = 0.1 gives t = 0.5 and 0.25 * 2 = 0.5. The edges
// must differ, since their distance is the divisor.
double smoothstep(double edge0, double edge1, double x) {
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The chroma-key blend: the base's chroma distance to the key decides how much of the overlay replaces it.
BlendReference chromaKey(double threshold, double smoothing, const double key[3]) {
    // The capture copies key as a pointer, not the three numbers, so the caller's array has to
    // outlive the returned function.
    return [=](const Colour& a, const Colour& b) {
        auto chroma = [](const double* c, double& cr, double& cb) {
            // The luma weights add up to 1, so a grey has cr and cb of 0 whatever its brightness.
            // The key (0.2, 0.8, 0.3) has y of about 0.563 and lands near cr -0.259, cb -0.149, so
            // a grey lies about 0.299 from it.
            double y = 0.2989 * c[0] + 0.5866 * c[1] + 0.1145 * c[2];
            cr = 0.7132 * (c[0] - y);
            cb = 0.5647 * (c[2] - y);
        };
        double maskCr, maskCb, cr, cb;
        chroma(key, maskCr, maskCb);
        chroma(a.v, cr, cb);
        // 1 up to the threshold, 0 from threshold + smoothing on. With 0.05 and 0.1, a distance of
        // 0.1 gives 0.5, and a grey at 0.299 gives 0, which keeps the base.
        double blendValue = 1 - smoothstep(threshold, threshold + smoothing, std::hypot(cr - maskCr, cb - maskCb));
        Colour o;
        for (int i = 0; i < 4; ++i)
            o.v[i] = pf::gltest::mixd(a.v[i], b.v[i], blendValue);
        return o;
    };
}

// One row of the table. The rows fill it by position, so the order of the fields is part of every
// row.
struct BlendCase {
    std::string name;
    std::function<std::shared_ptr<GLXImageTwoInputFilter>()> make;
    // Run once the node is prepared (values set before the program is built may be reset by it).
    std::function<void(GLXImageTwoInputFilter&)> configure;
    Pixels base, overlay;
    BlendReference reference;
};

template <class T> std::function<std::shared_ptr<GLXImageTwoInputFilter>()> make() {
    return [] { return std::make_shared<T>(); };
}

// Pushes base and overlay through the node into the readback sink; the picture read back (RGBA).
Pixels render(GLXImageContext& context, const std::shared_ptr<GLXImageContext>& shared, const BlendCase& c) {
    auto base = std::make_shared<FrameSource>(), overlay = std::make_shared<FrameSource>();
    auto node = c.make();
    auto sink = std::make_shared<ReadbackSink>();
    context.runSynchronously([&] {
        // The base is attached before the overlay: the references take the base as their first
        // colour, and the node's inputs have to follow the same order.
        base->addTarget(node);
        overlay->addTarget(node);
        node->addTarget(sink);
        base->start(shared);
        overlay->start(shared);
        if (c.configure) {
            c.configure(*node);
        }
        base->pushRGBA(c.base, seconds(0));
        overlay->pushRGBA(c.overlay, seconds(0));
        base->finish();
        overlay->finish();
        context.clearAllFramebuffers();
    });
    return sink->frames.empty() ? Pixels() : sink->frames[0].rgba;
}

TEST_F(GraphTest, BlendsMatchTheirFormulasWithinOneLevel) {
    const Pixels base = pf::gltest::pattern(kSize, kSize, 21), overlay = pf::gltest::pattern(kSize, kSize, 22);
    const Pixels opaque = pf::gltest::pattern(kSize, kSize, 23, true),
                 opaque2 = pf::gltest::pattern(kSize, kSize, 24, true);
    const Pixels clear = solid(0, 0, 0, 0), white = solid(255, 255, 255, 255), black = solid(0, 0, 0, 255);
    const double key[3] = {0.2, 0.8, 0.3};
    auto first = [](const Colour& a, const Colour&) { return a; };
    auto second = [](const Colour&, const Colour& b) { return b; };
    auto opaqueFirst = [](const Colour& a, const Colour&) {
        Colour o = a;
        o.v[3] = 1;
        return o;
    };
    // One setter for two node types that each have a setMix of their own; the cast finds out which
    // one it was given. The value is captured by copy because the setter is called long after
    // mixTo has returned.
    auto mixTo = [](float value) {
        return [value](GLXImageTwoInputFilter& node) {
            if (auto* alpha = dynamic_cast<GLXImageAlphaBlendFilter*>(&node)) {
                alpha->setMix(value);
            } else if (auto* dissolve = dynamic_cast<GLXImageDissolveBlendFilter*>(&node)) {
                dissolve->setMix(value);
            }
        };
    };
    // Rows without settings run on the defaults of a prepared node. Source over is expected to
    // equal a dissolve at 0.5, and overlay is checked with the hard light formula with its last
    // argument set to true.
    const BlendCase cases[] = {
        // The twelve formulas.
        {"normal", make<GLXImageNormalBlendFilter>(), nullptr, base, overlay, blend::normal},
        {"cover", make<GLXImageCoverBlendFilter>(), nullptr, base, overlay, blend::cover},
        {"add", make<GLXImageAddBlendFilter>(), nullptr, base, overlay, blend::add},
        {"multiply", make<GLXImageMultiplyBlendFilter>(), nullptr, base, overlay, blend::multiply},
        {"mask", make<GLXImageMaskFilter>(), nullptr, base, overlay, blend::mask},
        {"alpha, mix 0.6", make<GLXImageAlphaBlendFilter>(), mixTo(0.6f), base, overlay,
         [](const Colour& a, const Colour& b) { return blend::alpha(a, b, 0.6); }},
        {"dissolve, mix 0.3", make<GLXImageDissolveBlendFilter>(), mixTo(0.3f), base, overlay,
         [](const Colour& a, const Colour& b) { return blend::dissolve(a, b, 0.3); }},
        {"source over", make<GLXImageSourceOverBlendFilter>(), nullptr, base, overlay,
         [](const Colour& a, const Colour& b) { return blend::dissolve(a, b, 0.5); }},
        {"subtract", make<GLXImageSubtractBlendFilter>(), nullptr, base, overlay, blend::subtract},
        {"hard light", make<GLXImageHardLightBlendFilter>(), nullptr, base, overlay,
         [](const Colour& a, const Colour& b) { return blend::hardLight(a, b); }},
        {"overlay", make<GLXImageOverlayBlendFilter>(), nullptr, base, overlay,
         [](const Colour& a, const Colour& b) { return blend::hardLight(a, b, true); }},
        {"chroma key, threshold 0.05, smoothing 0.1, a green key", make<GLXImageChromKeyBlendFilter>(),
         [](GLXImageTwoInputFilter& node) {
             // The cast relies on this row's maker building exactly this type. The numbers have to
             // stay equal to those given to chromaKey() and to key above.
             auto& keyed = static_cast<GLXImageChromKeyBlendFilter&>(node);
             keyed.setThresholdSensitivity(0.05f);
             keyed.setSmoothing(0.1f);
             keyed.setColorToReplaceRed(0.2f, 0.8f, 0.3f);
         },
         base, overlay, chromaKey(0.05, 0.1, key)},
        // Their edge cases.
        {"chroma key defaults give the overlay everywhere", make<GLXImageChromKeyBlendFilter>(), nullptr, base, overlay,
         second},
        {"normal with an opaque overlay", make<GLXImageNormalBlendFilter>(), nullptr, base, opaque, second},
        {"normal with a clear overlay", make<GLXImageNormalBlendFilter>(), nullptr, base, clear, opaqueFirst},
        {"cover with a clear black overlay", make<GLXImageCoverBlendFilter>(), nullptr, base, clear,
         [](const Colour& a, const Colour&) {
             // The base is laid over black by its own alpha: a channel of 0.8 at alpha 0.5 becomes
             // 0.4, and the result is opaque.
             Colour o;
             for (int i = 0; i < 3; ++i)
                 o.v[i] = a.v[i] * a.v[3];
             o.v[3] = 1;
             return o;
         }},
        {"mask with a white opaque matte", make<GLXImageMaskFilter>(), nullptr, base, white,
         [](const Colour& a, const Colour&) {
             // Alpha becomes 1 even where the base's was lower, so the matte replaces the base's
             // alpha rather than scaling it.
             Colour o = a;
             o.v[3] = 1;
             return o;
         }},
        {"mask with a black matte", make<GLXImageMaskFilter>(), nullptr, base, black,
         [](const Colour& a, const Colour&) {
             Colour o = a;
             o.v[3] = 0;
             return o;
         }},
        {"add of two opaque inputs", make<GLXImageAddBlendFilter>(), nullptr, opaque, opaque2,
         [](const Colour& a, const Colour& b) {
             Colour o;
             for (int i = 0; i < 3; ++i)
                 o.v[i] = std::min(a.v[i] + b.v[i], 1.0);
             o.v[3] = 1;
             return o;
         }},
        {"add of a clear black overlay", make<GLXImageAddBlendFilter>(), nullptr, base, clear, first},
        {"dissolve, mix 0", make<GLXImageDissolveBlendFilter>(), mixTo(0), base, overlay, first},
        {"dissolve, mix 1", make<GLXImageDissolveBlendFilter>(), mixTo(1), base, overlay, second},
        {"alpha with its default mix", make<GLXImageAlphaBlendFilter>(), nullptr, base, overlay,
         [](const Colour& a, const Colour& b) { return blend::alpha(a, b, 1.0); }},
    };
    for (const BlendCase& c : cases) {
        Pixels got = render(*context, context, c);
        // One level of slack covers the GPU's own precision and rounding, which need not match
        // doubles; the row's name tells which blend failed.
        EXPECT_LE(pf::gltest::maxDifference(got, pf::gltest::cpuBlend(c.base, c.overlay, c.reference)), 1) << c.name;
    }
}

// Building the program sets the defaults of the members that have them; values stored later are used.
TEST(GLXImageBlendTest, UniformMembersKeepTheirValuesUntilTheProgramIsBuilt) {
    GLXImageAlphaBlendFilter alpha;
    EXPECT_FLOAT_EQ(1.0f, alpha.mix());
    GLXImageDissolveBlendFilter dissolve;
    EXPECT_FLOAT_EQ(0.5f, dissolve.mix());
    dissolve.setMix(0.9f);
    EXPECT_FLOAT_EQ(0.9f, dissolve.mix());
    GLXImageChromKeyBlendFilter keyed;
    keyed.setThresholdSensitivity(0.3f);
    keyed.setSmoothing(0.2f);
    keyed.setColorToReplaceRed(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(0.3f, keyed.thresholdSensitivity());
    EXPECT_FLOAT_EQ(0.2f, keyed.smoothing());
    EXPECT_FLOAT_EQ(0.3f, keyed.colorToReplace().b);

    auto context = GLXImageContext::create(pf::CGSize{8, 8}, 0.5);
    // Preparing builds the GL program, so it has to run on the thread where the context is
    // current.
    context->runSynchronously([&] {
        dissolve.prepareToProcessWithContext(context);
        keyed.prepareToProcessWithContext(context);
    });
    // The four values differ from those stored above (0.9, 0.3, 0.2 and 0.3), so a setter that ran
    // before preparation leaves no trace.
    EXPECT_FLOAT_EQ(0.5f, dissolve.mix());
    EXPECT_FLOAT_EQ(1.0f, keyed.thresholdSensitivity());
    EXPECT_FLOAT_EQ(0.1f, keyed.smoothing());
    EXPECT_FLOAT_EQ(0.0f, keyed.colorToReplace().b);
    context->invalidate();
}

// A word clip cut out by its matte, laid over the movie by a normal blend, as the effect chain wires them: where
// the matte is black the movie shows, where it is white the clip does.
TEST_F(GraphTest, AMatteCutsAClipOutOverTheBase) {
    // Both pictures are opaque and the matte is pure black or white, so the mask yields alpha 0 or
    // 1 and no pixel needs rounding; that is why the comparison below allows no difference.
    const Pixels movie = pf::gltest::pattern(kSize, kSize, 31, true),
                 clip = pf::gltest::pattern(kSize, kSize, 32, true);
    Pixels matte = solid(0, 0, 0, 255);
    std::fill(matte.begin(), matte.begin() + long(matte.size() / 2), 255); // the top half white
    auto movieSource = std::make_shared<FrameSource>(), clipSource = std::make_shared<FrameSource>(),
         matteSource = std::make_shared<FrameSource>();
    auto mask = std::make_shared<GLXImageMaskFilter>();
    auto normal = std::make_shared<GLXImageNormalBlendFilter>();
    auto sink = std::make_shared<ReadbackSink>();
    gl([&] {
        // Order matters at both two-input nodes: the movie goes into the blend before the mask's
        // output, and the clip into the mask before the matte.
        movieSource->addTarget(normal);
        clipSource->addTarget(mask);
        matteSource->addTarget(mask);
        mask->addTarget(normal);
        normal->addTarget(sink);
        for (auto& source : {movieSource, clipSource, matteSource}) {
            source->start(context);
        }
        movieSource->pushRGBA(movie, seconds(0));
        clipSource->pushRGBA(clip, seconds(0));
        matteSource->pushRGBA(matte, seconds(0));
    });
    // Three pushes give one frame: the blend is drawn once its inputs are in, not once per push.
    ASSERT_EQ(1u, sink->frames.size());
    Pixels expected = movie;
    std::copy(clip.begin(), clip.begin() + long(clip.size() / 2), expected.begin());
    EXPECT_EQ(0, pf::gltest::maxDifference(expected, sink->frames[0].rgba));
}

} // namespace
