// The praiser lists (praisers and dislikers of a video, praisers of a user) and the appraisement row, against the
// app server on loopback in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDislikeStatisticsRecv.h"
#include "core/commands/ZRPacketDislikeStatisticsSend.h"
#include "core/commands/ZRPacketPraiseStatisticsRecv.h"
#include "core/commands/ZRPacketPraiseStatisticsSend.h"
#include "core/commands/ZRPacketUserPraiseStatisticsRecv.h"
#include "core/commands/ZRPacketUserPraiseStatisticsSend.h"
#include "core/model/ZRAppraisement.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/pages/praisers/AppraisementCell.h"
#include "feed/pages/praisers/AppraisementListViewController.h"
#include "feed/tests/FeedTestKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "social/users/KMUserListCell.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMRefreshControl.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/util/UtilFunctions.h"

namespace {

using apptest::ShellScreenFixture;
using Mode = AppraisementListViewController::Mode;

// ---- replies

std::string replyBody(int status, const std::string& response = "{}") {
    // The error text is "refused" even when the status is 0, so a check must tell success from
    // failure by the status alone. `response` is spliced in unquoted and has to be valid JSON
    // itself.
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":"refused"},"response":)" +
           response + "}";
}

// The default time feeds the date check of the three-mode test: counted from the clock's start at
// midnight, 23:20 gives the 40 minutes expected there. Changing it means changing that check too.
struct Praiser {
    int id;
    std::string name;
    std::string time = "2013-12-31 23:20:00";
};

// The name goes in without escaping, so a quote or a backslash in it would break the reply's JSON.
// The names used here are plain words and numbers.
std::string praiserJson(const Praiser& p) {
    return "{\"userId\":" + std::to_string(p.id) + ",\"petName\":\"" + p.name +
           "\",\"sex\":1,\"relation\":0,\"update_time\":\"" + p.time + "\"}";
}

// `count` praisers "Fan <id>" from `firstId` on.
std::vector<Praiser> praisers(int firstId, int count) {
    std::vector<Praiser> result;
    for (int i = 0; i < count; ++i) {
        result.push_back({firstId + i, "Fan " + std::to_string(firstId + i)});
    }
    return result;
}

// The list key has to be the one the screen's mode reads, or the page counts as having no users.
// No users gives an empty array, which is how an empty page is made. `page` only fills "pageInfo";
// the rows sent don't depend on it.
std::string pageReply(const std::vector<Praiser>& users, const std::string& listKey = "flowerList", int page = 1) {
    std::string list;
    for (const auto& user : users) {
        list += (list.empty() ? "" : ",") + praiserJson(user);
    }
    return replyBody(0, R"({"pageInfo":{"currentPage":)" + std::to_string(page) + R"(},")" + listKey + R"(":[)" + list +
                            "]}");
}

// ---- frames

pf::Id parsed(const std::string& json) {
    return pf::PlatformJson::JSONObjectWithData(json);
}

// Bodies are compared as parsed JSON, so key order and spacing don't matter. The list must name
// all requests of this command since the fixture was made, in order. The size check comes first
// because the loop indexes the frames by it; a mismatch there ends this helper but not the test
// that called it.
void expectBodies(const ShellScreenFixture& fx, std::uint32_t command, const std::vector<std::string>& expected) {
    const auto frames = fx.appServer.frames(command);
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(pf::isEqual(parsed(frames[i].body), parsed(expected[i])))
            << "frame " << i << ": " << frames[i].body << "\nexpected " << expected[i];
    }
}

// The page size of 20 is written into the text, so this also pins how many users the screen asks
// for. The same number decides when a page counts as full and the load-more footer appears.
std::string videoPage(int videoId, int page) {
    return "{\"videoId\":" + std::to_string(videoId) + ",\"currentPage\":" + std::to_string(page) + ",\"pageSize\":20}";
}

// The video or user id of a request body (0 when it has none).
int idOf(const std::string& body, const char* key) {
    auto dict = pf::as<pf::Dictionary>(parsed(body));
    return dict ? pf::intValue(dict->objectForKey(key)) : 0;
}

// ---- the screens

std::shared_ptr<ZRMovie> movie(int id) {
    return ZRMovie::initWithDictionary(pf::Dictionary::create({{"videoId", pf::Number::numberWithInt(id)}}));
}

// The praise count reaches the screen through "flowers", and the user mode puts it in the title:
// 42 praises give a title ending in " (42)".
std::shared_ptr<ZRUser> userWithPraises(int id, int praises) {
    return ZRUser::initWithDictionary(pf::Dictionary::create({{"userId", pf::Number::numberWithInt(id)},
                                                              {"petName", pf::String::create("Owner")},
                                                              {"flowers", pf::Number::numberWithInt(praises)}}));
}

// The footer is told by pointer identity with the screen's own button. A foreign view gives
// "other", so it can't pass for either expected state.
std::string footer(const AppraisementListViewController& screen) {
    auto view = screen.tableView()->tableFooterView();
    if (!view) {
        return "none";
    }
    return view.get() == screen.loadMoreButton() ? "load more" : "other";
}

// Names come from the cells, so this checks what the table really shows and not just the screen's
// list. The layout has to run first for the cells to exist. A row the table has no cell for gives
// "-" and a user without a name gives "?", so use this for short lists and `userNames` for full
// pages.
std::vector<std::string> rowNames(AppraisementListViewController& screen) {
    std::vector<std::string> names;
    auto& table = *screen.tableView();
    table.layoutIfNeeded();
    for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto* cell = dynamic_cast<KMUserListCell*>(table.cellForRowAtIndexPath({0, row}));
        names.push_back(cell && cell->user() ? cell->user()->nickName().value_or("?") : "-");
    }
    return names;
}

