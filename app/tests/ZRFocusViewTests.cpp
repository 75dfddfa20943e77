#include <gtest/gtest.h>

#include <memory>

#include "app/recording/ZRFocusView.h"
#include "app/tests/RecordingViewsFixture.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIViewAnimation.h"

namespace {

using pf::CGRectMake;

constexpr RGB kBlack{0, 0, 0};
constexpr RGB kMarker{255, 214, 10};

std::shared_ptr<ZRFocusView> addMarker(RecordingViewsFixture& f) {
    auto marker = ZRFocusView::create();
    f.window->addSubview(marker);
    f.driver.drain();
    return marker;
}

TEST(ZRFocusView, MadeEmptyWithItsStretchablePictures) {
    RecordingViewsFixture f;
    auto marker = addMarker(f);
    EXPECT_EQ(marker->frame(), CGRectMake(0, 0, 0, 0));
    EXPECT_EQ(marker->backgroundColor(), gColorClear);
    ASSERT_TRUE(marker->frameImage());
    ASSERT_TRUE(marker->midXImage());
    ASSERT_TRUE(marker->midYImage());
    const pf::CGSize frame = marker->frameImage()->size();
    EXPECT_EQ(marker->frameImage()->capInsets(),
              (pf::UIEdgeInsets{frame.height / 2, frame.width / 2, frame.height / 2, frame.width / 2}));
    const pf::CGSize midX = marker->midXImage()->size();
    EXPECT_EQ(marker->midXImage()->capInsets(), (pf::UIEdgeInsets{midX.height / 2, 0, midX.height / 2, 0}));
    const pf::CGSize midY = marker->midYImage()->size();
    EXPECT_EQ(marker->midYImage()->capInsets(), (pf::UIEdgeInsets{0, midY.width / 2, 0, midY.width / 2}));
}

// The model values as the animations set them at commit: the 60-point square at alpha 1 at once, alpha 0 from the
// end of the shrink (0.3 s), and the fade over at 1.6 s.
TEST(ZRFocusView, ShrinksOntoThePointThenFadesBy1Point6Seconds) {
    RecordingViewsFixture f;
    auto marker = addMarker(f);
    marker->focusAtPoint(pf::CGPointMake(160, 200));
    EXPECT_EQ(marker->frame(), CGRectMake(130, 170, 60, 60));
    EXPECT_FLOAT_EQ(marker->alpha(), 1);
    struct Step {
        double at;
        float alpha;
        bool animating;
    } steps[] = {{0.1, 1, true}, {0.299, 1, true}, {0.301, 0, true},
                 {1.0, 0, true}, {1.599, 0, true}, {1.601, 0, false}};
    double now = 0;
    for (const auto& s : steps) {
        f.driver.advance(s.at - now);
        now = s.at;
        EXPECT_FLOAT_EQ(marker->alpha(), s.alpha) << "at " << s.at;
        EXPECT_EQ(pf::UIViewAnimation::isAnimating(*marker), s.animating) << "at " << s.at;
        EXPECT_EQ(marker->frame(), CGRectMake(130, 170, 60, 60)) << "at " << s.at;
    }
    EXPECT_EQ(pf::UIViewAnimation::pendingCount(), 0u);
}

// A second tap, during the shrink or while the marker waits to fade, moves it to the new point; it stays shown
// from there and fades 1.6 s after the second tap.
TEST(ZRFocusView, FocusingAgainMovesTheMarkerAndItsFade) {
    for (double second : {0.1, 0.8}) {
        RecordingViewsFixture f;
        auto marker = addMarker(f);
        marker->focusAtPoint(pf::CGPointMake(160, 200));
        f.driver.advance(second);
        marker->focusAtPoint(pf::CGPointMake(40, 300));
        EXPECT_EQ(marker->frame(), CGRectMake(10, 270, 60, 60)) << second;
        EXPECT_FLOAT_EQ(marker->alpha(), 1) << second;
        f.driver.advance(0.299);
        EXPECT_FLOAT_EQ(marker->alpha(), 1) << "shown until its own shrink ends, second tap at " << second;
        f.driver.advance(0.002);
        EXPECT_FLOAT_EQ(marker->alpha(), 0) << second;
        f.driver.advance(1.297);
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*marker)) << second;
        f.driver.advance(0.004);
        EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*marker)) << second;
        EXPECT_EQ(marker->frame(), CGRectMake(10, 270, 60, 60)) << second;
    }
}

// Drawn on black while shown: the square's outline, a tick into the middle of each side, clear elsewhere.
TEST(ZRFocusView, DrawsTheFrameWithTicksOnEachSide) {
    RecordingViewsFixture f(568, pf::UIColor::blackColor());
    auto marker = addMarker(f);
    marker->focusAtPoint(pf::CGPointMake(130, 230));
    f.driver.drain();
    auto picture = pf::Renderer::render(2);
    ASSERT_NE(picture, nullptr);
    struct Probe {
        pf::CGFloat x, y;
        RGB colour;
    } probes[] = {
        // The outline of (100, 200, 60, 60), one point wide.
        {100.5f, 215, kMarker},
        {159.5f, 245, kMarker},
        {115, 200.5f, kMarker},
        {145, 259.5f, kMarker},
        {101.5f, 215, kBlack},
        // Ticks 5 points long in the middle column (x 129 to 130) and row (y 229 to 230).
        {129.5f, 203, kMarker},
        {129.5f, 256, kMarker},
        {103, 229.5f, kMarker},
        {156, 229.5f, kMarker},
        {129.5f, 206, kBlack},
        {129.5f, 253, kBlack},
        {106, 229.5f, kBlack},
        {130, 230, kBlack},
        {131, 215, kBlack},
        // Outside the marker.
        {99, 215, kBlack},
        {130, 262, kBlack},
    };
    for (const auto& p : probes) {
        EXPECT_TRUE(pixelNear(pixelAt(*picture, p.x, p.y), p.colour)) << p.x << ", " << p.y;
    }
    f.driver.screenshot("marker", 2);
}

} // namespace
