// The share sheet: its buttons, the order in which it tells its delegate, one sheet at a time, and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "feed/lists/share/ZRSocialShareMenu.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"

namespace {

using apptest::ShellScreenFixture;
using apptest::StandInScreen;

// Records each call as a line, and where the sheet was and whether its window showed at that moment.
class RecordingMenuDelegate : public ZRSocialShareMenuDelegate {
public:
    // The index goes into the text of the line, so one vector comparison checks which target was
    // chosen as well as the order of the calls.
    void socialShareMenuDidSelectIndex(ZRSocialShareMenu& menu, unsigned index) override {
        record(menu, "index " + std::to_string(index));
    }
    void socialShareMenuDidClickAccessoryButton(ZRSocialShareMenu& menu) override { record(menu, "accessory"); }
    void socialShareMenuDidDismiss(ZRSocialShareMenu& menu) override { record(menu, "dismiss"); }

    // Grows in step with times and hidden: record() adds one entry to each, so index i means the
    // same call in all three.
    std::vector<std::string> calls;
    // The virtual time of each call, and whether the window showed at that moment.
    std::function<double()> clock;
    std::vector<double> times;
    std::vector<bool> hidden;

private:
    // Reads the window's state inside the callback. Read after the test has settled, a sheet that
    // has left would show as hidden for every call, and the accessory, told while the sheet is
    // still up, could not be told apart.
    void record(ZRSocialShareMenu& menu, std::string call) {
        calls.push_back(std::move(call));
        // An empty std::function throws when called. Tests that don't set a clock get 0 for each
        // time instead.
        times.push_back(clock ? clock() : 0);
        hidden.push_back(menu.isHidden());
    }
};

class ShareMenuTest : public ::testing::Test {
protected:
    ShareMenuTest() { fx.show(StandInScreen::make("KMHomeViewController")); }
    ~ShareMenuTest() override {
        // A sheet a test left up goes with the test.
        if (auto menu = ZRSocialShareMenu::currentMenu()) {
            // The current sheet is reached through a static call, and displayWithDelegate hands
            // back a sheet that is still up, so one left here would turn up in the next test. This
            // body runs before fx and delegate are destroyed, so the driver can still play the
            // slide to its end.
            menu->dismissWithCompletionHandler(nullptr);
            fx.settle();
        }
    }

    // Passes whatever the delegate member holds at the moment of the call, so a test that wants a
    // fresh recorder must replace the member first. Settling lets the sheet come to rest, so
    // frames and tap points read afterwards are final.
    std::shared_ptr<ZRSocialShareMenu> display(bool forOtherUser = true) {
        auto menu = ZRSocialShareMenu::displayWithDelegate(delegate, forOtherUser);
        fx.settle();
        return menu;
    }
    // Answers a point in window coordinates. It is a plain value and stays put when the view later
    // moves with the sheet.
    static pf::CGPoint centreOf(const pf::UIView& view) {
        const pf::CGRect r = view.convertRectToView(view.bounds(), nullptr);
        return pf::CGPointMake(pf::CGRectGetMidX(r), pf::CGRectGetMidY(r));
    }
    std::vector<std::shared_ptr<ZRSocialShareMenu>> menuWindows() const {
        std::vector<std::shared_ptr<ZRSocialShareMenu>> found;
        for (const auto& window : pf::UIApplication::sharedApplication().windows()) {
            // The cast gives null for windows of other types, such as the one behind the sheet, so
            // only share sheets are counted.
            if (auto menu = std::dynamic_pointer_cast<ZRSocialShareMenu>(window)) {
                found.push_back(menu);
            }
        }
        return found;
    }

