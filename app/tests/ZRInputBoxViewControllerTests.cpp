#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRInputBoxViewController.h"
#include "app/testing/LeaveQuestionCheck.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/testing/UIDriver.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/views/ZRDetectingView.h"

namespace {

using pf::CGRectMake;

// A comment list: rows of made-up comments, the hooks and row selections logged.
class CommentScreen : public ZRInputBoxViewController,
                      public pf::UITableViewDataSource,
                      public pf::UITableViewDelegate {
public:
    std::vector<std::string> rows;
    std::vector<std::string> log;
    int resizes = 0;

    using ZRInputBoxViewController::inputBox;

    void loadView() override {
        ZRInputBoxViewController::loadView();
        auto me = std::dynamic_pointer_cast<CommentScreen>(selfRef());
        tableView()->setDataSource(me);
        tableView()->setDelegate(me);
    }
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return long(rows.size()); }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& path) override {
        auto cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "comment");
        cell->textLabel()->setText(rows[size_t(path.row)]);
        cell->textLabel()->setFont(gFont14);
        cell->textLabel()->setTextColor(gColorWhite);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& path) override {
        log.push_back("select " + std::to_string(path.row));
    }
    void inputBoxDidFinishText(const std::string& text) override { log.push_back("send " + text); }
    void inputBoxTakeVideo() override { log.push_back("video"); }
    void inputBoxDidResize() override { ++resizes; }

    const char* className() const override { return "CommentScreen"; }
};

std::shared_ptr<CommentScreen> makeScreen(size_t rows, bool takeVideo = false) {
    auto screen = pf::UIViewController::create<CommentScreen>();
    for (size_t i = 0; i < rows; ++i) {
        screen->rows.push_back("Comment " + std::to_string(i + 1));
    }
    screen->setTakeVideo(takeVideo);
    return screen;
}

void postStatusBarFrame(const std::shared_ptr<pf::Dictionary>& userInfo) {
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIApplicationWillChangeStatusBarFrameNotification,
                                                             nullptr, userInfo);
}

std::shared_ptr<pf::Dictionary> statusBarFrame(pf::CGFloat height) {
    return pf::Dictionary::create(
        {{pf::UIApplicationStatusBarFrameUserInfoKey, pf::Value::valueWithCGRect(CGRectMake(0, 0, 320, height))}});
}

// The touch catchers in the view, at any depth.
size_t detectingViews(const pf::UIView& view) {
    size_t n = dynamic_cast<const ZRDetectingView*>(&view) ? 1 : 0;
    for (const auto& sub : view.subviews()) {
        n += detectingViews(*sub);
    }
    return n;
}

// Every combination of keyboard, bar height, status bar and auto-hiding on a 320 x 568 screen, whose page is
// (0, 64, 320, 504): the list's frame and top inset and the bar's frame.
TEST(ZRInputBoxViewController, LayoutForKeyboardBarStatusBarAndAutoHiding) {
    apptest::ShellScreenFixture f;
    struct Case {
        bool autoHides;
        float keyboard, bar, statusBar;
        pf::CGRect list;
        pf::CGRect inputBar;
    } cases[] = {
        {false, 0, 44, 20, CGRectMake(0, 64, 320, 460), CGRectMake(0, 524, 320, 44)},
        {false, 0, 44, 40, CGRectMake(0, 64, 320, 480), CGRectMake(0, 544, 320, 44)},
        {false, 0, 49, 20, CGRectMake(0, 64, 320, 455), CGRectMake(0, 519, 320, 49)},
        {false, 0, 49, 40, CGRectMake(0, 64, 320, 475), CGRectMake(0, 539, 320, 49)},
        {false, 216, 44, 20, CGRectMake(0, -152, 320, 460), CGRectMake(0, 308, 320, 260)},
        {false, 216, 44, 40, CGRectMake(0, -152, 320, 480), CGRectMake(0, 328, 320, 260)},
        {false, 216, 49, 20, CGRectMake(0, -152, 320, 455), CGRectMake(0, 303, 320, 265)},
        {false, 216, 49, 40, CGRectMake(0, -152, 320, 475), CGRectMake(0, 323, 320, 265)},
        {true, 0, 44, 20, CGRectMake(0, 64, 320, 504), CGRectMake(0, 568, 320, 44)},
        {true, 0, 44, 40, CGRectMake(0, 64, 320, 524), CGRectMake(0, 588, 320, 44)},
        {true, 0, 49, 20, CGRectMake(0, 64, 320, 504), CGRectMake(0, 568, 320, 49)},
        {true, 0, 49, 40, CGRectMake(0, 64, 320, 524), CGRectMake(0, 588, 320, 49)},
        {true, 216, 44, 20, CGRectMake(0, -196, 320, 504), CGRectMake(0, 308, 320, 260)},
        {true, 216, 44, 40, CGRectMake(0, -196, 320, 524), CGRectMake(0, 328, 320, 260)},
        {true, 216, 49, 20, CGRectMake(0, -201, 320, 504), CGRectMake(0, 303, 320, 265)},
        {true, 216, 49, 40, CGRectMake(0, -201, 320, 524), CGRectMake(0, 323, 320, 265)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "auto-hide " << c.autoHides << ", keyboard " << c.keyboard << ", bar "
                                        << c.bar << ", status bar " << c.statusBar);
        auto screen = makeScreen(3);
        screen->setAutoHidesInputBox(c.autoHides);
        screen->view();
        postStatusBarFrame(statusBarFrame(c.statusBar));
        screen->inputBoxShouldResizeByKeyboardHeightInputBarHeight(c.keyboard, c.bar);
        EXPECT_EQ(screen->tableView()->frame(), c.list);
        EXPECT_EQ(screen->tableView()->contentInset(), pf::UIEdgeInsetsMake(c.keyboard, 0, 0, 0));
        EXPECT_EQ(screen->inputBox()->frame(), c.inputBar);
    }
}

