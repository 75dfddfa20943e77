/*
 * Runs a paged list as a whole screen, with the same exchange between model, table, refresh header
 * and load-more button as KMWaterfallView. What it adds is the life of a screen: loadView builds
 * the parts, releaseUI drops them, and a later loadView builds them anew. The model and its rows
 * stay bound in between, and mContentOffset and mSelectedIndexPath carry the scroll position and
 * the selected row over to the new table. Appearing asks for the first page if there are no
 * records, then reloads. While the screen is not visible, model reports replace the rows but leave
 * table and controls alone.
 */
#include "feed/waterfall/KMWaterfallViewController.h"

#include "app/globals/ZRGlobals.h"
#include "feed/waterfall/KMWaterfallView.h"
#include "platform/ui/kit/UIControl.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/ZRTableView.h"

KMWaterfallViewController::KMWaterfallViewController() = default;

KMWaterfallViewController::~KMWaterfallViewController() {
    // Has to come before releaseUI, which lets go of the table; another owner could still keep
    // that table alive.
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
    // Inside a destructor these calls reach the versions of this class, not those of a subclass,
    // so a subclass has to release its own things itself.
    releaseUI();
    releaseOthers();
}

// Null while the object is being destroyed. releaseOthers relies on that to tell the two
// situations apart.
std::shared_ptr<KMWaterfallViewController> KMWaterfallViewController::me() const {
    return std::dynamic_pointer_cast<KMWaterfallViewController>(selfRef());
}

bool KMWaterfallViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    mDataSource.clear();
    return true;
}

// ---- the model

void KMWaterfallViewController::setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel) {
    if (recordModel == mRecordModel) {
        return;
    }
    auto self = std::static_pointer_cast<KMRecordModelDelegate>(me());
    if (mRecordModel) {
        mRecordModel->detachDelegate(self);
    }
    mRecordModel = recordModel;
    if (mRecordModel) {
        mRecordModel->attachDelegate(self);
    }
    // Binding a model requests nothing. Before the screen is visible this only fills the rows, and
    // viewWillAppear asks for page 1.
    reloadTableData();
    reloadControlStates();
}

// ---- parts

void KMWaterfallViewController::setTableHeaderView(const std::shared_ptr<pf::UIView>& view) {
    // releaseUI drops this view together with the table, so it has to be set again after the parts
    // are rebuilt. The same goes for the placeholder.
    mTableHeaderView = view;
    if (mTableView) {
        mTableView->setTableHeaderView(view);
    }
}

void KMWaterfallViewController::setPlaceholderView(const std::shared_ptr<pf::UIView>& view) {
    mPlaceholderView = view;
    if (!mTableView) {
        return;
    }
    if (mRecordModel && mRecordModel->hasData()) {
        mTableView->setTableFooterView(mLoadMoreButton);
    } else {
        mTableView->setTableFooterView(mPlaceholderView);
    }
}

