// The reply screens of a comment notice, against the app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRNotice.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIWindow.h"
#include "social/notices/NoticeCell.h"
#include "social/notices/NoticeViewController.h"
#include "social/notices/ReplyViewController.h"
#include "social/notices/ZRReplyNoticeViewController.h"
#include "social/tests/NoticeTestKit.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/ZRInputBox.h"
#include "widgets/text/ZRTextEditor.h"

namespace {

using apptest::ShellScreenFixture;
using namespace noticetest;

// This is the placeholder as the box shows it. The text sent starts with the same words, followed
// by a colon and a blank.
std::string replyPrefix(const std::string& name) {
    return pf::localizedString("REPLY") + " @" + name;
}

// The reply screen of a comment notice pushed over a root screen.
struct Reply {
    // The root is shown first so that the reply screen has something to return to. A fatal
    // assertion cannot be used in a constructor, so a failed create is recorded and leaves the
    // screen null; each test therefore asserts the screen before using it.
    explicit Reply(ShellScreenFixture& fx, const Notice& n = notice(3)) : fx(fx) {
        root = apptest::StandInScreen::make("RootScreen");
        fx.show(root);
        record = noticeRecord(n);
        screen = ReplyViewController::create(record);
        if (!screen) {
            ADD_FAILURE() << "no reply screen";
            return;
        }
        fx.navigation->pushViewController(screen, false);
        fx.settle(1);
    }
    // This and the two accessors below go through the screen pointer, so they must not be called
    // once a test has reset it.
    ZRTableView& table() const { return *screen->tableView(); }
    ZRInputBox& box() const { return *screen->replyInputBox(); }
    std::optional<std::string> placeHolder() const { return box().textEditor()->placeHolder(); }

    // Held by reference: the fixture has to be declared before this struct and outlive it.
    ShellScreenFixture& fx;
    std::shared_ptr<ZRViewController> root;
    std::shared_ptr<ZRNotice> record;
    // This reference keeps the screen alive after it leaves the navigation stack. Tests about an
    // answer that finds no screen reset it first.
    std::shared_ptr<ReplyViewController> screen;
};

// Builds the request body a reply should produce. The video is the one the notice is about:
// notice(3) leads to 503.
std::string submitRequest(int videoId, const std::string& content) {
    return R"({"videoId":)" + std::to_string(videoId) + R"(,"content":)" + quoted(content) + "}";
}

TEST(ReplyScreen, OnLoadTheKeyboardComesUpWithTheSendersNameAsPlaceholder) {
    ShellScreenFixture fx;
    Reply s(fx);
    ASSERT_TRUE(s.screen);
    EXPECT_EQ(s.screen->title(), pf::localizedString("NOTICE_CENTER"));
    EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
    EXPECT_FALSE(s.screen->autoHidesInputBox());
    EXPECT_EQ(s.screen->aryNotices(), std::vector<std::shared_ptr<ZRNotice>>{s.record});
    EXPECT_EQ(s.screen->replyingNotice(), s.record);
    // The stored name is the whole prefix with "@", not the bare nickname.
    EXPECT_EQ(s.screen->repliedNickName(), std::optional<std::string>(replyPrefix("Sender 3")));
    EXPECT_EQ(s.placeHolder(), std::optional<std::string>(replyPrefix("Sender 3")));
    EXPECT_TRUE(s.box().isFirstResponder());
    EXPECT_TRUE(s.box().isUserInteractionEnabled());
    EXPECT_GT(s.screen->keyboardHeight(), 0);

    // The one row: the notice, selected, the list fixed.
    EXPECT_EQ(s.table().numberOfRowsInSection(0), 1);
    // The row is selected by the screen itself on load; nothing has been tapped at this point.
    EXPECT_EQ(s.table().indexPathForSelectedRow(), std::optional<pf::NSIndexPath>(pf::NSIndexPath{0, 0}));
    EXPECT_FALSE(s.table().isScrollEnabled());
    EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, s.record->contentHeight() + 58);
    auto* cell = dynamic_cast<NoticeCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->notice(), s.record);
    EXPECT_EQ(cell->selectionStyle(), pf::UITableViewCellSelectionStyleNone);
    EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
    // The list shows its row above the keyboard, with no touch catcher over it.
    const pf::CGRect row = s.table().convertRectToView(s.table().rectForRowAtIndexPath({0, 0}), nullptr);
    // Both rectangles are converted to window coordinates, since the row and the box lie in
    // different views. The bottom of the row may touch the top of the box but not go below it.
    EXPECT_LE(row.origin.y + row.size.height, s.box().convertRectToView(s.box().bounds(), nullptr).origin.y);
}

