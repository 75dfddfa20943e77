// The paged list, as a screen and as an embedded view, on a real list model against the app server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/KMPagingViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "app/testing/TestPosition.h"
#include "core/model/KMRecommendActivitiesModel.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "feed/tests/FeedListTestKit.h"
#include "feed/lists/waterfall/KMWaterfallView.h"
#include "feed/lists/waterfall/KMWaterfallViewController.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"

namespace {

using apptest::Position;
using apptest::ShellScreenFixture;
using feedtest::requestedPage;
using feedtest::usersReply;

constexpr std::uint32_t kCommand = ZRCommand::RecommendActivities;

// A row past the end of the data gets an empty text instead of an out-of-range read. That can come
// up: a hidden list may already hold 2 records while its table still counts 21 rows. The text is
// set on each call, so a reused cell doesn't keep the name of its former row.
std::shared_ptr<pf::UITableViewCell> rowCell(pf::UITableView& table, const std::vector<pf::Id>& rows, long row) {
    auto cell = table.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, "Row");
    }
    auto user = row < static_cast<long>(rows.size()) ? std::dynamic_pointer_cast<ZRUser>(rows[row]) : nullptr;
    cell->textLabel()->setText(user && user->nickName() ? *user->nickName() : std::string());
    return cell;
}

// A screen of 44-point rows, one per user; notes the selected row when it has appeared.
class RowsScreen : public KMWaterfallViewController {
public:
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        return rowCell(table, mDataSource, indexPath.row);
    }
    void viewDidAppear(bool animated) override {
        // Noted before the base class runs, because the selection is cleared in the course of
        // appearing. Read afterwards, it could no longer show that the selection had been
        // restored.
        selectedBeforeAppearing = mTableView ? mTableView->indexPathForSelectedRow() : std::nullopt;
        KMWaterfallViewController::viewDidAppear(animated);
    }
    const char* className() const override { return "RowsScreen"; }
    std::optional<pf::NSIndexPath> selectedBeforeAppearing;
};

// Fills its rows through the same function as the screen, so both forms of the list can be tested
// with the same data.
class RowsView : public KMWaterfallView {
public:
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        return rowCell(table, mDataSource, indexPath.row);
    }
    const char* className() const override { return "RowsView"; }
};

// The app server's answers to the recommended feed: page p gets counts[p - 1] users (none past the list).
struct PagedServer {
    // The responder keeps a pointer to this object and reads counts when it answers, so a test can
    // change counts between requests. Other commands get nullopt, which leaves them to the
    // server's own handling.
    explicit PagedServer(pf::FakeAppServer& server) : server(server) {
        server.setResponder([this](const pf::FakeAppServer::Frame& frame) -> std::optional<std::string> {
            if (frame.command != kCommand) {
                return std::nullopt;
            }
            const std::uint32_t page = requestedPage(frame);
            // Pages start at 1. The test for page >= 1 comes first because the page is unsigned,
            // and 0 - 1 would wrap round to a huge index. With counts of 21, 21 and 5, page 3 gets
            // 5 users and page 4 gets none.
            const int count = page >= 1 && page <= counts.size() ? counts[page - 1] : 0;
            // The first number is 100 for page 1 and 200 for page 2, further apart than the 21
            // users of a full page, so the pages don't overlap.
            return usersReply(static_cast<int>(page) * 100, count, static_cast<int>(page));
        });
    }
    // A frame still on its way meanwhile finds no responder that reads the counts.
    ~PagedServer() { server.setResponder(nullptr); }
    // A copy would leave the responder pointing at the first object, and destroying either one
    // would clear the responder for both.
    PagedServer(const PagedServer&) = delete;
    PagedServer& operator=(const PagedServer&) = delete;
    std::size_t requests() const { return server.frames(kCommand).size(); }
    // Lists the pages in the order the server received them, so a test can check order and repeats
    // as well as the number of requests. A request counts as soon as it arrives, even while its
    // reply is held.
    std::vector<std::uint32_t> pages() const {
        std::vector<std::uint32_t> result;
        for (const auto& frame : server.frames(kCommand)) {
            result.push_back(requestedPage(frame));
        }
        return result;
    }
    pf::FakeAppServer& server;
    // Two full pages and a short one give running totals of 21, 42 and 47 rows. The short page is
    // what ends paging.
    std::vector<int> counts{21, 21, 5};
};

