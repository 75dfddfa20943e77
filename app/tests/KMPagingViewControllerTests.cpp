#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/KMNavigationBar.h"
#include "app/shell/KMPagingViewController.h"
#include "app/shell/ZRNavigationController.h"
#include "app/testing/ShellScreenFixture.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/testing/UIDriver.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using Lines = std::vector<std::string>;
using pf::CGFloat;
using pf::CGRectMake;

constexpr auto kForward = pf::UIPageViewControllerNavigationDirectionForward;
constexpr auto kReverse = pf::UIPageViewControllerNavigationDirectionReverse;

// A list page: a table of rows "<title> <n>" filling its page frame, whose scroll callbacks go to the delegate it is
// given; it writes its appearance calls into a shared log as "<title> <call> <animated>".
class ListPage : public ZRViewController,
                 public KMScrollingPage,
                 public pf::UITableViewDataSource,
                 public pf::UITableViewDelegate {
public:
    Lines* log = nullptr;
    long rows = 30;
    // How often the page heard it would appear before it had its table.
    int withoutTable = 0;

    void setScrollViewDelegate(const std::shared_ptr<pf::UIScrollViewDelegate>& delegate) override {
        mScrollDelegate = delegate;
    }
    ZRTableView* table() const { return mTable.get(); }

    void loadView() override {
        ZRViewController::loadView();
        mTable = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTable->setRowHeight(44);
        auto self = std::static_pointer_cast<ListPage>(selfRef());
        mTable->setDataSource(self);
        mTable->setDelegate(self);
        mWrapperView->addSubview(mTable);
    }
    void layoutSubviews() override {
        if (mTable) {
            mTable->setFrame(bounds());
        }
    }
    void releaseUI() override {
        mTable.reset();
        ZRViewController::releaseUI();
    }

    void viewWillAppear(bool a) override {
        ZRViewController::viewWillAppear(a);
        add("willAppear", a);
        withoutTable += mTable == nullptr;
    }
    void viewDidAppear(bool a) override {
        ZRViewController::viewDidAppear(a);
        add("didAppear", a);
    }
    void viewWillDisappear(bool a) override {
        ZRViewController::viewWillDisappear(a);
        add("willDisappear", a);
    }
    void viewDidDisappear(bool a) override {
        ZRViewController::viewDidDisappear(a);
        add("didDisappear", a);
    }

    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return rows; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, "row");
        }
        cell->textLabel()->setText(title() + " " + std::to_string(path.row + 1));
        return cell;
    }
    void scrollViewWillBeginDragging(pf::UIScrollView& s) override {
        if (auto d = mScrollDelegate.lock()) {
            d->scrollViewWillBeginDragging(s);
        }
    }
    void scrollViewDidScroll(pf::UIScrollView& s) override {
        if (auto d = mScrollDelegate.lock()) {
            d->scrollViewDidScroll(s);
        }
    }
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& s, bool decelerate) override {
        if (auto d = mScrollDelegate.lock()) {
            d->scrollViewDidEndDraggingWillDecelerate(s, decelerate);
        }
    }
    void scrollViewDidEndDecelerating(pf::UIScrollView& s) override {
        if (auto d = mScrollDelegate.lock()) {
            d->scrollViewDidEndDecelerating(s);
        }
    }

    const char* className() const override { return "ListPage"; }

private:
    void add(const char* call, bool animated) {
        if (log) {
            log->push_back(title() + " " + call + " " + std::to_string(animated));
        }
    }
    std::shared_ptr<ZRTableView> mTable;
    std::weak_ptr<pf::UIScrollViewDelegate> mScrollDelegate;
};

// A paging screen as the app's derive from it: a title in its bar, pages added in init, bar buttons logged.
class Pager : public KMPagingViewController {
public:
    Lines* log = nullptr;
    void loadView() override {
        KMPagingViewController::loadView();
        auto label = pf::UIView::create<pf::UILabel>(CGRectMake(0, 0, 160, 24));
        label->setText("Videos");
        label->setFont(gBoldFont19);
        label->setTextColor(gColorWhite);
        label->setBackgroundColor(gColorClear);
        label->setTextAlignment(pf::UITextAlignmentCenter);
        customizedNavigationBar()->setTitleView(label, false);
    }
    void updateBarButtons() override {
        if (log) {
            log->push_back("bar buttons " + std::to_string(selectedIndex()));
        }
    }
    const char* className() const override { return "Pager"; }
};

