/*
 * Looks up a user by the number typed and opens that user's centre. onRightBtnPress() parses the
 * text, starts the waiting indicator and sends the request; the answer comes back as a
 * notification to onFindUserOK() or onFindUserFail(), which ends the waiting. The notifications
 * are not tied to one request, so a found user is compared with the number in the field at that
 * moment. The field exists only between loadView() and releaseUI(), hence the null checks in the
 * handlers.
 */
#include "social/users/AddContactViewController.h"

#include <limits>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketFindUserRecv.h"
#include "core/model/ZRUser.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/CALayer.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/InsetsTextField.h"

bool AddContactViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("ADDFRIEND"));
    UIViewController_ZR::loadBackBarButtonItem(*this);
    setHidesBottomBarWhenPushed(true);

    // The navigation item belongs to the screen and holds the button, so a strong reference in the
    // button's closure would form a cycle and keep the screen alive.
    std::weak_ptr<AddContactViewController> weak = std::static_pointer_cast<AddContactViewController>(selfRef());
    navigationItem().setRightBarButtonItem(AppUtils::createDefaultBarButtonItemWithTitle(
        pf::localizedString("FIND"), weak, [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onRightBtnPress();
            }
        }));

    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // The observers are tied to the controller, not to its view, so a reply can arrive while there
    // is no text field.
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, ZRNotificationName::kFindUserOK, nullptr, [weak](const pf::Notification& note) {
        if (auto screen = weak.lock()) {
            screen->onFindUserOK(note);
        }
    });
    center.addObserver(observer, ZRNotificationName::kFindUserFail, nullptr, [weak](const pf::Notification& note) {
        if (auto screen = weak.lock()) {
            screen->onFindUserFail(note);
        }
    });
    return true;
}

void AddContactViewController::loadView() {
    ZRViewController::loadView();
    auto me = std::static_pointer_cast<AddContactViewController>(selfRef());
    const pf::CGFloat width = gScreenBounds.size.width;

    mContentView = pf::UIView::create(bounds());
    mContentView->setBackgroundColor(gColorBackground);
    std::weak_ptr<AddContactViewController> weak = me;
    // A number pad has no return key, so a tap on the page is the way to put the keyboard away.
    mContentView->addGestureRecognizer(pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
        if (auto screen = weak.lock()) {
            screen->backgroundTap();
        }
    }));

    mContentView->addSubview(AppUtils::createLabel(pf::CGRectMake(10, 20, width - 20, 20),
                                                   pf::localizedString("PLZINPUTNUMBER"), pf::UITextAlignmentLeft,
                                                   pf::UIFont::systemFontOfSize(15), gColorTextGray, gColorClear));

    auto frameView = pf::UIView::create(pf::CGRectMake(10, 50, width - 20, 43));
    frameView->setBackgroundColor(gColorClear);
    frameView->layer()->setCornerRadius(4);
    frameView->layer()->setBorderWidth(1);
    frameView->layer()->setBorderColor(gColorSeparator);
    mContentView->addSubview(frameView);

    // The border belongs to the surrounding view, and the field sits inside it: on a screen 320
    // points wide the frame is 300 by 43 and the field 292 by 31, at (4, 6).
    const pf::CGRect inner = pf::CGRectInset(frameView->bounds(), 4, 6);
    mTextField = AppUtils::createTextField(inner, std::string(), std::nullopt, pf::UIFont::systemFontOfSize(20),
                                           pf::UIReturnKeyDone, pf::UIControlContentVerticalAlignmentCenter,
                                           std::static_pointer_cast<pf::UITextFieldDelegate>(me));
    mTextField->setKeyboardType(pf::UIKeyboardTypeNumberPad);
    // Light text: the field is clear over the dark page.
    mTextField->setTextColor(gColorTextLightGray);
    frameView->addSubview(mTextField);

    mWrapperView->addSubview(mContentView);
}

void AddContactViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    // A field outside a window cannot take the focus yet: it takes it when the screen has appeared.
    mFocusOnAppear = mTextField && !mTextField->becomeFirstResponder();
}

void AddContactViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // The flag is cleared below whatever the outcome, so coming back from a pushed user centre
    // does not raise the keyboard again.
    if (mFocusOnAppear && mTextField) {
        mTextField->becomeFirstResponder();
    }
    mFocusOnAppear = false;
}

void AddContactViewController::releaseUI() {
    if (mTextField) {
        // The delegate is taken off before the reference is dropped, so a field still held
        // elsewhere no longer calls this screen.
        mTextField->setDelegate({});
    }
    mTextField.reset();
    mContentView.reset();
    ZRViewController::releaseUI();
}

// Leading zeros are accepted, so "007" gives 7, while a sign, a space or any other character gives
// none.
std::optional<std::uint32_t> AddContactViewController::userIdFromText(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps the 64-bit value from overflowing: it never exceeds
        // 4294967295 * 10 + 9 before the test. 4294967295 passes and 4294967296 gives none.
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Only the length is limited here; whether the text is all digits and within range is decided by
// userIdFromText() when the number is sent.
bool AddContactViewController::textFieldShouldChangeCharactersInRange(pf::UITextField& textField, pf::Range,
                                                                      const std::string& replacement) {
    // Deletions always pass; nothing more goes in once the field holds 12 characters.
    return replacement.empty() || textField.text().size() < kMaxNumberLength;
}

void AddContactViewController::onRightBtnPress() {
    if (!mTextField) {
        return;
    }
    // A text that is no user id (not all digits, or beyond 32 bits) sends nothing, as an empty field.
    const auto userId = userIdFromText(mTextField->text());
    if (!userId) {
        return;
    }
    // The indicator starts before the request goes out, so a reply cannot come ahead of the
    // waiting it has to end. Without a defaults manager, latitude and longitude are passed as null
    // values.
    startWaiting();
    auto defaults = ZRUserDefaultsManager::sharedInstance();
    KXAPI::findUser(*userId, defaults ? defaults->latitude() : pf::Id(), defaults ? defaults->longitude() : pf::Id());
}

void AddContactViewController::onFindUserOK(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketFindUserRecv>(notification.object());
    // An object of another type is ignored and leaves the waiting indicator running.
    if (!reply) {
        return;
    }
    stopWaiting();
    auto user = std::dynamic_pointer_cast<ZRUser>(reply->user());
    // The text may have changed since the request: if 123 was sent and the field now reads 1234,
    // user 123 is not opened. The comparison is by value, so "007" still matches user 7. The
    // waiting has ended in either case.
    const auto typed = mTextField ? userIdFromText(mTextField->text()) : std::nullopt;
    if (user && typed && user->userId() == *typed) {
        pushUserCenterWithUser(user);
    }
}

void AddContactViewController::onFindUserFail(const pf::Notification& notification) {
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    if (!reply) {
        return;
    }
    // A reply without response info passes no title at all, which is kept distinct from an empty
    // text.
    std::optional<std::string> info;
    if (reply->responseInfo()) {
        info = pf::stringValue(reply->responseInfo());
    }
    stopWaitingWithTitle(info);
}

void AddContactViewController::onReturn() {
    if (navigationController()) {
        navigationController()->popViewControllerAnimated(true);
    }
}

void AddContactViewController::backgroundTap() {
    if (mTextField) {
        mTextField->resignFirstResponder();
    }
}