// The server's answers are set up in the constructor, before a model can ask for anything. Since
// paged is declared ahead of the screen and the model, it is destroyed after them.
struct ScreenSetup {
    explicit ScreenSetup(ShellScreenFixture& fx) : fx(fx), paged(fx.appServer) {
        screen = pf::UIViewController::create<RowsScreen>();
        // Only made here; a test hands it to the screen itself, so it can choose when.
        placeholder = KMEmptyTipView::create();
        placeholder->setText("Nothing yet");
    }
    // A fresh position fix, so page 1 goes out at once (and is reported as loading) rather than after a fix.
    void fixPosition() {
        bool fixed = false;
        position.manager->requestWithCompletionHandler([&](ZRCoordinate coordinate) { fixed = coordinate.isValid(); });
        ASSERT_TRUE(fx.waitForServers([&] { return fixed; }, 10));
    }
    // Shows the screen with the model bound and waits for its first page.
    void showAndLoad() {
        screen->setRecordModel(model);
        fx.show(screen);
        screen->setPlaceholderView(placeholder);
        ASSERT_TRUE(fx.waitForServers([&] { return model->hasData() && !model->isLoading(); }, 30));
        fx.settle(1);
    }
    ShellScreenFixture& fx;
    Position position;
    PagedServer paged;
    std::shared_ptr<RowsScreen> screen;
    std::shared_ptr<KMEmptyTipView> placeholder;
    std::shared_ptr<KMRecommendActivitiesModel> model = KMRecommendActivitiesModel::init();
};

// Turns the footer into a word, so a step can state what it expects and a failure can be read at
// once. The placeholder is recognised by being the same object, which is why the caller passes it;
// a null placeholder matches nothing, as a missing footer has already returned.
std::string footerName(const ZRTableView& table, const pf::UIView* placeholder) {
    auto footer = table.tableFooterView();
    if (!footer) {
        return "none";
    }
    if (footer.get() == placeholder) {
        return "placeholder";
    }
    return dynamic_cast<KMLoadMoreButton*>(footer.get()) ? "load more" : "other";
}

// Pulls the table `pull` points past the end of its content (h: the list's height).
void pullPastEnd(pf::UIScrollView& table, pf::CGFloat height, pf::CGFloat pull) {
    table.setContentOffset(pf::CGPointMake(0, table.contentSize().height + pull - height));
}

