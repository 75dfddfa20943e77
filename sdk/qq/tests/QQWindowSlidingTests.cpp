/*
 * Checks the window and controller helpers that surround a login screen, with the fixture's `ui`
 * object driving the clock. App windows are slid one screen width aside and back, the topmost
 * controller is looked up through presented and navigation controllers, alerts go through the
 * shared presenter, and the token store's web view is attached to the key window. The presenter
 * and the store are shared by the process, so the tests that use them end by resetting them.
 */
#include <gtest/gtest.h>

#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/DidovadOvovUdo_IOS/Common/ZcApiTool.h"
#include "sdk/qq/Login/ZCAlertViewPresenter.h"
#include "sdk/qq/Login/ZCWebViewLoadJs.h"
#include "sdk/qq/tests/QQScreenFixture.h"

namespace {

class QQWindowSlidingTest : public QQScreenFixture {};

TEST_F(QQWindowSlidingTest, AppWindowsSlideAsideAndBackButPlatformWindowsStay) {
    auto second = pf::UIView::create<pf::UIWindow>(pf::CGRectMake(0, 100, 320, 200));
    second->setHidden(false);
    auto listed = pf::UIView::create<pf::UIWindow>(pf::CGRectMake(0, 0, 320, 568));
    listed->setHidden(false);
    auto keyboard = pf::UIView::create<pf::UITextEffectsWindow>(pf::CGRectMake(0, 352, 320, 216));
    keyboard->setHidden(false);
    auto alert = pf::UIAlertView::createWithTitle("Title", "Message", {}, std::string("OK"));
    alert->show();
    ui.drain();
    // The keyboard and the alert have to count as overlays first, or their staying in place below
    // would show nothing about the rule.
    ASSERT_TRUE(ZcApiTool::isPlatformOverlayWindow(*keyboard));
    ASSERT_TRUE(alert->window() && ZcApiTool::isPlatformOverlayWindow(*alert->window()));
    const pf::CGRect alertFrame = alert->window()->frame();

    // Windows in the list are left where they are: `listed` stays at 0 while `second` moves by 320
    // and keeps its y and size. The frames hold their final values at once, although the animation
    // runs until between 0.29 and 0.31 s.
    ZcApiTool::MoveAllWindowOutOfScreen({listed}, true);
    EXPECT_EQ(appX(), 320);
    EXPECT_EQ(second->frame(), pf::CGRectMake(320, 100, 320, 200));
    EXPECT_EQ(listed->frame().origin.x, 0);
    EXPECT_EQ(keyboard->frame().origin.x, 0);
    EXPECT_EQ(alert->window()->frame(), alertFrame);
    ui.advance(0.29);
    EXPECT_TRUE(pf::UIViewAnimation::isAnimating(*appWindow));
    ui.advance(0.02);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*appWindow));

    // Passing false moves the windows back without an animation, so the frames can be checked with
    // no advance of the clock.
    ZcApiTool::MoveAllWindowIntoScreen({listed}, false);
    EXPECT_FALSE(pf::UIViewAnimation::isAnimating(*appWindow));
    EXPECT_EQ(appX(), 0);
    EXPECT_EQ(second->frame().origin.x, 0);

    // An animation id other than 0 animates nothing.
    ZcApiTool::MoveWindowAnimation(second, 1, pf::CGRectMake(50, 50, 10, 10), 0.3, "name", nullptr);
    EXPECT_EQ(second->frame(), pf::CGRectMake(0, 100, 320, 200));
    ZcApiTool::MoveWindowAnimation(second, 0, pf::CGRectMake(50, 50, 10, 10), 0.3, "name", nullptr);
    EXPECT_EQ(second->frame(), pf::CGRectMake(50, 50, 10, 10));
    alert->dismissWithClickedButtonIndex(0, false);
    ui.drain();
}

TEST_F(QQWindowSlidingTest, TheTopControllerWalksPresentedAndNavigationTops) {
    EXPECT_EQ(ZcApiTool::topViewController(nullptr), nullptr);
    auto root = appWindow->rootViewController();
    EXPECT_EQ(ZcApiTool::topViewController(root.get()), root.get());
    auto inner = pf::UIViewController::create();
    auto navigation = pf::UINavigationController::createWithRootViewController(pf::UIViewController::create());
    navigation->pushViewController(inner, false);
    root->presentViewController(navigation, false);
    ui.drain();
    // The walk goes from root to the presented navigation controller and on to its top, `inner`.
    // Once `inner` presents `modal`, the walk has to go one step further.
    EXPECT_EQ(ZcApiTool::topViewController(root.get()), inner.get());
    auto modal = pf::UIViewController::create();
    inner->presentViewController(modal, false);
    ui.drain();
    EXPECT_EQ(ZcApiTool::topViewController(root.get()), modal.get());
}

TEST_F(QQWindowSlidingTest, AlertsShowAsAlertViewsWithTheFirstTitleAsCancel) {
    ZCAlertPresenter::setShared(std::make_shared<ZCAlertViewPresenter>());
    ZCAlertPresenter::show("配置错误", "scheme", {"OK", "More"});
    auto shown = ui.alert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown.alert->title(), "配置错误");
    EXPECT_EQ(shown.alert->message(), "scheme");
    EXPECT_EQ(shown.alert->cancelButtonIndex(), 0);
    EXPECT_EQ(shown.alert->buttonTitleAtIndex(1), "More");
    shown.tap("OK");
    ZCAlertPresenter::show("Title", "No buttons", {});
    ASSERT_TRUE(ui.alert());
    EXPECT_EQ(ui.alert().alert->numberOfButtons(), 0);
    // With no button to tap, the alert is dismissed in code with index -1.
    ui.alert().alert->dismissWithClickedButtonIndex(-1, false);
    ui.drain();
    ZCAlertPresenter::setShared(nullptr);
}

TEST_F(QQWindowSlidingTest, TheTokenStoreViewLivesOnTheKeyWindowsRootView) {
    setInfo({{"ZozirovQZoneWebDomain", "127.0.0.1:9"}});
    auto store = ZCWebViewLoadJs::getInstance();
    // The view is there after the first loadJS, with a zero frame, so it takes no room on the
    // app's screen.
    store->loadJS(std::string("100"), std::string("OPEN"), std::string("v"));
    ASSERT_TRUE(store->webView());
    EXPECT_EQ(store->webView()->superview(), appWindow->rootViewController()->view().get());
    EXPECT_EQ(store->webView()->frame(), pf::CGRectZero);
    ZCWebViewLoadJs::clear();
}

} // namespace
