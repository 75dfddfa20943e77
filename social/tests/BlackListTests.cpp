// The black list: its cell, the list screen on the black-list model and the self-paging screen, against the app
// server on loopback in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/ShellScreenFixture.h"
#include "core/client/ZRClient.h"
#include "core/client/ZRClientUserInterface.h"
#include "core/model/ZRBlackListModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "social/blacklist/BlackListCell.h"
#include "social/blacklist/BlackListViewController.h"
#include "social/blacklist/ZRBlackListView.h"
#include "social/blacklist/ZRBlackListViewController.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;

// Both commands serve as keys into the loopback server: replies are set and frames are read back
// per command, so a test can count page requests and relieves apart from one another.
constexpr std::uint32_t kPageCommand = ZRCommand::BlackList;
constexpr std::uint32_t kRelieveCommand = ZRCommand::CancelBlackList;

std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// ---- replies

std::string replyBody(int status, const std::string& response = "{}") {
    // The status alone decides the outcome in these tests: 0 is success, while 3, 4 and 5 stand
    // for refusals. The error text goes out even with status 0. `response` is pasted in as it
    // stands, so it has to be complete JSON already.
    return R"({"response_header":{"status":)" + std::to_string(status) + R"(,"errorInfo":"refused"},"response":)" +
           response + "}";
}

// The cases fill this struct by position, as in {1, "Ann", 2, 30, signature, picture}, so
// reordering the fields would silently change or break them. For the two optional fields, nullopt
// leaves the key out of the JSON, while an empty string sends the key with an empty value.
struct Blocked {
    int id;
    std::string name;
    // The cell test expects the girl icon for 2 and the boy icon for both 1 and 0.
    int sex = 1;
    int age = 24;
    std::optional<std::string> signature = "Quiet evenings";
    std::optional<std::string> picture;
};

// "Blocked <id>", a man of 24 with a signature and no picture.
Blocked blocked(int id) {
    return Blocked{id, "Blocked " + std::to_string(id), 1, 24, std::string("Quiet evenings"), std::nullopt};
}

// Joins the text without escaping, so a name, signature or picture must not hold a quote or a
// backslash. blocked(100) becomes {"userId":100,"petName":"Blocked
// 100","sex":1,"age":24,"signature":"Quiet evenings"}, with no "pic" key.
std::string userJson(const Blocked& user) {
    std::string json = "{\"userId\":" + std::to_string(user.id) + ",\"petName\":\"" + user.name +
                       "\",\"sex\":" + std::to_string(user.sex) + ",\"age\":" + std::to_string(user.age);
    // Tests presence, not content: an empty signature is still written, which lets the cell test
    // tell "empty" from "missing".
    if (user.signature) {
        json += ",\"signature\":\"" + *user.signature + "\"";
    }
    if (user.picture) {
        json += ",\"pic\":\"" + *user.picture + "\"";
    }
    return json + "}";
}

// A successful page. An empty vector gives "userList":[], a valid reply without rows rather than a
// failure. `page` is only written into the reply's pageInfo; the caller has to keep it in step
// with the request it answers.
std::string pageReply(const std::vector<Blocked>& users, int page = 1) {
    std::string list;
    for (const auto& user : users) {
        // The right side is evaluated before the append, so `list` is still empty for the first
        // user and the comma is written from the second user on.
        list += (list.empty() ? "" : ",") + userJson(user);
    }
    return replyBody(0, R"({"pageInfo":{"currentPage":)" + std::to_string(page) + R"(},"userList":[)" + list + "]}");
}

// `count` users "Blocked <id>" from `firstId` on.
std::vector<Blocked> blockedUsers(int firstId, int count) {
    std::vector<Blocked> users;
    for (int i = 0; i < count; ++i) {
        users.push_back(blocked(firstId + i));
    }
    return users;
}

// ---- frames

pf::Id parsed(const std::string& json) {
    // Expected and actual bodies both pass through this parser, so they are compared as values and
    // the spacing of the text does not count.
    return pf::PlatformJson::JSONObjectWithData(json);
}

// The frames of the command as parsed JSON, in order.
std::vector<pf::Id> bodies(const ShellScreenFixture& fx, std::uint32_t command) {
    std::vector<pf::Id> result;
    for (const auto& frame : fx.appServer.frames(command)) {
        result.push_back(parsed(frame.body));
    }
    return result;
}

// Every body equals the JSON text of the same place.
void expectBodies(const ShellScreenFixture& fx, std::uint32_t command, const std::vector<std::string>& expected) {
    const auto actual = bodies(fx, command);
    // The size check also guards the indexing below. A failed ASSERT leaves this helper alone; the
    // calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(pf::isEqual(actual[i], parsed(expected[i])))
            << "frame " << i << ": " << pf::description(actual[i]) << "\nexpected " << expected[i];
    }
}

// The default of 20 is the page size of the self-paging screen. The list screen's model asks for
// 21, which its test passes explicitly.
std::string pageRequest(int page, int pageSize = 20) {
    return R"({"currentPage":)" + std::to_string(page) + R"(,"pageSize":)" + std::to_string(pageSize) + "}";
}

