/*
 * Renders small windows to pictures and checks single pixels, so that a change in how layers are
 * composed shows up at a named point. Scene builds a fixed set of views whose expected colours can
 * be worked out by hand, and the drawing views count their drawRect calls to tell a reused picture
 * from a fresh drawing. Around that, the tests cover views too large for a backing store,
 * rendering a layer into a caller's context, placing contents by gravity, screenshots as files,
 * and empty views. A UIDriver is set up before any window in each test that shows one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Paints only a 10-point corner and has no background colour, so the rest of its area must let the
// window show through. The counter tells how often the view was really drawn.
class BlackSquareView : public UIView {
public:
    int draws = 0;
    void drawRect(CGRect) override {
        ++draws;
        auto c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, UIColor::blackColor());
        CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
    }
};

// A small scene: a white window; a red view with rounded corners and a blue border; a half-transparent green view;
// a hidden view; a clipping parent with a child sticking out; a drawn view; a rotated view.
struct Scene {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<BlackSquareView> drawn;
    Scene() {
        window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        auto red = UIView::create(CGRectMake(10, 10, 60, 60));
        red->setBackgroundColor(UIColor::redColor());
        // The arc's centre is at (30, 30). The probe at (11, 11) is about 26.9 points from it,
        // more than the radius of 20, so the window's white shows there.
        red->layer()->setCornerRadius(20);
        // The border lies inside the edge, from y 10 to 14 at the top, which is why the probe at y
        // 11.5 finds blue.
        red->layer()->setBorderWidth(4);
        red->layer()->setBorderColor(UIColor::blueColor());
        red->layer()->setShadowOpacity(1); // kept, not drawn
        window->addSubview(red);
        auto green = UIView::create(CGRectMake(100, 10, 40, 40));
        green->setBackgroundColor(UIColor::greenColor());
        green->setAlpha(0.5f);
        window->addSubview(green);
        auto hidden = UIView::create(CGRectMake(150, 10, 40, 40));
        hidden->setBackgroundColor(UIColor::blackColor());
        hidden->setHidden(true);
        window->addSubview(hidden);
        auto clip = UIView::create(CGRectMake(10, 100, 40, 40));
        // The parent covers x 10 to 50 and y 100 to 140, the child x 30 to 70 and y 120 to 160.
        // (45, 135) is in both and shows blue; (55, 145) is in the child alone and must be cut
        // off.
        clip->setClipsToBounds(true);
        auto outside = UIView::create(CGRectMake(20, 20, 40, 40));
        outside->setBackgroundColor(UIColor::blueColor());
        clip->addSubview(outside);
        window->addSubview(clip);
        drawn = UIView::create<BlackSquareView>(CGRectMake(100, 100, 20, 20));
        window->addSubview(drawn);
        auto rotated = UIView::create(CGRectMake(200, 100, 40, 10));
        rotated->setBackgroundColor(UIColor::redColor());
        // The turn is about the view's centre, (220, 105), so 40 by 10 becomes 10 by 40: x 215 to
        // 225, y 85 to 125. (220, 86) is now inside and (205, 105), inside before the turn, is
        // not.
        rotated->setTransform(CGAffineTransformMakeRotation(float(M_PI / 2)));
        window->addSubview(rotated);
        window->makeKeyAndVisible();
    }
};

struct Probe {
    const char* what;
    CGFloat x, y; // points
    // Alpha is the highest byte, then red, green and blue, as in 0xFFFF0000 for opaque red.
    uint32_t argb;
};

TEST(Renderer, SceneAtScalesOneAndTwo) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Scene scene;
    const Probe probes[] = {
        {"red inside", 40, 40, 0xFFFF0000},
        {"rounded corner shows the window", 11, 11, 0xFFFFFFFF},
        {"border", 40, 11.5f, 0xFF0000FF},
        {"half green over white", 120, 30, 0xFF7FFF7F},
        {"hidden view not drawn", 170, 30, 0xFFFFFFFF},
        {"child inside the clip", 45, 135, 0xFF0000FF},
        {"child clipped", 55, 145, 0xFFFFFFFF},
        {"drawRect's square", 105, 105, 0xFF000000},
        {"drawRect's clear rest", 115, 115, 0xFFFFFFFF},
        {"rotated: now tall", 220, 86, 0xFFFF0000},
        {"rotated: not wide", 205, 105, 0xFFFFFFFF},
    };
    for (CGFloat scale : {1.0f, 2.0f}) {
        auto image = Renderer::render(scale);
        ASSERT_NE(image, nullptr);
        auto cg = image->CGImage();
        EXPECT_EQ(cg->width(), int(320 * scale));
        for (const auto& p : probes) {
            // Points become pixels by the scale: y 11.5 is pixel 11 at scale 1 and pixel 23 at
            // scale 2, in the border both times.
            uint32_t px = cg->pixel(int(p.x * scale), int(p.y * scale));
            for (int shift = 0; shift < 32; shift += 8) {
                // Each 8-bit channel is compared alone with a tolerance of 2, since half of 255
                // may be rounded to 0x7F or 0x80 and curves are smoothed.
                int d = int((px >> shift) & 0xFF) - int((p.argb >> shift) & 0xFF);
                EXPECT_LE(std::abs(d), 2) << p.what << " at scale " << scale << std::hex << ": " << px;
            }
        }
    }
    // One drawing serves both scales, so the second picture is made from what the view had already
    // drawn.
    EXPECT_EQ(scene.drawn->draws, 1) << "rendering draws no view again";
}

// Black squares at the view's top and bottom left corners.
class CornerMarksView : public UIView {
public:
    int draws = 0;
    void drawRect(CGRect) override {
        ++draws;
        auto c = UIGraphicsGetCurrentContext();
        CGContextSetFillColorWithColor(c, UIColor::blackColor());
        CGContextFillRect(c, CGRectMake(0, 0, 10, 10));
        // For a height of 40000 this mark starts at 39990. With the view's top at 100 - 40000 it
        // lands at y 90 to 100 in the window, where the test looks for it.
        CGContextFillRect(c, CGRectMake(0, bounds().size.height - 10, 10, 10));
    }
};

// A view taller than a picture may be (32767 pixels a side; a label of a very long text) keeps no backing store and
// is drawn where it shows each time the window is rendered; once small again it has its picture.
TEST(Renderer, AViewTallerThanAPictureMayBeIsDrawnWhereItShows) {
    UIDriver driver(UIDriver::Measurer::Pango);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    window->setBackgroundColor(UIColor::whiteColor());
    // Its bottom 100 points show at the window's top.
    auto tall = UIView::create<CornerMarksView>(CGRectMake(0, 100 - 40000, 50, 40000));
    window->addSubview(tall);
    auto label = UIView::create<UILabel>(CGRectZero);
    std::string lines;
    for (int i = 0; i < 2100; ++i) {
        lines += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
    }
    label->setNumberOfLines(0);
    label->setText(lines);
    const CGSize size = label->sizeThatFits(CGSizeMake(150, 0));
    // With 2100 lines the limit is passed only if a line is taller than about 15.6 points, so this
    // is made certain before the rest relies on it.
    ASSERT_GT(size.height, 32767);
    // Puts the label's bottom edge at y 300 in the window, so that only its last lines are on the
    // screen.
    label->setFrame(CGRectMake(100, 300 - size.height, 150, size.height));
    window->addSubview(label);
    window->makeKeyAndVisible();
    driver.drain();
    for (UIView* view : {static_cast<UIView*>(tall.get()), static_cast<UIView*>(label.get())}) {
        EXPECT_EQ(view->layer()->backingStore(), nullptr);
        EXPECT_TRUE(view->layer()->drawsWhenRendered());
    }
    for (CGFloat scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        auto image = Renderer::render(scale);
        ASSERT_NE(image, nullptr);
        auto cg = image->CGImage();
        auto at = [&](CGFloat x, CGFloat y) { return cg->pixel(int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(5, 95), 0xFF000000u) << "the bottom mark";
        EXPECT_EQ(at(5, 105), 0xFFFFFFFFu) << "nothing below the view";
        EXPECT_EQ(at(30, 95), 0xFFFFFFFFu);
        // The label's last line, "line 2099", has ink.
        int ink = 0;
        // Looks at the label's last 12 points, 60 points wide, and asks only for more than 10
        // pixels that are not white, so the exact shapes of the letters do not matter.
        for (CGFloat y = 300 - 12; y < 300; y += 1) {
            for (CGFloat x = 100; x < 160; x += 1) {
                ink += at(x, y) != 0xFFFFFFFFu ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 10);
    }
    // The drain drew nothing, as there was no picture to draw into, and each of the two scales
    // needed its own drawing.
    EXPECT_EQ(tall->draws, 2) << "once per picture rendered";
    driver.screenshot("tall_view", 2);

    // Small again: a picture of its own.
    tall->setFrame(CGRectMake(0, 0, 50, 100));
    tall->setNeedsDisplay();
    driver.drain();
    EXPECT_NE(tall->layer()->backingStore(), nullptr);
    EXPECT_FALSE(tall->layer()->drawsWhenRendered());
    // Taken after the drain has made the new picture, so any rise would come from the render
    // below.
    const int draws = tall->draws;
    auto image = Renderer::render(1);
    // In a view of 100 points the bottom mark is at y 90 to 100 again, so the same point is black.
    EXPECT_EQ(image->CGImage()->pixel(5, 95), 0xFF000000u);
    EXPECT_EQ(tall->draws, draws) << "its picture is drawn";
}

TEST(Renderer, RenderInContextDrawsTheLayerTree) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    Scene scene;
    driver.drain();
    // The context is not opaque and so starts out clear, which lets the test tell an unpainted
    // pixel by its alpha of 0.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(20, 20), false, 1);
    scene.drawn->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // The view sits at (100, 100) in the window, yet its square appears at the context's origin:
    // the layer's own position is not applied.
    EXPECT_EQ(image->CGImage()->pixel(5, 5), 0xFF000000u);
    EXPECT_EQ(image->CGImage()->pixel(15, 15) >> 24, 0u);
}

TEST(Renderer, ContentsByGravity) {
    struct Case {
        const char* gravity;
        CGRect expected;
    };
    // All cases place contents of 20 by 20 in 100 by 50. Aspect takes the smaller ratio, 50 / 20 =
    // 2.5, giving 50 by 50 with 25 points left on either side. Aspect fill takes the larger, 100 /
    // 20 = 5, giving 100 by 100 that stands out 25 points above and below. The others keep the
    // size and only move it: centred means (100 - 20) / 2 = 40 and (50 - 20) / 2 = 15.
    const CGRect bounds = CGRectMake(0, 0, 100, 50);
    const Case cases[] = {
        {kCAGravityResize, bounds},
        {kCAGravityResizeAspect, CGRectMake(25, 0, 50, 50)},
        {kCAGravityResizeAspectFill, CGRectMake(0, -25, 100, 100)},
        {kCAGravityCenter, CGRectMake(40, 15, 20, 20)},
        {kCAGravityTopLeft, CGRectMake(0, 0, 20, 20)},
        {kCAGravityBottomRight, CGRectMake(80, 30, 20, 20)},
        {kCAGravityTop, CGRectMake(40, 0, 20, 20)},
        {kCAGravityRight, CGRectMake(80, 15, 20, 20)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Renderer::contentsRect(c.gravity, CGSizeMake(20, 20), bounds), c.expected) << c.gravity;
    }
}

TEST(Renderer, ScreenshotIsByteIdenticalAndWrittenToTheShotsFolder) {
    TempHome home;
    std::shared_ptr<Data> first, second;
    {
        // Driver and scene live only in this block, so the second screenshot starts from newly
        // built ones and equal bytes mean that nothing carried over matters.
        UIDriver driver(UIDriver::Measurer::Fixed);
        Scene scene;
        first = driver.screenshot("scene");
    }
    ::setenv("KM_UI_SHOTS", home.path().c_str(), 1);
    {
        UIDriver driver(UIDriver::Measurer::Fixed);
        Scene scene;
        second = driver.screenshot("scene");
    }
    ::unsetenv("KM_UI_SHOTS");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->isEqual(*second));
    // The file's name is made of the suite, the test and the name given to screenshot(), so
    // renaming this test changes the path.
    std::ifstream in(home.path() + "/Renderer.ScreenshotIsByteIdenticalAndWrittenToTheShotsFolder-scene.png",
                     std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), second->length());
    // Read at scale 2, the picture measures the whole screen in points, so it holds 640 by 1136
    // pixels.
    EXPECT_EQ(UIImage::imageWithData(second, 2)->size(), CGSizeMake(320, 568));
}

TEST(Renderer, ZeroSizeAndMissingImagesDoNotCrash) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto empty = UIView::create<BlackSquareView>(CGRectZero);
    empty->layer()->setContents(UIImage::imageNamed("no-such-image"));
    empty->layer()->setBorderWidth(3);
    window->addSubview(empty);
    window->makeKeyAndVisible();
    EXPECT_NE(Renderer::render(1), nullptr);
    // A view without an area still gets its one drawRect call, so such code must cope with empty
    // bounds.
    EXPECT_EQ(empty->draws, 1);
    // The window renders with the empty view in it, but the empty view by itself gives no picture.
    EXPECT_EQ(Renderer::render(*empty, 2), nullptr);
}

} // namespace
} // namespace pf
