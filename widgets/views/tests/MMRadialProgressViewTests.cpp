/*
 * Exercises the radial progress view through its setters, its layer and rendered images. The tests
 * read state back at three levels: the view and label values, the redraw flag, and the colour of
 * single pixels. Each test builds a ViewsFixture before any view, because the colours, fonts and
 * screen scale come from that set-up. Layout and drawing happen when the driver drains or the
 * renderer runs, so frames and flags are checked around those calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/views/MMRadialProgressLayer.h"
#include "widgets/views/MMRadialProgressView.h"
#include "widgets/views/tests/ViewsFixture.h"

namespace {

using pf::CGRectMake;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(MMRadialProgressView, MadeWithItsLayerLabelAndLook) {
    ViewsFixture f;
    auto view = pf::UIView::create<MMRadialProgressView>(CGRectMake(10, 10, 48, 64));
    ASSERT_NE(view->radialLayer(), nullptr);
    EXPECT_STREQ(view->layer()->className(), "MMRadialProgressLayer");
    // The layer takes 2 from the fixture's default screen scale; nothing in this test sets it on
    // the layer.
    EXPECT_EQ(view->layer()->contentsScale(), 2);
    EXPECT_EQ(view->radialLayer()->tintColor(), pf::UIColor::colorWithWhite(0, 0.3f));
    EXPECT_EQ(view->backgroundColor(), gColorClear);
    EXPECT_EQ(view->progress(), 0);
    // A new view is already waiting for its first drawing, before it has a window.
    EXPECT_TRUE(view->needsDisplay());

    const auto& label = view->progressLabel();
    EXPECT_EQ(label->text(), "0%");
    EXPECT_EQ(label->font(), gFont13);
    EXPECT_EQ(label->textColor(), gColorWhite);
    EXPECT_EQ(label->textAlignment(), pf::UITextAlignmentCenter);
    // Laid out inside the bounds, a twelfth of the width and an eighth of the height in from each side.
    f.window->addSubview(view);
    // The label's frame is read after the view is in the window and pending layout has run.
    f.driver.drain();
    // The insets are 48 / 12 = 4 and 64 / 8 = 8, which leaves 48 - 2 * 4 = 40 by 64 - 2 * 8 = 48.
    EXPECT_EQ(label->frame(), CGRectMake(4, 8, 40, 48));
}

// The expected texts fit progress * 100 plus a half, cut toward zero: 0.456 gives 46.1 and so 46%,
// while -0.25 gives -24.5 and so -24%, not -25%. Values beyond the range of int show its limits.
// Progress is not clamped to 0..1, so 1.5 keeps its value and shows 150%.
TEST(MMRadialProgressView, PercentTextAndStoredProgress) {
    ViewsFixture f;
    auto view = pf::UIView::create<MMRadialProgressView>(CGRectMake(0, 0, 50, 50));
    struct Case {
        float progress;
        const char* text;
        float stored;
    } cases[] = {
        {0, "0%", 0},
        {0.004f, "0%", 0.004f},
        {0.006f, "1%", 0.006f},
        {0.456f, "46%", 0.456f},
        {0.996f, "100%", 0.996f},
        {1, "100%", 1},
        {1.5f, "150%", 1.5f},
        {-0.004f, "0%", -0.004f},
        {-0.25f, "-24%", -0.25f},
        {kNaN, "0%", 0},
        {kInfinity, "2147483647%", kInfinity},
        {-kInfinity, "-2147483648%", -kInfinity},
        {1e30f, "2147483647%", 1e30f},
    };
    // One view takes all the cases in order, so each must replace the one before. The not-a-number
    // case follows -0.25: its 0% and stored 0 show that the value is turned into zero, not
    // ignored.
    for (const auto& c : cases) {
        view->setProgress(c.progress);
        EXPECT_EQ(view->progressLabel()->text(), c.text) << c.progress;
        EXPECT_EQ(view->progress(), c.stored) << c.progress;
        // The view and its layer must report the same progress, since the layer draws from its own
        // value.
        EXPECT_EQ(view->radialLayer()->progress(), c.stored) << c.progress;
    }
}

TEST(MMRadialProgressView, ProgressAndTintRedrawFontNoneIsIgnored) {
    ViewsFixture f;
    auto view = pf::UIView::create<MMRadialProgressView>(CGRectMake(0, 0, 50, 50));
    f.window->addSubview(view);
    f.driver.drain();
    auto* layer = view->radialLayer();
    // Draining has drawn the view and cleared the flag, so a later true can come only from the
    // change under test.
    EXPECT_FALSE(view->needsDisplay());
    EXPECT_TRUE(layer->needsDisplayForKey("progress"));
    // Opacity stands for a key that must not cause a redraw, which shows that the layer does not
    // answer yes to everything.
    EXPECT_FALSE(layer->needsDisplayForKey("opacity"));

    view->setProgress(0.3f);
    EXPECT_TRUE(view->needsDisplay());
    // Clears the flag raised by the progress, or the check after the tint would pass without the
    // tint doing anything.
    f.driver.drain();
    view->setTintColor(gColorAccentDark);
    EXPECT_TRUE(view->needsDisplay());
    EXPECT_EQ(layer->tintColor(), gColorAccentDark);
    f.driver.drain();
    // Any change of the progress key redraws, through the layer's own values.
    layer->didChangeValueForKey("progress");
    EXPECT_TRUE(view->needsDisplay());

    view->setFont(pf::UIFont::boldSystemFontOfSize(20));
    EXPECT_EQ(view->progressLabel()->font(), pf::UIFont::boldSystemFontOfSize(20));
    // An empty optional leaves the label with the bold font set just before; it does not bring
    // back the initial one.
    view->setFont(std::nullopt);
    EXPECT_EQ(view->progressLabel()->font(), pf::UIFont::boldSystemFontOfSize(20));
}

// The ring of a 100-point view on white: probes halfway through the ring at 1:30, 4:30, 7:30 and 10:30, in the hole
// and outside the disc.
TEST(MMRadialProgressView, RingPixelsAtNoneAQuarterAndAllAtBothScales) {
    // White under black at 0.3 keeps 0.7 of its light: 255 * 0.7 = 178.5, about 179.
    const int disc = 179; // black at 0.3 over white
    const int accent[3] = {254, 85, 65};
    // The segment grows clockwise from 12 o'clock. A progress of 0.25 ends at 3 o'clock and covers
    // just the 1:30 probe; 0.7 ends at 252 degrees, past 7:30 (225) but short of 10:30 (315).
    // Negative progress and not-a-number light nothing, and 3 looks like a full ring.
    struct Case {
        double scale;
        float progress;
        bool lit[4]; // 1:30, 4:30, 7:30, 10:30
    } cases[] = {
        {1, 0, {false, false, false, false}},    {1, 0.25f, {true, false, false, false}},
        {1, 1, {true, true, true, true}},        {2, 0, {false, false, false, false}},
        {2, 0.25f, {true, false, false, false}}, {2, 1, {true, true, true, true}},
        {2, 0.7f, {true, true, true, false}},    {2, -0.5f, {false, false, false, false}},
        {2, 3, {true, true, true, true}},        {2, kNaN, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        // The scale belongs to the device profile that the fixture installs, so each case needs a
        // fixture of its own.
        ViewsFixture f(c.scale);
        auto view = pf::UIView::create<MMRadialProgressView>(CGRectMake(20, 40, 100, 100));
        view->setProgress(c.progress);
        f.window->addSubview(view);
        auto image = pf::Renderer::render(pf::CGFloat(c.scale));
        ASSERT_NE(image, nullptr);
        // The view at (20, 40) with sides of 100 has its centre at (70, 90). On a circle of radius
        // 44 the diagonal probes lie d = 44 / sqrt(2), about 31.1 points, away on each axis.
        const double cx = 70, cy = 90, r = 44, d = r / std::sqrt(2.0);
        // The order matches lit[], clockwise from 1:30; y grows downwards, so cy - d is the upper
        // half.
        const double probes[4][2] = {{cx + d, cy - d}, {cx + d, cy + d}, {cx - d, cy + d}, {cx - d, cy - d}};
        for (int i = 0; i < 4; ++i) {
            const uint32_t p = pixelAt(*image, pf::CGFloat(probes[i][0]), pf::CGFloat(probes[i][1]));
            if (c.lit[i]) {
                EXPECT_TRUE(pixelNear(p, accent[0], accent[1], accent[2]))
                    << "scale " << c.scale << " progress " << c.progress << " probe " << i;
            } else {
                EXPECT_TRUE(pixelNear(p, disc, disc, disc))
                    << "scale " << c.scale << " progress " << c.progress << " probe " << i;
            }
        }
        // This point is 30 points straight above the centre, within the ring's inner edge, so it
        // keeps the disc colour even at full progress.
        EXPECT_TRUE(pixelNear(pixelAt(*image, 70, 60), disc, disc, disc)) << "hole, progress " << c.progress;
        // Two points in from the view's corner is about 67.9 points from the centre, outside a
        // disc that fits a 100-point view, so the window's white shows.
        EXPECT_TRUE(pixelNear(pixelAt(*image, 22, 42), 255, 255, 255)) << "corner, progress " << c.progress;
    }
}

// The segment's radius is trunc(min(midX, midY)) of the disc, half a point more when the layer draws at a scale
// above 1. A wide layer shows it: its segment is a circle far smaller than its flat ring, and a point 25.2 points
// from the centre, inside the ring, is lit only by the larger radius.
TEST(MMRadialProgressView, SegmentRadiusGainsHalfAPointAboveScaleOne) {
    ViewsFixture f(2);
    // The half-height 25 is the smaller middle, so the radius is 25 at scale 1 and 25.5 at scale
    // 2. At x = 114 the distance is sqrt(14 * 14 + 21 * 21), about 25.2, which falls between the
    // two; the other rows bracket them from inside and outside.
    struct Case {
        pf::CGFloat contentsScale;
        pf::CGFloat x; // on the row 21 points above the centre (100, 25)
        bool lit;
    } cases[] = {
        {1, 112.6f, true},  {2, 112.6f, true},  // 24.5 points out
        {1, 114, false},    {2, 114, true},     // 25.2 points out
        {1, 115.3f, false}, {2, 115.3f, false}, // 26 points out
    };
    for (const auto& c : cases) {
        auto view = pf::UIView::create<MMRadialProgressView>(CGRectMake(0, 0, 200, 50));
        // A quarter is enough: the probes lie above and to the right of the centre, between 12 and
        // 3 o'clock.
        view->setProgress(0.25f);
        // Sets the scale on the layer alone, while the screen stays at 2 and the bitmap at 8, so
        // the differing results come from the layer's own scale.
        view->layer()->setContentsScale(c.contentsScale);
        // Eight pixels to a point make tenths of a point visible, and the context is not opaque so
        // that alpha can tell the accent from the disc.
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(200, 50), false, 8);
        view->layer()->drawInContext(pf::UIGraphicsGetCurrentContext());
        auto image = pf::UIGraphicsEndImageContextTakingImage();
        ASSERT_NE(image, nullptr);
        // The accent is opaque; the disc is black at 0.3 (premultiplied: no colour, alpha about 77).
        const uint32_t p = pixelAt(*image, c.x, 4);
        // Alpha is in the top byte of the pixel.
        const uint32_t alpha = p >> 24;
        if (c.lit) {
            EXPECT_EQ(alpha, 255u) << "contents scale " << c.contentsScale << " x " << c.x;
            EXPECT_TRUE(pixelNear(p, 254, 85, 65, 1)) << "contents scale " << c.contentsScale << " x " << c.x;
        } else {
            EXPECT_NEAR(double(alpha), 76.5, 2) << "contents scale " << c.contentsScale << " x " << c.x;
            EXPECT_TRUE(pixelNear(p, 0, 0, 0, 0)) << "contents scale " << c.contentsScale << " x " << c.x;
        }
    }
}

// Covers frames with no room for a ring: empty, one point, fractional, null and of negative width.
// Each meets progress inside the range, outside it and not a number; the test asks for a rendered
// image, not for particular pixels.
TEST(MMRadialProgressView, TinyAndEmptyFramesDrawNothingAndDoNotFail) {
    ViewsFixture f(2);
    for (pf::CGRect frame : {CGRectMake(0, 0, 0, 0), CGRectMake(5, 5, 1, 1), CGRectMake(5, 5, 2.5f, 3), pf::CGRectNull,
                             CGRectMake(5, 5, -20, 30)}) {
        auto view = pf::UIView::create<MMRadialProgressView>(frame);
        ASSERT_NE(view, nullptr);
        for (float p : {0.f, 0.5f, 1.f, kNaN, -1.f, 7.f}) {
            view->setProgress(p);
            // The view is added and removed again for each progress, so every value also goes
            // through entering and leaving a window.
            f.window->addSubview(view);
            f.driver.drain();
            EXPECT_NE(pf::Renderer::render(2), nullptr);
            view->removeFromSuperview();
        }
        // Drawn straight into no context at all.
        view->layer()->drawInContext(nullptr);
    }
}

} // namespace