// The activity view is shared between screens, so this tells whether the overlay is up at all, not
// which screen raised it.
bool waiting() {
    return ZRViewController::sharedActivityView() != nullptr;
}

// ---- rows

std::vector<std::string> rowNames(pf::UITableView& table) {
    std::vector<std::string> names;
    // Layout comes first so that the table has its cells in place before they are asked for by
    // index path.
    table.layoutIfNeeded();
    for (long row = 0; row < table.numberOfRowsInSection(0); ++row) {
        auto* cell = dynamic_cast<BlackListCell*>(table.cellForRowAtIndexPath({0, row}));
        // Each row adds exactly one entry, so the result's size is the row count even where a name
        // is lacking: "-" marks a row with no BlackListCell or no user, "?" a user without a
        // nickname.
        names.push_back(cell && cell->user() ? cell->user()->nickName().value_or("?") : "-");
    }
    return names;
}

// Swipes the row leftward until its confirmation button has slid in; answers the button (null when none showed).
pf::UIButton* swipeRow(ShellScreenFixture& fx, pf::UITableView& table, long row) {
    table.layoutIfNeeded();
    auto* cell = table.cellForRowAtIndexPath({0, row});
    if (!cell) {
        return nullptr;
    }
    // The drag goes left in two steps before the release, and the settling afterwards gives the
    // button time to slide in. Asking for the confirmation state earlier could find the row still
    // moving.
    fx.driver.drag(*cell).to(-30, 0).to(-80, 0).release();
    fx.settle(1);
    return cell->showingDeleteConfirmation() ? cell->deleteConfirmationButton() : nullptr;
}

// The swipe and a tap on the confirmation; answers the button's title ("" when none showed).
std::string relieveRow(ShellScreenFixture& fx, pf::UITableView& table, long row) {
    auto* button = swipeRow(fx, table, row);
    if (!button) {
        return {};
    }
    // The title is copied before the tap, so the button is not read again once the relieve has
    // started and the row may be changing.
    const std::string title = button->currentTitle();
    fx.driver.tap(*button);
    return title;
}

// ---- the list screen on the black-list model

struct ListScreen {
    // Keeps a reference to the fixture, which therefore has to be declared before this object and
    // outlive it.
    explicit ListScreen(ShellScreenFixture& fx) : fx(fx) {}
    // Shows the screen and waits for its first page.
    void showAndLoad(const std::vector<Blocked>& users) {
        // The reply is in place before the screen exists, because loading the view is enough to
        // send the first page request.
        fx.appServer.setReply(kPageCommand, pageReply(users));
        screen = pf::UIViewController::create<ZRBlackListViewController>();
        ASSERT_TRUE(screen);
        fx.show(screen);
        // Waits for data as well as for the end of loading, since a model that has not begun to
        // load is not loading either. An ASSERT failing here ends this helper, not the test that
        // called it.
        ASSERT_TRUE(fx.waitForServers([&] { return screen->model()->hasData() && !screen->model()->isLoading(); }));
        fx.settle(1);
        ASSERT_TRUE(screen->contentView());
    }
    // Dereferences without a check: the screen's view has to be loaded first, through showAndLoad
    // or by putting the screen on the navigation stack.
    pf::UITableView& table() const { return *screen->contentView()->tableView(); }
    ShellScreenFixture& fx;
    std::shared_ptr<ZRBlackListViewController> screen;
};

TEST(BlackListScreen, AsksForPageOneOnlyOnceTheUserIsAuthorized) {
    struct Case {
        const char* name;
        bool authorized;
    };
    // Every case gets a fixture of its own, so the frame counts start from zero and the
    // authorization state does not carry over.
    for (const Case& c : {Case{"authorized: at once", true}, Case{"not yet: on kHostUserAuthorized", false}}) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(100, 2)));
        auto user = ZRClient::sharedClient()->currentUser();
        ASSERT_TRUE(user);
        if (!c.authorized) {
            // Has to come before the screen is created and shown; an authorized user would set off
            // the page request at once.
            user->setUnauthorized();
        }
        auto screen = pf::UIViewController::create<ZRBlackListViewController>();
        fx.show(screen);
        EXPECT_EQ(screen->title(), pf::localizedString("BLACK_LIST"));
        if (!c.authorized) {
            // Waiting for a condition cannot prove that something did not happen. The fence gives
            // a point by which a request would have reached the server, and only then is the empty
            // frame list worth checking.
            ASSERT_TRUE(fx.fence());
            EXPECT_FALSE(screen->model()->isLoading());
            EXPECT_TRUE(fx.appServer.frames(kPageCommand).empty());
            user->setAuthorized();
            // Told twice: still one request.
            pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
            pf::NotificationCenter::defaultCenter().postNotification(ZRClient::kHostUserAuthorizedNotification);
        }
        ASSERT_TRUE(fx.waitForServers([&] { return screen->model()->hasData(); }));
        // A second request caused by the repeated notification gets its chance to arrive here,
        // before the frames are compared with a list of one.
        ASSERT_TRUE(fx.fence());
        // The model's own page size.
        expectBodies(fx, kPageCommand, {pageRequest(1, 21)});
        EXPECT_EQ(rowNames(*screen->contentView()->tableView()),
                  (std::vector<std::string>{"Blocked 100", "Blocked 101"}));
    }
}

