// The notice centre, its rows and the second notice list, against the app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/model/ZRClientUser.h"
#include "core/model/ZRNotice.h"
#include "core/model/ZRNoticeModel.h"
#include "core/services/ZRCoreServices.h"
#include "feed/lists/KMFeedScreens.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "social/notices/NoticeCell.h"
#include "social/notices/NoticeViewController.h"
#include "social/notices/ReplyViewController.h"
#include "social/notices/ZRNoticeListView.h"
#include "social/notices/ZRNoticeListViewController.h"
#include "social/tests/NoticeTestKit.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMRefreshControl.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/RTRichTextLabel.h"

namespace {

using apptest::ShellScreenFixture;
using namespace noticetest;

// The comment screens the play buttons open, recorded as "comments #<movie id>".
class RecordingCommentScreens : public KMFeedScreens {
public:
    // Recorded without a number, so a play button that went by the movie object instead of its id
    // would fail the comparison with "comments #503".
    std::shared_ptr<ZRViewController> makeCommentScreen(const std::shared_ptr<ZRUser>&,
                                                        const std::shared_ptr<ZRMovie>&) override {
        requests.push_back("comments");
        return apptest::StandInScreen::make("CommentListViewController");
    }
    std::shared_ptr<ZRViewController> makeCommentScreenForMovieId(std::uint32_t movieId) override {
        requests.push_back("comments #" + std::to_string(movieId));
        return apptest::StandInScreen::make("CommentListViewController");
    }
    std::shared_ptr<ZRViewController> makePraiserList(const std::shared_ptr<ZRMovie>&, bool) override {
        return nullptr;
    }
    bool beginCommentInput(ZRViewController&, const std::string&) override { return false; }
    std::vector<std::string> requests;
};

// The shared screens are global state. The destructor puts them back to null even when a failed
// ASSERT leaves the test early, so the next test does not inherit this recorder.
struct CommentScreensRegistration {
    // Being initialised at its declaration, the recorder exists before the constructor's body
    // registers it.
    std::shared_ptr<RecordingCommentScreens> screens = std::make_shared<RecordingCommentScreens>();
    CommentScreensRegistration() { KMFeedScreens::setShared(screens); }
    ~CommentScreensRegistration() { KMFeedScreens::setShared(nullptr); }
};

// Looked up at each call, so a loop that builds a new fixture for each case does not hold on to a
// user from an earlier one.
std::shared_ptr<ZRClientUser> me() {
    return ZRCoreServices::currentUser();
}

// The notice centre as the root of the fixture's navigation.
struct Centre {
    // Keeps a reference to the fixture, so it has to be declared after the fixture and go out of
    // scope before it.
    explicit Centre(ShellScreenFixture& fx) : fx(fx) {}

    // Returns void because ASSERT_TRUE needs that. A failure ends this function alone, not the
    // test that called it. Tests call it themselves when they want to look at the screen before it
    // is shown.
    void make() {
        screen = pf::UIViewController::create<NoticeViewController>();
        ASSERT_TRUE(screen);
    }
    // Shown with page 1 answered by the notices; waits until the answer is in.
    void load(const std::vector<Notice>& list) {
        // The reply has to be in place before the screen is shown, as its first appearance sends
        // the request.
        fx.appServer.setReply(kNotices, noticesReply(list));
        if (!screen) {
            make();
        }
        fx.show(screen);
        // isRequesting is true from creation on, so this wait cannot pass before the first page
        // has been answered.
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }));
        fx.settle(1);
    }
    // Waits until the page or delete out has been answered.
    bool idle() {
        // Two things may be out at once, a page and a delete. A negative editingRow means that no
        // delete is waiting.
        return fx.waitForServers([&] { return !screen->isRequesting() && screen->editingRow() < 0; });
    }
    ZRTableView& table() const { return *screen->tableView(); }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& n : screen->aryNotices()) {
            list.push_back(n->nickName().value_or("?"));
        }
        return list;
    }
    // Tells the load-more button from any other footer by comparing addresses, so a different view
    // in its place shows up as "other".
    std::string footer() const {
        auto view = table().tableFooterView();
        if (!view) {
            return "none";
        }
        return view.get() == screen->loadMoreButton() ? "load more" : "other";
    }
    // A table has cells only for rows in view, so the row is scrolled in and laid out before it is
    // asked for. The pointer stands for that row only until scrolling reuses the cell.
    NoticeCell* cell(long row) {
        table().scrollToRowAtIndexPath(pf::NSIndexPath{0, row}, pf::UITableViewScrollPositionNone, false);
        table().layoutIfNeeded();
        return dynamic_cast<NoticeCell*>(table().cellForRowAtIndexPath(pf::NSIndexPath{0, row}));
    }

    ShellScreenFixture& fx;
    std::shared_ptr<NoticeViewController> screen;
};

// Builds the names that the numbered notices carry, so an expected list can be written as ids: {1,
// 3} gives "Sender 1" and "Sender 3".
std::vector<std::string> senderNames(std::initializer_list<int> ids) {
    std::vector<std::string> list;
    for (int id : ids) {
        list.push_back("Sender " + std::to_string(id));
    }
    return list;
}

