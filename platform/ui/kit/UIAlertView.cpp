/*
 * Builds, measures, shows and takes down a modal alert. initWithTitle makes the panel, the labels
 * and the buttons; show() sizes and centres the alert and puts it into an overlay window that
 * becomes key, and endDismissal takes it out again and passes the key window on. The alerts share
 * one static list, which the base class reaches through shown(). sizeThatFits and placeParts walk
 * the same vertical steps, so a change of spacing in one has to be made in the other.
 */
#include "platform/ui/kit/UIAlertView.h"

#include <cmath>

#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"

namespace pf {
namespace {

constexpr CGFloat kAlertWidth = UIAlertView::kWidth;
constexpr CGFloat kAlertMargin = 16;
constexpr CGFloat kAlertButtonHeight = 44;

} // namespace

UIChoiceView::Shown& UIAlertView::alerts() {
    static Shown s;
    return s;
}

UIChoiceView::Shown& UIAlertView::shown() const {
    return alerts();
}

bool _UIAlertOverlayWindow::initWithFrame(CGRect frame) {
    if (!UIWindow::initWithFrame(frame)) {
        return false;
    }
    setWindowLevel(UIWindowLevelAlert);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    return true;
}

bool UIAlertView::initWithTitle(const std::string& title, const std::string& message,
                                std::weak_ptr<UIAlertViewDelegate> delegate,
                                std::optional<std::string> cancelButtonTitle,
                                const std::vector<std::string>& otherButtonTitles) {
    mTitle = title;
    mMessage = message;
    mDelegate = std::move(delegate);
    mButtonTitles.clear();
    // −1 matches no button, so without a cancel title placeParts stacks the buttons in plain index
    // order.
    mCancelIndex = -1;
    if (cancelButtonTitle) {
        mButtonTitles.push_back(*cancelButtonTitle);
        mCancelIndex = 0;
    }
    for (const auto& other : otherButtonTitles) {
        mButtonTitles.push_back(other);
    }
    setBackgroundColor(UIColor::clearColor());
    if (mPanel) {
        mPanel->removeFromSuperview();
    }
    mPanel = UIView::create<UIImageView>(bounds());
    mPanel->setTag(0);
    mPanel->setBackgroundColor(UIColor::colorWithWhite(0.97f, 1));
    mPanel->layer()->setCornerRadius(kCornerRadius);
    mPanel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 keeps the panel behind the labels, which are added after it.
    insertSubviewAtIndex(mPanel, 0);
    mTitleLabel = UIView::create<UILabel>();
    mTitleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    mTitleLabel->setTextAlignment(UITextAlignmentCenter);
    // Zero lines means no limit, so a long title wraps and the alert grows with it.
    mTitleLabel->setNumberOfLines(0);
    mMessageLabel = UIView::create<UILabel>();
    mMessageLabel->setFont(UIFont::systemFontOfSize(13));
    mMessageLabel->setTextAlignment(UITextAlignmentCenter);
    mMessageLabel->setNumberOfLines(0);
    addSubview(mTitleLabel);
    addSubview(mMessageLabel);
    mTitleLabel->setText(mTitle);
    mMessageLabel->setText(mMessage);
    rebuildButtons();
    return true;
}

void UIAlertView::setTitle(const std::string& title) {
    mTitle = title;
    mTitleLabel->setText(title);
    setNeedsLayout();
}

void UIAlertView::setMessage(const std::string& message) {
    mMessage = message;
    mMessageLabel->setText(message);
    setNeedsLayout();
}

// The proposed size is ignored, as the width is fixed. With a title 20 high, a message 16 high and
// two buttons sharing a row, the height is 20 + 20 + 4 + 16 + 20 + 44 = 124; three buttons take
// three rows and make it 212.
CGSize UIAlertView::sizeThatFits(CGSize) const {
    CGFloat textWidth = kAlertWidth - 2 * kAlertMargin;
    CGFloat height = 20;
    if (!mTitle.empty()) {
        height += mTitleLabel->sizeThatFits(CGSizeMake(textWidth, 0)).height + 4;
    }
    if (!mMessage.empty()) {
        height += mMessageLabel->sizeThatFits(CGSizeMake(textWidth, 0)).height;
    }
    height += 20;
    size_t rows = mButtons.size() == 2 ? 1 : mButtons.size();
    return CGSizeMake(kAlertWidth, height + CGFloat(rows) * kAlertButtonHeight);
}

void UIAlertView::layoutSubviews() {
    // A panel that has been taken out or moved to another view keeps the frame it has.
    if (mPanel && mPanel->superview() == this) {
        mPanel->setFrame(bounds());
    }
    placeParts();
}

void UIAlertView::placeParts() {
    CGFloat width = bounds().size.width;
    // Taken from the actual width, so a resized alert still wraps its text to fit; at 270 points
    // the text gets 238.
    CGFloat textWidth = width - 2 * kAlertMargin;
    CGFloat y = 20;
    CGSize titleSize = mTitle.empty() ? CGSizeZero : mTitleLabel->sizeThatFits(CGSizeMake(textWidth, 0));
    mTitleLabel->setFrame(CGRectMake(kAlertMargin, y, textWidth, titleSize.height));
    if (!mTitle.empty()) {
        y += titleSize.height + 4;
    }
    CGSize messageSize = mMessage.empty() ? CGSizeZero : mMessageLabel->sizeThatFits(CGSizeMake(textWidth, 0));
    mMessageLabel->setFrame(CGRectMake(kAlertMargin, y, textWidth, messageSize.height));
    y += messageSize.height + 20;
    if (mButtons.size() == 2) {
        // Two buttons side by side, the cancel button on the left.
        long left = mCancelIndex == 1 ? 1 : 0;
        // The other button is 1 − left. With the cancel button at index 1, button 1 goes to x = 0
        // and button 0 to x = 135 in a 270-point alert; without a cancel button, button 0 is on
        // the left.
        mButtons[size_t(left)]->setFrame(CGRectMake(0, y, width / 2, kAlertButtonHeight));
        mButtons[size_t(1 - left)]->setFrame(CGRectMake(width / 2, y, width / 2, kAlertButtonHeight));
        return;
    }
    // Stacked, the cancel button last.
    for (long i = 0; i < long(mButtons.size()); ++i) {
        if (i == mCancelIndex) {
            continue;
        }
        mButtons[size_t(i)]->setFrame(CGRectMake(0, y, width, kAlertButtonHeight));
        y += kAlertButtonHeight;
    }
    // By now y lies below the other buttons. With three buttons and cancel index 0, buttons 1 and
    // 2 take the first two rows and button 0 the third, 88 points down.
    if (mCancelIndex >= 0 && mCancelIndex < long(mButtons.size())) {
        mButtons[size_t(mCancelIndex)]->setFrame(CGRectMake(0, y, width, kAlertButtonHeight));
    }
}

void UIAlertView::show() {
    if (isVisible()) {
        return;
    }
    // Holds the alert through the delegate calls below, and gives addSubview the shared pointer it
    // is passed.
    auto keep = std::static_pointer_cast<UIAlertView>(self());
    auto& app = UIApplication::sharedApplication();
    // Has to be read before makeKeyAndVisible, which makes the overlay window key.
    mPreviousKeyWindow = app.keyWindow();
    beginShowing();
    if (auto d = delegate()) {
        d->willPresentAlertView(*this);
    }
    CGRect screen = UIScreen::mainScreen().bounds();
    mWindow = UIView::create<_UIAlertOverlayWindow>(screen);
    // Measured after willPresent, so a title or message the delegate changes there still counts.
    // The origin is rounded down to whole points: a screen 375 wide gives x = 52, not 52.5.
    CGSize size = sizeThatFits(CGSizeZero);
    setFrame(CGRectMake(std::floor((screen.size.width - size.width) / 2),
                        std::floor((screen.size.height - size.height) / 2), size.width, size.height));
    placeParts();
    mWindow->addSubview(keep);
    mWindow->makeKeyAndVisible();
    if (auto d = delegate()) {
        d->didPresentAlertView(*this);
    }
}

void UIAlertView::reportClicked(long index) {
    if (auto d = delegate()) {
        d->alertViewClickedButtonAtIndex(*this, index);
    }
}

void UIAlertView::reportWillDismiss(long index) {
    if (auto d = delegate()) {
        d->alertViewWillDismissWithButtonIndex(*this, index);
    }
}

void UIAlertView::endDismissal(long index) {
    // Moving the window into a local empties mWindow before the delegate is called, so an alert
    // shown again from didDismiss can store a new window without this call hiding it.
    auto window = std::move(mWindow);
    removeFromSuperview();
    if (auto d = delegate()) {
        d->alertViewDidDismissWithButtonIndex(*this, index);
    }
    if (window) {
        // Asked after didDismiss and before hiding. If the delegate has just shown another alert,
        // that alert's window is key, wasKey is false and the key window is left alone.
        bool wasKey = window->isKeyWindow();
        window->setHidden(true);
        if (wasKey) {
            auto previous = mPreviousKeyWindow.lock();
            // The earlier window is held weakly and may be gone or hidden by now; then no window
            // is key.
            if (previous && !previous->isHidden()) {
                previous->makeKeyWindow();
            } else {
                UIApplication::sharedApplication().setKeyWindow(nullptr);
            }
        }
    }
}

std::shared_ptr<UIAlertView> UIAlertView::frontAlert() {
    // Every view of the alerts' kind is an alert.
    return std::static_pointer_cast<UIAlertView>(front(alerts()));
}

bool UIAlertView::hasPendingDismissal() {
    return alerts().pendingDismissals > 0;
}

// The key window is not handed back here; UIApplication::reset clears it itself after calling
// this.
void UIAlertView::reset() {
    for (auto& view : dropAll(alerts())) {
        auto alert = std::static_pointer_cast<UIAlertView>(view);
        alert->mWindow.reset();
        alert->mPreviousKeyWindow.reset();
    }
}

std::string UIAlertView::description() const {
    std::string d = UIView::description();
    // The title goes in before the last character of the base text, which therefore must not be
    // empty.
    d.insert(d.size() - 1, "; title = '" + mTitle + "'");
    return d;
}

} // namespace pf