// The screen-test setting with a plain root screen in the navigation controller, and a paging screen of list pages
// "A", "B", "C" (or the titles asked for) ready to push.
struct Scene {
    explicit Scene(std::vector<std::string> titles = {"A", "B", "C"}, bool hidesBottomBar = false) {
        root = pf::UIViewController::create<ZRViewController>();
        root->setTitle("Root");
        f.show(root);
        pager = pf::UIViewController::create<Pager>();
        pager->log = &log;
        pager->setHidesBottomBarWhenPushed(hidesBottomBar);
        for (auto& t : titles) {
            auto page = pf::UIViewController::create<ListPage>();
            page->setTitle(t);
            page->log = &log;
            pages.push_back(page);
            pager->addPageWithViewController(page);
        }
        driver.drain();
    }
    void push(bool animated = false) {
        nav->pushViewController(pager, animated);
        driver.advance(1);
        log.clear();
    }
    // The pager shows page `index` (turned to without a log).
    void showPage(unsigned index) {
        pager->setSelectedIndex(index, false);
        driver.drain();
        log.clear();
    }
    ListPage& page(size_t i) { return *pages[i]; }
    unsigned shownIndex() const { return pager->selectedIndex(); }
    size_t count(const char* cls) {
        return driver.findAll([cls](const pf::UIView& v) { return std::string(v.className()) == cls; }).size();
    }

    // The log outlives the setting, whose end still makes the pages disappear.
    Lines log;
    apptest::ShellScreenFixture f;
    pf::UIDriver& driver = f.driver;
    std::shared_ptr<ZRNavigationController>& nav = f.navigation;
    std::shared_ptr<ZRViewController> root;
    std::shared_ptr<Pager> pager;
    std::vector<std::shared_ptr<ListPage>> pages;
};

