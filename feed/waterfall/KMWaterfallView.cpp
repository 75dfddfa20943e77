/*
 * Keeps a table, its refresh header and its load-more button in step with a paged list model. The
 * model reports in two ways: new records replace the rows, while a state change only redoes the
 * header, footer and spinners. Requests run the other way: a pull on the refresh header asks for
 * the first page, and scrolling past the end fires the load-more button, whose handler asks for
 * the next one. mVisible holds back table and control updates while the view is not shown, and
 * didMoveToWindow catches up with a full reload. The object must be owned by a shared pointer
 * before initWithFrame runs.
 */
#include "feed/waterfall/KMWaterfallView.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/KMLoadMoreButton.h"
#include "widgets/controls/ZRTableView.h"

KMWaterfallView::KMWaterfallView() = default;

// A shared pointer to this object can no longer be had here, so the notification centre gets the
// plain address and the model gets null. Other owners may keep the table alive longer than this
// view, so its links back are cut.
KMWaterfallView::~KMWaterfallView() {
    pf::NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
    if (mRecordModel) {
        // Our own entry has expired by now: this drops it.
        mRecordModel->detachDelegate(nullptr);
    }
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
    }
}

// Gives null when self() has nothing to offer, so it is of use only between construction and
// destruction.
std::shared_ptr<KMWaterfallView> KMWaterfallView::me() {
    return std::dynamic_pointer_cast<KMWaterfallView>(self());
}

// The lock lasts only for this statement, so the returned pointer keeps nothing alive and should
// not be stored. Null once the screen is gone.
ZRViewController* KMWaterfallView::viewController() const {
    return mViewController.lock().get();
}

bool KMWaterfallView::initWithFrame(pf::CGRect frame, const std::shared_ptr<ZRViewController>& viewController) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    mViewController = viewController;
    // Names the base version on purpose: the override in this class would pass the colour on to
    // the parts, and the table gets a different one below.
    pf::UIView::setBackgroundColor(gColorTint);
    setAutoresizesSubviews(false);
    setClipsToBounds(true);

    // Table, refresh header and button handler all need a shared or weak pointer to this view,
    // which is why this work cannot be done in the constructor.
    auto self = me();
    const pf::CGFloat width = frame.size.width;
    mTableView = ZRTableView::create(pf::CGRectMake(0, 0, width, frame.size.height), pf::UITableViewStylePlain);
    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setClipsToBounds(true);
    mTableView->setAutoresizingMask(pf::UIViewAutoresizingNone);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    mTableView->setAllowsSelection(false);
    // Runs after the defaults above, so a subclass can replace any of them.
    configTableView(*mTableView);

    // With y at -65 and a height of 65, the header ends exactly where the table content starts and
    // stays out of sight until the list is pulled down.
    mRefreshControl = KMRefreshControl::create(pf::CGRectMake(0, -kRefreshControlHeight, width, kRefreshControlHeight));
    mRefreshControl->setDelegate(std::static_pointer_cast<KMRefreshControlDelegate>(self));
    mTableView->addSubview(mRefreshControl);

    mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, kLoadMoreButtonHeight));
    // The view owns the button and the button owns this handler, so a strong pointer in it would
    // keep the view alive for good.
    std::weak_ptr<KMWaterfallView> weakSelf = self;
    mLoadMoreButton->addTarget(
        weakSelf,
        [weakSelf](pf::UIControl&, pf::UIEvent*) {
            if (auto list = weakSelf.lock()) {
                list->loadNextPage();
            }
        },
        pf::UIControlEventTouchUpInside);
    // Only the table is added here. The button enters the view tree later, as the table's footer.
    addSubview(mTableView);
    mDataSource.clear();
    return true;
}

// ---- the model

void KMWaterfallView::setRecordModel(const std::shared_ptr<KMRecordModel>& recordModel) {
    if (recordModel == mRecordModel) {
        return;
    }
    auto self = std::static_pointer_cast<KMRecordModelDelegate>(me());
    if (mRecordModel) {
        // The old model is left before the member changes; afterwards there would be no pointer to
        // it and it would go on reporting to this view.
        mRecordModel->detachDelegate(self);
    }
    mRecordModel = recordModel;
    if (mRecordModel) {
        mRecordModel->attachDelegate(self);
    }
    reloadTableData();
    reloadControlStates();
}

// ---- parts

void KMWaterfallView::setTableHeaderView(const std::shared_ptr<pf::UIView>& view) {
    // Kept here as well as in the table, because reloadControlStates sets it again from this
    // member.
    mTableHeaderView = view;
    if (mTableView) {
        mTableView->setTableHeaderView(view);
    }
}

void KMWaterfallView::setPlaceholderView(const std::shared_ptr<pf::UIView>& view) {
    mPlaceholderView = view;
    if (!mTableView) {
        return;
    }
    // While there are records the footer belongs to the load-more button, so a new placeholder is
    // just stored until the list is empty.
    if (mRecordModel && mRecordModel->hasData()) {
        mTableView->setTableFooterView(mLoadMoreButton);
    } else {
        mTableView->setTableFooterView(mPlaceholderView);
    }
}

void KMWaterfallView::setHidesRefreshingState(bool hides) {
    if (hides == mHidesRefreshingState) {
        return;
    }
    // Stored even while the view is not shown; reloadControlStates reads it when the view appears.
    mHidesRefreshingState = hides;
    if (!mVisible || !mRefreshControl) {
        return;
    }
    if (mRecordModel && mRecordModel->isLoading() && mRecordModel->currentPage() == 0 && !hides) {
        mRefreshControl->beginRefreshing(mTableView.get());
    } else {
        mRefreshControl->stopRefreshing(mTableView.get());
    }
}

