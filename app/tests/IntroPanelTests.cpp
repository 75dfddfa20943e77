#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/signin/KMHomePageGuidePanel.h"
#include "app/signin/ZRAppIntroPanel.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIPageControl.h"
#include "platform/ui/kit/UIScrollView.h"

using apptest::ShellScreenFixture;

namespace {

constexpr pf::CGFloat kPageWidth = 340;

class IntroPanelTest : public ::testing::Test {
protected:
    ~IntroPanelTest() override {
        ZRAppIntroPanel::purge();
        KMHomePageGuidePanel::purge();
        fx.driver.drain();
    }
    // A finger swipes the pictures one page to the left.
    void swipeToNextPage(ZRAppIntroPanel& panel) {
        fx.driver.drag(*panel.scrollView()).to(-120, 0).release(pf::CGPointMake(-800, 0));
        fx.settle(1);
    }
    // The stored page as a new launch reads it: the defaults written out, then read again from disk.
    static long long storedPageAfterRelaunch() {
        pf::UserDefaults::resetStandard();
        return pf::UserDefaults::standard()->integerForKey(ZRAppIntroPanel::kDisplayedPageKey);
    }

    ShellScreenFixture fx;
};

TEST_F(IntroPanelTest, FirstLaunchOpensOnTheFirstPictureAndAQuitResumesWhereTheUserStopped) {
    ZRAppIntroPanel::displayIfNeeded();
    auto panel = ZRAppIntroPanel::sharedPanel();
    ASSERT_TRUE(panel);
    fx.driver.drain();
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->windowLevel(), pf::UIWindowLevelStatusBar + 1);
    EXPECT_EQ(panel->frame(), gScreenBounds);
    EXPECT_EQ(panel->scrollView()->frame(), pf::CGRectMake(-10, 0, 340, 568));
    EXPECT_EQ(panel->scrollView()->contentSize(), pf::CGSizeMake(kPageWidth * 4, 568));
    EXPECT_EQ(panel->scrollView()->contentOffset(), pf::CGPointMake(0, 0));
    EXPECT_EQ(panel->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(panel->pageControl()->currentPage(), 0);
    EXPECT_EQ(panel->enterButton()->frame(), pf::CGRectMake(100 + kPageWidth * 3, 362, 140, 50));

    swipeToNextPage(*panel);
    swipeToNextPage(*panel);
    EXPECT_EQ(panel->currentPage(), 2);
    EXPECT_EQ(panel->pageControl()->currentPage(), 2);
    EXPECT_EQ(panel->scrollView()->contentOffset().x, 2 * kPageWidth);

    // The quit writes the defaults out; the next launch opens the intro on the third picture.
    pf::UserDefaults::standard()->synchronize();
    ZRAppIntroPanel::purge();
    EXPECT_EQ(storedPageAfterRelaunch(), 2);
    ZRAppIntroPanel::displayIfNeeded();
    panel = ZRAppIntroPanel::sharedPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentPage(), 2);
    EXPECT_EQ(panel->pageControl()->currentPage(), 2);
    EXPECT_EQ(panel->scrollView()->contentOffset().x, 2 * kPageWidth);
}

TEST_F(IntroPanelTest, EnteringFromTheFourthPictureClosesTheIntroForGood) {
    pf::UserDefaults::standard()->setInteger(3, ZRAppIntroPanel::kDisplayedPageKey);
    ZRAppIntroPanel::displayIfNeeded();
    auto panel = ZRAppIntroPanel::sharedPanel();
    ASSERT_TRUE(panel);
    fx.driver.drain();
    // The enter area on the fourth picture, as the user sees it.
    EXPECT_EQ(fx.driver.tap(pf::CGPointMake(160, 387)), panel->enterButton());
    EXPECT_FALSE(panel->isHidden()) << "fading out";
    fx.settle(1);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(ZRAppIntroPanel::sharedPanel());
    // Written out at once: a relaunch never shows it again.
    EXPECT_EQ(storedPageAfterRelaunch(), ZRAppIntroPanel::kEnteredPage);
    ZRAppIntroPanel::displayIfNeeded();
    EXPECT_FALSE(ZRAppIntroPanel::sharedPanel());
}