// One screen is taken through a whole life of paging, and after each step the model, the footer,
// the button and both spinners are compared with the table. The steps build on each other: row
// totals and request counts carry over, so they can't be reordered or left out singly.
TEST(KMWaterfall, TheControlsFollowTheModelsState) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    // Without a fix the first request would wait for one, and the first step could not count on
    // page 1 being reported as loading.
    s.fixPosition();
    s.screen->setRecordModel(s.model);
    s.screen->setPlaceholderView(s.placeholder);
    // Round trips to the app server are waited for in real time only: while a reply is held, moving virtual time
    // would let the request time out on a slow machine.
    auto arrive = [&](const std::function<bool()>& predicate) { return fx.driver.loop().runMainUntil(predicate, 0); };
    // Must come before the screen is shown, or the reply to page 1 could arrive before the first
    // step has looked at the loading state.
    fx.appServer.setHoldReplies(true);
    fx.show(s.screen);
    ASSERT_TRUE(arrive([&] { return s.paged.requests() == 1; }));

    struct Step {
        const char* name;
        std::function<void()> act;
        std::uint32_t loadingPage;
        const char* footer;
        bool buttonHidden;
        bool refreshing;
        bool loadMoreSpinning;
    };
    // The number of rows is the total after the reply, not the size of the page: 21, then 42, then
    // 47. An empty page 1 replaces everything and gives 0.
    auto release = [&](std::size_t rows) {
        fx.appServer.releaseHeldReplies();
        ASSERT_TRUE(arrive([&] { return !s.model->isLoading(); }));
        EXPECT_EQ(s.screen->dataSource().size(), rows);
    };
    // Each request is waited for at the server before anything is released: a reply released before its request
    // arrives would be held for good.
    auto nextPage = [&] {
        // Taken before the call, so that exactly one new request can be told apart from those of
        // earlier steps.
        const std::size_t before = s.paged.requests();
        s.screen->loadNextPage();
        ASSERT_TRUE(arrive([&] { return s.paged.requests() == before + 1 && s.model->loadingPage() >= 2; }));
    };
    // A loading page of 0 means that nothing is on its way. Page 1 shows in the refresh control
    // and later pages in the button's spinner, so no step expects both. After the short page the
    // button stays as the footer but is hidden.
    const Step steps[] = {
        {"first page in flight, no data", [] {}, 1, "none", true, true, false},
        {"a full first page", [&] { release(21); }, 0, "load more", false, false, false},
        {"page 2 in flight", nextPage, 2, "load more", false, false, true},
        {"a full page 2", [&] { release(42); }, 0, "load more", false, false, false},
        {"page 3 in flight", nextPage, 3, "load more", false, false, true},
        {"a short page 3 ends paging", [&] { release(47); }, 0, "load more", true, false, false},
        {"page 1 again, spinner hidden",
         [&] {
             // With this set, the refresh control must not show as refreshing while page 1 loads,
             // unlike in the first step. The 47 old rows and their footer remain until the reply
             // arrives.
             s.screen->setHidesRefreshingState(true);
             // Changed before the request goes out, so that the coming page 1 is answered with no
             // users.
             s.paged.counts = {0};
             s.model->loadFirstPage();
             ASSERT_TRUE(arrive([&] { return s.paged.requests() == 4; }));
         },
         1, "load more", true, false, false},
        {"an empty page 1 shows the placeholder", [&] { release(0); }, 0, "placeholder", true, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        fx.settle(0.5);
        auto* table = s.screen->tableView();
        EXPECT_EQ(s.model->loadingPage(), step.loadingPage);
        EXPECT_EQ(footerName(*table, s.placeholder.get()), step.footer);
        EXPECT_EQ(s.screen->loadMoreButton()->isHidden(), step.buttonHidden);
        EXPECT_EQ(s.screen->refreshControl()->state() == KMRefreshControl::kStateRefreshing, step.refreshing);
        EXPECT_EQ(s.screen->loadMoreButton()->activityIndicatorView()->isAnimating(), step.loadMoreSpinning);
    }
    // There is no page 4: the short page 3 ended paging, and the last request is the fresh start
    // at page 1.
    EXPECT_EQ(s.paged.pages(), (std::vector<std::uint32_t>{1, 2, 3, 1}));
    fx.appServer.setHoldReplies(false);
}

// Run once with an empty model and once with one that has already loaded. Both must end with 21
// rows, but only the empty one may send a request for them.
TEST(KMWaterfall, AScreenShownWithoutDataAsksForPageOneOnce) {
    for (bool hasData : {false, true}) {
        SCOPED_TRACE(hasData ? "with data" : "without data");
        ShellScreenFixture fx;
        ScreenSetup s(fx);
        if (hasData) {
            s.model->loadFirstPage();
            ASSERT_TRUE(fx.waitForServers([&] { return s.model->hasData(); }, 30));
        }
        // Taken after the loading above, so the request that filled the model in advance isn't
        // counted against the screen.
        const std::size_t before = s.paged.requests();
        s.screen->setRecordModel(s.model);
        fx.show(s.screen);
        if (hasData) {
            // When no request is expected there is no event to wait for, so the fence takes the
            // place of the wait before the count is read.
            ASSERT_TRUE(fx.fence());
        } else {
            // No position was fixed beforehand here, so the request may go out only after a fix,
            // hence the longer limit.
            ASSERT_TRUE(fx.waitForServers([&] { return s.paged.requests() > before && s.model->hasData(); }, 60));
        }
        fx.settle(1);
        EXPECT_EQ(s.paged.requests() - before, hasData ? 0u : 1u);
        EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 21);
    }
}

