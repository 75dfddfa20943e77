/*
 * Turns raw touches into delegate calls. Each handler locks the weak delegate for the length of
 * the call and asks whether it wants the event before sending it.
 */
#include "widgets/views/ZRDetectingView.h"

#include "app/globals/ZRGlobals.h"
#include "platform/ui/kit/UITouch.h"

bool ZRDetectingView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);
    setUserInteractionEnabled(true);
    setExclusiveTouch(true);
    return true;
}

void ZRDetectingView::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    // The delegate may take this view away: both stay alive until the call returns.
    auto self = this->self();
    if (auto delegate = mDelegate.lock(); delegate && delegate->respondsToDetectingViewDidTouchDown()) {
        delegate->detectingViewDidTouchDown(*this);
    }
}

void ZRDetectingView::touchesEnded(pf::UITouch& touch, pf::UIEvent*) {
    auto self = this->self();
    auto delegate = mDelegate.lock();
    if (!delegate) {
        return;
    }
    // The touch is measured in this view's own coordinates, the same ones as its bounds. A
    // delegate that does not take the inside event gets nothing; the outside event is no
    // substitute for it.
    if (pf::CGRectContainsPoint(bounds(), touch.locationInView(this))) {
        if (delegate->respondsToDetectingViewDidTouchUpInside()) {
            delegate->detectingViewDidTouchUpInside(*this);
        }
    } else if (delegate->respondsToDetectingViewDidTouchUpOutside()) {
        delegate->detectingViewDidTouchUpOutside(*this);
    }
}

void ZRDetectingView::touchesCancelled(pf::UITouch&, pf::UIEvent*) {
    // A cancelled touch reports nothing.
}