// As the keyboard comes and goes, the list's offset moves with its top inset, so the rows keep their place on the
// screen, within the offsets the list can rest at (30 rows of 44 points in a list 460 high rest at 860 at most).
TEST(ZRInputBoxViewController, RowsKeepTheirPlaceAsTheKeyboardComesAndGoes) {
    apptest::ShellScreenFixture f;
    struct Case {
        const char* what;
        size_t rows;
        float before;   // the offset with the keyboard down
        float up;       // with the keyboard up
        float scrolled; // the user scrolls to this while it is up
        float down;     // with the keyboard down again
    } cases[] = {
        {"a short list at its top", 3, 0, -216, -216, 0},
        {"a long list half-way", 30, 300, 84, 84, 300},
        {"a long list scrolled to its end while typing", 30, 300, 84, 860, 860},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = makeScreen(c.rows);
        screen->view();
        screen->tableView()->layoutIfNeeded();
        screen->tableView()->setContentOffset(pf::CGPointMake(0, c.before));
        screen->inputBoxShouldResizeByKeyboardHeightInputBarHeight(216, 44);
        EXPECT_EQ(screen->tableView()->contentOffset().y, c.up);
        screen->tableView()->setContentOffset(pf::CGPointMake(0, c.scrolled));
        screen->inputBoxShouldResizeByKeyboardHeightInputBarHeight(0, 44);
        EXPECT_EQ(screen->tableView()->contentOffset().y, c.down);
    }
}

// The view as it loads: the list in the page frame less the bar, plain, dark, without separators, then the bar at
// the page bottom, both in the wrapper in that order.
TEST(ZRInputBoxViewController, LoadsTheListAndThenTheBarIntoTheWrapper) {
    apptest::ShellScreenFixture f;
    for (bool video : {false, true}) {
        auto screen = makeScreen(3, video);
        auto wrapper = screen->view();
        ASSERT_EQ(wrapper->subviews().size(), 2u);
        EXPECT_EQ(wrapper->subviews()[0], screen->tableView());
        EXPECT_EQ(wrapper->subviews()[1].get(), screen->inputBox());
        EXPECT_EQ(screen->tableView()->frame(), CGRectMake(0, 64, 320, 460));
        EXPECT_EQ(screen->tableView()->style(), pf::UITableViewStylePlain);
        EXPECT_EQ(screen->tableView()->separatorStyle(), pf::UITableViewCellSeparatorStyleNone);
        EXPECT_EQ(screen->tableView()->backgroundColor(), gColorBackground);
        EXPECT_EQ(screen->inputBox()->frame(), CGRectMake(0, 524, 320, 44));
        EXPECT_EQ(screen->inputBox()->backgroundColor(), gColorClear);
        EXPECT_EQ(screen->inputBox()->takesVideo(), video);
        EXPECT_EQ(screen->inputBox()->delegate(), std::dynamic_pointer_cast<ZRInputBoxDelegate>(screen));
    }
}