// Reads the screen's list and not its cells, so rows scrolled out of view are included. That lets
// a screen with 20 rows, or one covered by another screen, be compared in full.
std::vector<std::string> userNames(const AppraisementListViewController& screen) {
    std::vector<std::string> names;
    for (const auto& user : screen.users()) {
        names.push_back(user ? user->nickName().value_or("?") : "-");
    }
    return names;
}

// Stops exactly at the end of the content and not past it, because a pull past the end asks for a
// page by itself. Content shorter than the table stays at 0: a height of 300 in bounds of 500
// would otherwise give -200.
void scrollToEnd(pf::UITableView& table) {
    table.setContentOffset(
        pf::CGPointMake(0, std::max<pf::CGFloat>(0, table.contentSize().height - table.bounds().size.height)));
}

// Records the names of the notifications posted while it lives.
struct NameRecorder {
    // `token` and `posted` are ready before this body runs, although they are declared further
    // down, since members are initialised first. The callbacks hold `this`, so the recorder must
    // stay where it was built and not be copied or moved.
    explicit NameRecorder(std::vector<std::string> watched) {
        for (const auto& name : watched) {
            pf::NotificationCenter::defaultCenter().addObserver(
                token, name, nullptr, [this](const pf::Notification& note) { posted.push_back(note.name()); });
        }
    }
    // Removing by the token drops all the names at once. Without it a later post would call a
    // callback whose recorder is gone.
    ~NameRecorder() { pf::NotificationCenter::defaultCenter().removeObserver(token.get()); }
    // The number is never read; the address of this object serves as the observer's identity for
    // adding and removing.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::vector<std::string> posted;
};

// ---- the three modes

TEST(AppraisementList, EachModeAsksForItsListAndTakesItsReply) {
    // One row per mode. The dislikers' mode announces its replies under the same two names as the
    // praisers' mode, so a name alone doesn't tell whose reply arrived; the tests with two screens
    // and with posted replies build on that.
    struct Case {
        const char* name;
        Mode mode;
        std::uint32_t command;
        const char* idKey;
        const char* listKey;
        const char* okName;
        const char* failedName;
        std::string title;
    };
    const Case cases[] = {
        {"praisers", Mode::Praisers, ZRCommand::PraiseStatistics, "videoId", "flowerList", "kPraiseStatisticsOK",
         "kPraiseStatisticsFailed", pf::localizedString("PRAISE")},
        {"dislikers", Mode::Dislikers, ZRCommand::DislikeStatistics, "videoId", "badReviewList", "kPraiseStatisticsOK",
         "kPraiseStatisticsFailed", pf::localizedString("DISLIKE")},
        {"user", Mode::UserPraisers, ZRCommand::UserPraiseStatistics, "userId", "praiseList", "kUserPraiseStatisticsOK",
         "kUserPraiseStatisticsFailed", pf::localizedString("PRAISE") + " (42)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        // The reply has to be in place before the screen is made, because the screen sends its
        // first request on creation and not when it is shown.
        fx.appServer.setReply(c.command, pageReply(praisers(31, 3), c.listKey));
        // All four names are watched in each mode, so an announcement under the other mode's name
        // would show up as an extra or wrong entry. The recorder must exist before the screen, or
        // it could miss the first reply.
        NameRecorder recorder({ZRNotificationName::kPraiseStatisticsOK, ZRNotificationName::kPraiseStatisticsFailed,
                               ZRNotificationName::kUserPraiseStatisticsOK,
                               ZRNotificationName::kUserPraiseStatisticsFailed});
        auto screen = c.mode == Mode::UserPraisers
                          ? AppraisementListViewController::createWithUser(userWithPraises(88, 42))
                          : AppraisementListViewController::createWithMovie(movie(511), c.mode == Mode::Dislikers);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->mode(), c.mode);
        EXPECT_EQ(screen->title(), c.title);
        // Checked before `show`, which proves that creating the screen is enough to send the
        // request for page 1.
        EXPECT_TRUE(screen->isRequesting());
        EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
        fx.show(screen);
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }));
        fx.settle(1);

        const int id = c.mode == Mode::UserPraisers ? 88 : 511;
        // The whole body is compared, so an extra key fails as well as a missing one. For the
        // praisers it is videoId 511, currentPage 1 and pageSize 20; the user mode sends userId 88
        // in place of the video.
        expectBodies(
            fx, c.command,
            {std::string("{\"") + c.idKey + "\":" + std::to_string(id) + R"(,"currentPage":1,"pageSize":20})"});
        EXPECT_EQ(recorder.posted, std::vector<std::string>{c.okName});
        EXPECT_EQ(rowNames(*screen), (std::vector<std::string>{"Fan 31", "Fan 32", "Fan 33"}));
        EXPECT_EQ(screen->currentPage(), 1u);
        EXPECT_EQ(footer(*screen), "none");
        auto* cell = dynamic_cast<KMUserListCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->displayMode(), KMUserListCell::kDisplayModeDate);
        EXPECT_EQ(cell->reuseIdentifier(), "CellIdentifier");
        // 2013-12-31 23:20 is 40 minutes before the clock's start.
        EXPECT_EQ(cell->detailLabel()->text(), relativeTimeStringFromInterval(40 * 60));

        // A failed page is announced under the mode's other name.
        fx.appServer.setReply(c.command, replyBody(5));
        // Three rows are less than a full page, so there is no footer to tap and the handler is
        // called directly. It still sends a request, which gets the failure set above.
        screen->clickForMoreButtonPressed();
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }));
        EXPECT_EQ(recorder.posted, (std::vector<std::string>{c.okName, c.failedName}));
        // A failed page must not clear what is already listed: the three users of page 1 stay.
        EXPECT_EQ(screen->users().size(), 3u);
    }
}

