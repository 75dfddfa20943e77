/*
 * Checks cropping, scaling, turning and upright redrawing by looking at single pixels of the
 * results. Test pictures are built in memory from a colour function, so the expected colour at a
 * place follows from arithmetic and no picture files are needed. The scaling tests probe both
 * sides of colour borders, while the orientation test stores one known picture in eight different
 * ways and expects the same upright picture back each time. Some tests also look at the current
 * image context afterwards, since a context left open would be drawn into by later code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "widgets/image/UIImage+PhotoPicker.h"
#include "widgets/image/UIImage+Resizing.h"

using namespace pf;

namespace {

const uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF, kClear = 0;

// A picture whose pixel (x, y) is colour(x, y) (0xAARRGGBB, premultiplied).
UIImageRef picture(int w, int h, const std::function<uint32_t(int, int)>& colour,
                   UIImageOrientation orientation = UIImageOrientationUp) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = colour(x, y);
            // The lowest byte goes first, so 0xAARRGGBB is stored in the order blue, green, red,
            // alpha.
            bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        }
    }
    return UIImage::imageWithCGImage(CGImage::adopt(w, h, std::move(bytes), true), 1, orientation);
}

uint32_t at(const UIImageRef& image, int x, int y) {
    return image->CGImage()->pixel(x, y);
}

bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The channels become int before the subtraction, because 0 - 1 in unsigned arithmetic
        // would wrap to a huge difference. One step of rounding per channel is let through.
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) {
            return false;
        }
    }
    return true;
}

TEST(UIImageResizing, EdgeCases) {
    auto solid = picture(200, 100, [](int, int) { return kRed; });
    // The colour changes between x 99 and x 100, which lets a probe tell how far a result was
    // moved or scaled, and which way it was turned.
    auto halves = picture(200, 100, [](int x, int) { return x < 100 ? kRed : kBlue; });
    struct Probe {
        int x, y;
        uint32_t argb;
    };
    // Probes sit just beside the expected borders. Fitting 200 x 100 into 100 x 100 leaves a band
    // 50 high at y 25, so rows 24 and 75 are clear and rows 25 and 74 red. Covering the same
    // canvas moves the picture by -50, so the colour border at 100 lands on x 50. The cut-out
    // starts at x 90, which puts the border at its x 10. The sub-image asks for 100 columns from x
    // 150, but 50 remain.
    struct Case {
        const char* name;
        UIImageRef result;
        CGSize pixels;
        std::vector<Probe> probes;
    } cases[] = {
        {"proportional: 100 x 50 at y 25",
         UIImage_Resizing::imageByScalingProportionallyToSize(solid, {100, 100}),
         {100, 100},
         {{50, 24, kClear}, {50, 25, kRed}, {50, 74, kRed}, {50, 75, kClear}, {0, 50, kRed}}},
        {"minimum: 200 x 100 at x -50",
         UIImage_Resizing::imageByScalingProportionallyToMinimumSize(halves, {100, 100}),
         {100, 100},
         {{0, 0, kRed}, {49, 99, kRed}, {50, 0, kBlue}, {99, 50, kBlue}}},
        {"stretched",
         UIImage_Resizing::imageByScalingToSize(halves, {10, 10}),
         {10, 10},
         {{2, 0, kRed}, {7, 9, kBlue}}},
        {"turned by 90 degrees",
         UIImage_Resizing::imageRotatedByDegrees(halves, 90),
         {100, 200},
         {{50, 50, kRed}, {50, 150, kBlue}, {0, 0, kRed}, {99, 199, kBlue}}},
        {"turned by pi / 2 radians",
         UIImage_Resizing::imageRotatedByRadians(halves, float(M_PI / 2)),
         {100, 200},
         {{50, 50, kRed}, {50, 150, kBlue}}},
        {"turned by 45 degrees",
         UIImage_Resizing::imageRotatedByDegrees(solid, 45),
         {213, 213},
         {{106, 106, kRed}, {0, 0, kClear}}},
        {"cut out",
         UIImage_Resizing::imageAtRect(halves, CGRectMake(90, 10, 20, 5)),
         {20, 5},
         {{9, 0, kRed}, {10, 4, kBlue}}},
        {"sub-image",
         UIImage_PhotoPicker::getSubImage(halves, CGRectMake(150, 0, 100, 100)),
         {50, 100},
         {{0, 0, kBlue}}},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.result, nullptr) << c.name;
        EXPECT_EQ(c.result->scale(), 1) << c.name;
        // Measured on the bitmap, so it is the real pixel count: at 45 degrees the box of about
        // 212.1 has become 213 whole pixels.
        EXPECT_EQ(CGSizeMake(CGFloat(c.result->CGImage()->width()), CGFloat(c.result->CGImage()->height())), c.pixels)
            << c.name;
        for (const Probe& p : c.probes) {
            EXPECT_TRUE(near(at(c.result, p.x, p.y), p.argb)) << c.name << " at " << p.x << ", " << p.y;
        }
    }
}

TEST(UIImageResizing, ScalingToItsOwnSizeDrawsItUnchanged) {
    // Each pixel has its own colour, with red up to 180 and green up to 200, so a shift by a
    // single pixel would show. The comparison is exact, without the tolerance used elsewhere,
    // because drawing at the same size must not blend neighbours.
    auto image = picture(7, 5, [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 50); });
    for (auto scaled : {UIImage_Resizing::imageByScalingProportionallyToSize(image, {7, 5}),
                        UIImage_Resizing::imageByScalingProportionallyToMinimumSize(image, {7, 5}),
                        UIImage_Resizing::imageByScalingToSize(image, {7, 5})}) {
        ASSERT_NE(scaled, nullptr);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(at(scaled, x, y), at(image, x, y));
            }
        }
    }
}

TEST(UIImageResizing, NoPictureOrNoAreaGivesNothing) {
    auto image = picture(4, 4, [](int, int) { return kRed; });
    EXPECT_EQ(UIImage_Resizing::imageAtRect(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(UIImage_Resizing::imageAtRect(image, CGRectMake(0, 0, 0, 0)), nullptr);
    // This rectangle has an area but lies wholly outside the 4 x 4 picture, unlike the empty one
    // before it.
    EXPECT_EQ(UIImage_Resizing::imageAtRect(image, CGRectMake(10, 10, 5, 5)), nullptr);
    EXPECT_EQ(UIImage_PhotoPicker::getSubImage(image, CGRectZero), nullptr);
    // A zero side in either direction, a negative side and NaN have to be refused alike by the
    // three scaling calls.
    for (CGSize size : {CGSizeMake(0, 10), CGSizeMake(10, 0), CGSizeMake(-5, 10), CGSizeMake(NAN, 10)}) {
        EXPECT_EQ(UIImage_Resizing::imageByScalingToSize(image, size), nullptr);
        EXPECT_EQ(UIImage_Resizing::imageByScalingProportionallyToSize(image, size), nullptr);
        EXPECT_EQ(UIImage_Resizing::imageByScalingProportionallyToMinimumSize(image, size), nullptr);
    }
    EXPECT_EQ(UIImage_Resizing::imageByScalingProportionallyToSize(nullptr, {10, 10}), nullptr);
    EXPECT_EQ(UIImage_Resizing::imageRotatedByDegrees(nullptr, 90), nullptr);
    EXPECT_EQ(UIImage_Resizing::imageRotatedByDegrees(image, INFINITY), nullptr);
    EXPECT_EQ(UIImage_PhotoPicker::correctOrientation(nullptr), nullptr);
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr); // every context was ended
}

// The upright picture: 6 x 4, quarters red, green (top) and blue, white (bottom).
uint32_t upright(int x, int y) {
    // Four different quarters make each turn and mirroring distinguishable, and the unequal sides
    // show up a canvas whose width and height were not swapped.
    return y < 2 ? (x < 3 ? kRed : kGreen) : (x < 3 ? kBlue : kWhite);
}

TEST(UIImagePhotoPicker, EveryOrientationComesOutUprightAndFillsTheCanvas) {
    // Both are constants known at compile time, so the lambdas in the table can use them without a
    // capture.
    const int W = 6, H = 4;
    // Where a bitmap pixel centre (x, y) lands in the upright picture, for each orientation.
    struct Case {
        UIImageOrientation orientation;
        bool sideways;
        std::function<std::pair<double, double>(double, double)> place;
    } cases[] = {
        {UIImageOrientationUp, false, [](double x, double y) { return std::pair(x, y); }},
        {UIImageOrientationDown, false, [](double x, double y) { return std::pair(W - x, H - y); }},
        {UIImageOrientationLeft, true, [](double x, double y) { return std::pair(y, H - x); }},
        {UIImageOrientationRight, true, [](double x, double y) { return std::pair(W - y, x); }},
        {UIImageOrientationUpMirrored, false, [](double x, double y) { return std::pair(W - x, y); }},
        {UIImageOrientationDownMirrored, false, [](double x, double y) { return std::pair(x, H - y); }},
        {UIImageOrientationLeftMirrored, true, [](double x, double y) { return std::pair(y, x); }},
        {UIImageOrientationRightMirrored, true, [](double x, double y) { return std::pair(W - y, H - x); }},
    };
    for (const Case& c : cases) {
        // A sideways photo is stored 4 wide and 6 high, so that turning it gives the 6 x 4
        // picture.
        int bw = c.sideways ? H : W, bh = c.sideways ? W : H;
        auto photo = picture(
            bw, bh,
            [&](int x, int y) {
                // Pixel centres are mapped rather than corners, because W - x for x 0 would give
                // 6, one past the last column; with the half added it is 5.5, which floors to 5.
                // For the right orientation, bitmap pixel (0, 0) lands at (5.5, 0.5) and is
                // therefore given the green of the top right quarter.
                auto [ux, uy] = c.place(x + 0.5, y + 0.5);
                return upright(int(std::floor(ux)), int(std::floor(uy)));
            },
            c.orientation);
        // The size already takes the orientation into account, so it is 6 x 4 even for a bitmap of
        // 4 x 6.
        ASSERT_EQ(photo->size(), CGSizeMake(W, H));
        auto fixed = UIImage_PhotoPicker::correctOrientation(photo);
        ASSERT_NE(fixed, nullptr);
        ASSERT_EQ(fixed->CGImage()->width(), W) << c.orientation;
        ASSERT_EQ(fixed->CGImage()->height(), H) << c.orientation;
        EXPECT_EQ(fixed->imageOrientation(), UIImageOrientationUp);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                EXPECT_TRUE(near(at(fixed, x, y), upright(x, y)))
                    << "orientation " << c.orientation << " at " << x << ", " << y;
            }
        }
        // Drawn as an image, the photo shows the same upright picture.
        UIGraphicsBeginImageContext(CGSizeMake(W, H));
        photo->drawInRect(CGRectMake(0, 0, W, H));
        auto drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        // Opposite corners are enough here: each of the other seven orientations would put another
        // colour in at least one of them or need a canvas of another shape.
        EXPECT_TRUE(near(at(drawn, 0, 0), kRed) && near(at(drawn, 5, 3), kWhite)) << c.orientation;
    }
}

TEST(UIImagePhotoPicker, AnInvalidOrientationRaises) {
    // The valid orientations are numbered from 0 to 7, so 8 is the first value that reaches the
    // default branch.
    auto photo = picture(
        2, 2, [](int, int) { return kRed; }, static_cast<UIImageOrientation>(8));
    try {
        UIImage_PhotoPicker::correctOrientation(photo);
        // Reached when the call returns normally, which would otherwise let the test pass
        // unnoticed.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(e.reason(), "Invalid image orientation");
    }
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

} // namespace