TEST(ReplyScreen, LeadingBlanksThenReturnsThenLineFeedsAreStripped) {
    struct Case {
        const char* name;
        std::string typed;
        // No value means that nothing may be sent. The stripping function itself then returns an
        // empty string.
        std::optional<std::string> sent;
    };
    // Blanks, returns and line feeds are taken off in three passes, each run once and in that
    // order. For "\n  hello" the first two passes find nothing and the third removes the line
    // feed, so the two blanks behind it stay. Text that is one blank after this still counts as
    // text and is sent.
    const Case cases[] = {
        {"leading blanks", "   hello", "hello"},
        {"a line feed and two blanks keep the blanks", "\n  hello", "  hello"},
        {"blanks, returns, line feeds in that order", "  \r\r\n\nhello", "hello"},
        {"a return after a line feed stays", "\n\rhello", "\rhello"},
        {"a line feed and a blank send the blank", "\n ", " "},
        {"inside and at the end untouched", " a \n b ", "a \n b "},
        {"nothing", "", std::nullopt},
        {"blanks only", "    ", std::nullopt},
        {"blanks then line feeds", "  \n\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplyViewController::strippedReplyText(c.typed), c.sent.value_or(""));
        // A new fixture for each case starts with no recorded requests, so the count of one below
        // belongs to this case alone.
        ShellScreenFixture fx;
        Reply s(fx);
        ASSERT_TRUE(s.screen);
        fx.appServer.setReply(kSubmit, statusReply(0));
        s.screen->inputBoxDidFinishText(c.typed);
        fx.settle(1);
        if (!c.sent) {
            // Absence can only be checked after a request would have had time to arrive, so the
            // fence comes before the look at the empty list.
            ASSERT_TRUE(fx.fence(0.5));
            EXPECT_TRUE(fx.appServer.frames(kSubmit).empty());
            EXPECT_FALSE(waiting());
            // With nothing to send, the screen stays open and the keyboard stays up, so the user
            // can go on typing.
            EXPECT_EQ(fx.navigation->topViewController(), s.screen.get());
            EXPECT_TRUE(s.box().isFirstResponder());
            continue;
        }
        ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
        expectBodies(fx, kSubmit, {submitRequest(503, replyPrefix("Sender 3") + ": " + *c.sent)});
    }
}

TEST(ReplyScreen, SendingCommentsOnTheNoticesVideoAndReturnsToTheScreenBelowWithoutAnOverlay) {
    ShellScreenFixture fx;
    Reply s(fx);
    ASSERT_TRUE(s.screen);
    auto between = apptest::StandInScreen::make("Between");
    // The stack becomes root, reply, Between, reply. With a screen between the two replies, going
    // back one step can be told from going back to the root.
    fx.navigation->pushViewController(between, false);
    fx.settle(1);
    fx.navigation->pushViewController(ReplyViewController::create(s.record), false);
    fx.settle(1);
    auto top = std::dynamic_pointer_cast<ReplyViewController>(fx.navigation->viewControllers().back());
    ASSERT_TRUE(top);
    // After the two resets the test owns neither reply screen. The navigation stack still holds
    // both, so the weak pointer can expire only if the upper one is popped and the pending request
    // does not keep it alive.
    std::weak_ptr<ReplyViewController> weak = top;
    top.reset();
    s.screen.reset();

    fx.appServer.setReply(kSubmit, statusReply(0));
    // Replies are held before the text is sent, so what follows sees the screen go back while the
    // answer is still out.
    fx.appServer.setHoldReplies(true);
    fx.driver.type("  great shot");
    fx.driver.pressReturn();
    ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
    fx.settle(2);
    expectBodies(fx, kSubmit, {submitRequest(503, replyPrefix("Sender 3") + ": great shot")});
    // Back at the screen it was opened from with the answer still out, and no overlay.
    EXPECT_EQ(fx.navigation->viewControllers().size(), 3u);
    // Three screens are left of the four: the root, the lower reply screen and this one.
    EXPECT_EQ(fx.navigation->topViewController(), between.get());
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(weak.expired());

    // The answer finds no screen; only a toast says it went (ReplyScreen.TheAnswerIsToldByAToastOverTheRoot).
    fx.appServer.setHoldReplies(false);
    // Holding is switched off first, then the reply already held is let go. The wait that follows
    // makes sure the late answer has been handled before the last checks.
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForAnswers());
    EXPECT_FALSE(waiting());
    EXPECT_EQ(fx.navigation->topViewController(), between.get());
}

