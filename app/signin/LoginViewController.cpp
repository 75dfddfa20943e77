/*
 * Builds the account and password screen and carries a sign-in from the button tap to the server's
 * answer. The controls are made once, kept across loads and dropped together by releaseUI, and a
 * null account field tells the other methods that there is no view. onLogin checks the entries,
 * starts the waiting state, hands the request to ZRClient and, once that is accepted, observes
 * kLoginOK and kLoginFailed. Whichever comes removes both observers and ends the waiting. Success
 * then stores the credentials and loads the main UI, while failure signs the client out and shows
 * an alert.
 */
#include "app/signin/LoginViewController.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/signin/FindPwdViewController.h"
#include "app/signin/RegisterViewController.h"
#include "app/signin/ZRAppRootLoader.h"
#include "app/signin/ZRSignInForm.h"
#include "core/client/ZRClient.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "sdk/analytics/telvan/TVStat.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/UnderlineButton.h"
#include "widgets/util/NSString+MD5.h"
#include "widgets/util/NSString+Match.h"

namespace {

// beginEvent and endEvent must name the same event to be matched, so both take it from here.
constexpr const char* kLoginEvent = "USER_LOGIN";

} // namespace

std::shared_ptr<LoginViewController> LoginViewController::create() {
    return pf::UIViewController::create<LoginViewController>();
}

// Takes the delegate as a weak pointer, so a screen can own the field and be its delegate without
// keeping itself alive. Tag, return key and placeholder are left to the caller.
std::shared_ptr<KMTextField> LoginViewController::makeSignInField(pf::CGRect frame,
                                                                  std::weak_ptr<pf::UITextFieldDelegate> delegate) {
    auto field = pf::UIView::create<KMTextField>(frame);
    field->setTextAlignment(pf::UITextAlignmentLeft);
    field->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
    field->setFont(gFont16);
    field->setDelegate(std::move(delegate));
    field->setTextColor(gColorWhite);
    field->setAutoresizesSubviews(true);
    field->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setEnablesReturnKeyAutomatically(true);
    field->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentCenter);
    field->setClearButtonMode(pf::UITextFieldViewModeWhileEditing);
    return field;
}

// The cast gives null both for a notification without an object and for an object of another type,
// so these end in an empty text just as a reply without info does. The registration uses this for
// its own failures too.
std::string LoginViewController::responseInfoOf(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    if (!reply || !reply->responseInfo()) {
        return {};
    }
    return pf::stringValue(reply->responseInfo());
}

// Title and bar button belong to the navigation item and not to the view, so they are set once
// here and outlast releaseUI. The button's handler holds the screen weakly, since the screen owns
// the button through that item and a strong capture would close a cycle.
bool LoginViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("login"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    std::weak_ptr<LoginViewController> weak = std::static_pointer_cast<LoginViewController>(selfRef());
    navigationItem().setRightBarButtonItem(AppUtils::createDefaultBarButtonItemWithTitle(
        pf::localizedString("register"), weak, [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onRegister();
            }
        }));
    return true;
}

// The base's teardown stops the observing.
LoginViewController::~LoginViewController() = default;

// Builds the controls only while no content view is held, so a second load without a releaseUI
// between shows the same fields with their text. mWrapperView is inherited, which is why the
// base's loadView runs first.
void LoginViewController::loadView() {
    ZRViewController::loadView();
    if (!mContentView) {
        std::weak_ptr<LoginViewController> weak = std::static_pointer_cast<LoginViewController>(selfRef());
        mContentView = pf::UIView::create(bounds());
        mContentView->setBackgroundColor(gColorBackground);

        mAccountTextField = ZRSignInForm::addAccountRow(*mContentView, weak);
        mPasswordTextField = ZRSignInForm::addPasswordRow(*mContentView, weak, pf::UIReturnKeyDone);

        mLoginButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mLoginButton->setFrame(pf::CGRectMake(15, 146, 290, 44));
        mLoginButton->titleLabel()->setFont(gBoldFont16);
        // The caps keep 61 points at the sides and 20 at top and bottom unstretched: in the 290 by
        // 44 button only the middle 168 by 4 points stretch, and the rounded ends keep their
        // shape.
        if (auto background = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
            mLoginButton->setBackgroundImage(
                background->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(20, 61, 20, 61)), pf::UIControlStateNormal);
        }
        mLoginButton->setTitle(pf::localizedString("login"), pf::UIControlStateNormal);
        mLoginButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onLogin();
                }
            },
            pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mLoginButton);

        auto link = pf::UIView::create<UnderlineButton>(pf::CGRectMake(15, 205, 80, 30));
        link->titleLabel()->setFont(gFont13);
        link->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentLeft);
        link->setTitleColor(gColorTextLightGray, pf::UIControlStateNormal);
        link->setTitle(pf::localizedString("FORGET_PASSWORD"), pf::UIControlStateNormal);
        link->setTag(1);
        // Never narrower than its title: a longer translation would be cut.
        const pf::CGFloat fitted = link->sizeThatFits(pf::CGSizeMake(gScreenBounds.size.width, 30)).width;
        // A fitted width of 93.4 gives a link 94 points wide, rounded up so that no fraction of a
        // point is missing for the last letter. One of 60 keeps the 80 points set above.
        if (fitted > 80) {
            link->setFrame(pf::CGRectMake(15, 205, std::ceil(fitted), 30));
        }
        link->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->onResetPassword();
                }
            },
            pf::UIControlEventTouchUpInside);
        mContentView->addSubview(link);
    }
    // Stands outside the block so that a content view kept from an earlier load is attached as
    // well.
    mWrapperView->addSubview(mContentView);
}

