/*
 * Shows the same records either as a list, one user per row, or as a grid, kGridColumns users per
 * row, and switches between them in place. Both forms are kept ready, and mDataSource is a copy of
 * the one for the selected style; the table callbacks read it and branch on the style, so the two
 * must change together. The screen is also a delegate of the first video of each list record,
 * attached when records arrive and detached when they are replaced or released.
 */
#include "feed/lists/activity/KMStyledActivitiesViewController.h"

#include <algorithm>
#include <cmath>

#include "app/shell/UIViewController+ZR.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "feed/lists/activity/ZRActivityCell.h"
#include "feed/lists/activity/ZRUserActivityGridCell.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/foundation/Array.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"
#include "widgets/controls/ZRTableView.h"

KMStyledActivitiesViewController::KMStyledActivitiesViewController() = default;

KMStyledActivitiesViewController::~KMStyledActivitiesViewController() {
    // Detaches from the videos even if nobody released the screen before; a second run finds an
    // empty list and detaches nothing. Called from a destructor, this reaches this class's
    // version, not a subclass's.
    releaseOthers();
}

bool KMStyledActivitiesViewController::init() {
    if (!KMWaterfallViewController::init()) {
        return false;
    }
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mListDataSource.clear();
    mGridDataSource.clear();
    return true;
}

// Null for a record that isn't a user and for a user without videos.
std::shared_ptr<ZRMovie> KMStyledActivitiesViewController::firstMovieOf(const pf::Id& record) {
    auto user = std::dynamic_pointer_cast<ZRUser>(record);
    if (!user || user->aryVideos().empty()) {
        return nullptr;
    }
    return user->aryVideos().front();
}

// A null group gives an empty vector, which is what a grid cell receives for a row out of range.
std::vector<std::shared_ptr<ZRUser>> KMStyledActivitiesViewController::usersOfGroup(const pf::Id& group) {
    std::vector<std::shared_ptr<ZRUser>> users;
    if (auto array = std::dynamic_pointer_cast<pf::Array>(group)) {
        for (const auto& record : array->allObjects()) {
            if (auto user = std::dynamic_pointer_cast<ZRUser>(record)) {
                users.push_back(user);
            }
        }
    }
    return users;
}

std::vector<pf::Id> KMStyledActivitiesViewController::groupsOfThree(const std::vector<pf::Id>& records) {
    std::vector<pf::Id> groups;
    std::vector<pf::Id> group;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i]) {
            group.push_back(records[i]);
        }
        // A full group is closed at once, a partial one at the last record: with three columns,
        // seven records give groups of 3, 3 and 1. The test stands outside the null check, so a
        // null last record still closes the group before it.
        if (group.size() == kGridColumns || (i + 1 == records.size() && !group.empty())) {
            groups.push_back(pf::Array::create(group));
            group.clear();
        }
    }
    return groups;
}

void KMStyledActivitiesViewController::observeFirstMovies(const std::vector<pf::Id>& records, bool observe) {
    auto self = std::dynamic_pointer_cast<KMStyledActivitiesViewController>(selfRef());
    for (const auto& record : records) {
        auto movie = firstMovieOf(record);
        if (!movie) {
            continue;
        }
        if (observe && self) {
            movie->attachDelegate(std::static_pointer_cast<ZRRecordDelegate>(self));
        } else if (!observe) {
            // Without a live self (going away) the expired entry is dropped.
            movie->detachDelegate(self ? std::static_pointer_cast<ZRRecordDelegate>(self) : nullptr);
        }
    }
}

void KMStyledActivitiesViewController::updateDataSource(const std::vector<pf::Id>& records) {
    // The old records are detached first, while mListDataSource still names them. In the other
    // order, a video in both sets would lose its new attachment.
    observeFirstMovies(mListDataSource, false);
    observeFirstMovies(records, true);
    mListDataSource = records;
    mGridDataSource = groupsOfThree(records);
    mDataSource = mSelectedStyle == kGridStyle ? mGridDataSource : mListDataSource;
}

