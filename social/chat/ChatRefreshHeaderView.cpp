/*
 * Turns a long enough pull on the enclosing scroll view into a refresh, and holds the list open
 * under a spinner until it ends. scrollViewDidScroll or beginRefresh starts it through
 * setRefreshing, which tells the delegate; stopRefresh or loadingFinished must follow to close the
 * room. mBaseInset keeps the list's top inset from before the refresh and mInsetWithRoom the one
 * the header last set, so that stopping can undo just the header's part.
 */
#include "social/chat/ChatRefreshHeaderView.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIScrollView.h"

bool ChatRefreshHeaderView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleGray);
    mActivityIndicatorView->setFrame(pf::CGRectMake((frame.size.width - 20) / 2, frame.size.height - 38, 20, 20));
    addSubview(mActivityIndicatorView);
    return true;
}

// Under a parent that is not a scroll view the reference stays empty: the spinner and the delegate
// still work, but no inset is touched.
void ChatRefreshHeaderView::willMoveToSuperview(pf::UIView* newSuperview) {
    pf::UIView::willMoveToSuperview(newSuperview);
    mScrollView.reset();
    if (newSuperview) {
        mScrollView = std::dynamic_pointer_cast<pf::UIScrollView>(newSuperview->self());
    }
}

void ChatRefreshHeaderView::scrollViewDidScroll() {
    if (mRefreshing) {
        return;
    }
    auto scrollView = mScrollView.lock();
    // With a top inset of 64, the offset must go below -64 - kTriggerDistance while the user
    // drags; a bounce after release starts nothing.
    if (scrollView && scrollView->isDragging() &&
        scrollView->contentOffset().y < -scrollView->contentInset().top - kTriggerDistance && !mCannotRefresh) {
        setRefreshing(true);
    }
}

void ChatRefreshHeaderView::applyPulledInset() {
    auto scrollView = mScrollView.lock();
    if (!scrollView) {
        return;
    }
    std::weak_ptr<ChatRefreshHeaderView> weakSelf = std::static_pointer_cast<ChatRefreshHeaderView>(self());
    std::weak_ptr<pf::UIScrollView> weak = scrollView;
    pf::UIView::animateWithDuration(kInsetAnimationDuration, [weak, weakSelf] {
        auto view = weak.lock();
        auto header = weakSelf.lock();
        if (view && header) {
            // Distance pulled beyond the original inset: an offset of -100 with a base of 64 gives
            // 36. A list scrolled down gives a negative value, clamped to 0, so no room is added.
            const pf::CGFloat pulled = -view->contentOffset().y - header->mBaseInset;
            pf::UIEdgeInsets inset = view->contentInset();
            inset.top = header->mBaseInset + std::clamp<pf::CGFloat>(pulled, 0, kMaxInset);
            header->mInsetWithRoom = inset.top;
            view->setContentInset(inset);
        }
    });
}

void ChatRefreshHeaderView::setRefreshing(bool refreshing) {
    // Read only when a refresh starts; a repeated call would otherwise take the already enlarged
    // inset for the base.
    if (refreshing && !mRefreshing) {
        auto scrollView = mScrollView.lock();
        mBaseInset = scrollView ? scrollView->contentInset().top : 0;
    }
    mRefreshing = refreshing;
    if (refreshing) {
        mActivityIndicatorView->startAnimating();
    } else {
        mActivityIndicatorView->stopAnimating();
    }
    applyPulledInset();
    if (refreshing) {
        if (auto d = delegate()) {
            d->chatRefreshOnTriggerRefresh();
        }
    }
}

void ChatRefreshHeaderView::stopRefresh() {
    // The spinner stops first: its inset rule would keep the pulled distance, and the list is to come back to its
    // top without the header's room (an inset someone else set since, as the keyboard's, stays).
    setRefreshing(false);
    if (auto scrollView = mScrollView.lock()) {
        std::weak_ptr<pf::UIScrollView> weak = scrollView;
        const pf::CGFloat base = mBaseInset;
        // Read after setRefreshing(false), which may itself change the inset and this record of
        // it.
        const pf::CGFloat withRoom = mInsetWithRoom;
        pf::UIView::animateWithDuration(kInsetAnimationDuration, [weak, base, withRoom] {
            if (auto view = weak.lock()) {
                pf::UIEdgeInsets inset = view->contentInset();
                // Exact comparison works because the recorded value is the one that was set, with
                // no arithmetic in between.
                if (inset.top == withRoom) {
                    inset.top = base;
                    view->setContentInset(inset);
                }
                // Only a list resting above its top is moved, and not under the user's finger:
                // with an inset of 64, -100 goes to -64 while 300 stays.
                if (!view->isDragging() && view->contentOffset().y < -inset.top) {
                    view->setContentOffset(pf::CGPointMake(view->contentOffset().x, -inset.top));
                }
            }
        });
    }
}

void ChatRefreshHeaderView::loadingFinished() {
    stopRefresh();
}

void ChatRefreshHeaderView::beginRefresh() {
    setRefreshing(true);
    auto scrollView = mScrollView.lock();
    if (!scrollView) {
        return;
    }
    std::weak_ptr<pf::UIScrollView> weak = scrollView;
    // Without a drag the pulled distance can be 0 and setRefreshing would open no room, so the
    // full kMaxInset is used and the list is scrolled to reveal it.
    mInsetWithRoom = mBaseInset + kMaxInset;
    const pf::CGFloat top = mInsetWithRoom;
    pf::UIView::animateWithDuration(kBeginAnimationDuration, [weak, top] {
        if (auto view = weak.lock()) {
            pf::UIEdgeInsets inset = view->contentInset();
            inset.top = top;
            view->setContentInset(inset);
            view->setContentOffset(pf::CGPointMake(view->contentOffset().x, -top));
        }
    });
}
