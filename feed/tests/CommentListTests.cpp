// The comment screen and its rows: the detail and comment pages, replies, sending and refusals, against the app
// server on loopback in virtual time.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/LeaveQuestionCheck.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/ZRActivityDetailModel.h"
#include "core/model/ZRComment.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/lists/KMFeedScreens.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "feed/pages/comments/CommentCell.h"
#include "feed/pages/comments/CommentListViewController.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMRefreshControl.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/text/ZRInputBox.h"
#include "widgets/text/ZRTextEditor.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using Frame = pf::FakeAppServer::Frame;

// The tests use these three commands both to script a reply with setReply and to pick out the
// frames the app server received, so a count of frames under one of them is a count of that kind
// of request alone.
constexpr std::uint32_t kDetail = ZRCommand::ActivityDetail;
constexpr std::uint32_t kComments = ZRCommand::VideoComments;
constexpr std::uint32_t kSubmit = ZRCommand::SubmitComment;
// The owner and video of the scripted tests (feedtest::userJson gives user N the video 1000 + N).
constexpr int kOwnerId = 21;
// This has to stay 1000 + kOwnerId: makeForUser takes the video out of the user record, while
// detailReply writes this constant into the reply, and the tests expect both to be the same video.
constexpr std::uint32_t kVideoId = 1021;

// One scripted comment, as the replies carry it and as contentsOf reads it back for comparison
// with what the screen holds.
struct Comment {
    int userId;
    std::string name;
    std::string content;
};

// The name and the content are pasted in unescaped, so a quote, a backslash or a raw line break in
// a scripted comment would make the whole reply invalid JSON.
std::string commentJson(const Comment& c) {
    return R"({"userId":)" + std::to_string(c.userId) + R"(,"petName":")" + c.name +
           R"(","pic":"http://127.0.0.1:9/a/)" + std::to_string(c.userId) + R"(.jpg","content":")" + c.content +
           R"(","update_time":"2013-12-31 21:00:00"})";
}

// The comma goes before each entry except the first, which is told by the list still being empty;
// with no comments the result is a plain "[]".
std::string listJson(const std::vector<Comment>& comments) {
    std::string list;
    for (const auto& c : comments) {
        list += (list.empty() ? "" : ",") + commentJson(c);
    }
    return "[" + list + "]";
}

// Status 0 is used to accept and a non-zero status to refuse. The "no" in errorInfo is what the
// refusal test later expects to read on the indicator, so the two must be changed together.
std::string statusReply(int status) {
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":"no"},"response":{}})";
}

// The detail of the scripted video: owner "Ann B", the title, the comment total and the first comments.
std::string detailReply(int commentCount, const std::vector<Comment>& comments,
                        const std::string& title = "Sea at dawn") {
    // The total and the list are written independently, so a test can claim 25 comments while
    // handing over 10, and this is what leaves further pages to ask for. The list sits inside
    // videoInfo here, whereas a comment page has it directly under response.
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"videoInfo":{"userId":)" +
           std::to_string(kOwnerId) + R"(,"petName":"Ann B","sex":2,"videoId":)" + std::to_string(kVideoId) +
           R"(,"url":"http://127.0.0.1:9/v/21.mp4","title":")" + title + R"(","reply_total":)" +
           std::to_string(commentCount) + R"(,"replyList":)" + listJson(comments) + "}}}";
}

std::string commentsReply(const std::vector<Comment>& comments) {
    return R"({"response_header":{"status":0,"errorInfo":""},"response":{"replyList":)" + listJson(comments) + "}}";
}

// Names and contents follow from the id: comments(10, 60) gives users 60 to 69 with "Comment 60"
// to "Comment 69". A second page needs a firstId clear of the first page's 40 to 49, or an
// appended page could not be told from a repeated one.
std::vector<Comment> comments(int count, int firstId = 40) {
    std::vector<Comment> list;
    for (int i = 0; i < count; ++i) {
        list.push_back({firstId + i, "C" + std::to_string(firstId + i), "Comment " + std::to_string(firstId + i)});
    }
    return list;
}

// The order matters to the reply tests, which pick by row: row 0 is Ivy, row 1 is Jo and row 2 is
// Dee, and the mentions they expect are spelled from these names.
const std::vector<Comment> kThree = {{29, "Ivy", "Haha I know this place!"},
                                     {30, "Jo", "More of these please"},
                                     {24, "Dee", "Love the light at the end"}};

// The request's body as JSON.
std::shared_ptr<pf::Dictionary> bodyOf(const Frame& frame) {
    // The result can be null when the body is not a JSON object, so both readers below check it
    // before asking for a key.
    return pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(frame.body));
}

// A missing body or key comes back as -12345, a value no test expects, so an absent field fails
// the comparison with a recognisable number instead of passing for 0 or crashing.
long long numberIn(const Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    auto number = body ? body->numberForKey(key) : nullptr;
    return number ? number->longLongValue() : -12345;
}

std::string textIn(const Frame& frame, const char* key) {
    auto body = bodyOf(frame);
    auto text = body ? body->stringForKey(key) : nullptr;
    return text ? text->stringValue() : "<none>";
}

std::vector<std::string> contentsOf(const std::vector<std::shared_ptr<ZRComment>>& list) {
    std::vector<std::string> contents;
    for (const auto& comment : list) {
        contents.push_back(comment->content().value_or("<none>"));
    }
    return contents;
}

std::vector<std::string> contentsOf(const std::vector<Comment>& list) {
    std::vector<std::string> contents;
    for (const auto& comment : list) {
        contents.push_back(comment.content);
    }
    return contents;
}

// The indicator is shared by the view controllers, not held by one screen, so this tells whether
// one is up at all and not which screen raised it.
bool waiting() {
    return ZRViewController::sharedActivityView() != nullptr;
}

// Routes the comment control of the video's own row to the screen, as the app's registration does.
class CommentScreens : public feedtest::RecordingFeedScreens {
public:
    bool beginCommentInput(ZRViewController& host, const std::string& placeholder) override {
        return CommentListViewController::beginCommentInput(host, placeholder);
    }
};

// Holds the registration for one scope. The destructor sets the shared screens to null and does
// not put back what was there before, so it should be declared after the fixture and live no
// longer than the test.
struct CommentScreensRegistration {
    CommentScreensRegistration() { KMFeedScreens::setShared(std::make_shared<CommentScreens>()); }
    ~CommentScreensRegistration() { KMFeedScreens::setShared(nullptr); }
};

