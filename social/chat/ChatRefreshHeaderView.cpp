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
    if (scrollView && scrollView->isDragging() && scrollView->contentOffset().y < -kTriggerDistance &&
        !mCannotRefresh) {
        setRefreshing(true);
    }
}

void ChatRefreshHeaderView::applyPulledInset() {
    auto scrollView = mScrollView.lock();
    if (!scrollView) {
        return;
    }
    std::weak_ptr<pf::UIScrollView> weak = scrollView;
    pf::UIView::animateWithDuration(kInsetAnimationDuration, [weak] {
        if (auto view = weak.lock()) {
            const pf::CGFloat offsetY = view->contentOffset().y;
            pf::UIEdgeInsets inset = view->contentInset();
            inset.top = std::min(offsetY < 0 ? -offsetY : 0, kMaxInset);
            view->setContentInset(inset);
        }
    });
}

void ChatRefreshHeaderView::setRefreshing(bool refreshing) {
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
    // top without the header's room.
    setRefreshing(false);
    if (auto scrollView = mScrollView.lock()) {
        std::weak_ptr<pf::UIScrollView> weak = scrollView;
        pf::UIView::animateWithDuration(kInsetAnimationDuration, [weak] {
            if (auto view = weak.lock()) {
                view->setContentInset(pf::UIEdgeInsetsZero);
                if (!view->isDragging() && view->contentOffset().y < 0) {
                    view->setContentOffset(pf::CGPointMake(view->contentOffset().x, 0));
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
    pf::UIView::animateWithDuration(kBeginAnimationDuration, [weak] {
        if (auto view = weak.lock()) {
            pf::UIEdgeInsets inset = view->contentInset();
            inset.top = kMaxInset;
            view->setContentInset(inset);
            view->setContentOffset(pf::CGPointMake(view->contentOffset().x, -kMaxInset));
        }
    });
}