    ShellScreenFixture fx;
    std::shared_ptr<RecordingMenuDelegate> delegate = std::make_shared<RecordingMenuDelegate>();
};

TEST_F(ShareMenuTest, FiveTargetsSitInTwoRowsCentredOnTheThirdsOfA320PointScreen) {
    // The frames below are worked out for this width, so another screen size stops the test here
    // and not in a run of confusing mismatches.
    ASSERT_EQ(gScreenBounds.size.width, 320);
    auto menu = display();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->isHidden());
    EXPECT_EQ(menu->windowLevel(), pf::UIWindowLevelStatusBar);
    // The 360 point sheet ends at the bottom of a 568 point screen: 568 - 360 puts its top at 208.
    EXPECT_EQ(menu->layoutView()->frame(), pf::CGRectMake(0, 568 - 360, 320, 360));
    EXPECT_FLOAT_EQ(menu->backgroundView()->alpha(), 1);

    struct Expected {
        pf::CGFloat x, y;
        const char* title;
    };
    // A column's x is its centre less half the 80 point button, with the fraction dropped: 53.33 -
    // 40 gives 13, 160 - 40 gives 120, 266.67 - 40 gives 226. The rows start 100 apart, which
    // leaves 20 points between them.
    const Expected expected[] = {{13, 50, "WEIXIN_TIMELINE"},
                                 {120, 50, "WEIXIN_SESSION"},
                                 {226, 50, "SINA_WEIBO"},
                                 {13, 150, "QZONE"},
                                 {120, 150, "QQ"}};
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* button = menu->shareButtonAtIndex(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->frame(), pf::CGRectMake(expected[i].x, expected[i].y, 80, 80));
        // Centred on the third it stands in, within the point dropped by the whole-point x.
        const pf::CGFloat third = 320.0f / 6 + 320.0f / 3 * pf::CGFloat(i % 3);
        // For i = 2 the middle is 226 + 40 = 266 against 266.67, off by 0.67. Targets 3 and 4 fall
        // back to the first two columns through i % 3.
        EXPECT_NEAR(pf::CGRectGetMidX(button->frame()), third, 1);
        EXPECT_EQ(button->tag(), long(i));
        EXPECT_EQ(button->currentTitle(), pf::localizedString(expected[i].title));
    }
    // One past the last target answers null and not a neighbouring button.
    EXPECT_EQ(menu->shareButtonAtIndex(5), nullptr);
    EXPECT_EQ(menu->accessoryButton()->frame(), pf::CGRectMake(20, 260, 280, 40));
    // Starts at 320 within the sheet and is 40 high, so it ends exactly at the sheet's lower edge
    // of 360.
    EXPECT_EQ(menu->cancelButton()->frame(), pf::CGRectMake(0, 320, 320, 40));
    EXPECT_EQ(menu->cancelButton()->currentTitle(), pf::localizedString("CANCEL"));
}

TEST_F(ShareMenuTest, TheAccessoryReportsAnotherUsersVideoAndDeletesOnesOwn) {
    struct Case {
        bool forOtherUser;
        const char* word;
        const char* image;
    };
    for (const Case& c : {Case{true, "REPORT", "buttons/list_icon_share_jubao.png"},
                          Case{false, "DELETE", "buttons/list_icon_share_shanchu.png"}}) {
        SCOPED_TRACE(c.word);
        // Made without being displayed, which shows the state before the slide in: window hidden,
        // sheet just below the screen at y 568, background fully clear.
        auto menu = ZRSocialShareMenu::initForOtherUser(c.forOtherUser);
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isHidden());
        EXPECT_EQ(menu->layoutView()->frame(), pf::CGRectMake(0, 568, 320, 360));
        EXPECT_FLOAT_EQ(menu->backgroundView()->alpha(), 0);
        // The title starts with U+3000, the ideographic space, ahead of the localized word.
        EXPECT_EQ(menu->accessoryButton()->currentTitle(), "\u3000" + pf::localizedString(c.word));
        EXPECT_EQ(menu->accessoryButton()->imageForState(pf::UIControlStateNormal), pf::UIImage::imageNamed(c.image));
    }
}