// A comment screen of Ann's video (one comment page held once loaded), shown alone.
struct Screen {
    // Makes nothing yet: screen, user and movie stay null until makeForUser or load runs, which
    // lets a test look at the screen before it is shown.
    explicit Screen(ShellScreenFixture& fx) : fx(fx) {}

    // Takes the user's first video when there is one. For a user without videos it makes a bare
    // record that carries just kVideoId, so the screen still has a video to ask pages for. The
    // assertion ends this helper, not the calling test.
    void makeForUser(const std::string& userJson = feedtest::userJson(kOwnerId, "Ann")) {
        user = feedtest::userRecord(userJson);
        movie = user->aryVideos().empty() ? ZRMovie::init() : user->aryVideos().front();
        if (user->aryVideos().empty()) {
            movie->setMovieId(kVideoId);
        }
        screen = CommentListViewController::createWithUserMovie(user, movie);
        ASSERT_TRUE(screen);
    }
    // Shown with the detail reply given, waited until it is in.
    void load(const std::string& reply) {
        // The reply must be in place before the screen is shown, since showing it is what sends
        // the request. A screen already made by makeForUser is kept, so a test can check it first
        // and load it afterwards.
        fx.appServer.setReply(kDetail, reply);
        if (!screen) {
            makeForUser();
        }
        fx.show(screen);
        // Being idle is not enough by itself, because a screen that has not yet asked is idle too.
        // Requiring a detail frame as well makes the wait end after the answer and not before the
        // question.
        ASSERT_TRUE(fx.waitForServers([&] { return idle() && !fx.appServer.frames(kDetail).empty(); }, 30));
        fx.settle(1);
    }
    // Dereferences the detail model, which is null for a user without videos. A test with such a
    // user has to show the screen itself and not go through load.
    bool idle() const { return !screen->isRequesting() && !screen->activityDetailModel()->isLoading(); }
    ZRTableView& table() const { return *screen->tableView(); }
    ZRInputBox& box() const { return *screen->commentInputBox(); }
    std::string boxText() const { return box().textEditor()->text(); }
    // The row is scrolled in first because a table has cells just for the rows in view. The result
    // is null if the row has no cell of this type, and the pointer is the table's own, so it
    // should be fetched again after the table has changed or scrolled.
    CommentCell* commentCell(long row) {
        table().scrollToRowAtIndexPath(pf::NSIndexPath{1, row}, pf::UITableViewScrollPositionBottom, false);
        fx.settle(0.1);
        return dynamic_cast<CommentCell*>(table().cellForRowAtIndexPath(pf::NSIndexPath{1, row}));
    }
    // Selecting a row from code does not by itself tell the delegate, so the screen's handler is
    // called by hand after it, as a tap would have done.
    void selectComment(long row) {
        table().selectRowAtIndexPath(pf::NSIndexPath{1, row}, false, pf::UITableViewScrollPositionNone);
        screen->tableViewDidSelectRowAtIndexPath(table(), pf::NSIndexPath{1, row});
        fx.settle(1);
    }
    // Presses load more and waits for the page request to reach the server.
    void loadMore() {
        // Waits for exactly one frame more than before, so it fails if the press is ignored. Tests
        // that expect no request, or have no connection, call clickForMoreButtonPressed directly
        // instead.
        const std::size_t before = fx.appServer.frames(kComments).size();
        screen->clickForMoreButtonPressed();
        ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(kComments).size() == before + 1; }));
    }
    // Sends the text and waits until the answer has been handled.
    void send(const std::string& text) {
        // Hands the text straight to the screen without the keyboard. suspendingComment is set
        // while a comment awaits its answer and is empty afterwards, accepted or refused, so the
        // wait covers both outcomes.
        screen->inputBoxDidFinishText(text);
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->suspendingComment(); }, 30));
        fx.settle(1);
    }

    // Held by reference, so the fixture must outlive this object; the tests declare the fixture
    // first for that reason.
    ShellScreenFixture& fx;
    // Members are destroyed in reverse order, so being declared ahead of the records and the
    // screen keeps this in place until they are gone.
    Position position;
    std::shared_ptr<ZRUser> user;
    std::shared_ptr<ZRMovie> movie;
    std::shared_ptr<CommentListViewController> screen;
};

// ---- first load and the detail

TEST(CommentList, TheFirstShowAsksForTheDetailAndTakesItOver) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.makeForUser();
    EXPECT_EQ(s.screen->title(), pf::localizedString("ACTIVITY_DETAIL"));
    EXPECT_TRUE(s.screen->hidesBottomBarWhenPushed());
    EXPECT_EQ(s.screen->currentPage(), 0u);
    EXPECT_FALSE(s.screen->isRequesting());
    EXPECT_FALSE(s.screen->repliedNickName());
    // Making the screen asks for nothing; the request belongs to showing it. Without this check a
    // request sent too early would be hidden by the single frame counted after load.
    EXPECT_TRUE(fx.appServer.frames(kDetail).empty());

    s.load(detailReply(5, kThree, "Sea at dawn, again"));
    const auto frames = fx.appServer.frames(kDetail);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(numberIn(frames[0], "videoId"), kVideoId);
    EXPECT_EQ(s.screen->currentPage(), 1u);

    // The owner held takes the reply's values; the video is replaced by the reply's, the old one updated too.
    EXPECT_EQ(s.screen->user(), s.user);
    EXPECT_EQ(s.user->nickName(), std::optional<std::string>("Ann B"));
    ASSERT_TRUE(s.screen->movie());
    EXPECT_NE(s.screen->movie(), s.movie);
    EXPECT_EQ(s.movie->videoTitle(), std::optional<std::string>("Sea at dawn, again"));
    // The count comes from reply_total, not from the list: 5 are claimed and 3 are held, which is
    // why load more is expected to be visible further down.
    EXPECT_EQ(s.screen->movie()->commentCount(), 5u);
    EXPECT_EQ(contentsOf(s.screen->aryComments()), contentsOf(kThree));

    // Rows: the video, then one per comment, each the comment's height + 45.
    EXPECT_EQ(s.table().numberOfSections(), 2);
    EXPECT_EQ(s.table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(s.table().numberOfRowsInSection(1), 3);
    EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, s.screen->movie()->height());
    // The 45 is the room a row adds around the text: CommentCell puts the content 35 below the
    // row's top, which leaves 10 under it.
    EXPECT_EQ(s.table().rectForRowAtIndexPath(pf::NSIndexPath{1, 0}).size.height,
              s.screen->aryComments()[0]->height() + 45);
    EXPECT_FALSE(s.screen->loadMoreButton()->isHidden());

    // The screen follows the video it now holds, not the old one.
    s.screen->movie()->setCommentCount(9);
    auto* activity = dynamic_cast<ZRActivityCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->movie(), s.screen->movie());
    EXPECT_EQ(activity->user(), s.user);

    // Shown again with a page held: nothing more is asked.
    s.screen->viewWillAppear(false);
    s.screen->viewDidAppear(false);
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(kDetail).size(), 1u);
}

