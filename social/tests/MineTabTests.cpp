// The mine tab: its badges, its panel of five buttons and what each opens, the own row, and the pop-in at every
// appearance, on the app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatTables.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "social/mine/KMMineCell.h"
#include "social/mine/KMMineViewController.h"
#include "widgets/controls/CustomBadge.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// The directory hangs off KM_SOURCE_DIR, which the build defines, so the golden files are found
// whatever the working directory is. The std::string around it makes the + a concatenation.
std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// Hands back an owning pointer, so a test can go on asking the tab about its views while other
// screens are pushed over it. The settle lets the first pop-in run out, which leaves the views at
// rest for the checks.
std::shared_ptr<KMMineViewController> showMine(ShellScreenFixture& fx) {
    auto mine = pf::UIViewController::create<KMMineViewController>();
    fx.show(mine);
    fx.settle();
    return mine;
}

// Posts a bare name with no payload, which is enough for notifications whose observers read the
// user's count themselves. The unread message count travels as a number and is posted directly
// instead.
void post(const char* name) {
    pf::NotificationCenter::defaultCenter().postNotification(name);
}

// The scale factors are compared within 0.0001, as 1.2 has no exact float form, while the shear
// terms must be exactly 0. The translation is not looked at.
bool isScale(const pf::CGAffineTransform& t, float scale) {
    return std::abs(t.a - scale) < 1e-4f && std::abs(t.d - scale) < 1e-4f && t.b == 0 && t.c == 0;
}

// The avatar and the five buttons: what pops in.
std::vector<pf::UIView*> poppingViews(KMMineViewController& mine) {
    // The list is made afresh at each call, since the views are raw pointers that the tab replaces
    // when it builds its views again.
    std::vector<pf::UIView*> views{mine.avatarView()};
    for (int tag = 0; tag < KMMineViewController::kButtonCount; ++tag) {
        views.push_back(mine.button(tag));
    }
    return views;
}

bool allAtScale(KMMineViewController& mine, float scale) {
    for (auto* view : poppingViews(mine)) {
        // A missing view counts as a failure here and is tested before its transform is read.
        if (!view || !isScale(view->transform(), scale)) {
            return false;
        }
    }
    return true;
}

// Sets the same number on the user and in the notification, then compares the badge's text,
// visibility and frame. The cases straddle the limit: 99 is still spelled out and 100 is the first
// to become 99+.
TEST(KMMineViewController, TheMessageBadgeCountsToNinetyNineThenSaysNinetyNinePlus) {
    ShellScreenFixture fx;
    auto me = ZRCoreServices::currentUser();
    ASSERT_NE(me, nullptr);
    // Loading the view recounts the chat database's unread messages: none, whatever the user held before.
    me->setUnreadMessageCount(42);
    auto mine = showMine(fx);
    EXPECT_EQ(me->unreadMessageCount(), 0u);
    EXPECT_TRUE(mine->messageBadge()->isHidden());

    struct Case {
        std::uint32_t unread;
        const char* text;
    };
    // Zero comes last on purpose: the badge is showing 99+ by then, so the case proves that it
    // hides again and not merely that it starts hidden.
    for (const Case& c : {Case{5, "5"}, Case{99, "99"}, Case{100, "99+"}, Case{1234, "99+"}, Case{0, ""}}) {
        SCOPED_TRACE(c.unread);
        me->setUnreadMessageCount(c.unread);
        pf::NotificationCenter::defaultCenter().postNotification(kUnreadMsgCountNotification,
                                                                 pf::num(static_cast<long long>(c.unread)));
        EXPECT_EQ(mine->messageBadge()->badgeText(), c.text);
        EXPECT_EQ(mine->messageBadge()->isHidden(), c.unread == 0);
        // Sized to its text, at the corner of the chats button.
        const pf::CGRect chats = mine->button(KMMineViewController::kPrivateChatTag)->frame();
        const pf::CGRect badge = mine->messageBadge()->frame();
        // With the chats button at (25, 31) and 55 wide, its right edge is 80, so the badge's
        // origin is (80 - 10, 31 - 7) = (70, 24).
        EXPECT_EQ(badge.origin, pf::CGPointMake(pf::CGRectGetMaxX(chats) - 10, chats.origin.y - 7));
        // A fresh badge with the same text supplies the expected size, so the check holds if the
        // badge's font or padding changes.
        auto sized = CustomBadge::customBadgeWithString(c.text);
        EXPECT_EQ(badge.size, sized->frame().size);
    }
}

