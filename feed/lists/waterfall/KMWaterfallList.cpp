/*
 * Binds a paged record model to a table and keeps rows, header, footer and spinners in step with
 * it. Records flow from the model through updateDataSource() into mDataSource, which the table
 * callbacks read; loading, failure and paging state flow through reloadControlStates(). The model
 * reports back through the two recordModelDidUpdate methods, while the button and the refresh
 * header send requests the other way. makeTable() has to run before there is anything to draw, and
 * the table and its controls are expected to exist together. Rows are updated even without a
 * visible table, so a later reloadAllData() can catch up.
 */
#include "feed/lists/waterfall/KMWaterfallList.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIControl.h"
#include "widgets/controls/KMEmptyTipView.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRTableView.h"

KMWaterfallList::KMWaterfallList() = default;

// listSelf() belongs to the derived forms, which are already destroyed here, so the model is
// detached with null instead of the list's own pointer. For the screen form both steps find
// nothing left, because its destructor has already dropped the model and the table.
KMWaterfallList::~KMWaterfallList() {
    if (mRecordModel) {
        // Our own entry has expired by now: this drops it.
        mRecordModel->detachDelegate(nullptr);
    }
    detachTable();
}

// Needs listSelf() to return a live pointer, so it can't be called from a constructor: the object
// must already be held by a shared_ptr, as KMWaterfallView::create() arranges before
// initWithFrame().
void KMWaterfallList::makeTable(pf::CGRect frame, const pf::UIColor& background) {
    auto self = listSelf();
    mTableView = ZRTableView::create(frame, pf::UITableViewStylePlain);
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    mTableView->setBackgroundColor(background);
    mTableView->setClipsToBounds(true);
    mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    mTableView->setAllowsSelection(false);
    // The controls don't exist yet at this point, so an override can only work on the table it is
    // given.
    configTableView(*mTableView);

    // The button asks the model, through the list, rather than a delegate.
    mControls.makeControls(*mTableView, frame.size.width, self, nullptr);
    // The button belongs to the list's own controls, so a strong capture would make the list keep
    // itself alive. With the weak one, a tap after the list is gone does nothing.
    std::weak_ptr<KMWaterfallList> weakSelf = self;
    mControls.loadMoreButton()->addTarget(
        weakSelf,
        [weakSelf](pf::UIControl&, pf::UIEvent*) {
            if (auto list = weakSelf.lock()) {
                list->loadNextPage();
            }
        },
        pf::UIControlEventTouchUpInside);
}

void KMWaterfallList::setControlsBackgroundColor(std::optional<pf::UIColor> color) {
    if (auto* refresh = mControls.refreshControl()) {
        refresh->setBackgroundColor(color);
    }
    if (auto* more = mControls.loadMoreButton()) {
        more->setBackgroundColor(color);
    }
    if (mTableView) {
        mTableView->setBackgroundColor(color);
    }
}

// The table is shared with the view it was added to and can outlive the list, so its links back
// are cut here.
void KMWaterfallList::detachTable() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
}

// ---- the model

void KMWaterfallList::setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel) {
    if (recordModel == mRecordModel) {
        return;
    }
    // Detach, swap, attach, reload is the order to keep: the old model must lose this delegate
    // while it is still held, and the reload must read the new model. Binding null skips the
    // attach, and the reload then empties the rows.
    auto self = std::static_pointer_cast<KMRecordModelDelegate>(listSelf());
    if (mRecordModel) {
        mRecordModel->detachDelegate(self);
    }
    mRecordModel = recordModel;
    if (mRecordModel) {
        // Failures before the list showed the model are not told again.
        mToldFailures = mRecordModel->failureCount();
        mRecordModel->attachDelegate(self);
    }
    reloadAllData();
}

// ---- parts

void KMWaterfallList::setTableHeaderView(const std::shared_ptr<pf::UIView>& view) {
    mTableHeaderView = view;
    if (mTableView) {
        mTableView->setTableHeaderView(view);
    }
}

// Goes through emptyView() instead of showing the view directly, so a location or failure message
// keeps its precedence over a new placeholder.
void KMWaterfallList::setPlaceholderView(const std::shared_ptr<pf::UIView>& view) {
    mPlaceholderView = view;
    if (!mTableView) {
        return;
    }
    if (mRecordModel && mRecordModel->hasData()) {
        mTableView->setTableFooterView(mControls.footer());
    } else {
        mTableView->setTableFooterView(emptyView());
    }
}

const std::shared_ptr<pf::UIView>& KMWaterfallList::locationOffView() {
    if (!mLocationOffView) {
        auto tip = KMEmptyTipView::create();
        tip->setText(pf::localizedString("ENABLE_LOCATION_TIP"));
        mLocationOffView = tip;
    }
    return mLocationOffView;
}

const std::shared_ptr<pf::UIView>& KMWaterfallList::failureView() {
    if (!mFailureView) {
        mFailureView = KMEmptyTipView::create();
    }
    return mFailureView;
}

// The order is the precedence: a missing position wins over a failed request, and both win over
// the placeholder. The result may be null when no placeholder was set, which leaves the footer
// empty.
std::shared_ptr<pf::UIView> KMWaterfallList::emptyView() {
    if (mRecordModel && mRecordModel->isWithoutPosition()) {
        return locationOffView();
    }
    if (mRecordModel && mRecordModel->failureText()) {
        auto& view = failureView();
        // The view is reused between failures, so its text is set on each call. The cast relies on
        // failureView() creating a KMEmptyTipView.
        static_cast<KMEmptyTipView&>(*view).setText(*mRecordModel->failureText());
        return view;
    }
    return mPlaceholderView;
}

