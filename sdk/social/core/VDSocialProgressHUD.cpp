/*
 * Lays a dark box with an indicator and two labels over a parent view and times its coming and
 * going. show can wait for a grace time and hide for a minimum time on screen; both end in the
 * UsingAnimation methods, and done() finishes a showing. Background tasks come back to the main
 * thread through cleanUp, which hides the overlay. Properties sit behind one mutex, and the
 * watched ones then update the views on the main thread. layoutSubviews computes the box size that
 * drawRect paints.
 */
#include "sdk/social/core/VDSocialProgressHUD.h"

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Thread.h"
#include "platform/base/Timer.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGPath.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/social/core/VDSocialRoundProgressView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr pf::CGFloat kPadding = 4;
// Seconds for the show and hide animations; the rotation animation sets no duration of its own.
constexpr double kAnimationDuration = 0.3;

// These keys tie the watched setters to the branches of updateUIForKeypath. A key without a branch
// there would just cause a new layout and redraw.
const char* const kKeyMode = "mode";
const char* const kKeyCustomView = "customView";
const char* const kKeyLabelText = "labelText";
const char* const kKeyLabelFont = "labelFont";
const char* const kKeyDetailsLabelText = "detailsLabelText";
const char* const kKeyDetailsLabelFont = "detailsLabelFont";
const char* const kKeyProgress = "progress";

pf::CGFloat roundHalf(pf::CGFloat value) {
    // Half of the value as a whole number, with halves rounded away from zero: 45 gives 22.5 and
    // so 23.
    return std::round(value / 2);
}

} // namespace

// ---- class operations

std::shared_ptr<VDSocialProgressHUD> VDSocialProgressHUD::showHUDAddedTo(const std::shared_ptr<pf::UIView>& view,
                                                                         bool animated) {
    // With a null view the HUD is still made, with an empty frame and no parent. Removal on hide
    // isn't switched on here; hideHUDForView does that.
    auto hud = initWithView(view);
    if (view) {
        view->addSubview(hud);
    }
    hud->show(animated);
    return hud;
}