void KMWaterfallViewController::setHidesRefreshingState(bool hides) {
    if (hides == mHidesRefreshingState) {
        return;
    }
    mHidesRefreshingState = hides;
    if (!isVisible() || !mRefreshControl) {
        return;
    }
    // Starts the spinner only for a load under way while the current page is still 0; in any other
    // state it is stopped.
    if (mRecordModel && mRecordModel->isLoading() && mRecordModel->currentPage() == 0 && !hides) {
        mRefreshControl->beginRefreshing(mTableView.get());
    } else {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
}

// Colours the parts that exist now and does not store the colour, so parts built by a later
// loadView start with their own.
void KMWaterfallViewController::setBackgroundColor(const pf::UIColor& color) {
    if (mWrapperView) {
        mWrapperView->setBackgroundColor(color);
    }
    if (mRefreshControl) {
        mRefreshControl->setBackgroundColor(color);
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->setBackgroundColor(color);
    }
    if (mTableView) {
        mTableView->setBackgroundColor(color);
    }
}

// ---- reloading

void KMWaterfallViewController::reloadTableData() {
    static const std::vector<pf::Id> kNoRecords;
    updateDataSource(mRecordModel ? mRecordModel->records() : kNoRecords);
    if (isVisible() && mTableView) {
        mTableView->reloadData();
        // Comes after the reload so that the remembered row is checked against the new number of
        // rows.
        selectRememberedRow();
    }
}

void KMWaterfallViewController::reloadControlStates() {
    // Table, refresh header and button are built together and dropped together, so testing the
    // table covers the other two used below.
    if (!isVisible() || !mTableView) {
        return;
    }
    if (mTableHeaderView) {
        mTableView->setTableHeaderView(mTableHeaderView);
    }
    const bool hasData = mRecordModel && mRecordModel->hasData();
    const bool loading = mRecordModel && mRecordModel->isLoading();
    mLoadMoreButton->setHidden(!(mRecordModel && mRecordModel->nextPageIsAvailable()));
    if (hasData) {
        mTableView->setTableFooterView(mLoadMoreButton);
    } else if (loading) {
        mTableView->setTableFooterView(nullptr);
    } else {
        mTableView->setTableFooterView(mPlaceholderView);
    }
    // Zero stands for no model too, in which case both spinners stop. From page 2 on the button
    // shows the progress, and for page 1 the refresh header does.
    const std::uint32_t page = mRecordModel ? mRecordModel->loadingPage() : 0;
    if (page >= 2) {
        mRefreshControl->stopRefreshing(mTableView.get());
        mLoadMoreButton->startAnimating();
        return;
    }
    if (page == 1 && !mHidesRefreshingState) {
        mRefreshControl->beginRefreshing(mTableView.get());
    } else {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
    mLoadMoreButton->stopAnimating();
}

void KMWaterfallViewController::reloadAllData() {
    reloadTableData();
    reloadControlStates();
}

void KMWaterfallViewController::loadNextPage() {
    // The button is tested last, so the page is requested even when the views have been released.
    if (mRecordModel && mRecordModel->loadNextPage() && mLoadMoreButton) {
        mLoadMoreButton->startAnimating();
    }
}

void KMWaterfallViewController::deselectIfNeeded(bool animated) {
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

void KMWaterfallViewController::selectRememberedRow() {
    if (!mSelectedIndexPath || !mTableView) {
        return;
    }
    const pf::NSIndexPath row = *mSelectedIndexPath;
    // The list may have become shorter since the row was remembered: row 12 of a list that now has
    // 10 rows is left unselected. The section is checked first, because the row count is asked for
    // that section.
    if (row.section < 0 || row.row < 0 || row.section >= mTableView->numberOfSections() ||
        row.row >= mTableView->numberOfRowsInSection(row.section)) {
        return;
    }
    // No animation and no scrolling, so the row looks as if it had stayed selected.
    mTableView->selectRowAtIndexPath(row, false, pf::UITableViewScrollPositionNone);
}

// ---- hooks

void KMWaterfallViewController::configTableView(ZRTableView&) {}

// A subclass that reshapes records into rows must leave them in mDataSource, from which the rows
// are counted.
void KMWaterfallViewController::updateDataSource(const std::vector<pf::Id>& records) {
    mDataSource = records;
}

// ---- screen

void KMWaterfallViewController::loadView() {
    // The base goes first, because the wrapper view is used below without a check.
    ZRViewController::loadView();
    // Skipped when the table is still there, so a repeated call keeps the existing parts and only
    // restores selection and offset.
    if (!mTableView) {
        auto self = me();
        const pf::CGRect page = bounds();
        mTableView = ZRTableView::create(page, pf::UITableViewStylePlain);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        mTableView->setBackgroundColor(gColorTint);
        mTableView->setClipsToBounds(true);
        mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        mTableView->setAllowsSelection(false);
        configTableView(*mTableView);

        const pf::CGFloat width = page.size.width;
        // Starts at -65 with a height of 65, directly above the first row and hidden until pulled.
        mRefreshControl = KMRefreshControl::create(
            pf::CGRectMake(0, -KMWaterfallView::kRefreshControlHeight, width, KMWaterfallView::kRefreshControlHeight));
        mRefreshControl->setDelegate(std::static_pointer_cast<KMRefreshControlDelegate>(self));
        mTableView->addSubview(mRefreshControl);

        mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, KMWaterfallView::kLoadMoreButtonHeight));
        // Weak, because the screen owns the button that holds this handler; a strong pointer would
        // close a cycle.
        std::weak_ptr<KMWaterfallViewController> weakSelf = self;
        mLoadMoreButton->addTarget(
            weakSelf,
            [weakSelf](pf::UIControl&, pf::UIEvent*) {
                if (auto list = weakSelf.lock()) {
                    list->loadNextPage();
                }
            },
            pf::UIControlEventTouchUpInside);
    }
    selectRememberedRow();
    // The offset was noted during scrolling and outlives the old table, so a rebuilt one opens at
    // the same place.
    mTableView->setContentOffset(mContentOffset);
    mWrapperView->setClipsToBounds(true);
    mWrapperView->addSubview(mTableView);
}

void KMWaterfallViewController::layoutSubviews() {
    if (mTableView) {
        // The table has no autoresizing mask and so follows the page size only through this call.
        mTableView->setFrame(bounds());
    }
}

void KMWaterfallViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        // Takes over the table's present selection, or none, before the reload below selects it
        // again. After a rebuild this is the row that loadView has just restored.
        mSelectedIndexPath = mTableView->indexPathForSelectedRow();
    }
    // A screen that comes back with records keeps them and sends no request.
    if (mRecordModel && !mRecordModel->hasData()) {
        mRecordModel->loadFirstPage();
    }
    // Follows the request, so that the controls are set from the state after it.
    reloadAllData();
}

void KMWaterfallViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mSelectedIndexPath && mTableView) {
        mTableView->deselectRowAtIndexPath(*mSelectedIndexPath, animated);
    }
    // Forgotten even without a table; otherwise the next reload would select the row again.
    mSelectedIndexPath.reset();
}

void KMWaterfallViewController::releaseUI() {
    if (mTableView) {
        // A row selected when the views go shows selected again when they come back, until the screen has
        // appeared.
        if (auto selected = mTableView->indexPathForSelectedRow()) {
            // Replaced only if a row is selected now, so a row remembered earlier and not yet
            // shown is not lost.
            mSelectedIndexPath = selected;
        }
        // Taken out of the wrapper first, which would otherwise still hold the table after the
        // reset below.
        mTableView->removeFromSuperview();
    }
    mTableView.reset();
    mRefreshControl.reset();
    mLoadMoreButton.reset();
    mTableHeaderView.reset();
    mPlaceholderView.reset();
    ZRViewController::releaseUI();
}

void KMWaterfallViewController::releaseOthers() {
    if (mRecordModel) {
        // Reached both from a living object, where the model gets this screen to remove, and from
        // the destructor, where no pointer to it can be made.
        if (auto self = me()) {
            mRecordModel->detachDelegate(std::static_pointer_cast<KMRecordModelDelegate>(self));
        } else {
            // Going away: our entry has expired, this drops it.
            mRecordModel->detachDelegate(nullptr);
        }
        mRecordModel.reset();
    }
    // The remembered row belonged to the list just let go. The scroll offset is not touched here.
    mSelectedIndexPath.reset();
    ZRViewController::releaseOthers();
}

// ---- table

long KMWaterfallViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long KMWaterfallViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDataSource.size());
}

std::shared_ptr<pf::UITableViewCell> KMWaterfallViewController::tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                                               const pf::NSIndexPath&) {
    return nullptr;
}

// ---- scrolling

void KMWaterfallViewController::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    if (auto header = std::dynamic_pointer_cast<pf::UIScrollViewDelegate>(mTableHeaderView)) {
        header->scrollViewDidScroll(scrollView);
    }
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    const pf::CGFloat y = scrollView.contentOffset().y;
    const pf::CGFloat h = pageHeight();
    const pf::CGFloat c = scrollView.contentSize().height;
    // With content 900 high on a page of 480, the action goes out from an offset of 436 on (436 +
    // 480 = 900 + 16). Content shorter than the page meets the distance at offset 0 already, so
    // there the hidden state and the superview decide.
    if (mLoadMoreButton && y + h >= c + kLoadMoreDistance && !mLoadMoreButton->isHidden() &&
        mLoadMoreButton->superview()) {
        mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    }
    // Noted on every scroll, since the table may be gone by the time loadView needs the value, and
    // before the delegate is told.
    mContentOffset = scrollView.contentOffset();
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidScroll(scrollView);
    }
}

void KMWaterfallViewController::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewWillBeginDragging(scrollView);
    }
}

void KMWaterfallViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
    // The screen passes on the end of a drag and of the slowing down as well, which
    // KMWaterfallView does not.
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
    }
}

void KMWaterfallViewController::scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDecelerating(scrollView);
    }
}

// ---- model and refresh header

void KMWaterfallViewController::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>&) {
    // Works from the bound model whichever one reports, so the argument is not needed.
    reloadControlStates();
}

void KMWaterfallViewController::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) {
    // A report from a model no longer bound must not touch the update time or the rows.
    if (!model || model != mRecordModel) {
        return;
    }
    if (mRefreshControl) {
        mRefreshControl->updateLastUpdateTime();
    }
    // Redoes only the rows; footer and spinners change with the state report.
    reloadTableData();
}

void KMWaterfallViewController::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRecordModel) {
        mRecordModel->loadFirstPage();
    }
}