// A label without text reads as an empty string here, so that case fails a comparison instead of
// dereferencing null.
std::string contentText(const NoticeCell& cell) {
    auto text = cell.contentLabel()->text();
    return text ? text->utf8() : std::string();
}

// ---- the first page

TEST(NoticeCentre, FirstAppearanceAsksForPageOneWhenSignedInAndClearsTheCountEachTime) {
    struct Case {
        const char* name;
        bool signedIn;
    };
    for (const Case& c : {Case{"signed in", true}, Case{"not signed in", false}}) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        Centre s(fx);
        s.make();
        EXPECT_EQ(s.screen->title(), pf::localizedString("NOTICE_CENTER"));
        EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
        EXPECT_TRUE(s.screen->autoHidesInputBox());
        // The flag is already set before anything has been sent, and page 0 below means that no
        // page has come in yet.
        EXPECT_TRUE(s.screen->isRequesting());
        EXPECT_EQ(s.screen->editingRow(), -1);
        EXPECT_EQ(s.screen->currentPage(), 0);
        // A count other than 0 is needed for the clearing at the appearance to be visible.
        me()->setNoticeCount(4);
        if (!c.signedIn) {
            me()->setUnauthorized();
        }
        fx.appServer.setReply(kNotices, noticesReply(notices(1, 3)));
        // With the answers held back, the state between request and reply can be examined without
        // a race.
        fx.appServer.setHoldReplies(true);
        fx.show(s.screen);
        EXPECT_EQ(me()->noticeCount(), 0u);
        if (!c.signedIn) {
            // The fence gives a frame that was wrongly sent time to arrive, without which an empty
            // log would prove nothing.
            ASSERT_TRUE(fx.fence());
            EXPECT_TRUE(fx.appServer.frames(kNotices).empty());
            // Signed out, the flag stays as it was at creation although no request went out.
            EXPECT_TRUE(s.screen->isRequesting());
            continue;
        }
        ASSERT_TRUE(waitForFrames(fx, kNotices, 1));
        fx.settle(1);
        EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
        // The input box takes no touches on this screen.
        EXPECT_FALSE(s.screen->tableView()->isHidden());

        // Nothing else is asked before the first answer.
        s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
        s.screen->clickForMoreButtonPressed();
        ASSERT_TRUE(fx.fence());
        expectBodies(fx, kNotices, {pageRequest(1)});
        EXPECT_EQ(s.table().numberOfRowsInSection(0), 0);

        // Holding is switched off before the release, so replies to later requests pass straight
        // through.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(s.idle());
        fx.settle(1);
        EXPECT_EQ(s.names(), senderNames({1, 2, 3}));
        EXPECT_EQ(s.table().numberOfRowsInSection(0), 3);
        EXPECT_EQ(s.screen->currentPage(), 1);
        // Three notices are fewer than a full page of ten, so there is nothing further to offer.
        EXPECT_EQ(s.footer(), "none");
        EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStatePullDown);
        // Row heights: the notice's content height + 58.
        EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height,
                  s.screen->aryNotices()[0]->contentHeight() + 58);

        // Shown again (back from a pushed screen): no page is asked, the count is cleared again.
        me()->setNoticeCount(2);
        // The push and pop give the screen a second appearance, with the count raised again just
        // before.
        fx.navigation->pushViewController(apptest::StandInScreen::make("Other"), false);
        fx.settle(1);
        fx.navigation->popViewControllerAnimated(false);
        fx.settle(1);
        EXPECT_EQ(me()->noticeCount(), 0u);
        ASSERT_TRUE(fx.fence());
        EXPECT_EQ(fx.appServer.frames(kNotices).size(), 1u);
    }
}

// ---- pages, the footer and refresh

TEST(NoticeCentre, AFullPageShowsTheFooterAndAPull16PointsPastTheEndAsksForTheNext) {
    ShellScreenFixture fx;
    Centre s(fx);
    s.load(notices(1, 10));
    EXPECT_EQ(s.footer(), "load more");

    // Just short of 16 points past the end: nothing; at 16: page 2.
    fx.appServer.setReply(kNotices, noticesReply(notices(11, 10), 2));
    auto& table = s.table();
    // The offset at which the end of the content meets the bottom of the page. The pull is
    // measured from here, so 15 more must do nothing and 16 must ask.
    const pf::CGFloat end = table.contentSize().height - s.screen->pageHeight();
    table.setContentOffset(pf::CGPointMake(0, end + 15));
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(kNotices).size(), 1u);
    table.setContentOffset(pf::CGPointMake(0, end + 16));
    ASSERT_TRUE(fx.waitForServers([&] { return s.screen->currentPage() == 2; }));
    EXPECT_EQ(s.screen->aryNotices().size(), 20u);
    // Index 10 is the first notice of the second page, which shows that the page was added behind
    // the ten already there.
    EXPECT_EQ(s.screen->aryNotices()[10]->nickName(), std::optional<std::string>("Sender 11"));
    EXPECT_EQ(s.footer(), "load more");

    // The footer's tap asks for page 3; it spins until the answer, a short page that removes it.
    fx.appServer.setReply(kNotices, noticesReply(notices(21, 4), 3));
    fx.appServer.setHoldReplies(true);
    // Brings the footer into view for the tap. This offset is 0 points past the end, so the scroll
    // does not itself ask for a page.
    table.setContentOffset(pf::CGPointMake(0, table.contentSize().height - s.screen->pageHeight()));
    fx.settle(0.5);
    fx.driver.tap(*s.screen->loadMoreButton());
    // The server's log keeps earlier frames, so the third page is the third frame and not the
    // first new one.
    ASSERT_TRUE(waitForFrames(fx, kNotices, 3));
    EXPECT_EQ(s.screen->loadMoreButton()->currentTitle(), pf::localizedString("LOADING"));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.idle());
    // Twenty from two full pages and four from the short one. Four are fewer than ten, so the
    // footer goes.
    EXPECT_EQ(s.screen->aryNotices().size(), 24u);
    EXPECT_EQ(s.footer(), "none");
    EXPECT_EQ(s.screen->loadMoreButton()->currentTitle(), pf::localizedString("LOAD_MORE"));
    // The complete log shows that each page was asked for once, although the offset passed the end
    // during the test.
    expectBodies(fx, kNotices, {pageRequest(1), pageRequest(2), pageRequest(3)});
}