void KMStyledActivitiesViewController::setSelectedStyle(long style) {
    if (style == mSelectedStyle) {
        return;
    }
    mSelectedStyle = style;
    // Taken before the switch, because the row position below is a share of the old source's
    // length.
    const std::size_t oldCount = mDataSource.size();
    mDataSource = mSelectedStyle == kGridStyle ? mGridDataSource : mListDataSource;
    if (!mTableView) {
        return;
    }
    std::optional<pf::NSIndexPath> first;
    // Read before the reload, while the table still shows the old rows; the smallest index path is
    // the topmost row.
    if (auto visible = mTableView->indexPathsForVisibleRows(); !visible.empty()) {
        first = *std::min_element(visible.begin(), visible.end());
    }
    // With 30 users in three columns, list row 15 gives 15 / 30 = 0.5, and the grid's 10 rows then
    // lead to row 5. An empty old source gives 0 instead of a division by zero.
    const double fraction = first && oldCount ? static_cast<double>(first->row) / static_cast<double>(oldCount) : 0;
    mTableView->reloadData();
    auto fade = pf::CATransition::animation();
    fade->setType(pf::kCATransitionFade);
    fade->setDuration(kStyleFadeDuration);
    mTableView->layer()->addAnimation(fade, std::string());
    if (!first || mDataSource.empty()) {
        return;
    }
    // The first visible row may lie in another section than these rows (a subclass's rows above them): the row
    // chosen never goes past the rows of that section.
    const long rows = mTableView->numberOfRowsInSection(first->section);
    if (rows <= 0) {
        return;
    }
    // If the section has only 2 rows, a computed row 5 is cut to row 1, the last valid one.
    const long row =
        std::min(static_cast<long>(std::floor(fraction * static_cast<double>(mDataSource.size()))), rows - 1);
    mTableView->scrollToRowAtIndexPath(pf::NSIndexPath{first->section, row}, pf::UITableViewScrollPositionTop, false);
}

void KMStyledActivitiesViewController::releaseOthers() {
    KMWaterfallViewController::releaseOthers();
    // Must come before the clearing, since this list is the only record here of which videos were
    // attached.
    observeFirstMovies(mListDataSource, false);
    mListDataSource.clear();
    mGridDataSource.clear();
}

std::shared_ptr<pf::UITableViewCell>
KMStyledActivitiesViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                 const pf::NSIndexPath& indexPath) {
    // A row outside the source gives a null record; the cell is still made, but without users or
    // video.
    const pf::Id record = indexPath.row >= 0 && static_cast<std::size_t>(indexPath.row) < mDataSource.size()
                              ? mDataSource[indexPath.row]
                              : nullptr;
    auto host = std::dynamic_pointer_cast<ZRViewController>(selfRef());
    if (mSelectedStyle == kGridStyle) {
        auto cell = std::dynamic_pointer_cast<ZRUserActivityGridCell>(
            table.dequeueReusableCellWithIdentifier(kGridCellIdentifier));
        if (!cell) {
            cell = ZRUserActivityGridCell::create(kGridCellIdentifier, host);
        }
        if (cell) {
            // Set on new and reused cells alike, so a reused one doesn't keep its earlier users.
            cell->setUsers(usersOfGroup(record));
        }
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ZRActivityCell>(table.dequeueReusableCellWithIdentifier(kListCellIdentifier));
    if (!cell) {
        cell = ZRActivityCell::create(kListCellIdentifier, host);
        // Applied only when a cell is made, so the flag has to be set before the first cells are;
        // reused cells keep what they got.
        if (cell && mHidesFollowButton) {
            cell->setHidesFollowing();
        }
    }
    if (cell) {
        cell->setUser(std::dynamic_pointer_cast<ZRUser>(record));
        // A reused cell lets go of its earlier video when the record has none.
        cell->setMovie(firstMovieOf(record));
    }
    return cell;
}

std::optional<pf::CGFloat>
KMStyledActivitiesViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    if (mSelectedStyle == kGridStyle) {
        return kGridRowHeight;
    }
    // List rows take their height from the user record; a row out of range, or a record that isn't
    // a user, takes no space.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mDataSource.size()) {
        return 0;
    }
    auto user = std::dynamic_pointer_cast<ZRUser>(mDataSource[indexPath.row]);
    return user ? static_cast<pf::CGFloat>(user->height()) : 0;
}

void KMStyledActivitiesViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    KMWaterfallViewController::scrollViewDidScroll(scrollView);
    // Scrolling reaches the shared player in the list style only.
    if (mSelectedStyle == kListStyle) {
        ZRPlayerView::testRectInScrollView(&scrollView);
    }
}

void KMStyledActivitiesViewController::recordDidChangeHeight(const std::shared_ptr<ZRRecord>&) {
    // A full reload makes the table ask for the row heights again, whichever record changed.
    // Without a table there is nothing to update.
    if (mTableView) {
        mTableView->reloadData();
    }
}