TEST(CommentList, LoadMoreIsHiddenOnceTheCommentsHeldReachTheCount) {
    struct Case {
        const char* name;
        int count;
        int held;
        bool hidden;
    };
    // The button is hidden when held >= count: 3 of 5 leaves it, while 3 of 3, 3 of 2 and 0 of 0
    // hide it. The third case covers a total that lags behind the list, where a test for equality
    // would leave the button up.
    const Case cases[] = {
        {"fewer held than the count", 5, 3, false},
        {"as many as the count", 3, 3, true},
        {"more than the count", 2, 3, true},
        {"none of none", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case gives it its own server and screen, so frames and replies
        // from one case cannot count in the next.
        ShellScreenFixture fx;
        Screen s(fx);
        s.load(detailReply(c.count, comments(c.held)));
        EXPECT_EQ(s.screen->aryComments().size(), static_cast<std::size_t>(c.held));
        EXPECT_EQ(s.screen->loadMoreButton()->isHidden(), c.hidden);
    }
}

// ---- comment pages

TEST(CommentList, MoreCommentsAskForThePageHeldPlusOneAndAppend) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(25, comments(10)));
    fx.appServer.setReply(kComments, commentsReply(comments(10, 60)));
    // Replies are held so that the state between request and answer can be looked at; otherwise
    // the page might arrive before the second press and the test would prove nothing about it.
    fx.appServer.setHoldReplies(true);
    s.loadMore();
    EXPECT_TRUE(s.screen->isRequesting());
    // Pressed again while the page is out: nothing is asked.
    s.screen->clickForMoreButtonPressed();
    // Holding is switched off before the held replies are let go, so the page asked for later in
    // this test is answered without another release.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isRequesting(); }));
    fx.settle(1);

    auto frames = fx.appServer.frames(kComments);
    // One frame after two presses is the proof that the second press was dropped while the page
    // was out.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(numberIn(frames[0], "videoId"), kVideoId);
    // The page asked for is the page held plus one: the detail counts as page 1, so this is 2, and
    // after it arrives the screen holds 10 + 10 = 20 of 25.
    EXPECT_EQ(numberIn(frames[0], "currentPage"), 2);
    EXPECT_EQ(numberIn(frames[0], "pageSize"), 10);
    EXPECT_EQ(s.screen->currentPage(), 2u);
    ASSERT_EQ(s.screen->aryComments().size(), 20u);
    // Index 10 is the first place after the ten held before, so finding "Comment 60" there shows
    // that the page was appended, not put in front or swapped in.
    EXPECT_EQ(s.screen->aryComments()[10]->content(), std::optional<std::string>("Comment 60"));
    EXPECT_EQ(s.table().separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);
    EXPECT_FALSE(s.screen->loadMoreButton()->isHidden());
    // The video keeps its first comments.
    EXPECT_EQ(s.screen->movie()->aryComments().size(), 6u);

    // The last page reaches the count: the button goes.
    fx.appServer.setReply(kComments, commentsReply(comments(5, 80)));
    s.loadMore();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isRequesting(); }));
    frames = fx.appServer.frames(kComments);
    // The second request continues from page 2 to page 3, and its five comments bring the total to
    // 10 + 10 + 5 = 25, which equals the count and hides the button.
    EXPECT_EQ(numberIn(frames.back(), "currentPage"), 3);
    EXPECT_EQ(s.screen->aryComments().size(), 25u);
    EXPECT_TRUE(s.screen->loadMoreButton()->isHidden());
}

TEST(CommentList, AFailedOrEmptyPageIsAskedForAgain) {
    struct Case {
        const char* name;
        std::string reply;
    };
    // An empty page with status 0 is treated like a refusal: neither moves currentPage. If it did
    // move, the next press would ask for page 3 and the ten comments of page 2 would be skipped.
    const Case cases[] = {{"refused", statusReply(3)}, {"empty", commentsReply({})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        Screen s(fx);
        s.load(detailReply(25, comments(10)));
        fx.appServer.setReply(kComments, c.reply);
        s.loadMore();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isRequesting(); }));
        EXPECT_EQ(s.screen->currentPage(), 1u);
        EXPECT_EQ(s.screen->aryComments().size(), 10u);
        // The button has to be back to its usual title, since after a failure it is how the user
        // asks again.
        EXPECT_EQ(s.screen->loadMoreButton()->currentTitle(), pf::localizedString("LOAD_MORE"));

        fx.appServer.setReply(kComments, commentsReply(comments(10, 60)));
        s.loadMore();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isRequesting(); }));
        const auto frames = fx.appServer.frames(kComments);
        ASSERT_EQ(frames.size(), 2u);
        // Both frames name page 2, the failed try and the repeated one, and the list ends at 20
        // with nothing missing or doubled.
        EXPECT_EQ(numberIn(frames[0], "currentPage"), 2);
        EXPECT_EQ(numberIn(frames[1], "currentPage"), 2);
        EXPECT_EQ(s.screen->aryComments().size(), 20u);
    }
}

TEST(CommentList, PullingPastTheEndAsksForTheNextPage) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(25, comments(10)));
    fx.appServer.setReply(kComments, commentsReply(comments(10, 60)));
    auto& table = s.table();
    // The limit is the content height + 16 less the screen's height. With content of 1000 and a
    // screen of 500 it would be an offset of 516: 515 asks for nothing, and 516, set below, asks
    // for the next page.
    table.setContentOffset(pf::CGPointMake(0, table.contentSize().height + 16 - s.screen->bounds().size.height - 1));
    ASSERT_TRUE(fx.fence());
    EXPECT_TRUE(fx.appServer.frames(kComments).empty());
    table.setContentOffset(pf::CGPointMake(0, table.contentSize().height + 16 - s.screen->bounds().size.height));
    ASSERT_TRUE(fx.waitForServers([&] { return s.screen->currentPage() == 2; }));
    EXPECT_EQ(numberIn(fx.appServer.frames(kComments).front(), "currentPage"), 2);
}