TEST(BlackListScreen, AFirstPageLoadingShowsAsRefreshingOnlyOnceOnScreen) {
    ShellScreenFixture fx;
    fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(100, 2)));
    // Holding the reply keeps the model loading for as long as the test needs to look at both
    // states, before and after the screen is shown.
    fx.appServer.setHoldReplies(true);
    auto screen = pf::UIViewController::create<ZRBlackListViewController>();
    // Asking for the view loads it without putting it on screen. The request goes out already at
    // this point, while the content view still hides its refreshing state.
    screen->view();
    ASSERT_TRUE(screen->contentView());
    EXPECT_TRUE(screen->model()->isLoading());
    EXPECT_TRUE(screen->contentView()->hidesRefreshingState());
    fx.show(screen);
    fx.settle(1);
    EXPECT_FALSE(screen->contentView()->hidesRefreshingState());
    EXPECT_EQ(screen->contentView()->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
    // Holding is switched off before the release, so the held page is delivered and later replies
    // would pass straight through.
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !screen->model()->isLoading(); }));
    fx.settle(1);
    EXPECT_EQ(screen->contentView()->refreshControl()->state(), KMRefreshControl::kStatePullDown);
    EXPECT_EQ(rowNames(*screen->contentView()->tableView()), (std::vector<std::string>{"Blocked 100", "Blocked 101"}));
}

// Rows 0 to 2 hold users 100 to 102, and the swipe on row 1 relieves 101. With status 0 that
// leaves 100 and 102; with status 5 all three rows stay. The reply is held back in between, so the
// overlay and the pending user can be seen before the outcome is known.
TEST(BlackListScreen, ConfirmingRelieveSendsCommand29AndTheReplyDecidesTheRow) {
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> rowsAfter;
    };
    const Case cases[] = {
        {"relieved: the row goes", 0, {"Blocked 100", "Blocked 102"}},
        {"refused: the row stays", 5, {"Blocked 100", "Blocked 101", "Blocked 102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        ListScreen s(fx);
        s.showAndLoad(blockedUsers(100, 3));
        // The user's centre, open below, knows her on the black list.
        auto centreRecord = ZRUser::initWithUserId(101);
        // This record is created apart from the ones the list loaded. Its flags changing after the
        // reply shows that a relieve reaches the other record for user 101 and not just the row.
        centreRecord->setBlackListed(true);
        fx.appServer.setReply(kRelieveCommand, replyBody(c.status));
        fx.appServer.setHoldReplies(true);

        EXPECT_EQ(relieveRow(fx, s.table(), 1), pf::localizedString("RELIEVE"));
        EXPECT_TRUE(waiting());
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kRelieveCommand).size() == 1; }));
        expectBodies(fx, kRelieveCommand, {R"({"friendId":101})"});
        // The pending user is set from the confirmation until the reply, whichever way the reply
        // goes. That is why the wait below can use it as the end mark for both cases.
        ASSERT_TRUE(s.screen->contentView()->relievingUser());

        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->contentView()->relievingUser(); }));
        fx.settle(2);
        EXPECT_FALSE(waiting());
        EXPECT_EQ(rowNames(s.table()), c.rowsAfter);
        // Relieved, she may be followed from every screen again.
        EXPECT_EQ(centreRecord->isblack(), c.status != 0);
        EXPECT_EQ(centreRecord->canFollow(), c.status == 0);
        // No page was asked for again.
        EXPECT_EQ(fx.appServer.frames(kPageCommand).size(), 1u);
    }
}

TEST(BlackListScreen, ASecondConfirmWhileOneIsOutSendsNothing) {
    ShellScreenFixture fx;
    ListScreen s(fx);
    s.showAndLoad(blockedUsers(100, 3));
    fx.appServer.setReply(kRelieveCommand, replyBody(0));
    fx.appServer.setHoldReplies(true);
    // Row 0 is user 100. The reply is already on hold, so this relieve stays out while the second
    // one, on row 2 and user 102, is tried.
    relieveRow(fx, s.table(), 0);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kRelieveCommand).size() == 1; }));

    // The waiting overlay takes every touch meanwhile, so the second confirm comes straight to the list.
    s.screen->contentView()->tableViewCommitEditingStyleForRowAtIndexPath(
        s.table(), pf::UITableViewCellEditingStyleDelete, {0, 2});
    EXPECT_TRUE(waiting());
    // Without the fence, a frame for user 102 might still be on its way when the bodies are
    // compared.
    ASSERT_TRUE(fx.fence());
    expectBodies(fx, kRelieveCommand, {R"({"friendId":100})"});

    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->contentView()->relievingUser(); }));
    fx.settle(2);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(rowNames(s.table()), (std::vector<std::string>{"Blocked 101", "Blocked 102"}));
    EXPECT_EQ(fx.appServer.frames(kRelieveCommand).size(), 1u);
}

