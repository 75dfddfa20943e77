/*
 * Checks UIDriver on a small window: finding views, describing them as text, tapping and waiting.
 * Each test builds its own Screen, whose constructor fills two cards and shows the window last,
 * and then works through the driver that Screen holds. Where a lookup or a tap has to go wrong,
 * the driver reports a non-fatal test failure and returns null, so those calls are wrapped in
 * EXPECT_NONFATAL_FAILURE, which catches the failure and checks its text.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UISwitch.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// A card with a name label, a hidden label, a button and a switch; a second card with the same name.
struct Screen {
    // Declared first, so it is built before the views below and destroyed after these members have
    // let go of them.
    UIDriver driver{UIDriver::Measurer::Fixed};
    std::shared_ptr<UIWindow> window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    std::shared_ptr<UIView> card = UIView::create(CGRectMake(10, 10, 300, 100));
    std::shared_ptr<UIView> other = UIView::create(CGRectMake(10, 120, 300, 100));
    std::shared_ptr<UIButton> button = UIButton::buttonWithType(UIButtonTypeCustom);
    std::shared_ptr<UISwitch> toggle = UIView::create<UISwitch>(CGRectMake(200, 10, 0, 0));
    Screen() {
        auto name = UIView::create<UILabel>(CGRectMake(10, 10, 100, 20));
        name->setText("Ann");
        card->addSubview(name);
        auto hidden = UIView::create<UILabel>(CGRectMake(10, 40, 100, 20));
        hidden->setText("Secret");
        // Still in the tree, so a search that ignored visibility would find 'Secret'.
        hidden->setHidden(true);
        card->addSubview(hidden);
        button->setFrame(CGRectMake(120, 10, 60, 30));
        button->setTitle("Follow", UIControlStateNormal);
        button->setTitle("Following", UIControlStateSelected);
        button->setTag(7);
        card->addSubview(button);
        card->addSubview(toggle);
        auto twin = UIView::create<UILabel>(CGRectMake(10, 10, 100, 20));
        twin->setText("Ann");
        // Half transparent still counts as visible: a search of the whole window for 'Ann' meets
        // two labels.
        twin->setAlpha(0.5f);
        other->addSubview(twin);
        window->addSubview(card);
        window->addSubview(other);
        window->makeKeyAndVisible();
    }
};

// A view that draws its own text.
class DrawnCaption : public UIView {
public:
    std::string drawnText() const override { return "Drawn caption"; }
    const char* className() const override { return "DrawnCaption"; }
};

TEST(Driver, ViewsThatDrawTheirOwnTextAreFoundAndDescribedByIt) {
    Screen s;
    auto caption = UIView::create<DrawnCaption>(CGRectMake(10, 240, 200, 20));
    s.window->addSubview(caption);
    EXPECT_EQ(s.driver.findText("Drawn caption"), caption.get());
    EXPECT_NE(s.driver.describe().find("DrawnCaption (10, 240, 200, 20) 'Drawn caption'"), std::string::npos)
        << s.driver.describe();
    EXPECT_EQ(UIDriver::visibleText(*s.card), "") << "a plain view draws no text";
}

TEST(Driver, FindersWantExactlyOneVisibleMatch) {
    Screen s;
    auto& d = s.driver;
    EXPECT_EQ(d.findText("Follow"), s.button.get());
    EXPECT_EQ(d.findTag(7), s.button.get());
    EXPECT_EQ(d.findClass("UISwitch"), s.toggle.get());
    EXPECT_EQ(d.find<UISwitch>(), s.toggle.get());
    // With a root given, only that card is searched, so the 'Ann' of the first card no longer
    // makes the match ambiguous.
    EXPECT_EQ(d.findText("Ann", s.other.get()), s.other->subviews().front().get()) << "scoped";
    EXPECT_EQ(d.findAll([](const UIView& v) { return UIDriver::visibleText(v) == "Ann"; }).size(), 2u);
    s.button->setSelected(true);
    EXPECT_EQ(d.findText("Following"), s.button.get()) << "the title of the current state";

    // One failing lookup: a note for the reader, the call, and a part of the message it must
    // report.
    struct Miss {
        const char* what;
        std::function<UIView*(UIDriver&)> find;
        const char* message;
    };
    const Miss misses[] = {
        {"two matches", [](UIDriver& d) { return d.findText("Ann"); }, "text 'Ann'; found 2"},
        {"hidden views do not count", [](UIDriver& d) { return d.findText("Secret"); }, "found 0"},
        {"no such tag", [](UIDriver& d) { return d.findTag(99); }, "tag 99; found 0"},
    };
    for (const auto& m : misses) {
        // A non-null start value, so that the null check below proves the finder returned null.
        UIView* found = reinterpret_cast<UIView*>(1);
        EXPECT_NONFATAL_FAILURE(found = m.find(s.driver), m.message);
        EXPECT_EQ(found, nullptr) << m.what;
        // The lookup runs a second time because the macro takes one failure and looks for one
        // piece of text in it.
        EXPECT_NONFATAL_FAILURE(m.find(s.driver), "  UIView (10, 10, 300, 100)"); // the tree is printed
    }
}

TEST(Driver, DescribePrintsWindowsAndViews) {
    Screen s;
    s.card->removeFromSuperview();
    // The description compares whole, so the tree is cut to one card first. Each level indents by
    // two spaces, and alpha is printed for the label at 0.5 but not for the opaque views.
    EXPECT_EQ(s.driver.describe(), "UIWindow (0, 0, 320, 568) level 0 key\n"
                                   "  UIView (10, 120, 300, 100)\n"
                                   "    UILabel (10, 10, 100, 20) alpha 0.50 'Ann'\n");
}

TEST(Driver, TapOnAViewAndWaitFor) {
    Screen s;
    int taps = 0;
    s.button->addAction([&](UIControl&, UIEvent*) { ++taps; }, UIControlEventTouchUpInside);
    EXPECT_EQ(s.driver.tap(*s.button), s.button.get());
    EXPECT_EQ(taps, 1);
    // Covered by another view: no tap, a failure naming what was hit.
    auto cover = UIView::create(CGRectMake(0, 0, 320, 300));
    // Added last, so it lies on top. The button's centre is (10 + 120 + 30, 10 + 10 + 15) = (160,
    // 35) in the window, well inside the cover.
    s.window->addSubview(cover);
    UIView* hit = reinterpret_cast<UIView*>(1);
    EXPECT_NONFATAL_FAILURE(hit = s.driver.tap(*s.button), "hits <UIView; frame = {{0, 0}, {320, 300}}");
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(taps, 1);

    bool done = false;
    double start = s.driver.now();
    // Due 2.5 seconds after the start: the first wait gives up at 1, and the second, allowed 5
    // more, ends 1.5 seconds in.
    RunLoop::main()->performAfterDelay([&] { done = true; }, 2.5);
    EXPECT_FALSE(s.driver.waitFor([&] { return done; }, 1));
    EXPECT_DOUBLE_EQ(s.driver.now() - start, 1);
    EXPECT_TRUE(s.driver.waitFor([&] { return done; }, 5));
    EXPECT_DOUBLE_EQ(s.driver.now() - start, 2.5) << "stops as soon as it holds";
}

} // namespace
} // namespace pf