TEST(NoticeCentre, PullingToRefreshReplacesTheListWithPageOne) {
    ShellScreenFixture fx;
    Centre s(fx);
    s.load(notices(1, 10));
    // Without the wait the header would not take the pull and no second request would go out.
    fx.settle(4); // the header takes a new start 3 s after the last one
    fx.appServer.setReply(kNotices, noticesReply({notice(50), notice(51, 2)}));
    fx.driver.drag(s.table()).to(0, 40).to(0, 80).release();
    ASSERT_TRUE(waitForFrames(fx, kNotices, 2));
    ASSERT_TRUE(s.idle());
    fx.settle(2);
    EXPECT_EQ(s.names(), senderNames({50, 51}));
    // Replacing the list also sets the page back to 1, in step with the two rows now shown.
    EXPECT_EQ(s.screen->currentPage(), 1);
    EXPECT_EQ(s.footer(), "none");
    EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStatePullDown);
    expectBodies(fx, kNotices, {pageRequest(1), pageRequest(1)});
}

// Ends a load of a second page in seven ways and expects the same rows, page number and missing
// footer after each. Only the toast differs between them.
TEST(NoticeCentre, AnEmptyRefusedOrUnreadablePageKeepsTheRowsAndRemovesTheFooterAndAFailureSaysWhy) {
    struct Case {
        const char* name;
        std::string reply;
        std::string toast = {}; // a failure says why (the server's text, else the app's), the rows staying
    };
    // An unreadable answer is announced as a local failure, as when none came.
    const std::string unanswered = pf::localizedString("REQUEST_NOT_ANSWERED");
    const Case cases[] = {
        {"empty", noticesReply({}, 2)},
        {"refused", statusReply(3), "refused"},
        {"list of another type", statusReply(0, R"({"dataList":"none"})")},
        {"records of other types", statusReply(0, R"({"dataList":[1,"two",null,[3]]})")},
        {"no list", statusReply(0, R"({"pageInfo":{"currentPage":2}})")},
        {"unreadable header", R"({"response_header":"bad","response":{}})", unanswered},
        {"not an object", R"([1,2,3])", unanswered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The toast is shared between the rounds. Without a fresh one, the check for kNeverShown
        // would fail after the first case that shows a message.
        KXToastView::resetSharedInstance();
        ShellScreenFixture fx;
        Centre s(fx);
        s.load(notices(1, 10));
        ASSERT_EQ(s.footer(), "load more");
        fx.appServer.setReply(kNotices, c.reply);
        s.screen->clickForMoreButtonPressed();
        // Waits for the request to have arrived before waiting for its end, so that the checks
        // concern the second page.
        ASSERT_TRUE(waitForFrames(fx, kNotices, 2));
        ASSERT_TRUE(s.idle());
        EXPECT_EQ(s.screen->aryNotices().size(), 10u);
        EXPECT_EQ(s.table().numberOfRowsInSection(0), 10);
        // The page moves on only with notices: it stays 1 even when the answer names page 2 but
        // brings no list, as in the "no list" case.
        EXPECT_EQ(s.screen->currentPage(), 1);
        EXPECT_EQ(s.footer(), "none");
        EXPECT_EQ(s.screen->loadMoreButton()->currentTitle(), pf::localizedString("LOAD_MORE"));
        if (!c.toast.empty()) {
            EXPECT_EQ(KXToastView::sharedInstance()->titleText(), c.toast);
        } else {
            EXPECT_EQ(KXToastView::sharedInstance()->state(), KXToastView::kNeverShown);
        }
    }
}

TEST(NoticeCentre, MistypedNoticesShowAsRowsWithoutCrashing) {
    ShellScreenFixture fx;
    Centre s(fx);
    // Three records: one whose fields have the wrong JSON types, an empty object, and a proper
    // notice last to show that the bad ones do not spoil what follows.
    fx.appServer.setReply(kNotices, statusReply(0, R"({"dataList":[{"id":"x","type":"3","sender_id":[1],)"
                                                   R"("petName":5,"content":{"a":1},"videoId":"v","update_time":7,)"
                                                   R"("pic":false,"videoPic":12},{},)" +
                                                       noticeJson(notice(3, 2)) + "]}"));
    s.make();
    fx.show(s.screen);
    ASSERT_TRUE(s.idle());
    fx.settle(1);
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 3);
    // Fetching every cell makes it lay out its notice, which is where a mistyped field would do
    // harm.
    for (long row = 0; row < 3; ++row) {
        ASSERT_TRUE(s.cell(row));
    }
    EXPECT_EQ(s.cell(0)->nameLabel()->text(), "");
    // A videoPic that is a number is treated as no picture, so the row takes the image for a
    // removed video.
    EXPECT_EQ(s.cell(0)->snapshotView()->image(), NoticeCell::removedVideoImage());
    EXPECT_EQ(contentText(*s.cell(2)), pf::localizedString("NOTICE_SEND_FLOWER"));
    // Describing the screen reads the whole view tree, so a broken text or image would also
    // surface here.
    EXPECT_FALSE(fx.driver.describe().empty());
}

