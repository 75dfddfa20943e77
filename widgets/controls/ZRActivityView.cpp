/*
 * Runs a waiting overlay through show, wait, fade-out and removal. showWithTitle() puts the view
 * into its own window; dismiss() works out how long it must still stay, then fades at once or
 * through a run loop timer. Each show or dismiss takes a new serial number from beginStep(), and
 * delayed work carrying an older number does nothing. Removal from the window ends in
 * didMoveToSuperview(), which hides the window and tells the delegate.
 */
#include "widgets/controls/ZRActivityView.h"

#include <algorithm>
#include <cfloat>

#include "app/globals/ZRGlobals.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/controls/KXToastView.h"

namespace {

constexpr double kFadeDuration = 0.25;
constexpr pf::CGFloat kWrapWidth = 240;

// The clock counts from the reference date; adding the offset gives seconds since 1970, as
// appearedTimestamp() promises.
double now() {
    return pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
}

} // namespace

ZRActivityView::~ZRActivityView() {
    if (mFadeTimer != 0) {
        pf::RunLoop::main()->cancelPerform(mFadeTimer);
    }
}

// The frame passed in is ignored: the view stays zero-sized until showWithTitle() gives it the
// screen's bounds.
bool ZRActivityView::initWithFrame(pf::CGRect) {
    if (!pf::UIView::initWithFrame(pf::CGRectZero)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::clearColor());
    setExclusiveTouch(false);

    mContentView = pf::UIView::create(pf::CGRectZero);
    mContentView->setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.65f));
    mContentView->setClipsToBounds(false);
    auto* box = mContentView->layer();
    box->setCornerRadius(5);
    box->setBorderWidth(0.5f);
    box->setBorderColor(pf::UIColor::whiteColor());
    box->setShadowColor(pf::UIColor::blackColor());
    box->setShadowOpacity(1);
    box->setShadowOffset(pf::CGSizeZero);

    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleWhiteLarge);
    mActivityIndicatorView->setHidesWhenStopped(true);
    // A starting place only; calculateLayoutForBounds() moves the spinner while it runs.
    mActivityIndicatorView->setCenter(pf::CGPointMake(160, 220));

    mTextLabel = pf::UIView::create<pf::UILabel>(pf::CGRectMake(60, 240, 200, 20));
    mTextLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTextLabel->setTextColor(pf::UIColor::whiteColor());
    mTextLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTextLabel->setFont(gBoldFont16);
    mTextLabel->setNumberOfLines(0);

    addSubview(mContentView);
    addSubview(mActivityIndicatorView);
    addSubview(mTextLabel);
    return true;
}

void ZRActivityView::setDelegate(const std::shared_ptr<ZRActivityViewDelegate>& delegate) {
    mDelegate = delegate;
    // The raw address is kept beside the weak pointer because a delegate in its own destructor can
    // no longer be reached through the latter, yet detachDelegate() must still recognise it.
    mDelegateIdentity = delegate.get();
}

void ZRActivityView::detachDelegate(const ZRActivityViewDelegate* object) {
    if (object != nullptr && object == mDelegateIdentity) {
        mDelegate.reset();
        mDelegateIdentity = nullptr;
    }
}

void ZRActivityView::setHidesBackground(bool hides) {
    mHidesBackground = hides;
    mContentView->setHidden(hides);
}

// Cancels a waiting fade-out and makes a running one stale. If a dismissal took serial 5 and the
// overlay is shown again, the serial becomes 6 and the completion holding 5 leaves the overlay in
// place.
uint64_t ZRActivityView::beginStep() {
    if (mFadeTimer != 0) {
        pf::RunLoop::main()->cancelPerform(mFadeTimer);
        mFadeTimer = 0;
    }
    return ++mSerial;
}

void ZRActivityView::showWithTitle(const std::optional<std::string>& title) {
    mAppearedTimestamp = now();
    // Drops the stay of an earlier last message, so it cannot delay the next dismissal.
    mMessageShownAt = -1;
    if (!mWindow) {
        mWindow = pf::UIView::create<pf::UIWindow>(gScreenBounds);
        mWindow->setBackgroundColor(pf::UIColor::clearColor());
        mWindow->setWindowLevel(pf::UIWindowLevelStatusBar);
    }
    setAlpha(0);
    setFrame(gScreenBounds);
    // The spinner must start before the layout below, which reads isAnimating() to size the box.
    mActivityIndicatorView->startAnimating();
    mTextLabel->setText(title.value_or(""));
    calculateLayoutForBounds(gScreenBounds, title);
    setExclusiveTouch(false);
    // Turns touches back on for both view and window, as dismissWithTitle() may have switched them
    // off.
    setUserInteractionEnabled(true);
    mWindow->setUserInteractionEnabled(true);
    mWindow->addSubview(std::static_pointer_cast<pf::UIView>(shared_from_this()));
    mWindow->setHidden(false);

    beginStep(); // a fade-out waiting or running no longer takes the overlay away
    pf::UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
}