TEST_F(IntroPanelTest, ARootChangeRemovesTheIntroAtOnceAndKeepsTheStoredPage) {
    ZRAppIntroPanel::displayIfNeeded();
    auto panel = ZRAppIntroPanel::sharedPanel();
    ASSERT_TRUE(panel);
    swipeToNextPage(*panel);
    ASSERT_EQ(pf::UserDefaults::standard()->integerForKey(ZRAppIntroPanel::kDisplayedPageKey), 1);
    ZRAppIntroPanel::purge();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(ZRAppIntroPanel::sharedPanel());
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey(ZRAppIntroPanel::kDisplayedPageKey), 1);
    // Shown again, the held panel is made once.
    ZRAppIntroPanel::displayIfNeeded();
    auto again = ZRAppIntroPanel::sharedPanel();
    ZRAppIntroPanel::displayIfNeeded();
    EXPECT_EQ(ZRAppIntroPanel::sharedPanel(), again);
    EXPECT_EQ(again->currentPage(), 1);
}

TEST_F(IntroPanelTest, StoredPagesOutsideTheIntroShowNothingAndOddValuesNeverCrash) {
    struct Case {
        pf::Id stored;
        bool shown;
        int page;
    };
    const Case cases[] = {
        {nullptr, true, 0},
        {pf::String::create("2"), true, 2},
        {pf::String::create("abc"), true, 0},
        {pf::String::create(""), true, 0},
        {pf::Number::numberWithLongLong(3), true, 3},
        {pf::Number::numberWithLongLong(4), false, 0},
        {pf::Number::numberWithLongLong(7), false, 0},
        {pf::Number::numberWithLongLong(-1), false, 0},
        {pf::Number::numberWithLongLong(-4000000000LL), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored->description() : std::string("absent"));
        pf::UserDefaults::standard()->setObject(c.stored, ZRAppIntroPanel::kDisplayedPageKey);
        ZRAppIntroPanel::displayIfNeeded();
        auto panel = ZRAppIntroPanel::sharedPanel();
        EXPECT_EQ(panel != nullptr, c.shown);
        if (panel) {
            EXPECT_EQ(panel->currentPage(), c.page);
            EXPECT_EQ(panel->scrollView()->contentOffset().x, c.page * kPageWidth);
        }
        ZRAppIntroPanel::purge();
    }
}

TEST_F(IntroPanelTest, GoldenFirstPicture) {
    ZRAppIntroPanel::displayIfNeeded();
    fx.settle(1);
    fx.expectGoldens("IntroPanelFirstPage");
}

TEST_F(IntroPanelTest, HomeGuideShowsOnEveryDisplayUntilTappedOnce) {
    KMHomePageGuidePanel::displayIfNeeded();
    auto guide = KMHomePageGuidePanel::sharedPanel();
    ASSERT_TRUE(guide);
    fx.settle(1);
    EXPECT_FALSE(guide->isHidden());
    EXPECT_EQ(guide->alpha(), 1);
    EXPECT_EQ(guide->windowLevel(), pf::UIWindowLevelStatusBar);
    EXPECT_EQ(guide->topView()->frame().origin, pf::CGPointMake(0, 0));
    EXPECT_EQ(pf::CGRectGetMaxY(guide->bottomView()->frame()), 568);
    EXPECT_GT(guide->topView()->frame().size.height, 0);

    // A root change drops it; the next tab bar display shows it again.
    KMHomePageGuidePanel::purge();
    EXPECT_TRUE(guide->isHidden());
    KMHomePageGuidePanel::displayIfNeeded();
    guide = KMHomePageGuidePanel::sharedPanel();
    ASSERT_TRUE(guide);
    fx.settle(1);

    fx.driver.tap(pf::CGPointMake(160, 300));
    fx.settle(1);
    EXPECT_TRUE(guide->isHidden());
    EXPECT_FALSE(KMHomePageGuidePanel::sharedPanel());
    pf::UserDefaults::resetStandard();
    EXPECT_TRUE(pf::UserDefaults::standard()->boolForKey(KMHomePageGuidePanel::kDisplayedKey));
    KMHomePageGuidePanel::displayIfNeeded();
    EXPECT_FALSE(KMHomePageGuidePanel::sharedPanel());
}

} // namespace