// ---- deleting

TEST(NoticeCentre, ASwipeDeletesTheNoticeAndARefusalPutsTheRowBack) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"accepted", statusReply(0), senderNames({1, 3})},
        {"refused", statusReply(5), senderNames({1, 2, 3})},
        {"unreadable", R"({"response_header":[],"response":1})", senderNames({1, 2, 3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        Centre s(fx);
        s.load({notice(1), notice(2, 2), notice(3)});
        fx.appServer.setReply(kDeleteNotice, c.reply);
        fx.appServer.setHoldReplies(true);
        auto* button = swipeRow(fx, s.table(), 1);
        ASSERT_TRUE(button);
        fx.driver.tap(*button);
        ASSERT_TRUE(waitForFrames(fx, kDeleteNotice, 1));
        EXPECT_TRUE(waiting());
        // The row is remembered by its index while the request out carries the notice's id: row 1
        // here is notice 2.
        EXPECT_EQ(s.screen->editingRow(), 1);
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(s.idle());
        fx.settle(2);
        EXPECT_FALSE(waiting());
        EXPECT_EQ(s.names(), c.rows);
        EXPECT_EQ(s.table().numberOfRowsInSection(0), static_cast<long>(c.rows.size()));
        expectBodies(fx, kDeleteNotice, {deleteRequest(2)});
        // The row that stays shows its video again.
        if (c.rows.size() == 3) {
            auto* cell = s.cell(1);
            ASSERT_TRUE(cell);
            EXPECT_FALSE(cell->showingDeleteConfirmation());
            EXPECT_FALSE(cell->snapshotView()->isHidden());
        }
    }
}

// Row 0 is notice 1 when it is deleted, but notice 9 once the refresh is in. Removal by index
// would leave 1 and 2, and removal by id leaves 9 and 2.
TEST(NoticeCentre, TheDeletedNoticeLeavesByItsIdAfterARefreshReorderedTheList) {
    ShellScreenFixture fx;
    Centre s(fx);
    s.load({notice(1), notice(2), notice(3)});
    // A refresh goes out, then the first row is deleted; the refresh's answer puts a new notice in front.
    fx.appServer.setReply(kNotices, noticesReply({notice(9), notice(1), notice(2)}));
    fx.appServer.setReply(kDeleteNotice, statusReply(0));
    // Both answers are held, so the delete is sent while the refresh is still out.
    fx.appServer.setHoldReplies(true);
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    ASSERT_TRUE(waitForFrames(fx, kNotices, 2));
    fx.settle(1);
    auto* button = swipeRow(fx, s.table(), 0);
    ASSERT_TRUE(button);
    fx.driver.tap(*button);
    ASSERT_TRUE(waitForFrames(fx, kDeleteNotice, 1));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(s.idle());
    fx.settle(2);
    expectBodies(fx, kDeleteNotice, {deleteRequest(1)});
    EXPECT_EQ(s.names(), senderNames({9, 2}));
    EXPECT_FALSE(waiting());
}

// ---- rows by type

TEST(NoticeCentre, RowsAndSelectionByNoticeType) {
    struct Case {
        int type;
        std::string content;
        std::string say;
        bool video;
        std::string opens; // the screen a selection opens
    };
    // Type 7 has no text of its own, so the row shows the comment like type 3, yet selecting it
    // opens the sender's centre and not the reply screen.
    const Case cases[] = {
        {1, pf::localizedString("NOTICE_FOLLOW_YOU"), "", false, "centre 101"},
        {2, pf::localizedString("NOTICE_SEND_FLOWER"), "", true, "centre 102"},
        {3, "Comment 3", pf::localizedString("COMMENT_PROMPT"), true, "ReplyViewController"},
        {4, pf::localizedString("NOTICE_SEND_SHIT"), "", true, "centre 104"},
        {7, "Comment 5", pf::localizedString("COMMENT_PROMPT"), true, "centre 105"},
    };
    ShellScreenFixture fx;
    Centre s(fx);
    std::vector<Notice> list;
    for (int i = 0; i < 5; ++i) {
        Notice n = notice(i + 1, cases[i].type);
        // Every notice gets a content, even those whose type shows a fixed text, to prove that the
        // type decides and the content is then ignored.
        n.content = "Comment " + std::to_string(i + 1);
        list.push_back(n);
    }
    s.load(list);
    for (long row = 0; row < 5; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE("type " + std::to_string(c.type));
        auto* cell = s.cell(row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(contentText(*cell), c.content);
        EXPECT_EQ(cell->sayLabel()->text(), c.say);
        EXPECT_EQ(cell->snapshotView()->isHidden(), !c.video);
        EXPECT_EQ(cell->playButton()->isHidden(), !c.video);

        // Emptied for each row, so the comparison below sees this selection's request and no
        // earlier one.
        fx.screens->requests.clear();
        s.table().selectRowAtIndexPath(pf::NSIndexPath{0, row}, false, pf::UITableViewScrollPositionNone);
        // Selecting in code does not tell the delegate, as in UIKit, so the test makes that call
        // itself.
        s.screen->tableViewDidSelectRowAtIndexPath(s.table(), pf::NSIndexPath{0, row});
        fx.settle(1);
        if (c.opens == "ReplyViewController") {
            auto* reply = dynamic_cast<ReplyViewController*>(fx.navigation->topViewController());
            ASSERT_TRUE(reply);
            // The pointers are compared: the reply screen works with the list's own notice and not
            // with a copy.
            EXPECT_EQ(reply->aryNotices().front(), s.screen->aryNotices()[static_cast<std::size_t>(row)]);
            // The row stays selected until the list shows again.
            EXPECT_TRUE(s.table().indexPathForSelectedRow());
            fx.navigation->popViewControllerAnimated(false);
            fx.settle(1);
        } else {
            EXPECT_EQ(fx.screens->requests, std::vector<std::string>{c.opens});
            // Pops whatever the selection pushed, so that the list appears again and can drop its
            // selection.
            while (fx.navigation->viewControllers().size() > 1) {
                fx.navigation->popViewControllerAnimated(false);
            }
            fx.settle(1);
        }
        EXPECT_FALSE(s.table().indexPathForSelectedRow());
    }
}

TEST(NoticeCell, AReusedCellShowsOnlyWhatItsNewNoticeHas) {
    ShellScreenFixture fx;
    auto cell = NoticeCell::create("CellIdentifier", nullptr);
    ASSERT_TRUE(cell);
    struct Step {
        int type;
        std::string say;
        bool video;
    };
    // The order matters. Each type follows one that shows something else, so leftovers would be
    // seen: 3 to 2 must drop the prompt, 2 to 1 the video, and 1 to 3 must bring both back.
    const Step steps[] = {
        {3, pf::localizedString("COMMENT_PROMPT"), true}, {2, "", true}, {1, "", false},
        {3, pf::localizedString("COMMENT_PROMPT"), true}, {4, "", true},
    };
    int id = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE("type " + std::to_string(step.type));
        cell->setNotice(noticeRecord(notice(id++, step.type)));
        EXPECT_EQ(cell->sayLabel()->text(), step.say);
        EXPECT_EQ(cell->snapshotView()->isHidden(), !step.video);
        EXPECT_EQ(cell->playButton()->isHidden(), !step.video);
    }

    // Through the table: rows alternating comments and praises, scrolled so that their cells are reused.
    Centre s(fx);
    std::vector<Notice> list;
    for (int i = 1; i <= 16; ++i) {
        // Odd ids are comments and even ids praises. Row 0 holds id 1, so the rows begin with a
        // comment.
        list.push_back(notice(i, i % 2 ? 3 : 2));
    }
    s.load(list);
    for (long row = 0; row < 16; ++row) {
        auto* shown = s.cell(row);
        ASSERT_TRUE(shown);
        const bool comment = shown->notice()->type() == 3;
        // Ties the cell to its row first. The texts below are derived from the cell's own notice
        // and would also agree if the cell held the wrong row's.
        EXPECT_EQ(shown->notice(), s.screen->aryNotices()[static_cast<std::size_t>(row)]);
        EXPECT_EQ(shown->sayLabel()->text(), comment ? pf::localizedString("COMMENT_PROMPT") : "") << row;
        EXPECT_EQ(contentText(*shown),
                  comment ? "Comment " + std::to_string(row + 1) : pf::localizedString("NOTICE_SEND_FLOWER"));
    }
}

TEST(NoticeCell, ACancelledSwipeShowsTheVideoAgainExceptForAFollow) {
    ShellScreenFixture fx;
    Centre s(fx);
    s.load({notice(1, 1), notice(2, 2)});
    struct Case {
        long swiped;
        long tapped;
        bool videoAfter;
    };
    // The first case swipes the follow, which has no video to bring back, and the second the
    // praise, which has one. Each taps the other's row.
    for (const Case& c : {Case{0, 1, false}, Case{1, 0, true}}) {
        SCOPED_TRACE("row " + std::to_string(c.swiped));
        auto* cell = s.cell(c.swiped);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(swipeRow(fx, s.table(), c.swiped));
        EXPECT_TRUE(cell->snapshotView()->isHidden());
        EXPECT_TRUE(cell->playButton()->isHidden());
        // A touch on the other row puts the delete button away.
        const pf::CGRect other = s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, c.tapped});
        // The point is given in the table's coordinates, 60 below the other row's top, and
        // converted to the window's, which is what a null view stands for.
        fx.driver.tap(s.table().convertPointToView(pf::CGPointMake(200, other.origin.y + 60), nullptr));
        fx.settle(1);
        EXPECT_FALSE(cell->showingDeleteConfirmation());
        EXPECT_EQ(cell->snapshotView()->isHidden(), !c.videoAfter);
        EXPECT_EQ(cell->playButton()->isHidden(), !c.videoAfter);
    }
    // Putting the button away must not count as a press on it.
    EXPECT_TRUE(fx.appServer.frames(kDeleteNotice).empty());
}