// The controls are dropped together, so testing the account field alone is enough before using the
// password field. Without the reset of mContentView the next loadView would skip building and
// leave the fields null.
void LoginViewController::releaseUI() {
    ZRViewController::releaseUI();
    mContentView.reset();
    mAccountTextField.reset();
    mPasswordTextField.reset();
    mLoginButton.reset();
}

// Shows the bar again in case the screen before had hidden it, and gives the account field the
// focus on each return, even if the password field had it last.
void LoginViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
    if (mAccountTextField) {
        mAccountTextField->becomeFirstResponder();
    }
}

void LoginViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Does nothing when either field has the focus, so a user who has already moved to the
    // password is not sent back to the account.
    if (mAccountTextField && !mAccountTextField->isFirstResponder() && !mPasswordTextField->isFirstResponder()) {
        mAccountTextField->becomeFirstResponder();
    }
}

// Return leads from the account to the password and there only closes the keyboard; signing in
// takes a tap on the button.
bool LoginViewController::textFieldShouldReturn(pf::UITextField& textField) {
    if (&textField == mAccountTextField.get()) {
        mPasswordTextField->becomeFirstResponder();
    } else if (&textField == mPasswordTextField.get()) {
        mPasswordTextField->resignFirstResponder();
    }
    return true;
}

void LoginViewController::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    if (mAccountTextField) {
        mAccountTextField->resignFirstResponder();
        mPasswordTextField->resignFirstResponder();
    }
}

// Changes a copy of the stack and sets it in one step, so a failed creation leaves the navigation
// as it was. The bar button's handler holds a locked pointer during the call, which keeps this
// screen alive while it is taken off the stack.
void LoginViewController::onRegister() {
    auto* navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto controllers = navigation->viewControllers();
    auto registration = RegisterViewController::create();
    if (!registration) {
        return;
    }
    // With this screen on top, a stack of root and login becomes root and registration, and going
    // back skips the login. If another screen is on top, the registration is pushed and nothing is
    // removed.
    if (!controllers.empty() && controllers.back().get() == this) {
        controllers.back() = registration;
    } else {
        controllers.push_back(registration);
    }
    navigation->setViewControllers(std::move(controllers), true);
}

void LoginViewController::onResetPassword() {
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(FindPwdViewController::create(), true);
    }
}

void LoginViewController::onLogin() {
    if (!mAccountTextField) {
        return;
    }
    mAccountTextField->resignFirstResponder();
    mPasswordTextField->resignFirstResponder();
    const std::string account = mAccountTextField->text();
    const std::string password = mPasswordTextField->text();
    if (!NSString_Match::isValidAccount(account)) {
        AppUtils::showAlertView(pf::localizedString("Not_phone_Or_Email"));
        return;
    }
    // Measured as a pf::String because size() of a std::string counts bytes: two characters of
    // three bytes each would already reach 6.
    if (pf::String::create(password)->length() < kMinPasswordLength) {
        AppUtils::showAlertView(pf::localizedString("Passwd_length_less_six"));
        return;
    }
    startWaiting();
    TVStat::beginEvent(kLoginEvent);
    // A refusal comes before any observer is added, so the event and the waiting begun above have
    // to be ended here and not in a handler.
    if (!ZRClient::sharedClient()->signInWithAccount(account, NSString_MD5::md5String(password))) {
        // A sign-in is held already: no reply will come for this one.
        TVStat::endEvent(kLoginEvent);
        stopWaitingWithTitle(pf::localizedString("LOGIN_FAILED"));
        return;
    }
    // Observing starts only once the request is accepted, so a refused one leaves no observers
    // behind. The order counts on the reply being posted after signInWithAccount has returned.
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<LoginViewController> weak = std::static_pointer_cast<LoginViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, "kLoginOK", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onLoginOK(notification);
        }
    });
    center.addObserver(observer, "kLoginFailed", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onLoginFailed(notification);
        }
    });
}

// Removes both names whichever one arrived. An observer left over would be joined by a second at
// the next onLogin, and one reply could then be handled twice.
void LoginViewController::stopObserving() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, "kLoginOK");
    center.removeObserver(observer, "kLoginFailed");
}

void LoginViewController::onLoginOK(const pf::Notification&) {
    stopObserving();
    auto settings = ZRUserDefaultsManager::sharedInstance();
    // After a releaseUI there are no fields to read: the stored account and password stay as they
    // are, and the sign-in still goes on to loadUI.
    if (mAccountTextField) {
        settings->setMyAccount(mAccountTextField->text());
        settings->setMyPassword(NSString_MD5::md5String(mPasswordTextField->text()));
    }
    settings->commit();
    TVStat::endEvent(kLoginEvent);
    stopWaiting();
    // Comes last because it hands over to the main UI; the settings are committed and the waiting
    // is ended by then. Without a current loader this screen simply stays.
    if (auto* roots = ZRAppRootLoader::current()) {
        roots->loadUI();
    }
}

// The client is signed out before the alert shows, so the failed attempt is dropped by the time
// the user can try again. The alert's text is empty when the reply carries no info.
void LoginViewController::onLoginFailed(const pf::Notification& notification) {
    stopObserving();
    ZRClient::sharedClient()->signOut();
    stopWaiting();
    alertWithTitle(pf::localizedString("LOGIN_FAILED"), responseInfoOf(notification));
}
