#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

// The app's own collapsible bar of the paging screens: a status-bar strip and a 44-point row with a centred title
// view and a left and a right item view, on the accent colour. Expanded it is 64 high; collapsed only the 20-point
// strip shows and the item views shrink to nothing toward the top (items set while collapsed arrive shrunk and grow
// back when it expands). Replacing an item with animation fades it over 0.18 s. Main thread only.
class KMNavigationBar : public pf::UIView {
public:
    static constexpr double kFadeDuration = 0.18;
    static constexpr pf::CGFloat kMinimumItemWidth = 44;

    static std::shared_ptr<KMNavigationBar> create() { return pf::UIView::create<KMNavigationBar>(expandedFrame()); }

    // The expanded frame, clipping, no autoresizing, the accent colour, items 44 wide, expanded.
    bool initWithFrame(pf::CGRect frame) override;

    // (0, 0, screen width, 20) and (0, 0, screen width, 64).
    static pf::CGRect collapsedFrame();
    static pf::CGRect expandedFrame();
    // Scales an item view to nothing and lifts it 22 points.
    static pf::CGAffineTransform collapsedTransform();

    pf::UIView* titleView() const { return mTitleView.get(); }
    // A view at least 5 x 5 keeps its width, at most 44 high, centred in the row; else (50, 30, width - 100, 24).
    void setTitleView(std::shared_ptr<pf::UIView> view, bool animated);
    pf::UIView* leftItemView() const { return mLeftItemView.get(); }
    // Framed (0, 20, left item width, 44).
    void setLeftItemView(std::shared_ptr<pf::UIView> view, bool animated);
    pf::UIView* rightItemView() const { return mRightItemView.get(); }
    // Framed (screen width - right item width, 20, right item width, 44).
    void setRightItemView(std::shared_ptr<pf::UIView> view, bool animated);

    pf::CGFloat leftItemWidth() const { return mLeftItemWidth; }
    // A new value: at least 44 stored, the left item view reframed.
    void setLeftItemWidth(pf::CGFloat width);
    pf::CGFloat rightItemWidth() const { return mRightItemWidth; }
    void setRightItemWidth(pf::CGFloat width);

    bool isExpanded() const { return mExpanded; }
    void setExpanded(bool expanded);

    const char* className() const override { return "KMNavigationBar"; }

private:
    void replaceView(pf::UIView* oldView, const std::shared_ptr<pf::UIView>& newView, bool animated);

    std::shared_ptr<pf::UIView> mTitleView;
    std::shared_ptr<pf::UIView> mLeftItemView;
    std::shared_ptr<pf::UIView> mRightItemView;
    pf::CGFloat mLeftItemWidth = kMinimumItemWidth;
    pf::CGFloat mRightItemWidth = kMinimumItemWidth;
    bool mExpanded = true;
};