TEST(NoticeCell, PlayOpensTheCommentsTheAvatarNameAndMentionsOpenCentres) {
    ShellScreenFixture fx;
    // Has to live as long as the play button may be tapped, since its end takes the shared screens
    // away.
    CommentScreensRegistration comments;
    Centre s(fx);
    Notice n = notice(3);
    n.content = "Thanks @Bo and http://example.com";
    s.load({n});
    auto* cell = s.cell(0);
    ASSERT_TRUE(cell);

    fx.driver.tap(*cell->playButton());
    fx.settle(1);
    // The number is the notice's video id, 503 for notice 3, and not the notice's own id or its
    // sender's 103.
    EXPECT_EQ(comments.screens->requests, std::vector<std::string>{"comments #503"});
    ASSERT_TRUE(fx.navigation->topViewController());
    EXPECT_STREQ(fx.navigation->topViewController()->className(), "CommentListViewController");
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);

    fx.driver.tap(*cell->avatarView());
    fx.settle(1);
    fx.navigation->popToRootViewControllerAnimated(false);
    fx.settle(1);
    fx.driver.tap(*cell->nameLabel());
    fx.settle(1);
    fx.navigation->popToRootViewControllerAnimated(false);
    fx.settle(1);
    // One request from the avatar and one from the name, both for the same sender.
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre 103", "centre 103"}));

    fx.screens->requests.clear();
    // Three links must open nothing: a bare @ with no name, a web address, and a name without its
    // @. Only "@Bo" counts as a mention and is passed on with the sign.
    for (const char* link : {"@", "http://example.com", "Bo", "@Bo"}) {
        cell->richTextLabelDidClickLink(*cell->contentLabel(), link);
    }
    fx.settle(1);
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"centre @Bo"});
}