// The screen has gone back to the root when the answer comes: a toast over the root tells whether the reply went.
TEST(ReplyScreen, TheAnswerIsToldByAToastOverTheRoot) {
    const std::pair<int, const char*> cases[] = {{0, "REPLY_SENT"}, {5, "REPLY_NOT_SENT"}};
    for (const auto& [status, key] : cases) {
        SCOPED_TRACE(key);
        // The toast is one shared object that outlives a fixture. Without this reset, the toast of
        // the first status could pass for that of the second.
        KXToastView::resetSharedInstance();
        ShellScreenFixture fx;
        Reply s(fx);
        ASSERT_TRUE(s.screen);
        // With the test's reference gone, the screen can die when it is popped, so the toast has
        // to come without its help.
        s.screen.reset();
        fx.appServer.setReply(kSubmit, statusReply(status));
        fx.appServer.setHoldReplies(true);
        fx.driver.type("thanks");
        fx.driver.pressReturn();
        ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
        fx.settle(1);
        EXPECT_EQ(fx.navigation->topViewController(), s.root.get());
        // A toast without a superview is not on screen. This is the test used throughout for
        // whether one shows.
        EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr) << "nothing said before the answer";
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(fx.waitForServers([] { return KXToastView::sharedInstance()->superview() != nullptr; }));
        EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString(key));
        // In the app's window, not in the waiting overlay's, which goes as it fades.
        EXPECT_EQ(KXToastView::sharedInstance()->window(), fx.window.get());
        fx.settle(0.5);
        fx.driver.screenshot(std::string("toast-") + key, 2);
        // Said once: a later comment answer elsewhere brings no second toast.
        fx.settle(4);
        EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr);
        // Posting the notification by hand stands for some other comment going through. An
        // observer left over from this reply would answer it with a second toast.
        pf::NotificationCenter::defaultCenter().postNotification(ZRNotificationName::kSubmitCommentOK);
        EXPECT_EQ(KXToastView::sharedInstance()->superview(), nullptr);
    }
    KXToastView::resetSharedInstance();
}

TEST(ReplyScreen, AnIndicatorOfTheRootIsLeftToItWhenTheAnswerArrives) {
    ShellScreenFixture fx;
    Reply s(fx);
    ASSERT_TRUE(s.screen);
    // A second reference, so the screen outlives its pop and is still there to receive the answer.
    auto screen = s.screen;
    // The header is a string here, so this is an answer whose status cannot be read. That path,
    // too, has to leave the root's indicator alone.
    fx.appServer.setReply(kSubmit, R"({"response_header":"unreadable"})");
    fx.appServer.setHoldReplies(true);
    screen->inputBoxDidFinishText("hi");
    ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
    fx.settle(1);
    // The screen still lives (held here); the root starts a wait of its own before the answer comes.
    s.root->startWaiting();
    fx.settle(1);
    // Sending shows no overlay on this screen, so the one seen here is the root's.
    ASSERT_TRUE(waiting());
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForAnswers());
    // The answer has been handled by now. Had the reply screen stopped waiting on its own account,
    // the root's overlay would be gone.
    EXPECT_TRUE(waiting());
    s.root->stopWaiting();
    fx.settle(1);
}