// Changes the user's count and posts separately, to show that the dot is recomputed from the user
// on either notification and not when the count itself changes.
TEST(KMMineViewController, TheNoticeDotFollowsTheCountAndTheNoticesButtonClearsItBeforeTheCentreShows) {
    ShellScreenFixture fx;
    auto me = ZRCoreServices::currentUser();
    me->clearNoticeCount();
    auto mine = showMine(fx);
    EXPECT_TRUE(mine->noticeBadge()->isHidden());

    me->increaseNoticeCountBy(3);
    EXPECT_TRUE(mine->noticeBadge()->isHidden()) << "only a notification moves the dot";
    post("noticeCount");
    EXPECT_FALSE(mine->noticeBadge()->isHidden());
    EXPECT_EQ(mine->noticeBadge()->badgeText(), "") << "a dot without a number";
    me->clearNoticeCount();
    post("kHostUserDidSetup");
    EXPECT_TRUE(mine->noticeBadge()->isHidden());
    me->increaseNoticeCountBy(2);
    post("kHostUserDidSetup");
    EXPECT_FALSE(mine->noticeBadge()->isHidden());

    // The tab's own "noticeCount" comes with the count cleared, before the notice centre is on the stack.
    std::vector<std::string> seen;
    // The observer records the count and the stack's depth at the moment of the post, which checks
    // made after the tap could not recover.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(
        "noticeCount", nullptr, nullptr, [&](const pf::Notification&) {
            seen.push_back(std::to_string(me->noticeCount()) + " with " +
                           std::to_string(fx.navigation->viewControllers().size()) + " screens");
        });
    fx.driver.tap(*mine->button(KMMineViewController::kNoticeTag));
    EXPECT_TRUE(mine->noticeBadge()->isHidden());
    // Exactly one entry means one post. Its text fixes the order: the count is already 0 while the
    // stack still holds the tab alone.
    EXPECT_EQ(seen, std::vector<std::string>{"0 with 1 screens"});
    // The block captures locals by reference, so it must be gone before they leave scope, or a
    // later post would reach dead variables.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    fx.settle();
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "NoticeViewController");
}