TEST(NoticeCell, TheSnapshotShowsTheVideoOrItsPlaceholders) {
    ShellScreenFixture fx;
    auto cell = NoticeCell::create("CellIdentifier", nullptr);
    ASSERT_TRUE(cell);
    // The images must exist, or the comparisons below would hold between two nulls and prove
    // nothing.
    ASSERT_TRUE(NoticeCell::defaultVideoImage());
    ASSERT_TRUE(NoticeCell::removedVideoImage());
    ASSERT_TRUE(pf::UIImage::imageNamed(NoticeCell::kPlayImageName));
    EXPECT_EQ(cell->playButton()->imageForState(pf::UIControlStateNormal),
              pf::UIImage::imageNamed(NoticeCell::kPlayImageName));

    // This notice gets no snapshot address, which the cell shows as a removed video. An address
    // that fails to load keeps the default image instead.
    Notice removed = notice(1, 2);
    cell->setNotice(noticeRecord(removed));
    EXPECT_EQ(cell->snapshotView()->image(), NoticeCell::removedVideoImage());

    // A picture that cannot be had leaves the placeholder; one served replaces it.
    Notice missing = notice(2, 2);
    missing.snapshot = fx.pictureServer.url("/s/missing.png");
    cell->setNotice(noticeRecord(missing));
    EXPECT_EQ(cell->snapshotView()->image(), NoticeCell::defaultVideoImage());
    // The cache has answered (with the failure) once nothing is out.
    ASSERT_TRUE(fx.waitForPictures());
    EXPECT_EQ(cell->snapshotView()->image(), NoticeCell::defaultVideoImage());

    Notice shown = notice(3, 2);
    shown.snapshot = fx.servePicture("/s/3.png", picture(60, 0.2, 0.5, 0.8));
    cell->setNotice(noticeRecord(shown));
    // Leaving the default image is the sign that the picture is in. The checks after it rule out
    // that it was cleared or swapped for the removed-video image.
    ASSERT_TRUE(fx.waitForServers([&] { return cell->snapshotView()->image() != NoticeCell::defaultVideoImage(); }));
    ASSERT_TRUE(cell->snapshotView()->image());
    EXPECT_NE(cell->snapshotView()->image(), NoticeCell::removedVideoImage());
}

