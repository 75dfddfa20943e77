/*
 * Feeds one table with a user's videos, either one movie per row or arrays of up to three.
 * updateDataSource() keeps both arrangements and copies the one in use into mDataSource, so the
 * cell and height callbacks index a single array and branch on mSelectedStyleIndex. The index and
 * mDataSource must therefore change together, before the table reloads. Record updates and the
 * reload notification lead to a plain reload that leaves the arrays as they are.
 */
#include "social/usercenter/ZRUserCenterView.h"

#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRActivityListView.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr std::size_t kGridColumns = 3;

// A null row, or one that is no array, gives an empty result, and elements that are not movies are
// left out.
std::vector<std::shared_ptr<ZRMovie>> moviesOfRow(const pf::Id& row) {
    std::vector<std::shared_ptr<ZRMovie>> movies;
    if (auto array = std::dynamic_pointer_cast<pf::Array>(row)) {
        for (std::size_t i = 0; i < array->count(); ++i) {
            if (auto movie = std::dynamic_pointer_cast<ZRMovie>(array->objectAtIndex(i))) {
                movies.push_back(std::move(movie));
            }
        }
    }
    return movies;
}

} // namespace

// A row is closed when it holds three records or when the last record has gone in, so seven
// records give rows of 3, 3 and 1, and the short last row is not lost.
std::vector<pf::Id> ZRUserCenterView::rowsOfThree(const std::vector<pf::Id>& records) {
    std::vector<pf::Id> rows;
    std::vector<pf::Id> row;
    for (std::size_t i = 0; i < records.size(); ++i) {
        row.push_back(records[i]);
        if (row.size() == kGridColumns || i + 1 == records.size()) {
            rows.push_back(pf::Array::create(row));
            row.clear();
        }
    }
    return rows;
}

ZRUserCenterView::ZRUserCenterView() = default;

ZRUserCenterView::~ZRUserCenterView() {
    // The address equals the registered one because both are taken from a ZRUserCenterView
    // pointer; with several bases, a pointer to another base could differ.
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    if (mUser) {
        // A shared pointer to the view can no longer be obtained in its destructor, so null is
        // passed instead of the view.
        mUser->detachDelegate(nullptr);
    }
}

// The view must already be owned by a shared pointer, as create() arranges, because a reference to
// it goes to the user and to the notification centre. A null user is accepted: nothing is attached
// then.
bool ZRUserCenterView::initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                                     const std::shared_ptr<ZRViewController>& viewController,
                                     const std::shared_ptr<ZRUser>& user) {
    if (!KMWaterfallView::initWithFrame(frame, viewController)) {
        return false;
    }
    setAutoresizingMask(pf::UIViewAutoresizingNone);
    mThemeHeight = themeHeight;
    mUser = user;
    auto self = std::static_pointer_cast<ZRUserCenterView>(me());
    if (mUser) {
        mUser->attachDelegate(self);
    }
    mListDataSource.clear();
    mGridDataSource.clear();
    // The closure holds the view weakly, so the registration does not keep it alive.
    std::weak_ptr<ZRUserCenterView> weak = self;
    std::weak_ptr<const void> observer = self;
    pf::NotificationCenter::defaultCenter().addObserver(observer, kTableViewReloadDataNotification, nullptr,
                                                        [weak](const pf::Notification&) {
                                                            if (auto view = weak.lock()) {
                                                                view->tableviewReloadData();
                                                            }
                                                        });
    return true;
}

void ZRUserCenterView::tableviewReloadData() {
    if (mTableView) {
        mTableView->reloadData();
    }
}

void ZRUserCenterView::configTableView(ZRTableView& tableView) {
    KMWaterfallView::configTableView(tableView);
    tableView.setDelaysContentTouches(false);
}

// Both arrangements are built on each update, so a style switch needs no new records. The table is
// not reloaded here.
void ZRUserCenterView::updateDataSource(const std::vector<pf::Id>& records) {
    mListDataSource = records;
    mGridDataSource = rowsOfThree(records);
    mDataSource = mSelectedStyleIndex == kGridStyle ? mGridDataSource : mListDataSource;
}

void ZRUserCenterView::setSelectedStyleIndex(std::uint32_t index) {
    if (index == mSelectedStyleIndex) {
        return;
    }
    mSelectedStyleIndex = index;
    // If the index changed without the data, the list cells would receive arrays, which fail the
    // cast to a movie, and the grid would find no arrays to unpack. Without a table the choice is
    // still kept for later.
    mDataSource = mSelectedStyleIndex == kGridStyle ? mGridDataSource : mListDataSource;
    if (!mTableView) {
        return;
    }
    mTableView->reloadData();
    auto fade = pf::CATransition::animation();
    fade->setType(pf::kCATransitionFade);
    fade->setDuration(kStyleFadeDuration);
    mTableView->layer()->addAnimation(fade, std::string());
}

std::shared_ptr<pf::UITableViewCell>
ZRUserCenterView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // The row stays null when the index is out of range; the cell is still made, with no movie or
    // an empty set of tiles.
    pf::Id row;
    if (indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()) {
        row = mDataSource[static_cast<std::size_t>(indexPath.row)];
    }
    if (mSelectedStyleIndex == kGridStyle) {
        auto cell = std::dynamic_pointer_cast<ZRUserActivityGridCell>(
            table.dequeueReusableCellWithIdentifier(kGridCellIdentifier));
        // The cast gives null both when there is nothing to reuse and when the reused cell is of
        // another class.
        if (!cell) {
            cell = ZRUserActivityGridCell::create(kGridCellIdentifier, mViewController.lock());
        }
        if (cell) {
            cell->setMovies(moviesOfRow(row));
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZRActivityCell>(table.dequeueReusableCellWithIdentifier(kListCellIdentifier));
    if (!cell) {
        cell = ZRActivityCell::create(kListCellIdentifier, mViewController.lock());
    }
    // User and movie are set on reused cells too, which would otherwise go on showing their
    // previous row.
    if (cell) {
        cell->setUser(mUser);
        cell->setMovie(std::dynamic_pointer_cast<ZRMovie>(row));
    }
    return cell;
}

std::optional<pf::CGFloat> ZRUserCenterView::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                              const pf::NSIndexPath& indexPath) {
    if (mSelectedStyleIndex == kGridStyle) {
        return kGridRowHeight;
    }
    // In the list style a row out of range, or one that holds no movie, gets height 0; otherwise
    // each movie supplies its own height.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mDataSource.size()) {
        return 0;
    }
    auto movie = std::dynamic_pointer_cast<ZRMovie>(mDataSource[static_cast<std::size_t>(indexPath.row)]);
    return movie ? movie->height() : 0;
}

void ZRUserCenterView::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {
    if (mTableView) {
        mTableView->reloadData();
    }
}

void ZRUserCenterView::didScrollList(pf::UIScrollView& scrollView) {
    if (mSelectedStyleIndex == kListStyle) {
        ZRPlayerView::testRectInScrollView(&scrollView);
    }
}