// ---- paging

struct PraiserScreen {
    // Constructing this already sends the request for page 1, so replies and holding must be set
    // up on the fixture first. The fixture is kept by reference and has to outlive this object.
    explicit PraiserScreen(ShellScreenFixture& fx, int videoId = 511, bool negative = false) : fx(fx) {
        screen = AppraisementListViewController::createWithMovie(movie(videoId), negative);
    }
    void show() { fx.show(screen); }
    bool settled() const { return !screen->isRequesting(); }
    ShellScreenFixture& fx;
    std::shared_ptr<AppraisementListViewController> screen;
};

TEST(AppraisementListPaging, PagesOfTwentyAndTheLoadMoreFooter) {
    // `rows`, `footer` and `currentPage` are the state after the last reply. The number of
    // requests isn't listed, as it follows from the taps: one for the first page and one per tap.
    struct Case {
        const char* name;
        std::vector<std::string> pages; // the replies to page 1, 2, ...
        int loadMores;                  // taps on the load-more footer
        std::size_t rows;
        std::string footer;
        std::uint32_t currentPage;
    };
    const std::string failure = replyBody(3);
    // The cases fix three rules. A page of exactly 20 users brings the footer, and 19 doesn't. An
    // empty or failed page removes the footer and keeps the rows. The page count moves only with a
    // page that brought users: 20, 20 and 3 give 43 rows on page 3, while 20 and then none stays
    // on page 1, and a first page that is empty or failed leaves 0.
    const Case cases[] = {
        {"a short first page: no footer", {pageReply(praisers(1, 5))}, 0, 5, "none", 1},
        {"19 users: no footer", {pageReply(praisers(1, 19))}, 0, 19, "none", 1},
        {"a full first page: the footer", {pageReply(praisers(1, 20))}, 0, 20, "load more", 1},
        {"a full page, then an empty one: rows kept, no footer",
         {pageReply(praisers(1, 20)), pageReply({}, "flowerList", 2)},
         1,
         20,
         "none",
         1},
        {"two full pages, then 3 more",
         {pageReply(praisers(1, 20)), pageReply(praisers(21, 20), "flowerList", 2),
          pageReply(praisers(41, 3), "flowerList", 3)},
         2,
         43,
         "none",
         3},
        {"a full page, then a failure: rows kept, no footer", {pageReply(praisers(1, 20)), failure}, 1, 20, "none", 1},
        {"a failed first page", {failure}, 0, 0, "none", 0},
        {"an empty first page", {pageReply({})}, 0, 0, "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        // Queued replies are used up in order, one per request, so the first answers page 1 and
        // the next ones answer the taps. They are queued before the screen is made because that
        // sends the first request.
        for (const auto& page : c.pages) {
            fx.appServer.queueReply(ZRCommand::PraiseStatistics, page);
        }
        PraiserScreen s(fx);
        s.show();
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        for (int i = 0; i < c.loadMores; ++i) {
            // Checked before each tap, so a footer that vanished too early stops the case here and
            // not in a tap on a button that isn't shown.
            ASSERT_EQ(footer(*s.screen), "load more");
            fx.settle(1);
            // The footer lies below 20 or more rows and has to be on screen before it can be
            // tapped. This scroll must not ask for a page itself, or the request list at the end
            // would hold one too many.
            scrollToEnd(*s.screen->tableView());
            fx.driver.tap(*s.screen->loadMoreButton());
            ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        }
        fx.settle(1);
        EXPECT_EQ(s.screen->users().size(), c.rows);
        EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.rows));
        EXPECT_EQ(footer(*s.screen), c.footer);
        EXPECT_EQ(s.screen->currentPage(), c.currentPage);
        // Both indicators have to be at rest whatever the last page brought, failure and empty
        // page included. A spinner left running would look like a request that never ends.
        EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStatePullDown);
        EXPECT_FALSE(s.screen->loadMoreButton()->activityIndicatorView()->isAnimating());
        std::vector<std::string> requests;
        // With two taps this expects pages 1, 2 and 3. It also shows that a failed or empty page
        // isn't asked for again by itself.
        for (int page = 1; page <= 1 + c.loadMores; ++page) {
            requests.push_back(videoPage(511, page));
        }
        expectBodies(fx, ZRCommand::PraiseStatistics, requests);
    }
}

// Tests both sides of the limit: a pull of 15 points past the end leaves the one request of page
// 1, and 16 points send the second.
TEST(AppraisementListPaging, PullingSixteenPointsPastTheEndAsksForTheNextPage) {
    struct Case {
        pf::CGFloat pull;
        std::size_t requests;
    };
    for (const Case& c : {Case{15, 1}, Case{16, 2}}) {
        SCOPED_TRACE(c.pull);
        ShellScreenFixture fx;
        // The queued reply goes to page 1 and the standing one to whatever is asked after it. An
        // unwanted second request would therefore be answered and add four users, which the row
        // count would show.
        fx.appServer.queueReply(ZRCommand::PraiseStatistics, pageReply(praisers(1, 20)));
        fx.appServer.setReply(ZRCommand::PraiseStatistics, pageReply(praisers(21, 4), "flowerList", 2));
        PraiserScreen s(fx);
        s.show();
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        fx.driver.advance(1);
        auto& table = *s.screen->tableView();
        // Puts the lower edge of the visible page `pull` points below the end of the content. With
        // a content height of 1300 and a page height of 500, a pull of 16 gives the offset 816,
        // whose lower edge is at 1316.
        table.setContentOffset(pf::CGPointMake(0, table.contentSize().height + c.pull - s.screen->pageHeight()));
        // The result isn't asserted because for 15 points the condition holds at once and proves
        // nothing. The fence that follows gives a mistaken request the chance to reach the server
        // before the frames are counted.
        fx.waitForServers(
            [&] { return fx.appServer.frames(ZRCommand::PraiseStatistics).size() == c.requests && s.settled(); });
        ASSERT_TRUE(fx.fence());
        EXPECT_EQ(fx.appServer.frames(ZRCommand::PraiseStatistics).size(), c.requests);
        EXPECT_EQ(s.screen->users().size(), c.requests == 2 ? 24u : 20u);
    }
}