// The screen asks at a pull of 20 points and not at 19. The embedded view has a lower threshold,
// somewhere above 10 and no higher than 16, so the same pull can count for one and not for the
// other.
TEST(KMWaterfall, PullingPastTheEndAsksForTheNextPageOnce) {
    struct Case {
        bool screen;
        pf::CGFloat pull;
        std::size_t requests;
    };
    const Case cases[] = {{true, 10, 0}, {true, 19, 0}, {true, 20, 1}, {false, 10, 0}, {false, 16, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen ? "screen" : "view") + " pulled " + std::to_string(int(c.pull)));
        ShellScreenFixture fx;
        ScreenSetup s(fx);
        pf::UIScrollView* table = nullptr;
        pf::CGFloat height = 0;
        // Declared outside the branch because table is a plain pointer into the view and is used
        // until the end of the loop body.
        std::shared_ptr<RowsView> view;
        if (c.screen) {
            s.showAndLoad();
            table = s.screen->tableView();
            height = s.screen->pageHeight();
        } else {
            auto host = pf::UIViewController::create<ZRViewController>();
            fx.show(host);
            view = KMWaterfallView::create<RowsView>(pf::CGRectMake(0, 64, 320, 400), host);
            host->view()->addSubview(view);
            // The test starts page 1 itself here, while the screen does so on being shown. The
            // check for exactly one request further down also shows that binding the view adds
            // none.
            s.model->loadFirstPage();
            view->setRecordModel(s.model);
            ASSERT_TRUE(fx.waitForServers([&] { return s.model->hasData(); }, 30));
            fx.settle(1);
            table = view->tableView();
            height = view->bounds().size.height;
        }
        // Page 1 is the baseline, which is why 1 is taken off the counts below.
        ASSERT_EQ(s.paged.requests(), 1u);
        // Holding the reply keeps page 2 on its way during the scrolling that follows. If it
        // arrived, the content would grow and another pull could rightly ask for page 3.
        fx.appServer.setHoldReplies(true);
        pullPastEnd(*table, height, c.pull);
        if (c.requests) {
            ASSERT_TRUE(fx.waitForServers([&] { return s.paged.requests() > 1; }, 60));
        } else {
            ASSERT_TRUE(fx.fence());
        }
        EXPECT_EQ(s.paged.requests() - 1, c.requests);
        // Further scrolling while the page is out asks for nothing more.
        if (c.requests) {
            // For the screen these are pulls of 25 and 50 points, for the view 21 and 46. All lie
            // past the threshold, so only the page already on its way can hold back another
            // request.
            for (pf::CGFloat more : {c.pull + 5, c.pull + 30}) {
                pullPastEnd(*table, height, more);
            }
        }
        ASSERT_TRUE(fx.fence());
        EXPECT_EQ(s.paged.requests() - 1, c.requests);
        if (c.requests) {
            EXPECT_EQ(s.paged.pages().back(), 2u);
        }
        // Holding ends before the release, so a reply that comes up in between is sent at once and
        // not left behind.
        fx.appServer.setHoldReplies(false);
        fx.appServer.releaseHeldReplies();
    }
}

