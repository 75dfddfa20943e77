/*
 * Measures, places, draws and removes a pointed bubble. A present call sizes the text or custom
 * view, picks a side of the target and stores mBubbleSize, mPointDirection and mTargetPoint.
 * bubbleFrame and contentFrame derive their rectangles from that state, and layoutSubviews and
 * drawRect work from those rectangles, so content and look belong before the present call: the
 * setters do not measure again. A bar button item is first resolved to a view and a container,
 * then takes the same path. Dismissal, by tap or by call, ends in finaliseDismiss.
 */
#include "sdk/social/share/VDSocialPopTip.h"

#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIToolbar.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "sdk/social/core/VDSocialLog.h"

#include <algorithm>
#include <cmath>

namespace {

pf::UIColor defaultFill() {
    return pf::UIColor::colorWithRed(62 / 255.0f, 60 / 255.0f, 154 / 255.0f, 1);
}

// The origin of the view's frame in `to`'s space (the superview's space when `to` is the superview itself).
pf::CGPoint frameOriginIn(const pf::UIView& view, const pf::UIView* to) {
    pf::CGPoint origin = view.frame().origin;
    // A frame is expressed in the superview's space, so the conversion starts from there; a view
    // without a superview gives its origin unconverted.
    if (const pf::UIView* from = view.superview()) {
        return from->convertPointToView(origin, to);
    }
    return origin;
}

} // namespace

std::shared_ptr<VDSocialPopTip> VDSocialPopTip::initWithMessage(const std::string& message) {
    auto tip = pf::UIView::create<VDSocialPopTip>(pf::CGRectZero);
    tip->mMessage = message;
    return tip;
}

std::shared_ptr<VDSocialPopTip> VDSocialPopTip::initWithCustomView(const std::shared_ptr<pf::UIView>& customView) {
    auto tip = pf::UIView::create<VDSocialPopTip>(pf::CGRectZero);
    tip->setCustomView(customView);
    return tip;
}

bool VDSocialPopTip::initWithFrame(pf::CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    setOpaque(false);
    // Calls the base version on purpose: the override in this class would store the clear colour
    // as the bubble's fill.
    UIView::setBackgroundColor(pf::UIColor::clearColor());
    mFillColor = defaultFill();
    mBorderColor = defaultFill();
    mTextColor = pf::UIColor::whiteColor();
    mTextFont = pf::UIFont::boldSystemFontOfSize(14);
    mTextAlignment = 1;
    mAnimation = 0;
    mCornerRadius = 8;
    return true;
}

void VDSocialPopTip::setBackgroundColor(std::optional<pf::UIColor> color) {
    mFillColor = std::move(color);
    setNeedsDisplay();
}

void VDSocialPopTip::setBorderColor(const pf::UIColor& color) {
    mBorderColor = color;
    setNeedsDisplay();
}

void VDSocialPopTip::setMessage(std::optional<std::string> message) {
    // Text set while the bubble is showing is drawn into the existing bubble; its size changes
    // only at the next present call.
    mMessage = std::move(message);
    setNeedsDisplay();
}

void VDSocialPopTip::setCustomView(std::shared_ptr<pf::UIView> view) {
    if (mCustomView == view) {
        return;
    }
    // The old view is detached only if it still sits in this bubble; one that has since moved to
    // another parent is left there.
    if (mCustomView && mCustomView->superview() == this) {
        mCustomView->removeFromSuperview();
    }
    mCustomView = std::move(view);
    if (mCustomView) {
        addSubview(mCustomView);
    }
}

void VDSocialPopTip::setCornerRadius(pf::CGFloat radius) {
    mCornerRadius = radius;
    setNeedsDisplay();
}

pf::CGRect VDSocialPopTip::bubbleFrame() const {
    // The rectangle starts kPointerSize away from the tip, on the side away from the target. For a
    // bubble 30 high, direction 0 has the tip at y 0 and the bubble at 5; direction 1 has the tip
    // at 43 and the bubble at 43 - 5 - 30 = 8.
    pf::CGFloat y =
        mPointDirection == 1 ? mTargetPoint.y - kPointerSize - mBubbleSize.height : mTargetPoint.y + kPointerSize;
    return pf::CGRectMake(kSidePadding, y, mBubbleSize.width, mBubbleSize.height);
}