// While the user types, a touch catcher covers the list (in the list's frame); a touch on it ends the typing, takes
// the catcher away and never reaches the list. Without typing, the same touch selects a row.
TEST(ZRInputBoxViewController, ATouchOnTheListWhileTypingEndsTheTyping) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(5);
    f.show(screen);
    pf::UIView& wrapper = *screen->viewIfLoaded();
    const pf::CGPoint onFirstRow = pf::CGPointMake(160, 80);
    f.driver.tap(onFirstRow);
    EXPECT_EQ(screen->log, (std::vector<std::string>{"select 0"}));
    screen->tableView()->deselectRowAtIndexPath(pf::NSIndexPath{0, 0}, false);
    screen->log.clear();

    screen->beginEditingWithPlaceHolder("Reply to Mia");
    f.driver.advance(0.3);
    ASSERT_TRUE(screen->inputBox()->isFirstResponder());
    ASSERT_EQ(detectingViews(wrapper), 1u);
    const float bar = float(screen->inputBox()->inputBarHeight());
    EXPECT_EQ(screen->tableView()->frame(), CGRectMake(0, 64 - 216, 320, 504 - bar));
    EXPECT_EQ(screen->tableView()->contentOffset(), pf::CGPointMake(0, -216)) << "the rows stay where they were";
    auto* catcher = wrapper.subviews().back().get();
    EXPECT_STREQ(catcher->className(), "ZRDetectingView") << "on top of the wrapper";
    EXPECT_EQ(catcher->frame(), screen->tableView()->frame());

    EXPECT_EQ(f.driver.tap(onFirstRow), catcher);
    EXPECT_FALSE(screen->inputBox()->isFirstResponder());
    EXPECT_EQ(screen->inputBox()->editingState(), ZRInputBox::kIdle);
    EXPECT_EQ(detectingViews(wrapper), 0u);
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
    EXPECT_EQ(screen->log, std::vector<std::string>{}) << "the list got no touch";
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(screen->tableView()->frame(), CGRectMake(0, 64, 320, 504 - bar));
    EXPECT_EQ(screen->tableView()->contentOffset(), pf::CGPointZero);
}

// The hooks: the text sent by the return key, the video button, and a resize report after each change of the bar.
TEST(ZRInputBoxViewController, HooksGetTheTextTheVideoButtonAndTheResizes) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(3, true);
    f.show(screen);
    const int resizesBefore = screen->resizes;
    ASSERT_TRUE(f.driver.focus(*screen->inputBox()->textEditor()));
    f.driver.advance(0.3);
    f.driver.type("Nice cut\n");
    f.driver.tap(*screen->inputBox()->videoButton());
    screen->endEditing();
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
    EXPECT_EQ(screen->log, (std::vector<std::string>{"send Nice cut", "video"}));
    EXPECT_EQ(screen->resizes - resizesBefore, 2) << "up and down, each after its animation";
    EXPECT_EQ(screen->inputBox()->textEditor()->text(), "");
}

// Back drops no text typed in the bar without asking; "Send" sends it as the return key does and stays.
TEST(ZRInputBoxViewController, BackWithTextTypedAsksWhetherToSendIt) {
    apptest::ShellScreenFixture f;
    f.show(apptest::StandInScreen::make("Root"));
    std::shared_ptr<CommentScreen> screen;
    auto open = [&] {
        screen = makeScreen(3);
        screen->loadBackBarButtonItem();
        f.navigation->pushViewController(screen, false);
        f.settle(1);
        return screen;
    };
    auto type = [&](pf::UIViewController&) {
        ASSERT_TRUE(f.driver.focus(*screen->inputBox()->textEditor()));
        f.driver.advance(0.3);
        f.driver.type("Nice cut");
    };
    apptest::checkLeaveQuestion(
        f, {open, type,
            [&](pf::UIViewController&) { return screen->inputBox()->textEditor()->text() == "Nice cut"; },
            "REPLY_SEND_PROMPT", "DONT_SEND", "", "", nullptr});
    EXPECT_EQ(screen->log, std::vector<std::string>{}) << "nothing sent";

    open();
    type(*screen);
    apptest::tapNavigationBack(f, *screen);
    f.driver.alert().tap(pf::localizedString("SEND"));
    f.settle(1);
    EXPECT_EQ(screen->log, (std::vector<std::string>{"send Nice cut"}));
    EXPECT_EQ(screen->inputBox()->textEditor()->text(), "");
    EXPECT_EQ(f.navigation->topViewController(), screen.get());
}

