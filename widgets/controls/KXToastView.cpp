#include "widgets/controls/KXToastView.h"

#include <algorithm>
#include <mutex>

#include "platform/base/RunLoop.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIKeyboard.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "platform/ui/kit/UIWindow.h"
#include "widgets/util/AppUtils.h"

namespace {

// The text is measured within 280 x 60 points; on a screen too narrow for that it wraps within less width and may
// take up to 120 points of height.
constexpr pf::CGFloat kTextWidth = 280;
constexpr pf::CGFloat kTextHeight = 60;
constexpr pf::CGFloat kTextHeightWhenNarrower = 120;
constexpr pf::CGFloat kTextInset = 20;
constexpr double kFadeInDuration = 0.3;
constexpr double kFadeOutDuration = 0.5;

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

// The one toast lives for the rest of the process: its holder is never destroyed.
std::shared_ptr<KXToastView>& theToast() {
    static auto* toast = new std::shared_ptr<KXToastView>();
    return *toast;
}

// alloc + init; the caller holds the class lock.
std::shared_ptr<KXToastView> makeToastLocked() {
    if (theToast()) {
        return nullptr;
    }
    auto toast = std::make_shared<KXToastView>();
    theToast() = toast;
    if (!toast->initWithFrame(pf::CGRectZero)) {
        theToast().reset();
        return nullptr;
    }
    return toast;
}

} // namespace

std::shared_ptr<KXToastView> KXToastView::sharedInstance() {
    std::lock_guard<std::mutex> guard(classLock());
    if (!theToast()) {
        makeToastLocked();
    }
    return theToast();
}

std::shared_ptr<KXToastView> KXToastView::create() {
    std::lock_guard<std::mutex> guard(classLock());
    return makeToastLocked();
}

void KXToastView::resetSharedInstance() {
    std::shared_ptr<KXToastView> toast;
    {
        std::lock_guard<std::mutex> guard(classLock());
        toast.swap(theToast());
    }
    if (toast) {
        toast->beginStep();
        toast->removeFromSuperview();
    }
}

bool KXToastView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(pf::UIColor::colorWithWhite(0, 0.8f));
    setClipsToBounds(true);
    layer()->setCornerRadius(8);
    mTextLabel = pf::UIView::create<pf::UILabel>(pf::CGRectZero);
    mTextLabel->setBackgroundColor(pf::UIColor::clearColor());
    mTextLabel->setTextAlignment(pf::UITextAlignmentCenter);
    mTextLabel->setFont(pf::UIFont::boldSystemFontOfSize(17));
    mTextLabel->setNumberOfLines(0);
    mTextLabel->setTextColor(pf::UIColor::whiteColor());
    addSubview(mTextLabel);
    return true;
}

void KXToastView::showTitle(const std::optional<std::string>& title) {
    mTitleText = title;
    mImage.reset();
    show();
    setNeedsDisplay();
}

void KXToastView::showTitleWithTimeLen(const std::optional<std::string>& title, int32_t seconds) {
    showTitle(title);
    mDisAppearTime = seconds;
}

void KXToastView::showTitleImage(const std::optional<std::string>& title, std::shared_ptr<const pf::UIImage> image) {
    mTitleText = title;
    mImage = std::move(image);
    show();
    setNeedsDisplay();
}

void KXToastView::layoutToast() {
    // The box (the text and 40 points each side) stays 10 points inside the screen: a longer text takes more lines
    // rather than running past the screen's edges.
    const pf::CGFloat screenWidth = pf::UIScreen::mainScreen().bounds().size.width;
    const pf::CGFloat textWidth = std::max<pf::CGFloat>(0, std::min<pf::CGFloat>(kTextWidth, screenWidth - 100));
    const pf::CGFloat textHeight = textWidth < kTextWidth ? kTextHeightWhenNarrower : kTextHeight;
    // Measured in the label's own (bold) font, so the box holds the lines the label draws; the label keeps 20 points
    // from the box's sides, so no line touches the box's edge.
    const pf::CGSize text = AppUtils::caculateStringSize(mTitleText, mTextLabel->font(),
                                                         pf::CGSizeMake(textWidth, textHeight));
    if (!mImage) {
        mImageRect = pf::CGRectZero;
        mSize = pf::CGSizeMake(text.width + 80, text.height + 80);
        mTextLabel->setFrame(pf::CGRectMake(kTextInset, 40, mSize.width - 2 * kTextInset, text.height));
    } else {
        const pf::CGSize picture = mImage->size();
        if (picture.width > text.width) {
            mSize = pf::CGSizeMake(picture.width + 80, picture.height + 120);
            mImageRect = pf::CGRectMake(40, 40, picture.width, picture.height);
        } else {
            mSize = pf::CGSizeMake(text.width + 80, picture.height + 120);
            mImageRect = pf::CGRectMake((mSize.width - picture.width) / 2, 40, picture.width, picture.height);
        }
        mTextLabel->setFrame(pf::CGRectMake(kTextInset, picture.height + 45, mSize.width - 2 * kTextInset, 40));
    }
    mTextLabel->setText(mTitleText.value_or(""));
}