TEST(ReplyScreen, SelectingTheRowWhileAnsweringOnlyDeselectsIt) {
    ShellScreenFixture fx;
    Reply s(fx);
    ASSERT_TRUE(s.screen);
    // Selecting a row from code does not notify the delegate, as in UIKit, so the helper makes the
    // delegate call itself to act like a tap.
    auto select = [&] {
        s.table().selectRowAtIndexPath(pf::NSIndexPath{0, 0}, false, pf::UITableViewScrollPositionNone);
        s.screen->tableViewDidSelectRowAtIndexPath(s.table(), pf::NSIndexPath{0, 0});
        fx.settle(1);
    };
    fx.driver.type("half");
    select();
    // While an answer is being written, the tap changes nothing but the selection: notice,
    // placeholder, typed text and keyboard are checked to be as before.
    EXPECT_FALSE(s.table().indexPathForSelectedRow());
    EXPECT_EQ(s.screen->replyingNotice(), s.record);
    EXPECT_EQ(s.placeHolder(), std::optional<std::string>(replyPrefix("Sender 3")));
    EXPECT_EQ(s.box().textEditor()->text(), "half");
    EXPECT_TRUE(s.box().isFirstResponder());

    // The keyboard goes: the answer ends, the box is emptied.
    s.screen->endEditing();
    fx.settle(1);
    // Notice and name are cleared together. With no notice being answered, the same selection
    // below takes the other path and starts an answer.
    EXPECT_FALSE(s.screen->replyingNotice());
    EXPECT_FALSE(s.screen->repliedNickName());
    EXPECT_EQ(s.box().textEditor()->text(), "");
    EXPECT_FALSE(s.placeHolder());
    EXPECT_FALSE(s.table().indexPathForSelectedRow());

    // Selected now, the row starts a new answer: the keyboard comes up with the placeholder, the bar inactive.
    select();
    EXPECT_EQ(s.screen->replyingNotice(), s.record);
    EXPECT_EQ(s.screen->repliedNickName(), std::optional<std::string>(replyPrefix("Sender 3")));
    EXPECT_EQ(s.placeHolder(), std::optional<std::string>(replyPrefix("Sender 3")));
    EXPECT_TRUE(s.box().isFirstResponder());
    // On load the box takes touches, but after the keyboard has gone down once, a new answer
    // started from the row leaves it not taking them, although it is first responder.
    EXPECT_FALSE(s.box().isUserInteractionEnabled());
    // The row stays selected this time, while selecting it in the middle of an answer took the
    // selection away.
    EXPECT_TRUE(s.table().indexPathForSelectedRow());
}

TEST(ReplyScreen, CommentNoticesOfTheCentreOpenIt) {
    ShellScreenFixture fx;
    fx.appServer.setReply(kNotices, noticesReply({notice(3), notice(4, 2)}));
    auto centre = pf::UIViewController::create<NoticeViewController>();
    fx.show(centre);
    ASSERT_TRUE(fx.waitForServers([&] { return !centre->isRequesting(); }));
    fx.settle(1);
    auto* table = centre->tableView().get();
    // Cells exist only after layout, and without one cellForRowAtIndexPath has nothing to return.
    table->layoutIfNeeded();
    auto* cell = table->cellForRowAtIndexPath(pf::NSIndexPath{0, 0});
    ASSERT_TRUE(cell);
    // The point is inside the cell and converted to window coordinates, so the tap goes through
    // hit testing and the table's own selection rather than straight to the delegate.
    fx.driver.tap(cell->convertPointToView(pf::CGPointMake(200, 70), nullptr));
    fx.settle(1);
    auto reply = std::dynamic_pointer_cast<ReplyViewController>(fx.navigation->viewControllers().back());
    ASSERT_TRUE(reply);
    // Compares pointers: the reply screen works on the centre's own record, not on a copy with
    // equal values.
    EXPECT_EQ(reply->replyingNotice(), centre->aryNotices().front());
    EXPECT_TRUE(reply->replyInputBox()->isFirstResponder());

    // Sent: back at the centre, whose row is no longer selected.
    fx.appServer.setReply(kSubmit, statusReply(0));
    fx.driver.type("thanks!");
    fx.driver.pressReturn();
    ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
    fx.settle(2);
    EXPECT_EQ(fx.navigation->topViewController(), centre.get());
    EXPECT_FALSE(table->indexPathForSelectedRow());
    expectBodies(fx, kSubmit, {submitRequest(503, replyPrefix("Sender 3") + ": thanks!")});
}