// The relieve has to remember the user, not the row. When it is confirmed, row 1 is 101; after the
// page reply the rows are 99, 100, 101, 102 and row 1 is 100. Taking out row 1 would lose the
// wrong user, while the expected result is 99, 100, 102.
TEST(BlackListScreen, APageReplyBeforeTheRelieveReplyStillTakesOutThatUser) {
    ShellScreenFixture fx;
    ListScreen s(fx);
    s.showAndLoad(blockedUsers(100, 3));
    fx.driver.advance(4);
    fx.appServer.setReply(kRelieveCommand, replyBody(0));
    // Page 1 again (new records, one user more on top) goes out, then the relieve of the second row; the page
    // reply comes first.
    std::vector<Blocked> refreshed = blockedUsers(100, 3);
    refreshed.insert(refreshed.begin(), blocked(99));
    fx.appServer.setReply(kPageCommand, pageReply(refreshed));
    // Held before the refresh is sent, so that both replies are still out when the relieve is
    // confirmed and are then released together, the page ahead of the relieve.
    fx.appServer.setHoldReplies(true);
    s.screen->model()->loadFirstPage();
    // The count is 2 because showAndLoad already sent one page request. Waiting for it here fixes
    // the order: the refresh reaches the server before the relieve does.
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kPageCommand).size() == 2; }));
    fx.driver.advance(1);
    EXPECT_EQ(relieveRow(fx, s.table(), 1), pf::localizedString("RELIEVE"));
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kRelieveCommand).size() == 1; }));
    expectBodies(fx, kRelieveCommand, {R"({"friendId":101})"});
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->contentView()->relievingUser(); }));
    fx.settle(2);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(rowNames(s.table()), (std::vector<std::string>{"Blocked 99", "Blocked 100", "Blocked 102"}));
    EXPECT_EQ(fx.appServer.frames(kPageCommand).size(), 2u);
}

TEST(BlackListScreen, GoldenSwipedToRelieve) {
    ShellScreenFixture fx;
    auto picture = [](double r, double g, double b) {
        // The picture is painted in code, a coloured ground with a 50 by 50 disc, so its pixels
        // are known. Every begin needs its matching end; the call that ends the context is also
        // the one that hands over the image.
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(110, 110), true, 1);
        pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), r, g, b, 1);
        pf::CGContextFillRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, 0, 110, 110));
        pf::CGContextSetRGBFillColor(pf::UIGraphicsGetCurrentContext(), 0.95, 0.85, 0.7, 1);
        pf::CGContextFillEllipseInRect(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(30, 20, 50, 50));
        return pf::UIGraphicsEndImageContextTakingImage();
    };
    ListScreen s(fx);
    // The three rows cover different looks: a picture with a signature, a picture with an empty
    // signature and sex 2, and a user with neither picture nor signature and an age of 0.
    s.showAndLoad({
        {31, "Marlowe", 1, 27, std::string("Night shifts and loud music"),
         fx.servePicture("/a/31.png", picture(0.2, 0.4, 0.6))},
        {32, "Ingrid", 2, 22, std::string(""), fx.servePicture("/a/32.png", picture(0.6, 0.3, 0.4))},
        {33, "Tobias", 1, 0, std::nullopt, std::nullopt},
    });
    // The pictures arrive apart from the page. Rendering before they are in would make the golden
    // depend on timing.
    ASSERT_TRUE(fx.waitForPictures());
    ASSERT_TRUE(swipeRow(fx, s.table(), 0));
    fx.settle(1);
    // The text golden pins what is on screen, the image golden how it looks. The "@2" in the name
    // matches the scale given to the renderer, so the two have to change together.
    KM_EXPECT_TEXT_GOLDEN(goldens(), "blacklist_relieve", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "blacklist_relieve@2", pf::Renderer::render(2));
    fx.driver.screenshot("blacklist_relieve", 2);
}

TEST(BlackListScreen, AnEmptyListSaysSoInWords) {
    ShellScreenFixture fx;
    fx.appServer.setReply(kPageCommand, pageReply({}));
    auto screen = pf::UIViewController::create<ZRBlackListViewController>();
    fx.show(screen);
    // The request is awaited first because "not loading" also holds before loading starts. With an
    // empty list there are no rows to wait for, so the frame and then the end of loading mark the
    // progress.
    ASSERT_TRUE(fx.waitForServers([&] { return !fx.appServer.frames(kPageCommand).empty(); }));
    ASSERT_TRUE(fx.waitForServers([&] { return !screen->model()->isLoading(); }));
    fx.settle(1);
    auto* tip = fx.driver.findText(pf::localizedString("BLACK_LIST_EMPTY_TIP"));
    ASSERT_NE(tip, nullptr) << "not a blank page";
    KM_EXPECT_TEXT_GOLDEN(goldens(), "blacklist_empty", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "blacklist_empty@2", pf::Renderer::render(2));
    fx.driver.screenshot("blacklist_empty", 2);
}

// ---- the cell