pf::CGRect VDSocialPopTip::contentFrame() const {
    pf::CGRect bubble = bubbleFrame();
    // Only the sides are inset. This undoes the 2 * mCornerRadius added to the width when
    // presenting, so a custom view gets back the size it was measured with.
    return pf::CGRectMake(bubble.origin.x + mCornerRadius, bubble.origin.y, bubble.size.width - 2 * mCornerRadius,
                          bubble.size.height);
}

void VDSocialPopTip::layoutSubviews() {
    if (mCustomView) {
        mCustomView->setFrame(contentFrame());
    }
}

void VDSocialPopTip::presentPointingAtView(const std::shared_ptr<pf::UIView>& targetView,
                                           const std::shared_ptr<pf::UIView>& containerView, bool animated) {
    if (!targetView || !containerView) {
        return;
    }
    // Fills only an empty target, so a bar button item stored by presentPointingAtBarButtonItem is
    // not replaced by its view.
    if (!mTargetObject) {
        mTargetObject = targetView;
    }
    containerView->addSubview(std::static_pointer_cast<pf::UIView>(self()));

    const pf::CGSize container = containerView->bounds().size;
    pf::CGFloat widest;
    const bool pad = pf::UIDevice::currentDevice().userInterfaceIdiom() == pf::UIUserInterfaceIdiomPad;
    // Widest line of text: a limit narrower than the container is used as it is, a larger one
    // falls back to the container less a margin, and 0 means a share of the container. On a phone
    // with a container 320 wide, a limit of 400 gives 310 and no limit gives floor(213.3) = 213.
    if (mMaxWidth != 0 && mMaxWidth < container.width) {
        widest = mMaxWidth;
    } else if (mMaxWidth != 0) {
        widest = container.width - (pad ? 20 : 10);
    } else {
        widest = std::floor(pad ? container.width / 3 : container.width * 2 / 3);
    }

    pf::CGSize content{0, 0};
    if (mMessage) {
        content = pf::UIStringDrawing::sizeWithFont(*mMessage, mTextFont, pf::CGSizeMake(widest, 99999),
                                                    pf::UILineBreakModeWordWrap);
    }
    // A custom view takes precedence over the message for the size, and its own frame is not held
    // to the width limit.
    if (mCustomView) {
        content = mCustomView->frame().size;
    }
    mBubbleSize = pf::CGSizeMake(content.width + 2 * mCornerRadius, content.height);

    // Above or below the target, by where it lies against the container.
    const pf::UIView* outer = containerView->superview();
    pf::CGPoint targetOrigin = frameOriginIn(*targetView, outer);
    pf::CGPoint containerOrigin = frameOriginIn(*containerView, outer);
    const pf::CGSize target = targetView->frame().size;
    pf::CGFloat pointerY;
    // Both origins are in the space of the container's superview here, so a target wholly outside
    // the container can be recognised. The bubble then hangs from the container's top edge or
    // stands on its bottom edge.
    if (containerOrigin.y > targetOrigin.y + target.height) {
        mPointDirection = 0;
        pointerY = 0;
    } else if (targetOrigin.y > containerOrigin.y + container.height) {
        mPointDirection = 1;
        pointerY = container.height;
    } else {
        pf::CGFloat t = frameOriginIn(*targetView, containerView.get()).y;
        // The target's top decides the side. In a container 480 high, a target 40 high at 100
        // gives 100 < 380, so the bubble goes below with pointerY 140; at 300 the test 300 < 180
        // fails and it goes above with pointerY 300.
        if (t < container.height - t) {
            mPointDirection = 0;
            pointerY = t + target.height;
        } else {
            mPointDirection = 1;
            pointerY = t;
        }
    }

    // Across: centred on the target, within the container; the pointer kept clear of the rounded corners.
    pf::CGPoint targetCenter =
        targetView->superview() ? targetView->superview()->convertPointToView(targetView->center(), containerView.get())
                                : targetView->center();
    const pf::CGFloat c = targetCenter.x;
    const pf::CGFloat K = mBubbleSize.width;
    pf::CGFloat x = c - std::round(K / 2);
    x = std::max(x, kSidePadding);
    // The right edge is checked last, so it wins when the bubble is too wide for both. With a
    // container of 320, a bubble of 100 and a target centre at 300, x starts at 250 and is moved
    // back to 218.
    if (kSidePadding + K + x > container.width) {
        x = container.width - K - kSidePadding;
    }
    pf::CGFloat pointerX =
        std::min(std::max(c, x + mCornerRadius + kPointerSize), x + K - mCornerRadius - kPointerSize);
    const pf::CGFloat tipX = pointerX - x;

    // The 10 extra points leave room around the bubble. With the tip 2 points above the view's
    // bottom edge in direction 1, and kTopMargin in direction 0, the gap to the target is 2 points
    // on either side.
    const pf::CGFloat viewHeight = kPointerSize + mBubbleSize.height + 10;
    pf::CGFloat top;
    if (mPointDirection == 1) {
        mTargetPoint = pf::CGPointMake(tipX, viewHeight - 2);
        top = pointerY - viewHeight;
    } else {
        mTargetPoint = pf::CGPointMake(tipX, 0);
        top = pointerY + kTopMargin;
    }
    pf::CGRect finalFrame = pf::CGRectMake(x - kSidePadding, top, K + 2 * kSidePadding, viewHeight);

    if (!animated) {
        setNeedsDisplay();
        setFrame(finalFrame);
        setNeedsLayout();
        return;
    }
    if (mAnimation == 1) {
        // The frame is set before the scale, because UIKit does not define a view's frame under a
        // transform other than identity. The bubble then grows from 0.75 to 1.1 and settles at its
        // real size.
        setFrame(finalFrame);
        setNeedsLayout();
        setAlpha(0.5f);
        setTransform(pf::CGAffineTransformMakeScale(0.75f, 0.75f));
        // The completion holds the bubble weakly, so a bubble released during the first stage is
        // not kept alive for the second.
        std::weak_ptr<pf::UIView> weak = std::static_pointer_cast<pf::UIView>(self());
        pf::UIView::animateWithDuration(
            0.15,
            [this] {
                setTransform(pf::CGAffineTransformMakeScale(1.1f, 1.1f));
                setAlpha(1);
            },
            [weak](bool) {
                if (auto view = weak.lock()) {
                    pf::UIView::animateWithDuration(0.1, [view] { view->setTransform(pf::CGAffineTransformIdentity); });
                }
            });
        return;
    }
    // The starting state, transparent and 10 points too low, is set outside the animation block;
    // only the changes between begin and commit are animated.
    setAlpha(0);
    setFrame(pf::CGRectOffset(finalFrame, 0, 10));
    setNeedsLayout();
    setNeedsDisplay();
    pf::UIView::beginAnimations("VDSocialPopTipPresent");
    setAlpha(1);
    setFrame(finalFrame);
    pf::UIView::commitAnimations();
}

