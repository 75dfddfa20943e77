/*
 * Lays out up to three item views in a bar that has two heights. The setters work out an item's
 * frame for the expanded bar and hand the swap to replaceView, which shrinks the newcomer if the
 * bar is collapsed; setExpanded later changes the bar's frame and the items' transforms together.
 * Widths come from gScreenBounds at the moment of each call, so that global must be filled before
 * a bar is created.
 */
#include "app/shell/KMNavigationBar.h"

#include <algorithm>

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/CAAnimation.h"
#include "platform/ui/kit/CALayer.h"

namespace {

constexpr pf::CGFloat kStatusBarHeight = 20;
constexpr pf::CGFloat kRowHeight = 44;

} // namespace

pf::CGRect KMNavigationBar::collapsedFrame() {
    return pf::CGRectMake(0, 0, gScreenBounds.size.width, kStatusBarHeight);
}

pf::CGRect KMNavigationBar::expandedFrame() {
    return pf::CGRectMake(0, 0, gScreenBounds.size.width, kStatusBarHeight + kRowHeight);
}

pf::CGAffineTransform KMNavigationBar::collapsedTransform() {
    // The scale is tiny rather than zero because a zero scale gives a matrix that cannot be
    // inverted. The lift is half the row: an item filling the row shrinks about its centre at y =
    // 42 and ends at y = 20, the lower edge of the collapsed strip.
    return pf::CGAffineTransformMake(0.00001, 0, 0, 0.00001, 0, -22);
}

bool KMNavigationBar::initWithFrame(pf::CGRect frame) {
    (void)frame;
    if (!pf::UIView::initWithFrame(expandedFrame())) {
        return false;
    }
    setClipsToBounds(true);
    setAutoresizesSubviews(false);
    setBackgroundColor(gColorAccent);
    mLeftItemWidth = kMinimumItemWidth;
    mRightItemWidth = kMinimumItemWidth;
    mExpanded = true;
    return true;
}

void KMNavigationBar::setLeftItemWidth(pf::CGFloat width) {
    if (width == mLeftItemWidth) {
        return;
    }
    // The check above compares the raw argument, so a width under the minimum, say 30, gets here
    // on each call and is stored as 44 again.
    mLeftItemWidth = std::max(width, kMinimumItemWidth);
    if (mLeftItemView) {
        mLeftItemView->setFrame(pf::CGRectMake(0, kStatusBarHeight, mLeftItemWidth, kRowHeight));
    }
}

void KMNavigationBar::setRightItemWidth(pf::CGFloat width) {
    if (width == mRightItemWidth) {
        return;
    }
    mRightItemWidth = std::max(width, kMinimumItemWidth);
    if (mRightItemView) {
        mRightItemView->setFrame(
            pf::CGRectMake(gScreenBounds.size.width - mRightItemWidth, kStatusBarHeight, mRightItemWidth, kRowHeight));
    }
}

void KMNavigationBar::setTitleView(std::shared_ptr<pf::UIView> view, bool animated) {
    if (view == mTitleView) {
        return;
    }
    const pf::CGFloat screenWidth = gScreenBounds.size.width;
    if (view) {
        view->setTransform(pf::CGAffineTransformIdentity);
        pf::CGRect frame = view->frame();
        // On a 320-point screen a 100 x 30 view lands at (110, 27), and a 100 x 60 view is cut to
        // 44 high at (110, 20). The fallback frame has the same centre line, since 30 + 12 = 42.
        if (frame.size.width >= 5 && frame.size.height >= 5) {
            frame.size.height = std::min(frame.size.height, kRowHeight);
            frame.origin.x = (screenWidth - frame.size.width) * 0.5f;
            frame.origin.y = kStatusBarHeight + (kRowHeight - frame.size.height) * 0.5f;
        } else {
            frame = pf::CGRectMake(50, 30, screenWidth - 100, 24);
        }
        view->setFrame(frame);
    }
    // The member must be assigned after this call: until then it keeps the old view alive behind
    // the raw pointer.
    replaceView(mTitleView.get(), view, animated);
    mTitleView = std::move(view);
}

void KMNavigationBar::setLeftItemView(std::shared_ptr<pf::UIView> view, bool animated) {
    if (view == mLeftItemView) {
        return;
    }
    if (view) {
        view->setTransform(pf::CGAffineTransformIdentity);
        view->setFrame(pf::CGRectMake(0, kStatusBarHeight, mLeftItemWidth, kRowHeight));
    }
    replaceView(mLeftItemView.get(), view, animated);
    mLeftItemView = std::move(view);
}

void KMNavigationBar::setRightItemView(std::shared_ptr<pf::UIView> view, bool animated) {
    if (view == mRightItemView) {
        return;
    }
    if (view) {
        view->setTransform(pf::CGAffineTransformIdentity);
        view->setFrame(
            pf::CGRectMake(gScreenBounds.size.width - mRightItemWidth, kStatusBarHeight, mRightItemWidth, kRowHeight));
    }
    replaceView(mRightItemView.get(), view, animated);
    mRightItemView = std::move(view);
}

void KMNavigationBar::replaceView(pf::UIView* oldView, const std::shared_ptr<pf::UIView>& newView, bool animated) {
    // Shrinking comes after the setter has framed the view under the identity transform; with a
    // scale in force, the frame would no longer describe the item's expanded place.
    if (newView && !mExpanded) {
        newView->setTransform(collapsedTransform());
    }
    std::shared_ptr<pf::CATransition> fade;
    if (animated) {
        fade = pf::CATransition::animation();
        fade->setType(pf::kCATransitionFade);
        fade->setDuration(kFadeDuration);
    }
    if (oldView) {
        oldView->removeFromSuperview();
    }
    if (newView) {
        addSubview(newView);
    }
    if (fade) {
        layer()->addAnimation(fade, std::string());
    }
}

void KMNavigationBar::setExpanded(bool expanded) {
    if (expanded == mExpanded) {
        return;
    }
    mExpanded = expanded;
    const pf::CGAffineTransform transform = expanded ? pf::CGAffineTransformIdentity : collapsedTransform();
    // Nothing is animated here. A caller that wants movement runs this inside its own animation
    // block, so the frame and the transforms travel together.
    setFrame(expanded ? expandedFrame() : collapsedFrame());
    for (auto* item : {mTitleView.get(), mLeftItemView.get(), mRightItemView.get()}) {
        if (item) {
            item->setTransform(transform);
        }
    }
}