TEST(BlackListCell, ShowsTheUserAndTheDefaultSignatureForAnEmptyOne) {
    // Missing and empty signatures have to end in the same default text, although they reach the
    // user record differently: one as an absent key, the other as an empty string.
    struct Case {
        const char* name;
        Blocked user;
        std::string detail;
        std::string genderIcon;
    };
    const Case cases[] = {
        {"signature", {1, "Ann", 2, 30, std::string("Hello there"), std::nullopt}, "Hello there", "sex_icon_girl.png"},
        {"empty signature",
         {2, "Ben", 1, 30, std::string(""), std::nullopt},
         pf::localizedString("DEFAULT_SIGNATURE"),
         "sex_icon_boy.png"},
        {"no signature",
         {3, "Cy", 0, 30, std::nullopt, std::nullopt},
         pf::localizedString("DEFAULT_SIGNATURE"),
         "sex_icon_boy.png"},
    };
    ShellScreenFixture fx;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user goes through the JSON text and the parser, so the cell is given a record built
        // the way a server reply builds one.
        auto user = ZRUser::initWithDictionary(std::dynamic_pointer_cast<pf::Dictionary>(parsed(userJson(c.user))));
        auto cell = BlackListCell::create("CellIdentifier", nullptr);
        ASSERT_TRUE(cell);
        cell->setUser(user);
        EXPECT_EQ(cell->textLabel()->text(), c.user.name);
        EXPECT_EQ(cell->detailTextLabel()->text(), c.detail);
        EXPECT_EQ(cell->ageLabel()->text(), "30");
        EXPECT_EQ(cell->genderView()->image(), pf::UIImage::imageNamed(c.genderIcon));
        cell->layoutIfNeeded();
        EXPECT_GE(cell->imageView()->frame().origin.x, 10) << "the avatar keeps off the row's edge";
        EXPECT_EQ(cell->ageLabel()->backgroundColor(), pf::UIColor::clearColor()) << "no box behind the age";
        // The same user again leaves the row as it is.
        cell->detailTextLabel()->setText("changed");
        // The text set by hand serves as a mark: had the cell refilled itself for the same user,
        // "changed" would have been replaced, in the first case by "Hello there".
        cell->setUser(user);
        EXPECT_EQ(cell->detailTextLabel()->text(), "changed");
    }
}

// ---- the self-paging screen

// Shows the end of the table (the footer in sight).
void scrollToEnd(pf::UITableView& table) {
    // The offset is the content height less the visible height, and never below 0. Content of 1500
    // in a table of 480 gives 1020; content of 300 would give -180 and so becomes 0. It stops at
    // the end rather than past it, because a pull beyond the end asks for a page by itself.
    table.setContentOffset(
        pf::CGPointMake(0, std::max<pf::CGFloat>(0, table.contentSize().height - table.bounds().size.height)));
}

// Unlike ListScreen, this helper neither sets a reply nor waits for one. A test sets its replies
// before show(), then waits for settled(), and can so hold the first page back. The fixture is
// kept by reference and has to outlive it.
struct PagingScreen {
    explicit PagingScreen(ShellScreenFixture& fx) : fx(fx) {}
    void show() {
        screen = pf::UIViewController::create<BlackListViewController>();
        ASSERT_TRUE(screen);
        fx.show(screen);
    }
    // Tells that no request is out, not that one succeeded: a failed page settles too. Needs
    // show() first, as the screen is null until then.
    bool settled() const { return !screen->isRequesting(); }
    std::string footer() const {
        auto view = screen->tableView()->tableFooterView();
        if (!view) {
            return "none";
        }
        // Compares addresses, so "load more" means the screen's own button is the footer; some
        // other view there would show up as "other" instead of passing unnoticed.
        return view.get() == screen->loadMoreButton() ? "load more" : "other";
    }
    ShellScreenFixture& fx;
    std::shared_ptr<BlackListViewController> screen;
};

TEST(BlackListPaging, PagesOfTwentyAndTheLoadMoreFooter) {
    struct Case {
        const char* name;
        std::vector<std::string> pages; // the replies to page 1, 2, ...
        int loadMores;                  // taps on the load-more footer
        std::size_t rows;
        std::string footer;
        // The last page that brought rows. Page 2 with 3 users moves it to 2, an empty or failed
        // page 2 leaves it at 1, and a failed first page leaves it at 0.
        std::uint32_t currentPage;
    };
    const std::string failure = replyBody(3);
    // The footer depends on a page being full. 20 users fill the page size of 20 and bring the
    // footer; 5, or 3 on page 2, fall short and leave none. An empty or failed page takes the
    // footer away but keeps the 20 rows already there.
    const Case cases[] = {
        {"a short first page: no footer", {pageReply(blockedUsers(1, 5))}, 0, 5, "none", 1},
        {"a full first page: the footer", {pageReply(blockedUsers(1, 20))}, 0, 20, "load more", 1},
        {"a full page, then an empty one: rows kept, no footer",
         {pageReply(blockedUsers(1, 20)), pageReply({}, 2)},
         1,
         20,
         "none",
         1},
        {"a full page, then 3 more",
         {pageReply(blockedUsers(1, 20)), pageReply(blockedUsers(21, 3), 2)},
         1,
         23,
         "none",
         2},
        {"a full page, then a failure: rows kept, no footer",
         {pageReply(blockedUsers(1, 20)), failure},
         1,
         20,
         "none",
         1},
        {"a failed first page", {failure}, 0, 0, "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        for (const auto& page : c.pages) {
            // Queued replies are used up in order, one for each request, so the first entry
            // answers page 1 and the second page 2.
            fx.appServer.queueReply(kPageCommand, page);
        }
        PagingScreen s(fx);
        s.show();
        EXPECT_EQ(s.screen->title(), pf::localizedString("BLACK_LIST"));
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        for (int i = 0; i < c.loadMores; ++i) {
            ASSERT_EQ(s.footer(), "load more");
            fx.settle(1);
            // The footer lies below 20 rows, so it has to be scrolled into sight before a tap can
            // hit it.
            scrollToEnd(*s.screen->tableView());
            fx.driver.tap(*s.screen->loadMoreButton());
            ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        }
        fx.settle(1);
        EXPECT_EQ(s.screen->aryBlackList().size(), c.rows);
        EXPECT_EQ(s.footer(), c.footer);
        EXPECT_EQ(s.screen->currentPage(), c.currentPage);
        std::vector<std::string> requests;
        // One request for the first page and one for each tap. With loadMores 1 the list is pages
        // 1 and 2, whether page 2 then succeeds, comes back empty or fails.
        for (int page = 1; page <= 1 + c.loadMores; ++page) {
            requests.push_back(pageRequest(page));
        }
        expectBodies(fx, kPageCommand, requests);
    }
}