void VDSocialPopTip::presentPointingAtBarButtonItem(const std::shared_ptr<pf::UIBarButtonItem>& barButtonItem,
                                                    bool animated) {
    std::shared_ptr<pf::UIView> targetView = barButtonItem ? barButtonItem->view() : nullptr;
    std::shared_ptr<pf::UIView> containerView;
    if (pf::UIView* parent = targetView ? targetView->superview() : nullptr) {
        if (dynamic_cast<pf::UINavigationBar*>(parent)) {
            // The bar's navigation controller: its top screen's view holds the bubble.
            for (pf::UIView* v = parent->superview(); v && !containerView; v = v->superview()) {
                if (auto nav = dynamic_cast<pf::UINavigationController*>(v->viewController())) {
                    if (auto top = nav->topViewController()) {
                        containerView = top->view();
                    }
                }
            }
        } else if (dynamic_cast<pf::UIToolbar*>(parent)) {
            containerView = parent->superviewRef();
        }
    }
    if (!containerView) {
        VDS_LOG(std::string("Cannot determine container view from UIBarButtonItem: ") +
                (barButtonItem ? barButtonItem->description() : std::string("(null)")));
        mTargetObject.reset();
        return;
    }
    // Has to come before the call below, which would otherwise record the item's view as the
    // target.
    mTargetObject = barButtonItem;
    presentPointingAtView(targetView, containerView, animated);
}