// Each way out: what the delegate hears, and when.
TEST_F(ShareMenuTest, TheDelegateHearsTheChoiceThenTheDismissalOnceTheSheetHasLeft) {
    struct Case {
        const char* name;
        std::function<void(pf::UIDriver&, ZRSocialShareMenu&)> act;
        // What the record holds right after the tap, before any virtual time is advanced.
        std::vector<std::string> atOnce;
        // The whole record once settled, so it repeats what atOnce already held: the accessory
        // case lists its own line again before the dismissal.
        std::vector<std::string> atEnd;
    };
    // The two bare points depend on the sheet's top at 208. (160, 100) lies above it, while (300,
    // 218) lies 10 points inside it and still above the first row of buttons, which starts 50
    // points down.
    const std::vector<Case> cases = {
        {"share target 2",
         [](pf::UIDriver& driver, ZRSocialShareMenu& menu) { driver.tap(*menu.shareButtonAtIndex(2)); },
         {},
         {"index 2", "dismiss"}},
        {"share target 4",
         [](pf::UIDriver& driver, ZRSocialShareMenu& menu) { driver.tap(*menu.shareButtonAtIndex(4)); },
         {},
         {"index 4", "dismiss"}},
        {"accessory",
         [](pf::UIDriver& driver, ZRSocialShareMenu& menu) { driver.tap(*menu.accessoryButton()); },
         {"accessory"},
         {"accessory", "dismiss"}},
        {"cancel",
         [](pf::UIDriver& driver, ZRSocialShareMenu& menu) { driver.tap(*menu.cancelButton()); },
         {},
         {"dismiss"}},
        {"outside the sheet",
         [](pf::UIDriver& driver, ZRSocialShareMenu&) { driver.tap(pf::CGPointMake(160, 100)); },
         {},
         {"dismiss"}},
        {"the sheet's empty area",
         [](pf::UIDriver& driver, ZRSocialShareMenu&) { driver.tap(pf::CGPointMake(300, 568 - 360 + 10)); },
         {},
         {"dismiss"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty record. This must come before display(), which passes the
        // member on.
        delegate = std::make_shared<RecordingMenuDelegate>();
        delegate->clock = [this] { return fx.driver.now(); };
        auto menu = display();
        ASSERT_NE(menu, nullptr);
        // Taken after the sheet has come to rest, so the slide in does not count towards the 0.25
        // s measured below.
        const double start = fx.driver.now();
        c.act(fx.driver, *menu);
        EXPECT_EQ(delegate->calls, c.atOnce);
        EXPECT_TRUE(menu->isDismissing());
        // Half-way out nothing more is told.
        fx.driver.advance(0.2);
        EXPECT_EQ(delegate->calls, c.atOnce);
        // 0.2 s is short of the 0.25 s slide, so the window must still be showing.
        EXPECT_FALSE(menu->isHidden());
        fx.settle();
        EXPECT_EQ(delegate->calls, c.atEnd);
        // Told once the 0.25 s slide has ended and the window is gone, but for the accessory, told at the tap.
        for (std::size_t i = 0; i < delegate->calls.size(); ++i) {
            SCOPED_TRACE(delegate->calls[i]);
            const bool before = delegate->calls[i] == "accessory";
            if (before) {
                EXPECT_DOUBLE_EQ(delegate->times[i], start);
            } else {
                // Only a lower bound: the small allowance takes up rounding in the summed time
                // steps, and being told somewhat later still passes.
                EXPECT_GE(delegate->times[i], start + 0.25 - 1e-6);
            }
            // Choices and dismissals must find the window hidden, the accessory must find it
            // showing.
            EXPECT_EQ(delegate->hidden[i], !before);
        }
        EXPECT_TRUE(menu->isHidden());
        // The next round relies on this: with a sheet still current, display() would return it
        // with the previous recorder.
        EXPECT_EQ(ZRSocialShareMenu::currentMenu(), nullptr);
    }
}

TEST_F(ShareMenuTest, ATapWhileTheSheetLeavesDoesNothing) {
    auto menu = display();
    ASSERT_NE(menu, nullptr);
    // Worked out before the first tap, because the buttons start moving with the sheet as soon as
    // it is dismissed.
    const pf::CGPoint second = centreOf(*menu->shareButtonAtIndex(1));
    const pf::CGPoint accessory = centreOf(*menu->accessoryButton());
    fx.driver.tap(*menu->shareButtonAtIndex(0));
    fx.driver.advance(0.05);
    // The sheet has hardly moved: the same places again, the buttons pressed in code, a touch outside.
    fx.driver.tap(second);
    fx.driver.tap(accessory);
    fx.driver.tap(pf::CGPointMake(160, 100));
    // These three calls skip touch delivery, so they reach the sheet even if its window took no
    // touches while leaving. The handlers themselves have to ignore them.
    menu->buttonPressed(*menu->shareButtonAtIndex(3));
    menu->onDelete();
    menu->dismiss();
    fx.settle();
    // One choice and one dismissal: the later taps and calls add neither a second index nor
    // another ending.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"index 0", "dismiss"}));
}

TEST_F(ShareMenuTest, OneSheetAtATimeKeepingItsDelegateAndMode) {
    auto first = display(true);
    ASSERT_NE(first, nullptr);
    auto other = std::make_shared<RecordingMenuDelegate>();
    // Both arguments differ from those of the first call, so a sheet that took over either one
    // would show up in the checks below.
    auto again = ZRSocialShareMenu::displayWithDelegate(other, false);
    fx.settle();
    EXPECT_EQ(again, first);
    // The same pointer coming back does not rule out an extra window, so the application's windows
    // are counted too.
    EXPECT_EQ(menuWindows().size(), 1u);
    EXPECT_TRUE(first->isForOtherUser());
    EXPECT_EQ(first->delegate(), delegate);
    EXPECT_EQ(first->layoutView()->frame().origin.y, 568 - 360);

    fx.driver.tap(*first->cancelButton());
    fx.settle();
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"dismiss"});
    EXPECT_TRUE(other->calls.empty());
    EXPECT_EQ(ZRSocialShareMenu::currentMenu(), nullptr);

    // Once gone, the next call makes a new sheet with the new delegate and mode.
    auto next = ZRSocialShareMenu::displayWithDelegate(other, false);
    fx.settle();
    ASSERT_NE(next, nullptr);
    // The test still holds the first sheet, so its address cannot have been reused and the
    // comparison is sound. The new sheet stays up until the fixture's destructor dismisses it.
    EXPECT_NE(next, first);
    EXPECT_FALSE(next->isForOtherUser());
    EXPECT_EQ(next->delegate(), other);
}

TEST_F(ShareMenuTest, AGoneDelegateIsToldNothing) {
    auto menu = display();
    ASSERT_NE(menu, nullptr);
    // The fixture gives up its reference while the sheet is still up.
    delegate.reset();
    // The accessory has two moments for telling the delegate, at the tap and after the slide, so
    // one tap covers both. The sheet must still leave as usual.
    fx.driver.tap(*menu->accessoryButton());
    fx.settle();
    EXPECT_TRUE(menu->isHidden());
    EXPECT_EQ(ZRSocialShareMenu::currentMenu(), nullptr);
}

TEST_F(ShareMenuTest, TheSheetForAnotherUsersVideo) {
    auto menu = display(true);
    ASSERT_NE(menu, nullptr);
    // Compares the described screen as text and, next, the rendering at scale 2. display() has
    // already settled, so neither catches the sheet in motion.
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "share_menu_other_user", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "share_menu_other_user@2", pf::Renderer::render(2));
    fx.driver.screenshot("share_menu_other_user", 2);
}

} // namespace