TEST(BlackListPaging, PullingSixteenPointsPastTheEndAsksForTheNextPage) {
    struct Case {
        pf::CGFloat pull;
        std::size_t requests;
    };
    // The two values sit on either side of the limit: 15 points past the end must not ask for
    // anything more, 16 must.
    for (const Case& c : {Case{15, 1}, Case{16, 2}}) {
        SCOPED_TRACE(c.pull);
        ShellScreenFixture fx;
        // The queued page answers the first request; the standing reply set next answers the one
        // the pull may cause.
        fx.appServer.queueReply(kPageCommand, pageReply(blockedUsers(1, 20)));
        fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(21, 4), 2));
        PagingScreen s(fx);
        s.show();
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        fx.driver.advance(1);
        auto& table = *s.screen->tableView();
        // Puts the lower edge of the visible page `pull` points below the content. With content of
        // 1400, a page height of 400 and a pull of 16, the offset is 1016 and the lower edge is at
        // 1416.
        table.setContentOffset(pf::CGPointMake(0, table.contentSize().height + c.pull - s.screen->pageHeight()));
        // The result is deliberately not asserted here. For a pull of 15 the condition holds at
        // once, so it proves nothing by itself; the fence and the count below do the checking for
        // both cases.
        fx.waitForServers([&] { return fx.appServer.frames(kPageCommand).size() == c.requests && s.settled(); });
        ASSERT_TRUE(fx.fence());
        EXPECT_EQ(fx.appServer.frames(kPageCommand).size(), c.requests);
        EXPECT_EQ(s.screen->aryBlackList().size(), c.requests == 2 ? 24u : 20u);
    }
}

TEST(BlackListPaging, ARefreshWhileAPageIsOutDoesNothing) {
    ShellScreenFixture fx;
    fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(1, 20)));
    fx.appServer.setHoldReplies(true);
    PagingScreen s(fx);
    s.show();
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kPageCommand).size() == 1; }));
    fx.settle(1);
    EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStateRefreshing);
    // Both ways of asking for a page, the refresh and the load-more button, are called directly
    // while page 1 is out. Neither may add a frame to the one already sent.
    s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
    s.screen->clickForMoreButtonPressed();
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(fx.appServer.frames(kPageCommand).size(), 1u);
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    // Gives the refresh control time to run back to its resting state before that state is checked
    // and the next pull starts.
    fx.driver.advance(4);
    EXPECT_EQ(s.screen->refreshControl()->state(), KMRefreshControl::kStatePullDown);

    // Pulled down past the trigger and let go: page 1 again, which replaces the rows.
    fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(50, 2)));
    fx.driver.drag(*s.screen->tableView()).to(0, 40).to(0, 100).to(0, 140).release();
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kPageCommand).size() == 2 && s.settled(); }));
    fx.settle(2);
    // The pull asks for page 1 again, not page 2, although the full first page had left more to
    // load. The 20 old rows give way to users 50 and 51 instead of being added to.
    expectBodies(fx, kPageCommand, {pageRequest(1), pageRequest(1)});
    EXPECT_EQ(rowNames(*s.screen->tableView()), (std::vector<std::string>{"Blocked 50", "Blocked 51"}));
    EXPECT_EQ(s.screen->currentPage(), 1u);
}

