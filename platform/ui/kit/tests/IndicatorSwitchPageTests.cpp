/*
 * Drives three small controls (spinner, page control and switch) through simulated touches and
 * direct setters, then checks their state, the events they send and single pixels of a rendered
 * screen. Each test builds its own Screen, which supplies a driver and a visible black window, and
 * adds the control under test to that window. Value-changed actions append a name to the shared
 * event list, so its length tells user changes from silent ones made in code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIPageControl.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UISwitch.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

struct Screen {
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::vector<std::string> events;
    Screen() {
        window->setBackgroundColor(UIColor::blackColor());
        window->makeKeyAndVisible();
    }
    // The action captures this Screen by pointer, so the Screen must stay in place for as long as
    // the control can still send events.
    void watch(UIControl& control, const std::string& name) {
        control.addAction([this, name](UIControl&, UIEvent*) { events.push_back(name); }, UIControlEventValueChanged);
    }
};

TEST(Spinner, StylesSizesAndHidingWhenStopped) {
    Screen s;
    struct Case {
        int style;
        CGSize size;
        UIActivityIndicatorViewStyle kept;
    };
    // Style 7 matches none of the three named styles: it is expected to fall back to White, in
    // both its size and the style it reports.
    const Case cases[] = {
        {0, {37, 37}, UIActivityIndicatorViewStyleWhiteLarge},
        {1, {20, 20}, UIActivityIndicatorViewStyleWhite},
        {2, {20, 20}, UIActivityIndicatorViewStyleGray},
        {7, {20, 20}, UIActivityIndicatorViewStyleWhite},
    };
    for (const auto& c : cases) {
        auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyle(c.style));
        ASSERT_NE(spinner, nullptr);
        EXPECT_EQ(spinner->frame().size, c.size) << c.style;
        EXPECT_EQ(spinner->activityIndicatorViewStyle(), c.kept) << c.style;
        EXPECT_TRUE(spinner->isHidden()) << "stopped at creation";
        EXPECT_FALSE(spinner->isUserInteractionEnabled());
    }
    auto spinner = UIActivityIndicatorView::create(UIActivityIndicatorViewStyleWhiteLarge);
    // At 37 by 37 around (160, 284) the spinner spans y from 265.5 to 302.5, so the pixel read at
    // (160, 268) lies just inside its top edge, on the centre column.
    spinner->setCenter({160, 284});
    s.window->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    auto shot = Renderer::render(1)->CGImage();
    EXPECT_EQ(shot->pixel(160, 268), 0xFFFFFFFFu) << "the top spoke is drawn";
    EXPECT_TRUE(s.driver.settle(1)) << "a turning spinner keeps no time busy: " << s.driver.lastReport();
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    // The spinner is stopped and hidden here, so clearing the flag has to bring it back by itself;
    // the start and stop that follow check that stopping no longer hides it.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden()) << "shown again while stopped";
    spinner->startAnimating();
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());
}

TEST(PageControl, PagesTapsAndSinglePage) {
    Screen s;
    auto pages = UIView::create<UIPageControl>(CGRectMake(0, 160, 320, 20));
    s.window->addSubview(pages);
    s.watch(*pages, "changed");
    pages->setNumberOfPages(3);
    EXPECT_EQ(UIPageControl::sizeForNumberOfPages(3), CGSizeMake(39, 37));
    // The zero size passed in does not limit the answer: the fitting size depends on the page
    // count alone here.
    EXPECT_EQ(pages->sizeThatFits(CGSizeZero), CGSizeMake(39, 37));

    struct Step {
        const char* what;
        CGPoint tap;         // screen point; (-1, -1): set the page instead
        long set;            // page to set
        long page;           // expected current page
        size_t changedCount; // value-changed events so far
    };
    // The rows share one control, so each starts from the page and event count the previous row
    // left, and reordering them changes the expected values. The control spans x from 0 to 320,
    // which puts the dividing line between back and next at 160. Setting page 9 of 3 gives index
    // 2, yet the count stays at 3 because setting the page in code sends no event.
    const Step steps[] = {
        {"right half: next page", {250, 170}, 0, 1, 1},
        {"again", {300, 170}, 0, 2, 2},
        {"past the last page: no change, no event", {300, 170}, 0, 2, 2},
        {"left half: back", {20, 170}, 0, 1, 3},
        {"set beyond the pages: kept within", {-1, -1}, 9, 2, 3},
        {"set below: kept within", {-1, -1}, -4, 0, 3},
    };
    for (const auto& st : steps) {
        // A negative x marks a row that sets the page; the set value of a tap row is unused.
        if (st.tap.x >= 0) {
            s.driver.tap(st.tap);
        } else {
            pages->setCurrentPage(st.set);
        }
        EXPECT_EQ(pages->currentPage(), st.page) << st.what;
        EXPECT_EQ(s.events.size(), st.changedCount) << st.what;
    }

    // Dots: the current one white, the others dim; one page with hidesForSinglePage draws nothing.
    pages->setCurrentPage(1);
    // With page 1 of three current, its dot sits at the control's centre, x = 160, and its
    // neighbour 16 points to the left at 144. The low byte of a pixel is its blue part, enough to
    // tell a dim dot from a white one.
    auto shot = Renderer::render(1)->CGImage();
    EXPECT_EQ(shot->pixel(160, 170), 0xFFFFFFFFu) << "current dot";
    EXPECT_LT(shot->pixel(144, 170) & 0xFF, 0x80u) << "other dot dim";
    // Page 1 no longer exists once a single page is left, so the current page must drop to 0 with
    // the count.
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
    pages->setHidesForSinglePage(true);
    shot = Renderer::render(1)->CGImage();
    EXPECT_EQ(shot->pixel(160, 170), 0xFF000000u) << "nothing drawn for a single page";
    // Hiding for a single page only affects drawing; the view's own hidden flag stays as it was.
    EXPECT_FALSE(pages->isHidden());
    pages->setNumberOfPages(-2);
    EXPECT_EQ(pages->numberOfPages(), 0);
}

TEST(Switch, TapTurnsItOverSetOnIsSilent) {
    Screen s;
    // The 200 by 200 request keeps its origin but not its size, so the switch covers x 20 to 71
    // and y 100 to 131. The touch and pixel positions below rely on that.
    auto toggle = UIView::create<UISwitch>(CGRectMake(20, 100, 200, 200));
    EXPECT_EQ(toggle->frame(), CGRectMake(20, 100, 51, 31)) << "fixed size";
    s.window->addSubview(toggle);
    s.watch(*toggle, "changed");
    EXPECT_FALSE(toggle->isOn());
    s.driver.tap({40, 115});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(s.events, std::vector<std::string>{"changed"});
    toggle->setOn(false, true);
    EXPECT_FALSE(toggle->isOn()) << "the model changes at once";
    EXPECT_EQ(s.events.size(), 1u) << "setOn sends nothing";
    // A touch lifted far outside is no tap; a disabled switch ignores taps.
    s.driver.touchDown({40, 115});
    s.driver.touchMove({300, 500});
    s.driver.touchUp({300, 500});
    EXPECT_FALSE(toggle->isOn());
    toggle->setEnabled(false);
    s.driver.tap({40, 115});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(s.events.size(), 1u);
    toggle->setEnabled(true);
    toggle->setOn(true);
    auto shot = Renderer::render(1)->CGImage();
    // Shifting by 8 and masking leaves the green byte of the pixel. At x = 30 the track is
    // uncovered because the knob has moved to the right end, near 71.
    EXPECT_EQ(shot->pixel(30, 115) >> 8 & 0xFF, 0xD9u) << "green track when on";
    EXPECT_EQ(shot->pixel(58, 115), 0xFFFFFFFFu) << "knob on the right";
}

} // namespace
} // namespace pf
