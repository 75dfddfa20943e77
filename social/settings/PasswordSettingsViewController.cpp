/*
 * Lets the user change the password in three secure text fields and keeps the table clear of the
 * keyboard meanwhile. onDone checks the old password, the length and the confirmation in that
 * order, then starts waiting, listens for the two reply notifications and sends the request. An
 * accepted change stores the new digest and pops the screen, while a refused one leaves it open.
 * Both replies go through stopObservingReply, which clears mObserving, the flag that blocks a
 * second request. For the layout, mActiveTextField decides whether mKeyboardHeight is taken off
 * the table's height.
 */
#include "social/settings/PasswordSettingsViewController.h"

#include <cmath>
#include <string>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "core/settings/ZRUserDefaultsManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/util/NSString+MD5.h"

namespace {

// Indexed by row, in the same order as kPlaceholders and mTextFields, so a new or moved row has to
// change all three.
constexpr const char* kTitles[3] = {"OLD_PASSWORD", "NEW_PASSWORD", "CONFIRM_PASSWORD"};
constexpr const char* kPlaceholders[3] = {"OLD_PASSWORD_PLACE_HOLDER", "NEW_PASSWORD_PLACE_HOLDER",
                                          "CONFIRM_PASSWORD_PLACE_HOLDER"};
// A keyboard height change below this is no change.
constexpr pf::CGFloat kKeyboardHeightTolerance = 0.5f;

} // namespace

std::shared_ptr<PasswordSettingsViewController> PasswordSettingsViewController::create() {
    return pf::UIViewController::create<PasswordSettingsViewController>();
}

bool PasswordSettingsViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("MODIFY_PASSWORD"));
    setHidesBottomBarWhenPushed(true);
    auto self = std::static_pointer_cast<PasswordSettingsViewController>(selfRef());
    std::weak_ptr<PasswordSettingsViewController> weak = self;
    UIViewController_ZR::loadBackBarButtonItem(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->onBack();
        }
    });
    // Made in init because onBack uses mLeaveQuestion without a null check. It gets onDone as its
    // action, so saving from the question passes the same checks as the button.
    mLeaveQuestion = ZRMakeLeaveQuestion(self, &PasswordSettingsViewController::onDone);
    navigationItem().setRightBarButtonItem(AppUtils::createDefaultBarButtonItemWithTitle(
        pf::localizedString("SAVE"), weak, [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onDone();
            }
        }));
    // Observing starts in init, before any view exists, so a height announced early is already
    // stored when the first field becomes active.
    std::weak_ptr<const void> observer = selfRef();
    pf::NotificationCenter::defaultCenter().addObserver(observer, pf::UIKeyboardWillChangeFrameNotification, nullptr,
                                                        [weak](const pf::Notification& notification) {
                                                            if (auto screen = weak.lock()) {
                                                                screen->keyboardWillChangeFrame(notification);
                                                            }
                                                        });
    return true;
}

// The base's teardown stops the observing.
PasswordSettingsViewController::~PasswordSettingsViewController() = default;