TEST(AppraisementListPaging, RefreshAndLoadMoreWaitForThePageOutAndARefreshStartsAgain) {
    ShellScreenFixture fx;
    fx.appServer.setReply(ZRCommand::PraiseStatistics, pageReply(praisers(1, 20)));
    // Holding starts before the screen is made, so its first request stays unanswered and the
    // state in between can be examined.
    fx.appServer.setHoldReplies(true);
    PraiserScreen s(fx);
    s.show();
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::PraiseStatistics).size() == 1; }));
    fx.settle(1);
    // The first page is out and none is held: the list shows as refreshing.
    EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
    // Both handlers are called directly while page 1 is out, and both must be dropped. A second
    // request here would let two replies compete for the same list.
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(ZRCommand::PraiseStatistics).size(), 1u);
    // Holding is switched off before the release, so requests made after this are answered
    // normally.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    fx.driver.advance(4);
    EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStatePullDown);

    // Page 2 is out: a refresh does nothing until it is answered.
    fx.appServer.setReply(ZRCommand::PraiseStatistics, pageReply(praisers(21, 20), "flowerList", 2));
    fx.appServer.setHoldReplies(true);
    // The load-more request shows its progress in the footer's spinner, whereas the first page
    // showed it in the refresh control. While it is out, the refresh and the second press below
    // must not add a third frame.
    s.screen->clickForMoreButtonPressed();
    EXPECT_TRUE(s.screen->loadMoreButton()->activityIndicatorView()->isAnimating());
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::PraiseStatistics).size() == 2; }));
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(ZRCommand::PraiseStatistics).size(), 2u);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    // Page 2 is appended to page 1, 20 and 20, where the refresh further down replaces the rows
    // instead.
    EXPECT_EQ(s.screen->users().size(), 40u);
    EXPECT_EQ(s.screen->currentPage(), 2u);
    fx.settle(2);

    // Pulled down past the trigger and let go: page 1 again, which replaces the rows and restarts the count.
    fx.appServer.setReply(ZRCommand::PraiseStatistics, pageReply(praisers(50, 2)));
    // The list has to be at its top before the drag, since pulling down from further down would
    // only scroll it. The drag goes in steps to 140 points and the refresh starts on release.
    s.screen->tableView()->setContentOffset(pf::CGPointMake(0, 0));
    fx.driver.drag(*s.screen->tableView()).to(0, 40).to(0, 100).to(0, 140).release();
    ASSERT_TRUE(
        fx.waitForServers([&] { return fx.appServer.frames(ZRCommand::PraiseStatistics).size() == 3 && s.settled(); }));
    fx.settle(2);
    // Three frames in all confirm that the calls made while a page was out weren't merely delayed
    // and sent later. The third asks for page 1 and not page 3, so the refresh restarts the count.
    expectBodies(fx, ZRCommand::PraiseStatistics, {videoPage(511, 1), videoPage(511, 2), videoPage(511, 1)});
    EXPECT_EQ(rowNames(*s.screen), (std::vector<std::string>{"Fan 50", "Fan 51"}));
    EXPECT_EQ(s.screen->currentPage(), 1u);
    EXPECT_EQ(footer(*s.screen), "none");
}

// ---- rows

TEST(AppraisementList, ARowOpensItsUsersCentreUnlessItsIdIsZero) {
    ShellScreenFixture fx;
    // The second user has id 0, for which there is no centre to open. Such a row is still listed,
    // but a tap on it must do nothing.
    fx.appServer.setReply(ZRCommand::PraiseStatistics, pageReply({{21, "Ann"}, {0, "Nobody"}}));
    PraiserScreen s(fx);
    s.show();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    fx.settle(1);
    ASSERT_EQ(rowNames(*s.screen), (std::vector<std::string>{"Ann", "Nobody"}));

    // The row that opens nothing is tapped first, while the list is still the top screen and no
    // request has been recorded. After the other tap a new screen covers the list.
    auto* nobody = s.screen->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(nobody);
    fx.driver.tap(*nobody);
    fx.settle(1);
    EXPECT_TRUE(fx.screens->requests.empty());
    // The row must not stay selected either, or it would remain highlighted with nothing opened.
    EXPECT_FALSE(s.screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(fx.navigation->topViewController(), s.screen.get());

    fx.driver.tap(*s.screen->tableView()->cellForRowAtIndexPath({0, 0}));
    fx.settle(1);
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"centre 21"});
    auto* centre = dynamic_cast<apptest::StandInScreen*>(fx.navigation->topViewController());
    ASSERT_TRUE(centre);
    ASSERT_TRUE(centre->user());
    EXPECT_EQ(centre->user()->userId(), 21u);
}

// ---- two screens at once

