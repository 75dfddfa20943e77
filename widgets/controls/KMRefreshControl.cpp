/*
 * Runs a three-state machine on the scroll events the host forwards. During a drag,
 * scrollViewDidScroll switches between pull-down and release; letting go in the release state goes
 * through doBeginRefreshing, which may refuse, and then tells the delegate. beginRefreshing
 * reaches the same start through an animated scroll and tells nobody, and stopRefreshing leads
 * back to idle. updateState changes label, arrow and spinner along with mState. The animation
 * blocks hold weak pointers and test mState again, since views and state may have changed by the
 * time they run.
 */
#include "widgets/controls/KMRefreshControl.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/base/Clock.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIScrollView.h"

namespace {

constexpr double kArrowAnimationDuration = 0.18;
constexpr double kScrollAnimationDuration = 0.25;

// The wall clock in seconds since 1970, with its fraction.
double wallClockSince1970() {
    return pf::Clock::currentTime() + pf::kTimeIntervalSince1970;
}

std::shared_ptr<pf::UILabel> makeLabel(pf::CGRect frame, const pf::UIFont& font, const pf::UIColor& textColor) {
    auto label = pf::UIView::create<pf::UILabel>(frame);
    label->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth);
    label->setFont(font);
    label->setTextColor(textColor);
    label->setShadowColor(pf::UIColor::colorWithWhite(1, 0.5f));
    label->setShadowOffset(pf::CGSizeMake(0.25f, 0.5f));
    label->setBackgroundColor(gColorClear);
    label->setTextAlignment(pf::UITextAlignmentCenter);
    return label;
}

// Lets an animation block outlive the scroll view without keeping it alive; a null argument gives
// an empty pointer, whose lock is null.
std::weak_ptr<pf::UIScrollView> weakScrollView(pf::UIScrollView* scrollView) {
    if (!scrollView) {
        return {};
    }
    return std::static_pointer_cast<pf::UIScrollView>(scrollView->weak_from_this().lock());
}

} // namespace

std::shared_ptr<KMRefreshControl> KMRefreshControl::create(pf::CGRect frame) {
    return pf::UIView::create<KMRefreshControl>(frame);
}

std::shared_ptr<KMRefreshControl> KMRefreshControl::create(pf::CGRect frame, const std::string& arrowImageName,
                                                           const pf::UIColor& textColor) {
    auto control = std::make_shared<KMRefreshControl>();
    if (!control->initWithFrame(frame, arrowImageName, textColor)) {
        return nullptr;
    }
    return control;
}

bool KMRefreshControl::initWithFrame(pf::CGRect frame) {
    return initWithFrame(frame, "blueArrow.png", gColorTextLightGray);
}

bool KMRefreshControl::initWithFrame(pf::CGRect frame, const std::string& arrowImageName,
                                     const pf::UIColor& textColor) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    const pf::CGFloat h = frame.size.height;
    const pf::CGFloat w = frame.size.width;
    setBackgroundColor(gColorTint);
    setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth);

    mStatusLabel = makeLabel(pf::CGRectMake(0, h - 50, w, 18), gBoldFont14, textColor);
    addSubview(mStatusLabel);

    mDateLabel = makeLabel(pf::CGRectMake(0, h - 24, w, 14), pf::UIFont::systemFontOfSize(12), textColor);
    addSubview(mDateLabel);

    mArrowImage = pf::CALayer::layer();
    mArrowImage->setFrame(pf::CGRectMake(25, h - 65, 30, 55));
    mArrowImage->setContentsGravity(pf::kCAGravityResizeAspect);
    mArrowImage->setContents(pf::UIImage::imageNamed(arrowImageName));
    mArrowImage->setContentsScale(gScreenScale);
    layer()->addSublayer(mArrowImage);

    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleGray);
    mActivityIndicatorView->setCenter(pf::CGPointMake(40, h / 2));
    addSubview(mActivityIndicatorView);

    // Zero means 1970, far enough back that the first refresh and the first date shown are not
    // held off by the minimum intervals.
    mLastRefreshTime = 0;
    mLastUpdateTime = 0;
    mState = kStatePullDown;
    return true;
}

