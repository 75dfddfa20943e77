/*
 * Checks the page control by rendering it and reading single pixels, by asking it for its computed
 * row of dots, and by tapping it in a window. Helper functions build controls and solid thumbs,
 * and the fixture supplies the driver, the window and the pixel probe. The probe points follow
 * from the centred row, so a change of default dot size or gap moves most of them. A last test
 * compares all six styles with a stored picture.
 */
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/share/VDSocialPageControl.h"
#include "sdk/social/tests/SocialScreenSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using pf::CGRectMake;
using socialtest::alpha;
using socialtest::blue;
using socialtest::green;
using socialtest::red;

// The page count is set before the current page, so a non-zero current page already exists when it
// is chosen.
std::shared_ptr<VDSocialPageControl> dots(pf::CGRect frame, long pages, long current = 0) {
    auto control = pf::UIView::create<VDSocialPageControl>(frame);
    control->setNumberOfPages(pages);
    control->setCurrentPage(current);
    return control;
}

// Drawn at scale 1, so one point is one pixel and the side given is also the pixel width of the
// thumb.
std::shared_ptr<const pf::UIImage> square(pf::CGFloat side, const pf::UIColor& color) {
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(side, side), false, 1);
    pf::CGContextSetFillColorWithColor(pf::UIGraphicsGetCurrentContext(), color);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), CGRectMake(0, 0, side, side));
    return pf::UIGraphicsEndImageContextTakingImage();
}

class SocialPageDotsTest : public ::testing::Test {
protected:
    SocialPageDotsTest() { window->makeKeyAndVisible(); }
    // The control drawn (on a window) and rendered alone at scale 2; the pixel at a point of its bounds.
    uint32_t pixelAt(VDSocialPageControl& control, pf::CGFloat x, pf::CGFloat y) {
        // Attached on the first probe only; later probes of the same control reuse its place in
        // the window.
        if (!control.window()) {
            window->addSubview(std::static_pointer_cast<pf::UIView>(control.self()));
        }
        // Lets pending layout and drawing finish, so the picture shows the latest settings.
        driver.drain();
        // Points are doubled and cut to whole pixels: x 30.25 becomes 60.5 and reads column 60.
        return pf::Renderer::render(control, 2)->CGImage()->pixel(int(x * 2), int(y * 2));
    }
    // Declared before the window, so it is built first and destroyed last.
    pf::UIDriver driver;
    std::shared_ptr<pf::UIWindow> window = pf::UIView::create<pf::UIWindow>(pf::UIScreen::mainScreen().bounds());
};