TEST(KMWaterfall, AShortPageEndsPagingAndPageOneIsRefusedWhilePageTwoLoads) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    // Set before the first request. Page 2 is then the short one, and the list ends at 21 + 4 = 25
    // rows.
    s.paged.counts = {21, 4};
    s.showAndLoad();
    auto* table = s.screen->tableView();

    fx.appServer.setHoldReplies(true);
    // Thirty points are well past the 20 at which the screen asks for the next page.
    pullPastEnd(*table, s.screen->pageHeight(), 30);
    ASSERT_TRUE(fx.waitForServers([&] { return s.paged.requests() == 2; }, 10));
    // Refused because page 2 is still out: no third request reaches the server, and the button's
    // spinner goes on turning. If page 1 were let through, the two replies would compete for the
    // same list.
    s.model->loadFirstPage();
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(s.paged.pages(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_TRUE(s.screen->loadMoreButton()->activityIndicatorView()->isAnimating());
    fx.appServer.setHoldReplies(false);
    fx.appServer.releaseHeldReplies();
    ASSERT_TRUE(fx.waitForServers([&] { return !s.model->isLoading(); }, 10));
    fx.settle(1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 25);
    EXPECT_TRUE(s.screen->loadMoreButton()->isHidden());

    // At the end of the short page nothing more is asked for.
    pullPastEnd(*table, s.screen->pageHeight(), 40);
    ASSERT_TRUE(fx.fence());
    EXPECT_EQ(s.paged.requests(), 2u);
}

// Two models load the same first page from one server, and the screen must follow only the one it
// is bound to.
TEST(KMWaterfall, OnlyTheBoundModelsRecordsReachTheList) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    s.showAndLoad();
    auto other = KMRecommendActivitiesModel::init();
    other->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return other->hasData(); }, 30));
    // Called directly to stand for a report from a model the screen isn't bound to. Both models
    // hold 21 users, so a count couldn't tell them apart and the records themselves are compared.
    s.screen->recordModelDidUpdateRecords(other);
    EXPECT_EQ(s.screen->dataSource(), s.model->records());

    // Binding another model stops the first one's reports; binding the same one again changes nothing.
    auto first = s.model;
    s.screen->setRecordModel(other);
    s.screen->setRecordModel(other);
    // A different size makes a mix-up visible: if the screen still listened to the first model,
    // its table would drop from 21 rows to 3.
    s.paged.counts = {3};
    first->loadFirstPage();
    // Waits on the model's own records, because the screen is expected to show no sign of this
    // load.
    ASSERT_TRUE(fx.waitForServers([&] { return first->records().size() == 3; }, 30));
    EXPECT_EQ(s.screen->dataSource(), other->records());
    EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 21);
}

// The data source and the table are looked at separately. Hidden, the list takes over the new
// records but puts off the reload, so 2 records stand beside 21 table rows until the screen is
// shown again.
TEST(KMWaterfall, AHiddenListOnlyRefreshesItsRowsAndReloadsOnceShown) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    s.showAndLoad();
    // Covering the screen with another is what makes it hidden; its view and table stay loaded.
    fx.navigation->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
    fx.settle(1);
    ASSERT_FALSE(s.screen->isVisible());
    s.paged.counts = {2};
    s.model->loadFirstPage();
    ASSERT_TRUE(fx.waitForServers([&] { return s.model->records().size() == 2; }, 30));
    EXPECT_EQ(s.screen->dataSource().size(), 2u);
    EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 21);
    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);
    EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 2);

    // The embedded view: out of a window it keeps its table; in one, it reloads.
    auto host = pf::UIViewController::create<ZRViewController>();
    auto view = KMWaterfallView::create<RowsView>(pf::CGRectMake(0, 0, 320, 300), host);
    view->setRecordModel(s.model);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->dataSource().size(), 2u);
    // The records have arrived, yet the missing footer shows that the table's controls have not
    // been brought up to date.
    EXPECT_EQ(view->tableView()->tableFooterView(), nullptr);
    // The screen is visible again by now, so adding the view to it puts the view in a window, and
    // that alone must set off the reload.
    s.screen->view()->addSubview(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_NE(view->tableView()->tableFooterView(), nullptr);
}