// ---- the second list

struct SecondList {
    // The counterpart of Centre for the other list. Here the notices lie in a model and the table
    // in a separate list view, so the helpers reach through both.
    explicit SecondList(ShellScreenFixture& fx) : fx(fx) {}
    void make() {
        screen = pf::UIViewController::create<ZRNoticeListViewController>();
        ASSERT_TRUE(screen);
    }
    void showAndLoad(const std::vector<Notice>& list) {
        fx.appServer.setReply(kNotices, noticesReply(list));
        make();
        fx.show(screen);
        // Waits until the model holds data, as that is what this screen shows its rows from.
        ASSERT_TRUE(fx.waitForServers([&] { return screen->noticeModel()->hasData(); }));
        fx.settle(1);
    }
    pf::UITableView& table() const { return *screen->noticeListView()->tableView(); }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (const auto& record : screen->noticeModel()->records()) {
            // The model keeps its records under a general type. One that is not a notice shows as
            // "-", apart from the "?" of a notice without a name.
            auto n = std::dynamic_pointer_cast<ZRNotice>(record);
            list.push_back(n ? n->nickName().value_or("?") : "-");
        }
        return list;
    }
    ShellScreenFixture& fx;
    std::shared_ptr<ZRNoticeListViewController> screen;
};

TEST(NoticeList, LoadsPageOneWhenSignedInOrOnceTheUserIsSetUp) {
    struct Case {
        const char* name;
        bool signedIn;
    };
    for (const Case& c : {Case{"signed in: at once", true}, Case{"not yet: on kHostUserDidSetup", false}}) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        SecondList s(fx);
        fx.appServer.setReply(kNotices, noticesReply({notice(1), notice(2, 1)}));
        if (!c.signedIn) {
            // Done before the screen is made, so that neither its creation nor its appearance
            // finds a signed-in user.
            me()->setUnauthorized();
        }
        s.make();
        EXPECT_EQ(s.screen->title(), pf::localizedString("NOTICE_CENTER"));
        EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
        fx.show(s.screen);
        if (!c.signedIn) {
            ASSERT_TRUE(fx.fence());
            EXPECT_TRUE(fx.appServer.frames(kNotices).empty());
            me()->setAuthorized();
            // The notification is what starts the load, so the user has to be authorized before it
            // is posted.
            pf::NotificationCenter::defaultCenter().postNotification(ZRClientUser::kHostUserDidSetupNotification);
        }
        ASSERT_TRUE(fx.waitForServers([&] { return s.screen->noticeModel()->hasData(); }));
        fx.settle(1);
        // This list asks for 20 notices to a page, passed explicitly, and the request goes out
        // once in both cases.
        expectBodies(fx, kNotices, {pageRequest(1, 20)});
        EXPECT_EQ(s.names(), senderNames({1, 2}));
        // The list fills the page with one notice row each, 82 high.
        ASSERT_TRUE(s.screen->noticeListView());
        EXPECT_EQ(s.screen->noticeListView()->superview(), s.screen->view().get());
        EXPECT_EQ(s.table().numberOfRowsInSection(0), 2);
        // The height is a fixed 82, where the notice centre derives a row's height from its
        // content.
        EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 1}).size.height, 82);
        auto* cell = dynamic_cast<NoticeCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 1}));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->snapshotView()->isHidden());

        // The user set up again while the model holds notices: nothing more is asked.
        pf::NotificationCenter::defaultCenter().postNotification(ZRClientUser::kHostUserDidSetupNotification);
        ASSERT_TRUE(fx.fence());
        EXPECT_EQ(fx.appServer.frames(kNotices).size(), 1u);

        // Selecting a row opens nothing.
        s.screen->noticeListView()->tableViewDidSelectRowAtIndexPath(s.table(), pf::NSIndexPath{0, 0});
        fx.settle(1);
        EXPECT_TRUE(fx.screens->requests.empty());
        EXPECT_EQ(fx.navigation->viewControllers().size(), 1u);
    }
}

TEST(NoticeList, ASwipeDeletesTheNoticeFromTheModelAndEitherAnswerEndsTheIndicator) {
    struct Case {
        const char* name;
        std::string reply;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"accepted", statusReply(0), senderNames({1, 3})},
        {"refused", statusReply(5), senderNames({1, 2, 3})},
        {"unreadable", R"({"response_header":"x"})", senderNames({1, 2, 3})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        SecondList s(fx);
        s.showAndLoad({notice(1), notice(2), notice(3)});
        fx.appServer.setReply(kDeleteNotice, c.reply);
        fx.appServer.setHoldReplies(true);
        auto* button = swipeRow(fx, s.table(), 1);
        ASSERT_TRUE(button);
        fx.driver.tap(*button);
        ASSERT_TRUE(waitForFrames(fx, kDeleteNotice, 1));
        EXPECT_TRUE(waiting());
        // The row is unsigned in this view, so no negative value can mean that nothing is being
        // deleted. The wait below asks deletingNotice() instead.
        EXPECT_EQ(s.screen->noticeListView()->editingRow(), 1u);
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->noticeListView()->deletingNotice(); }));
        fx.settle(2);
        EXPECT_FALSE(waiting());
        // The names come from the model and the row count below from the table, so the two are
        // shown to agree after either answer.
        EXPECT_EQ(s.names(), c.rows);
        EXPECT_EQ(s.table().numberOfRowsInSection(0), static_cast<long>(c.rows.size()));
        expectBodies(fx, kDeleteNotice, {deleteRequest(2)});
    }
}