uint64_t KXToastView::beginStep() {
    if (mStayTimer != 0) {
        pf::RunLoop::main()->cancelPerform(mStayTimer);
        mStayTimer = 0;
    }
    return ++mSerial;
}

void KXToastView::show() {
    const auto windows = pf::UIApplication::sharedApplication().windows();
    mDisAppearTime = kDefaultStay;
    layoutToast();
    if (windows.empty() || mState == kFadingIn) {
        return;
    }
    // Not the keyboard's window: the toast would go with the keyboard (a publish that dismisses the screen typed
    // in takes the keyboard down at once), and it would be centred on the keyboard rather than on the screen.
    const auto keyboard = pf::UIKeyboard::window();
    std::shared_ptr<pf::UIWindow> window;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden() && *it != keyboard) {
            window = *it;
            break;
        }
    }
    if (!window) {
        return;
    }
    const uint64_t serial = beginStep();
    setAlpha(0);
    const pf::CGRect area = window->bounds();
    setFrame(pf::CGRectMake((area.size.width - mSize.width) / 2, (area.size.height - mSize.height) / 2, mSize.width,
                            mSize.height));
    window->addSubview(std::static_pointer_cast<pf::UIView>(shared_from_this()));

    std::weak_ptr<KXToastView> weak = std::static_pointer_cast<KXToastView>(shared_from_this());
    pf::UIViewAnimation::beginAnimations("", nullptr);
    pf::UIViewAnimation::setAnimationDuration(kFadeInDuration);
    pf::UIViewAnimation::setAnimationDelegate(weak);
    pf::UIViewAnimation::setAnimationWillStartSelector([weak, serial](const std::string&, const pf::Id&) {
        if (auto toast = weak.lock(); toast && toast->mSerial == serial) {
            toast->mState = kFadingIn;
        }
    });
    pf::UIViewAnimation::setAnimationDidStopSelector([weak, serial](const std::string&, bool finished, const pf::Id&) {
        auto toast = weak.lock();
        if (!toast || toast->mSerial != serial) {
            return; // a newer show or fade-out has taken over
        }
        toast->mState = kSteady;
        if (finished) {
            toast->dismissWithDelay(toast->mDisAppearTime);
        } else {
            toast->removeFromSuperview(); // its window went away
        }
    });
    setAlpha(1);
    pf::UIViewAnimation::commitAnimations();
}

void KXToastView::hide() {
    dismissWithDelay(0);
}

void KXToastView::dismissWithDelay(int32_t seconds) {
    if (mState == kFadingOut) {
        return;
    }
    setAlpha(1);
    const uint64_t serial = beginStep();
    if (seconds <= 0) {
        fadeOut(serial);
        return;
    }
    // The wait is a timer, not the animation's delay, so the toast shows at full strength while it stays.
    std::weak_ptr<KXToastView> weak = std::static_pointer_cast<KXToastView>(shared_from_this());
    mStayTimer = pf::RunLoop::main()->performAfterDelay(
        [weak, serial] {
            if (auto toast = weak.lock(); toast && toast->mSerial == serial) {
                toast->mStayTimer = 0;
                toast->fadeOut(serial);
            }
        },
        double(seconds), {pf::kRunLoopCommonModes});
}

void KXToastView::fadeOut(uint64_t serial) {
    std::weak_ptr<KXToastView> weak = std::static_pointer_cast<KXToastView>(shared_from_this());
    pf::UIViewAnimation::beginAnimations("", nullptr);
    pf::UIViewAnimation::setAnimationDuration(kFadeOutDuration);
    pf::UIViewAnimation::setAnimationDelegate(weak);
    pf::UIViewAnimation::setAnimationWillStartSelector([weak, serial](const std::string&, const pf::Id&) {
        if (auto toast = weak.lock(); toast && toast->mSerial == serial) {
            toast->mState = kFadingOut;
        }
    });
    pf::UIViewAnimation::setAnimationDidStopSelector([weak, serial](const std::string&, bool, const pf::Id&) {
        if (auto toast = weak.lock(); toast && toast->mSerial == serial) {
            toast->mState = kSteady;
            toast->removeFromSuperview();
        }
    });
    setAlpha(0);
    pf::UIViewAnimation::commitAnimations();
}

void KXToastView::layoutSubviews() {
    layoutToast();
}

void KXToastView::drawRect(pf::CGRect) {
    if (mImage) {
        mImage->drawInRect(mImageRect);
    }
}