TEST(BlackListPaging, RelieveTakesOutTheRelievedUserEvenAfterAPageReply) {
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> rowsAfter;
    };
    const Case cases[] = {
        // The rows moved down by one while the relieve was out: the user relieved leaves, not the one now in its row.
        {"relieved", 0, {"Blocked 99", "Blocked 100", "Blocked 102"}},
        {"refused", 4, {"Blocked 99", "Blocked 100", "Blocked 101", "Blocked 102"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellScreenFixture fx;
        fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(100, 3)));
        fx.appServer.setReply(kRelieveCommand, replyBody(c.status));
        PagingScreen s(fx);
        s.show();
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
        fx.driver.advance(4);

        // A refresh goes out, then a relieve of the second row; the page reply comes first.
        std::vector<Blocked> refreshed = blockedUsers(100, 3);
        // Puts user 99 on top, which shifts 101 from row 1 to row 2 while its relieve is still
        // out.
        refreshed.insert(refreshed.begin(), blocked(99));
        fx.appServer.setReply(kPageCommand, pageReply(refreshed));
        fx.appServer.setHoldReplies(true);
        s.screen->refreshControlDidBeginRefresh(*s.screen->refreshControl());
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kPageCommand).size() == 2; }));
        fx.driver.advance(1);
        EXPECT_EQ(relieveRow(fx, *s.screen->tableView(), 1), pf::localizedString("RELIEVE"));
        EXPECT_TRUE(waiting());
        ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kRelieveCommand).size() == 1; }));
        expectBodies(fx, kRelieveCommand, {R"({"friendId":101})"});
        // The screen keeps the id of the user being relieved, not the row number, so the page
        // reply that moves the rows does not change who is taken out.
        EXPECT_EQ(s.screen->relievingUserId(), 101u);

        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
        // Both requests have to be over: the page alone would settle while the relieve was still
        // pending, and the row check would come too early.
        ASSERT_TRUE(fx.waitForServers([&] { return s.settled() && !s.screen->relievingUserId(); }));
        fx.settle(3); // a refusal's last message stays two seconds, then fades
        EXPECT_FALSE(waiting());
        EXPECT_EQ(rowNames(*s.screen->tableView()), c.rowsAfter);
    }
}

TEST(BlackListPaging, ASecondConfirmWhileOneIsOutSendsNothing) {
    ShellScreenFixture fx;
    fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(100, 3)));
    fx.appServer.setReply(kRelieveCommand, replyBody(0));
    PagingScreen s(fx);
    s.show();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    fx.settle(1);
    // Held only after the first page has arrived, since the swipe below needs its rows.
    fx.appServer.setHoldReplies(true);
    relieveRow(fx, *s.screen->tableView(), 2);
    ASSERT_TRUE(fx.waitForServers([&] { return fx.appServer.frames(kRelieveCommand).size() == 1; }));
    // Calls the table's handler directly, past the overlay that would catch a real touch. Row 0 is
    // user 100; a frame for her next to the one for 102 would show that the second confirm got
    // through.
    s.screen->tableViewCommitEditingStyleForRowAtIndexPath(*s.screen->tableView(),
                                                           pf::UITableViewCellEditingStyleDelete, {0, 0});
    ASSERT_TRUE(fx.fence());
    expectBodies(fx, kRelieveCommand, {R"({"friendId":102})"});
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.screen->relievingUserId(); }));
    fx.settle(2);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(rowNames(*s.screen->tableView()), (std::vector<std::string>{"Blocked 100", "Blocked 101"}));
}

TEST(BlackListPaging, GoldenAFullPageEndsInTheLoadMoreFooter) {
    ShellScreenFixture fx;
    std::vector<Blocked> users = blockedUsers(1, 20);
    // Indexes 17 to 19 are users 18 to 20, the rows nearest the footer. Changing these puts a
    // different sex, an empty signature and another age at the end of the list, where the golden
    // looks.
    users[17].sex = 2;
    users[18].signature = std::string("");
    users[19].age = 31;
    fx.appServer.setReply(kPageCommand, pageReply(users));
    PagingScreen s(fx);
    s.show();
    ASSERT_TRUE(fx.waitForServers([&] { return s.settled(); }));
    fx.driver.advance(1);
    scrollToEnd(*s.screen->tableView());
    fx.settle(1);
    // Checked ahead of the goldens, so a missing footer is reported as such and not as a
    // difference between pictures.
    ASSERT_EQ(s.footer(), "load more");
    KM_EXPECT_TEXT_GOLDEN(goldens(), "blacklist_paging_footer", fx.driver.describe());
    KM_EXPECT_GOLDEN(goldens(), "blacklist_paging_footer@2", pf::Renderer::render(2));
    fx.driver.screenshot("blacklist_paging_footer", 2);
}

// ---- bad input