// activateInput: a bar that takes no touches is exclusive-touch, and a tap on its editor starts no typing.
TEST(ZRInputBoxViewController, ActivateInputBothWays) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(3);
    f.show(screen);
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        screen->activateInput(active);
        EXPECT_EQ(screen->inputBox()->isUserInteractionEnabled(), active);
        EXPECT_EQ(screen->inputBox()->isExclusiveTouch(), !active);
        const pf::CGRect editor = screen->inputBox()->textEditor()->frame();
        const pf::CGRect box = screen->inputBox()->frame();
        f.driver.tap(
            pf::CGPointMake(box.origin.x + pf::CGRectGetMidX(editor), box.origin.y + pf::CGRectGetMidY(editor)));
        EXPECT_EQ(screen->inputBox()->isFirstResponder(), active);
        screen->endEditing();
        EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
    }
}

// scrollToIndexPath: the row ends at the bottom of the visible list (460 points high with the 44-point bar), never
// above the keyboard's inset; a row the list does not have scrolls as an empty one at the top would.
TEST(ZRInputBoxViewController, ScrollToIndexPathKeepsWithinTheKeyboardInset) {
    apptest::ShellScreenFixture f;
    struct Case {
        const char* what;
        size_t rows;
        long row;
        float keyboard;
        float offset;
    } cases[] = {
        {"first row of a short list", 3, 0, 0, 0},
        {"first row of a short list over the keyboard", 3, 0, 216, -216},
        {"last of 30 rows", 30, 29, 0, 30 * 44 - 460},
        {"last of 30 rows over the keyboard", 30, 29, 216, 30 * 44 - 460},
        {"a row beyond the list", 3, 7, 216, -216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto screen = makeScreen(c.rows);
        screen->view();
        screen->inputBoxShouldResizeByKeyboardHeightInputBarHeight(c.keyboard, 44);
        screen->tableView()->setContentOffset(pf::CGPointMake(5, 17));
        screen->scrollToIndexPath(pf::NSIndexPath{0, c.row});
        EXPECT_EQ(screen->tableView()->contentOffset(), pf::CGPointMake(0, c.offset));
    }
}

// setTableView: the old list leaves the wrapper, the new one goes in just below the bar (so a touch catcher stays
// above it) and keeps its frame until the next layout.
TEST(ZRInputBoxViewController, SetTableViewPlacesTheNewListBelowTheBarWithoutLayingItOut) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(3);
    f.show(screen);
    screen->beginEditingWithPlaceHolder("");
    f.driver.advance(0.3);
    pf::UIView& wrapper = *screen->viewIfLoaded();
    ASSERT_EQ(wrapper.subviews().size(), 3u) << "list, bar, catcher";
    auto old = screen->tableView();

    auto replacement = ZRTableView::create(CGRectMake(10, 20, 30, 40), pf::UITableViewStylePlain);
    screen->setTableView(replacement);
    EXPECT_EQ(old->superview(), nullptr);
    EXPECT_EQ(screen->tableView(), replacement);
    ASSERT_EQ(wrapper.subviews().size(), 3u);
    EXPECT_EQ(wrapper.subviews()[0], replacement);
    EXPECT_EQ(wrapper.subviews()[1].get(), screen->inputBox());
    EXPECT_STREQ(wrapper.subviews()[2]->className(), "ZRDetectingView");
    EXPECT_EQ(replacement->frame(), CGRectMake(10, 20, 30, 40));
    screen->calculateLayout();
    EXPECT_EQ(replacement->frame(), wrapper.subviews()[2]->frame());
    screen->endEditing();
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
}

// A memory warning while another screen covers it drops the list and the bar with the wrapper; coming back builds
// one of each again, with the rows.
TEST(ZRInputBoxViewController, MemoryWarningWhileHiddenRebuildsOneListAndOneBar) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(3);
    f.show(screen);
    f.navigation->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
    f.driver.drain();
    pf::UIViewController::broadcastMemoryWarning();
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_EQ(screen->tableView(), nullptr);
    EXPECT_EQ(screen->inputBox(), nullptr);

    f.navigation->popViewControllerAnimated(false);
    f.driver.drain();
    ASSERT_TRUE(screen->isViewLoaded());
    const auto& subviews = screen->viewIfLoaded()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    EXPECT_EQ(subviews[0], screen->tableView());
    EXPECT_EQ(subviews[1].get(), screen->inputBox());
    EXPECT_NE(f.driver.findText("Comment 3"), nullptr);
}