void KMRefreshControl::willMoveToSuperview(pf::UIView* newSuperview) {
    pf::UIView::willMoveToSuperview(newSuperview);
    // Being added applies the current state again, which fills in the status text that
    // initWithFrame leaves unset. A null superview means removal and needs no update.
    if (newSuperview) {
        updateState(mState);
    }
}

void KMRefreshControl::updateState(int32_t state) {
    switch (state) {
    case kStateRefreshing:
        mStatusLabel->setText(pf::localizedString("REFRESHING"));
        mActivityIndicatorView->startAnimating();
        pf::CATransaction::begin();
        pf::CATransaction::setAnimationDuration(kArrowAnimationDuration);
        // With actions disabled the arrow vanishes at once instead of fading under the spinner
        // that takes its place.
        pf::CATransaction::setDisableActions(true);
        mArrowImage->setHidden(true);
        pf::CATransaction::commit();
        break;
    case kStateRelease:
        mStatusLabel->setText(pf::localizedString("RELEASE_TO_REFRESH"));
        pf::CATransaction::begin();
        pf::CATransaction::setAnimationDuration(kArrowAnimationDuration);
        mArrowImage->setTransform(pf::CATransform3DMakeRotation(float(M_PI), 0, 0, 1));
        pf::CATransaction::commit();
        break;
    case kStatePullDown:
        mStatusLabel->setText(pf::localizedString("PULL_DOWN_TO_REFRESH"));
        mActivityIndicatorView->stopAnimating();
        pf::CATransaction::begin();
        pf::CATransaction::setAnimationDuration(kArrowAnimationDuration);
        pf::CATransaction::setDisableActions(false);
        mArrowImage->setHidden(false);
        // Refreshing only hides the arrow and leaves any half turn on it, so idle has to undo
        // both.
        mArrowImage->setTransform(pf::CATransform3DIdentity);
        pf::CATransaction::commit();
        break;
    default:
        return;
    }
    // Reached only by the three known states; any other value has returned above and leaves mState
    // as it was.
    mState = state;
}

void KMRefreshControl::scrollViewDidScroll(pf::UIScrollView* scrollView) {
    // Only a finger's drag may change the state, not the bounce or a programmed scroll.
    if (!scrollView || !scrollView->isDragging()) {
        return;
    }
    const double offset = scrollView->contentOffset().y;
    // Cut toward zero, so -65.9 counts as -65. A non-finite offset reads as 0, because converting
    // it to int would be undefined.
    const int y = std::isfinite(offset) ? int(std::trunc(offset)) : 0;
    const int trigger = int(kTriggerOffset);
    // Each switch needs both a position and a direction, taken against the previous event's
    // offset. Going from -60 to -66 arms the refresh, back to -65 keeps it armed, and -64 disarms
    // it.
    if (mState == kStateRelease && y >= -(trigger - 1) && y > mDraggingOffsetY) {
        updateState(kStatePullDown);
    } else if (mState == kStatePullDown && y <= -trigger && y < mDraggingOffsetY) {
        updateState(kStateRelease);
    }
    mDraggingOffsetY = y;
}

void KMRefreshControl::scrollViewDidEndDragging(pf::UIScrollView* scrollView) {
    if (mState != kStateRelease || !scrollView) {
        return;
    }
    // The release state alone is not enough, since beginRefreshing also sets it while its scroll
    // runs. The delegate is called after the state has become refreshing, so it may call
    // stopRefreshing from inside the call.
    if (scrollView->contentOffset().y <= -kTriggerOffset && doBeginRefreshing(scrollView)) {
        auto delegate = mDelegate.lock();
        if (delegate && delegate->respondsToRefreshControlDidBeginRefresh()) {
            delegate->refreshControlDidBeginRefresh(*this);
        }
    }
}