// ---- the earlier form

TEST(ReplyNoticeScreen, SendsWithTheSendersNameAsPrefixAndStays) {
    // The content is what the server should receive. This form sends "Sender 3: nice", without the
    // localized word and the "@" of the other screen.
    struct Case {
        const char* name;
        std::string nickName;
        std::string reply;
        std::string content;
    };
    // The outcome is the same for each answer: the overlay ends and the screen stays open. An
    // empty nickname drops the colon as well, so the text goes out bare.
    const Case cases[] = {
        {"accepted", "Sender 3", statusReply(0), "Sender 3: nice"},
        {"refused", "Sender 3", statusReply(4), "Sender 3: nice"},
        {"unreadable answer", "Sender 3", R"({"response_header":5,"response":"x"})", "Sender 3: nice"},
        {"no nick name", "", statusReply(0), "nice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        Notice n = notice(3);
        n.name = c.nickName;
        auto record = noticeRecord(n);
        auto screen = ZRReplyNoticeViewController::create(record);
        ASSERT_TRUE(screen);
        fx.show(screen);
        fx.settle(1);
        ASSERT_TRUE(screen->noticeTableView());
        EXPECT_EQ(screen->noticeTableView()->numberOfRowsInSection(0), 1);
        EXPECT_EQ(screen->noticeTableView()->rowHeight(), 82);
        auto* cell = dynamic_cast<NoticeCell*>(screen->noticeTableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->notice(), record);
        fx.appServer.setReply(kSubmit, c.reply);
        // The reply is held so that the overlay, which this form does show, can be seen before the
        // answer ends it.
        fx.appServer.setHoldReplies(true);
        // The input box stays within reach above the screen's own list.
        fx.driver.tap(*screen->replyInputBox()->textEditor());
        fx.settle(1);
        ASSERT_TRUE(screen->replyInputBox()->isFirstResponder());
        // Blank, return and line feed come in the order in which they are stripped, which leaves
        // "nice".
        screen->inputBoxDidFinishText(" \r\nnice");
        ASSERT_TRUE(waitForFrames(fx, kSubmit, 1));
        fx.settle(1);
        EXPECT_TRUE(waiting());
        EXPECT_FALSE(screen->replyInputBox()->isFirstResponder());
        // Down went the keyboard: the box emptied and no longer taking touches.
        EXPECT_EQ(screen->replyInputBox()->textEditor()->text(), "");
        EXPECT_FALSE(screen->replyInputBox()->isUserInteractionEnabled());
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // Waits for the overlay to go, which has to happen for the refused and the unreadable
        // answer too; an overlay left up would fail here.
        ASSERT_TRUE(fx.waitForServers([] { return !waiting(); }));
        expectBodies(fx, kSubmit, {submitRequest(503, c.content)});
        EXPECT_EQ(fx.navigation->topViewController(), screen.get());
    }
}

// ---- golden

TEST(ReplyScreen, GoldenAnsweringAComment) {
    ShellScreenFixture fx;
    Notice n{7,
             3,
             107,
             "Tobias",
             "Lovely light at the harbour, @Ingrid should see this",
             507,
             "2013-12-31 21:40:00",
             std::nullopt,
             std::nullopt};
    // The addresses have to be in the notice before Reply builds its record from it. The pictures
    // come from the fixture and have fixed colours, which keeps the rendering repeatable.
    n.avatar = fx.servePicture("/a/7.png", picture(80, 0.3, 0.5, 0.3));
    n.snapshot = fx.servePicture("/s/7.png", picture(120, 0.3, 0.5, 0.3));
    Reply s(fx, n);
    ASSERT_TRUE(s.screen);
    // Rendering before both pictures have arrived would give an image without them, and the golden
    // would depend on timing.
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "notice_reply", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "notice_reply@2", pf::Renderer::render(2));
    fx.driver.screenshot("notice_reply", 2);
}

} // namespace