// Status-bar notifications without a usable frame change nothing; a frame of any finite height is taken.
TEST(ZRInputBoxViewController, StatusBarNotificationsWithoutAFrameChangeNothing) {
    apptest::ShellScreenFixture f;
    auto screen = makeScreen(3);
    screen->view();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::shared_ptr<pf::Dictionary> userInfo;
        int32_t statusBar;
    } cases[] = {
        {"no user info", nullptr, 20},
        {"no frame", pf::Dictionary::create(), 20},
        {"the frame as text",
         pf::Dictionary::create(
             {{pf::UIApplicationStatusBarFrameUserInfoKey, pf::String::create("{{0, 0}, {320, 40}}")}}),
         20},
        {"a height that is not a number", statusBarFrame(nan), 20},
        {"an infinite height", statusBarFrame(inf), 20},
        {"an in-call bar", statusBarFrame(40.7f), 40},
        {"an enormous height", statusBarFrame(1e30f), std::numeric_limits<int32_t>::max()},
        {"no status bar", statusBarFrame(0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        postStatusBarFrame(c.userInfo);
        EXPECT_EQ(screen->statusBarHeight(), c.statusBar);
        EXPECT_EQ(screen->tableView()->frame().size.height, 504 - 20 - 44 + float(c.statusBar));
    }
}

// A screen of zero size: the page bottom is below 0, so the wrapper is 0 high; the screen loads, types, lays out,
// draws and goes away without harm.
TEST(ZRInputBoxViewController, ZeroScreenBoundsDoNoHarm) {
    apptest::ShellScreenFixture f;
    struct Restore {
        pf::CGRect bounds = gScreenBounds;
        ~Restore() { gScreenBounds = bounds; }
    } restore;
    gScreenBounds = pf::CGRectZero;
    auto screen = makeScreen(3);
    f.show(screen);
    EXPECT_EQ(screen->wrapperHeight(), 0u);
    screen->beginEditingWithPlaceHolder("Reply");
    f.driver.type("hi\n");
    screen->inputBoxShouldResizeByKeyboardHeightInputBarHeight(std::numeric_limits<float>::quiet_NaN(), 1e30f);
    screen->scrollToIndexPath(pf::NSIndexPath{0, 2});
    EXPECT_NE(f.driver.screenshot("zero-bounds"), nullptr);
    EXPECT_EQ(screen->log, (std::vector<std::string>{"send hi"}));
    f.navigation->setViewControllers({pf::UIViewController::create<ZRViewController>()}, false);
    f.driver.drain();
    std::weak_ptr<CommentScreen> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
}

// A screen torn down while the user types, its touch catcher out: nothing is left calling it or observing for it.
TEST(ZRInputBoxViewController, TornDownWhileTyping) {
    apptest::ShellScreenFixture f;
    f.navigation->setViewControllers({pf::UIViewController::create<ZRViewController>()}, false);
    f.driver.drain();
    const size_t observers = pf::NotificationCenter::defaultCenter().observerCount();
    auto screen = makeScreen(3);
    f.show(screen);
    screen->beginEditingWithPlaceHolder("Reply");
    f.driver.advance(0.3);
    std::weak_ptr<ZRInputBox> bar = std::static_pointer_cast<ZRInputBox>(screen->inputBox()->self());
    f.navigation->setViewControllers({pf::UIViewController::create<ZRViewController>()}, false);
    f.driver.drain();
    std::weak_ptr<CommentScreen> gone = screen;
    screen.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(bar.expired());
    EXPECT_EQ(pf::NotificationCenter::defaultCenter().observerCount(), observers);
    postStatusBarFrame(statusBarFrame(40));
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
}

// The screen as a person sees it: a comment list under its title with the bar at the bottom, then with the keyboard
// up and a reply typed.
TEST(ZRInputBoxViewControllerScreens, CommentListWithTheKeyboardDownAndUp) {
    apptest::ShellScreenFixture f;
    auto screen = pf::UIViewController::create<CommentScreen>();
    screen->rows = {
        "Mia: the ending is the best part",
        "Leo: watched it three times already",
        "Sam: which song is this?",
        "Ana: the light at the harbour, wow",
        "Kit: saving this one for later",
        "Noa: same here, on repeat all day",
        "Eli: first!",
        "Ivy: the making-of is worth a look",
        "Ray: see you all there on Saturday",
        "Zoe: more of these please",
        "Max: how long did this take?",
        "Ada: the cut at 0:07 is perfect",
    };
    screen->setTitle("Comments");
    f.show(screen);
    screen->inputBox()->setPlaceHolder("Add a comment");
    f.expectGoldens("InputBoxScreenKeyboardDown");

    screen->beginEditingWithPlaceHolder("Reply to Mia");
    f.driver.type("Agreed, and the music fits it so well");
    f.driver.advance(0.3);
    f.expectGoldens("InputBoxScreenKeyboardUp");
    screen->endEditing();
    EXPECT_TRUE(f.driver.settle(2)) << f.driver.lastReport();
}

} // namespace
