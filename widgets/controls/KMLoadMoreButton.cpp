/*
 * Turns a touch-up inside the button into an optional delegate call, and switches title, spinner
 * and enabled flag together between idle and loading. A tap does not start the spinner by itself:
 * startAnimating has to be called when a request goes out, and stopAnimating when it ends.
 */
#include "widgets/controls/KMLoadMoreButton.h"

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UILabel.h"

bool KMLoadMoreButton::initWithFrame(pf::CGRect frame) {
    if (!pf::UIButton::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorTint);
    titleLabel()->setFont(gFont16);
    setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
    setTitleColor(gColorWhite, pf::UIControlStateHighlighted);
    setTitle(pf::localizedString("LOAD_MORE"), pf::UIControlStateNormal);
    auto self = std::static_pointer_cast<KMLoadMoreButton>(shared_from_this());
    // The button keeps this action, so a strong pointer captured in it would form a cycle and the
    // button would never be freed.
    std::weak_ptr<KMLoadMoreButton> weakSelf = self;
    addTarget(
        weakSelf,
        [weakSelf](pf::UIControl&, pf::UIEvent*) {
            if (auto button = weakSelf.lock()) {
                button->buttonPressed();
            }
        },
        pf::UIControlEventTouchUpInside);
    mActivityIndicatorView = pf::UIActivityIndicatorView::create(pf::UIActivityIndicatorViewStyleGray);
    mActivityIndicatorView->setCenter(pf::CGPointMake(100, 30));
    addSubview(mActivityIndicatorView);
    return true;
}

void KMLoadMoreButton::buttonPressed() {
    // The lock keeps the delegate alive through the call; once it is gone, a tap does nothing.
    auto delegate = mDelegate.lock();
    if (delegate && delegate->respondsToClickForMoreButtonPressed()) {
        delegate->clickForMoreButtonPressed();
    }
}

void KMLoadMoreButton::startAnimating() {
    mActivityIndicatorView->startAnimating();
    setTitle(pf::localizedString("LOADING"), pf::UIControlStateNormal);
    setEnabled(false);
}

void KMLoadMoreButton::stopAnimating() {
    mActivityIndicatorView->stopAnimating();
    setTitle(pf::localizedString("LOAD_MORE"), pf::UIControlStateNormal);
    setEnabled(true);
}