TEST(BlackListBadInput, WronglyTypedRepliesLeaveTheScreensStanding) {
    // The wrong types move outward from reply to reply: the user list, its entries and their
    // fields, the status and response, the header, the whole body, and finally text that is not
    // JSON.
    const std::string replies[] = {
        R"({"response_header":{"status":0},"response":{"userList":"none"}})",
        R"({"response_header":{"status":0},"response":{"userList":[7,"x",null,{"userId":"abc","petName":5,"sex":"f","age":[1],"signature":{}}]}})",
        R"({"response_header":{"status":"0"},"response":[]})",
        R"({"response_header":[],"response":"x"})",
        R"([1,2,3])",
        R"(not json)",
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        ShellScreenFixture fx;
        fx.appServer.setReply(kPageCommand, reply);
        PagingScreen paging(fx);
        paging.show();
        ListScreen list(fx);
        // Created by hand because showAndLoad waits until the model has data, and a malformed page
        // may never give it any.
        list.screen = pf::UIViewController::create<ZRBlackListViewController>();
        fx.navigation->pushViewController(list.screen, false);
        // Waits for the answers themselves, not for rows or a model state, because the outcome of
        // these replies differs from one to the next.
        ASSERT_TRUE(fx.waitForAnswers());
        fx.settle(2);
        // At most one row: of the four entries in the second reply, 7, "x" and null are no
        // dictionaries, and just the last could become a user. The other replies hold no list of
        // users at all.
        EXPECT_LE(rowNames(list.table()).size(), 1u);
        // It hears the list screen's page too.
        EXPECT_LE(paging.screen->aryBlackList().size(), 2u);

        // A relieve answered so: the relieve ends, the overlay goes and the screen takes touches again.
        fx.appServer.setReply(kPageCommand, pageReply(blockedUsers(100, 2)));
        // Cleared first, so that the two records awaited below can come from nothing but the
        // well-formed page. The relieve needs a real row to swipe.
        list.screen->model()->clearAllData();
        list.screen->model()->loadFirstPage();
        ASSERT_TRUE(fx.waitForServers([&] { return list.screen->model()->records().size() == 2; }));
        fx.driver.advance(4);
        fx.appServer.setReply(kRelieveCommand, reply);
        relieveRow(fx, list.table(), 0);
        // An EXPECT, so that the popping of the screen at the end of the loop still runs when the
        // wait fails.
        EXPECT_TRUE(fx.waitForServers([&] { return !list.screen->contentView()->relievingUser(); }));
        fx.settle(3); // a refusal's last message stays two seconds, then fades
        EXPECT_FALSE(waiting());
        // Two users were loaded and one relieve was tried, so at least one row is left whether or
        // not the reply counts as a success.
        EXPECT_GE(rowNames(list.table()).size(), 1u);
        fx.navigation->popViewControllerAnimated(false);
        fx.settle(1);
    }
}

// ---- touches

// A touch on a row, or on its avatar, opens that user's centre (where her "more" menu also takes her off the list).
TEST(BlackListTouch, ARowOrItsAvatarOpensTheUsersCentre) {
    ShellScreenFixture fx;
    ListScreen s(fx);
    s.showAndLoad(blockedUsers(100, 2));
    struct Case {
        const char* name;
        long row;
        bool avatar;
        const char* opened;
    } cases[] = {{"the row", 0, false, "centre 100"}, {"the avatar", 1, true, "centre 101"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture. The record of opened screens is emptied here, and the pop
        // below brings the list back to the front for the next case.
        fx.screens->requests.clear();
        s.table().layoutIfNeeded();
        auto* cell = dynamic_cast<BlackListCell*>(s.table().cellForRowAtIndexPath({0, c.row}));
        ASSERT_NE(cell, nullptr);
        if (c.avatar) {
            fx.driver.tap(*cell->imageView());
        } else {
            // The point is given in the cell's own coordinates and converted with a null target,
            // which in UIKit terms means the window, where the driver taps.
            fx.driver.tap(cell->convertPointToView(pf::CGPointMake(200, 30), nullptr));
        }
        fx.settle(1);
        // Compares the whole list, so a tap on the avatar that also selected the row and opened
        // the centre twice would fail.
        EXPECT_EQ(fx.screens->requests, std::vector<std::string>{c.opened});
        // The list and the centre above it. The ASSERT also guards the pop, which would otherwise
        // act on a stack of another depth.
        ASSERT_EQ(fx.navigation->viewControllers().size(), 2u);
        fx.navigation->popViewControllerAnimated(false);
        fx.settle(1);
        // Coming back from the centre must leave no row selected.
        EXPECT_FALSE(s.table().indexPathForSelectedRow().has_value());
    }
}

// Unblocking the last user in place leaves no blank page: the list's empty words show at once.
TEST(BlackListTouch, UnblockingTheLastUserShowsTheEmptyWordsAtOnce) {
    ShellScreenFixture fx;
    ListScreen s(fx);
    s.showAndLoad(blockedUsers(100, 1));
    // Makes sure the empty words are absent while a row is still there; otherwise finding them at
    // the end would prove nothing.
    EXPECT_EQ(fx.driver.describe().find(pf::localizedString("BLACK_LIST_EMPTY_TIP")), std::string::npos);
    fx.appServer.setReply(kRelieveCommand, replyBody(0));
    EXPECT_EQ(relieveRow(fx, s.table(), 0), pf::localizedString("RELIEVE"));
    // Waits on the model's records, then lets the row's removal play out before the table and the
    // words are looked at.
    ASSERT_TRUE(fx.waitForServers([&] { return s.screen->model()->records().empty(); }));
    fx.settle(2);
    EXPECT_TRUE(rowNames(s.table()).empty());
    EXPECT_NE(fx.driver.findText(pf::localizedString("BLACK_LIST_EMPTY_TIP")), nullptr) << fx.driver.describe();
    EXPECT_EQ(fx.appServer.frames(kPageCommand).size(), 1u) << "no page asked for again";
}

} // namespace
