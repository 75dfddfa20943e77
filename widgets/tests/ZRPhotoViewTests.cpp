/*
 * Drives the full-screen photo viewer through its life: opened from an avatar, growing over the
 * screen while its picture loads, closed by a touch and released. PhotoScreen supplies the window,
 * the avatar and the placeholder picture; tests open the viewer through showPhotoWithURLString and
 * reach it through openViewer, which is state shared by the whole process. Animations are moved on
 * with driver.advance, while loads are waited for with runUntil. The gate holds back the answer
 * for "/held.png" until a test opens it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WidgetsTestSupport.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/ZRPhotoView.h"
#include "widgets/tests/WebImageTestKit.h"

namespace {

using pf::CGRectMake;
using widgets_test::near;
using widgets_test::pixelAt;
using widgets_test::toString;

// A screen with a circular avatar (60 x 60 at (30, 100) in a panel at y 20) to open the viewer from.
struct PhotoScreen : WebImageScreen {
    std::shared_ptr<pf::UIImageView> avatar;
    // Tests compare image() with this pointer: a different one means that the loaded picture has
    // arrived.
    std::shared_ptr<const pf::UIImage> placeholder = widgets_test::discImage(60, gColorAccent);
    PhotoScreen() {
        auto panel = pf::UIView::create(CGRectMake(0, 20, 320, 300));
        window->addSubview(panel);
        avatar = pf::UIView::create<pf::UIImageView>(CGRectMake(30, 80, 60, 60));
        avatar->setImage(placeholder);
        avatar->layer()->setCornerRadius(30);
        panel->addSubview(avatar);
        driver.drain();
    }
    ~PhotoScreen() {
        // No viewer outlives its test.
        if (auto viewer = ZRPhotoView::openViewer()) {
            // dismiss only starts the closing. The viewer stays open for openViewer until the
            // animation ends, so time must pass before the check below.
            viewer->dismiss();
            driver.advance(1);
        }
        EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
    }
    void open(const std::string& path) { ZRPhotoView::showPhotoWithURLString(url(path), avatar.get()); }
};

TEST(ZRPhotoViewTest, GrowsFromTheAvatarAndShrinksBackIntoIt) {
    PhotoScreen s;
    s.open("/held.png");
    auto viewer = ZRPhotoView::openViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->frame(), gScreenBounds);
    EXPECT_EQ(viewer->windowLevel(), pf::UIWindowLevelStatusBar + 1);
    EXPECT_EQ(viewer->backgroundColor(), gColorClear);
    EXPECT_FALSE(viewer->isHidden());
    // The avatar's y is 80 in its panel and the panel starts at 20, so a viewer that skipped the
    // conversion would report 80.
    EXPECT_EQ(viewer->originalFrame(), CGRectMake(30, 100, 60, 60)) << "in window coordinates";
    EXPECT_EQ(viewer->originalCornerRadius(), 30);
    pf::UIImageView* image = viewer->imageView();
    EXPECT_EQ(image->image(), s.placeholder);
    // The window is clear and the black belongs to the image view, so the screen below stays
    // visible around the picture while it grows.
    EXPECT_EQ(image->backgroundColor(), gColorBlack);
    EXPECT_EQ(image->contentMode(), pf::UIViewContentModeScaleAspectFit);
    EXPECT_TRUE(image->layer()->masksToBounds());
    EXPECT_EQ(viewer->activityIndicatorView()->activityIndicatorViewStyle(),
              pf::UIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_TRUE(viewer->activityIndicatorView()->isAnimating()) << "the picture is on its way";

    // At the end of the growth: the whole screen, square.
    s.driver.advance(ZRPhotoView::kAnimationDuration);
    EXPECT_EQ(image->frame(), gScreenBounds);
    EXPECT_EQ(image->layer()->cornerRadius(), 0);
    EXPECT_EQ(viewer->activityIndicatorView()->center(), pf::CGPointMake(160, 284));

    s.gate.open();
    ASSERT_TRUE(s.runUntil([&] { return image->image() != s.placeholder; }));
    EXPECT_FALSE(viewer->activityIndicatorView()->isAnimating());
    EXPECT_EQ(image->image()->size(), pf::CGSizeMake(80, 60));

    // A touch: back into the avatar, round again, over 0.25 s.
    s.driver.tap(pf::CGPointMake(160, 400));
    EXPECT_TRUE(viewer->isClosing());
    // The frame and radius give the end values as soon as the animation starts; only the drawing
    // moves in between.
    EXPECT_EQ(image->frame(), CGRectMake(30, 100, 60, 60));
    EXPECT_EQ(image->layer()->cornerRadius(), 30);
    // 0.2 s is short of the 0.25 s closing, and the further 0.1 s below goes past it.
    s.driver.advance(0.2);
    EXPECT_EQ(ZRPhotoView::openViewer(), viewer) << "still closing";
    EXPECT_FALSE(viewer->isHidden());
    s.driver.advance(0.1);
    EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
    EXPECT_TRUE(viewer->isHidden());
    EXPECT_EQ(image->superview(), nullptr);
    // The test's own pointer should be the last owner now. If an animation or a load still held
    // the viewer, the weak pointer would not expire.
    std::weak_ptr<ZRPhotoView> gone = viewer;
    viewer.reset();
    EXPECT_TRUE(gone.expired());
}

TEST(ZRPhotoViewTest, OneViewerAtATime) {
    PhotoScreen s;
    s.open("/red.png");
    auto first = ZRPhotoView::openViewer();
    ASSERT_NE(first, nullptr);
    s.open("/red.png");
    EXPECT_EQ(ZRPhotoView::openViewer(), first) << "a second quick tap opens nothing";
    first->dismiss();
    s.open("/red.png");
    EXPECT_EQ(ZRPhotoView::openViewer(), first) << "nor while closing";
    s.driver.advance(1);
    ASSERT_EQ(ZRPhotoView::openViewer(), nullptr);
    s.open("/red.png");
    EXPECT_NE(ZRPhotoView::openViewer(), nullptr);
    // first is still held here, so its address cannot be reused and the comparison proves a new
    // object.
    EXPECT_NE(ZRPhotoView::openViewer(), first);
}

TEST(ZRPhotoViewTest, NoAddressOrNoImageViewOpensNothing) {
    PhotoScreen s;
    ZRPhotoView::showPhotoWithURLString("", s.avatar.get());
    EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
    ZRPhotoView::showPhotoWithURLString(s.url("/red.png"), nullptr);
    EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
    // Made without UIView::create, so that the result of the plain initializer can be seen
    // directly.
    auto direct = std::make_shared<ZRPhotoView>();
    EXPECT_FALSE(direct->initWithFrame(CGRectMake(0, 0, 10, 10))) << "only the viewer's own initializer";
}

TEST(ZRPhotoViewTest, AFailedLoadKeepsThePlaceholderLetterboxedOnBlack) {
    PhotoScreen s;
    s.open("/missing.png");
    auto viewer = ZRPhotoView::openViewer();
    // The picture does not change when a load fails, so the stopped indicator is the sign to wait
    // for.
    ASSERT_TRUE(s.runUntil([&] { return !viewer->activityIndicatorView()->isAnimating(); }));
    s.driver.advance(0.5);
    EXPECT_EQ(viewer->imageView()->image(), s.placeholder);
    auto shot = pf::Renderer::render(1);
    // The square placeholder is fitted to the width, 320 x 320, and centred from y 124 to 444. So
    // y 60 is in the black band, and (60, 284) is 100 points from the centre of a disc with radius
    // 160.
    EXPECT_TRUE(near(pixelAt(*shot, 160, 60), 0, 0, 0, 255)) << "above: " << toString(pixelAt(*shot, 160, 60));
    EXPECT_TRUE(near(pixelAt(*shot, 60, 284), 254, 85, 65, 255)) << "the disc: " << toString(pixelAt(*shot, 60, 284));
}

TEST(ZRPhotoViewTest, TouchesReachNothingBelowWhileOpen) {
    PhotoScreen s;
    int taps = 0;
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setFrame(CGRectMake(100, 400, 120, 44));
    button->addAction([&](pf::UIControl&, pf::UIEvent*) { ++taps; }, pf::UIControlEventTouchUpInside);
    s.window->addSubview(button);
    s.open("/red.png");
    s.driver.advance(0.5);
    // (160, 422) is the middle of the button, so a touch that got through would count.
    s.driver.tap(pf::CGPointMake(160, 422));
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(ZRPhotoView::openViewer()->isClosing()) << "the touch closes the viewer";
    s.driver.tap(pf::CGPointMake(160, 422));
    EXPECT_EQ(taps, 0) << "nor while it closes";
    s.driver.advance(0.5);
    ASSERT_EQ(ZRPhotoView::openViewer(), nullptr);
    // The same touch now works, which shows that the zeros above came from the viewer and not from
    // a misplaced button.
    s.driver.tap(pf::CGPointMake(160, 422));
    EXPECT_EQ(taps, 1);
}

TEST(ZRPhotoViewTest, AnAnswerAfterTheViewerClosedReachesNobody) {
    PhotoScreen s;
    s.open("/held.png");
    // Held weakly, so that the test itself does not keep the viewer alive past its closing.
    std::weak_ptr<ZRPhotoView> viewer = ZRPhotoView::openViewer();
    // The request must have arrived before the viewer closes; otherwise there would be no late
    // answer to test.
    ASSERT_TRUE(s.runUntil([&] { return s.heldArrivals == 1; }));
    viewer.lock()->dismiss();
    s.driver.advance(1);
    EXPECT_TRUE(viewer.expired());
    s.gate.open();
    // Settled before and after half a second passes, to give a late delivery its chance to show up
    // before the test ends.
    s.settleCache();
    s.driver.advance(0.5);
    s.settleCache();
    EXPECT_EQ(ZRPhotoView::openViewer(), nullptr);
}

TEST(ZRPhotoViewTest, ScreenOfTheViewerOpen) {
    PhotoScreen s;
    s.open("/red.png");
    auto viewer = ZRPhotoView::openViewer();
    // Both the load and the growth must be over before the shots, or the goldens would depend on
    // timing.
    ASSERT_TRUE(s.runUntil([&] { return viewer->imageView()->image() != s.placeholder; }));
    s.driver.advance(0.5);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "photo-viewer", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "photo-viewer@2", pf::Renderer::render(2));
    s.driver.screenshot("open", 2);
}

} // namespace