TEST(CommentList, PullToRefreshDropsAPageInFlightAndTakesTheDetailsFirstComments) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(25, comments(10)));
    fx.appServer.setReply(kComments, commentsReply(comments(10, 60)));
    fx.appServer.setReply(kDetail, detailReply(26, kThree));
    fx.appServer.setHoldReplies(true);
    // The page must be on its way before the pull starts, and its answer held back, or there would
    // be nothing in flight for the refresh to drop.
    s.loadMore();
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    // The pull sets the page back to 0 at once, before any answer. isRequesting stays true, now on
    // account of the detail.
    EXPECT_EQ(s.screen->currentPage(), 0u);
    EXPECT_TRUE(s.screen->isRequesting());
    ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(kDetail).size() == 2; }));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    // The page number is checked along with idleness, because it stays at 0 until the new detail
    // has been taken over.
    ASSERT_TRUE(fx.waitForServers([&] { return s.idle() && s.screen->currentPage() > 0; }));
    // The dropped page's answer comes too, and changes nothing.
    ASSERT_TRUE(fx.waitForAnswers());

    // If the late page were still taken, its ten comments would follow the three for 13 rows, and
    // the page would read 2.
    EXPECT_EQ(contentsOf(s.screen->aryComments()), contentsOf(kThree));
    EXPECT_EQ(s.screen->currentPage(), 1u);
    EXPECT_EQ(s.screen->movie()->commentCount(), 26u);
    EXPECT_EQ(s.table().numberOfRowsInSection(1), 3);
}

// ---- replies and sending

TEST(CommentList, SelectingACommentStartsAReplyUntilTheKeyboardGoes) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(3, kThree));
    // repliedNickName holds this whole text, the localized word and the mention, not just the
    // name. The same text is shown as the placeholder and later heads the comment that is sent.
    const std::string placeholder = pf::localizedString("REPLY") + " @Jo";

    // The video's row starts no reply.
    s.screen->tableViewDidSelectRowAtIndexPath(s.table(), pf::NSIndexPath{0, 0});
    // Section 0 is the video itself; just the rows of section 1 stand for comments that can be
    // replied to.
    EXPECT_FALSE(s.screen->repliedNickName());

    s.selectComment(1);
    EXPECT_EQ(s.screen->repliedNickName(), std::optional<std::string>(placeholder));
    EXPECT_EQ(s.box().textEditor()->placeHolder(), std::optional<std::string>(placeholder));
    EXPECT_TRUE(s.box().isFirstResponder());
    EXPECT_GT(s.screen->keyboardHeight(), 0);

    // A second selection while replying changes nothing.
    s.selectComment(2);
    EXPECT_EQ(s.screen->repliedNickName(), std::optional<std::string>(placeholder));
    EXPECT_EQ(s.box().textEditor()->placeHolder(), std::optional<std::string>(placeholder));

    // The keyboard goes: the reply ends, the box is emptied and the row deselected.
    fx.driver.type("half a reply");
    EXPECT_EQ(s.boxText(), "half a reply");
    s.screen->endEditing();
    fx.settle(1);
    EXPECT_FALSE(s.screen->repliedNickName());
    // What was typed belonged to the reply, so it goes with it. Kept, it would turn into an
    // ordinary comment without its mention.
    EXPECT_EQ(s.boxText(), "");
    EXPECT_FALSE(s.box().textEditor()->placeHolder());
    EXPECT_FALSE(s.table().indexPathForSelectedRow());

    // The keyboard going without a reply keeps what was typed.
    s.screen->beginEditingWithPlaceHolder("");
    // Opened with an empty placeholder there is no reply to end, so the draft survives the
    // keyboard going away.
    fx.driver.type("kept");
    s.screen->endEditing();
    fx.settle(1);
    EXPECT_EQ(s.boxText(), "kept");
}

TEST(CommentList, TheVideosCommentControlOpensTheBoxWithNoPlaceholder) {
    ShellScreenFixture fx;
    // Needed because the control reaches the comment box through the shared KMFeedScreens, not
    // through the screen directly. With CommentScreens registered, onComment ends in
    // beginCommentInput and opens the box.
    CommentScreensRegistration registration;
    Screen s(fx);
    s.load(detailReply(3, kThree));
    auto* activity = dynamic_cast<ZRActivityCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_TRUE(activity);
    activity->onComment();
    fx.settle(1);
    EXPECT_TRUE(s.box().isFirstResponder());
    EXPECT_FALSE(s.box().textEditor()->placeHolder());
    EXPECT_FALSE(s.screen->repliedNickName());
    EXPECT_EQ(s.screen->aryComments().size(), 3u);
}