TEST(AppraisementList, TwoLiveScreensKeepTheirOwnRows) {
    // Both screens are alive and listen for the same notification names, so each hears the other's
    // reply. The cases vary the video, the kind of list or the outcome, so that each has to be
    // used to tell the replies apart.
    struct Case {
        const char* name;
        int lowerVideo;
        bool lowerNegative;
        int upperVideo;
        bool upperNegative;
        int upperStatus; // the upper screen's page answered so (0: 3 users)
    };
    const Case cases[] = {
        {"two videos", 511, false, 512, false, 0},
        {"praisers and dislikers of one video", 511, false, 511, true, 0},
        {"dislikers and praisers of one video", 511, true, 511, false, 0},
        {"two videos, the upper page failed", 511, false, 512, false, 6},
        {"praisers and dislikers, the dislikers' page failed", 511, false, 511, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        // Each list has users of its own: praisers of 511 from 100, of 512 from 200, dislikers from 300.
        fx.appServer.setResponder([&c](const pf::FakeAppServer::Frame& frame) -> std::optional<std::string> {
            const int video = idOf(frame.body, "videoId");
            const bool dislikers = frame.command == ZRCommand::DislikeStatistics;
            // Video and kind are both needed. With praisers and dislikers of 511 the ids are equal
            // and only the command differs; with 511 and 512 the command is equal and only the id
            // differs.
            const bool upper = video == c.upperVideo && dislikers == c.upperNegative;
            // The failure is kept to the upper screen. The lower one always gets a full page of
            // 20, so that it has both rows and a footer to lose.
            if (upper && c.upperStatus != 0) {
                return replyBody(c.upperStatus);
            }
            if (dislikers) {
                return pageReply(praisers(300, upper ? 3 : 20), "badReviewList");
            }
            return pageReply(praisers(video == 511 ? 100 : 200, upper ? 3 : 20));
        });
        PraiserScreen lower(fx, c.lowerVideo, c.lowerNegative);
        lower.show();
        ASSERT_TRUE(fx.waitForServers([&] { return lower.settled(); }));
        fx.settle(1);
        // Taken before the upper screen exists, to be compared after the upper one's reply has
        // been announced.
        const auto lowerRows = userNames(*lower.screen);
        ASSERT_EQ(lowerRows.size(), 20u);
        ASSERT_EQ(footer(*lower.screen), "load more");

        auto upper = AppraisementListViewController::createWithMovie(movie(c.upperVideo), c.upperNegative);
        fx.navigation->pushViewController(upper, true);
        ASSERT_TRUE(fx.waitForServers([&] { return !upper->isRequesting(); }));
        fx.settle(1);
        EXPECT_EQ(upper->users().size(), c.upperStatus == 0 ? 3u : 0u);
        // The lower screen heard the upper one's reply and left it.
        EXPECT_EQ(userNames(*lower.screen), lowerRows);
        // The footer is the sensitive sign here: had the lower screen taken the upper one's three
        // users or its failure, its load-more footer would be gone.
        EXPECT_EQ(lower.screen->currentPage(), 1u);
        EXPECT_EQ(footer(*lower.screen), "load more");
    }
}

// A reply made here, as the client makes them for local failures: of the class, with the status and, when given,
// the request it answers.
template <class Reply>
std::shared_ptr<Reply> localReply(std::uint32_t status, std::shared_ptr<ZRPacketSendBase> request) {
    // The request is passed as the base class so that a test can pair a reply with a request of
    // another class, or with none at all. Both pairings occur in the table of the next test.
    auto reply = ZRPacketRecvBase::createWithStatusCode<Reply>(status);
    reply->setOutPacket(std::move(request));
    return reply;
}

// Serves both the praise and the dislike request, which share these setters. The page size equals
// the one the screen sends, so a mismatch in the tests lies in the class, the id or the page.
template <class Send> std::shared_ptr<Send> praiseRequest(int id, std::uint32_t page) {
    auto request = Send::create();
    request->setMovieId(id);
    request->setPage(page);
    request->setPageSize(20);
    return request;
}

std::shared_ptr<ZRPacketUserPraiseStatisticsSend> userRequest(int id, std::uint32_t page) {
    auto request = ZRPacketUserPraiseStatisticsSend::create();
    request->setUserId(id);
    request->setPage(page);
    request->setPageSize(20);
    return request;
}

TEST(AppraisementList, TakesOnlyTheReplyToItsOwnRequestOut) {
    // Each screen has page 1 held and page 2 out; replies announced under its names arrive.
    struct Case {
        const char* name;
        Mode mode;
        // A function and not a finished reply, so each reply is built inside its own case, while
        // that case's fixture is alive.
        std::function<pf::Id()> reply;
        bool taken;
    };
    using PraiseSend = ZRPacketPraiseStatisticsSend;
    using DislikeSend = ZRPacketDislikeStatisticsSend;
    using PraiseRecv = ZRPacketPraiseStatisticsRecv;
    using DislikeRecv = ZRPacketDislikeStatisticsRecv;
    using UserRecv = ZRPacketUserPraiseStatisticsRecv;
    const std::uint32_t lost = ZRPacketRecvBase::kLocalFailureStatus;
    // A reply is taken when its request has the right class, the right id and the page that is
    // out. The refused cases each break one of these: page 1 in place of 2, video 512 in place of
    // 511, a dislike request in the praisers' list. The last case has the fitting id 88 and page 2
    // and fails on the request's class alone.
    const Case cases[] = {
        {"praisers: its page 2 failed", Mode::Praisers,
         [&] { return localReply<PraiseRecv>(lost, praiseRequest<PraiseSend>(511, 2)); }, true},
        {"praisers: its page 2, answered empty", Mode::Praisers,
         [&] { return localReply<PraiseRecv>(0, praiseRequest<PraiseSend>(511, 2)); }, true},
        {"praisers: page 1", Mode::Praisers,
         [&] { return localReply<PraiseRecv>(lost, praiseRequest<PraiseSend>(511, 1)); }, false},
        {"praisers: another video", Mode::Praisers,
         [&] { return localReply<PraiseRecv>(lost, praiseRequest<PraiseSend>(512, 2)); }, false},
        {"praisers: the dislikers' request", Mode::Praisers,
         [&] { return localReply<DislikeRecv>(lost, praiseRequest<DislikeSend>(511, 2)); }, false},
        {"praisers: no request", Mode::Praisers, [&] { return localReply<PraiseRecv>(lost, nullptr); }, false},
        {"praisers: not a reply", Mode::Praisers, [&] { return pf::String::create("x"); }, false},
        {"dislikers: its page 2 failed", Mode::Dislikers,
         [&] { return localReply<DislikeRecv>(lost, praiseRequest<DislikeSend>(511, 2)); }, true},
        {"dislikers: the praisers' request", Mode::Dislikers,
         [&] { return localReply<PraiseRecv>(lost, praiseRequest<PraiseSend>(511, 2)); }, false},
        {"user: its page 2 failed", Mode::UserPraisers, [&] { return localReply<UserRecv>(lost, userRequest(88, 2)); },
         true},
        {"user: another user", Mode::UserPraisers, [&] { return localReply<UserRecv>(lost, userRequest(89, 2)); },
         false},
        {"user: a video's request", Mode::UserPraisers,
         [&] { return localReply<UserRecv>(lost, praiseRequest<PraiseSend>(88, 2)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        const bool userMode = c.mode == Mode::UserPraisers;
        const std::uint32_t command = userMode                    ? ZRCommand::UserPraiseStatistics
                                      : c.mode == Mode::Dislikers ? ZRCommand::DislikeStatistics
                                                                  : ZRCommand::PraiseStatistics;
        const char* listKey = userMode ? "praiseList" : c.mode == Mode::Dislikers ? "badReviewList" : "flowerList";
        // The same 20 users answer both pages. If the server's page 2 is taken the list grows to
        // 40, so users that occur twice aren't merged.
        fx.appServer.setReply(command, pageReply(praisers(1, 20), listKey));
        auto screen = userMode ? AppraisementListViewController::createWithUser(userWithPraises(88, 3))
                               : AppraisementListViewController::createWithMovie(movie(511), c.mode == Mode::Dislikers);
        fx.show(screen);
        ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }));
        fx.settle(1);
        // Holding starts after page 1 is in. Page 2 then stays out while the posted reply arrives,
        // which leaves that reply as the one thing that can end the request.
        fx.appServer.setHoldReplies(true);
        screen->clickForMoreButtonPressed();
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(command).size() == 2; }));

        const pf::Id reply = c.reply();
        auto* announced = dynamic_cast<ZRPacketRecvBase*>(reply.get());
        // A reply is posted under the name it gives itself. An object that is no reply, or one
        // without a name, goes out under the mode's failure name, so that the screen hears it and
        // has to reject it by its content.
        const std::string name = announced && announced->notificationName()
                                     ? *announced->notificationName()
                                     : std::string(userMode ? ZRNotificationName::kUserPraiseStatisticsFailed
                                                            : ZRNotificationName::kPraiseStatisticsFailed);
        pf::NotificationCenter::defaultCenter().postNotification(name, reply);
        // No waiting is needed between the post and these checks, because observers run within the
        // post itself. Rejected replies must leave the request out and the footer in place.
        EXPECT_EQ(screen->isRequesting(), !c.taken);
        EXPECT_EQ(footer(*screen), c.taken ? "none" : "load more");
        EXPECT_EQ(screen->users().size(), 20u);
        EXPECT_EQ(screen->currentPage(), 1u);
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // Waits for the answers themselves and not for `isRequesting`, which is already false when
        // the posted reply was taken and would end the wait before the server's page arrived.
        ASSERT_TRUE(fx.waitForAnswers());
        fx.settle(1);
        // The server's own answer to page 2 is taken only while that page is still out.
        EXPECT_EQ(screen->users().size(), c.taken ? 20u : 40u);
    }
}

