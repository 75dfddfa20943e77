/*
 * Tests the path from a curve file to a drawn picture. acv builds file bytes in memory,
 * GLXImageACVFile turns them into control points, and GLXImageToneCurveFilter turns control points
 * into a lookup of 256 levels with four bytes each. The first tests compare points and lookup
 * bytes without drawing. The GraphTest cases then link source, filter and sink, push pictures on
 * the GL thread, and compare the sink's copy with cpuToneCurve or with the picture itself. Many
 * comparisons allow one level for rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "media/gl/GLXImageACVFile.h"
#include "media/gl/GLXImageToneCurveFilter.h"
#include "media/tests/GraphTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/net/URL.h"
#include "platform/testing/TempHome.h"

namespace {

using namespace graphtest;
using pf::gltest::Pixels;
using Points = GLXImageToneCurveFilter::Points;

// Curve file bytes: version, count, then curves of (output, input) pairs in levels.
std::vector<uint8_t> acv(uint16_t version, uint16_t count,
                         const std::vector<std::vector<std::pair<int, int>>>& curves) {
    std::vector<uint8_t> out;
    // Values are 16 bits wide with the high byte first, so 255 becomes 0x00 0xFF. Shifting keeps
    // that order independent of the machine's own.
    auto put = [&](unsigned value) {
        out.push_back(uint8_t(value >> 8));
        out.push_back(uint8_t(value));
    };
    put(version);
    // The count is written as given and not taken from curves.size(), which lets a case announce 2
    // or 9 curves while four follow.
    put(count);
    for (const auto& curve : curves) {
        put(unsigned(curve.size()));
        for (auto [output, input] : curve) {
            put(unsigned(output));
            put(unsigned(input));
        }
    }
    return out;
}

// One such curve takes 10 bytes: a two-byte point count and two points of four bytes. Four of them
// behind the four-byte header make 44 bytes, the length the cut cases start from.
const std::vector<std::pair<int, int>> kIdentityCurve = {{0, 0}, {255, 255}};

// Points print as (x, y), which is (input, output), the reverse of the file's pairs. Three
// decimals hide float noise: a stored 128 is 128 / 255 and prints as 0.502.
std::string describe(const Points& points) {
    std::string out;
    for (const auto& p : points) {
        char text[48];
        std::snprintf(text, sizeof text, "%s(%.3f, %.3f)", out.empty() ? "" : " ", p.x, p.y);
        out += text;
    }
    return out;
}

TEST(GLXImageACVFileTest, CurveFilesAreReadOnlyWhenTheyHoldFourWholeCurves) {
    const auto identity4 = acv(1, 4, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve});
    // Drops bytes from the end. Of the 44, dropping 1 splits the last input value, 4 removes the
    // last point, and 8 leaves only the fourth curve's point count.
    auto cut = [&](size_t drop) { return std::vector<uint8_t>(identity4.begin(), identity4.end() - long(drop)); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* composite; // nullptr: refused
        const char* blue;
    };
    const char* identity = "(0.000, 0.000) (1.000, 1.000)";
    const Case cases[] = {
        {"four identity curves", identity4, identity, identity},
        {"pairs are (output, input)", acv(1, 4, {{{128, 64}}, kIdentityCurve, kIdentityCurve, {{51, 255}, {0, 0}}}),
         "(0.251, 0.502)", "(1.000, 0.200) (0.000, 0.000)"},
        {"a fifth curve is not needed", acv(1, 5, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve, {}}),
         identity, identity},
        {"a count of 2 over four whole curves",
         acv(1, 2, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve}), identity, identity},
        {"a count of 9 over four whole curves",
         acv(1, 9, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve}), identity, identity},
        {"empty", {}, nullptr, nullptr},
        {"three bytes", {0, 1, 0}, nullptr, nullptr},
        {"a header alone", acv(1, 4, {}), nullptr, nullptr},
        {"two curves, as announced", acv(1, 2, {kIdentityCurve, kIdentityCurve}), nullptr, nullptr},
        {"the last point cut short", cut(1), nullptr, nullptr},
        {"the last point missing", cut(4), nullptr, nullptr},
        {"the last curve's count alone", cut(8), nullptr, nullptr},
        {"a point count beyond the data",
         [] {
             auto bytes = acv(1, 4, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve});
             // Bytes 4 and 5 follow the header and hold the first curve's point count, which now
             // announces 65535 points over the 38 bytes that remain.
             bytes[4] = bytes[5] = 0xFF;
             return bytes;
         }(),
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto file = GLXImageACVFile::create(pf::Data::create(std::vector<uint8_t>(c.bytes)));
        // Stops the test on a mismatch, so inside the branch below the expected strings are known
        // not to be null.
        ASSERT_EQ(c.composite != nullptr, file != nullptr) << c.name;
        if (file) {
            EXPECT_EQ(c.composite, describe(file->rgbCompositeCurvePoints())) << c.name;
            EXPECT_EQ(identity, describe(file->redCurvePoints())) << c.name;
            EXPECT_EQ(identity, describe(file->greenCurvePoints())) << c.name;
            EXPECT_EQ(c.blue, describe(file->blueCurvePoints())) << c.name;
            EXPECT_EQ(1, file->version());
        }
    }
    EXPECT_EQ(nullptr, GLXImageACVFile::create(nullptr));
    // A count of 0xFFFF reads back as -1, its value as a signed 16-bit number. Neither that count
    // nor version 7 keeps the four curves from being read.
    EXPECT_EQ(-1,
              GLXImageACVFile::create(
                  pf::Data::create(acv(7, 0xFFFF, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve})))
                  ->totalCurves());
}

// The byte of a channel at a level.
int byteAt(const GLXImageToneCurveFilter& filter, int level, int channel) {
    // Each level has four bytes: red, green, blue, alpha. Level 100 with channel 3 is index 403,
    // and level 255 with channel 3 is 1023, the last one.
    return filter.toneCurveByteArray()[size_t(level) * 4 + size_t(channel)];
}

// The largest distance of a channel's bytes from the levels themselves.
int offIdentity(const GLXImageToneCurveFilter& filter, int channel) {
    int worst = 0;
    for (int level = 0; level < 256; ++level) {
        worst = std::max(worst, std::abs(byteAt(filter, level, channel) - level));
    }
    return worst;
}

TEST(GLXImageToneCurveTest, CurvesMakeTheLookupBytes) {
    GLXImageToneCurveFilter identity;
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(offIdentity(identity, channel), 1) << channel;
    }
    EXPECT_EQ(255, byteAt(identity, 100, 3));

    GLXImageToneCurveFilter halved;
    // The line y = x / 2 takes level 255 to 127.5 and level 128 to 64, hence the tolerance of 1.
    halved.setRedControlPoints({{0, 0}, {1, 0.5f}});
    EXPECT_NEAR(127, byteAt(halved, 255, 0), 1);
    EXPECT_NEAR(64, byteAt(halved, 128, 0), 1);
    // Setting red alone must leave green and blue at the identity.
    EXPECT_LE(offIdentity(halved, 1), 1);
    EXPECT_LE(offIdentity(halved, 2), 1);

    GLXImageToneCurveFilter late;
    late.setRedControlPoints({{0.2f, 0.3f}, {1, 1}});
    // The first point lies at 0.2 x 255 = 51, and the levels below it are expected at 0, not at
    // the point's output. Level 51 itself gives 0.3 x 255 = 76.5.
    for (int level = 0; level < 51; ++level) {
        ASSERT_EQ(0, byteAt(late, level, 0)) << level;
    }
    EXPECT_NEAR(77, byteAt(late, 51, 0), 1);

    // The channel curve first, the composite on its result: two inversions give the identity back.
    GLXImageToneCurveFilter inverted;
    // Level 100 goes to 155 in the channel curve and back to 100 in the composite. With either
    // step left out, level 0 would be 255 away from the identity.
    inverted.setRGBControlPoints({{0, 1}, {1, 0}});
    inverted.setRgbCompositeControlPoints({{0, 1}, {1, 0}});
    for (int channel = 0; channel < 3; ++channel) {
        EXPECT_LE(offIdentity(inverted, channel), 1) << channel;
    }

    // A single point has no spline: the bytes stay as they were.
    auto before = halved.toneCurveByteArray();
    // The saved array is a copy, since auto drops any reference, so a rebuilt lookup would show up
    // in the comparison.
    halved.setGreenControlPoints({{0.5f, 0.5f}});
    EXPECT_TRUE(GLXImageToneCurveFilter::getPreparedSplineCurve({{0.5f, 0.5f}}).empty());
    EXPECT_EQ(before, halved.toneCurveByteArray());
    EXPECT_TRUE(GLXImageToneCurveFilter::secondDerivative({}).empty());
}

// Two points on one x used to divide by zero in the spline, and the NaN became lookup bytes: the first of them counts.
TEST(GLXImageToneCurveTest, PointsOnOneXKeepTheFirstAndOutOfRangePointsAreClamped) {
    GLXImageToneCurveFilter repeated, clean;
    repeated.setRedControlPoints({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.9f}, {1, 1}});
    clean.setRedControlPoints({{0, 0}, {0.5f, 0.2f}, {1, 1}});
    EXPECT_EQ(clean.toneCurveByteArray(), repeated.toneCurveByteArray());
    // The points are unsorted and repeat both 0 and 0.5. The first of a pair means the first in
    // the order given, so sorting by x must not swap points with equal x.
    auto curve =
        GLXImageToneCurveFilter::getPreparedSplineCurve({{1, 1}, {0.5f, 0.2f}, {0, 0}, {0.5f, 0.9f}, {0, 0.4f}});
    ASSERT_EQ(256u, curve.size());
    for (float value : curve) {
        ASSERT_TRUE(std::isfinite(value));
    }
    // Curve values are distances from the level, not outputs. Near level 127.5 the point (0.5,
    // 0.2) gives 51 - 127.5 = -76.5, while the later (0.5, 0.9) would give +102.
    EXPECT_NEAR(0.2 * 255 - 127.5, curve[127], 1.5) << "the first of the points at 0.5";

    GLXImageToneCurveFilter wild;
    // Clamping moves -0.5 to 0, 2.0 to 1 and 1.5 to 1, which gives the three points of tame. The
    // point with x = NAN must leave no trace in the lookup.
    wild.setBlueControlPoints({{-0.5f, 0}, {NAN, 0.5f}, {0.5f, 2.0f}, {1.5f, 1}});
    GLXImageToneCurveFilter tame;
    tame.setBlueControlPoints({{0, 0}, {0.5f, 1.0f}, {1, 1}});
    EXPECT_EQ(tame.toneCurveByteArray(), wild.toneCurveByteArray());
}

// The shader reads the lookup texture with linear filtering at (value, 0): the texel coordinate value x 256 - 0.5.
Pixels cpuToneCurve(const Pixels& in, const std::vector<uint8_t>& lookup) {
    Pixels out(in.size());
    for (size_t i = 0; i < in.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k) {
            // Texel centres lie half a texel in, so input 0 lands at -0.5, 128 at about 128.002
            // and 255 at 255.5.
            double position = in[i + k] / 255.0 * 256 - 0.5;
            double whole = std::floor(position), fraction = position - whole;
            // Clamping both neighbours repeats the edge texel: input 0 has neighbours -1 and 0,
            // which both become 0, and input 255 has 255 and 256, which both become 255.
            int left = std::clamp(int(whole), 0, 255), right = std::clamp(int(whole) + 1, 0, 255);
            double value = lookup[size_t(left) * 4 + k] * (1 - fraction) + lookup[size_t(right) * 4 + k] * fraction;
            out[i + k] = uint8_t(std::lround(value));
        }
        // Alpha comes from the picture; the lookup's fourth byte is not applied.
        out[i + 3] = in[i + 3];
    }
    return out;
}

TEST_F(GraphTest, AToneCurveNodeMapsEachChannelThroughItsLookup) {
    const Pixels picture = pf::gltest::pattern(kSize, kSize, 101);
    auto filter = std::make_shared<GLXImageToneCurveFilter>();
    // Red and green get different curves, so a swapped channel would show in the picture.
    filter->setRedControlPoints({{0, 0.1f}, {0.3f, 0.6f}, {1, 0.9f}});
    filter->setGreenControlPoints({{0, 1}, {1, 0}});
    filter->setRgbCompositeControlPoints({{0, 0}, {0.5f, 0.35f}, {1, 1}});
    auto source = std::make_shared<FrameSource>();
    auto sink = std::make_shared<ReadbackSink>();
    GLuint texture = 0;
    gl([&] {
        // The graph is linked before start, because start prepares only the targets it finds at
        // that moment.
        source->addTarget(filter);
        filter->addTarget(sink);
        source->start(context);
        texture = filter->toneCurveTexture();
        source->pushRGBA(picture, seconds(0));
        // A change after preparation reaches the texture at once.
        filter->setBlueControlPoints({{0, 0}, {1, 0.5f}});
        source->pushRGBA(picture, seconds(1));
    });
    EXPECT_NE(0u, texture);
    ASSERT_EQ(2u, sink->frames.size());
    // The lookup is read after the blue change, so it describes the second frame, not the first.
    EXPECT_LE(pf::gltest::maxDifference(cpuToneCurve(picture, filter->toneCurveByteArray()), sink->frames[1].rgba), 1);
    // Both frames carry the same picture, so a difference can only come from the new blue curve
    // having reached the texture.
    EXPECT_NE(sink->frames[0].rgba, sink->frames[1].rgba);
}

// A real curve file of four identity curves, by URL and as an app resource: the picture comes through unchanged.
TEST_F(GraphTest, AnACVFileOfFourIdentityCurvesLeavesThePicture) {
    pf::TempHome home;
    const std::string path = home.file("identity.acv");
    {
        auto bytes = acv(4, 4, {kIdentityCurve, kIdentityCurve, kIdentityCurve, kIdentityCurve});
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    const char* previous = std::getenv("KM_RESOURCES_DIR");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    std::string saved = previous ? previous : "";
    ::setenv("KM_RESOURCES_DIR", home.path().c_str(), 1);
    pf::Bundle::resetMain();
    auto byResource = GLXImageToneCurveFilter::createWithACV("identity");
    auto missing = GLXImageToneCurveFilter::createWithACV("no-such-curves");
    // A variable that was not set is removed again, since an empty value is not the same as none.
    // Later tests in this process share the environment.
    if (previous) {
        ::setenv("KM_RESOURCES_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("KM_RESOURCES_DIR");
    }
    pf::Bundle::resetMain();
    // Made after the environment is restored, so this filter has only the path to find its file
    // by.
    auto byURL = GLXImageToneCurveFilter::createWithACVURL(pf::URL::fileURLWithPath(path));
    for (const auto& filter : {byResource, byURL}) {
        EXPECT_EQ("(0.000, 0.000) (1.000, 1.000)", describe(filter->blueControlPoints()));
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_LE(offIdentity(*filter, channel), 1);
        }
    }
    // An unknown resource name still yields a filter, not null: it has no points, and its lookup
    // is 1024 zero bytes, alpha included.
    EXPECT_TRUE(missing->redControlPoints().empty());
    EXPECT_EQ(std::vector<uint8_t>(1024, 0), missing->toneCurveByteArray());

    // An existing filter given a file that is not a whole curve file keeps its lookup.
    { std::ofstream(home.file("short.acv"), std::ios::binary).write("\0\1\0\4\0\2", 6); }
    auto before = byURL->toneCurveByteArray();
    // The six bytes are version 1, a count of 4 and a first curve that announces two points but
    // holds none. The control points are emptied while the lookup stays, so the two no longer
    // match after this call.
    byURL->setPointsWithACVURL(pf::URL::fileURLWithPath(home.file("short.acv")));
    EXPECT_TRUE(byURL->rgbCompositeControlPoints().empty());
    EXPECT_EQ(before, byURL->toneCurveByteArray());

    const Pixels picture = pf::gltest::pattern(kSize, kSize, 111);
    auto source = std::make_shared<FrameSource>();
    auto sink = std::make_shared<ReadbackSink>();
    gl([&] {
        source->addTarget(byResource);
        byResource->addTarget(sink);
        source->start(context);
        source->pushRGBA(picture, seconds(0));
    });
    ASSERT_EQ(1u, sink->frames.size());
    EXPECT_LE(pf::gltest::maxDifference(picture, sink->frames[0].rgba), 1);
}

} // namespace