TEST(CommentList, AReplyIsSentWithItsMentionAndShownOnTopOnceAccepted) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(3, kThree));
    fx.appServer.setReply(kSubmit, statusReply(0));
    int reloads = 0;
    // The observer captures the local counter by reference, so it has to be removed before the
    // test ends. The notification is expected to carry no object, which means it is addressed to
    // no particular table.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName(kTableViewReloadDataNotification, nullptr,
                                                                            nullptr, [&](const pf::Notification& note) {
                                                                                EXPECT_EQ(note.object(), nullptr);
                                                                                ++reloads;
                                                                            });

    s.selectComment(1);
    // Holding the answer makes the time between sending and acceptance visible, which the checks
    // after the settle depend on.
    fx.appServer.setHoldReplies(true);
    fx.driver.type("so true");
    fx.driver.pressReturn();
    fx.settle(1);
    // Sent: the keyboard went, the reply ended, the indicator waits for the answer.
    EXPECT_TRUE(waiting());
    EXPECT_FALSE(s.screen->repliedNickName());
    EXPECT_FALSE(s.box().isFirstResponder());
    ASSERT_TRUE(s.screen->suspendingComment());
    // Still three: the comment is put into the list on acceptance and not on sending, so a refusal
    // has nothing to take out again.
    EXPECT_EQ(s.screen->aryComments().size(), 3u);
    ASSERT_TRUE(fx.appServer.waitFor([&] { return fx.appServer.frames(kSubmit).size() == 1; }));
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->suspendingComment(); }));
    fx.settle(1);
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // The content sent is the placeholder, a colon with a blank, and the typed text. The mention
    // is thus part of the text itself, and the server gets no separate field for it in these
    // checks.
    const std::string content = pf::localizedString("REPLY") + " @Jo: so true";
    const auto frame = fx.appServer.frames(kSubmit).front();
    EXPECT_EQ(numberIn(frame, "videoId"), kVideoId);
    EXPECT_EQ(textIn(frame, "content"), content);

    ASSERT_EQ(s.screen->aryComments().size(), 4u);
    const auto& top = s.screen->aryComments().front();
    EXPECT_EQ(top->content(), std::optional<std::string>(content));
    EXPECT_EQ(top->userId(), ShellScreenFixture::kSignedInUserId);
    EXPECT_EQ(top->nickName(), std::optional<std::string>(ShellScreenFixture::kSignedInNickName));
    // The row is built by the app from the signed-in user and the present time, as the reply to a
    // sent comment holds no comment data; hence an age of 0 minutes.
    EXPECT_EQ(top->timeString(), "0" + pf::localizedString("MINUTES_AGO"));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(s.table().numberOfRowsInSection(1), 4);
    EXPECT_EQ(s.table().separatorStyle(), pf::UITableViewCellSeparatorStyleSingleLine);
    // No page was asked for, and the video counts the accepted comment.
    EXPECT_EQ(fx.appServer.frames(kDetail).size(), 1u);
    EXPECT_TRUE(fx.appServer.frames(kComments).empty());
    // The detail said 3 and one was accepted, so 4, without asking for the detail again. List and
    // count move together, which keeps the load more rule right.
    EXPECT_EQ(s.screen->movie()->commentCount(), 4u);

    // Every row, shown again one lower or with the new comment, fits its whole name.
    for (long row = 3; row >= 0; --row) {
        // Cells are reused, so a row may show a name after a shorter one. Comparing the label's
        // width with what the text needs catches a width left over from the earlier name.
        auto* shown = s.commentCell(row);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->nameLabel()->frame().size.width, shown->nameLabel()->sizeThatFits({0, 0}).width) << row;
    }

    // The top row shows the mention as a link to the author's centre.
    auto* cell = s.commentCell(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->commentInfo(), top);
    EXPECT_EQ(cell->nameLabel()->text(), ShellScreenFixture::kSignedInNickName);
    // Calls the label's handler directly with the link text, so the test does not depend on where
    // the mention is drawn. The fixture records the request instead of opening the real centre.
    cell->richTextLabelDidClickLink(*cell->contentLabel(), "@Jo");
    EXPECT_EQ(fx.screens->requests, (std::vector<std::string>{"centre @Jo"}));
}

TEST(CommentList, LeadingBlanksThenReturnsThenLineFeedsAreStripped) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> sent;
    };
    // Three passes run once each, in this order: blanks, returns, line feeds. For "\n hello" the
    // first two find nothing, the third takes the line feed, and the blank behind it stays. The
    // last case shows a separate rule: "\n \r \n " would keep " \r \n " after the passes, yet text
    // made up of nothing but blanks and breaks is not sent.
    const Case cases[] = {
        {"blanks", "   hello", "hello"},
        {"blanks, returns, line feeds in that order", "  \r\r\n\nhello", "hello"},
        {"a blank after the line feeds stays", "\n hello", " hello"},
        {"a return after the line feeds stays", "\n\rhello", "\rhello"},
        {"inside and at the end untouched", " a \n b ", "a \n b "},
        {"nothing", "", std::nullopt},
        {"blanks only", "    ", std::nullopt},
        {"blanks and breaks in order", "  \r\n\n", std::nullopt},
        {"blanks and breaks mixed", "\n \r \n ", std::nullopt},
    };
    ShellScreenFixture fx;
    Screen s(fx);
    s.load(detailReply(3, kThree));
    fx.appServer.setReply(kSubmit, statusReply(0));
    // The cases share one screen and one server, so the frames add up; this counts the cases that
    // should have been sent so far.
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.screen->inputBoxDidFinishText(c.typed);
        if (!c.sent) {
            EXPECT_FALSE(waiting());
            EXPECT_FALSE(s.screen->suspendingComment());
            // Nothing sent cannot be waited for, so the fence comes first and the count is then
            // compared with the one before this case.
            ASSERT_TRUE(fx.fence(0.5));
            EXPECT_EQ(fx.appServer.frames(kSubmit).size(), sent);
            continue;
        }
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->suspendingComment(); }));
        fx.settle(3);
        ++sent;
        const auto frames = fx.appServer.frames(kSubmit);
        ASSERT_EQ(frames.size(), sent);
        EXPECT_EQ(textIn(frames.back(), "content"), *c.sent);
        EXPECT_EQ(s.screen->aryComments().front()->content(), c.sent);
    }
    // Five of the nine cases are sent, so the list ends at 3 + 5 = 8, which also shows that the
    // unsent ones left no row behind.
    EXPECT_EQ(s.screen->aryComments().size(), 3 + sent);
}

