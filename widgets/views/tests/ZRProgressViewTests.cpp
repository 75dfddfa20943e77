/*
 * Checks the circular progress view by its stored paths, its redraw flag and rendered pixels. The
 * view keeps two paths: a track, present once it has been laid out in a window, and an arc, which
 * is missing until progress first reaches a hundredth. Small changes of progress are meant to cost
 * no redraw, so the step tests drain after each change to start from a clear flag. Each test
 * builds its ViewsFixture before the view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/kit/Renderer.h"
#include "widgets/views/ZRProgressView.h"
#include "widgets/views/tests/ViewsFixture.h"

namespace {

using pf::CGRectMake;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ZRProgressView, MadeWithItsColoursAndTrack) {
    ViewsFixture f;
    auto view = pf::UIView::create<ZRProgressView>(CGRectMake(10, 10, 60, 60));
    EXPECT_EQ(view->backgroundColor(), gColorClear);
    EXPECT_EQ(view->backColor(), pf::UIColor::blackColor());
    EXPECT_EQ(view->progressColor(), pf::UIColor::colorWithRed(0, 0, 1, 1));
    EXPECT_EQ(view->lineWidth(), 5);
    EXPECT_EQ(view->progress(), 0);
    f.window->addSubview(view);
    f.driver.drain();
    ASSERT_NE(view->backCircle(), nullptr);
    EXPECT_EQ(view->backCircle()->lineWidth, 5);
    // A full circle about the centre with radius (60 - 5) / 2.
    const pf::CGRect track = view->backCircle()->bounds();
    // The path is in the view's own coordinates: centre 30 less radius 27.5 gives 2.5, and twice
    // the radius gives 55.
    EXPECT_NEAR(track.origin.x, 2.5, 0.01);
    EXPECT_NEAR(track.size.width, 55, 0.01);
    EXPECT_NEAR(track.size.height, 55, 0.01);
    // At zero progress there is no arc path at all, not an empty one.
    EXPECT_EQ(view->progressCircle(), nullptr);
}

// Which changes rebuild the arc and redraw: from 0.01 on, and only a change of 0.01 or more.
TEST(ZRProgressView, ArcFromOneHundredthAndRedrawOnlyForChangesOfOneHundredth) {
    ViewsFixture f;
    struct Step {
        float progress;
        bool redraws;
        bool arc; // an arc exists afterwards
    };
    // The steps of a case run on one view and build on each other. From 0.012 to 0.018 is a change
    // of 0.006, so nothing redraws and the arc stays. Falling to 0.004 redraws, yet the arc
    // already made still exists. Not-a-number redraws both on arriving and on being replaced, and
    // -2 redraws without making an arc.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"below a hundredth", {{0.005f, false, false}}},
        {"small second step", {{0.012f, true, true}, {0.018f, false, true}}},
        {"up and back down", {{0.5f, true, true}, {0.505f, false, true}, {0.004f, true, true}}},
        {"no number", {{0.3f, true, true}, {kNaN, true, true}, {0.3f, true, true}}},
        {"beyond both ends", {{-2, true, false}, {40, true, true}, {1, true, true}}},
    };
    for (const auto& c : cases) {
        auto view = pf::UIView::create<ZRProgressView>(CGRectMake(10, 10, 60, 60));
        f.window->addSubview(view);
        // Clears the flag of the first drawing, or the first step would seem to redraw in each
        // case.
        f.driver.drain();
        for (const auto& s : c.steps) {
            view->setProgress(s.progress);
            EXPECT_EQ(view->needsDisplay(), s.redraws) << c.name << " " << s.progress;
            EXPECT_EQ(view->progressCircle() != nullptr, s.arc) << c.name << " " << s.progress;
            f.driver.drain();
        }
        view->removeFromSuperview();
    }
}

// The track in black and the arc in blue, growing clockwise from 6 o'clock: probes on the track at 7:30, 10:30,
// 1:30 and 4:30.
TEST(ZRProgressView, TrackAndArcPixels) {
    // The share is counted from 6 o'clock: 0.25 ends at 9 o'clock, past the 7:30 probe, and 0.6
    // sweeps 216 degrees, past 10:30 (135) but short of 1:30 (225). At 0.005 there is no arc yet,
    // and 9 shows a full circle.
    struct Case {
        float progress;
        bool blue[4]; // 7:30, 10:30, 1:30, 4:30
    } cases[] = {
        {0, {false, false, false, false}},    {0.005f, {false, false, false, false}},
        {0.25f, {true, false, false, false}}, {0.6f, {true, true, false, false}},
        {1, {true, true, true, true}},        {9, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        ViewsFixture f(2);
        auto view = pf::UIView::create<ZRProgressView>(CGRectMake(20, 40, 60, 60));
        view->setProgress(c.progress);
        f.window->addSubview(view);
        auto image = pf::Renderer::render(2);
        ASSERT_NE(image, nullptr);
        // The centre is (20 + 30, 40 + 30), and 27.5 is the middle of the 5-point line, so each
        // probe has 2.5 points of stroke on either side.
        const double cx = 50, cy = 70, d = 27.5 / std::sqrt(2.0);
        const double probes[4][2] = {{cx - d, cy + d}, {cx - d, cy - d}, {cx + d, cy - d}, {cx + d, cy + d}};
        for (int i = 0; i < 4; ++i) {
            const uint32_t p = pixelAt(*image, pf::CGFloat(probes[i][0]), pf::CGFloat(probes[i][1]));
            if (c.blue[i]) {
                EXPECT_TRUE(pixelNear(p, 0, 0, 255)) << "progress " << c.progress << " probe " << i;
            } else {
                EXPECT_TRUE(pixelNear(p, 0, 0, 0)) << "progress " << c.progress << " probe " << i;
            }
        }
        // Inside the track the window shows through.
        EXPECT_TRUE(pixelNear(pixelAt(*image, 50, 70), 255, 255, 255));
    }
}

TEST(ZRProgressView, TinyAndEmptyFramesDoNotFail) {
    ViewsFixture f(2);
    // A 3-point frame is narrower than the line: (3 - 5) / 2 would be a radius of -1. The null
    // frame and the negative width join it as sizes that must not fail.
    for (pf::CGRect frame : {CGRectMake(0, 0, 0, 0), CGRectMake(5, 5, 3, 3), CGRectMake(5, 5, 4, 40), pf::CGRectNull,
                             CGRectMake(5, 5, -20, 30)}) {
        auto view = pf::UIView::create<ZRProgressView>(frame);
        ASSERT_NE(view, nullptr);
        f.window->addSubview(view);
        // The view stays in the window while the values change, so each one acts on whatever paths
        // the last one left.
        for (float p : {0.f, 0.5f, 1.f, kNaN, -1.f, 7.f}) {
            view->setProgress(p);
            f.driver.drain();
            EXPECT_NE(pf::Renderer::render(2), nullptr);
        }
        view->removeFromSuperview();
    }
}

} // namespace
