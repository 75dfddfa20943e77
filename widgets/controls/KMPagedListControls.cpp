/*
 * Ties a table to its refresh header and load-more button, and remembers whether the last page was
 * full. Scroll events go to the header first and may then tap the button; page replies end in
 * pageTaken, which reloads the rows, sets the footer and stops both indicators. The controls can
 * be absent before makeControls or after releaseControls, and the calls then skip them.
 */
#include "widgets/controls/KMPagedListControls.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UITableView.h"
#include "widgets/controls/ZRTableView.h"

std::shared_ptr<ZRTableView>
KMPagedListControls::makeTable(pf::CGRect frame, pf::CGFloat rowHeight, bool allowsSelection,
                               const std::shared_ptr<pf::UITableViewDataSource>& dataSource,
                               const std::shared_ptr<pf::UITableViewDelegate>& delegate) {
    auto table = ZRTableView::create(frame, pf::UITableViewStylePlain);
    table->setRowHeight(rowHeight);
    table->setBackgroundColor(gColorBackground);
    table->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    table->setSeparatorColor(gColorSeparator);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    table->setAllowsSelection(allowsSelection);
    table->setAutoresizingMask(pf::UIViewAutoresizingNone);
    return table;
}

void KMPagedListControls::makeControls(pf::UITableView& table, pf::CGFloat width,
                                       const std::shared_ptr<KMRefreshControlDelegate>& refresh,
                                       const std::shared_ptr<ClickForMoreViewDelegate>& more) {
    if (!mRefreshControl) {
        // At y -65 and 65 high, the header ends where the content begins, so it shows only when
        // the list is pulled down.
        mRefreshControl =
            KMRefreshControl::create(pf::CGRectMake(0, -kRefreshControlHeight, width, kRefreshControlHeight));
        mRefreshControl->setDelegate(refresh);
        table.addSubview(mRefreshControl);
    }
    if (!mLoadMoreButton) {
        mLoadMoreButton = KMLoadMoreButton::create(pf::CGRectMake(0, 0, width, kLoadMoreButtonHeight));
        if (more) {
            mLoadMoreButton->setDelegate(more);
        }
    }
}

void KMPagedListControls::releaseControls() {
    // The table holds the header as a subview and may hold the button as its footer, so dropping
    // the pointers alone need not end either control. Clearing the delegates first keeps late
    // events from reaching the owner.
    if (mRefreshControl) {
        mRefreshControl->setDelegate(nullptr);
        mRefreshControl->removeFromSuperview();
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->setDelegate(nullptr);
    }
    mRefreshControl.reset();
    mLoadMoreButton.reset();
}

void KMPagedListControls::releaseTable(std::shared_ptr<ZRTableView>& table) {
    if (table) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        table->removeFromSuperview();
    }
    table.reset();
    releaseControls();
}

// ---- the table's scrolling

void KMPagedListControls::scrollViewDidScroll(pf::UIScrollView& scrollView, pf::CGFloat visibleHeight,
                                              pf::CGFloat distance) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidScroll(&scrollView);
    }
    // Without a superview the button is not installed as the footer, as after a short page, so
    // there is nothing to tap.
    if (!mLoadMoreButton || mLoadMoreButton->isHidden() || !mLoadMoreButton->superview()) {
        return;
    }
    // With content 1000 high, a list 500 high and a distance of 16, this holds from offset 516 on.
    if (scrollView.contentOffset().y + visibleHeight >= scrollView.contentSize().height + distance) {
        // Sending the touch event, rather than calling the delegate, also runs an action the list
        // has added to the button itself.
        mLoadMoreButton->sendActionsForControlEvents(pf::UIControlEventTouchUpInside);
    }
}

void KMPagedListControls::scrollViewDidEndDragging(pf::UIScrollView& scrollView) {
    if (mRefreshControl) {
        mRefreshControl->scrollViewDidEndDragging(&scrollView);
    }
}

// ---- indicators

void KMPagedListControls::beginRefreshing(pf::UIScrollView* table) {
    if (mRefreshControl) {
        mRefreshControl->beginRefreshing(table);
    }
}

void KMPagedListControls::beginLoadingMore() {
    if (mLoadMoreButton) {
        mLoadMoreButton->startAnimating();
    }
}

void KMPagedListControls::stopIndicators(pf::UIScrollView* table) {
    if (mRefreshControl) {
        mRefreshControl->stopRefreshing(table);
    }
    if (mLoadMoreButton) {
        mLoadMoreButton->stopAnimating();
    }
}

// ---- pages

void KMPagedListControls::updateFooter(pf::UITableView* table) {
    if (table) {
        table->setTableFooterView(mShowsLoadMore ? mLoadMoreButton : nullptr);
    }
}

void KMPagedListControls::didTakeRows(pf::UITableView* table) {
    if (table) {
        table->reloadData();
    }
    if (mRefreshControl) {
        mRefreshControl->updateLastUpdateTime();
    }
}

void KMPagedListControls::pageTaken(pf::UITableView* table, bool any, bool full) {
    if (any) {
        didTakeRows(table);
    }
    // Must be set before updateFooter, which reads it. Both flags are needed: with a pageSize of 0
    // an empty page would count as full.
    mShowsLoadMore = any && full;
    updateFooter(table);
    stopIndicators(table);
}