// ---- bad input

TEST(AppraisementListBadInput, WronglyTypedRepliesAndMissingListsLeaveAnEmptyList) {
    // The bodies go from mild to hopeless: missing lists, lists of the wrong type, lists whose
    // entries aren't objects, a status sent as text, a header or response of the wrong type, a
    // top-level array, and text that isn't JSON.
    const std::string replies[] = {
        R"({"response_header":{"status":0},"response":{}})",
        R"({"response_header":{"status":0},"response":{"flowerList":"none","badReviewList":7,"praiseList":{}}})",
        R"({"response_header":{"status":0},"response":{"flowerList":[7,"x",null,[]],"badReviewList":[7,"x",null,[]],"praiseList":[7,"x",null,[]]}})",
        R"({"response_header":{"status":"0"},"response":[]})",
        R"({"response_header":[],"response":"x"})",
        R"([1,2,3])",
        R"(not json)",
    };
    for (const auto& reply : replies) {
        for (Mode mode : {Mode::Praisers, Mode::Dislikers, Mode::UserPraisers}) {
            SCOPED_TRACE(reply + " in mode " + std::to_string(static_cast<int>(mode)));
            ShellScreenFixture fx;
            // The reply is set for all three commands, so the same body can be tried in each mode.
            // The second and third bodies carry all three list keys for this reason.
            fx.appServer.setReply(ZRCommand::PraiseStatistics, reply);
            fx.appServer.setReply(ZRCommand::DislikeStatistics, reply);
            fx.appServer.setReply(ZRCommand::UserPraiseStatistics, reply);
            auto screen = mode == Mode::UserPraisers
                              ? AppraisementListViewController::createWithUser(userWithPraises(88, 0))
                              : AppraisementListViewController::createWithMovie(movie(511), mode == Mode::Dislikers);
            fx.show(screen);
            // Even a body that can't be parsed has to end the request. If it stayed out, the
            // screen would show as refreshing and drop later refreshes and load-more presses.
            ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }, 60));
            fx.settle(2);
            EXPECT_TRUE(screen->users().empty());
            EXPECT_EQ(footer(*screen), "none");
        }
    }
}

