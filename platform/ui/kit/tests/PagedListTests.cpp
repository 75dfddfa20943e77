#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"

namespace pf {
namespace {

// A paged model whose pages arrive 0.5 s after they are asked for, from a default-mode timer (as a connection's
// reply would), 20 records a page, three pages in all.
class PagedModel {
public:
    std::vector<std::string> records;
    std::vector<long> requested; // pages asked for
    int loadingPage = 0;
    int currentPage = 0;
    std::function<void()> onRecords;

    bool nextPageIsAvailable() const { return currentPage < 3; }
    void loadFirstPage() { load(1); }
    bool loadNextPage() {
        if (loadingPage || currentPage == 0 || !nextPageIsAvailable()) {
            return false;
        }
        load(currentPage + 1);
        return true;
    }

private:
    void load(int page) {
        loadingPage = page;
        requested.push_back(page);
        RunLoop::main()->performAfterDelay(
            [this, page] {
                if (page == 1) {
                    records.clear();
                }
                for (int i = 0; i < 20; ++i) {
                    records.push_back("page " + std::to_string(page) + " record " + std::to_string(i));
                }
                currentPage = page;
                loadingPage = 0;
                if (onRecords) {
                    onRecords();
                }
            },
            0.5, {kDefaultRunLoopMode}, this);
    }
};

// A list screen as the app's paged lists are built: a 65-point pull-to-refresh header, a next page asked for once
// the list is pulled 16 points past its end.
class PagedList : public UITableViewDataSource, public UITableViewDelegate {
public:
    PagedModel model;
    std::shared_ptr<UITableView> table;
    bool armed = false; // pulled far enough to refresh on release
    bool refreshing = false;
    int refreshes = 0;

    long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(model.records.size()); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, const NSIndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("CellIdentifier");
        if (!cell) {
            cell = UITableViewCell::create(UITableViewCellStyleDefault, "CellIdentifier");
        }
        cell->textLabel()->setText(model.records[size_t(ip.row)]);
        return cell;
    }
    void scrollViewDidScroll(UIScrollView& s) override {
        if (s.isDragging()) {
            armed = int(s.contentOffset().y) <= -65;
        }
        CGFloat y = s.contentOffset().y, h = s.bounds().size.height, c = s.contentSize().height;
        if (y + h >= c + 16 && model.nextPageIsAvailable()) {
            model.loadNextPage();
        }
    }
    void scrollViewDidEndDraggingWillDecelerate(UIScrollView& s, bool) override {
        if (armed && !refreshing && s.contentOffset().y <= -65) {
            refreshing = true;
            ++refreshes;
            s.setContentInset(UIEdgeInsetsMake(65, 0, 0, 0));
            model.loadFirstPage();
        }
        armed = false;
    }
    void recordsArrived() {
        table->reloadData();
        if (refreshing) {
            refreshing = false;
            auto t = table;
            UIView::animateWithDuration(
                0.25, [t] { t->setContentInset(UIEdgeInsetsZero); },
                [t](bool finished) { t->setContentOffset(CGPointZero, finished); });
        }
    }
};

TEST(PagedList, RefreshByDragNextPageAndReloadKeepingTheOffset) {
    UIDriver driver(UIDriver::Measurer::Fixed);
    auto window = UIWindow::create<UIWindow>(UIScreen::mainScreen().bounds());
    auto list = std::make_shared<PagedList>();
    list->table = UITableView::create(CGRectMake(0, 0, 320, 480), UITableViewStylePlain);
    list->table->setDataSource(list);
    list->table->setDelegate(list);
    list->model.onRecords = [l = list.get()] { l->recordsArrived(); };
    window->addSubview(list->table);
    window->makeKeyAndVisible();
    list->model.loadFirstPage();
    ASSERT_TRUE(driver.settle(1)) << driver.lastReport();
    EXPECT_EQ(list->table->numberOfRowsInSection(0), 20);

    // Pull past 65 points and let go: the header holds at -65 while page 1 loads again.
    auto drag = driver.drag(*list->table);
    drag.to(0, 30).to(0, 60).to(0, 90);
    EXPECT_TRUE(list->armed);
    drag.release();
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->table->contentOffset().y, -65);
    EXPECT_EQ(list->model.requested, (std::vector<long>{1, 1}));
    ASSERT_TRUE(driver.settle(2)) << driver.lastReport();
    EXPECT_EQ(list->table->contentInset(), UIEdgeInsetsZero);
    EXPECT_EQ(list->table->contentOffset().y, 0);
    EXPECT_EQ(list->table->numberOfRowsInSection(0), 20);

    // A short pull does not refresh.
    driver.drag(*list->table).to(0, 30).to(0, 60).release();
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->table->contentOffset().y, 0);

    // Pulled 16 points past the end (880 of content, 480 shown): the next page is asked for once and appended; the
    // list stays where it came to rest.
    driver.drag(*list->table).to(0, -100).to(0, -300).to(0, -416).to(0, -430).release();
    EXPECT_EQ(list->model.requested, (std::vector<long>{1, 1, 2}));
    EXPECT_EQ(list->table->contentOffset().y, 400);
    ASSERT_TRUE(driver.settle(1)) << driver.lastReport();
    EXPECT_EQ(list->table->numberOfRowsInSection(0), 40);
    EXPECT_EQ(list->table->contentSize().height, 40 * 44);
    EXPECT_EQ(list->table->contentOffset().y, 400);
    list->table->scrollToRowAtIndexPath({0, 20}, UITableViewScrollPositionTop, false);
    ASSERT_TRUE(list->table->cellForRowAtIndexPath({0, 20}));
    EXPECT_EQ(list->table->cellForRowAtIndexPath({0, 20})->textLabel()->text(), "page 2 record 0");

    // Reloading keeps the offset; the cells follow the records.
    list->table->setContentOffset(CGPointMake(0, 1000));
    list->model.records[23] = "changed";
    list->table->reloadData();
    driver.drain();
    EXPECT_EQ(list->table->contentOffset().y, 1000);
    ASSERT_TRUE(list->table->cellForRowAtIndexPath({0, 23}));
    EXPECT_EQ(list->table->cellForRowAtIndexPath({0, 23})->textLabel()->text(), "changed");
}

} // namespace
} // namespace pf