TEST(CommentList, ARefusedCommentSaysWhyGoesBackIntoTheBoxAndIsSentAgainAsItWas) {
    struct Case {
        const char* name;
        bool reply;
        std::string content;
    };
    const Case cases[] = {
        {"a comment", false, "nice clip"},
        {"a reply, with its mention", true, pf::localizedString("REPLY") + " @Ivy: nice clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        Screen s(fx);
        s.load(detailReply(3, kThree));
        fx.appServer.setReply(kSubmit, statusReply(5));
        if (c.reply) {
            s.selectComment(0);
        } else {
            s.screen->beginEditingWithPlaceHolder("");
        }
        // The leading blanks are there on purpose: the text returned to the box is the stripped
        // one that was sent, not the one typed.
        fx.driver.type("  nice clip");
        fx.driver.pressReturn();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->suspendingComment(); }));
        // The indicator says why before it goes.
        fx.driver.drain();
        auto activity = ZRViewController::sharedActivityView();
        ASSERT_TRUE(activity && activity->textLabel());
        // This is the errorInfo that statusReply writes. It has to be read before the settle
        // below, by the end of which the indicator is gone.
        EXPECT_EQ(activity->textLabel()->text(), "no");
        fx.settle(3);
        EXPECT_FALSE(waiting());
        EXPECT_EQ(s.screen->aryComments().size(), 3u);
        EXPECT_EQ(s.boxText(), c.content);
        // The box now holds the mention as plain text and the reply is over. Were it still open,
        // sending again would put a second mention in front of the first.
        EXPECT_FALSE(s.screen->repliedNickName());

        // Sent again as it stands: the same content, now accepted.
        fx.appServer.setReply(kSubmit, statusReply(0));
        ASSERT_TRUE(s.box().becomeFirstResponder());
        fx.driver.pressReturn();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->suspendingComment(); }));
        fx.settle(1);
        const auto frames = fx.appServer.frames(kSubmit);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(textIn(frames[0], "content"), c.content);
        EXPECT_EQ(textIn(frames[1], "content"), c.content);
        EXPECT_EQ(s.screen->aryComments().front()->content(), std::optional<std::string>(c.content));
        // Only acceptance empties the box; after the refusal above it was filled again.
        EXPECT_EQ(s.boxText(), "");
    }
}

// ---- other ways in

TEST(CommentList, MadeFromAVideoIdItWaitsForTheDetailAndAsksAgainAfterAFailure) {
    ShellScreenFixture fx;
    Position position;
    auto screen = CommentListViewController::createWithMovieId(kVideoId);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->user());
    EXPECT_FALSE(screen->movie());
    // With neither user nor video held, the id in the detail model is all the screen has to ask
    // with.
    EXPECT_EQ(screen->activityDetailModel()->movieId(), kVideoId);

    fx.appServer.setReply(kDetail, statusReply(2));
    fx.show(screen);
    ASSERT_TRUE(fx.waitForServers(
        [&] { return !fx.appServer.frames(kDetail).empty() && !screen->activityDetailModel()->isLoading(); }));
    fx.settle(1);
    EXPECT_EQ(numberIn(fx.appServer.frames(kDetail).front(), "videoId"), kVideoId);
    // An empty video row, nothing held, nothing outstanding.
    EXPECT_FALSE(screen->user());
    EXPECT_FALSE(screen->movie());
    // The row exists even with nothing to show, at a height of 0, so the table's sections stay the
    // same before and after the detail arrives.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, 0);
    EXPECT_EQ(screen->currentPage(), 0u);
    EXPECT_FALSE(screen->isRequesting());
    // Load more has no video to ask about.
    screen->clickForMoreButtonPressed();
    EXPECT_FALSE(screen->isRequesting());

    // Shown again: asked again.
    fx.appServer.setReply(kDetail, detailReply(3, kThree));
    // Covering the screen and coming back shows it again. Since currentPage is still 0 after the
    // refusal, this leads to a new request, unlike a return with a page held.
    fx.navigation->pushViewController(apptest::StandInScreen::make("Other"), false);
    fx.settle(1);
    fx.navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(fx.waitForServers([&] { return screen->currentPage() == 1; }));
    fx.settle(1);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_EQ(fx.appServer.frames(kDetail).size(), 2u);
    ASSERT_TRUE(screen->user());
    EXPECT_EQ(screen->user()->userId(), static_cast<std::uint32_t>(kOwnerId));
    ASSERT_TRUE(screen->movie());
    EXPECT_EQ(screen->movie()->movieId(), kVideoId);
    EXPECT_EQ(contentsOf(screen->aryComments()), contentsOf(kThree));
    EXPECT_GT(screen->tableView()->rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, 400);
    // The detail gave three comments of three, so there is nothing further to load.
    EXPECT_TRUE(screen->loadMoreButton()->isHidden());
}

TEST(CommentList, AUserWithoutVideosHasNoDetailAndLoadMoreAsksForPageOne) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.makeForUser(feedtest::userJson(kOwnerId, "Ann", false));
    EXPECT_FALSE(s.screen->activityDetailModel());
    fx.appServer.setReply(kComments, commentsReply(kThree));
    // Shown directly and not through load, which waits on the detail model that this user does not
    // have.
    fx.show(s.screen);
    ASSERT_TRUE(fx.fence());
    EXPECT_TRUE(fx.appServer.frames(kDetail).empty());
    EXPECT_EQ(s.screen->movie(), s.movie);
    EXPECT_TRUE(s.screen->aryComments().empty());
    // The button stays up with no comments held, because here it is the way to get the first page,
    // no detail having brought any.
    EXPECT_FALSE(s.screen->loadMoreButton()->isHidden());
    ASSERT_TRUE(s.screen->loadMoreButton()->superview());

    s.loadMore();
    ASSERT_TRUE(fx.waitForServers([&] { return s.screen->currentPage() == 1; }));
    const auto frame = fx.appServer.frames(kComments).front();
    EXPECT_EQ(numberIn(frame, "videoId"), kVideoId);
    // The same rule as elsewhere, page held plus one, gives 0 + 1 = 1 here; with a detail, load
    // more starts at 2.
    EXPECT_EQ(numberIn(frame, "currentPage"), 1);
    EXPECT_EQ(contentsOf(s.screen->aryComments()), contentsOf(kThree));

    // A pull has no detail to ask for: it stops, and the next page asked is the first again.
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    EXPECT_FALSE(s.screen->isRequesting());
    // The page goes back to 0 although nothing was requested, and isRequesting is false, so the
    // next press is free to ask for page 1.
    EXPECT_EQ(s.screen->currentPage(), 0u);
}

// ---- the row

