/*
 * Takes an e-mail address, checks it and asks the network centre to recover the password, then
 * ends the waiting indicator with the server's answer. The answer comes back as one of two
 * notifications, observed only from a request until its first answer or the screen's teardown. The
 * field exists between loadView and releaseUI, so the methods that use it outside loadView test it
 * first.
 */
#include "app/signin/FindPwdViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/signin/LoginViewController.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UILabel.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/util/NSString+Match.h"

std::shared_ptr<FindPwdViewController> FindPwdViewController::create() {
    return pf::UIViewController::create<FindPwdViewController>();
}

bool FindPwdViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("Retrieve_password"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    return true;
}

// The base's teardown stops the observing.
FindPwdViewController::~FindPwdViewController() = default;

void FindPwdViewController::loadView() {
    ZRViewController::loadView();
    // The content is built once and kept until releaseUI; a repeated load only adds it to the
    // wrapper again.
    if (!mContentView) {
        std::weak_ptr<FindPwdViewController> weak = std::static_pointer_cast<FindPwdViewController>(selfRef());
        mContentView = pf::UIView::create(bounds());
        mContentView->setBackgroundColor(gColorBackground);

        // The box only draws the rounded border. The field is its sibling, not its child, so both
        // frames are in the content view's coordinates: the field lies 5 points inside at the
        // sides and 6 at top and bottom.
        auto box = pf::UIView::create(pf::CGRectMake(15, 20, 290, 43));
        box->layer()->setBorderWidth(1);
        box->layer()->setBorderColor(gColorTint);
        box->setClipsToBounds(true);
        box->layer()->setCornerRadius(4);
        mContentView->addSubview(box);

        mAccountField = LoginViewController::makeSignInField(pf::CGRectMake(20, 26, 280, 31), weak);
        mAccountField->setTag(0);
        mAccountField->setReturnKeyType(pf::UIReturnKeyDone);
        mAccountField->setKeyboardType(pf::UIKeyboardTypeEmailAddress);
        mAccountField->setPlaceholder(pf::localizedString("EMAIL_ADDRESS"));
        mContentView->addSubview(mAccountField);

        auto done = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        done->setFrame(pf::CGRectMake(15, 88, 290, 43));
        // The caps keep the picture's rounded ends undistorted. Of the 290 by 43 button, 61 points
        // at each side and 20 at top and bottom stay fixed, leaving 168 by 3 to stretch. Without
        // the picture the button has no background but still works.
        if (auto background = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
            done->setBackgroundImage(background->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(20, 61, 20, 61)),
                                     pf::UIControlStateNormal);
        }
        done->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        done->titleLabel()->setFont(gBoldFont19);
        done->setTitle(pf::localizedString("DONE"), pf::UIControlStateNormal);
        done->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->doneButton();
                }
            },
            pf::UIControlEventTouchUpInside);
        mContentView->addSubview(done);
    }
    mWrapperView->addSubview(mContentView);
}

// The field is cleared along with the content that holds it, so that the null tests elsewhere tell
// whether the page is built.
void FindPwdViewController::releaseUI() {
    ZRViewController::releaseUI();
    mContentView.reset();
    mAccountField.reset();
}

void FindPwdViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (mAccountField) {
        mAccountField->becomeFirstResponder();
    }
}

void FindPwdViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Leaves the focus alone when viewWillAppear already obtained it.
    if (mAccountField && !mAccountField->isFirstResponder()) {
        mAccountField->becomeFirstResponder();
    }
}

// A touch that reaches the screen itself puts the keyboard away.
void FindPwdViewController::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    if (mAccountField) {
        mAccountField->resignFirstResponder();
    }
}

void FindPwdViewController::doneButton() {
    if (!mAccountField) {
        return;
    }
    // The keyboard goes down first, so it does not stay up behind the alert or the waiting
    // indicator.
    mAccountField->resignFirstResponder();
    const std::string address = mAccountField->text();
    // A rejected address returns before the indicator starts and before any observer is touched,
    // so there is nothing to undo.
    if (!NSString_Match::isEmailAddress(address)) {
        AppUtils::showAlertView(pf::localizedString("INVALID_EMAIL_ADDRESS_PROMPT"));
        return;
    }
    startWaiting();
    // One request at a time observed: a second tap replaces the observers rather than adding to them.
    stopObserving();
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<FindPwdViewController> weak = std::static_pointer_cast<FindPwdViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    // Both observers are added before the request is sent, so that even an immediate answer finds
    // them.
    center.addObserver(observer, "kRetrievePasswordOK", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onResetPasswordOK(notification);
        }
    });
    center.addObserver(observer, "kRetrievePasswordFailed", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onResetPasswordFailed(notification);
        }
    });
    NFNetworkCenter::sharedCenter()->retrievePasswordByAccount(address);
}

// Removes both names, because a request has one outcome and the observer for the other would
// linger into the next request.
void FindPwdViewController::stopObserving() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, "kRetrievePasswordOK");
    center.removeObserver(observer, "kRetrievePasswordFailed");
}

// Success and failure end alike: the observers go, and the text taken from the notification
// becomes the indicator's last message.
void FindPwdViewController::onResetPasswordOK(const pf::Notification& notification) {
    stopObserving();
    stopWaitingWithTitle(LoginViewController::responseInfoOf(notification));
}

void FindPwdViewController::onResetPasswordFailed(const pf::Notification& notification) {
    stopObserving();
    stopWaitingWithTitle(LoginViewController::responseInfoOf(notification));
}