namespace {

TEST(ReplyNoticeScreen, GoldenTheEarlierForm) {
    ShellScreenFixture fx;
    Notice n = notice(5);
    n.name = "Ingrid";
    n.content = "Is this the old harbour?";
    n.avatar = fx.servePicture("/a/5.png", picture(80, 0.6, 0.3, 0.4));
    n.snapshot = fx.servePicture("/s/5.png", picture(120, 0.4, 0.3, 0.6));
    // The form is pushed over a root here, whereas the test of its sending shows it as the first
    // screen.
    fx.show(apptest::StandInScreen::make("RootScreen"));
    auto screen = ZRReplyNoticeViewController::create(noticeRecord(n));
    ASSERT_TRUE(screen);
    fx.navigation->pushViewController(screen, false);
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "notice_reply_earlier", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "notice_reply_earlier@2", pf::Renderer::render(2));
    fx.driver.screenshot("notice_reply_earlier", 2);
}

// Me -> Notices -> a comment notice -> reply: the reply returns to the notice centre (not to Me), and its word comes
// as soon as the server acknowledges it, not after a wait of its own.
TEST(ReplyScreen, AReplyFromTheCentreReturnsToItAndIsConfirmedWhenAcknowledged) {
    // A toast left from an earlier test would satisfy the wait below at once, before this reply
    // was even answered.
    KXToastView::resetSharedInstance();
    ShellScreenFixture fx;
    fx.show(apptest::StandInScreen::make("KMMineViewController"));
    fx.appServer.setReply(kNotices, noticesReply({notice(3)}));
    auto centre = pf::UIViewController::create<NoticeViewController>();
    // The centre is pushed, not shown as root, so returning to it and returning to the root lead
    // to different screens.
    fx.navigation->pushViewController(centre, false);
    ASSERT_TRUE(fx.waitForServers([&] { return !centre->isRequesting(); }));
    fx.settle(1);
    centre->tableView()->layoutIfNeeded();
    auto* cell = centre->tableView()->cellForRowAtIndexPath(pf::NSIndexPath{0, 0});
    ASSERT_TRUE(cell);
    fx.driver.tap(cell->convertPointToView(pf::CGPointMake(200, 70), nullptr));
    fx.settle(1);
    ASSERT_TRUE(dynamic_cast<ReplyViewController*>(fx.navigation->topViewController()));

    // The server answers at once: the toast follows within the few passes the loopback takes.
    fx.appServer.setReply(kSubmit, statusReply(0));
    fx.driver.type("thanks!");
    // Read just before the return key, so the measured span covers sending, the server's answer
    // and the toast. The clock is the platform's, which runs in virtual time, so the half second
    // does not depend on the speed of the machine.
    const double sent = pf::Clock::currentTime();
    fx.driver.pressReturn();
    ASSERT_TRUE(fx.waitForServers([] { return KXToastView::sharedInstance()->superview() != nullptr; }));
    EXPECT_LT(pf::Clock::currentTime() - sent, 0.5) << "told when the answer came";
    // One request exactly: the return key must not send the reply twice.
    ASSERT_EQ(fx.appServer.frames(kSubmit).size(), 1u);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::localizedString("REPLY_SENT"));
    EXPECT_EQ(fx.navigation->topViewController(), centre.get());
    // Lets the toast run out before the shared instance is dropped, so the next test starts
    // without one.
    fx.settle(4);
    KXToastView::resetSharedInstance();
}

} // namespace