TEST(CommentCell, ShowsTheCommentAndItsTapsOpenTheUsersCentres) {
    ShellScreenFixture fx;
    Screen s(fx);
    // The second comment is the signed-in user's own, which the last case below relies on: its
    // avatar leads to "my centre" and not to a centre named by id.
    s.load(detailReply(2, {{30, "Jo", "@Ann B nice, see http://example.com"}, {7, "Nick", "mine"}}));
    auto* cell = s.commentCell(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), "Jo");
    EXPECT_EQ(cell->nameLabel()->frame().size.height, 24);
    EXPECT_EQ(cell->nameLabel()->frame().origin.x, 65);
    // The picture spans 10 to 55, and the text column starts 10 further on at 65 and ends at 65 +
    // 245 = 310. The height is the one the comment reports, the same one the row's height is built
    // from.
    EXPECT_EQ(cell->contentLabel()->frame(), pf::CGRectMake(65, 35, 245, s.screen->aryComments()[0]->height()));
    EXPECT_EQ(cell->imageView()->frame(), pf::CGRectMake(10, 10, 45, 45));
    // A row given a longer name than it showed before fits the whole name.
    {
        const auto nameWidth = cell->nameLabel()->frame().size.width;
        // Gives a cell already on screen another comment, as reuse does. "Nick" needs more width
        // than "Jo", so a label that kept its old width would cut it off.
        cell->setCommentInfo(s.screen->aryComments()[1]);
        EXPECT_EQ(cell->nameLabel()->text(), "Nick");
        EXPECT_GT(cell->nameLabel()->frame().size.width, nameWidth);
        EXPECT_EQ(cell->nameLabel()->frame().size.width, cell->nameLabel()->sizeThatFits({0, 0}).width);
        cell->setCommentInfo(s.screen->aryComments()[0]);
    }
    // The same comment again changes nothing.
    cell->nameLabel()->setText("changed");
    cell->setCommentInfo(s.screen->aryComments()[0]);
    EXPECT_EQ(cell->nameLabel()->text(), "changed");
    cell->nameLabel()->setText("Jo");
    fx.settle(0.1);

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> requests;
    };
    // The actions are stored and run in the loop, so each tap looks its cell up at that moment,
    // after earlier cases have opened and closed screens. A bare "@" names nobody and a web link
    // is no user, so both are expected to request nothing.
    const Case cases[] = {
        {"the avatar", [&] { fx.driver.tap(*s.commentCell(0)->imageView()); }, {"centre 30"}},
        {"the name", [&] { fx.driver.tap(*s.commentCell(0)->nameLabel()); }, {"centre 30"}},
        {"a mention", [&] { cell->richTextLabelDidClickLink(*cell->contentLabel(), "@Ann B"); }, {"centre @Ann B"}},
        {"a bare @", [&] { cell->richTextLabelDidClickLink(*cell->contentLabel(), "@"); }, {}},
        {"a web link", [&] { cell->richTextLabelDidClickLink(*cell->contentLabel(), "http://example.com"); }, {}},
        {"one's own avatar", [&] { fx.driver.tap(*s.commentCell(1)->imageView()); }, {"my centre"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The requests recorded so far are cleared so that each case is compared with its own
        // alone.
        fx.screens->requests.clear();
        c.act();
        fx.settle(1);
        EXPECT_EQ(fx.screens->requests, c.requests);
        if (fx.navigation->topViewController() != s.screen.get()) {
            // An action may have opened a screen on top; it is removed so that the next tap lands
            // on the comment rows.
            fx.navigation->popToViewController(s.screen.get(), false);
            fx.settle(1);
        }
        // A tap on the row's author opens no reply.
        EXPECT_FALSE(s.screen->repliedNickName());
    }
}

// With the connection lost, a like on the video's row and a page of comments are answered at once: the like is put
// back and the toast says so and why, as on the lists; a failed page says why and keeps what was shown.
TEST(CommentList, WithNoConnectionALikeAndAPageOfCommentsSayWhy) {
    ShellScreenFixture fx;
    Screen s(fx);
    s.makeForUser();
    // New connections are refused before the present one is closed; the other way round the app
    // could connect again in between and the test would run online.
    fx.appServer.setRefuseConnections(true);
    fx.appServer.closeConnections();
    ASSERT_TRUE(fx.waitForServers([&] { return !fx.signedIn(); }));
    // Starts from a new toast, so that a title read later was set by the step under test and not
    // left by the lost connection.
    KXToastView::resetSharedInstance();
    const std::string notConnected = pf::localizedString("NOT_CONNECTED");

    // Opened from a list with no connection: the video's row from the list, no comments, and the toast says why.
    fx.show(apptest::StandInScreen::make("List"));
    fx.navigation->pushViewController(s.screen, true);
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return s.idle(); }, 0));
    fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), std::optional<std::string>(notConnected));
    EXPECT_GT(s.table().rectForRowAtIndexPath(pf::NSIndexPath{0, 0}).size.height, 400);
    EXPECT_TRUE(s.screen->aryComments().empty());
    // Gives the toast time to go before it is replaced, so the next check cannot be met by the
    // same message still showing.
    fx.settle(5);
    KXToastView::resetSharedInstance();

    auto* row = dynamic_cast<ZRActivityCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_TRUE(row);
    fx.driver.tap(*row->praiseButton());
    const auto& movie = s.screen->movie();
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !movie->praiseSent(); }, 0));
    fx.settle(0.5);
    const std::string format = pf::localizedString("PRAISE_TAKEN_BACK");
    // The message for a like taken back wraps the reason, so the not-connected text is put into
    // its format and not compared alone.
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), pf::stringWithFormat(format.c_str(), notConnected));
    EXPECT_NE(KXToastView::sharedInstance()->superview(), nullptr);
    // The row is looked up again, since the table may have given it another cell when the like was
    // put back.
    row = dynamic_cast<ZRActivityCell*>(s.table().cellForRowAtIndexPath(pf::NSIndexPath{0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->praiseButton()->titleForState(pf::UIControlStateNormal), " " + pf::localizedString("PRAISE"));

    fx.settle(5);
    KXToastView::resetSharedInstance();
    // Pressed directly, because the helper waits for a frame at the server and none can get there
    // while connections are refused.
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.driver.loop().runMainUntil([&] { return !s.screen->isRequesting(); }, 0));
    fx.settle(0.5);
    EXPECT_EQ(KXToastView::sharedInstance()->titleText(), std::optional<std::string>(notConnected));
    EXPECT_TRUE(s.screen->aryComments().empty());
    fx.appServer.setRefuseConnections(false);
}

// ---- bad input