// ---- goldens

TEST(NoticeCentre, GoldenEveryNoticeType) {
    ShellScreenFixture fx;
    Centre s(fx);
    struct Row {
        int type;
        const char* name;
        const char* content;
        const char* time;
        double r, g, b;
        bool snapshot;
    };
    // The last type, 9, has no special text and stands for the ordinary comment row. The fourth
    // row has a video but no snapshot, so its placeholder is in the picture too.
    const Row rows[] = {
        {1, "Marlowe", "", "2013-12-31 23:48:00", 0.2, 0.4, 0.6, false},
        {2, "Ingrid", "", "2013-12-31 21:05:00", 0.6, 0.3, 0.4, true},
        {3, "Tobias", "Lovely light at the harbour, @Ingrid should see this", "2013-12-31 19:30:00", 0.3, 0.5, 0.3,
         true},
        {4, "Petra", "", "2013-12-29 10:00:00", 0.5, 0.5, 0.2, false},
        {9, "Quinn", "Where was this taken?", "2013-12-28 08:15:00", 0.4, 0.3, 0.6, true},
    };
    std::vector<Notice> list;
    int id = 1;
    for (const Row& row : rows) {
        Notice n{id, row.type, 100 + id, row.name, row.content, 500 + id, row.time, std::nullopt, std::nullopt};
        n.avatar = fx.servePicture("/a/" + std::to_string(id) + ".png", picture(80, row.r, row.g, row.b));
        if (row.snapshot) {
            // The colour channels are passed in reverse, so a snapshot can be told from the avatar
            // of the same row.
            n.snapshot = fx.servePicture("/s/" + std::to_string(id) + ".png", picture(120, row.b, row.g, row.r));
        }
        list.push_back(n);
        ++id;
    }
    s.load(list);
    // Pictures load on their own after the list is in, so a rendering made before this wait could
    // catch placeholders.
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    // The text golden pins down the view tree and the image golden the pixels at scale 2, so a
    // failure in one alone hints at where the change lies.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "notice_centre", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "notice_centre@2", pf::Renderer::render(2));
    fx.driver.screenshot("notice_centre", 2);
}

} // namespace

namespace {

// A parent that records the scrolls its child hands on.
class ScrollRecordingParent : public ZRViewController, public pf::UIScrollViewDelegate {
public:
    // Both callbacks write into one list, so the test can check their order as well as their
    // number.
    void scrollViewWillBeginDragging(pf::UIScrollView&) override { events.push_back("begin"); }
    void scrollViewDidScroll(pf::UIScrollView&) override { events.push_back("scroll"); }
    const char* className() const override { return "ScrollRecordingParent"; }
    std::vector<std::string> events;
};

TEST(NoticeList, HandsItsScrollsOnToItsParent) {
    ShellScreenFixture fx;
    SecondList s(fx);
    s.showAndLoad(notices(1, 3));
    // Alone, the scrolls go nowhere.
    s.screen->scrollViewWillBeginDragging(s.table());
    s.screen->scrollViewDidScroll(s.table());

    auto parent = pf::UIViewController::create<ScrollRecordingParent>();
    ASSERT_TRUE(parent);
    parent->addChildViewController(s.screen);
    // Through the list: a drag's start, then a scroll.
    s.screen->noticeListView()->scrollViewWillBeginDragging(s.table());
    // Moving the offset makes the table report a scroll by itself. One move gives one event.
    s.table().setContentOffset(pf::CGPointMake(0, 5));
    EXPECT_EQ(parent->events, (std::vector<std::string>{"begin", "scroll"}));
    // The parent is declared after the list and is destroyed first, so the child is taken out
    // while both still exist.
    s.screen->removeFromParentViewController();
}

TEST(NoticeList, GoldenTheSecondList) {
    ShellScreenFixture fx;
    SecondList s(fx);
    std::vector<Notice> list = {notice(1, 1), notice(2, 2), notice(3, 3), notice(4, 4)};
    // Contents and addresses are filled in before showAndLoad, because the server's reply is built
    // from the list at that point. The fourth notice stays without pictures and shows what then
    // takes their place.
    list[2].content = "What a view!";
    list[1].snapshot = fx.servePicture("/s/2.png", picture(120, 0.6, 0.3, 0.4));
    list[2].snapshot = fx.servePicture("/s/3.png", picture(120, 0.3, 0.5, 0.3));
    list[0].avatar = fx.servePicture("/a/1.png", picture(80, 0.2, 0.4, 0.6));
    s.showAndLoad(list);
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    KM_EXPECT_TEXT_GOLDEN(goldens(), "notice_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "notice_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("notice_list", 2);
}

} // namespace