bool VDSocialProgressHUD::hideHUDForView(const std::shared_ptr<pf::UIView>& view, bool animated) {
    // Hides one HUD, the one added last; others in the same view stay.
    auto hud = HUDForView(view);
    if (!hud) {
        return false;
    }
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

long VDSocialProgressHUD::hideAllHUDsForView(const std::shared_ptr<pf::UIView>& view, bool animated) {
    // The list is a separate copy, so HUDs that take themselves out of the view during the loop
    // don't disturb it.
    auto huds = allHUDsForView(view);
    for (const auto& hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return static_cast<long>(huds.size());
}

std::shared_ptr<VDSocialProgressHUD> VDSocialProgressHUD::HUDForView(const std::shared_ptr<pf::UIView>& view) {
    if (!view) {
        return nullptr;
    }
    const auto& subviews = view->subviews();
    // Later subviews lie in front, so searching backwards finds the frontmost HUD first.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto hud = std::dynamic_pointer_cast<VDSocialProgressHUD>(*it)) {
            return hud;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<VDSocialProgressHUD>>
VDSocialProgressHUD::allHUDsForView(const std::shared_ptr<pf::UIView>& view) {
    std::vector<std::shared_ptr<VDSocialProgressHUD>> huds;
    if (view) {
        for (const auto& subview : view->subviews()) {
            if (auto hud = std::dynamic_pointer_cast<VDSocialProgressHUD>(subview)) {
                huds.push_back(hud);
            }
        }
    }
    return huds;
}

std::shared_ptr<VDSocialProgressHUD> VDSocialProgressHUD::initWithView(const std::shared_ptr<pf::UIView>& view) {
    return pf::UIView::create<VDSocialProgressHUD>(view ? view->bounds() : pf::CGRectZero);
}

std::shared_ptr<VDSocialProgressHUD> VDSocialProgressHUD::initWithWindow(const std::shared_ptr<pf::UIWindow>& window) {
    // Takes just the window's bounds; the caller still has to add the HUD to the window.
    return initWithView(window);
}

// ---- life

bool VDSocialProgressHUD::initWithFrame(pf::CGRect frame) {
    if (!UIView::initWithFrame(frame)) {
        return false;
    }
    // Four flexible margins share out a change of the parent's size evenly, which keeps the HUD
    // centred.
    setAutoresizingMask(pf::UIViewAutoresizingFlexibleLeftMargin | pf::UIViewAutoresizingFlexibleRightMargin |
                        pf::UIViewAutoresizingFlexibleTopMargin | pf::UIViewAutoresizingFlexibleBottomMargin);
    setOpaque(false);
    setBackgroundColor(pf::UIColor::clearColor());
    // The HUD stays invisible, even when already in a view, until showUsingAnimation raises the
    // alpha.
    setAlpha(0);
    mRotationTransform = pf::CGAffineTransformIdentity;
    // updateUIForKeypath uses both labels without a null check, so they must exist before a
    // watched property is set.
    setupLabels();
    updateIndicators();
    registerForNotifications();
    return true;
}

VDSocialProgressHUD::~VDSocialProgressHUD() {
    unregisterFromNotifications();
    // The timer callbacks hold weak pointers and would do nothing after this; invalidating them
    // ends the wait early.
    if (mGraceTimer) {
        mGraceTimer->invalidate();
    }
    if (mMinShowTimer) {
        mMinShowTimer->invalidate();
    }
}

void VDSocialProgressHUD::setupLabels() {
    auto make = [this](const pf::UIFont& font, const std::optional<std::string>& text) {
        auto label = pf::UIView::create<pf::UILabel>(bounds());
        label->setTextAlignment(pf::UITextAlignmentCenter);
        label->setOpaque(false);
        label->setBackgroundColor(pf::UIColor::clearColor());
        label->setTextColor(pf::UIColor::whiteColor());
        label->setFont(font);
        label->setText(text.value_or(""));
        addSubview(label);
        return label;
    };
    mLabel = make(labelFont(), labelText());
    mDetailsLabel = make(detailsLabelFont(), detailsLabelText());
    // Zero lines means no limit, so the details text can wrap over several lines.
    mDetailsLabel->setNumberOfLines(0);
    mDetailsLabel->setLineBreakMode(pf::UILineBreakModeWordWrap);
}

void VDSocialProgressHUD::updateIndicators() {
    const int mode = this->mode();
    auto custom = customView();
    // The kind of the present indicator decides whether a new one is needed, so setting the
    // indeterminate mode twice keeps the running spinner. After ModeText there is no indicator,
    // both tests fail and a new one is made.
    const bool isActivity = dynamic_cast<pf::UIActivityIndicatorView*>(mIndicator.get()) != nullptr;
    const bool isRound = dynamic_cast<VDSocialRoundProgressView*>(mIndicator.get()) != nullptr;
    auto replace = [this](std::shared_ptr<pf::UIView> indicator) {
        // The old indicator leaves the view first, or it would stay visible beside its successor.
        // A null argument just clears it.
        if (mIndicator) {
            mIndicator->removeFromSuperview();
        }
        mIndicator = std::move(indicator);
        if (mIndicator) {
            addSubview(mIndicator);
        }
    };
    if (mode == ModeIndeterminate && !isActivity) {
        auto spinner = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
        spinner->startAnimating();
        replace(spinner);
    } else if ((mode == ModeDeterminate || mode == ModeAnnularDeterminate) && !isRound) {
        auto round = VDSocialRoundProgressView::init();
        replace(round);
        if (mode == ModeAnnularDeterminate) {
            round->setAnnular(true);
        }
    } else if (mode == ModeCustomView && mIndicator != custom) {
        // Custom views are compared by pointer, so setting the same view again does nothing. A
        // null custom view leaves the HUD without an indicator.
        replace(custom);
    } else if (mode == ModeText) {
        replace(nullptr);
    }
}

// ---- showing and hiding

void VDSocialProgressHUD::show(bool animated) {
    // Kept in a field because the grace timer shows the HUD later and needs the same choice.
    mUseAnimation = animated;
    // With a grace time the HUD appears only if taskInProgress is set when the timer fires, so a
    // caller that runs its own task must set it. With 0.5 seconds of grace, a task finished by
    // cleanUp after 0.3 seconds shows nothing.
    if (graceTime() > 0) {
        if (mGraceTimer) {
            mGraceTimer->invalidate();
        }
        // The HUD owns the timer, so a strong pointer in the callback would make a cycle while the
        // timer is pending.
        std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
        mGraceTimer = pf::Timer::scheduled(graceTime(), false, [weak](pf::Timer&) {
            if (auto hud = weak.lock()) {
                hud->handleGraceTimer();
            }
        });
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(mUseAnimation);
}

void VDSocialProgressHUD::handleGraceTimer() {
    mGraceTimer.reset();
    if (taskInProgress()) {
        setNeedsDisplay();
        showUsingAnimation(mUseAnimation);
    }
}

void VDSocialProgressHUD::showUsingAnimation(bool animated) {
    const int type = animationType();
    if (animated && type == AnimationZoomOut) {
        // The starting scale is set outside the animation, so the view jumps to it and then
        // animates to its normal size: zoom-out shrinks from 1.5, zoom-in grows from 0.5. Joining
        // it to the rotation keeps a turned HUD turned.
        setTransform(pf::CGAffineTransformConcat(mRotationTransform, pf::CGAffineTransformMakeScale(1.5f, 1.5f)));
    } else if (animated && type == AnimationZoomIn) {
        setTransform(pf::CGAffineTransformConcat(mRotationTransform, pf::CGAffineTransformMakeScale(0.5f, 0.5f)));
    }
    // hide measures the minimum time from here. A monotonic clock isn't disturbed by changes of
    // the wall clock.
    mShowStarted = pf::Clock::monotonicTime();
    // Lets done() notify the delegate and the completion again for this new showing.
    mDoneSinceShown = false;
    if (!animated) {
        setAlpha(1);
        return;
    }
    pf::UIViewAnimation::beginAnimations("", nullptr);
    pf::UIViewAnimation::setAnimationDuration(kAnimationDuration);
    setAlpha(1);
    if (type == AnimationZoomOut || type == AnimationZoomIn) {
        setTransform(mRotationTransform);
    }
    pf::UIViewAnimation::commitAnimations();
}

void VDSocialProgressHUD::hide(bool animated) {
    mUseAnimation = animated;
    const float minimum = minShowTime();
    // An overlay that isn't on screen has no start time and so has no minimum to wait for.
    if (minimum > 0 && mShowStarted) {
        double interval = pf::Clock::monotonicTime() - *mShowStarted;
        if (interval < minimum) {
            if (mMinShowTimer) {
                // A second hide during the wait replaces the timer, so one stays pending, and its
                // animated flag wins.
                mMinShowTimer->invalidate();
            }
            std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
            // Waits just for the rest: with a minimum of 1 second and 0.4 already shown, the timer
            // runs 0.6.
            mMinShowTimer = pf::Timer::scheduled(minimum - interval, false, [weak](pf::Timer&) {
                if (auto hud = weak.lock()) {
                    hud->handleMinShowTimer();
                }
            });
            return;
        }
    }
    hideUsingAnimation(mUseAnimation);
}

void VDSocialProgressHUD::hide(bool animated, double afterDelay) {
    std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
    // The timer isn't kept in a field, so the HUD has no handle to call it off, and a show in
    // between doesn't stop it. The minimum time is checked afterwards, inside hide.
    pf::Timer::scheduled(afterDelay, false, [weak, animated](pf::Timer&) {
        if (auto hud = weak.lock()) {
            hud->hide(animated);
        }
    });
}

void VDSocialProgressHUD::handleMinShowTimer() {
    mMinShowTimer.reset();
    hideUsingAnimation(mUseAnimation);
}

void VDSocialProgressHUD::hideUsingAnimation(bool animated) {
    // Without a start time there is nothing on screen to fade, so the end step runs at once.
    if (animated && mShowStarted) {
        std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
        pf::UIViewAnimation::beginAnimations("", nullptr);
        pf::UIViewAnimation::setAnimationDuration(kAnimationDuration);
        pf::UIViewAnimation::setAnimationDelegate(weak);
        pf::UIViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, const pf::Id&) {
            if (auto hud = weak.lock()) {
                hud->done();
            }
        });
        const int type = animationType();
        if (type == AnimationZoomOut) {
            // Hiding carries the zoom on in the same direction: zoom-out goes on down to 0.5,
            // zoom-in up to 1.5.
            setTransform(pf::CGAffineTransformConcat(mRotationTransform, pf::CGAffineTransformMakeScale(0.5f, 0.5f)));
        } else if (type == AnimationZoomIn) {
            setTransform(pf::CGAffineTransformConcat(mRotationTransform, pf::CGAffineTransformMakeScale(1.5f, 1.5f)));
        }
        // UIKit's hit testing passes over views with an alpha below 0.01, so at 0.02 the fading
        // HUD still catches touches. done() then sets it to 0.
        setAlpha(0.02f);
        pf::UIViewAnimation::commitAnimations();
    } else {
        setAlpha(0);
        done();
    }
    // A second hide during the fade now finds no start time and finishes at once; when the fade
    // itself ends, done() runs again, which its flag allows for.
    mShowStarted.reset();
}

void VDSocialProgressHUD::done() {
    // The delegate, the completion or the removal below may release the last other owner, so the
    // HUD holds itself until the method returns.
    auto keep = self();
    mIsFinished = true;
    setAlpha(0);
    // The delegate and the completion hear of each showing's end once, however many hides overtook each other.
    if (!mDoneSinceShown) {
        // Set before the calls, so a delegate that hides the HUD again from its callback isn't
        // notified a second time.
        mDoneSinceShown = true;
        if (auto delegate = this->delegate()) {
            delegate->hudWasHidden(*this);
        }
        Block completion;
        {
            // The block is taken out under the lock but called after it is released, because it
            // may use the HUD's properties, which take the same lock. Emptying the field makes it
            // run once.
            std::lock_guard lock(mPropertyMutex);
            completion = std::move(mCompletionBlock);
            mCompletionBlock = nullptr;
        }
        if (completion) {
            completion();
        }
    }
    // Removal comes last, so the delegate and the completion still find the HUD in its parent,
    // unless they remove it.
    if (removeFromSuperViewOnHide()) {
        removeFromSuperview();
    }
}

// ---- tasks

void VDSocialProgressHUD::showWhileExecuting(Block method, bool animated) {
    mMethodForExecution = std::move(method);
    // Must be set before the thread starts, or a quick task's cleanUp could clear it first and
    // leave it wrongly set. The grace timer reads it too.
    setTaskInProgress(true);
    std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
    // The thread works on its own copy, since cleanUp empties the field on the main thread.
    Block task = mMethodForExecution;
    // The thread holds the HUD weakly: if the HUD goes away the task still runs to its end, and
    // just the clean-up is skipped.
    mExecutionThread = pf::Thread::create([task, weak] {
        if (task) {
            task();
        }
        pf::performOnMainThread(
            [weak] {
                if (auto hud = weak.lock()) {
                    hud->cleanUp();
                }
            },
            false);
    });
    mExecutionThread->setName("VDSocialProgressHUD");
    mExecutionThread->start();
    // When this is called on the main thread, the clean-up has to wait for that thread, so even an
    // instant task can't hide the HUD before it is shown.
    show(animated);
}

void VDSocialProgressHUD::showAnimated(bool animated, Block block, std::shared_ptr<pf::DispatchQueue> queue,
                                       Block completion) {
    if (!queue) {
        queue = pf::DispatchQueue::global();
    }
    setTaskInProgress(true);
    // Replaces an earlier completion, also when the new one is empty.
    setCompletionBlock(std::move(completion));
    // Held strongly, unlike in showWhileExecuting, so the HUD lives until the block has ended and
    // cleanUp has run.
    auto hud = std::static_pointer_cast<VDSocialProgressHUD>(self());
    queue->async([block = std::move(block), hud]() mutable {
        if (block) {
            block();
        }
        pf::DispatchQueue::main()->async([hud] { hud->cleanUp(); });
        // Drops the worker's reference now and not when the queue destroys the block, so that the
        // last release tends to fall on the main thread, where views belong. The lambda is mutable
        // for this.
        hud.reset();
    });
    show(animated);
}

void VDSocialProgressHUD::cleanUp() {
    // Cleared before hiding, so a grace timer that is still pending finds no task and shows
    // nothing.
    setTaskInProgress(false);
    // The indicator stays: it is still the overlay's subview while the overlay fades, and a later change of mode
    // must find it to replace it.
    mMethodForExecution = nullptr;
    if (mExecutionThread) {
        mExecutionThread.reset();
    }
    // Uses the flag of the latest show or hide, so a HUD shown without animation also leaves
    // without it.
    hide(mUseAnimation);
}

// ---- watched properties

void VDSocialProgressHUD::observeValueForKeyPath(const std::string& keyPath) {
    // On the main thread the views are updated before the setter returns; from another thread the
    // update is queued. It then reads the value current at that moment, so after two quick changes
    // both updates may show the second.
    if (pf::Thread::isMainThread()) {
        updateUIForKeypath(keyPath);
        return;
    }
    std::weak_ptr<VDSocialProgressHUD> weak =
        std::static_pointer_cast<VDSocialProgressHUD>(std::const_pointer_cast<pf::Object>(self()));
    pf::performOnMainThread(
        [weak, keyPath] {
            if (auto hud = weak.lock()) {
                hud->updateUIForKeypath(keyPath);
            }
        },
        false);
}

void VDSocialProgressHUD::updateUIForKeypath(const std::string& keyPath) {
    if (keyPath == kKeyMode || keyPath == kKeyCustomView) {
        updateIndicators();
    } else if (keyPath == kKeyLabelText) {
        // A missing text becomes an empty one, which layoutSubviews gives no room.
        mLabel->setText(labelText().value_or(""));
    } else if (keyPath == kKeyLabelFont) {
        mLabel->setFont(labelFont());
    } else if (keyPath == kKeyDetailsLabelText) {
        mDetailsLabel->setText(detailsLabelText().value_or(""));
    } else if (keyPath == kKeyDetailsLabelFont) {
        mDetailsLabel->setFont(detailsLabelFont());
    } else if (keyPath == kKeyProgress) {
        if (auto round = std::dynamic_pointer_cast<VDSocialRoundProgressView>(mIndicator)) {
            round->setProgress(progress());
        }
        // Progress doesn't change the size of the box, so layout and redraw are skipped. Without a
        // round indicator the value is just stored.
        return;
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// ---- rotation

void VDSocialProgressHUD::registerForNotifications() {
    // The observer's callback holds the HUD weakly, so being registered doesn't keep it alive and
    // the destructor can still unregister it.
    std::weak_ptr<VDSocialProgressHUD> weak = std::static_pointer_cast<VDSocialProgressHUD>(self());
    mOrientationObserver = pf::NotificationCenter::defaultCenter().addObserver(
        weak, pf::UIDeviceOrientationDidChangeNotification, nullptr, [weak](const pf::Notification&) {
            if (auto hud = weak.lock()) {
                hud->deviceOrientationDidChange();
            }
        });
}

void VDSocialProgressHUD::unregisterFromNotifications() {
    if (mOrientationObserver) {
        pf::NotificationCenter::defaultCenter().removeObserver(mOrientationObserver);
        mOrientationObserver = {};
    }
}

void VDSocialProgressHUD::didMoveToSuperview() {
    // A HUD placed straight in a window turns itself; in another view it relies on its parent's
    // rotation. After a removal the parent is null and nothing happens.
    if (dynamic_cast<pf::UIWindow*>(superview())) {
        setTransformForCurrentOrientation(false);
    }
}

void VDSocialProgressHUD::deviceOrientationDidChange() {
    pf::UIView* parent = superview();
    if (!parent) {
        return;
    }
    if (dynamic_cast<pf::UIWindow*>(parent)) {
        setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
}

void VDSocialProgressHUD::setTransformForCurrentOrientation(bool animated) {
    if (pf::UIView* parent = superview()) {
        // Starts again from the parent's size, because the landscape branch swaps the sides:
        // without this a second call would swap them back.
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
    const auto orientation = pf::UIApplication::sharedApplication().statusBarOrientation();
    double radians = 0;
    if (orientation == pf::UIInterfaceOrientationLandscapeLeft ||
        orientation == pf::UIInterfaceOrientationLandscapeRight) {
        radians = orientation == pf::UIInterfaceOrientationLandscapeLeft ? -M_PI_2 : M_PI_2;
        pf::CGRect b = bounds();
        // A quarter turn exchanges width and height. In a 320 by 480 window the bounds become 480
        // by 320, which covers the window again once turned.
        setBounds(pf::CGRectMake(0, 0, b.size.height, b.size.width));
    } else if (orientation == pf::UIInterfaceOrientationPortraitUpsideDown) {
        radians = M_PI;
    }
    // Kept for the show and hide animations, which join their scale to it.
    mRotationTransform = pf::CGAffineTransformMakeRotation(static_cast<pf::CGFloat>(radians));
    if (animated) {
        pf::UIViewAnimation::beginAnimations("", nullptr);
    }
    setTransform(mRotationTransform);
    if (animated) {
        pf::UIViewAnimation::commitAnimations();
    }
}

// ---- layout and drawing

void VDSocialProgressHUD::layoutSubviews() {
    if (pf::UIView* parent = superview()) {
        // The HUD covers its whole parent; the visible box is just the part that drawRect paints.
        setFrame(parent->bounds());
    }
    const pf::CGRect all = bounds();
    const pf::CGFloat margin = this->margin();
    // Leaves one margin inside the box and one outside it on both sides: a width of 320 with a
    // margin of 20 leaves 240 for the content.
    const pf::CGFloat maxWidth = all.size.width - 4 * margin;
    pf::CGSize total{0, 0};

    pf::CGRect indicatorFrame = mIndicator ? mIndicator->bounds() : pf::CGRectZero;
    indicatorFrame.size.width = std::min(indicatorFrame.size.width, maxWidth);
    total.width = std::max(total.width, indicatorFrame.size.width);
    total.height += indicatorFrame.size.height;

    const std::string& text = mLabel->text();
    pf::CGSize labelSize = text.empty() ? pf::CGSize{0, 0} : pf::UIStringDrawing::sizeWithFont(text, mLabel->font());
    labelSize.width = std::min(labelSize.width, maxWidth);
    total.width = std::max(total.width, labelSize.width);
    total.height += labelSize.height;
    // The gap is added only between two parts that are both present.
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) {
        total.height += kPadding;
    }

    const std::string& details = mDetailsLabel->text();
    // Height left for the details. With a height of 480, a margin of 20, an indicator of 37 and a
    // label of 20, the total so far is 61 and 480 - 61 - 4 - 80 leaves 335.
    const pf::CGFloat remaining = all.size.height - total.height - kPadding - 4 * margin;
    pf::CGSize detailsSize = details.empty() ? pf::CGSize{0, 0}
                                             : pf::UIStringDrawing::sizeWithFont(details, mDetailsLabel->font(),
                                                                                 pf::CGSizeMake(maxWidth, remaining),
                                                                                 mDetailsLabel->lineBreakMode());
    total.width = std::max(total.width, detailsSize.width);
    total.height += detailsSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) {
        total.height += kPadding;
    }
    total.width += 2 * margin;
    total.height += 2 * margin;

    // The top of the content inside the centred box. With the same numbers and no details the box
    // is 61 + 40 = 101 high, half of 379 rounds to 190, and the indicator starts at 210 plus the
    // offset.
    pf::CGFloat y = roundHalf(all.size.height - total.height) + margin + yOffset();
    const pf::CGFloat x = xOffset();
    indicatorFrame.origin = pf::CGPointMake(roundHalf(all.size.width - indicatorFrame.size.width) + x, y);
    if (mIndicator) {
        mIndicator->setFrame(indicatorFrame);
    }
    y += indicatorFrame.size.height;
    // The gap conditions repeat those of the measuring above; if they differed, the content would
    // no longer sit centred in the box.
    if (labelSize.height > 0 && indicatorFrame.size.height > 0) {
        y += kPadding;
    }
    mLabel->setFrame(
        pf::CGRectMake(roundHalf(all.size.width - labelSize.width) + x, y, labelSize.width, labelSize.height));
    y += labelSize.height;
    if (detailsSize.height > 0 && (indicatorFrame.size.height > 0 || labelSize.height > 0)) {
        y += kPadding;
    }
    mDetailsLabel->setFrame(
        pf::CGRectMake(roundHalf(all.size.width - detailsSize.width) + x, y, detailsSize.width, detailsSize.height));

    // Squaring after the parts are placed is harmless to their position, since the box grows
    // evenly around its centre. A box of 200 by 101 in a 320 by 480 view becomes 200 by 200; a
    // side that wouldn't fit between the margins keeps its size.
    if (isSquare()) {
        pf::CGFloat larger = std::max(total.width, total.height);
        if (larger <= all.size.width - 2 * margin) {
            total.width = larger;
        }
        if (larger <= all.size.height - 2 * margin) {
            total.height = larger;
        }
    }
    const pf::CGSize minimum = minSize();
    // The minimum comes last and so overrides the square shape and the margins' limit.
    total.width = std::max(total.width, minimum.width);
    total.height = std::max(total.height, minimum.height);
    // drawRect paints from mSize, so a redraw is needed just when the size has changed.
    if (!pf::CGSizeEqualToSize(total, mSize)) {
        mSize = total;
        setNeedsDisplay();
    }
}

void VDSocialProgressHUD::drawRect(pf::CGRect) {
    auto c = pf::UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    const pf::CGRect all = bounds();
    if (dimBackground()) {
        // Two RGBA colours: fully transparent black at the centre and black at 0.75 at the edge.
        const pf::CGFloat components[8] = {0, 0, 0, 0, 0, 0, 0, 0.75f};
        const pf::CGFloat locations[2] = {0, 1};
        auto gradient =
            pf::CGGradientCreateWithColorComponents(pf::CGColorSpaceCreateDeviceRGB(), components, locations, 2);
        const pf::CGPoint center = pf::CGPointMake(all.size.width / 2, all.size.height / 2);
        // The radius is the shorter side. The drawing option carries the edge colour on beyond it,
        // so the far ends of a long view are dimmed as well.
        const pf::CGFloat radius = std::min(all.size.width, all.size.height);
        pf::CGContextDrawRadialGradient(c, gradient, center, 0, center, radius, pf::kCGGradientDrawsAfterEndLocation);
    }
    auto fill = color();
    // A colour that is set brings its own alpha, and opacity is then ignored.
    pf::CGContextSetFillColorWithColor(c, fill ? *fill : pf::UIColor::colorWithWhite(0, opacity()));
    // Centres the box with the same rounding and offsets as layoutSubviews, so box and content
    // stay together.
    const pf::CGRect box =
        pf::CGRectMake(roundHalf(all.size.width - mSize.width) + xOffset(),
                       roundHalf(all.size.height - mSize.height) + yOffset(), mSize.width, mSize.height);
    auto path = pf::CGPathCreateMutable();
    pf::CGPathAddRoundedRect(path, nullptr, box, 10, 10);
    pf::CGContextAddPath(c, path);
    pf::CGContextFillPath(c);
}

// ---- properties

#define VDS_HUD_GETTER(Type, name, field)                                                                              \
    Type VDSocialProgressHUD::name() const {                                                                           \
        std::lock_guard lock(mPropertyMutex);                                                                          \
        return field;                                                                                                  \
    }
// Stores the value and asks for no layout or redraw, so a new margin or colour shows when the HUD
// is next laid out or drawn.
#define VDS_HUD_SETTER(Type, name, field)                                                                              \
    void VDSocialProgressHUD::name(Type value) {                                                                       \
        std::lock_guard lock(mPropertyMutex);                                                                          \
        field = std::move(value);                                                                                      \
    }
// The lock must be released before the update, which on the main thread runs at once and reads the
// value back through a getter that takes the same lock.
#define VDS_HUD_WATCHED_SETTER(Type, name, field, key)                                                                 \
    void VDSocialProgressHUD::name(Type value) {                                                                       \
        {                                                                                                              \
            std::lock_guard lock(mPropertyMutex);                                                                      \
            field = std::move(value);                                                                                  \
        }                                                                                                              \
        observeValueForKeyPath(key);                                                                                   \
    }

// The watched properties are those shown by the labels and the indicator; the rest are read when
// the HUD is next shown, hidden, laid out or drawn.
VDS_HUD_GETTER(int, mode, mMode)
VDS_HUD_WATCHED_SETTER(int, setMode, mMode, kKeyMode)
VDS_HUD_GETTER(int, animationType, mAnimationType)
VDS_HUD_SETTER(int, setAnimationType, mAnimationType)
VDS_HUD_GETTER(std::optional<std::string>, labelText, mLabelText)
VDS_HUD_WATCHED_SETTER(std::optional<std::string>, setLabelText, mLabelText, kKeyLabelText)
VDS_HUD_GETTER(std::optional<std::string>, detailsLabelText, mDetailsLabelText)
VDS_HUD_WATCHED_SETTER(std::optional<std::string>, setDetailsLabelText, mDetailsLabelText, kKeyDetailsLabelText)
VDS_HUD_GETTER(pf::UIFont, labelFont, mLabelFont)
VDS_HUD_WATCHED_SETTER(const pf::UIFont&, setLabelFont, mLabelFont, kKeyLabelFont)
VDS_HUD_GETTER(pf::UIFont, detailsLabelFont, mDetailsLabelFont)
VDS_HUD_WATCHED_SETTER(const pf::UIFont&, setDetailsLabelFont, mDetailsLabelFont, kKeyDetailsLabelFont)
VDS_HUD_GETTER(float, opacity, mOpacity)
VDS_HUD_SETTER(float, setOpacity, mOpacity)
VDS_HUD_GETTER(std::optional<pf::UIColor>, color, mColor)
VDS_HUD_SETTER(std::optional<pf::UIColor>, setColor, mColor)
VDS_HUD_GETTER(float, xOffset, mXOffset)
VDS_HUD_SETTER(float, setXOffset, mXOffset)
VDS_HUD_GETTER(float, yOffset, mYOffset)
VDS_HUD_SETTER(float, setYOffset, mYOffset)
VDS_HUD_GETTER(float, margin, mMargin)
VDS_HUD_SETTER(float, setMargin, mMargin)
VDS_HUD_GETTER(pf::CGSize, minSize, mMinSize)
VDS_HUD_SETTER(pf::CGSize, setMinSize, mMinSize)
VDS_HUD_GETTER(bool, isSquare, mSquare)
VDS_HUD_SETTER(bool, setSquare, mSquare)
VDS_HUD_GETTER(bool, dimBackground, mDimBackground)
VDS_HUD_SETTER(bool, setDimBackground, mDimBackground)
VDS_HUD_GETTER(float, graceTime, mGraceTime)
VDS_HUD_SETTER(float, setGraceTime, mGraceTime)
VDS_HUD_GETTER(float, minShowTime, mMinShowTime)
VDS_HUD_SETTER(float, setMinShowTime, mMinShowTime)
VDS_HUD_GETTER(bool, removeFromSuperViewOnHide, mRemoveFromSuperViewOnHide)
VDS_HUD_SETTER(bool, setRemoveFromSuperViewOnHide, mRemoveFromSuperViewOnHide)
VDS_HUD_GETTER(bool, taskInProgress, mTaskInProgress)
VDS_HUD_SETTER(bool, setTaskInProgress, mTaskInProgress)
VDS_HUD_GETTER(float, progress, mProgress)
VDS_HUD_WATCHED_SETTER(float, setProgress, mProgress, kKeyProgress)
VDS_HUD_GETTER(std::shared_ptr<pf::UIView>, customView, mCustomView)
VDS_HUD_WATCHED_SETTER(std::shared_ptr<pf::UIView>, setCustomView, mCustomView, kKeyCustomView)
VDS_HUD_SETTER(VDSocialProgressHUD::Block, setCompletionBlock, mCompletionBlock)

std::shared_ptr<VDSocialProgressHUDDelegate> VDSocialProgressHUD::delegate() const {
    std::lock_guard lock(mPropertyMutex);
    // Returns an owning pointer, so the delegate can't vanish while the caller uses it, or null
    // when it has gone.
    return mDelegate.lock();
}

void VDSocialProgressHUD::setDelegate(std::weak_ptr<VDSocialProgressHUDDelegate> delegate) {
    std::lock_guard lock(mPropertyMutex);
    // Held weakly: the HUD doesn't keep its delegate alive.
    mDelegate = std::move(delegate);
}

VDSocialProgressHUD::Block VDSocialProgressHUD::completionBlock() const {
    std::lock_guard lock(mPropertyMutex);
    // Returns a copy, which is empty once done() has taken the block.
    return mCompletionBlock;
}