void KMWaterfallList::setHidesRefreshingState(bool hides) {
    if (hides == mHidesRefreshingState) {
        return;
    }
    // Stored before the visibility test, so a change made while hidden still takes effect at the
    // next reloadControlStates().
    mHidesRefreshingState = hides;
    auto* refresh = mControls.refreshControl();
    if (!listIsVisible() || !refresh) {
        return;
    }
    if (mRecordModel && mRecordModel->isLoading() && mRecordModel->currentPage() == 0 && !hides) {
        refresh->beginRefreshing(mTableView.get());
    } else {
        refresh->stopRefreshing(mTableView.get());
    }
}

// ---- reloading

void KMWaterfallList::reloadTableData() {
    static const std::vector<pf::Id> kNoRecords;
    updateDataSource(mRecordModel ? mRecordModel->records() : kNoRecords);
    if (listIsVisible() && mTableView) {
        mTableView->reloadData();
        didReloadTable();
    }
}

// The controls are used without null checks further down; that holds because makeTable() creates
// them with the table and the screen form releases them together with it.
void KMWaterfallList::reloadControlStates() {
    if (!listIsVisible() || !mTableView) {
        return;
    }
    if (mTableHeaderView) {
        mTableView->setTableHeaderView(mTableHeaderView);
    }
    const bool hasData = mRecordModel && mRecordModel->hasData();
    const bool loading = mRecordModel && mRecordModel->isLoading();
    // The button stays while the list has rows, hidden unless a next page is there (the user lists take it out).
    mControls.loadMoreButton()->setHidden(!(mRecordModel && mRecordModel->nextPageIsAvailable()));
    if (hasData) {
        mTableView->setTableFooterView(mControls.footer());
    } else if (loading) {
        mTableView->setTableFooterView(nullptr);
    } else {
        mTableView->setTableFooterView(emptyView());
    }
    // The loading page picks the spinner: 3 stops the refresh header and spins the button, 1 spins
    // the header unless that is turned off, and 0 stops both.
    const std::uint32_t page = mRecordModel ? mRecordModel->loadingPage() : 0;
    if (page >= 2) {
        mControls.refreshControl()->stopRefreshing(mTableView.get());
        mControls.beginLoadingMore();
        // Returning here keeps the button spinning; the stopAnimating() at the end would undo
        // beginLoadingMore().
        return;
    }
    if (page == 1 && !mHidesRefreshingState) {
        mControls.beginRefreshing(mTableView.get());
    } else {
        mControls.refreshControl()->stopRefreshing(mTableView.get());
    }
    mControls.loadMoreButton()->stopAnimating();
}

void KMWaterfallList::reloadAllData() {
    reloadTableData();
    reloadControlStates();
}

void KMWaterfallList::loadNextPage() {
    // The model may decline the request, and then the button must not start spinning.
    if (mRecordModel && mRecordModel->loadNextPage()) {
        mControls.beginLoadingMore();
    }
}

void KMWaterfallList::deselectIfNeeded(bool animated) {
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

// ---- hooks

void KMWaterfallList::configTableView(ZRTableView&) {}

// An override may reshape the records, but has to leave the result in mDataSource, since the row
// count comes from there and not from the model.
void KMWaterfallList::updateDataSource(const std::vector<pf::Id>& records) {
    mDataSource = records;
}

// ---- table

long KMWaterfallList::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long KMWaterfallList::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDataSource.size());
}

std::shared_ptr<pf::UITableViewCell> KMWaterfallList::tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                                     const pf::NSIndexPath&) {
    return nullptr;
}

// ---- scrolling

void KMWaterfallList::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    // A header that is no scroll-view delegate, or no header at all, gives null here and is
    // skipped.
    if (auto header = std::dynamic_pointer_cast<pf::UIScrollViewDelegate>(mTableHeaderView)) {
        header->scrollViewDidScroll(scrollView);
    }
    mControls.scrollViewDidScroll(scrollView, listHeight(), loadMoreDistance());
    didScrollList(scrollView);
    if (auto delegate = scrollEventsDelegate()) {
        delegate->scrollViewDidScroll(scrollView);
    }
}

void KMWaterfallList::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    if (auto delegate = scrollEventsDelegate()) {
        delegate->scrollViewWillBeginDragging(scrollView);
    }
}

// Nothing is forwarded to the scroll delegate here; the screen form overrides this to add that.
void KMWaterfallList::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    mControls.scrollViewDidEndDragging(scrollView);
}

// ---- model and refresh header

void KMWaterfallList::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>& model) {
    // Draws from mRecordModel, not from the argument, so a call from another model still shows the
    // bound one's state. Only the failure part below needs the two to match.
    reloadControlStates();
    if (!model || model != mRecordModel || model->failureCount() == mToldFailures) {
        return;
    }
    // Counted as told before the visibility test, so a failure that arrives while the list is
    // hidden brings no late toast. If the count goes from 2 to 3, one toast can appear, and
    // further updates at 3 return above.
    mToldFailures = model->failureCount();
    // An empty list says it in its place; a list with rows keeps them and says it in a toast.
    if (listIsVisible() && model->hasData() && model->failureText()) {
        KXToastView::sharedInstance()->showTitle(*model->failureText());
    }
}

void KMWaterfallList::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) {
    if (!model || model != mRecordModel) {
        return;
    }
    if (auto* refresh = mControls.refreshControl()) {
        refresh->updateLastUpdateTime();
    }
    reloadTableData();
    // The last row taken out (not a page coming): the list's empty words show at once, not at its next load.
    if (!model->hasData() && !model->isLoading()) {
        reloadControlStates();
    }
}

void KMWaterfallList::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRecordModel) {
        mRecordModel->loadFirstPage();
    }
}
