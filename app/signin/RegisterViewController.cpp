/*
 * Builds the registration form, checks its entries and asks the server about account and nick name
 * before the avatar step. onNextStep goes on only when firstFailedCheck returns an empty key; it
 * then starts the waiting state, observes the two kCheckAccount notifications and sends the
 * request last. Either answer removes both observers and ends the waiting. Success pushes the
 * avatar picker filled with the entries, and failure shows the server's text over the unchanged
 * form. The controls live until releaseUI, and a null account field means that there is no view.
 */
#include "app/signin/RegisterViewController.h"

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRShellServices.h"
#include "app/signin/AvatarPickerViewController.h"
#include "app/signin/LoginViewController.h"
#include "app/signin/ZRSignInForm.h"
#include "core/network/NFNetworkCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRGenderChooserView.h"
#include "widgets/util/NSString+MD5.h"
#include "widgets/util/NSString+Match.h"

namespace {

// The length limits are meant in characters, while size() of a std::string counts bytes: a nick
// name of seven three-byte characters has 21 bytes and would wrongly break the limit of 20.
std::size_t characters(const std::string& text) {
    return pf::String::create(text)->length();
}

} // namespace

std::shared_ptr<RegisterViewController> RegisterViewController::create() {
    return pf::UIViewController::create<RegisterViewController>();
}

bool RegisterViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    UIViewController_ZR::loadBackBarButtonItem(*this);
    mGender = 1;
    return true;
}

// The base's teardown stops the observing.
RegisterViewController::~RegisterViewController() = default;

// The title is set on each load, the controls are made only while no content view is held. The
// rows are placed from top to bottom at fixed points, so a change of one height means moving what
// lies below it.
void RegisterViewController::loadView() {
    ZRViewController::loadView();
    setTitle(pf::localizedString("REGISTER_PAGE"));
    if (!mContentView) {
        std::weak_ptr<RegisterViewController> weak = std::static_pointer_cast<RegisterViewController>(selfRef());
        // Turns a method of this screen into a tap handler. The screen owns the buttons, so the
        // handler captures it weakly: a strong capture would keep both alive, and a tap that
        // arrives after the screen is gone does nothing.
        auto action = [weak](void (RegisterViewController::*method)()) {
            return [weak, method](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    (screen.get()->*method)();
                }
            };
        };
        mContentView = pf::UIView::create(bounds());
        mContentView->setBackgroundColor(gColorBackground);

        mAccountTextField = ZRSignInForm::addAccountRow(*mContentView, weak);
        // The return key reads Next and not Done as on the sign-in, because the nick name still
        // follows the password here.
        mPasswordTextField = ZRSignInForm::addPasswordRow(*mContentView, weak, pf::UIReturnKeyNext);

        mContentView->addSubview(ZRSignInForm::iconAt("sign/login_icon_name.png", 30, 147));
        mNickNameTextField = LoginViewController::makeSignInField(pf::CGRectMake(50, 136, 255, 32), weak);
        mNickNameTextField->setAutoresizesSubviews(false);
        // textFieldShouldReturn tells the fields apart by tag, and 2 marks the last one, where
        // return closes the keyboard. A new row needs a tag of its own and a case there.
        mNickNameTextField->setTag(2);
        mNickNameTextField->setReturnKeyType(pf::UIReturnKeyDone);
        mNickNameTextField->setPlaceholder(pf::localizedString("Digit_nick"));
        mContentView->addSubview(mNickNameTextField);
        mContentView->addSubview(ZRSignInForm::lineAt(169));

        mGenderChooserView = ZRGenderChooserView::create(pf::CGRectMake(15, 189, 290, 43));
        mContentView->addSubview(mGenderChooserView);

        mBoxButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mBoxButton->setFrame(pf::CGRectMake(15, 242, 32, 32));
        // The box starts ticked, so the terms check fails only after the user has unticked it.
        mBoxButton->setSelected(true);
        mBoxButton->setImage(pf::UIImage::imageNamed("buttons/box_unchecked.png"), pf::UIControlStateNormal);
        mBoxButton->setImage(pf::UIImage::imageNamed("buttons/box_checked.png"), pf::UIControlStateSelected);
        mBoxButton->addTarget(weak, action(&RegisterViewController::onAgreeTerms), pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mBoxButton);

        auto terms = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        terms->titleLabel()->setFont(gFont16);
        terms->setContentHorizontalAlignment(pf::UIControlContentHorizontalAlignmentLeft);
        terms->setTitleColor(pf::UIColor::colorWithRed(124 / 255.0, 124 / 255.0, 124 / 255.0, 1),
                             pf::UIControlStateNormal);
        terms->setTitleColor(pf::UIColor::colorWithRed(192 / 255.0, 192 / 255.0, 192 / 255.0, 1),
                             pf::UIControlStateHighlighted);
        terms->setTitle(pf::localizedString("AGREED_TERMS"), pf::UIControlStateNormal);
        // Only the width is taken from sizeToFit, as it depends on the translated title. The frame
        // set next puts the button back beside the box and gives it the box's height of 32 points.
        terms->sizeToFit();
        terms->setFrame(pf::CGRectMake(50, 242, terms->frame().size.width, 32));
        terms->addTarget(weak, action(&RegisterViewController::onShowTerms), pf::UIControlEventTouchUpInside);
        mContentView->addSubview(terms);

        mNextButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mNextButton->setFrame(pf::CGRectMake(15, 294, 290, 43));
        // At a height of 43 the two caps of 20 points leave 3 points to stretch, so a button lower
        // than 40 would no longer have room for them.
        if (auto background = pf::UIImage::imageNamed("sign/login_btn_blue_1.png")) {
            mNextButton->setBackgroundImage(
                background->resizableImageWithCapInsets(pf::UIEdgeInsetsMake(20, 61, 20, 61)), pf::UIControlStateNormal);
        }
        mNextButton->setTitle(pf::localizedString("NEXT_STEP"), pf::UIControlStateNormal);
        mNextButton->titleLabel()->setFont(pf::UIFont::systemFontOfSize(19));
        mNextButton->setTitleColor(gColorWhite, pf::UIControlStateNormal);
        mNextButton->setShowsTouchWhenHighlighted(false);
        mNextButton->addTarget(weak, action(&RegisterViewController::onNextStep), pf::UIControlEventTouchUpInside);
        mContentView->addSubview(mNextButton);

        mWrapperView->addSubview(mContentView);
        // Asked for only after the content view is in the wrapper. A refusal is remembered for
        // viewDidAppear; a success leaves the flag false, so no second attempt is made.
        mFocusPending = !mAccountTextField->becomeFirstResponder();
        return;
    }
    // A kept content view is only attached again: entries, gender and box stay as the user left
    // them, and the focus is not asked for.
    mWrapperView->addSubview(mContentView);
}

