#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace pf {
class UIActivityIndicatorView;
class UIScrollView;
} // namespace pf

// Told when the list was pulled down far enough to load older messages. Main thread.
class ChatRefreshHeaderDelegate {
public:
    virtual ~ChatRefreshHeaderDelegate() = default;
    virtual void chatRefreshOnTriggerRefresh() = 0;
};

// The header above a chat list (placed at y -65, 65 high, inside the scroll view it watches) that asks its delegate
// for older messages once the list is dragged down by more than 65 points past its top, while the finger is still
// down, and then spins until stopRefresh. The list's top is where its top inset puts it (the keyboard's room while
// the keyboard is up): the header's own room is added to that inset while it spins and taken away after. The owner
// passes its scroll view's scrolls on through scrollViewDidScroll. Main thread.
class ChatRefreshHeaderView : public pf::UIView {
public:
    static constexpr pf::CGFloat kTriggerDistance = 65;
    static constexpr pf::CGFloat kMaxInset = 60;
    static constexpr double kInsetAnimationDuration = 0.3;
    static constexpr double kBeginAnimationDuration = 0.2;

    bool initWithFrame(pf::CGRect frame) override;
    void willMoveToSuperview(pf::UIView* newSuperview) override;

    // Called by the owner on every scroll of the list.
    void scrollViewDidScroll();
    // Does nothing: the trigger fires during the drag.
    void scrollViewDidEndDragging() {}
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return mRefreshing; }
    void beginRefresh();
    void stopRefresh();
    void loadingFinished();

    std::shared_ptr<ChatRefreshHeaderDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ChatRefreshHeaderDelegate>& delegate) { mDelegate = delegate; }
    bool cannotRefresh() const { return mCannotRefresh; }
    void setCannotRefresh(bool cannotRefresh) { mCannotRefresh = cannotRefresh; }

    std::shared_ptr<pf::UIScrollView> scrollView() const { return mScrollView.lock(); }
    pf::UIActivityIndicatorView* activityIndicatorView() const { return mActivityIndicatorView.get(); }

    const char* className() const override { return "ChatRefreshHeaderView"; }

private:
    // The top inset for the pulled distance: the list's own inset, and what is pulled past it, at most kMaxInset.
    void applyPulledInset();

    std::weak_ptr<ChatRefreshHeaderDelegate> mDelegate;
    std::weak_ptr<pf::UIScrollView> mScrollView; // the superview
    std::shared_ptr<pf::UIActivityIndicatorView> mActivityIndicatorView;
    bool mRefreshing = false;
    bool mCannotRefresh = false;
    // The list's top inset before the header added its room, and the inset with the room.
    pf::CGFloat mBaseInset = 0;
    pf::CGFloat mInsetWithRoom = 0;
};