void PasswordSettingsViewController::loadView() {
    ZRViewController::loadView();
    // The table and the three fields are built in one go, so a table that exists means the fields
    // do too, with whatever was typed in them.
    if (!mTableView) {
        auto self = std::static_pointer_cast<PasswordSettingsViewController>(selfRef());
        std::weak_ptr<PasswordSettingsViewController> weak = self;
        mTableView = ZRTableView::create(bounds(), pf::UITableViewStyleGrouped);
        mTableView->setRowHeight(kRowHeight);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
        mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
        auto tap = pf::UITapGestureRecognizer::create();
        tap->addTarget(weak, [weak](pf::UIGestureRecognizer&) {
            if (auto screen = weak.lock()) {
                screen->onBackgroundTap();
            }
        });
        mTableView->addGestureRecognizer(tap);

        // The key labels match textFieldShouldReturn: rows 0 and 1 go on to the next field, row 2
        // closes the keyboard.
        const pf::UIReturnKeyType returnKeys[3] = {pf::UIReturnKeyNext, pf::UIReturnKeyNext, pf::UIReturnKeyDone};
        for (int i = 0; i < 3; ++i) {
            auto field = pf::UIView::create<KMTextField>(pf::CGRectMake(0, 0, 200, 40));
            field->setBackgroundColor(gColorClear);
            field->setTextColor(gColorWhite);
            field->setBorderStyle(pf::UITextBorderStyleNone);
            field->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
            field->setFont(gFont16);
            field->setKeyboardType(pf::UIKeyboardTypeASCIICapable);
            // Passwords are compared and sent as MD5 texts, so one letter capitalised or corrected
            // by the keyboard would give a different digest.
            field->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
            field->setAutocorrectionType(pf::UITextAutocorrectionTypeNo);
            field->setSecureTextEntry(true);
            field->setPlaceholder(pf::localizedString(kPlaceholders[i]));
            field->setReturnKeyType(returnKeys[i]);
            field->setDelegate(std::static_pointer_cast<pf::UITextFieldDelegate>(self));
            // The screen keeps the fields and the cells only show them, so onDone can read the
            // text whether or not a row has a cell at the moment.
            mTextFields[i] = field;
        }
    }
    mWrapperView->addSubview(mTableView);
}

void PasswordSettingsViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // Runs at each appearance, not just the first, and puts the cursor in the old password. The
    // check covers fields dropped by releaseUI.
    if (mTextFields[0]) {
        mTextFields[0]->becomeFirstResponder();
    }
}

void PasswordSettingsViewController::layoutSubviews() {
    calculateLayout();
}

void PasswordSettingsViewController::releaseUI() {
    // A raw pointer into one of the fields released below; left set, it would dangle once that
    // field is destroyed.
    mActiveTextField = nullptr;
    mTableView.reset();
    for (auto& field : mTextFields) {
        field.reset();
    }
    ZRViewController::releaseUI();
}

// ---- layout

void PasswordSettingsViewController::calculateLayout() {
    if (!mTableView) {
        return;
    }
    pf::CGRect frame = bounds();
    // The keyboard height counts only while a field is active. With a page 480 high and the
    // starting height of 216 the table gets 264; a keyboard taller than the page gives 0, not a
    // negative height.
    if (mActiveTextField) {
        frame.size.height = std::fmax(0.f, frame.size.height - mKeyboardHeight);
    }
    mTableView->setFrame(frame);
}

void PasswordSettingsViewController::relayoutKeepingOffset() {
    if (!mTableView) {
        return;
    }
    // A new frame can move the scroll position. Putting the old offset back lets the callers'
    // animated scroll start from where the rows were.
    const pf::CGPoint offset = mTableView->contentOffset();
    calculateLayout();
    mTableView->setContentOffset(offset);
}

long PasswordSettingsViewController::currentEditingRow() const {
    for (long row = 0; row < 3; ++row) {
        // The null check is needed: after releaseUI the slots are null as well, and a plain
        // comparison would report row 0 as being edited.
        if (mActiveTextField && mActiveTextField == mTextFields[row].get()) {
            return row;
        }
    }
    return 2;
}

void PasswordSettingsViewController::keyboardWillChangeFrame(const pf::Notification& notification) {
    auto info = notification.userInfo();
    auto bounds = info ? std::dynamic_pointer_cast<pf::Value>(
                             info->objectForKey(std::string_view(pf::UIKeyboardBoundsUserInfoKey)))
                       : nullptr;
    // A notification without the keyboard bounds keeps the last known height.
    if (!bounds) {
        return;
    }
    const double height = bounds->CGRectValue().size.height;
    // NaN needs the explicit check, since every comparison with it is false and it would pass the
    // tolerance test into the layout. From 216, a height of 216.3 is ignored, while 252 is taken.
    if (!std::isfinite(height) || std::fabs(height - mKeyboardHeight) < kKeyboardHeightTolerance) {
        return;
    }
    mKeyboardHeight = static_cast<pf::CGFloat>(height);
    // With no field active the height is only remembered; textFieldDidBeginEditing applies it
    // through calculateLayout.
    if (mActiveTextField && mTableView) {
        relayoutKeepingOffset();
        mTableView->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(currentEditingRow(), 0),
                                           pf::UITableViewScrollPositionTop, true);
    }
}