// The controls go together, as the methods test one of them and then use the others. mFocusPending
// needs no reset, because the next build assigns it.
void RegisterViewController::releaseUI() {
    ZRViewController::releaseUI();
    mContentView.reset();
    mAccountTextField.reset();
    mPasswordTextField.reset();
    mNickNameTextField.reset();
    mGenderChooserView.reset();
    mBoxButton.reset();
    mNextButton.reset();
}

void RegisterViewController::viewWillAppear(bool animated) {
    ZRViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, animated);
    }
}

// The flag is cleared before the attempt, so the focus is asked for here at most once per built
// form. Coming back from the terms or the avatar step therefore does not move it.
void RegisterViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    if (mFocusPending && mAccountTextField) {
        mFocusPending = false;
        mAccountTextField->becomeFirstResponder();
    }
}

void RegisterViewController::touchesBegan(pf::UITouch&, pf::UIEvent*) {
    if (mAccountTextField) {
        mAccountTextField->resignFirstResponder();
        mPasswordTextField->resignFirstResponder();
        mNickNameTextField->resignFirstResponder();
    }
}

// Tag 0 leads from the account to the password, 1 from there to the nick name, and 2 closes the
// keyboard without starting onNextStep. Other tags leave the focus where it is.
bool RegisterViewController::textFieldShouldReturn(pf::UITextField& textField) {
    switch (textField.tag()) {
    case 0:
        mPasswordTextField->becomeFirstResponder();
        break;
    case 1:
        mNickNameTextField->becomeFirstResponder();
        break;
    case 2:
        textField.resignFirstResponder();
        break;
    default:
        break;
    }
    return true;
}