TEST(KMMineViewController, TheFiveButtonsSitInTwoRowsAndEachPushesItsScreen) {
    ShellScreenFixture fx;
    auto mine = showMine(fx);
    EXPECT_EQ(mine->title(), pf::localizedString("MY"));
    // 568 - 69 leaves a page 499 points high.
    EXPECT_EQ(mine->pageHeight(), 568 - 69);
    EXPECT_EQ(mine->tableView()->frame(), mine->bounds());

    // The caption is a localisation key and the screen is the class name expected on top of the
    // stack. The frames form a grid with columns 107 apart and rows 98 apart.
    struct Case {
        int tag;
        pf::CGRect frame;
        const char* caption;
        const char* screen;
    };
    const Case cases[] = {
        {0, pf::CGRectMake(25, 31, 55, 55), "PRIVATE_CHAT", "KMChatHistoryViewController"},
        {1, pf::CGRectMake(132, 31, 55, 55), "NOTICE", "NoticeViewController"},
        {2, pf::CGRectMake(239, 31, 55, 55), "SEARCH_USERS", "KMSearchViewController"},
        {3, pf::CGRectMake(25, 129, 55, 55), "DRAFT", "ZRDraftViewController"},
        {4, pf::CGRectMake(132, 129, 55, 55), "SETTINGS", "SystemSettingViewController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        pf::UIButton* button = mine->button(c.tag);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->tag(), c.tag);
        EXPECT_EQ(button->frame(), c.frame);
        auto* caption = dynamic_cast<pf::UILabel*>(fx.driver.findText(pf::localizedString(c.caption)));
        ASSERT_NE(caption, nullptr);
        // Centred under the button, whole.
        const pf::CGRect captionFrame = caption->frame();
        EXPECT_FLOAT_EQ(pf::CGRectGetMidX(captionFrame), pf::CGRectGetMidX(c.frame));
        // The caption's middle lies 69 below the button's top: 31 + 69 = 100 in the first row and
        // 129 + 69 = 198 in the second.
        EXPECT_FLOAT_EQ(pf::CGRectGetMidY(captionFrame), c.frame.origin.y + 62 + 7);
        // If the text needed more width than its label has, it would be cut short on screen.
        EXPECT_LE(caption->sizeThatFits(captionFrame.size).width, captionFrame.size.width);
        fx.driver.tap(*button);
        fx.settle();
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        auto* pushed = fx.navigation->topViewController();
        EXPECT_STREQ(pushed->className(), c.screen);
        EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
        // The tab must be on top again before the next round, or the next tap would not reach its
        // button and the count of 2 would be wrong.
        fx.navigation->popViewControllerAnimated(false);
        fx.settle();
    }
    // Another tag opens nothing.
    auto stray = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // The buttons use tags 0 to 4, so 5 is the first value past them. The stray button is in no
    // view, hence the direct call to the handler instead of a tap.
    stray->setTag(5);
    mine->buttonPressed(*stray);
    fx.settle();
    EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(fx.screens->requests.empty());
}

TEST(KMMineViewController, TheOwnRowShowsTheUserAndOpensTheOwnCentre) {
    ShellScreenFixture fx;
    auto mine = showMine(fx);
    auto* cell = dynamic_cast<KMMineCell*>(
        mine->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(mine->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(cell->textLabel()->text(), ShellScreenFixture::kSignedInNickName);
    EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(13, 13, 70, 70));
    // The name begins 13 after the picture, 13 + 70 + 13 = 96, and its middle at 38 + 10 = 48 is
    // half of the row's 96.
    EXPECT_EQ(cell->textLabel()->frame(), pf::CGRectMake(96, 38, 170, 20));
    // The avatar that pops in is the cell's own image view, so the animation and the cell's layout
    // act on the same view.
    EXPECT_EQ(mine->avatarView(), cell->imageView());
    EXPECT_EQ(cell->frame().size.height, 96);

    fx.driver.tap(*cell);
    fx.settle();
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"my centre"});
    ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "MyUserCenterViewController");
    // Back on the tab the row is no longer selected.
    fx.navigation->popViewControllerAnimated(true);
    fx.settle();
    EXPECT_FALSE(mine->tableView()->indexPathForSelectedRow().has_value());
}