void ZRActivityView::dismiss() {
    double delay = delayTimeInterval();
    if (mMessageShownAt >= 0) {
        // The longer wait wins. Shown at 100.0 and dismissed at 100.3, the overlay has 0.7 s left;
        // a stay already over gives a negative value, which max() discards.
        delay = std::max(delay, mMessageShownAt + KXToastView::kDefaultStay - now());
    }
    const uint64_t serial = beginStep();
    if (delay <= 0) {
        fadeOut(serial);
        return;
    }
    // The wait is a timer, not the animation's delay, so the overlay shows in full until its fade begins.
    std::weak_ptr<ZRActivityView> weak = std::static_pointer_cast<ZRActivityView>(shared_from_this());
    // The timer holds the overlay weakly, so waiting does not keep it alive. The common modes let
    // it fire during scrolling too.
    mFadeTimer = pf::RunLoop::main()->performAfterDelay(
        [weak, serial] {
            if (auto overlay = weak.lock(); overlay && overlay->mSerial == serial) {
                // The timer has fired, so its handle is cleared before anything could try to
                // cancel it.
                overlay->mFadeTimer = 0;
                overlay->fadeOut(serial);
            }
        },
        delay, {pf::kRunLoopCommonModes});
}

void ZRActivityView::fadeOut(uint64_t serial) {
    // The completion holds the overlay: its delegate may let go of it when told it has gone.
    auto self = std::static_pointer_cast<ZRActivityView>(shared_from_this());
    pf::UIView::animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); },
        [self, serial](bool) {
            // A second dismiss() during the fade also lands here: the first completion gives way
            // and the later one removes the overlay.
            if (self->mSerial != serial) {
                return; // shown again meanwhile
            }
            self->mActivityIndicatorView->stopAnimating();
            self->removeFromSuperview();
        });
}

void ZRActivityView::dismissWithTitle(const std::optional<std::string>& title) {
    if (title && !title->empty()) {
        // Stopped before the layout, so the box is sized for text alone. With a null or empty
        // title the spinner and old text stay.
        mActivityIndicatorView->stopAnimating();
        mTextLabel->setText(*title);
        calculateLayoutForBounds(gScreenBounds, title);
        mMessageShownAt = now();
    }
    // Its window would otherwise catch what the overlay lets through.
    setUserInteractionEnabled(false);
    if (mWindow) {
        mWindow->setUserInteractionEnabled(false);
    }
    dismiss();
}

double ZRActivityView::delayTimeInterval() const {
    const double elapsed = now() - mAppearedTimestamp;
    // A negative elapsed time, from a clock set back, counts as no wait instead of a longer one.
    return elapsed >= 0 && elapsed < 1 ? 1 - elapsed : 0;
}

// Centres everything in the bounds. Without a title the box is 80 x 60; with one it is the text's
// width plus 40, at least 80: text 100 wide gives 140, text 30 wide gives 80.
void ZRActivityView::calculateLayoutForBounds(pf::CGRect bounds, const std::optional<std::string>& title) {
    const pf::CGFloat W = bounds.size.width, H = bounds.size.height;
    const bool spinning = mActivityIndicatorView->isAnimating();
    pf::CGFloat w = 80, h = 60;
    const bool titled = title && !title->empty();
    if (titled) {
        mTextLabel->setNumberOfLines(1);
        mTextLabel->sizeToFit();
        const pf::UIFont font = mTextLabel->font();
        pf::CGSize text = pf::UIStringDrawing::sizeWithFont(*title, font);
        // Measured on one line first; only text wider than 240 is measured again with word wrap.
        if (text.width > kWrapWidth) {
            text = pf::UIStringDrawing::sizeWithFont(*title, font, pf::CGSizeMake(kWrapWidth, FLT_MAX),
                                                     pf::UILineBreakModeWordWrap);
            // The box grows to the wrapped height: the label shows every line of it.
            mTextLabel->setNumberOfLines(0);
        }
        h = spinning ? text.height + 67 : text.height + 40;
        // Under the spinner the title starts 15 points below the middle; a title of more than one line would run
        // past the box's bottom there, so it rises to stay 4 points inside it.
        const pf::CGFloat y = spinning ? std::min(H / 2 + 15, (H + h) / 2 - text.height - 4) : (H - text.height) / 2;
        mTextLabel->setFrame(pf::CGRectMake((W - text.width) / 2, y, text.width, text.height));
        w = std::max<pf::CGFloat>(80, text.width + 40);
    }
    const pf::CGFloat top = (H - h) / 2;
    mContentView->setFrame(pf::CGRectMake((W - w) / 2, top, w, h));
    if (spinning) {
        // With a title the spinner sits 28 points below the box's top, leaving room for the text;
        // alone it takes the middle.
        mActivityIndicatorView->setCenter(pf::CGPointMake(W / 2, titled ? top + 28 : top + h / 2));
    }
}

// Called on adding as well as on removal; only removal goes on. The window is hidden before the
// delegate hears of it, so a delegate that shows the overlay again at once does not have its
// window hidden afterwards.
void ZRActivityView::didMoveToSuperview() {
    if (superview() != nullptr) {
        return;
    }
    if (mWindow) {
        mWindow->setHidden(true);
    }
    if (auto delegate = mDelegate.lock()) {
        delegate->activityViewDidDismiss(*this);
    }
}