void PasswordSettingsViewController::onBackgroundTap() {
    if (mTableView) {
        mTableView->endEditing(true);
    }
}

// ---- the fields

bool PasswordSettingsViewController::textFieldShouldReturn(pf::UITextField& textField) {
    // The fields are built and released together, so when one of them matches here the next one
    // exists and needs no check.
    if (&textField == mTextFields[0].get()) {
        mTextFields[1]->becomeFirstResponder();
    } else if (&textField == mTextFields[1].get()) {
        mTextFields[2]->becomeFirstResponder();
    } else if (&textField == mTextFields[2].get()) {
        textField.resignFirstResponder();
    }
    return true;
}

void PasswordSettingsViewController::textFieldDidBeginEditing(pf::UITextField& textField) {
    // Has to be set before calculateLayout and currentEditingRow, which both read it: the first to
    // shorten the table, the second to choose the row to scroll to.
    mActiveTextField = &textField;
    if (!mTableView) {
        return;
    }
    // The frame change runs inside the animation block with the keyboard's curve and duration, so
    // the table shrinks in step with the keyboard.
    pf::UIViewAnimation::beginAnimations("PasswordLayout", nullptr);
    pf::UIViewAnimation::setAnimationCurve(static_cast<pf::UIViewAnimationCurve>(gKeyboardAnimationCurve));
    pf::UIViewAnimation::setAnimationDuration(gKeyboardAnimationDuration);
    calculateLayout();
    pf::UIViewAnimation::commitAnimations();
    // Comes after the new frame is set, so the row is placed within the shortened table.
    mTableView->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(currentEditingRow(), 0),
                                       pf::UITableViewScrollPositionTop, false);
}

void PasswordSettingsViewController::textFieldDidEndEditing(pf::UITextField& textField) {
    // Cleared only if it still points to this field. If another field has already begun editing,
    // its pointer stays and the table remains shortened for it.
    if (mActiveTextField == &textField) {
        mActiveTextField = nullptr;
    }
    if (!mTableView) {
        return;
    }
    // With no field active any more this gives the table its full height back. currentEditingRow
    // then answers 2, so the last row is scrolled towards the middle.
    relayoutKeepingOffset();
    mTableView->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(currentEditingRow(), 0),
                                       pf::UITableViewScrollPositionMiddle, true);
}

// ---- saving

void PasswordSettingsViewController::onDone() {
    // Null fields mean the views are released and there is nothing to read. mObserving means a
    // request is still out, and a second press must not send another one or add the observers
    // twice.
    if (!mTextFields[0] || mObserving) {
        return;
    }
    const std::string oldPassword = mTextFields[0]->text();
    const std::string newPassword = mTextFields[1]->text();
    const std::string confirmation = mTextFields[2]->text();
    auto settings = ZRUserDefaultsManager::sharedInstance();
    const std::optional<std::string> stored = settings ? settings->myPassword() : std::nullopt;
    // The store holds an MD5 text, so the typed password is hashed before it is compared. When no
    // password is stored, the user gets the same alert as for a wrong one.
    if (!stored || NSString_MD5::md5String(oldPassword) != *stored) {
        alertWithTitle(pf::localizedString("ERROR"), pf::localizedString("WRONG_OLD_PASSWORD"));
        return;
    }
    // The length is taken from pf::String, not from std::string, whose size counts bytes. A length
    // of 5 is refused and 6 passes. This check precedes the confirmation, so a password both short
    // and mismatched gets only this alert.
    if (pf::String::create(newPassword)->length() < kMinPasswordLength) {
        alertWithTitle(pf::localizedString("ERROR"), pf::localizedString("NEW_PASSWORD_TOO_SHORT"));
        return;
    }
    if (confirmation != newPassword) {
        alertWithTitle(pf::localizedString("ERROR"), pf::localizedString("NEW_PASSWORD_NOT_MATCHED"));
        return;
    }
    // Checked before startWaiting, so leaving here has no waiting state or observers to undo.
    auto user = ZRCoreServices::currentUser();
    if (!user) {
        return;
    }
    startWaiting();
    mObserving = true;
    std::weak_ptr<const void> observer = selfRef();
    std::weak_ptr<PasswordSettingsViewController> weak =
        std::static_pointer_cast<PasswordSettingsViewController>(selfRef());
    auto& center = pf::NotificationCenter::defaultCenter();
    // Both observers are in place before the request is sent, so even a reply that comes at once
    // finds them.
    center.addObserver(observer, ZRNotificationName::kModifyPasswordOK, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->onModifyPasswordOK(notification);
                           }
                       });
    center.addObserver(observer, ZRNotificationName::kModifyPasswordFail, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->onModifyPasswordFailed(notification);
                           }
                       });
    KXAPI::ModifyUserPwd(user->userId(), NSString_MD5::md5String(newPassword));
}

