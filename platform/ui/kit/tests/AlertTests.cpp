/*
 * Drives alerts, action sheets and the edit menu through a simulated screen and checks what their
 * delegates, the key window and the drawn pixels show. A delegate writes a line for each call into
 * the fixture's trace, stamped with the key window of that moment, so one comparison of strings
 * checks the order of calls and the hand-over of the key together. Dismissal has two steps: the
 * click and "willDismiss" come inside the call, "didDismiss" and the return of the key on a later
 * pass, so tests that click a view directly must drain the driver before they look at the end
 * state. The menu tests go through the first responder instead, because it decides which items are
 * offered and receives the chosen action.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/MainThreadCheck.h"
#include "platform/ui/kit/UIActionSheet.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIMenuController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// Gives "none" when no window is key, so a trace line can be built even after the windows have
// gone.
std::string keyWindowName() {
    auto key = UIApplication::sharedApplication().keyWindow();
    return key ? key->className() : "none";
}

// Logs each alert and sheet call with the key window at that moment.
class TraceDelegate : public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    explicit TraceDelegate(std::vector<std::string>& trace) : mTrace(trace) {}
    void willPresentAlertView(UIAlertView&) override { log("willPresent"); }
    void didPresentAlertView(UIAlertView&) override { log("didPresent"); }
    void alertViewClickedButtonAtIndex(UIAlertView&, long i) override { log("clicked " + std::to_string(i)); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long i) override { log("willDismiss " + std::to_string(i)); }
    void alertViewDidDismissWithButtonIndex(UIAlertView&, long i) override { log("didDismiss " + std::to_string(i)); }
    void willPresentActionSheet(UIActionSheet&) override { log("willPresent"); }
    void didPresentActionSheet(UIActionSheet&) override { log("didPresent"); }
    void actionSheetClickedButtonAtIndex(UIActionSheet&, long i) override { log("clicked " + std::to_string(i)); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long i) override {
        log("willDismiss " + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet&, long i) override {
        log("didDismiss " + std::to_string(i));
    }

private:
    // The key window is read while the delegate call runs, not when the test compares, so a key
    // that moves one call too early or too late changes the string.
    void log(const std::string& what) { mTrace.push_back(what + " key=" + keyWindowName()); }
    // A reference to the test's own vector: it must outlive the delegate, and it stays readable
    // after the delegate is released.
    std::vector<std::string>& mTrace;
};

// Members are built in the order written and destroyed in reverse. The trace must stay above the
// delegate, which binds a reference to it, and the window exists before the constructor's body
// makes it key.
struct AlertFixture {
    UIDriver driver;
    std::shared_ptr<UIWindow> window = UIView::create<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::vector<std::string> trace;
    std::shared_ptr<TraceDelegate> delegate = std::make_shared<TraceDelegate>(trace);
    AlertFixture() { window->makeKeyAndVisible(); }
    // Empties the trace as it returns it, so the next expectation sees just the calls made since
    // this one.
    std::vector<std::string> take() { return std::exchange(trace, {}); }
};

TEST(Alert, ButtonIndexesAndTheDismissalOrder) {
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::string tap; // "" dismisses from code with -1
        // The index the delegate should be given, which depends on whether a cancel button takes
        // the first place.
        long index;
    };
    const std::vector<Case> cases = {
        {"cancel tapped", "CANCEL", {"OK", "LATER"}, "CANCEL", 0}, {"first other", "CANCEL", {"OK", "LATER"}, "OK", 1},
        {"second other", "CANCEL", {"OK", "LATER"}, "LATER", 2},   {"no cancel button", std::nullopt, {"OK"}, "OK", 0},
        {"dismissed from code", "CANCEL", {"OK"}, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertFixture fx;
        auto alert = UIAlertView::createWithTitle("TITLE", "message", fx.delegate, c.cancel, c.others);
        ASSERT_TRUE(alert);
        // A cancel button takes index 0 and moves the others up by one. With "CANCEL" and {"OK",
        // "LATER"} there are 3 buttons and "LATER" is 2; without a cancel button its index is -1
        // and "OK" is 0.
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancel ? 0 : -1);
        EXPECT_EQ(alert->firstOtherButtonIndex(), c.cancel ? 1 : 0);
        EXPECT_EQ(alert->numberOfButtons(), long(c.others.size()) + (c.cancel ? 1 : 0));
        alert->show();
        alert.reset(); // a shown alert keeps itself alive
        // The driver has to find the alert by what is on show, since the test has just given up
        // its own pointer.
        auto shown = fx.driver.alert();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown.alert->isVisible());
        auto key = UIApplication::sharedApplication().keyWindow();
        ASSERT_TRUE(key);
        // rfind with position 0 can match at the very start or not at all, so comparing with 0
        // asks whether the description begins with this class name.
        EXPECT_EQ(key->description().rfind("<_UIAlertOverlayWindow", 0), 0u) << key->description();
        EXPECT_EQ(key->windowLevel(), UIWindowLevelAlert);
        EXPECT_EQ(shown.alert->window(), key.get());

        if (c.tap.empty()) {
            shown.alert->dismissWithClickedButtonIndex(-1, true);
        } else {
            // Looks the index up by title, so the button is found independently of the expected
            // index. The loop has no upper bound: a tap in the table must be one of the alert's
            // titles.
            long i = 0;
            while (shown.alert->buttonTitleAtIndex(i) != c.tap) {
                ++i;
            }
            shown.alert->clickButtonAtIndex(i);
        }
        // The two key names differ on purpose: "willPresent" comes while the application's window
        // is still key, "didPresent" once the overlay has taken over. For "first other" the list
        // goes on with "clicked 1" and "willDismiss 1".
        std::vector<std::string> expected = {"willPresent key=UIWindow", "didPresent key=_UIAlertOverlayWindow"};
        // A dismissal from code chooses no button, so the delegate hears of the dismissal with -1
        // but gets no click.
        if (!c.tap.empty()) {
            expected.push_back("clicked " + std::to_string(c.index) + " key=_UIAlertOverlayWindow");
        }
        expected.push_back("willDismiss " + std::to_string(c.index) + " key=_UIAlertOverlayWindow");
        EXPECT_EQ(fx.take(), expected);
        // The click has returned, yet the dismissal is half done: "didDismiss" has not been sent
        // and the overlay still holds the key.
        EXPECT_TRUE(UIAlertView::hasPendingDismissal());

        fx.driver.drain(); // the next pass completes the dismissal
        // The overlay is still key inside "didDismiss"; the application's window has the key back
        // by the time the drain returns. A delegate that reads the key window in this call
        // therefore sees the overlay.
        EXPECT_EQ(fx.take(),
                  (std::vector<std::string>{"didDismiss " + std::to_string(c.index) + " key=_UIAlertOverlayWindow"}));
        EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
        // The alert found earlier is still held here, so its state can be read after it has left
        // the screen.
        EXPECT_FALSE(shown.alert->isVisible());
        EXPECT_EQ(shown.alert->superview(), nullptr);
        EXPECT_FALSE(UIAlertView::frontAlert());
    }
}

// Escape takes the cancel button unless the alert says Escape chooses nothing: then it only dismisses (-1, no
// click), and a tap on the cancel button still chooses it. Return takes the default button either way.
TEST(Alert, EscapeTakesTheCancelButtonOrChoosesNothing) {
    struct Case {
        const char* name;
        bool choosesNothing;
        std::function<void(UIDriver&)> act;
        std::vector<std::string> calls;
    };
    // Also requires the driver to report that the key press was taken, not merely that some
    // dismissal followed.
    const auto escape = [](UIDriver& driver) { EXPECT_TRUE(driver.pressEscape()); };
    const std::vector<Case> cases = {
        {"Escape", false, escape, {"clicked 0", "willDismiss 0", "didDismiss 0"}},
        {"Escape choosing nothing", true, escape, {"willDismiss -1", "didDismiss -1"}},
        {"tap on the cancel button", true, [](UIDriver& driver) { driver.alert().tap("DROP"); },
         {"clicked 0", "willDismiss 0", "didDismiss 0"}},
        {"Return", true, [](UIDriver& driver) { driver.pressReturn(); },
         {"clicked 1", "willDismiss 1", "didDismiss 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertFixture fx;
        // "DROP" is the cancel button at 0 and "KEEP" the first other at 1, which is why Return is
        // expected to give 1 in the table.
        auto alert = UIAlertView::createWithTitle("LEAVE?", "", fx.delegate, "DROP", {"KEEP"});
        alert->setEscapeChoosesNothing(c.choosesNothing);
        alert->show();
        // Throws away the two present calls, so what remains comes from the act alone.
        fx.take();
        c.act(fx.driver);
        fx.driver.drain();
        std::vector<std::string> calls;
        for (const auto& line : fx.take()) {
            // Cuts the key window off each line: "clicked 0 key=_UIAlertOverlayWindow" becomes
            // "clicked 0". The hand-over of the key is not the subject here.
            calls.push_back(line.substr(0, line.find(" key=")));
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(UIAlertView::frontAlert());
        EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    }
}

TEST(Alert, DriverTapsByTitleAndStackedAlertsGiveTheKeyBackInTurn) {
    AlertFixture fx;
    auto first = UIAlertView::createWithTitle("FIRST", "", fx.delegate, "CANCEL", {});
    auto second = UIAlertView::createWithTitle("SECOND", "", fx.delegate, std::nullopt, {"OK"});
    first->show();
    second->show();
    // With two alerts up the driver gives the one shown last, so the taps below take them from the
    // top down.
    EXPECT_EQ(fx.driver.alert().alert, second);
    EXPECT_TRUE(fx.driver.screenshot("two-alerts"));
    // A tap through the driver returns with the dismissal completed, unlike clickButtonAtIndex, so
    // the key can be checked without a drain. It goes to the first alert's overlay, not straight
    // to the application's window.
    fx.driver.alert().tap("OK");
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow().get(), first->window());
    fx.driver.alert().tap("CANCEL");
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    auto windows = UIApplication::sharedApplication().windows();
    EXPECT_EQ(windows.size(), 1u) << "the overlay windows go with their alerts";
}

TEST(ActionSheet, DestructiveOthersThenCancelShownInAGivenView) {
    AlertFixture fx;
    auto host = UIView::create<UIView>(CGRectMake(0, 100, 320, 300));
    fx.window->addSubview(host);
    auto sheet =
        UIActionSheet::createWithTitle("UPDATE_THEME", fx.delegate, "CANCEL", "DELETE", {"TAKE_PHOTO", "ALBUM"});
    ASSERT_TRUE(sheet);
    // A sheet orders its buttons differently from an alert: destructive first, then the others,
    // cancel last. Here that is 0, then 1 and 2, then 3.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    std::vector<std::string> titles;
    for (long i = 0; i < sheet->numberOfButtons(); ++i) {
        titles.push_back(sheet->buttonTitleAtIndex(i));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"DELETE", "TAKE_PHOTO", "ALBUM", "CANCEL"}));
    // Without a destructive button its index is -1 and the others start at 0, so one other button
    // puts cancel at 1.
    auto plain = UIActionSheet::createWithTitle("", fx.delegate, "CANCEL", std::nullopt, {"HISTORY_RECORD"});
    EXPECT_EQ(plain->buttonTitleAtIndex(0), "HISTORY_RECORD");
    EXPECT_EQ(plain->cancelButtonIndex(), 1);
    EXPECT_EQ(plain->destructiveButtonIndex(), -1);

    sheet->showInView(host);
    sheet.reset();
    auto shown = fx.driver.sheet();
    ASSERT_TRUE(shown);
    // The sheet becomes a subview of the given view and fills it. It brings no window of its own,
    // so the key stays where it was and each trace line below names UIWindow.
    EXPECT_EQ(shown.sheet->superview(), host.get());
    EXPECT_TRUE(CGRectEqualToRect(shown.sheet->frame(), host->bounds()));
    EXPECT_TRUE(fx.driver.screenshot("sheet"));
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    // Index 2 is "ALBUM", the second of the others after the destructive button.
    shown.sheet->clickButtonAtIndex(2);
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"willPresent key=UIWindow", "didPresent key=UIWindow",
                                                   "clicked 2 key=UIWindow", "willDismiss 2 key=UIWindow"}));
    // Between "willDismiss" and the next pass the sheet is still in its view; it is taken out by
    // the time the drain returns.
    EXPECT_EQ(shown.sheet->superview(), host.get());
    fx.driver.drain();
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"didDismiss 2 key=UIWindow"}));
    EXPECT_EQ(shown.sheet->superview(), nullptr);

    // By title and by index through the driver.
    plain->showInView(host);
    fx.driver.sheet().tap("CANCEL");
    plain->showInView(host);
    fx.driver.sheet().tap(0);
    // One showing leaves five lines: willPresent, didPresent, clicked, willDismiss, didDismiss.
    // The first click is therefore t[2] and the second t[5 + 2]. The same sheet object is shown
    // twice, so a finished dismissal must leave it fit to show again.
    auto t = fx.take();
    EXPECT_EQ(t[2], "clicked 1 key=UIWindow");
    EXPECT_EQ(t[7], "clicked 0 key=UIWindow");
    EXPECT_EQ(t.back(), "didDismiss 0 key=UIWindow");
}

// ---- edit menu

class MenuCell : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
    // "onForward:" is left out on purpose: the tests offer it as an item to see it filtered away.
    bool canPerformAction(const std::string& action, const Id&) const override {
        return action == "onCopy:" || action == "onDelete:" || action == "onResend:";
    }
    bool performAction(const std::string& action, const Id& sender) override {
        // The sender is recognised by address, so the suffix proves that the action came from the
        // shared menu controller itself.
        performed.push_back(action + (sender.get() == &UIMenuController::sharedMenuController() ? " from menu" : ""));
        return true;
    }
    std::vector<std::string> performed;
};

// Can take the focus but answers nothing about actions, so a question put to it has to travel on
// to its superview.
class FocusView : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

TEST(MenuController, OffersOnlyWhatTheResponderAllows) {
    AlertFixture fx;
    auto cell = UIView::create<MenuCell>(CGRectMake(0, 200, 320, 60));
    fx.window->addSubview(cell);
    auto& menu = UIMenuController::sharedMenuController();
    menu.setMenuItems({{"COPY", "onCopy:"}, {"FORWARD", "onForward:"}, {"DELETE", "onDelete:"}});
    // The rectangle is in the cell's coordinates. The cell sits at y 200, so the target starts at
    // y 210 in the window.
    menu.setTargetRect(CGRectMake(10, 10, 100, 40), cell);

    menu.setMenuVisible(true, true);
    EXPECT_FALSE(menu.isMenuVisible()) << "no first responder: no menu";

    ASSERT_TRUE(cell->becomeFirstResponder());
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(fx.driver.menu().items(), (std::vector<std::string>{"COPY", "DELETE"}));
    // The bar is centred on the target, whose middle is x 60: 60 - 120 / 2 = 0. Its lower edge is
    // 164 + 36 = 200, which leaves 10 points above the target at 210 for the arrow.
    EXPECT_TRUE(CGRectEqualToRect(menu.menuFrame(), CGRectMake(0, 164, 120, 36)));
    // Picking an item does two things: it sends the action to the responder and hides the menu.
    fx.driver.menu().tap("COPY");
    EXPECT_EQ(cell->performed, (std::vector<std::string>{"onCopy: from menu"}));
    EXPECT_FALSE(menu.isMenuVisible());

    // A responder that allows nothing of the items gets no menu; a menu hides when the focus leaves.
    menu.setMenuItems({{"FORWARD", "onForward:"}});
    // Asking for the menu is no guarantee of getting it: with every item refused it stays hidden,
    // so callers have to read isMenuVisible afterwards.
    menu.setMenuVisible(true);
    EXPECT_FALSE(menu.isMenuVisible());
    menu.setMenuItems({{"RESEND", "onResend:"}});
    menu.setMenuVisible(true);
    EXPECT_TRUE(menu.isMenuVisible());
    cell->resignFirstResponder();
    EXPECT_FALSE(menu.isMenuVisible());

    // A responder that implements no action leaves the question, and the action, to the next responder.
    auto inner = UIView::create<FocusView>(CGRectMake(0, 0, 40, 40));
    cell->addSubview(inner);
    ASSERT_TRUE(inner->becomeFirstResponder());
    menu.setMenuItems({{"COPY", "onCopy:"}, {"FORWARD", "onForward:"}});
    menu.setMenuVisible(true);
    // The focus is on the inner view, but the cell around it answers: it allows "onCopy:" and
    // refuses "onForward:". The tap then adds a second entry to the cell's list, not to the inner
    // view.
    EXPECT_EQ(fx.driver.menu().items(), (std::vector<std::string>{"COPY"}));
    fx.driver.menu().tap("COPY");
    EXPECT_EQ(cell->performed, (std::vector<std::string>{"onCopy: from menu", "onCopy: from menu"}));
}

// On the screen, as a person uses it: showing the menu is a change a display draws; a finger lifted on an item
// picks it (the views under the menu get nothing); a finger lifted off the menu after coming down on it picks
// nothing; a touch elsewhere hides the menu and reaches the view under it.
TEST(MenuController, AFingerOnTheMenuPicksItsItemAndATouchElsewhereHidesIt) {
    AlertFixture fx;
    auto cell = UIView::create<MenuCell>(CGRectMake(0, 200, 320, 60));
    fx.window->addSubview(cell);
    int cellTaps = 0;
    cell->addGestureRecognizer(UITapGestureRecognizer::create([&](UIGestureRecognizer&) { ++cellTaps; }));
    auto& menu = UIMenuController::sharedMenuController();
    menu.setMenuItems({{"COPY", "onCopy:"}, {"DELETE", "onDelete:"}});
    menu.setTargetRect(CGRectMake(100, 10, 100, 40), cell);
    ASSERT_TRUE(cell->becomeFirstResponder());
    // Shows the menu and checks that the change count rose. Without that rise a display that draws
    // on changes would have no reason to draw the new bar.
    auto show = [&] {
        const auto before = UIKitChangeCount();
        menu.setMenuVisible(true);
        EXPECT_GT(UIKitChangeCount(), before) << "a display draws the menu";
        return menu.menuFrame();
    };

    CGRect bar = show();
    // The target's middle is now x 150, so the bar runs from 90 to 210. The points 100 and 200
    // fall on either side of its middle, and 80 lies left of it.
    ASSERT_TRUE(CGRectEqualToRect(bar, CGRectMake(90, 164, 120, 36)));
    EXPECT_EQ(menu.itemTitleAt(CGPointMake(100, 180)), std::optional<std::string>("COPY"));
    EXPECT_EQ(menu.itemTitleAt(CGPointMake(200, 180)), std::optional<std::string>("DELETE"));
    EXPECT_EQ(menu.itemTitleAt(CGPointMake(80, 180)), std::nullopt);
    fx.driver.tap(CGPointMake(190, 182));
    EXPECT_EQ(cell->performed, (std::vector<std::string>{"onDelete: from menu"}));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(cellTaps, 0);

    // Down on the menu, up off it: nothing is picked, the menu stays.
    show();
    // The finger comes down inside the bar, which spans y 164 to 200, and is lifted at y 300,
    // outside both the bar and the cell.
    fx.driver.touchDown(CGPointMake(110, 182));
    fx.driver.touchUp(CGPointMake(110, 300));
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(cell->performed.size(), 1u);

    // A tap elsewhere hides the menu and is the cell's.
    const auto before = UIKitChangeCount();
    // This point is in the cell (y 200 to 260) and outside the bar. The hiding must raise the
    // change count too, or the old bar could stay on a display.
    fx.driver.tap(CGPointMake(20, 230));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_GT(UIKitChangeCount(), before);
    EXPECT_EQ(cellTaps, 1);
    EXPECT_EQ(cell->performed.size(), 1u);
}


// ---- looks

// An alert that lays out on its own without the base class's layout.
class SelfLayingAlert : public UIAlertView {
public:
    // Leaves out the call to the base class on purpose and counts, so a test can prove that this
    // override ran.
    void layoutSubviews() override { ++layouts; }
    const char* className() const override { return "SelfLayingAlert"; }
    int layouts = 0;
};

TEST(AlertLooks, ThePanelIsARoundedTagZeroPictureFirstAmongTheSubviews) {
    AlertFixture fx;
    auto alert = UIAlertView::createWithTitle("TITLE", "message", fx.delegate, "CANCEL", {"OK"});
    alert->show();
    fx.driver.drain();
    ASSERT_FALSE(alert->subviews().empty());
    // The panel must come first among the subviews, because later ones are drawn over it and would
    // otherwise be covered.
    auto panel = std::dynamic_pointer_cast<UIImageView>(alert->subviews().front());
    ASSERT_TRUE(panel);
    // The cast would accept a subclass as well, so the class name is compared separately.
    EXPECT_STREQ(panel->className(), "UIImageView");
    EXPECT_EQ(panel->tag(), 0);
    EXPECT_TRUE(CGRectEqualToRect(panel->frame(), alert->bounds()));
    EXPECT_EQ(panel->layer()->cornerRadius(), UIAlertView::kCornerRadius);
    // Both no colour and a fully transparent one pass. A painted background would show square
    // corners behind the rounded panel.
    EXPECT_FALSE(alert->backgroundColor() && alert->backgroundColor()->a > 0) << "the panel paints, not the alert";
}

TEST(AlertLooks, ASubclassLayingOutOnItsOwnStillShowsItsParts) {
    AlertFixture fx;
    std::shared_ptr<SelfLayingAlert> alert =
        UIAlertView::createWithTitle<SelfLayingAlert>("TITLE", "message", fx.delegate, "CANCEL", {"OK"});
    ASSERT_TRUE(alert);
    // Width and buttons are checked before the alert is shown, so they must be set up at creation
    // and not wait for a layout pass.
    EXPECT_EQ(alert->frame().size.width, UIAlertView::kWidth);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    alert->show();
    fx.driver.drain();
    EXPECT_GT(alert->layouts, 0);
    auto* title = fx.driver.findText("TITLE");
    auto* message = fx.driver.findText("message");
    auto* ok = fx.driver.findText("OK");
    ASSERT_TRUE(title && message && ok);
    // The base layout did not run, so these frames have to come from elsewhere: the title has a
    // height and the message starts below it.
    EXPECT_GT(title->frame().size.height, 0);
    EXPECT_GT(message->frame().origin.y, title->frame().origin.y);
    fx.driver.tap(*ok);
    fx.driver.drain();
    auto t = fx.take();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), "didDismiss 1 key=_UIAlertOverlayWindow");
}

TEST(AlertLooks, TheSheetPanelRisesFromTheBottomOfItsView) {
    AlertFixture fx;
    auto sheet = UIActionSheet::createWithTitle("", fx.delegate, "CANCEL", std::nullopt, {"OK"});
    sheet->showInView(fx.window);
    auto panel = sheet->subviews().front();
    EXPECT_TRUE(UIViewAnimation::isAnimating(*panel));
    // The panel's bottom edge is at the window's height of 568 although it is still moving: the
    // frame holds the end position and the animation is a matter of drawing.
    EXPECT_EQ(panel->frame().origin.y + panel->frame().size.height, 568) << "the model is at rest at once";
    EXPECT_FALSE(UIViewAnimation::ignoresTouches(*panel)) << "its buttons take taps while it rises";
    // 0.31 s is enough for the rise to end.
    fx.driver.advance(0.31);
    EXPECT_FALSE(UIViewAnimation::isAnimating(*panel));
    fx.driver.sheet().tap("OK");
    EXPECT_EQ(fx.take().back(), "didDismiss 0 key=UIWindow");
}

// An alert over a white window, and a sheet: the window behind is dimmed, the panel's corners rounded.
TEST(AlertLooks, DimmedBehindWithARoundedPanel) {
    const std::string goldens = std::string(KM_SOURCE_DIR) + "/platform/ui/kit/tests/goldens";
    AlertFixture fx;
    fx.window->setBackgroundColor(UIColor::whiteColor());
    auto alert = UIAlertView::createWithTitle("Delete the draft?", "The clip you recorded will be lost.", fx.delegate,
                                              "Cancel", {"Delete"});
    alert->show();
    auto shot = Renderer::render(2);
    ASSERT_TRUE(shot);
    // Rendering at scale 2 gives two pixels a point, hence the doubling. The low byte alone serves
    // as brightness because the colours checked are greys.
    auto grey = [&](CGFloat x, CGFloat y) { return int(shot->CGImage()->pixel(int(x * 2), int(y * 2)) & 0xFF); };
    CGRect f = alert->frame();
    // White at 255 with 40 % black over it leaves 255 * 0.6 = 153.
    EXPECT_NEAR(grey(5, 5), 153, 2) << "white behind, black at 40 % over it";
    // Half a point inside the frame's corner the dimmed window must still show through, which a
    // square panel would cover.
    EXPECT_NEAR(grey(f.origin.x + 0.5f, f.origin.y + 0.5f), 153, 2) << "the rounded corner leaves the dimmed window";
    EXPECT_NEAR(grey(f.origin.x + f.size.width / 2, f.origin.y + 4), 247, 2) << "the panel";
    KM_EXPECT_GOLDEN(goldens, "alert@2", shot);
    // Dismisses the alert first, so that the next picture holds the sheet alone.
    fx.driver.alert().tap("Cancel");

    auto sheet = UIActionSheet::createWithTitle("Change the cover", fx.delegate, "Cancel", "Remove",
                                                {"Take a photo", "Choose from album"});
    sheet->showInView(fx.window);
    // Lets the panel finish rising, so the picture compared does not depend on a moment in the
    // middle of the animation.
    fx.driver.advance(0.31);
    KM_EXPECT_GOLDEN(goldens, "action-sheet@2", Renderer::render(2));
}

// The edit menu drawn over the windows: a dark bar above the target with its titles and an arrow down to it, below
// the target when there is no room above, and nothing once it hides.
TEST(AlertLooks, TheEditMenuIsDrawnOverTheWindows) {
    const std::string goldens = std::string(KM_SOURCE_DIR) + "/platform/ui/kit/tests/goldens";
    AlertFixture fx;
    fx.window->setBackgroundColor(UIColor::whiteColor());
    auto cell = UIView::create<MenuCell>(CGRectMake(0, 200, 320, 60));
    fx.window->addSubview(cell);
    auto& menu = UIMenuController::sharedMenuController();
    menu.setMenuItems({{"Copy", "onCopy:"}, {"Delete", "onDelete:"}});
    menu.setTargetRect(CGRectMake(100, 10, 120, 40), cell);
    ASSERT_TRUE(cell->becomeFirstResponder());
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    auto shot = Renderer::render(2);
    auto grey = [&](const std::shared_ptr<const UIImage>& image, CGFloat x, CGFloat y) {
        return int(image->CGImage()->pixel(int(x * 2), int(y * 2)) & 0xFF);
    };
    const CGRect bar = menu.menuFrame();
    EXPECT_TRUE(CGRectEqualToRect(bar, CGRectMake(100, 164, 120, 36)));
    EXPECT_LT(grey(shot, bar.origin.x + 4, bar.origin.y + 18), 60) << "the bar";
    // y is 164 + 36 + 3 = 203, inside the 10 points between the bar and the target at 210.
    EXPECT_LT(grey(shot, 160, bar.origin.y + bar.size.height + 3), 60) << "the arrow below it";
    // The middle of the bar is x 160; the extra quarter point gives 320.5, cut to pixel 320, so
    // the sample lands on the dividing line.
    EXPECT_GT(grey(shot, bar.origin.x + 60.25f, bar.origin.y + 18), 60) << "the line between the items";
    EXPECT_EQ(grey(shot, bar.origin.x - 4, bar.origin.y + 18), 255) << "the window beside it";
    KM_EXPECT_GOLDEN(goldens, "edit-menu@2", shot);

    // Relative to the cell at y 200 this target spans y 10 to 40 in the window. A bar 36 high plus
    // its arrow does not fit above it.
    menu.setTargetRect(CGRectMake(0, -190, 60, 30), cell);
    // Hiding and showing again places the menu for the target just set.
    menu.setMenuVisible(false);
    menu.setMenuVisible(true);
    EXPECT_GT(menu.menuFrame().origin.y, 40) << "below a target at the top";
    EXPECT_LT(grey(Renderer::render(2), 30, menu.menuFrame().origin.y - 3), 60) << "the arrow above the bar";

    menu.setMenuVisible(false);
    // This point was inside the first bar, so white here means the window shows through again.
    EXPECT_EQ(grey(Renderer::render(2), 160, 180), 255) << "a hidden menu is not drawn";
}

// ---- bad input

TEST(AlertBadInput, DelegatesReleasedWhileShowing) {
    AlertFixture fx;
    // A delegate of its own that writes into the fixture's trace: it can be released here while
    // the trace lives on.
    auto alertDelegate = std::make_shared<TraceDelegate>(fx.trace);
    std::weak_ptr<UIAlertView> weakAlert;
    {
        auto alert = UIAlertView::createWithTitle("T", "M", alertDelegate, "CANCEL", {"OK"});
        // The weak pointer watches the alert without keeping it alive. After this block the test
        // holds no strong reference, so the alert lasts just as long as it is shown.
        weakAlert = alert;
        alert->show();
    }
    alertDelegate.reset();
    fx.driver.alert().tap("OK");
    EXPECT_TRUE(weakAlert.expired()) << "the dismissed alert is released";
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), fx.window);
    // The click and the dismissal happened, but with the delegate gone nothing was written after
    // the two present calls.
    EXPECT_EQ(fx.take(),
              (std::vector<std::string>{"willPresent key=UIWindow", "didPresent key=_UIAlertOverlayWindow"}));

    auto sheetDelegate = std::make_shared<TraceDelegate>(fx.trace);
    auto host = UIView::create<UIView>(CGRectMake(0, 0, 320, 568));
    fx.window->addSubview(host);
    auto sheet = UIActionSheet::createWithTitle("", sheetDelegate, "CANCEL", std::nullopt, {});
    sheet->showInView(host);
    sheetDelegate.reset();
    host->removeFromSuperview(); // the view goes away under the sheet
    host.reset();
    // Taken before the last strong reference in the test is dropped. The tap below must still find
    // the sheet although its host view has been removed and released.
    std::weak_ptr<UIActionSheet> weakSheet = sheet;
    sheet.reset();
    fx.driver.sheet().tap("CANCEL");
    EXPECT_TRUE(weakSheet.expired()) << "the dismissed sheet is released with its view";
    EXPECT_EQ(fx.take(), (std::vector<std::string>{"willPresent key=UIWindow", "didPresent key=UIWindow"}))
        << "nothing reaches the released delegate";
}

TEST(AlertBadInput, KeyWindowGoneWhileTheAlertShowsAndDoubleDismissals) {
    AlertFixture fx;
    auto alert = UIAlertView::createWithTitle("T", "", fx.delegate, "CANCEL", {});
    alert->show();
    fx.window->setHidden(true);
    fx.window.reset();
    // The first dismissal fixes the index at -1. What follows must not change it: a second
    // dismissal, a click on the only button, and a click on index 7, which does not exist.
    alert->dismissWithClickedButtonIndex(-1, false);
    alert->dismissWithClickedButtonIndex(0, false); // the second is ignored
    alert->clickButtonAtIndex(0);
    alert->clickButtonAtIndex(7);
    fx.driver.drain();
    EXPECT_EQ(fx.take().back(), "didDismiss -1 key=_UIAlertOverlayWindow");
    // The window that was key before the alert has been released, so there is nothing to give the
    // key back to and it ends up null.
    EXPECT_EQ(UIApplication::sharedApplication().keyWindow(), nullptr);
    // Turns the failure round: this passes when asking for an alert reports one non-fatal failure
    // containing this text.
    EXPECT_NONFATAL_FAILURE(fx.driver.alert(), "no alert shows");
    EXPECT_TRUE(fx.driver.settle(1));
}

} // namespace
} // namespace pf