// ---- the appraisement row

// A screen that adopts the row's delegate and records the ids it hears.
class TapRecordingScreen : public ZRViewController, public AppraisementCellDelegate {
public:
    // An id of 0 is recorded like any other, so a call without a usable user can be told from no
    // call at all.
    void avatarDidClickWithUserId(std::uint32_t userId) override { heard.push_back(userId); }
    const char* className() const override { return "TapRecordingScreen"; }
    std::vector<std::uint32_t> heard;
};

std::shared_ptr<ZRUser> user(int id, const std::string& name, const std::string& time) {
    return ZRUser::initWithDictionary(pf::Dictionary::create({{"userId", pf::Number::numberWithInt(id)},
                                                              {"petName", pf::String::create(name)},
                                                              {"update_time", pf::String::create(time)}}));
}

// The "praiseId" is filler that no check reads. The user's id and the time are given in the same
// keys as in `user`, so the cell can be compared between the two kinds of object.
std::shared_ptr<ZRAppraisement> praiseRecord(int id, const std::string& name, const std::string& time) {
    return ZRAppraisement::initWithDictionary(pf::Dictionary::create({{"userId", pf::Number::numberWithInt(id)},
                                                                      {"praiseId", pf::Number::numberWithInt(9)},
                                                                      {"petName", pf::String::create(name)},
                                                                      {"update_time", pf::String::create(time)}}));
}

TEST(AppraisementCell, ShowsAUserOrAPraiseRecordAndLaysOutItsViews) {
    ShellScreenFixture fx;
    auto cell = AppraisementCell::create("Cell");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tintColor(), gColorBackground);
    EXPECT_EQ(cell->selectedTintColor(), gColorSelectedTint);
    EXPECT_EQ(cell->imageView()->image(), gDefaultAvatarImage);
    EXPECT_EQ(cell->imageView()->layer()->cornerRadius(), 17);
    EXPECT_EQ(cell->textLabel()->font(), pf::UIFont::boldSystemFontOfSize(14));
    EXPECT_EQ(cell->detailTextLabel()->font(), pf::UIFont::systemFontOfSize(14));
    EXPECT_EQ(cell->detailTextLabel()->numberOfLines(), 0);

    struct Case {
        const char* name;
        std::function<void(AppraisementCell&)> fill;
        std::string text;
        std::string detail;
    };
    auto ann = user(21, "Ann", "2013-12-31 21:00:00");
    auto record = praiseRecord(22, "Bo", "2013-12-29 12:00:00");
    // The clock starts at 2014-01-01 00:00. From there 21:00 on the 31st is 3 hours back, and
    // 12:00 on the 29th is 2 days and 12 hours. Text that can't be read as a date is shown
    // unchanged.
    const Case cases[] = {
        {"a user", [&](AppraisementCell& c) { c.setUser(ann); }, "Ann", relativeTimeStringFromInterval(3 * 3600)},
        {"a praise record", [&](AppraisementCell& c) { c.setAppraisementInfo(record); }, "Bo",
         relativeTimeStringFromInterval(2 * 86400 + 12 * 3600)},
        {"a time that is no date", [&](AppraisementCell& c) { c.setUser(user(23, "Cy", "yesterday")); }, "Cy",
         "yesterday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = AppraisementCell::create("Cell");
        // The expected positions below belong to this size. The text starts at 63, which is the
        // avatar's left edge of 9, its width of 45 and a gap of 9.
        row->setFrame(pf::CGRectMake(0, 0, 320, 65));
        c.fill(*row);
        row->layoutIfNeeded();
        EXPECT_EQ(row->textLabel()->text(), c.text);
        EXPECT_EQ(row->detailTextLabel()->text(), c.detail);
        EXPECT_EQ(row->imageView()->frame(), pf::CGRectMake(9, 9, 45, 45));
        EXPECT_EQ(row->textLabel()->frame().origin, pf::CGPointMake(63, 9));
        const pf::CGRect detail = row->detailTextLabel()->frame();
        EXPECT_EQ(detail.origin.x, 63);
        // The lower edge is checked and not the origin and height apart, since the label's height
        // depends on its text. In a row 65 high it ends 10 points above the bottom.
        EXPECT_EQ(detail.origin.y + detail.size.height, 55);
    }

    // The object already held changes nothing, even after its values changed.
    cell->setUser(ann);
    ann->updateValuesFromDictionary(pf::Dictionary::create({{"petName", pf::String::create("Changed")}}));
    cell->setUser(ann);
    EXPECT_EQ(cell->textLabel()->text(), "Ann");
    cell->setAppraisementInfo(record);
    EXPECT_EQ(cell->textLabel()->text(), "Bo");
    // Showing a praise record doesn't let go of the user: the cell holds both, and the text comes
    // from whichever was set last.
    EXPECT_EQ(cell->user(), ann);
    EXPECT_EQ(cell->appraisementInfo(), record);
}

