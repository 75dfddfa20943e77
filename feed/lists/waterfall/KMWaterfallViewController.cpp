/*
 * Runs the list as a screen whose views can be released and built again. loadView() makes the
 * table and restores the remembered selection and scroll offset; releaseUI() saves the selection
 * and drops the views, while the rows and the model stay until releaseOthers(). Around an
 * appearance the selected row is remembered, selected again after the reload, then deselected and
 * forgotten.
 */
#include "feed/lists/waterfall/KMWaterfallViewController.h"

#include "app/globals/ZRGlobals.h"
#include "widgets/controls/ZRTableView.h"

KMWaterfallViewController::KMWaterfallViewController() = default;

// The table is detached first because releaseUI() lets go of the pointer that detachTable() needs.
KMWaterfallViewController::~KMWaterfallViewController() {
    detachTable();
    releaseUI();
    releaseOthers();
}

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

void KMWaterfallViewController::setBackgroundColor(const pf::UIColor& color) {
    if (mWrapperView) {
        mWrapperView->setBackgroundColor(color);
    }
    setControlsBackgroundColor(color);
}

void KMWaterfallViewController::selectRememberedRow() {
    if (!mSelectedIndexPath || !mTableView) {
        return;
    }
    const pf::NSIndexPath row = *mSelectedIndexPath;
    // The rows may have shrunk since the row was remembered: row 7 of a table that now has 5 rows
    // is skipped.
    if (row.section < 0 || row.row < 0 || row.section >= mTableView->numberOfSections() ||
        row.row >= mTableView->numberOfRowsInSection(row.section)) {
        return;
    }
    mTableView->selectRowAtIndexPath(row, false, pf::UITableViewScrollPositionNone);
}

// ---- screen

void KMWaterfallViewController::loadView() {
    ZRViewController::loadView();
    // mDataSource outlives the old table, so a rebuilt one has rows for the selection and offset
    // restored below.
    if (!mTableView) {
        makeTable(bounds(), gColorTint);
    }
    selectRememberedRow();
    mTableView->setContentOffset(mContentOffset);
    mWrapperView->setClipsToBounds(true);
    mWrapperView->addSubview(mTableView);
}

void KMWaterfallViewController::layoutSubviews() {
    if (mTableView) {
        mTableView->setFrame(bounds());
    }
}

void KMWaterfallViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mTableView) {
        // Read before reloadAllData(), whose didReloadTable() hook selects this row again. After a
        // rebuild, loadView() has already put the remembered row back into the table, so it is not
        // lost here.
        mSelectedIndexPath = mTableView->indexPathForSelectedRow();
    }
    // Page 1 is requested before the reload, so the controls are drawn from the model's state
    // after the request.
    if (mRecordModel && !mRecordModel->hasData()) {
        mRecordModel->loadFirstPage();
    }
    reloadAllData();
}

void KMWaterfallViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mSelectedIndexPath && mTableView) {
        mTableView->deselectRowAtIndexPath(*mSelectedIndexPath, animated);
    }
    // Once forgotten, later reloads no longer select the row.
    mSelectedIndexPath.reset();
}

void KMWaterfallViewController::releaseUI() {
    if (mTableView) {
        // A row selected when the views go shows selected again when they come back, until the screen has
        // appeared.
        if (auto selected = mTableView->indexPathForSelectedRow()) {
            mSelectedIndexPath = selected;
        }
        mTableView->removeFromSuperview();
    }
    mTableView.reset();
    mControls.releaseControls();
    // The header and placeholder go too, so they have to be set again for a rebuilt table.
    mTableHeaderView.reset();
    mPlaceholderView.reset();
    mLocationOffView.reset();
    mFailureView.reset();
    ZRViewController::releaseUI();
}

void KMWaterfallViewController::releaseOthers() {
    if (mRecordModel) {
        // me() gives null when this runs from the destructor, but a live screen may also call this
        // method and then detaches under its own pointer.
        if (auto self = me()) {
            mRecordModel->detachDelegate(std::static_pointer_cast<KMRecordModelDelegate>(self));
        } else {
            // Going away: our entry has expired, this drops it.
            mRecordModel->detachDelegate(nullptr);
        }
        mRecordModel.reset();
    }
    mSelectedIndexPath.reset();
    ZRViewController::releaseOthers();
}

// ---- scrolling

void KMWaterfallViewController::scrollViewDidEndDraggingWillDecelerate(pf::UIScrollView& scrollView, bool decelerate) {
    // The refresh header acts first, then the delegate is told.
    KMWaterfallList::scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate);
    }
}

void KMWaterfallViewController::scrollViewDidEndDecelerating(pf::UIScrollView& scrollView) {
    if (auto delegate = mScrollViewDelegate.lock()) {
        delegate->scrollViewDidEndDecelerating(scrollView);
    }
}