// Each part is checked, so this also works before initWithFrame has built them.
void KMWaterfallView::setBackgroundColor(std::optional<pf::UIColor> color) {
    pf::UIView::setBackgroundColor(color);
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

void KMWaterfallView::reloadTableData() {
    // Used when no model is bound, so that updateDataSource still runs and empties the rows.
    static const std::vector<pf::Id> kNoRecords;
    updateDataSource(mRecordModel ? mRecordModel->records() : kNoRecords);
    // The rows are already replaced at this point, even for a view that is not shown; only the
    // table's own reload waits.
    if (mVisible && mTableView) {
        mTableView->reloadData();
    }
}

void KMWaterfallView::reloadControlStates() {
    if (!mVisible || !mTableView) {
        return;
    }
    if (mTableHeaderView) {
        mTableView->setTableHeaderView(mTableHeaderView);
    }
    const bool hasData = mRecordModel && mRecordModel->hasData();
    const bool loading = mRecordModel && mRecordModel->isLoading();
    mLoadMoreButton->setHidden(!(mRecordModel && mRecordModel->nextPageIsAvailable()));
    // Records win over loading, so refreshing a filled list does not take its footer away.
    if (hasData) {
        mTableView->setTableFooterView(mLoadMoreButton);
    } else if (loading) {
        mTableView->setTableFooterView(nullptr);
    } else {
        mTableView->setTableFooterView(mPlaceholderView);
    }
    // Page 3 loading, for example, spins the button and stops the header. Page 1 spins the header,
    // unless that is switched off, and stops the button. With 0 both stop.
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

void KMWaterfallView::reloadAllData() {
    reloadTableData();
    reloadControlStates();
}

void KMWaterfallView::loadNextPage() {
    if (mRecordModel && mRecordModel->loadNextPage()) {
        mLoadMoreButton->startAnimating();
    }
}

void KMWaterfallView::deselectIfNeeded(bool animated) {
    if (mTableView) {
        mTableView->deselectIfNeeded(animated);
    }
}

// ---- hooks

void KMWaterfallView::configTableView(ZRTableView&) {}

// The row count comes from mDataSource, so an override has to fill that member or answer the count
// itself.
void KMWaterfallView::updateDataSource(const std::vector<pf::Id>& records) {
    mDataSource = records;
}

// ---- table

long KMWaterfallView::numberOfSectionsInTableView(pf::UITableView&) {
    return 1;
}

long KMWaterfallView::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return static_cast<long>(mDataSource.size());
}

std::shared_ptr<pf::UITableViewCell> KMWaterfallView::tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                                     const pf::NSIndexPath&) {
    return nullptr;
}

// ---- scrolling

void KMWaterfallView::scrollViewDidScroll(pf::UIScrollView& scrollView) {
    // The cast gives null for a missing header and for one that does not follow scrolling, so both
    // are skipped.
    if (auto header = std::dynamic_pointer_cast<pf::UIScrollViewDelegate>(mTableHeaderView)) {
        header->scrollViewDidScroll(scrollView);
    }
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    if (mTableView && mLoadMoreButton) {
        const pf::CGFloat y = scrollView.contentOffset().y;
        const pf::CGFloat h = bounds().size.height;
        const pf::CGFloat c = scrollView.contentSize().height;
        // With content 1000 high in a view of 600, this holds from an offset of 416 on (416 + 600
        // = 1000 + 16). A hidden button means no next page, and one without a superview is not the
        // current footer.
        if (y + h >= c + kLoadMoreDistance && !mLoadMoreButton->isHidden() && mLoadMoreButton->superview()) {
            // Sent through the button so that a pull takes the same path as a tap. Further scroll
            // events past the mark send it again, and the model decides whether a request goes
            // out.
            mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
        }
    }
    if (auto delegate = mDelegate.lock()) {
        delegate->scrollViewDidScroll(scrollView);
    }
}

void KMWaterfallView::scrollViewWillBeginDragging(pf::UIScrollView& scrollView) {
    if (auto delegate = mDelegate.lock()) {
        delegate->scrollViewWillBeginDragging(scrollView);
    }
}

void KMWaterfallView::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
}

// ---- model and refresh header

void KMWaterfallView::recordModelDidUpdateStates(const std::shared_ptr<KMRecordModel>&) {
    // The reporting model need not be compared, since the controls are set from mRecordModel
    // alone.
    reloadControlStates();
}

void KMWaterfallView::recordModelDidUpdateRecords(const std::shared_ptr<KMRecordModel>& model) {
    // Ignores a report from a model that is not the bound one; it must not change the update time
    // or the rows.
    if (!model || model != mRecordModel) {
        return;
    }
    if (mRefreshControl) {
        mRefreshControl->updateLastUpdateTime();
    }
    reloadTableData();
}

void KMWaterfallView::refreshControlDidBeginRefresh(KMRefreshControl&) {
    if (mRecordModel) {
        mRecordModel->loadFirstPage();
    }
}

void KMWaterfallView::didMoveToWindow() {
    pf::UIView::didMoveToWindow();
    pf::UIWindow* shownIn = window();
    // Worked out only when the view changes window, so this is the one place where mVisible is
    // set.
    mVisible = shownIn != nullptr && !shownIn->isHidden();
    if (mVisible) {
        reloadAllData();
    }
}
