/*
 * Drives the pull-to-refresh header and the load-more footer through a real table on a clock that
 * the test moves. Drags scroll the table, PagedHost forwards the scroll events to the header, and
 * the header goes from idle (0) through ready to release (1) to refreshing (2). On an accepted
 * release it calls the host back, and the test ends the refresh with firstPageLoaded. The footer
 * reports taps to the same host, which switches it to its loading look. Because time passes in the
 * driver, the animation lengths and the three-second rule between starts can be checked exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/testing/FakeClock.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/testing/Golden.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KMRefreshControl.h"
#include "widgets/tests/ListWidgetsTestKit.h"

namespace {

using pf::CGRectMake;

// A paged list as every list screen hosts the two controls: the header above the rows, the footer below them, the
// scroll events forwarded, the first page reloaded on a pull, the next page asked for on a tap. Pages arrive when
// the test says so.
class PagedHost : public pf::UITableViewDataSource,
                  public pf::UITableViewDelegate,
                  public KMRefreshControlDelegate,
                  public ClickForMoreViewDelegate {
public:
    std::shared_ptr<pf::UITableView> table;
    std::shared_ptr<KMRefreshControl> header;
    std::shared_ptr<KMLoadMoreButton> footer;
    long rows = 5;
    int refreshes = 0;
    int moreRequests = 0;
    // Answer to both respondsTo questions; false makes the host a delegate that declines the
    // callbacks.
    bool answers = true;

    static std::shared_ptr<PagedHost> make(pf::UIView& parent, pf::CGRect frame) {
        auto host = std::make_shared<PagedHost>();
        host->table = pf::UITableView::create(frame, pf::UITableViewStylePlain);
        // Five rows of 44 points and a footer of 60 make 280, less than the table's 460. Content
        // this short would not follow a pull without the forced bounce.
        host->table->setAlwaysBounceVertical(true);
        const pf::CGFloat w = frame.size.width;
        // At y -65 with a height of 65 the header ends where the first row begins, so it is out of
        // sight at offset 0 and fully visible at -65.
        host->header = KMRefreshControl::create(CGRectMake(0, -65, w, 65));
        host->header->setDelegate(host);
        host->table->addSubview(host->header);
        host->footer = KMLoadMoreButton::create(CGRectMake(0, 0, w, 60));
        host->footer->setDelegate(host);
        host->table->setDataSource(host);
        host->table->setDelegate(host);
        host->table->setTableFooterView(host->footer);
        parent.addSubview(host->table);
        return host;
    }

    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return rows; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& path) override {
        auto cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, "row");
        cell->textLabel()->setText("Video " + std::to_string(path.row + 1));
        return cell;
    }
    void scrollViewDidScroll(pf::UIScrollView& scroll) override { header->scrollViewDidScroll(&scroll); }
    void scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scroll, bool) override {
        header->scrollViewDidEndDragging(&scroll);
    }

    bool respondsToRefreshControlDidBeginRefresh() const override { return answers; }
    void refreshControlDidBeginRefresh(KMRefreshControl&) override { ++refreshes; }
    bool respondsToClickForMoreButtonPressed() const override { return answers; }
    // Starts the loading look straight away, which disables the footer until a test calls
    // stopAnimating.
    void clickForMoreButtonPressed() override {
        ++moreRequests;
        footer->startAnimating();
    }

    // The first page came in.
    void firstPageLoaded() {
        header->stopRefreshing(table.get());
        header->updateLastUpdateTime();
    }
};

// A screen with one PagedHost on it. The time zone and the shared player are global to the
// process, so the destructor resets both for the next test. The zone is fixed to UTC because the
// date line is written in the default zone.
struct RefreshScreen : WidgetScreen {
    std::shared_ptr<PagedHost> host;
    RefreshScreen() {
        pf::TimeZone::setDefault("UTC");
        host = PagedHost::make(*window, CGRectMake(0, 20, 320, 460));
        driver.drain();
    }
    ~RefreshScreen() {
        pf::TimeZone::resetDefault();
        ZRPlayerView::resetSharedForTesting();
    }
    KMRefreshControl& header() { return *host->header; }
    pf::UITableView& table() { return *host->table; }
    // A pull of `distance` points in steps of 20 points, released.
    void pull(pf::CGFloat distance) {
        auto drag = driver.drag(table());
        // The loop stops short of the distance, so the last point is sent once: pull(80) visits
        // 20, 40, 60 and 80. The half second after the release counts towards the three-second
        // rule in the tests below.
        for (pf::CGFloat d = 20; d < distance; d += 20) {
            drag.to(0, d);
        }
        drag.to(0, distance);
        drag.release();
        driver.advance(0.5);
    }
};

// Half a turn about the z axis. The tests compare complete transforms with ==, so angle and axis
// must match the header's own.
const pf::CATransform3D kTurned = pf::CATransform3DMakeRotation(float(M_PI), 0, 0, 1);

TEST(KMRefreshControlTest, AHeaderIsBuiltAsTheHostPlacesIt) {
    WidgetScreen s;
    auto header = KMRefreshControl::create(CGRectMake(0, -65, 320, 65));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->backgroundColor(), gColorTint);
    EXPECT_EQ(header->autoresizingMask(), pf::UIViewAutoresizingFlexibleWidth);
    EXPECT_EQ(header->statusLabel()->frame(), CGRectMake(0, 15, 320, 18));
    EXPECT_EQ(header->statusLabel()->font(), gBoldFont14);
    EXPECT_EQ(header->statusLabel()->textColor(), gColorTextLightGray);
    EXPECT_EQ(header->statusLabel()->shadowColor(), pf::UIColor::colorWithWhite(1, 0.5f));
    EXPECT_EQ(header->statusLabel()->shadowOffset(), pf::CGSizeMake(0.25f, 0.5f));
    EXPECT_EQ(header->statusLabel()->textAlignment(), pf::UITextAlignmentCenter);
    EXPECT_EQ(header->dateLabel()->frame(), CGRectMake(0, 41, 320, 14));
    EXPECT_EQ(header->dateLabel()->font(), pf::UIFont::systemFontOfSize(12));
    EXPECT_EQ(header->arrowLayer()->frame(), CGRectMake(25, 0, 30, 55));
    EXPECT_EQ(header->arrowLayer()->contentsGravity(), pf::kCAGravityResizeAspect);
    EXPECT_NE(header->arrowLayer()->contents(), nullptr) << "blueArrow.png";
    EXPECT_EQ(header->arrowLayer()->contentsScale(), gScreenScale);
    // The spinner shares the arrow's horizontal centre, 25 + 30 / 2 = 40, and takes its place
    // during a refresh; 32.5 is half of the header's height.
    EXPECT_EQ(header->activityIndicatorView()->center(), pf::CGPointMake(40, 32.5f));
    EXPECT_EQ(header->activityIndicatorView()->activityIndicatorViewStyle(), pf::UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(header->lastUpdateTime(), 0);

    // No text until the header joins its table.
    EXPECT_EQ(header->statusLabel()->text(), "");
    EXPECT_EQ(header->dateLabel()->text(), "");
    auto table = pf::UITableView::create(CGRectMake(0, 20, 320, 460), pf::UITableViewStylePlain);
    // The status text has to appear during this call, as nothing is drained before it is read.
    table->addSubview(header);
    EXPECT_EQ(header->statusLabel()->text(), "Pull down to refresh");
    EXPECT_EQ(header->dateLabel()->text(), "") << "the date line waits for the first update";

    auto custom = KMRefreshControl::create(CGRectMake(0, 0, 200, 80), "no-such-arrow.png", gColorWhite);
    ASSERT_NE(custom, nullptr) << "a name that loads no picture leaves the arrow empty";
    EXPECT_EQ(custom->arrowLayer()->contents(), nullptr);
    EXPECT_EQ(custom->statusLabel()->textColor(), gColorWhite);
}

TEST(KMRefreshControlTest, PullsReleasesAndDragsBackThroughTheStates) {
    RefreshScreen s;
    // The rows form one continuous drag, so their order matters: 65 is tried on the way down and
    // on the way back, and 64 after it must undo state 1. A release would end the sequence and
    // comes after the loop.
    struct Step {
        pf::CGFloat pull; // the finger's distance from where it came down
        int32_t state;
        const char* text;
        bool turned;
    } steps[] = {
        {40, 0, "Pull down to refresh", false}, {64, 0, "Pull down to refresh", false},
        {65, 1, "Release to refresh", true},    {66, 1, "Release to refresh", true},
        {65, 1, "Release to refresh", true},  // moving back up, but still beyond 64
        {64, 0, "Pull down to refresh", false}, // back to 64: the arrow turns back
        {30, 0, "Pull down to refresh", false}, {70, 1, "Release to refresh", true},
    };
    auto drag = s.driver.drag(s.table());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pull);
        drag.to(0, step.pull);
        // The content follows the finger one to one, which is what lets the distances be read as
        // offsets.
        EXPECT_EQ(s.table().contentOffset().y, -step.pull);
        EXPECT_EQ(s.header().state(), step.state);
        EXPECT_EQ(s.header().statusLabel()->text(), step.text);
        EXPECT_EQ(s.header().arrowLayer()->transform() == kTurned, step.turned);
        EXPECT_FALSE(s.header().arrowLayer()->isHidden());
    }
    // The loop ends with a step from 30 to 70, so a turn has just been started and its animation
    // is still on the layer. The transform itself already had its final value in the loop.
    auto turn = s.header().arrowLayer()->animationForKey("transform");
    ASSERT_NE(turn, nullptr) << "the arrow turns in an animation";
    EXPECT_DOUBLE_EQ(turn->duration(), 0.18);
    EXPECT_EQ(s.host->refreshes, 0) << "nothing starts before the release";

    drag.release();
    EXPECT_EQ(s.header().state(), 2);
    EXPECT_EQ(s.host->refreshes, 1);
    EXPECT_EQ(s.header().statusLabel()->text(), "Refreshing...");
    EXPECT_TRUE(s.header().arrowLayer()->isHidden());
    EXPECT_TRUE(s.header().activityIndicatorView()->isAnimating());
    // An inset of 65 makes -65 the table's resting offset. Without it the table would spring back
    // to 0 and hide the header.
    EXPECT_EQ(s.table().contentInset(), pf::UIEdgeInsetsMake(65, 0, 0, 0));
    s.driver.advance(1);
    EXPECT_EQ(s.table().contentOffset().y, -65) << "the header stays in view while refreshing";

    s.host->firstPageLoaded();
    EXPECT_EQ(s.header().state(), 0);
    EXPECT_EQ(s.header().statusLabel()->text(), "Pull down to refresh");
    EXPECT_FALSE(s.header().activityIndicatorView()->isAnimating());
    EXPECT_FALSE(s.header().arrowLayer()->isHidden());
    EXPECT_EQ(s.header().arrowLayer()->transform(), pf::CATransform3DIdentity);
    s.driver.advance(1);
    EXPECT_EQ(s.table().contentInset(), pf::UIEdgeInsetsZero);
    EXPECT_EQ(s.table().contentOffset().y, 0);

    // A short pull released starts nothing.
    s.pull(40);
    EXPECT_EQ(s.header().state(), 0);
    EXPECT_EQ(s.host->refreshes, 1);
}

TEST(KMRefreshControlTest, AReleaseStartsOnlyAtTheExactOffsetOf65) {
    const struct {
        pf::CGFloat offset;
        bool starts;
    } cases[] = {{-64.5f, false}, {-64.99f, false}, {-65.0f, true}, {-65.5f, true}, {-120, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        // A new screen per case, since an accepted start would make the three-second rule refuse
        // the next one.
        RefreshScreen s;
        // Sets the state by hand, so the release is judged by the offset alone. Short of 65 it
        // leaves state 1 as it is and does not fall back to idle.
        s.header().updateState(1);
        s.table().setContentOffset(pf::CGPointMake(0, c.offset));
        s.header().scrollViewDidEndDragging(&s.table());
        EXPECT_EQ(s.header().state(), c.starts ? 2 : 1);
        EXPECT_EQ(s.host->refreshes, c.starts ? 1 : 0);
    }

    // Idle or refreshing, a release does nothing.
    RefreshScreen s;
    // An offset set by the program doesn't arm the header: even at -100 it stays idle, and the
    // release finds nothing to start.
    s.table().setContentOffset(pf::CGPointMake(0, -100));
    s.header().scrollViewDidEndDragging(&s.table());
    EXPECT_EQ(s.header().state(), 0);
    EXPECT_EQ(s.host->refreshes, 0);
}

TEST(KMRefreshControlTest, AStartIsRefusedWithinThreeSecondsOfThePreviousOne) {
    RefreshScreen s;
    // The clock counts from the 2001 reference date and the header from 1970, hence the added
    // constant.
    const double before = s.driver.loop().clock().now() + pf::kTimeIntervalSince1970;
    s.pull(80);
    ASSERT_EQ(s.host->refreshes, 1);
    const double first = s.header().lastRefreshTime();
    EXPECT_GT(first, before) << "seconds since 1970 at the release";
    // pull waits 0.5 s after letting go, so a time taken any later than the release would miss
    // this limit.
    EXPECT_LT(first, before + 0.1);
    s.host->firstPageLoaded();
    s.driver.advance(1);

    // A second pull 1.5 s after the first start: back to idle, no inset, nobody told.
    s.pull(80);
    EXPECT_EQ(s.header().state(), 0);
    EXPECT_EQ(s.header().statusLabel()->text(), "Pull down to refresh");
    EXPECT_EQ(s.host->refreshes, 1);
    EXPECT_EQ(s.table().contentInset(), pf::UIEdgeInsetsZero);
    // A refused start leaves the time alone. The next pull comes about 3.5 s after the first start
    // but only 2 s after the refused one, so it would fail if refusals counted.
    EXPECT_EQ(s.header().lastRefreshTime(), first);

    s.driver.advance(1.5);
    s.pull(80);
    EXPECT_EQ(s.header().state(), 2) << "3 s and more after the previous start";
    EXPECT_EQ(s.host->refreshes, 2);
    s.host->firstPageLoaded();
    s.driver.advance(1);

    // A start by the program counts as well, and is refused the same way.
    s.driver.advance(5);
    s.header().beginRefreshing(&s.table());
    // Covers the 0.25 s scroll after which the refresh really starts; the pull below then comes
    // about 1.25 s after that start.
    s.driver.advance(0.5);
    ASSERT_EQ(s.header().state(), 2);
    EXPECT_EQ(s.host->refreshes, 2) << "a program's start tells nobody";
    s.host->firstPageLoaded();
    s.driver.advance(1);
    s.pull(80);
    EXPECT_EQ(s.header().state(), 0);
    EXPECT_EQ(s.host->refreshes, 2);
}

TEST(KMRefreshControlTest, AWallClockSetBackDoesNotBlockRefreshing) {
    RefreshScreen s;
    s.pull(80);
    ASSERT_EQ(s.host->refreshes, 1);
    s.host->firstPageLoaded();
    s.driver.advance(1);
    // The time since the previous start is now about 1.5 - 3600 seconds. A bare test for less than
    // 3 would refuse refreshes for an hour, so a negative difference must not count as recent.
    s.driver.loop().clock().stepWallClock(-3600);
    s.pull(80);
    EXPECT_EQ(s.header().state(), 2) << "the previous start lies in the future now";
    EXPECT_EQ(s.host->refreshes, 2);
    s.host->firstPageLoaded();
    s.driver.advance(1);
    s.pull(80);
    EXPECT_EQ(s.header().state(), 0) << "the rule holds again after the new start";
    EXPECT_EQ(s.host->refreshes, 2);
}

TEST(KMRefreshControlTest, AStartStopsTheInlinePlayer) {
    RefreshScreen s;
    auto player = ZRPlayerView::sharedPlayer();
    // This view is not part of the table, so the start has to reach the player through the shared
    // instance and not through the rows.
    auto cellView = pf::UIView::create(CGRectMake(0, 0, 320, 200));
    cellView->addSubview(player);
    ASSERT_NE(player->superview(), nullptr);
    s.pull(80);
    EXPECT_EQ(player->superview(), nullptr) << "stopped, it leaves the list";
}

TEST(KMRefreshControlTest, BeginRefreshingScrollsTheHeaderInThenStarts) {
    RefreshScreen s;
    s.header().beginRefreshing(&s.table());
    EXPECT_EQ(s.header().state(), 1);
    // Unlike updateState(1), which sets the release text and turns the arrow, this start changes
    // the state number alone until the scroll is done.
    EXPECT_EQ(s.header().statusLabel()->text(), "Pull down to refresh") << "texts stay as they are";
    EXPECT_EQ(s.header().arrowLayer()->transform(), pf::CATransform3DIdentity);
    s.driver.advance(0.2);
    EXPECT_EQ(s.header().state(), 1) << "the animation runs 0.25 s";
    s.driver.advance(0.1);
    EXPECT_EQ(s.header().state(), 2);
    EXPECT_EQ(s.table().contentOffset().y, -65);
    EXPECT_EQ(s.table().contentInset().top, 65);
    EXPECT_EQ(s.host->refreshes, 0);

    s.header().beginRefreshing(&s.table());
    EXPECT_EQ(s.header().state(), 2) << "only from idle";

    // Stopping, then starting again while the inset animation runs: the start keeps its offset.
    s.driver.advance(5);
    s.header().stopRefreshing(&s.table());
    EXPECT_EQ(s.header().state(), 0);
    s.driver.advance(0.1);
    s.header().beginRefreshing(&s.table());
    s.driver.advance(2);
    EXPECT_EQ(s.header().state(), 2);
    EXPECT_EQ(s.table().contentOffset().y, -65);
    EXPECT_EQ(s.table().contentInset().top, 65);

    // Stopping in the idle state does nothing.
    s.host->firstPageLoaded();
    s.driver.advance(1);
    // An offset other than 0 makes a wrongly executed stop visible, because a real one scrolls
    // back to 0.
    s.table().setContentOffset(pf::CGPointMake(0, 30));
    s.header().stopRefreshing(&s.table());
    s.driver.advance(1);
    EXPECT_EQ(s.table().contentOffset().y, 30);
}

TEST(KMRefreshControlTest, StopRefreshingScrollsHomeAnimatedOnlyAfterAWholeInsetAnimation) {
    RefreshScreen s;
    s.pull(80);
    ASSERT_EQ(s.header().state(), 2);
    s.header().stopRefreshing(&s.table());
    EXPECT_EQ(s.header().state(), 0) << "at once";
    // The inset has its final value at once while its animation still runs; the scroll home waits
    // for that animation's end.
    EXPECT_EQ(s.table().contentInset(), pf::UIEdgeInsetsZero);
    s.driver.advance(0.2);
    EXPECT_FALSE(s.table().isScrollAnimating()) << "the inset animation runs 0.25 s";
    s.driver.advance(0.1);
    EXPECT_TRUE(s.table().isScrollAnimating()) << "then the content scrolls home, animated";
    s.driver.advance(1);
    EXPECT_EQ(s.table().contentOffset().y, 0);

    // An inset animation cut short: the content goes home at once.
    s.driver.advance(5);
    s.pull(80);
    ASSERT_EQ(s.header().state(), 2);
    s.header().stopRefreshing(&s.table());
    // Removing the animations ends the inset animation unfinished, and the drain delivers that
    // ending. In this case the header sets the offset directly and starts no second animation.
    s.table().layer()->removeAllAnimations();
    s.driver.drain();
    EXPECT_FALSE(s.table().isScrollAnimating());
    EXPECT_EQ(s.table().contentOffset().y, 0);
}

TEST(KMRefreshControlTest, TheDateLineMovesOnlyBySecondsOrMore) {
    RefreshScreen s;
    const double t = 1388534400; // 2014-01-01 00:00:00 UTC
    s.header().setLastUpdateTime(5);
    EXPECT_EQ(s.header().dateLabel()->text(), "Last updated: 1970-01-01 00:00:05") << "the first call shows a date";
    s.header().setLastUpdateTime(t);
    EXPECT_EQ(s.header().dateLabel()->text(), "Last updated: 2014-01-01 00:00:00");
    // Each time is measured against the last one accepted, so the order matters. After t + 1.0 is
    // taken, t + 1.9 is just 0.9 s later and is dropped, while t + 2.0 is a full second later and
    // is shown. An earlier time such as t - 60 is dropped as well.
    const struct {
        double time;
        const char* shown;
    } cases[] = {
        {t + 0.5, "Last updated: 2014-01-01 00:00:00"},
        {t - 60, "Last updated: 2014-01-01 00:00:00"},
        {t + 1.0, "Last updated: 2014-01-01 00:00:01"},
        {t + 1.9, "Last updated: 2014-01-01 00:00:01"},
        {t + 2.0, "Last updated: 2014-01-01 00:00:02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time - t);
        s.header().setLastUpdateTime(c.time);
        EXPECT_EQ(s.header().dateLabel()->text(), c.shown);
    }
    EXPECT_EQ(s.header().lastUpdateTime(), t + 2.0);

    pf::TimeZone::setDefault("Asia/Tokyo");
    // The new zone shows when the next time is accepted: t + 3600 is 01:00 UTC, which is 10:00 in
    // Tokyo.
    s.header().setLastUpdateTime(t + 3600);
    EXPECT_EQ(s.header().dateLabel()->text(), "Last updated: 2014-01-01 10:00:00") << "the device's time zone";

    // Puts the clock at 02:00:00.25 UTC, 11:00 in Tokyo. The text drops the quarter second, but
    // the stored time keeps it, as the last check shows.
    s.driver.loop().clock().set(t - pf::kTimeIntervalSince1970 + 7200.25);
    s.header().updateLastUpdateTime();
    EXPECT_EQ(s.header().dateLabel()->text(), "Last updated: 2014-01-01 11:00:00");
    EXPECT_DOUBLE_EQ(s.header().lastUpdateTime(), s.driver.loop().clock().now() + pf::kTimeIntervalSince1970);
}

TEST(KMRefreshControlTest, StatesOutOfRangeChangeNothing) {
    RefreshScreen s;
    // Starting from state 1 makes a stray change visible, because its text and arrow differ from
    // the idle ones.
    s.header().updateState(1);
    for (int32_t state : {3, -1, 100}) {
        SCOPED_TRACE(state);
        s.header().updateState(state);
        EXPECT_EQ(s.header().state(), 1);
        EXPECT_EQ(s.header().statusLabel()->text(), "Release to refresh");
        EXPECT_EQ(s.header().arrowLayer()->transform(), kTurned);
        EXPECT_FALSE(s.header().activityIndicatorView()->isAnimating());
    }
}

TEST(KMRefreshControlTest, TheFooterHasTwoLooksAndATapWhileLoadingReachesNobody) {
    RefreshScreen s;
    KMLoadMoreButton& footer = *s.host->footer;
    EXPECT_EQ(footer.backgroundColor(), gColorTint);
    EXPECT_EQ(footer.titleColorForState(pf::UIControlStateNormal), gColorTextLightGray);
    EXPECT_EQ(footer.titleColorForState(pf::UIControlStateHighlighted), gColorWhite);
    EXPECT_EQ(footer.activityIndicatorView()->center(), pf::CGPointMake(100, 30));
    EXPECT_EQ(footer.currentTitle(), "Load more");
    EXPECT_TRUE(footer.isEnabled());

    s.driver.tap(footer);
    EXPECT_EQ(s.host->moreRequests, 1);
    EXPECT_EQ(footer.currentTitle(), "Loading...");
    EXPECT_FALSE(footer.isEnabled());
    EXPECT_TRUE(footer.activityIndicatorView()->isAnimating());
    // A tap by position: the table starts at 20, five rows take 5 * 44 = 220, and 30 is the middle
    // of the footer, so the point is (160, 270). Changing the host's row count or the footer's
    // height moves it.
    s.driver.tap(pf::CGPointMake(160, 20 + 5 * 44 + 30));
    EXPECT_EQ(s.host->moreRequests, 1) << "a disabled footer takes no tap";

    footer.stopAnimating();
    EXPECT_EQ(footer.currentTitle(), "Load more");
    EXPECT_TRUE(footer.isEnabled());
    EXPECT_FALSE(footer.activityIndicatorView()->isAnimating());
    s.driver.tap(footer);
    EXPECT_EQ(s.host->moreRequests, 2);
}

TEST(KMRefreshControlTest, DelegatesThatDoNotAnswerOrHaveGoneAreNotCalled) {
    RefreshScreen s;
    s.host->answers = false;
    s.pull(80);
    EXPECT_EQ(s.header().state(), 2) << "the refresh starts all the same";
    EXPECT_EQ(s.host->refreshes, 0);
    s.driver.tap(*s.host->footer);
    EXPECT_EQ(s.host->moreRequests, 0);

    // Without any delegate.
    s.host->firstPageLoaded();
    s.driver.advance(5);
    s.header().setDelegate(nullptr);
    s.host->footer->setDelegate(nullptr);
    s.pull(80);
    EXPECT_EQ(s.header().state(), 2);
    // Calls the handler directly, so this check doesn't depend on where the refreshing table has
    // moved the footer.
    s.host->footer->buttonPressed();
    EXPECT_EQ(s.host->moreRequests, 0);
}

TEST(KMRefreshControlTest, ATableRemovedFromItsWindowOrAHeaderFreedMidAnimationIsHarmless) {
    RefreshScreen s;
    auto drag = s.driver.drag(s.table());
    drag.to(0, 70);
    ASSERT_EQ(s.header().state(), 1);
    // The finger is still down and the header ready when the table leaves the window. The release
    // may then start a refresh or be lost with the drag, so the test accepts either outcome but
    // not a header stuck in state 1.
    s.table().removeFromSuperview();
    drag.to(0, 90);
    drag.release();
    s.driver.advance(1);
    EXPECT_NE(s.header().state(), 1) << "released, whether or not the release reached the table";

    // A header that goes away while its scroll animations run.
    RefreshScreen t;
    // The scroll takes 0.25 s, and the header loses both its superview and the host's reference at
    // the very start. Advancing a second goes past the moment when the animation's ending falls
    // due.
    t.header().beginRefreshing(&t.table());
    t.host->header->removeFromSuperview();
    t.host->header.reset();
    t.driver.advance(1);
    t.host->table.reset();
    t.driver.advance(1);
}

TEST(KMRefreshControlTest, ScreensOfAListPulledToEachState) {
    RefreshScreen s;
    // 410227200 seconds after 2001 is 2014-01-01 00:00 UTC, so the clock stands at 01:00 and the
    // date line at 00:00. Fixed times keep the goldens the same from run to run.
    s.driver.loop().clock().set(410227200.0 + 3600);
    s.host->header->setLastUpdateTime(1388534400);
    auto drag = s.driver.drag(s.table());
    drag.to(0, 50);
    // Half a second outlasts the arrow's 0.18 s turn, so the pictures show it at rest; 50 stays
    // below the threshold and 80 lies beyond it.
    s.driver.advance(0.5);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "refresh-pull", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "refresh-pull@2", pf::Renderer::render(2));
    s.driver.screenshot("pull", 2);
    drag.to(0, 80);
    s.driver.advance(0.5);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "refresh-release", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "refresh-release@2", pf::Renderer::render(2));
    s.driver.screenshot("release", 2);
    drag.release();
    // Sets the footer loading too, so the last picture holds the busy look of both controls.
    s.driver.tap(*s.host->footer);
    s.driver.advance(1);
    KM_EXPECT_TEXT_GOLDEN(widgetGoldens(), "refresh-refreshing", s.driver.describe());
    KM_EXPECT_GOLDEN(widgetGoldens(), "refresh-refreshing@2", pf::Renderer::render(2));
    s.driver.screenshot("refreshing", 2);
}

} // namespace