// The row width is pages * dot + (pages - 1) * gap: five dots of 6 with gaps of 2 make 30 + 8 =
// 38. Shrinking stops at a small dot even if the row is still too wide, as with 30 in a width of
// 10. With no pages the formula gives minus one gap, -10.
TEST_F(SocialPageDotsTest, RowsShrinkUntilTheyFitTheWidth) {
    struct Case {
        const char* what;
        pf::CGFloat width;
        long pages;
        long thumbWidth; // style 5 with thumbs of this width; 0 for the default style
        long dot, gap, row;
    } cases[] = {
        {"two pages in 50 points", 50, 2, 0, 8, 10, 26},
        {"the landscape grid's dots: 2 pages in 16 points", 16, 2, 0, 6, 4, 16},
        {"five pages in 40 points", 40, 5, 0, 6, 2, 38},
        {"too many pages stop at a dot of 2", 10, 8, 0, 2, 2, 30},
        {"an odd thumb stops below 2", 4, 6, 7, 1, 2, 16},
        {"an odd thumb that fits", 40, 2, 7, 7, 10, 24},
        {"no pages", 50, 0, 0, 8, 10, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto control = dots(CGRectMake(0, 0, c.width, 10), c.pages);
        // In style 5 the dot size starts from the thumb's width instead of the default 8, so a
        // thumb of 7 with room to spare keeps 7 and a gap of 10.
        if (c.thumbWidth) {
            control->setPageControlStyle(5);
            control->setThumbImage(square(pf::CGFloat(c.thumbWidth), pf::UIColor::redColor()));
            control->setSelectedThumbImage(square(pf::CGFloat(c.thumbWidth), pf::UIColor::blueColor()));
        }
        auto row = control->fittedRow(c.pages, c.width);
        EXPECT_EQ(row.dotSize, c.dot);
        EXPECT_EQ(row.gap, c.gap);
        EXPECT_EQ(row.width, c.row);
        pixelAt(*control, 0, 0); // draws without trouble
    }
}

TEST_F(SocialPageDotsTest, TwoDefaultDotsSitWhereTheRowIsCentred) {
    // The row is 8 + 10 + 8 = 26 wide, so it starts at (50 - 26) / 2 = 12. The dots span 12 to 20
    // and 30 to 38, with centres at 16 and 34; vertically (10 - 8) / 2 leaves 1 above.
    auto control = dots(CGRectMake(0, 0, 50, 10), 2);
    // Dots of 8 at x 12 and 30, y 1: the current one dark grey (0.2), the other grey (128, 130, 133).
    for (auto [x, r] : {std::pair{16.0f, 51}, std::pair{34.0f, 128}}) {
        uint32_t p = pixelAt(*control, x, 5);
        EXPECT_NEAR(red(p), r, 3) << x;
        EXPECT_EQ(alpha(p), 255) << x;
    }
    uint32_t other = pixelAt(*control, 34, 5);
    EXPECT_NEAR(green(other), 130, 3);
    EXPECT_NEAR(blue(other), 133, 3);
    EXPECT_EQ(alpha(pixelAt(*control, 11, 5)), 0) << "left of the first dot";
    EXPECT_EQ(alpha(pixelAt(*control, 25, 5)), 0) << "in the gap";
    EXPECT_EQ(alpha(pixelAt(*control, 16, 0.25f)), 0) << "above the dot";
}

TEST_F(SocialPageDotsTest, EachStyleDrawsItsOwnDots) {
    // Dots of 20 (diameter 24) in a control 50 by 30: the current one centred at (10, 15), the other at (40, 15).
    struct Probe {
        pf::CGFloat x, y;
        int r, g, b, a; // expected channels (a 0: transparent there)
        const char* what;
    };
    struct Case {
        long style;
        std::vector<Probe> probes;
    } cases[] = {
        {0,
         {{10, 15, 51, 51, 51, 255, "current disc dark"},
          {40, 15, 128, 130, 133, 255, "other disc grey"},
          {10, 4.25f, 0, 0, 0, 0, "nothing above"}}},
        {1,
         {{10, 15, 128, 130, 133, 255, "current disc grey"},
          {40, 15, 0, 0, 0, 0, "other dot hollow"},
          {30.25f, 15, 128, 130, 133, 255, "other ring"}}},
        {2, {{10, 4.25f, 0, 0, 0, 255, "black shadow above"}, {10, 15, 51, 51, 51, 255, "current disc"}}},
        {3, {{10, 25.75f, 230, 230, 230, 255, "light edge below"}, {10, 4.25f, 0, 0, 0, 0, "nothing above"}}},
        {4,
         {{24, 15, 128, 130, 133, 255, "the larger current disc"},
          {40, 15, 0, 0, 0, 0, "other dot hollow"},
          {30.25f, 15, 128, 130, 133, 255, "other ring"}}},
        {5, {{16, 15, 0, 0, 255, 255, "selected thumb"}, {34, 15, 255, 0, 0, 255, "thumb"}}},
    };
    for (const auto& c : cases) {
        // Two dots of 20 and a gap of 10 fill the width of 50 exactly, and (30 - 20) / 2 puts them
        // between y 5 and 25. So y 4.25 lies just above a dot, y 25.75 just below, and x 30.25
        // just inside the second dot's left edge. In style 4, x 24 is 14 from the centre, beyond
        // the ordinary radius of 10.
        auto control = dots(CGRectMake(0, 0, 50, 30), 2);
        control->setDiameter(24);
        control->setPageControlStyle(c.style);
        // Set for every style, though only style 5 shows them. There the dots follow the thumb
        // width of 8 and ignore the diameter, so the row is 26 wide and the centres move to x 16
        // and 34.
        control->setThumbImage(square(8, pf::UIColor::redColor()));
        control->setSelectedThumbImage(square(8, pf::UIColor::blueColor()));
        for (const auto& probe : c.probes) {
            uint32_t p = pixelAt(*control, probe.x, probe.y);
            SCOPED_TRACE(std::string("style ") + std::to_string(c.style) + ": " + probe.what);
            // Within a pixel of an edge: a little of the antialiasing shows.
            EXPECT_NEAR(alpha(p), probe.a, 8);
            // Where the pixel should be transparent, its colour channels mean nothing and are
            // skipped.
            if (probe.a) {
                EXPECT_NEAR(red(p), probe.r, 8);
                EXPECT_NEAR(green(p), probe.g, 8);
                EXPECT_NEAR(blue(p), probe.b, 8);
            }
        }
    }
    // Style 5 draws nothing unless both thumbs are set.
    auto bare = dots(CGRectMake(0, 0, 50, 30), 2);
    bare->setPageControlStyle(5);
    bare->setThumbImage(square(8, pf::UIColor::redColor()));
    // This is where the selected thumb's centre would be, so a clear pixel shows that the other
    // thumb alone is not drawn.
    EXPECT_EQ(alpha(pixelAt(*bare, 16, 15)), 0);
}

TEST_F(SocialPageDotsTest, ColoursSetOnTheControlWin) {
    auto control = dots(CGRectMake(0, 0, 50, 10), 2);
    control->setCoreNormalColor(pf::UIColor::darkGrayColor());
    control->setCoreSelectedColor(pf::UIColor::whiteColor());
    EXPECT_EQ(red(pixelAt(*control, 16, 5)), 255) << "current fill and outline white";
    EXPECT_NEAR(red(pixelAt(*control, 34, 5)), 85, 2) << "others dark grey";
    // x 30.25 is at the left rim of the second dot, which starts at 30. No outline colour was set,
    // so the rim follows the core colour.
    EXPECT_NEAR(red(pixelAt(*control, 30.25f, 5)), 85, 2) << "their outline dark grey too";
}

TEST_F(SocialPageDotsTest, ASinglePageHidesOnlyWhenAsked) {
    for (long pages : {1L, 2L}) {
        for (bool hides : {false, true}) {
            auto control = dots(CGRectMake(0, 0, 50, 10), pages);
            control->setHidesForSinglePage(hides);
            // The first dot lies at x 21 for one page, 12 for two.
            pf::CGFloat x = pages == 1 ? 25 : 16;
            // Of the four combinations only one page with hiding switched on may come out blank.
            EXPECT_EQ(alpha(pixelAt(*control, x, 5)) != 0, !(hides && pages == 1)) << pages << " hides " << hides;
        }
    }
}

TEST_F(SocialPageDotsTest, TapsMoveOnePageAndAlwaysTell) {
    auto control = dots(CGRectMake(60, 100, 200, 30), 3, 2);
    window->addSubview(control);
    int told = 0;
    control->addAction([&](pf::UIControl&, pf::UIEvent*) { ++told; }, pf::UIControlEventValueChanged);
    struct Step {
        pf::CGFloat x;
        // The control spans x 60 to 260. A tap at 250 goes forward and one at 70 goes back,
        // stopping at pages 2 and 0; a tap in the middle, at 160, goes forward from page 0.
        long page;
    } steps[] = {{250, 2}, {250, 2}, {70, 1}, {70, 0}, {70, 0}, {160, 1}};
    int expected = 0;
    for (const auto& step : steps) {
        driver.tap(pf::CGPointMake(step.x, 115));
        EXPECT_EQ(control->currentPage(), step.page) << "tap at " << step.x;
        // The event is counted for each tap, including those at either end that leave the page as
        // it was.
        EXPECT_EQ(told, ++expected);
    }
    // Clears the redraw requests left by the taps, so the next checks see only what the two
    // setters do.
    driver.drain();
    // The last tap left page 1, so this is a real change, yet it asks for no redraw.
    // setCurrentPage does ask for one.
    control->set_currentPage(0);
    EXPECT_FALSE(control->needsDisplay());
    control->setCurrentPage(1);
    EXPECT_TRUE(control->needsDisplay());
}

TEST(SocialPageDotsGolden, SixStyles) {
    socialtest::ScreenFixture screen;
    auto panel = pf::UIView::create(CGRectMake(20, 80, 280, 330));
    panel->setBackgroundColor(pf::UIColor::whiteColor());
    screen.appWindow->addSubview(panel);
    for (long style = 0; style < 6; ++style) {
        // Rows are 52 points apart. Label and control are both centred 26 points below the row's
        // start, and the last control ends at 10 + 260 + 32 = 302, inside the panel's 330.
        auto label = pf::UIView::create<pf::UILabel>(CGRectMake(12, 14 + style * 52, 70, 24));
        label->setText("style " + std::to_string(style));
        label->setFont(pf::UIFont::systemFontOfSize(14));
        panel->addSubview(label);
        // Five default dots need 5 * 8 + 4 * 10 = 80 points and five thumbs of 10 need 90, so
        // neither row has to shrink in a width of 170. The middle page is current, with ordinary
        // dots on both sides.
        auto control = dots(CGRectMake(90, 10 + style * 52, 170, 32), 5, 2);
        control->setPageControlStyle(style);
        control->setThumbImage(square(10, pf::UIColor::colorWithRed(0.75f, 0.8f, 0.9f, 1)));
        control->setSelectedThumbImage(square(10, pf::UIColor::colorWithRed(0.1f, 0.4f, 0.9f, 1)));
        panel->addSubview(control);
    }
    screen.expectGoldens("page-dots-six-styles");
}

} // namespace