TEST(AppraisementCell, AvatarAndNameTapsOpenTheUsersCentreAndTellTheDelegate) {
    struct Case {
        const char* name;
        std::shared_ptr<ZRUser> user;
        std::shared_ptr<ZRAppraisement> record;
        bool onName;
        std::vector<std::string> opened;
        std::uint32_t heard;
    };
    // An id of 0 opens no centre, yet the delegate still hears the tap. A praise record alone
    // gives 0 as well and not its own 22, because the tap handler goes by the cell's user and
    // there is none.
    const Case cases[] = {
        {"a user's avatar", user(21, "Ann", "2013-12-31 21:00:00"), nullptr, false, {"centre 21"}, 21},
        {"a user's name", user(21, "Ann", "2013-12-31 21:00:00"), nullptr, true, {"centre 21"}, 21},
        {"a user of id 0", user(0, "Nobody", "2013-12-31 21:00:00"), nullptr, false, {}, 0},
        {"a praise record alone", nullptr, praiseRecord(22, "Bo", "2013-12-29 12:00:00"), false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        auto host = pf::UIViewController::create<TapRecordingScreen>();
        fx.show(host);
        auto cell = AppraisementCell::create("Cell");
        cell->setFrame(pf::CGRectMake(0, 100, 320, 65));
        cell->setDelegate(host);
        EXPECT_EQ(cell->delegate(), host.get());
        if (c.user) {
            cell->setUser(c.user);
        }
        if (c.record) {
            cell->setAppraisementInfo(c.record);
        }
        host->view()->addSubview(cell);
        fx.settle(1);
        // The label and the image view are of different types, and the two branches of the choice
        // need a common one, hence the casts to the base view.
        fx.driver.tap(c.onName ? static_cast<pf::UIView&>(*cell->textLabel())
                               : static_cast<pf::UIView&>(*cell->imageView()));
        fx.settle(1);
        EXPECT_EQ(fx.screens->requests, c.opened);
        // A list of one entry also checks that a tap tells the delegate once, even when nothing is
        // opened.
        EXPECT_EQ(host->heard, std::vector<std::uint32_t>{c.heard});
    }
}

TEST(AppraisementCell, GoldenAUserAndAPraiseRecord) {
    ShellScreenFixture fx;
    auto host = pf::UIViewController::create<ZRViewController>();
    host->setTitle("Rows");
    fx.show(host);
    auto first = AppraisementCell::create("Cell");
    first->setFrame(pf::CGRectMake(0, 64, 320, 65));
    first->setUser(user(21, "Ann", "2013-12-31 21:00:00"));
    auto second = AppraisementCell::create("Cell");
    // The second row starts where the first ends, 64 and 65 making 129, so the image shows them as
    // neighbours in a list.
    second->setFrame(pf::CGRectMake(0, 129, 320, 65));
    second->setAppraisementInfo(praiseRecord(22, "Bo", "2013-12-29 12:00:00"));
    host->view()->addSubview(first);
    host->view()->addSubview(second);
    fx.settle(1);
    // The texts contain relative times, which stay the same from run to run because they are
    // counted on the fixture's virtual clock. The text form shows what changed in the views, the
    // rendered image how it looks at twice the scale.
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "appraisement_cells", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "appraisement_cells@2", pf::Renderer::render(2));
    fx.driver.screenshot("appraisement_cells", 2);
}

// ---- as a person sees it

// Every visible row's avatar has come in, the rows laid out first so that the last one, partly shown, is among them.
bool avatarsLoaded(AppraisementListViewController& screen) {
    screen.tableView()->layoutIfNeeded();
    for (auto* cell : screen.tableView()->visibleCells()) {
        auto* row = dynamic_cast<KMUserListCell*>(cell);
        // A row still showing the default picture counts as not loaded, so a user whose picture
        // never comes would keep this false until the wait runs out. Without visible rows the
        // answer is true, which is why the page has to be in before this is asked.
        if (row && row->avatarView()->image() == gDefaultAvatarImage) {
            return false;
        }
    }
    return true;
}

TEST(AppraisementListGoldens, ThePraisersOfADemoVideo) {
    // No reply is set here: the server answers from its seeded data, so the names and the recorded
    // pictures depend on that seed.
    ShellScreenFixture fx(ShellScreenFixture::AppData::DemoSeed);
    auto screen = AppraisementListViewController::createWithMovie(movie(511), false);
    fx.show(screen);
    ASSERT_TRUE(fx.waitForServers([&] { return !screen->isRequesting(); }, 30));
    // The rows come first and their pictures later. Without this second wait the rendered image
    // could catch some avatars still at the default and differ between runs.
    ASSERT_TRUE(fx.waitForServers([&] { return avatarsLoaded(*screen); }, 30));
    fx.settle(2);
    expectBodies(fx, ZRCommand::PraiseStatistics, {videoPage(511, 1)});
    // Nine users are fewer than a page of 20, so the load-more footer must be missing. The order
    // counts too: it is the one in which the server sent them.
    EXPECT_EQ(userNames(*screen),
              (std::vector<std::string>{"Bo", "Cy", "Dee", "Eli", "Fay", "Gus", "Hal", "Ivy", "Jo"}));
    EXPECT_EQ(footer(*screen), "none");
    KM_EXPECT_TEXT_GOLDEN(feedtest::goldens(), "praisers_demo", fx.driver.describe());
    KM_EXPECT_GOLDEN(feedtest::goldens(), "praisers_demo@2", pf::Renderer::render(2));
    fx.driver.screenshot("praisers_demo", 2);
}

} // namespace
