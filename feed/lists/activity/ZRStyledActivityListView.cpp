/*
 * Keeps the same records in two forms, one per row and in groups for the grid, and makes one of
 * them the data source that the inherited row methods read. Switching the style swaps the source,
 * reloads the table with a fade and scrolls to about the same relative place. Cells and heights
 * are chosen by the selected style, so the style and the source must change together.
 */
#include "feed/lists/activity/ZRStyledActivityListView.h"

#include <algorithm>
#include <limits>

#include "app/globals/ZRGlobals.h"
#include "feed/lists/activity/KMStyledActivitiesViewController.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "widgets/controls/ZRTableView.h"

bool ZRStyledActivityListView::initWithFrame(pf::CGRect frame,
                                             const std::shared_ptr<ZRViewController>& viewController) {
    if (!ZRActivityListView::initWithFrame(frame, viewController)) {
        return false;
    }
    // Replaces the background that the base class has just set, so it has to follow the base call.
    setBackgroundColor(gColorLightGray);
    setAutoresizesSubviews(false);
    setAutoresizingMask(pf::UIViewAutoresizingNone);
    mListDataSource.clear();
    mGridDataSource.clear();
    mSelectedStyleIndex = kListStyle;
    return true;
}

void ZRStyledActivityListView::updateDataSource(const std::vector<pf::Id>& records) {
    mListDataSource = records;
    mGridDataSource = KMStyledActivitiesViewController::groupsOfThree(records);
    // Both forms are rebuilt whatever the style, so a later switch needs no new records. The table
    // is not reloaded here; that is left to the caller.
    mDataSource = mSelectedStyleIndex == kGridStyle ? mGridDataSource : mListDataSource;
}

void ZRStyledActivityListView::setSelectedStyleIndex(std::uint32_t index) {
    if (index == mSelectedStyleIndex) {
        return;
    }
    mSelectedStyleIndex = index;
    // Taken before the swap, because the rows still on screen belong to the old source.
    const std::size_t oldCount = mDataSource.size();
    mDataSource = mSelectedStyleIndex == kGridStyle ? mGridDataSource : mListDataSource;
    if (!mTableView) {
        return;
    }
    float fraction = -1;
    if (auto visible = mTableView->indexPathsForVisibleRows(); !visible.empty() && oldCount > 0) {
        // The topmost visible row as a share of the old count: row 15 of 30 gives 0.5, which
        // becomes row 5 among 10 grid rows.
        fraction =
            static_cast<float>(std::min_element(visible.begin(), visible.end())->row) / static_cast<float>(oldCount);
    }
    auto fade = pf::CATransition::animation();
    fade->setType(pf::kCATransitionFade);
    fade->setDuration(kStyleFadeDuration);
    mTableView->layer()->addAnimation(fade, std::string());
    // Has to come before the scroll, so that the target row exists in the new style.
    mTableView->reloadData();
    if (mDataSource.empty()) {
        return;
    }
    // The conversion saturates: no visible row (-1) gives row 0.
    const float place = fraction * static_cast<float>(mDataSource.size());
    long row = place <= 0 ? 0 : static_cast<long>(place);
    // If the records shrank without a reload, the table may still show rows past the new count and
    // the share exceeds 1; the last row is used then.
    row = std::min(row, static_cast<long>(mDataSource.size()) - 1);
    mTableView->scrollToRowAtIndexPath(pf::NSIndexPath{0, row}, pf::UITableViewScrollPositionTop, false);
}

void ZRStyledActivityListView::recordDidUpdate(const std::shared_ptr<ZRRecord>&) {
    // Whichever record changed, the whole table is reloaded, as no row is looked up for it.
    if (mTableView) {
        mTableView->reloadData();
    }
}

std::shared_ptr<ZRUserActivityGridCell> ZRStyledActivityListView::makeGridCell(const std::string& identifier) {
    return ZRUserActivityGridCell::create(identifier, mViewController.lock());
}

std::shared_ptr<pf::UITableViewCell>
ZRStyledActivityListView::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    const pf::Id record = rowAt(indexPath.row);
    // Any index other than the grid style is treated as the list, the same test that picks the
    // data source.
    if (mSelectedStyleIndex != kGridStyle) {
        return activityCell(table, kListCellIdentifier, record);
    }
    auto cell =
        std::dynamic_pointer_cast<ZRUserActivityGridCell>(table.dequeueReusableCellWithIdentifier(kGridCellIdentifier));
    if (!cell) {
        cell = makeGridCell(kGridCellIdentifier);
    }
    if (cell) {
        cell->setUsers(KMStyledActivitiesViewController::usersOfGroup(record));
    }
    return cell;
}

std::optional<pf::CGFloat>
ZRStyledActivityListView::tableViewHeightForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    if (mSelectedStyleIndex == kGridStyle) {
        // Grid rows share one fixed height, however many tiles they fill; only list rows are
        // measured from their record.
        return kGridRowHeight;
    }
    return ZRActivityListView::tableViewHeightForRowAtIndexPath(table, indexPath);
}