TEST(CommentListBadInput, WronglyTypedRepliesLoseNothing) {
    // These go wrong at different depths: wrong types for whole sections, wrong types inside
    // records, a header that is not an object, a body that is not an object, and text that is not
    // JSON. The list with mixed entries checks that one bad element does not take the rest down.
    const std::string replies[] = {
        R"({"response_header":{"status":0},"response":{"videoInfo":"x","replyList":"none"}})",
        R"({"response_header":{"status":0},"response":{"videoInfo":{"userId":"a","videoId":"b","reply_total":"many","replyList":[1,"x",null,{"userId":"a","petName":5,"content":[1]}]}}})",
        R"({"response_header":{"status":0},"response":{"replyList":{"a":1}}})",
        R"({"response_header":{"status":"0"},"response":[]})",
        R"({"response_header":[],"response":"x"})",
        R"([1,2,3])",
        R"(not json)",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        ShellScreenFixture fx;
        Screen s(fx);
        s.load(detailReply(25, comments(10)));
        // Taken as a copy of the texts before any bad reply arrives, so later changes to the
        // screen's list cannot alter what it is compared with.
        const auto held = contentsOf(s.screen->aryComments());

        // A comment page, a detail after a pull and a comment's answer, each so.
        fx.appServer.setReply(kComments, reply);
        s.loadMore();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->isRequesting(); }));
        fx.appServer.setReply(kDetail, reply);
        s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
        // The second detail frame is the pull's, the first being from load. Waiting for idleness
        // alone could end before the pull's request was counted.
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kDetail).size() == 2 && s.idle(); }));
        fx.appServer.setReply(kSubmit, reply);
        s.send("still here");
        fx.settle(3);
        EXPECT_FALSE(waiting());
        auto now = contentsOf(s.screen->aryComments());
        // Some of these replies may count as accepting the comment and others not. Either is
        // allowed, provided the text survives: as the top row, which is taken off before
        // comparing, or back in the box.
        if (!now.empty() && now.front() == "still here") {
            now.erase(now.begin());
        } else {
            EXPECT_EQ(s.boxText(), "still here");
        }
        EXPECT_GE(now.size(), held.size());
        // A failed EXPECT_GE does not end the test, so the loop is bounded by both sizes to stay
        // inside a list that came out too short.
        for (std::size_t i = 0; i < held.size() && i < now.size(); ++i) {
            EXPECT_EQ(now[i], held[i]);
        }
        EXPECT_TRUE(s.screen->movie());
    }
}

// ---- goldens, on the demo seed

TEST(CommentListGolden, TheSeededVideoWithItsCommentsAndAReplyOverTheKeyboard) {
    // Uses the demo data instead of scripted replies, so the pictures show real rows; the video
    // with id 501 and its three comments have to exist in that seed.
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    auto screen = CommentListViewController::createWithMovieId(501);
    fx.show(screen);
    ASSERT_TRUE(fx.waitForServers([&] { return screen->currentPage() == 1 && !screen->isRequesting(); }, 30));
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(4);
    ASSERT_EQ(screen->aryComments().size(), 3u);
    auto& table = *screen->tableView();
    // Scrolls to the very end so that the comments are in the picture, not just the tall video row
    // above them.
    table.setContentOffset(table.maximumContentOffset());
    // The rows scrolled in ask for their pictures.
    ASSERT_TRUE(fx.waitForPictures());
    fx.settle(1);
    // Each state is recorded twice, as a text description and as a rendering at scale 2. The text
    // shows what differs when the picture alone is hard to read.
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "comment_list", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "comment_list@2", pf::Renderer::render(2));
    fx.driver.screenshot("comment_list", 2);

    table.selectRowAtIndexPath(pf::NSIndexPath{1, 0}, false, pf::UITableViewScrollPositionNone);
    screen->tableViewDidSelectRowAtIndexPath(table, pf::NSIndexPath{1, 0});
    fx.settle(2);
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "comment_list_reply", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "comment_list_reply@2", pf::Renderer::render(2));
    fx.driver.screenshot("comment_list_reply", 2);
}

// Back with a comment typed asks before the text is dropped ("Don't send" leaves it unsent), and names a reply
// while one is started; with nothing typed it leaves at once.
TEST(CommentListGolden, BackWithACommentTypedAsksWhetherToSendIt) {
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    Position position;
    fx.show(apptest::StandInScreen::make("Root"));
    std::shared_ptr<CommentListViewController> screen;
    // Stores the new screen in the outer variable as well as returning it, so the text lambda and
    // the later steps follow whichever screen was opened last. It uses EXPECT since a fatal
    // assertion cannot be used in a function that returns a value.
    auto open = [&] {
        screen = CommentListViewController::createWithMovieId(501);
        fx.navigation->pushViewController(screen, false);
        EXPECT_TRUE(fx.waitForServers([&] { return screen->currentPage() == 1 && !screen->isRequesting(); }, 30));
        EXPECT_TRUE(fx.waitForPictures());
        fx.settle(4);
        return screen;
    };
    auto text = [&] { return screen->commentInputBox()->textEditor()->text(); };
    apptest::checkLeaveQuestion(
        fx, {open,
             [&](pf::UIViewController&) {
                 ASSERT_TRUE(fx.driver.focus(*screen->commentInputBox()->textEditor()));
                 fx.driver.type("Lovely light");
             },
             [&](pf::UIViewController&) { return text() == "Lovely light"; }, "COMMENT_SEND_PROMPT", "DONT_SEND",
             feedtest::goldens(), "comment_list_leave", nullptr});
    fx.settle(1);
    EXPECT_TRUE(fx.appServer.frames(kSubmit).empty()) << "nothing sent";

    // A new screen is opened, as the question before ended with the first one left; this one
    // starts with an empty box.
    open();
    auto& table = *screen->tableView();
    table.selectRowAtIndexPath(pf::NSIndexPath{1, 0}, false, pf::UITableViewScrollPositionNone);
    screen->tableViewDidSelectRowAtIndexPath(table, pf::NSIndexPath{1, 0});
    fx.settle(1);
    fx.driver.type("Same here");
    apptest::tapNavigationBack(fx, *screen);
    auto alert = pf::UIAlertView::frontAlert();
    ASSERT_TRUE(alert);
    // With a reply open the question has its own wording, REPLY_SEND_PROMPT, where the plain
    // comment above was asked about with COMMENT_SEND_PROMPT.
    EXPECT_EQ(alert->title(), pf::localizedString("REPLY_SEND_PROMPT"));
    // Escape answers neither way: the screen stays, with the text and the reply both as they were,
    // so the user can go on writing.
    EXPECT_TRUE(fx.driver.pressEscape());
    fx.settle(1);
    EXPECT_EQ(text(), "Same here");
    EXPECT_TRUE(screen->repliedNickName()) << "still a reply";
}

} // namespace