TEST(KMMineViewController, TheAvatarAndButtonsPopInOnEveryAppearanceLaterWhenAnimated) {
    ShellScreenFixture fx;
    auto mine = showMine(fx);
    ASSERT_TRUE(allAtScale(*mine, 1));

    // Coming back from a pushed screen, animated: out at once, up to 1.2 in 0.3 s after 0.15 s, then 0.05 s to 1.
    struct Case {
        bool animated;
        // When the first animation ends, in seconds after the pop: 0.15 + 0.3 = 0.45 if animated,
        // and 0.3 without the delay.
        double firstEnd;
    };
    for (const Case& c : {Case{true, 0.45}, Case{false, 0.3}}) {
        SCOPED_TRACE(c.animated);
        fx.navigation->pushViewController(ZRViewController::create<ZRViewController>(), false);
        fx.settle();
        fx.navigation->popViewControllerAnimated(c.animated);
        EXPECT_TRUE(allAtScale(*mine, 1.2f)) << "the model takes the first animation's end at once";
        // A layout of the row in the middle of it leaves the avatar its size.
        auto* row = mine->tableView()->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0));
        ASSERT_NE(row, nullptr);
        row->setNeedsLayout();
        row->layoutIfNeeded();
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*mine->button(0)));
        // The steps bracket both ends. In the animated case the clock stands at 0.44, then 0.46,
        // then 0.51, while the first animation ends at 0.45 and the second at 0.50.
        fx.driver.advance(c.firstEnd - 0.01);
        EXPECT_TRUE(allAtScale(*mine, 1.2f));
        fx.driver.advance(0.02);
        EXPECT_TRUE(allAtScale(*mine, 1)) << "the second animation has begun";
        EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*mine->avatarView()));
        fx.driver.advance(0.05);
        EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*mine->avatarView()));
        EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*mine->button(4)));
        fx.settle();
        // A layout that set the frame to 70 by 70 at scale 1.2 would, by UIKit's frame rule, leave
        // about 58 once the scale is back to 1.
        EXPECT_EQ(mine->avatarView()->frame(), pf::CGRectMake(13, 13, 70, 70));
    }
}

TEST(KMMineViewController, ViewsReleasedAreBuiltAgainWithTheBadges) {
    ShellScreenFixture fx;
    auto mine = showMine(fx);
    // Another screen covers the tab first, so that the memory warning finds its views off screen
    // and releases them.
    fx.navigation->pushViewController(ZRViewController::create<ZRViewController>(), false);
    fx.settle();
    mine->didReceiveMemoryWarning();
    EXPECT_EQ(mine->tableView(), nullptr);
    EXPECT_EQ(mine->messageBadge(), nullptr);
    // Notifications while the views are gone change nothing and do not crash.
    ZRCoreServices::currentUser()->increaseNoticeCountBy(1);
    post("noticeCount");
    pf::NotificationCenter::defaultCenter().postNotification(kUnreadMsgCountNotification, pf::num(3LL));
    fx.navigation->popViewControllerAnimated(false);
    fx.settle();
    ASSERT_NE(mine->tableView(), nullptr);
    // The count rose while there was no badge to tell, so a visible dot shows that the rebuilt
    // views read the user's present count.
    EXPECT_FALSE(mine->noticeBadge()->isHidden());
    EXPECT_NE(mine->button(3), nullptr);
    // A single own row in the whole tree shows that the released table did not stay behind beside
    // the new one.
    EXPECT_EQ(fx.driver.findAll([](const pf::UIView& v) { return dynamic_cast<const KMMineCell*>(&v); }).size(), 1u);
}

TEST(KMMineViewController, GoldenWithNinetyNinePlusAndTheNoticeDot) {
    ShellScreenFixture fx;
    auto me = ZRCoreServices::currentUser();
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(140, 140), true, 1);
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.25, 0.5, 0.8, 1);
    pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 140, 140));
    pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.95, 0.85, 0.7, 1);
    pf::CGContextFillEllipseInRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(40, 25, 60, 60));
    // Taking the image also ends the drawing context begun above. The address is set before the
    // tab is shown, so the row has a picture to ask for when it loads.
    me->setAvatarURL(fx.servePicture("/a/7.png", pf::UIGraphicsEndImageContextTakingImage()));
    auto mine = showMine(fx);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.pictureServer.requests().size() == 1; }, 10));
    // Set after the tab is shown, because loading its view recounts the messages and would put the
    // number back to 0.
    me->setUnreadMessageCount(100);
    pf::NotificationCenter::defaultCenter().postNotification(kUnreadMsgCountNotification, pf::num(100LL));
    me->increaseNoticeCountBy(4);
    post("noticeCount");
    fx.settle(3);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "mine_tab", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "mine_tab@2", pf::Renderer::render(2));
    fx.driver.screenshot("mine_tab", 2);
}

} // namespace
