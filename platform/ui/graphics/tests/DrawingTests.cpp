/*
 * Draws small scenes through the CGContext, UIBezierPath and UIImage calls and compares chosen
 * pixels with expected premultiplied colours. PixelProbes runs a table of cases: a case's draw
 * function paints into a fresh 40 by 40 context, the result becomes a picture, and its probes are
 * read from it. The remaining tests cover the stack of image contexts, the handover of a context's
 * pixels to a picture, paths built without a context, and pictures too long to draw. They share
 * the current-context stack, so a context that is begun has to be ended before the next test
 * starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {
namespace {

// A pixel as 0xAARRGGBB, premultiplied.
struct Probe {
    // Pixel column and row from the top left. PixelProbes draws at scale 1, so they are also the
    // drawing's points.
    int x, y;
    uint32_t argb;
};

// One row of the PixelProbes table. The name goes into the failure message, as the cases share a
// single test.
struct DrawingCase {
    const char* name;
    std::function<void(const CGContextRef&)> draw;
    std::vector<Probe> probes;
};

// Compares channel by channel and allows a difference of 1, so a half may round to 0x7F or 0x80.
// The channels are cast to int first, because an unsigned difference would wrap round instead of
// going negative.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > 1 || d < -1) {
            return false;
        }
    }
    return true;
}

std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

// A picture from rows of 0xAARRGGBB (premultiplied) values.
CGImageRef picture(int w, int h, const std::vector<uint32_t>& argb, bool alpha = true) {
    // The bytes go in as blue, green, red, alpha: 0xFFFF0000 (red) becomes 00 00 FF FF. The caller
    // must give w * h values, row by row from the top, as the count isn't checked here.
    std::vector<uint8_t> bytes;
    for (uint32_t v : argb) {
        bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    return CGImage::adopt(w, h, std::move(bytes), alpha);
}

// Covers the whole canvas of PixelProbes at alpha 1, so whatever the probes show beyond the plain
// colour comes from the clip, blend mode or alpha set before the call.
void fillAll(const CGContextRef& c, CGFloat r, CGFloat g, CGFloat b) {
    CGContextSetRGBFillColor(c, r, g, b, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 40, 40));
}

// A pie slice around (20, 20) with radius 15. Starting at the centre makes the arc join it with a
// line to (35, 20), and closing the path draws the other side. With clockwise 0 the angle grows
// from 0 to 90 degrees, which is the lower right quarter in y-down space; with 1 it runs the other
// way through the remaining three quarters.
void arcWedge(const CGContextRef& c, int clockwise) {
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextMoveToPoint(c, 20, 20);
    CGContextAddArc(c, 20, 20, 15, 0, float(M_PI / 2), clockwise);
    CGContextClosePath(c);
    CGContextFillPath(c);
}

// The line runs from x = 10 to 30 and covers y = 15 to 25. A round cap reaches 5 further, to x =
// 5, so pixel (7, 20) tells round from butt, and the clear corner at (5, 15) tells round from
// square.
void roundLine(const CGContextRef& c, CGLineCap cap) {
    CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
    CGContextSetLineWidth(c, 10);
    CGContextSetLineCap(c, cap);
    CGContextMoveToPoint(c, 10, 20);
    CGContextAddLineToPoint(c, 30, 20);
    CGContextStrokePath(c);
}

void gradient(const CGContextRef& c, unsigned options) {
    CGFloat components[] = {0, 0, 0, 1, 1, 1, 1, 1};
    // Black to white, evenly spread because the locations are null. The axis starts at 5.5 so that
    // pixel centres fall on whole thirtieths: pixel 20 has its centre at 20.5, which is 15 / 30,
    // hence 0x80; pixel 6 is at 1 / 30, hence 0x08.
    auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    CGContextDrawLinearGradient(c, g, CGPointMake(5.5f, 0), CGPointMake(35.5f, 0), options);
}

void radial(const CGContextRef& c, unsigned options) {
    CGFloat components[] = {1, 1, 1, 1, 0, 0, 0, 1};
    auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, nullptr, 2);
    // Centred on the middle of pixel (20, 20), so that pixel is pure white. Pixel (25, 20) is 5 of
    // 10 away, half grey, and (35, 20) lies beyond the radius, where only the extending option
    // paints.
    CGContextDrawRadialGradient(c, g, CGPointMake(20.5f, 20.5f), 0, CGPointMake(20.5f, 20.5f), 10, options);
}

TEST(CGContext, PixelProbes) {
    const uint32_t kClear = 0, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
    const DrawingCase cases[] = {
        {"fill",
         [](const CGContextRef& c) {
             CGContextSetRGBFillColor(c, 1, 0, 0, 1);
             // Covers pixels 10 to 29; the probe at x = 30 checks that the far edge is left out.
             CGContextFillRect(c, CGRectMake(10, 10, 20, 20));
         },
         {{15, 15, kRed}, {5, 5, kClear}, {30, 15, kClear}}},
        {"stroke",
         [](const CGContextRef& c) {
             CGContextSetRGBStrokeColor(c, 0, 0, 1, 1);
             CGContextSetLineWidth(c, 4);
             // The stroke straddles the edge, 2 points to either side: the left side covers x = 8
             // to 12, so pixels 9 and 10 are blue and 7 is clear.
             CGContextStrokeRect(c, CGRectMake(10, 10, 20, 20));
         },
         {{9, 20, kBlue}, {10, 20, kBlue}, {20, 20, kClear}, {7, 20, kClear}}},
        {"even-odd hole",
         [](const CGContextRef& c) {
             CGContextSetRGBFillColor(c, 0, 1, 0, 1);
             CGContextAddRect(c, CGRectMake(5, 5, 30, 30));
             CGContextAddRect(c, CGRectMake(15, 15, 10, 10));
             // A point in the inner square lies within two outlines, an even number, so it stays
             // unpainted.
             CGContextEOFillPath(c);
         },
         {{8, 8, kGreen}, {20, 20, kClear}}},
        {"non-zero without a hole",
         [](const CGContextRef& c) {
             CGContextSetRGBFillColor(c, 0, 1, 0, 1);
             CGContextAddRect(c, CGRectMake(5, 5, 30, 30));
             CGContextAddRect(c, CGRectMake(15, 15, 10, 10));
             // Both rectangles wind the same way, so the inner square has a winding number of 2,
             // which is not zero, and is painted.
             CGContextFillPath(c);
         },
         {{8, 8, kGreen}, {20, 20, kGreen}}},
        {"arc of increasing angles",
         [](const CGContextRef& c) { arcWedge(c, 0); },
         {{27, 27, kRed}, {27, 13, kClear}, {13, 27, kClear}}},
        {"arc of decreasing angles",
         [](const CGContextRef& c) { arcWedge(c, 1); },
         {{27, 27, kClear}, {27, 13, kRed}, {13, 27, kRed}, {13, 13, kRed}}},
        {"tangent arc",
         [](const CGContextRef& c) {
             CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
             CGContextSetLineWidth(c, 2);
             CGContextMoveToPoint(c, 5, 5);
             // The corner is at (35, 5). With radius 10 the arc touches the first side at (25, 5)
             // and the second at (35, 15), where the current point must end up. Its centre is (25,
             // 15), so the corner pixel (34, 4) is about 14 away and stays clear.
             CGContextAddArcToPoint(c, 35, 5, 35, 35, 10);
             CGPoint end = CGContextGetPathCurrentPoint(c);
             EXPECT_NEAR(end.x, 35, 1e-4);
             EXPECT_NEAR(end.y, 15, 1e-4);
             CGContextAddLineToPoint(c, 35, 35);
             CGContextStrokePath(c);
         },
         {{15, 4, kRed}, {24, 5, kRed}, {34, 4, kClear}, {35, 25, kRed}}},
        {"round caps",
         [](const CGContextRef& c) { roundLine(c, kCGLineCapRound); },
         {{7, 20, kBlue}, {5, 15, kClear}, {20, 20, kBlue}}},
        {"butt caps", [](const CGContextRef& c) { roundLine(c, kCGLineCapButt); }, {{7, 20, kClear}, {10, 20, kBlue}}},
        {"dashes",
         [](const CGContextRef& c) {
             CGFloat dash[] = {10, 10};
             // Phase 0 starts with a painted dash: x = 0 to 10 and 20 to 30 are painted, the
             // stretches between are gaps.
             CGContextSetLineDash(c, 0, dash, 2);
             CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
             CGContextSetLineWidth(c, 4);
             CGContextMoveToPoint(c, 0, 20);
             CGContextAddLineToPoint(c, 40, 20);
             CGContextStrokePath(c);
         },
         {{5, 20, kRed}, {15, 20, kClear}, {25, 20, kRed}, {35, 20, kClear}}},
        {"clip to a mask, placed as pictures are",
         [](const CGContextRef& c) {
             // Top half opaque, bottom half clear: drawn y-up, the opaque half lands at the bottom of a y-down context.
             std::vector<uint32_t> mask(40 * 40, 0);
             std::fill(mask.begin(), mask.begin() + 40 * 20, 0xFFFFFFFF);
             CGContextClipToMask(c, CGRectMake(0, 0, 40, 40), picture(40, 40, mask));
             fillAll(c, 1, 0, 0);
         },
         {{20, 30, kRed}, {20, 10, kClear}}},
        {"clip to a grey mask",
         [](const CGContextRef& c) {
             // Without alpha the brightness weighs: white paints, black hides, grey half paints.
             std::vector<uint32_t> mask;
             for (int i = 0; i < 40 * 40; ++i) {
                 // Columns 0 to 9 are white, 10 to 29 black and 30 to 39 grey. The grey 0x80
                 // weighs red down to half, which is 0x80800000 when premultiplied.
                 mask.push_back(i % 40 < 10 ? 0xFFFFFFFF : i % 40 < 30 ? 0xFF000000 : 0xFF808080);
             }
             CGContextClipToMask(c, CGRectMake(0, 0, 40, 40), picture(40, 40, mask, false));
             fillAll(c, 1, 0, 0);
         },
         {{5, 20, kRed}, {20, 20, kClear}, {35, 20, 0x80800000}}},
        {"linear gradient",
         [](const CGContextRef& c) { gradient(c, 0); },
         {{6, 1, 0xFF080808}, {34, 1, 0xFFF6F6F6}, {20, 1, 0xFF808080}, {2, 1, kClear}, {38, 1, kClear}}},
        {"linear gradient extended",
         [](const CGContextRef& c) {
             gradient(c, kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
         },
         {{2, 1, 0xFF000000}, {38, 1, 0xFFFFFFFF}}},
        {"linear gradient extended after its end only",
         [](const CGContextRef& c) { gradient(c, kCGGradientDrawsAfterEndLocation); },
         {{2, 1, kClear}, {38, 1, 0xFFFFFFFF}}},
        {"gradient locations",
         [](const CGContextRef& c) {
             CGFloat components[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
             CGFloat locations[] = {0, 0.25f, 1};
             auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, locations, 3);
             // The axis from 0.5 to 40.5 puts the centre of pixel x at x / 40. Pixel 5 is at
             // 0.125, halfway from red to the green stop at 0.25. Pixel 39 is at 0.975, about 97%
             // of the way from green to blue.
             CGContextDrawLinearGradient(c, g, CGPointMake(0.5f, 0), CGPointMake(40.5f, 0),
                                         kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
         },
         {{0, 0, kRed}, {5, 0, 0xFF808000}, {10, 0, kGreen}, {39, 0, 0xFF0009F6}}},
        {"gradient locations short of both ends, not extended",
         [](const CGContextRef& c) {
             CGFloat components[] = {1, 0, 0, 1, 0, 1, 0, 1};
             CGFloat locations[] = {0.25f, 0.5f};
             auto g = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), components, locations, 2);
             // Between the axis ends the outer stops' colours are held even without extending:
             // pixel 2 is before the stop at 0.25 and stays red. Pixel 15 has its centre at 15.5 /
             // 40 = 0.3875, 55% of the way from red to green, hence 0x73 and 0x8C.
             CGContextDrawLinearGradient(c, g, CGPointMake(0, 0), CGPointMake(40, 0), 0);
         },
         {{2, 0, kRed}, {15, 0, 0xFF738C00}, {30, 0, kGreen}, {39, 0, kGreen}}},
        {"radial gradient",
         [](const CGContextRef& c) { radial(c, kCGGradientDrawsAfterEndLocation); },
         {{20, 20, 0xFFFFFFFF}, {25, 20, 0xFF808080}, {35, 20, 0xFF000000}}},
        {"radial gradient not extended", [](const CGContextRef& c) { radial(c, 0); }, {{35, 20, kClear}}},
        {"multiply",
         [](const CGContextRef& c) {
             fillAll(c, 1, 0.5f, 1);
             CGContextSetBlendMode(c, kCGBlendModeMultiply);
             // Channel by channel: 1 * 0.5, 0.5 * 1 and 1 * 1 give 0x80, 0x80 and 0xFF.
             fillAll(c, 0.5f, 1, 1);
         },
         {{20, 20, 0xFF8080FF}}},
        {"alpha",
         [](const CGContextRef& c) {
             CGContextSetAlpha(c, 0.5f);
             fillAll(c, 1, 0, 0);
         },
         {{20, 20, 0x80800000}}},
        {"pattern colour",
         [](const CGContextRef& c) {
             // A two by two chequer whose top left is red. Drawn upside down it would put blue at
             // (0, 0), so the probes check the tile's direction as well as its repeat.
             auto tile = UIImage::imageWithCGImage(picture(2, 2, {kRed, kBlue, kBlue, kRed}));
             CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(tile));
             CGContextFillRect(c, CGRectMake(0, 0, 40, 40));
         },
         {{0, 0, kRed}, {1, 0, kBlue}, {2, 0, kRed}, {1, 1, kRed}, {39, 39, kRed}}},
        {"stretched image caps",
         [](const CGContextRef& c) {
             auto image = UIImage::imageWithCGImage(picture(3, 1, {kRed, kGreen, kBlue}));
             // drawInRect takes no context and paints into the current one, so c is pushed for it
             // and popped again to keep the stack balanced.
             UIGraphicsPushContext(c);
             // The red column stays 1 wide, the green one stretches from x = 1 to 29 and the blue
             // one keeps x = 29. The top cap of 0 scales the single row to the full height of 10.
             image->stretchableImageWithLeftCapWidth(1, 0)->drawInRect(CGRectMake(0, 0, 30, 10));
             UIGraphicsPopContext();
         },
         {{0, 5, kRed}, {15, 5, kGreen}, {29, 5, kBlue}, {31, 5, kClear}}},
    };
    for (const DrawingCase& dc : cases) {
        // A new clear context for each case, so no colour, clip or blend mode carries over. The
        // scale is given as 1 because 0 would take the screen's.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), false, 1);
        CGContextRef c = UIGraphicsGetCurrentContext();
        ASSERT_NE(c, nullptr);
        dc.draw(c);
        // Has to come before the end call, which takes this context off the stack.
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_NE(image, nullptr);
        for (const Probe& p : dc.probes) {
            uint32_t got = image->CGImage()->pixel(p.x, p.y);
            EXPECT_TRUE(near(got, p.argb))
                << dc.name << " at (" << p.x << ", " << p.y << "): " << hex(got) << " expected " << hex(p.argb);
        }
    }
}

TEST(CGContext, ImageContextsStackPerThreadAndTakeTheScreenScale) {
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    // Scale 0 asks for the screen scale, and true makes the context opaque; both are checked on
    // the picture below.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(10, 5), true, 0);
    auto outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContext(CGSizeMake(3, 3));
    EXPECT_NE(UIGraphicsGetCurrentContext(), outer);
    UIGraphicsEndImageContext();
    ASSERT_EQ(UIGraphicsGetCurrentContext(), outer);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2); // the device profile's screen
    EXPECT_EQ(image->size(), CGSizeMake(10, 5));
    // 10 points at scale 2 are 20 pixels, while size() stays in points.
    EXPECT_EQ(image->CGImage()->width(), 20);
    EXPECT_FALSE(image->CGImage()->hasAlpha());
    // A context of no size draws nothing and gives no picture.
    UIGraphicsBeginImageContext(CGSizeMake(0, 10));
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
    // The current context is null here; drawing into it must do nothing.
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(UIGraphicsGetImageFromCurrentImageContext(), nullptr);
    UIGraphicsEndImageContext();
    EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
}

TEST(CGContext, EndingAnImageContextHandsItsPixelsOverOnlyWhenNobodyElseDraws) {
    // The first round lets go of the context before it ends, the second keeps a reference and
    // draws on afterwards.
    for (bool kept : {false, true}) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
        CGContextRef held = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(held, UIColor::redColor());
        CGContextFillRect(held, CGRectMake(0, 0, 4, 4));
        if (!kept) {
            // Dropped before the end call, so that this test no longer shares the context when its
            // pixels are handed over.
            held = nullptr;
        }
        auto image = UIGraphicsEndImageContextTakingImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(UIGraphicsGetCurrentContext(), nullptr);
        if (held) {
            CGContextSetFillColorWithColor(held, UIColor::blueColor());
            // Were the pixels shared with the picture, this blue would replace the red expected
            // below.
            CGContextFillRect(held, CGRectMake(0, 0, 4, 4));
        }
        EXPECT_EQ(image->CGImage()->pixel(2, 2), 0xFFFF0000u) << (kept ? "copied" : "taken over, opaque");
        EXPECT_FALSE(image->CGImage()->hasAlpha());
    }
    UIGraphicsBeginImageContext(CGSizeZero);
    EXPECT_EQ(UIGraphicsEndImageContextTakingImage(), nullptr);
    EXPECT_EQ(UIGraphicsEndImageContextTakingImage(), nullptr) << "nothing left to end";
}

TEST(CGPath, PathsBuiltOutsideAContext) {
    auto path = CGPathCreateMutable();
    EXPECT_TRUE(CGPathIsEmpty(path));
    CGAffineTransform shift = CGAffineTransformMakeTranslation(10, 0);
    // The transform is applied as the rectangle is added: the path itself holds x = 10 to 20,
    // which the bounding box and both point tests confirm.
    CGPathAddRect(path, &shift, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(CGPathGetBoundingBox(path), CGRectMake(10, 0, 10, 10));
    EXPECT_TRUE(CGPathContainsPoint(path, nullptr, CGPointMake(15, 5), false));
    EXPECT_FALSE(CGPathContainsPoint(path, nullptr, CGPointMake(5, 5), false));
    // A Bezier path keeps its own line width and turns clockwise on screen.
    auto arc = UIBezierPath::bezierPathWithArcCenter(CGPointMake(20, 20), 10, 0, float(M_PI / 2), true);
    arc->lineWidth = 6;
    CGPoint end = arc->currentPoint();
    EXPECT_NEAR(end.x, 20, 1e-4);
    EXPECT_NEAR(end.y, 30, 1e-4);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 40), false, 1);
    // Differs from the path's 6 on purpose. Pixel (28, 28) is about 12 from the centre: within the
    // 7 to 13 that a width of 6 covers around radius 10, but outside the 9.5 to 10.5 of a width of
    // 1.
    CGContextSetLineWidth(UIGraphicsGetCurrentContext(), 1);
    arc->stroke();
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The stroke at 45 degrees (27, 27) is 6 wide: (29, 29) is inside it, black.
    EXPECT_EQ(image->CGImage()->pixel(28, 28), 0xFF000000u);
    // About 9 from the centre, so within the ring, but in the upper left quarter, where the arc
    // doesn't go.
    EXPECT_EQ(image->CGImage()->pixel(13, 13), 0u);
}

TEST(CGContext, PicturesLongerThanCairoDrawsAreLeftOut) {
    // 16 megapixels at most, yet 40000 pixels long: decoded, but not drawn, as image, pattern or mask.
    CGImageRef strip = CGImage::adopt(1, 40000, std::vector<uint8_t>(40000 * 4, 0xFF), true);
    ASSERT_NE(strip, nullptr);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(8, 8), false, 1);
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextDrawImage(c, CGRectMake(0, 0, 8, 8), strip);
    CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(UIImage::imageWithCGImage(strip)));
    CGContextFillRect(c, CGRectMake(0, 0, 8, 8));
    // Set after both drawings, so the clip can't be what keeps their pixels clear.
    CGContextClipToMask(c, CGRectMake(0, 0, 4, 4), strip);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The strip is opaque white, so either drawing would have left a value other than 0 here.
    EXPECT_EQ(image->CGImage()->pixel(2, 2), 0u);
}

} // namespace
} // namespace pf