// Swipes, completed or let go half-way, around the ring of three pages: the calls the pages get, the page shown and
// the strip's selection.
TEST(KMPagingViewController, SwipesWrapAroundAndCancelledSwipesKeepThePage) {
    struct Case {
        const char* name;
        unsigned from;
        pf::UIPageViewControllerNavigationDirection direction;
        bool complete;
        unsigned to;
        Lines calls;
    };
    const std::vector<Case> cases = {
        {"on from the first",
         0,
         kForward,
         true,
         1,
         {"A willDisappear 1", "A didDisappear 1", "bar buttons 1", "B willAppear 1", "B didAppear 1"}},
        {"back from the first wraps to the third",
         0,
         kReverse,
         true,
         2,
         {"A willDisappear 1", "A didDisappear 1", "bar buttons 2", "C willAppear 1", "C didAppear 1"}},
        {"on from the third wraps to the first",
         2,
         kForward,
         true,
         0,
         {"C willDisappear 1", "C didDisappear 1", "bar buttons 0", "A willAppear 1", "A didAppear 1"}},
        {"cancelled half-way",
         1,
         kForward,
         false,
         1,
         {"B willDisappear 1", "B didDisappear 1", "B willAppear 0", "B didAppear 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.push();
        s.showPage(c.from);
        ASSERT_TRUE(s.driver.swipePage(*s.pager->pageViewController(), c.direction, c.complete));
        EXPECT_EQ(s.log, c.calls);
        EXPECT_EQ(s.shownIndex(), c.to);
        EXPECT_EQ(s.pager->selectedViewController(), s.pages[c.to]);
        EXPECT_EQ(s.pager->pageViewController()->viewControllers().front(), s.pages[c.to]);
        EXPECT_EQ(s.pager->pagePickerView()->selectedIndex(), c.to);
        EXPECT_TRUE(s.page(c.to).isVisible());
        EXPECT_TRUE(s.driver.findText(s.page(c.to).title() + " 1"));
    }
}

// A tap on the strip: the title shown does nothing; another turns to its page from the side it lies on.
TEST(KMPagingViewController, StripTapsTurnToThePageFromItsSide) {
    struct Case {
        unsigned from, tapped;
        CGFloat incomingX; // while the page turns
        Lines calls;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, {}},
        {2,
         0,
         -320,
         {"C willDisappear 1", "A willAppear 1", "bar buttons 0", "|", "C didDisappear 1", "A didAppear 1"}},
        {0, 2, 320, {"A willDisappear 1", "C willAppear 1", "bar buttons 2", "|", "A didDisappear 1", "C didAppear 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.tapped));
        Scene s;
        s.push();
        s.showPage(c.from);
        auto* strip = s.pager->pagePickerView();
        pf::CGRect f = strip->convertRectToView(strip->bounds(), nullptr);
        s.driver.tap(pf::CGPointMake(f.origin.x + f.size.width / 3 * (c.tapped + 0.5), CGRectGetMidY(f)));
        EXPECT_EQ(strip->selectedIndex(), c.tapped);
        if (c.from != c.tapped) {
            s.driver.advance(pf::kUIPageTransitionDuration / 2);
            EXPECT_EQ(s.page(c.tapped).view()->frame().origin.x, c.incomingX);
            s.log.push_back("|");
        }
        s.driver.advance(1);
        EXPECT_EQ(s.log, c.calls);
        EXPECT_EQ(s.shownIndex(), c.tapped);
        EXPECT_EQ(s.pager->pageViewController()->viewControllers().front(), s.pages[c.tapped]);
    }
}

constexpr CGFloat kSideways = 12;

// One drag of the shown list: the finger's heights from where it came down (negative: up, so the list's content
// moves up), then its release with a velocity.
struct Drag {
    std::vector<CGFloat> steps;
    CGFloat releaseVelocity = 0;
};

// A list's pan begins once the finger has moved 10 points; a sideways move begins it without moving the list, so
// that the steps that follow count from where the list was. The pager's own swipe is off for these drags: a sideways
// move would turn the page instead.
pf::UIDriver::Drag beginDrag(Scene& s, pf::UIView& list) {
    for (auto& r : s.pager->pageViewController()->view()->gestureRecognizers()) {
        r->setEnabled(false);
    }
    auto drag = s.driver.drag(list);
    drag.to(kSideways, 0);
    return drag;
}

// Drags of the shown list collapse and expand the bar, by strictly more than 5 points, never during the change's
// animation nor during a deceleration.
TEST(KMPagingViewController, DragsCollapseAndExpandTheBar) {
    struct Case {
        const char* name;
        std::vector<Drag> drags;
        bool expanded;
    };
    const std::vector<Case> cases = {
        {"5 up", {{{-5}}}, true},
        {"6 up", {{{-6}}}, false},
        {"5 up by steps of 1", {{{-1, -2, -3, -4, -5}}}, true},
        {"6 up, then further up", {{{-6, -40}}, {{-30}}}, false},
        {"6 up, then 6 down", {{{-6}}, {{6}}}, true},
        {"6 up, then 6 down while the bar collapses", {{{-6, 0, 6}}}, false},
        {"a fling up from 3 up", {{{-3}, -3000}}, true},
        {"6 up, then a fling down from 3 down", {{{-6}}, {{3}, 3000}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.push();
        auto* table = s.page(0).table();
        table->setContentOffset(pf::CGPointMake(0, 300));
        for (const auto& d : c.drags) {
            auto drag = beginDrag(s, *table);
            for (CGFloat y : d.steps) {
                drag.to(kSideways, y);
            }
            drag.release(pf::CGPointMake(0, d.releaseVelocity));
            s.driver.advance(1);
        }
        EXPECT_EQ(s.pager->isExpanded(), c.expanded);
        EXPECT_EQ(s.pager->customizedNavigationBar()->isExpanded(), c.expanded);
    }
}

// Collapsed, the strip sits under the status-bar strip and every page starts at 60 and is 44 points taller; expanded
// again, all goes back. The change is animated over 0.2 s.
TEST(KMPagingViewController, CollapsedBarGivesThePagesItsRoom) {
    for (bool hidesBottomBar : {false, true}) {
        SCOPED_TRACE(hidesBottomBar ? "bottom bar hidden" : "bottom bar kept");
        Scene s({"A", "B", "C"}, hidesBottomBar);
        const CGFloat w = gScreenBounds.size.width, h = gScreenBounds.size.height, b = hidesBottomBar ? 0 : 49;
        for (auto& page : s.pages) {
            EXPECT_EQ(page->bounds(), CGRectMake(0, 104, w, h - 104 - b));
        }
        s.push();
        auto* table = s.page(0).table();
        table->setContentOffset(pf::CGPointMake(0, 300));
        auto drag = beginDrag(s, *table);
        drag.to(kSideways, -6);
        EXPECT_EQ(pf::UIViewAnimation::pendingCount(), 1u);
        s.driver.advance(KMPagingViewController::kBarAnimationDuration + 0.05);
        EXPECT_EQ(pf::UIViewAnimation::pendingCount(), 0u);
        drag.release();
        EXPECT_EQ(s.pager->customizedNavigationBar()->frame(), CGRectMake(0, 0, w, 20));
        EXPECT_EQ(s.pager->pagePickerView()->frame(), CGRectMake(0, 20, w, 40));
        for (auto& page : s.pages) {
            EXPECT_EQ(page->bounds(), CGRectMake(0, 60, w, h - 60 - b));
        }
        EXPECT_EQ(table->frame(), CGRectMake(0, 60, w, h - 60 - b));

        auto down = beginDrag(s, *table);
        down.to(kSideways, 6);
        down.release();
        s.driver.advance(1);
        EXPECT_EQ(s.pager->customizedNavigationBar()->frame(), CGRectMake(0, 0, w, 64));
        EXPECT_EQ(s.pager->pagePickerView()->frame(), CGRectMake(0, 64, w, 40));
        EXPECT_EQ(table->frame(), CGRectMake(0, 104, w, h - 104 - b));
    }
}

// The pages get the screen's appearance calls (the screen forwards them to the page shown) as the navigation
// controller pushes and pops it, and the page changes' own; the system bar hides while the screen shows.
TEST(KMPagingViewController, AppearanceCallsOfPushPopAndSwipes) {
    Scene s;
    auto other = pf::UIViewController::create<ZRViewController>();
    auto step = [&](const std::string& what, const std::function<void()>& act) {
        s.log.push_back("-- " + what);
        act();
        s.driver.advance(1);
        s.log.push_back(std::string("system bar ") + (s.nav->isNavigationBarHidden() ? "hidden" : "shown"));
    };
    step("push", [&] { s.nav->pushViewController(s.pager, true); });
    step("swipe on", [&] { s.driver.swipePage(*s.pager->pageViewController(), kForward, true); });
    step("push over it", [&] { s.nav->pushViewController(other, true); });
    step("pop back", [&] { s.nav->popViewControllerAnimated(true); });
    step("swipe back", [&] { s.driver.swipePage(*s.pager->pageViewController(), kReverse, true); });
    step("pop it", [&] { s.nav->popViewControllerAnimated(true); });
    EXPECT_EQ(s.log, (Lines{"-- push",           "bar buttons 0",     "A willAppear 1",    "A didAppear 1",
                            "system bar hidden", "-- swipe on",       "A willDisappear 1", "A didDisappear 1",
                            "bar buttons 1",     "B willAppear 1",    "B didAppear 1",     "system bar hidden",
                            "-- push over it",   "B willDisappear 1", "B didDisappear 1",  "system bar shown",
                            "-- pop back",       "B willAppear 1",    "B didAppear 1",     "system bar hidden",
                            "-- swipe back",     "B willDisappear 1", "B didDisappear 1",  "bar buttons 0",
                            "A willAppear 1",    "A didAppear 1",     "system bar hidden", "-- pop it",
                            "A willDisappear 1", "A didDisappear 1",  "system bar shown"}));
    // Gone with the screen, the page shown last is no longer visible.
    EXPECT_FALSE(s.page(0).isVisible());
    // Each page shown counted as a page view when it went, beside the screen's own (the root's first showing lasted no
    // time and counts none).
    std::vector<std::string> pageViews;
    for (const auto& [name, seconds] : s.f.pageViews()) {
        pageViews.push_back(name);
    }
    EXPECT_EQ(pageViews, (Lines{"ListPage", "Pager", "ListPage", "ZRViewController", "ListPage", "Pager", "ListPage"}));
}

// A page turned to for the first time, by its title or from the code, has its views when it hears it will appear.
TEST(KMPagingViewController, APageHasItsViewsBeforeItAppears) {
    Scene s;
    s.push();
    s.pager->setSelectedIndex(2, false);
    s.driver.drain();
    auto* strip = s.pager->pagePickerView();
    const pf::CGRect f = strip->convertRectToView(strip->bounds(), nullptr);
    s.driver.tap(pf::CGPointMake(f.origin.x + f.size.width / 3 * 1.5, CGRectGetMidY(f)));
    s.driver.advance(1);
    ASSERT_EQ(s.shownIndex(), 1u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.page(i).withoutTable, 0) << i;
    }
}

// A screen pushed with the flag set keeps the system bar hidden once; the next disappearance shows it again.
TEST(KMPagingViewController, IgnoreNavigationBarStateOnce) {
    Scene s;
    s.push();
    auto covering = pf::UIViewController::create<ZRViewController>();
    s.pager->setIgnoreNavigationBarStateOnce(true);
    s.nav->pushViewController(covering, false);
    s.driver.drain();
    EXPECT_TRUE(s.nav->isNavigationBarHidden());
    EXPECT_FALSE(s.pager->ignoreNavigationBarStateOnce());
    s.nav->popViewControllerAnimated(false);
    s.nav->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
    s.driver.drain();
    EXPECT_FALSE(s.nav->isNavigationBarHidden());
}

// Pages are fixed once the view has loaded; a page given twice, or none, is not added; the strip shows the titles.
TEST(KMPagingViewController, PagesAreFixedOnceTheViewLoads) {
    Scene s;
    s.pager->addPageWithViewController(s.pages[1]);
    s.pager->addPageWithViewController(nullptr);
    s.push();
    auto late = pf::UIViewController::create<ListPage>();
    late->setTitle("D");
    s.pager->addPageWithViewController(late);
    EXPECT_EQ(s.pager->pages(), (std::vector<std::shared_ptr<ZRViewController>>{s.pages[0], s.pages[1], s.pages[2]}));
    ASSERT_EQ(s.pager->pagePickerView()->numberOfSections(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pager->pagePickerView()->titleLabel(i)->text(), s.pages[i]->title());
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.driver.swipePage(*s.pager->pageViewController(), kForward, true));
        EXPECT_NE(s.pager->selectedViewController(), late);
    }
    EXPECT_FALSE(late->isViewLoaded());
}

// A memory warning while the screen is covered drops its views; when it shows again it has one bar, one strip and
// its page's list, as before.
TEST(KMPagingViewController, MemoryWarningThenAppearanceRebuildsOneBarAndOneStrip) {
    Scene s;
    s.push();
    s.showPage(1);
    s.nav->pushViewController(pf::UIViewController::create<ZRViewController>(), false);
    s.driver.drain();
    pf::UIViewController::broadcastMemoryWarning();
    EXPECT_FALSE(s.pager->isViewLoaded());
    s.nav->popViewControllerAnimated(false);
    s.driver.drain();
    EXPECT_EQ(s.count("KMNavigationBar"), 1u);
    EXPECT_EQ(s.count("ZRPagePickerView"), 1u);
    EXPECT_EQ(s.count("ZRTableView"), 1u) << s.driver.describe();
    EXPECT_TRUE(s.driver.findText("B 1"));
    EXPECT_TRUE(s.driver.findText("Videos"));
    EXPECT_EQ(s.pager->pagePickerView()->selectedIndex(), 1u);
    // The rebuilt screen works as before.
    ASSERT_TRUE(s.driver.swipePage(*s.pager->pageViewController(), kForward, true));
    EXPECT_TRUE(s.driver.findText("C 1"));
}

// The screen or its pages going away in the middle of a swipe, a page's list going during a drag, a screen of one
// page or none, and a screen of zero size: nothing crashes and nothing is kept alive.
TEST(KMPagingViewController, GoneMidwayOrOddSizes) {
    // The screen popped and let go in the middle of a swipe, and of a turn asked for by the strip.
    for (bool swipe : {true, false}) {
        SCOPED_TRACE(swipe ? "swipe" : "strip");
        Scene s;
        s.push();
        if (swipe) {
            ASSERT_TRUE(s.pager->pageViewController()->swipe(kForward, true));
        } else {
            s.pager->setSelectedIndex(2, true);
        }
        s.driver.advance(pf::kUIPageTransitionDuration / 2);
        s.nav->popViewControllerAnimated(false);
        s.pager.reset();
        s.pages.clear();
        s.driver.advance(1);
        EXPECT_EQ(s.nav->topViewController(), s.root.get());
    }
    {
        // The shown page drops its views (and its list) in the middle of a drag.
        Scene s;
        s.push();
        auto drag = beginDrag(s, *s.page(0).table());
        drag.to(kSideways, -3);
        s.page(0).releaseUI();
        s.page(0).setView(nullptr);
        drag.to(kSideways, -20);
        drag.release(pf::CGPointMake(0, -2000));
        s.driver.advance(1);
        EXPECT_EQ(s.pager->customizedNavigationBar()->isExpanded(), s.pager->isExpanded());
    }
    {
        Scene s({"Only"});
        s.push();
        EXPECT_EQ(s.pager->pagePickerView(), nullptr);
        EXPECT_FALSE(s.driver.swipePage(*s.pager->pageViewController(), kForward, true));
        s.pager->setSelectedIndex(3, true);
        s.driver.advance(1);
        EXPECT_TRUE(s.driver.findText("Only 1"));
        EXPECT_EQ(s.count("KMNavigationBar"), 1u);
    }
    {
        Scene s(std::vector<std::string>{});
        s.push();
        s.pager->setSelectedIndex(0, false);
        s.driver.advance(1);
        EXPECT_EQ(s.pager->selectedViewController(), nullptr);
    }
    {
        Scene s;
        gScreenBounds = pf::CGRectZero;
        auto pager = pf::UIViewController::create<Pager>();
        auto page = pf::UIViewController::create<ListPage>();
        pager->addPageWithViewController(page);
        s.nav->pushViewController(pager, false);
        s.driver.drain();
        // Both page bottoms lie above the screen's top: each wrapper is 0 high.
        ASSERT_TRUE(page->isViewLoaded());
        EXPECT_LT(page->pageOffsetY() + page->pageHeight(), 0);
        EXPECT_EQ(page->wrapperHeight(), 0u);
        EXPECT_EQ(pager->wrapperHeight(), 0u);
        ZRSetUpGlobals();
    }
    EXPECT_EQ(pf::UIViewController::liveControllerCount(), 0u);
}

// The paging screen of three list pages, bar expanded and then collapsed by a drag of its list.
TEST(KMPagingViewController, GoldenScreens) {
    Scene s({"Friends", "Popular", "Nearby"}, true);
    s.push();
    s.f.expectGoldens("PagingScreenExpanded");

    // Two rows up: the list shows its third row at the top.
    auto drag = s.driver.drag(*s.page(0).table());
    drag.to(0, -88);
    drag.release();
    s.driver.advance(1);
    ASSERT_FALSE(s.pager->isExpanded());
    s.f.expectGoldens("PagingScreenCollapsed");
}

} // namespace