bool KMRefreshControl::doBeginRefreshing(pf::UIScrollView* scrollView) {
    const double now = wallClockSince1970();
    // Only a start in the last 3 s counts: a previous start "in the future" (the wall clock was set back) does not
    // block refreshing.
    const double since = now - mLastRefreshTime;
    // After a start at 100 s, one at 102 s is refused and one at 103 s goes ahead; with the clock
    // set back to 90 s the difference is -10, which also goes ahead.
    if (since >= 0 && since < kMinimumRefreshInterval) {
        updateState(kStatePullDown);
        return false;
    }
    // Noted only for an accepted start, so refused attempts do not lengthen the wait.
    mLastRefreshTime = now;
    ZRPlayerView::stopShared();
    if (scrollView) {
        // The inset holds the header in view; without it the content would spring back over it
        // when the pull ends.
        scrollView->setContentInset(pf::UIEdgeInsetsMake(float(kTriggerOffset), 0, 0, 0));
    }
    updateState(kStateRefreshing);
    return true;
}

void KMRefreshControl::beginRefreshing(pf::UIScrollView* scrollView) {
    if (mState != kStatePullDown) {
        return;
    }
    // Set directly instead of through updateState, so label and arrow stay as they are. It marks
    // the start as pending and turns away a second call during the scroll.
    mState = kStateRelease;
    auto weakSelf = std::weak_ptr<KMRefreshControl>(std::static_pointer_cast<KMRefreshControl>(shared_from_this()));
    auto weakScroll = weakScrollView(scrollView);
    pf::UIView::animateWithDuration(
        kScrollAnimationDuration,
        [weakScroll] {
            if (auto scroll = weakScroll.lock()) {
                scroll->setContentOffset(pf::CGPointMake(0, -float(kTriggerOffset)));
            }
        },
        [weakSelf, weakScroll](bool finished) {
            auto self = weakSelf.lock();
            // A stopRefreshing during the scroll has put the state back to idle, and the pending
            // start is then dropped.
            if (finished && self && self->mState == kStateRelease) {
                // The locked pointer lives until the call returns. If the scroll view is gone,
                // null is passed and the refresh starts without an inset.
                self->doBeginRefreshing(weakScroll.lock().get());
            }
        });
}

void KMRefreshControl::stopRefreshing(pf::UIScrollView* scrollView) {
    // Page replies stop the header even when no refresh was running, as after loading more;
    // returning here keeps the list from jumping to the top.
    if (mState == kStatePullDown) {
        return;
    }
    // Idle is set before the animation, so a new refresh can begin while it runs.
    updateState(kStatePullDown);
    auto weakSelf = std::weak_ptr<KMRefreshControl>(std::static_pointer_cast<KMRefreshControl>(shared_from_this()));
    auto weakScroll = weakScrollView(scrollView);
    pf::UIView::animateWithDuration(
        kScrollAnimationDuration,
        [weakScroll] {
            if (auto scroll = weakScroll.lock()) {
                scroll->setContentInset(pf::UIEdgeInsetsZero);
            }
        },
        [weakSelf, weakScroll](bool finished) {
            auto self = weakSelf.lock();
            auto scroll = weakScroll.lock();
            // A refresh begun in the meantime has left idle, and scrolling to the top would hide
            // its header.
            if (self && scroll && self->mState == kStatePullDown) {
                scroll->setContentOffset(pf::CGPointMake(0, 0), finished);
            }
        });
}

void KMRefreshControl::updateLastUpdateTime() {
    setLastUpdateTime(wallClockSince1970());
}

void KMRefreshControl::setLastUpdateTime(double time) {
    // Written as a negation so that NaN is ignored too, since every ordered comparison with it is
    // false.
    if (!(time - mLastUpdateTime >= 1.0)) {
        return;
    }
    mLastUpdateTime = time;
    // A fresh formatter picks up the device's locale and time zone as they are now.
    pf::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    // The formatter counts from the platform's reference date, so the offset that
    // wallClockSince1970 added is taken off again.
    mDateLabel->setText(pf::localizedString("LAST_UPDATED_TITLE") +
                        formatter.stringFromTimeInterval(time - pf::kTimeIntervalSince1970));
}