// The view is thrown away while another screen covers it and built anew on return. The screen
// object itself has to carry the offset and the selection across, since the old table is gone.
TEST(KMWaterfall, AReleasedScreenReturnsAtItsOffsetWithItsRowSelectedUntilItAppears) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    s.showAndLoad();
    s.screen->tableView()->setContentOffset(pf::CGPointMake(0, 300));
    // With rows of 44 points, row 8 spans 352 to 396 and so is in view at an offset of 300.
    s.screen->tableView()->selectRowAtIndexPath(pf::NSIndexPath{0, 8}, false, pf::UITableViewScrollPositionNone);
    fx.navigation->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
    fx.settle(1);
    // Sent only after the push has settled, while the screen is covered; the checks below confirm
    // that its view has been released.
    s.screen->didReceiveMemoryWarning();
    ASSERT_FALSE(s.screen->isViewLoaded());
    ASSERT_EQ(s.screen->tableView(), nullptr);

    fx.navigation->popViewControllerAnimated(false);
    fx.settle(1);
    // The table is a new object, so it is fetched from the screen each time; a pointer kept from
    // before the release would dangle.
    ASSERT_NE(s.screen->tableView(), nullptr);
    EXPECT_EQ(s.screen->tableView()->contentOffset().y, 300);
    // The selection was back on the new table before viewDidAppear ran, so the user can see which
    // row was opened. The checks after this one expect it to be gone once appearing is over.
    EXPECT_EQ(s.screen->selectedBeforeAppearing, (pf::NSIndexPath{0, 8}));
    fx.settle(1);
    EXPECT_EQ(s.screen->tableView()->indexPathForSelectedRow(), std::nullopt);
    // The remembered path must go as well as the table's selection, or a later rebuild could bring
    // the old row back.
    EXPECT_EQ(s.screen->selectedIndexPath(), std::nullopt);
    EXPECT_EQ(s.screen->tableView()->numberOfRowsInSection(0), 21);
}

// Notes the scroll events it is given.
struct ScrollRecorder : pf::UIScrollViewDelegate {
    void scrollViewDidScroll(pf::UIScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(pf::UIScrollView&) override { events.push_back("begin"); }
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView&, bool) override { events.push_back("end drag"); }
    void scrollViewDidEndDecelerating(pf::UIScrollView&) override { events.push_back("end decelerating"); }
    int scrolls = 0;
    std::vector<std::string> events;
};

// The same drag is made on the screen's table and then on the embedded view's, to compare which
// events each passes on.
TEST(KMWaterfall, ScrollEventsReachTheScrollDelegate) {
    ShellScreenFixture fx;
    ScreenSetup s(fx);
    // A pager takes the screen as a page and becomes its scroll delegate.
    auto pager = pf::UIViewController::create<KMPagingViewController>();
    pager->addPageWithViewController(s.screen);
    EXPECT_EQ(s.screen->scrollViewDelegate(), std::dynamic_pointer_cast<pf::UIScrollViewDelegate>(pager));

    s.showAndLoad();
    auto screenEvents = std::make_shared<ScrollRecorder>();
    // Takes the place of the pager as delegate, so the events of the drag below can be recorded.
    s.screen->setScrollViewDelegate(screenEvents);
    // The finger moves up 120 points in two steps and lets go at 600 points a second, still
    // upwards. That speed makes the table glide on, without which "end decelerating" would not be
    // reported.
    fx.driver.drag(*s.screen->tableView()).to(0, -40).to(0, -120).release(pf::CGPointMake(0, -600));
    fx.settle(1);
    // The drag has two moves, so more than two scrolls means that the glide after the release is
    // reported too.
    EXPECT_GT(screenEvents->scrolls, 2);
    EXPECT_EQ(screenEvents->events, (std::vector<std::string>{"begin", "end drag", "end decelerating"}));
    EXPECT_EQ(s.screen->contentOffset(), s.screen->tableView()->contentOffset());

    // The embedded view passes on scrolls and drag starts only.
    auto view = KMWaterfallView::create<RowsView>(pf::CGRectMake(0, 64, 320, 300), s.screen);
    s.screen->view()->addSubview(view);
    // The model already has its first page, so the view has rows to scroll without another
    // request.
    view->setRecordModel(s.model);
    auto viewEvents = std::make_shared<ScrollRecorder>();
    view->setDelegate(viewEvents);
    fx.driver.drag(*view->tableView()).to(0, -40).to(0, -120).release(pf::CGPointMake(0, -600));
    fx.settle(1);
    EXPECT_GT(viewEvents->scrolls, 2);
    // The gesture is the same as before, so the missing end events are due to the view and not to
    // a shorter drag.
    EXPECT_EQ(viewEvents->events, (std::vector<std::string>{"begin"}));
}

} // namespace