// The order decides which of several wrong entries is reported: with the box unticked and the
// account empty, the result is TERMS_TIP. An empty result also comes back when there is no view,
// so a caller has to test for the fields first, as onNextStep does.
std::string RegisterViewController::firstFailedCheck() const {
    if (!mAccountTextField) {
        return {};
    }
    if (!mBoxButton->isSelected()) {
        return "TERMS_TIP";
    }
    if (!NSString_Match::isValidAccount(mAccountTextField->text())) {
        return "Not_phone_Or_Email";
    }
    // Uses the sign-in's own minimum, so a password taken here is also long enough there: five
    // characters fail, six pass.
    if (characters(mPasswordTextField->text()) < LoginViewController::kMinPasswordLength) {
        return "Passwd_length_less_six";
    }
    const std::string& nickName = mNickNameTextField->text();
    const std::size_t length = characters(nickName);
    // The range check below would catch zero as well; testing it first gives an empty name its own
    // message.
    if (length == 0) {
        return "NICK_NAME_EMPTY_PROMPT";
    }
    // Both limits are allowed lengths: 2 and 20 pass, 1 and 21 fail.
    if (length < kMinNickNameLength || length > kMaxNickNameLength) {
        return "NICK_NAME_LENGTH_PROMPT";
    }
    if (!NSString_Match::isValidUserName(nickName)) {
        return "NICK_NAME_FORMAT_PROMPT";
    }
    return {};
}

void RegisterViewController::onNextStep() {
    if (!mAccountTextField) {
        return;
    }
    const std::string failed = firstFailedCheck();
    if (!failed.empty()) {
        alertWithTitle(pf::localizedString(failed));
        return;
    }
    startWaiting();
    // An earlier request may have gone unanswered and left its observers in place. Adding a second
    // pair beside them could have one reply handled twice and push two avatar screens.
    stopObserving();
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<RegisterViewController> weak = std::static_pointer_cast<RegisterViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, "kCheckAccountOK", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onCheckAccountOK(notification);
        }
    });
    center.addObserver(observer, "kCheckAccountFailed", nullptr, [weak](const pf::Notification& notification) {
        if (auto screen = weak.lock()) {
            screen->onCheckAccountFailed(notification);
        }
    });
    // Sent last, so that even an immediate answer finds its observers. The password is not part of
    // this request.
    NFNetworkCenter::sharedCenter()->checkAccount(mAccountTextField->text(), mNickNameTextField->text());
}

// Also runs with nothing registered, as on the first tap of the next button. Only the names this
// screen added are removed.
void RegisterViewController::stopObserving() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, "kCheckAccountOK");
    center.removeObserver(observer, "kCheckAccountFailed");
}

// Hands the entries on by value of the moment the answer arrives, the password only as its MD5
// text. If the view was released meanwhile there is nothing to hand on, and no avatar step
// follows.
void RegisterViewController::onCheckAccountOK(const pf::Notification&) {
    stopObserving();
    if (mAccountTextField) {
        auto avatar = AvatarPickerViewController::create();
        avatar->setAccount(mAccountTextField->text());
        avatar->setPassword(NSString_MD5::md5String(mPasswordTextField->text()));
        avatar->setNickName(mNickNameTextField->text());
        // The chooser counts from 0 and the avatar step is given 1 or 2: index 0 becomes 1, any
        // other value becomes 2.
        avatar->setGender(mGenderChooserView->selectedIndex() != 0 ? 2 : 1);
        if (auto* navigation = navigationController()) {
            navigation->pushViewController(avatar, true);
        }
    }
    // Stands outside the block so that the waiting ends even when the fields are gone.
    stopWaiting();
}

// The form keeps its entries, so the user can correct them and tap again; onNextStep then
// registers new observers.
void RegisterViewController::onCheckAccountFailed(const pf::Notification& notification) {
    stopObserving();
    stopWaitingWithTitle(LoginViewController::responseInfoOf(notification));
}

// The selected state is what firstFailedCheck reads, and it also switches between the two box
// pictures.
void RegisterViewController::onAgreeTerms() {
    if (mBoxButton) {
        mBoxButton->setSelected(!mBoxButton->isSelected());
    }
}

// The terms are pushed on top, so going back returns to the form as it was filled in. Without a
// factory, a navigation controller or a screen from the factory, the tap does nothing.
void RegisterViewController::onShowTerms() {
    auto factory = ZRShellServices::screenFactory();
    auto* navigation = navigationController();
    if (!factory || !navigation) {
        return;
    }
    if (auto terms = factory->makeTermsScreen()) {
        navigation->pushViewController(terms, true);
    }
}
