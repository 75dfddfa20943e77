/*
 * Exercises a two-tab controller whose own bar covers the system tab bar's items and whose middle
 * button presents a recording road instead of selecting a tab. The fixture builds the controller
 * afresh as the window's root; the tests drive it with taps, code calls, notifications and memory
 * warnings, then read back selection, geometry and visible views. The controller and the custom
 * bar both hold a selected index, and the two must agree. Badge counts are stored on the signed-in
 * user first and reach the badge when a notification is posted or the bar is rebuilt. Taps and
 * presentations are settled before their results are read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/recording/ZRDraftViewController.h"
#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/KMTabBar.h"
#include "app/shell/KMTabBarController.h"
#include "app/shell/UITabBar+ZR.h"
#include "app/shell/ZRNavigationController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/av/core/AVAudioSession.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/CustomBadge.h"

using apptest::ShellScreenFixture;
using apptest::StandInRoadScreens;
using apptest::StandInScreen;

namespace {

// Puts the tab controller in the fixture's window in place of its navigation controller, and
// undoes that afterwards. The screen factory is shared by the whole process, so each test has to
// leave it cleared for the next.
class KMTabBarControllerTest : public ::testing::Test {
protected:
    KMTabBarControllerTest() {
        UITabBar_ZR::install();
        ZRRecordingScreenFactory::setShared(std::make_shared<StandInRoadScreens>());
        tabs = KMTabBarController::create();
        fx.window->setRootViewController(tabs);
        fx.settle();
    }
    ~KMTabBarControllerTest() override {
        fx.window->setRootViewController(fx.navigation);
        tabs.reset();
        ZRRecordingScreenFactory::setShared(nullptr);
    }

    // The bar's top on the screen.
    static constexpr pf::CGFloat kBarTop = 568 - 49;

    // Taps at y 544, about the middle of the 49-point bar, so only x decides which item is hit.
    // Settling afterwards means callers can read the selection or the presented road at once.
    void tapBar(pf::CGFloat x) {
        fx.driver.tap(pf::CGPointMake(x, kBarTop + 25));
        fx.settle();
    }
    // Null both when nothing is presented and when the presented controller is of another type, so
    // a non-null result proves that the road itself is up. The pointer doesn't own the road.
    ZRVideoPickerController* road() const {
        return dynamic_cast<ZRVideoPickerController*>(tabs->presentedViewController());
    }
    // The system bar's subviews that show, and how many custom bars it holds.
    std::vector<std::string> shownOnSystemBar() const {
        // Keeps the subviews' back-to-front order and leaves out hidden ones. A single "KMTabBar"
        // therefore means that the system's own items are hidden, not merely covered.
        std::vector<std::string> shown;
        for (const auto& view : tabs->tabBar()->subviews()) {
            if (!view->isHidden()) shown.push_back(view->className());
        }
        return shown;
    }
    // Only stores the counts; a test posts a notification or has the bar rebuilt to make the badge
    // follow. It needs a signed-in user, and its ASSERT leaves just this helper: the calling test
    // goes on with the old counts.
    void setCounts(std::uint32_t unread, std::uint32_t notices) {
        auto user = ZRCoreServices::currentUser();
        ASSERT_TRUE(user);
        user->setUnreadMessageCount(unread);
        user->setNoticeCount(notices);
    }

    // Declared before the tabs, so the window and services are ready when the constructor body
    // creates the controller and are destroyed after it.
    ShellScreenFixture fx;
    std::shared_ptr<KMTabBarController> tabs;
};

TEST_F(KMTabBarControllerTest, TheTabsComeFromTheScreenFactoryBehindTheCustomBar) {
    // The order of requests is checked too: home is asked for first and becomes index 0, mine
    // index 1.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"home", "mine"}));
    ASSERT_EQ(tabs->viewControllers().size(), 2u);
    const char* roots[] = {"KMHomeViewController", "KMMineViewController"};
    for (size_t i = 0; i < 2; ++i) {
        auto* navigation = dynamic_cast<ZRNavigationController*>(tabs->viewControllers()[i].get());
        ASSERT_TRUE(navigation) << i;
        EXPECT_STREQ(navigation->viewControllers().front()->className(), roots[i]);
    }
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_TRUE(tabs->isVisible());

    // The system bar shows only the custom bar, in front, over its own items.
    auto& bar = *tabs->customizedTabBar();
    EXPECT_EQ(shownOnSystemBar(), std::vector<std::string>{"KMTabBar"});
    EXPECT_EQ(tabs->tabBar()->subviews().back().get(), &bar);
    EXPECT_EQ(bar.tag(), 61166);
    EXPECT_EQ(bar.frame(), pf::CGRectMake(0, 0, 320, 49));
    // The sides share what the middle leaves: 320 - 70 = 250, so 125 each. The centres below
    // follow in whole points: 125 / 2 gives 62 for the left, 125 + 70 + 62 = 257 for the right and
    // 125 + 35 = 160 for the middle.
    EXPECT_EQ(bar.otherItemWidth(), 125u);
    EXPECT_EQ(bar.itemView(0)->center(), pf::CGPointMake(62, 25));
    EXPECT_EQ(bar.itemView(1)->center(), pf::CGPointMake(257, 25));
    EXPECT_EQ(bar.itemView(2)->center(), pf::CGPointMake(160, 25));
    // The three pictures, the selection line over them, the badge on top; the line's centre starts at y 48.
    ASSERT_EQ(bar.subviews().size(), 5u);
    EXPECT_EQ(bar.subviews()[3].get(), bar.selectionLineView());
    EXPECT_EQ(bar.subviews()[4], tabs->badge());
    // The line is 60 wide and centred on the first item: 62 - 30 = 32. Its top at 47 and height of
    // 2 give the centre at y 48.
    EXPECT_EQ(bar.selectionLineView()->frame(), pf::CGRectMake(32, 47, 60, 2));
    ASSERT_TRUE(tabs->badge());
    EXPECT_EQ(tabs->badge()->frame().origin, pf::CGPointMake(275, 4));
    EXPECT_TRUE(tabs->badge()->isHidden());
    EXPECT_FALSE(tabs->badge()->isUserInteractionEnabled());

    // Item buttons the system bar makes again stay beneath the custom bar.
    tabs->refreshTabBarItems();
    EXPECT_EQ(tabs->tabBar()->subviews().back().get(), &bar);

    // Portrait only, the app's status bar.
    EXPECT_FALSE(tabs->shouldAutorotate());
    EXPECT_TRUE(tabs->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortrait));
    EXPECT_FALSE(tabs->shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientationPortraitUpsideDown));
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), unsigned(pf::UIInterfaceOrientationMaskPortrait));
    EXPECT_EQ(tabs->preferredInterfaceOrientationForPresentation(), pf::UIInterfaceOrientationPortrait);
    EXPECT_EQ(tabs->preferredStatusBarStyle(), pf::UIStatusBarStyle(1));
    EXPECT_FALSE(tabs->prefersStatusBarHidden());
}

TEST_F(KMTabBarControllerTest, TapsSelectTheSidesAndTheMiddleOpensTheRoad) {
    struct Case {
        pf::CGFloat x;
        unsigned long selected; // afterwards
        bool road;
    };
    // The rows run in order on one bar, so each starts from the selection the row before left. The
    // x values probe both edges of the middle button: 124 is still home, 125 and 195 open the
    // road, 196 is mine. The second 196 taps the tab already selected, which must change nothing.
    const Case cases[] = {
        {124, 0, false}, // home while home is selected: nothing
        {125, 0, true},  {195, 0, true},  {196, 1, false}, {196, 1, false},
        {124, 0, false}, {300, 1, false}, {0, 0, false},
    };
    auto& bar = *tabs->customizedTabBar();
    int roads = 0;
    bool changed = false; // the line's centre is at y 48 until the first change, then at y 47
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        tapBar(c.x);
        EXPECT_EQ(tabs->selectedIndex(), c.selected);
        EXPECT_EQ(bar.selectedIndex(), c.selected);
        EXPECT_EQ(bar.itemView(0)->isHighlighted(), c.selected == 0);
        EXPECT_EQ(bar.itemView(1)->isHighlighted(), c.selected == 1);
        EXPECT_FALSE(bar.itemView(2)->isHighlighted());
        // Stays true once set. The first three rows keep home selected and expect y 48; the first
        // tap at 196 sets it, and the later return to home at 124 then expects y 47, not 48.
        changed = changed || c.selected != 0;
        EXPECT_EQ(bar.selectionLineView()->center(), pf::CGPointMake(c.selected == 0 ? 62 : 257, changed ? 47 : 48));
        EXPECT_EQ(shownOnSystemBar(), std::vector<std::string>{"KMTabBar"});
        EXPECT_EQ(road() != nullptr, c.road);
        if (road()) {
            ++roads;
            // The road has to be gone before the next row, or it would cover the bar and that tap
            // would not reach it.
            road()->cancel();
            fx.settle();
        }
    }
    EXPECT_EQ(roads, 2);

    // A selection made in code (the own centre's navigation) moves the custom bar too.
    tabs->setSelectedIndex(1);
    fx.settle();
    EXPECT_EQ(bar.selectedIndex(), 1u);
    EXPECT_EQ(bar.selectionLineView()->center(), pf::CGPointMake(257, 47));
    bar.setSelectedIndex(2); // not a side: ignored
    EXPECT_EQ(bar.selectedIndex(), 1u);
}

TEST_F(KMTabBarControllerTest, TheShootButtonPresentsTheRoadAndItsResultGoesToThePublishScreenInsideIt) {
    // Starts from a category other than the one expected at the end, so the last check passes only
    // if coming back to the tab bar really sets it.
    pf::AVAudioSession::sharedInstance().setCategory(pf::AVAudioSessionCategoryRecord);
    tapBar(160);
    auto* presented = road();
    ASSERT_TRUE(presented);
    // Held weakly too: a road made again could take the old one's address.
    std::weak_ptr<pf::Object> shownRoad = presented->self();
    EXPECT_EQ(presented->finishText(), "Next");
    EXPECT_STREQ(presented->viewControllers().front()->className(), "ZRVideoCameraViewController");
    EXPECT_FALSE(tabs->isVisible());

    // Finishing pushes the publish screen onto the road's own stack instead of dismissing the
    // road, hence the two controllers expected below.
    presented->finishWithInfo(pf::Dictionary::create({{"url", pf::String::create("/camera/tmp/mixed.mp4")}}));
    fx.settle();
    ASSERT_EQ(road(), shownRoad.lock().get()); // the road stays up
    ASSERT_EQ(presented->viewControllers().size(), 2u);
    EXPECT_STREQ(presented->topViewController()->className(), "ZRActivityInputViewController");

    // Back on the tab bar: shown, the status bar shown, the solo ambient sound.
    pf::UIApplication::sharedApplication().setStatusBarHidden(true);
    tabs->dismissViewControllerAnimated(true);
    fx.settle();
    EXPECT_FALSE(road());
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_FALSE(pf::UIApplication::sharedApplication().isStatusBarHidden());
    EXPECT_EQ(pf::AVAudioSession::sharedInstance().category(), pf::AVAudioSessionCategorySoloAmbient);
}

TEST_F(KMTabBarControllerTest, TheBadgeShowsUnreadMessagesOrEmptyForNotices) {
    struct Case {
        std::uint32_t unread, notices;
        const char* notification;
        bool shown;
        std::string text;
    };
    // Unread messages win over notices: 99 with 2 notices shows "99", while 0 with 3 shows an
    // empty badge. Numbers above 99 become "99+", so 99 and 100 test the limit. The notification's
    // name doesn't choose the count: "noticeCount" with 1 unread message still shows "1".
    const Case cases[] = {
        {0, 3, "noticeCount", true, ""},        {100, 0, "kUnreadMsgCountNotification", true, "99+"},
        {0, 0, "kHostUserDidSetup", false, ""}, {99, 2, "kUnreadMsgCountNotification", true, "99"},
        {1, 0, "noticeCount", true, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.unread) + " unread, " + std::to_string(c.notices) + " notices");
        setCounts(c.unread, c.notices);
        pf::NotificationCenter::defaultCenter().postNotification(c.notification, pf::String::create("any object"));
        auto& badge = *tabs->badge();
        EXPECT_EQ(!badge.isHidden(), c.shown);
        EXPECT_EQ(badge.badgeText(), c.text);
        EXPECT_EQ(badge.frame().origin, pf::CGPointMake(275, 4));
        // An empty badge is a fixed 15 by 15, also when hidden. With text only the height is
        // fixed; the width is left unchecked. The origin stays at (275, 4) in both forms.
        if (c.text.empty()) {
            EXPECT_EQ(badge.frame().size, pf::CGSizeMake(15, 15));
        } else {
            EXPECT_EQ(badge.frame().size.height, 20);
        }
    }
    // With nobody signed in the counts are 0.
    setCounts(5, 5);
    fx.signOut();
    pf::NotificationCenter::defaultCenter().postNotification("kUnreadMsgCountNotification");
    EXPECT_TRUE(tabs->badge()->isHidden());
}

TEST_F(KMTabBarControllerTest, AfterAMemoryWarningWhileHiddenOneCustomBarShowsOverHiddenItems) {
    // Selecting the second tab first lets the checks below tell a restored selection from the
    // default index 0.
    tapBar(196); // mine
    setCounts(4, 0);
    // The road covers the tabs, which makes them invisible; only then does the memory warning drop
    // their views. The end of the test shows the other case.
    tapBar(160);
    ASSERT_TRUE(road());
    EXPECT_FALSE(tabs->isVisible());
    pf::UIApplication::sharedApplication().receiveMemoryWarning();
    EXPECT_FALSE(tabs->isViewLoaded());
    EXPECT_FALSE(tabs->customizedTabBar());
    pf::NotificationCenter::defaultCenter().postNotification("kUnreadMsgCountNotification"); // no badge to update

    road()->cancel();
    fx.settle();
    ASSERT_TRUE(tabs->isViewLoaded());
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(shownOnSystemBar(), std::vector<std::string>{"KMTabBar"});
    int customBars = 0;
    // Counts hidden views as well, because the list of shown views above would miss an old custom
    // bar left behind hidden.
    for (const auto& view : tabs->tabBar()->subviews()) {
        customBars += dynamic_cast<KMTabBar*>(view.get()) != nullptr;
    }
    EXPECT_EQ(customBars, 1);
    // The new bar shows the tab that stayed selected, and the counts that came meanwhile.
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->customizedTabBar()->selectedIndex(), 1u);
    EXPECT_FALSE(tabs->badge()->isHidden());
    EXPECT_EQ(tabs->badge()->badgeText(), "4");
    EXPECT_TRUE(fx.driver.findText("KMMineViewController")); // the tab's screen is back too

    // While it shows, a memory warning keeps everything.
    auto* bar = tabs->customizedTabBar().get();
    pf::UIApplication::sharedApplication().receiveMemoryWarning();
    fx.settle();
    EXPECT_EQ(tabs->customizedTabBar().get(), bar);
    EXPECT_EQ(shownOnSystemBar(), std::vector<std::string>{"KMTabBar"});
}

TEST_F(KMTabBarControllerTest, Goldens) {
    // With both counts set the unread one is shown, so the picture has a badge reading "3". The
    // notification has to come before the picture is taken, as setting the counts alone doesn't
    // update the badge.
    setCounts(3, 1);
    pf::NotificationCenter::defaultCenter().postNotification("kUnreadMsgCountNotification");
    fx.expectGoldens("TabBarWithBadge");
}

TEST_F(KMTabBarControllerTest, TheDraftsScreenPushedOnATabHidesTheBar) {
    tapBar(196);
    auto* mine = dynamic_cast<pf::UINavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(mine);
    // The push goes to the selected tab's own navigation controller, yet it is the tab
    // controller's bar that hides. Both the push and the pop are animated, so each is settled
    // before the bar is checked.
    mine->pushViewController(ZRDraftViewController::create(), true);
    fx.settle();
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    mine->popViewControllerAnimated(true);
    fx.settle();
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_EQ(shownOnSystemBar(), std::vector<std::string>{"KMTabBar"});
}

// A bar made while the screen has no size lays itself out at 0 and answers touches without failing.
TEST(KMTabBar, ZeroScreenBounds) {
    ShellScreenFixture fx;
    const auto bounds = gScreenBounds;
    gScreenBounds = pf::CGRectZero;
    auto bar = pf::UIView::create<KMTabBar>(pf::CGRectZero);
    // The global is put back before the first assertion, since a failed ASSERT returns at once and
    // would leave the zero size behind.
    gScreenBounds = bounds;
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->otherItemWidth(), 0u);
    EXPECT_EQ(bar->selectionLineView()->frame(), pf::CGRectMake(0, 47, 60, 2));
    bar->setSelectedIndex(1);
    EXPECT_EQ(bar->selectedIndex(), 1u);
    // The item width stays at the 0 measured when the bar was made, even though the screen bounds
    // are back: 0 + 70 + 0 = 70, against 125 + 70 + 62 = 257 on a screen 320 wide.
    EXPECT_EQ(bar->selectionLineView()->center(), pf::CGPointMake(70, 47));
}

} // namespace