void VDSocialPopTip::dismissAnimated(bool animated) {
    if (!animated) {
        finaliseDismiss();
        return;
    }
    // The stop handler does nothing if the bubble is already gone by the time the animation ends.
    std::weak_ptr<VDSocialPopTip> weak = std::static_pointer_cast<VDSocialPopTip>(self());
    pf::CGRect frame = this->frame();
    pf::UIViewAnimation::beginAnimations("VDSocialPopTipDismiss", nullptr);
    pf::UIViewAnimation::setAnimationDelegate(weak);
    pf::UIViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, const pf::Id&) {
        if (auto tip = weak.lock()) {
            tip->finaliseDismiss();
        }
    });
    setAlpha(0);
    setFrame(pf::CGRectOffset(frame, 0, 10));
    pf::UIViewAnimation::commitAnimations();
}

void VDSocialPopTip::finaliseDismiss() {
    // The container may hold the last reference, so removal could destroy this object before the
    // lines below write to its members.
    auto keep = self();
    removeFromSuperview();
    mHighlight = false;
    // Clearing the target lets the next presentPointingAtView record its own.
    mTargetObject.reset();
}

void VDSocialPopTip::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    if (mDisableTapToDismiss) {
        UIView::touchesBegan(touch, event);
        return;
    }
    // Keeps the bubble alive through the delegate call, even if the delegate drops its reference.
    // The delegate is told after the dismissal has been started; a direct call to dismissAnimated
    // does not notify it.
    auto keep = std::static_pointer_cast<VDSocialPopTip>(self());
    mHighlight = true;
    setNeedsDisplay();
    dismissAnimated(true);
    if (auto delegate = mDelegate.lock()) {
        delegate->popTipViewWasDismissedByUser(*this);
    }
}

void VDSocialPopTip::drawRect(pf::CGRect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    const pf::CGRect bubble = bubbleFrame();
    const pf::CGFloat x0 = bubble.origin.x, y0 = bubble.origin.y, w = bubble.size.width, h = bubble.size.height;
    const pf::CGFloat r = mCornerRadius, p = kPointerSize, tx = mTargetPoint.x, ty = mTargetPoint.y;

    auto path = pf::CGPathCreateMutable();
    // The outline starts at the tip, runs along one side of the pointer, round the four corners
    // and back to the pointer's other side. The base of the pointer lies on the bubble's edge,
    // since bubbleFrame puts that edge kPointerSize from the tip.
    pf::CGPathMoveToPoint(path, nullptr, tx, ty);
    if (mPointDirection == 1) {
        pf::CGPathAddLineToPoint(path, nullptr, tx - p, ty - p);
        pf::CGPathAddArcToPoint(path, nullptr, x0, y0 + h, x0, y0 + h - r, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0, y0, x0 + r, y0, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0 + w, y0, x0 + w, y0 + r, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0 + w, y0 + h, x0 + w - r, y0 + h, r);
        pf::CGPathAddLineToPoint(path, nullptr, tx + p, ty - p);
    } else {
        pf::CGPathAddLineToPoint(path, nullptr, tx + p, ty + p);
        pf::CGPathAddArcToPoint(path, nullptr, x0 + w, y0, x0 + w, y0 + r, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0 + w, y0 + h, x0 + w - r, y0 + h, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0, y0 + h, x0, y0 + h - r, r);
        pf::CGPathAddArcToPoint(path, nullptr, x0, y0, x0 + r, y0, r);
        pf::CGPathAddLineToPoint(path, nullptr, tx - p, ty + p);
    }
    pf::CGPathCloseSubpath(path);

    pf::CGContextSaveGState(c);
    pf::CGContextSetStrokeColorWithColor(c, mBorderColor);
    pf::CGContextSetLineWidth(c, 1);
    // Stroking, filling and clipping each consume the context's current path, so it is added again
    // before every step. The fill comes after the stroke and covers the inner half of the border
    // line.
    pf::CGContextAddPath(c, path);
    pf::CGContextStrokePath(c);
    pf::CGContextSetFillColorWithColor(c, mFillColor.value_or(pf::UIColor::clearColor()));
    pf::CGContextAddPath(c, path);
    pf::CGContextFillPath(c);
    pf::CGContextAddPath(c, path);
    // Keeps the text inside the outline; the restore at the end lifts the clip.
    pf::CGContextClip(c);
    if (mMessage) {
        pf::CGContextSetFillColorWithColor(c, mTextColor);
        pf::UIStringDrawing::drawInRect(*mMessage, contentFrame(), mTextFont, pf::UILineBreakModeWordWrap,
                                        pf::UITextAlignmentCenter);
    }
    pf::CGContextRestoreGState(c);
}