void PasswordSettingsViewController::onBack() {
    // Text in any one field is enough, even the confirmation alone. Fields already released count
    // as empty.
    bool typed = false;
    for (const auto& field : mTextFields) {
        typed = typed || (field && !field->text().empty());
    }
    // A change under way pops the screen by itself once it is accepted.
    mLeaveQuestion->back(typed && !mObserving, pf::localizedString("PASSWORD_SAVE_PROMPT"),
                         pf::localizedString("DONT_SAVE"), pf::localizedString("SAVE"));
}

void PasswordSettingsViewController::stopObservingReply() {
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    // Removed by name, because the same observer also listens for keyboard changes from init on;
    // that observing has to go on while the screen is open.
    center.removeObserver(observer, ZRNotificationName::kModifyPasswordOK);
    center.removeObserver(observer, ZRNotificationName::kModifyPasswordFail);
    mObserving = false;
}

void PasswordSettingsViewController::onModifyPasswordOK(const pf::Notification&) {
    if (auto settings = ZRUserDefaultsManager::sharedInstance(); settings && mTextFields[1]) {
        settings->setMyPassword(NSString_MD5::md5String(mTextFields[1]->text()));
        settings->commit();
    }
    stopObservingReply();
    // The pop can drop the navigation's reference to this screen. The notification handler holds a
    // locked pointer during the call, so stopWaiting still runs on a live object.
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    stopWaiting();
}

void PasswordSettingsViewController::onModifyPasswordFailed(const pf::Notification&) {
    // The typed text and the stored password stay as they are. With mObserving cleared, the user
    // can correct the fields and onDone will send again.
    stopObservingReply();
    stopWaiting();
}

// ---- the rows

long PasswordSettingsViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    // Equal to the size of kTitles and mTextFields, which are indexed by row.
    return 3;
}

std::shared_ptr<pf::UITableViewCell>
PasswordSettingsViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                               const pf::NSIndexPath& indexPath) {
    // One identifier per row, such as "Cell-0-2" for the confirmation, ties a reused cell to its
    // own title and field, so only a new cell is set up.
    const std::string identifier = "Cell-" + std::to_string(indexPath.section) + "-" + std::to_string(indexPath.row);
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, identifier);
        cell->setTintColor(gColorTint);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        cell->textLabel()->setFont(gBoldFont16);
        cell->textLabel()->setTextColor(gColorWhite);
        cell->textLabel()->setBackgroundColor(gColorClear);
        const long row = indexPath.row;
        // The row indexes plain arrays of three, so a row outside 0 to 2 gets a cell without title
        // or field instead of a read past their end.
        if (row >= 0 && row < 3) {
            cell->textLabel()->setText(pf::localizedString(kTitles[row]));
            cell->setAccessoryView(mTextFields[row]);
        }
    }
    return cell;
}

std::optional<pf::CGFloat> PasswordSettingsViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                            const pf::NSIndexPath&) {
    return kRowHeight;
}

void PasswordSettingsViewController::tableViewDidSelectRowAtIndexPath(pf::UITableView& table,
                                                                      const pf::NSIndexPath& indexPath) {
    // The cells have no selection style, so the row is deselected at once and without animation.
    table.deselectRowAtIndexPath(indexPath, false);
}
