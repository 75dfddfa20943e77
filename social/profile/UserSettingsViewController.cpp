/*
 * Lets the signed-in user edit photo, nickname, age, signature and gender, and sends the result to
 * the server. The input views belong to the screen and are placed in the table's cells and footer;
 * the active field and the last keyboard height decide how tall the table is. Saving trims the
 * fields and looks for a change, uploads a waiting photo first if there is one, then checks the
 * fields and sends the request. The reply arrives as a notification: success copies the fields
 * into the user and pops the screen, failure puts the user's stored values back. The waiting photo
 * path, the uploader and the awaiting-reply flag carry a save from one callback to the next.
 */
#include "social/profile/UserSettingsViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/model/ZRClientUser.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/cache/UIButton+WebCache.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRGenderChooserView.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/image/UIImage+Resizing.h"
#include "widgets/util/NSString+Match.h"
#include "widgets/util/UtilFunctions.h"

namespace {

// The row numbers are also the tags of the text fields and the indexes into kRowKeys, so the
// constants and the keys must stay in the same order.
constexpr long kPhotoRow = 0;
constexpr long kNickNameRow = 1;
constexpr long kAgeRow = 2;
constexpr long kSignatureRow = 3;
constexpr long kRowCount = 4;
constexpr const char* kRowKeys[kRowCount] = {"PHOTO", "NICKNAME", "AGE", "SIGNATURE"};

// A field that does not exist reads as empty text, so callers need no null check of their own.
std::string textOf(const pf::UITextField* field) {
    return field ? field->text() : std::string();
}

// When every character is in the set, the search gives npos and the minimum turns that into the
// whole length. With "0" as the set, "007" becomes "7" and "000" becomes "".
std::string withoutLeading(std::string text, const char* characters) {
    text.erase(0, std::min(text.size(), text.find_first_not_of(characters)));
    return text;
}

// The integer a decimal scan reads from the start of the text (0 when none; kept within 32 bits).
std::uint32_t ageValue(const std::string& text) {
    // The scan stops at the first character that is not a digit, so "12a" gives 12. The clamp
    // turns a negative number into 0 instead of letting the cast wrap it.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::uint32_t(std::clamp<long long>(value, 0, 0xFFFFFFFFLL));
}

// The chooser's halves are male (1) and female (2).
unsigned genderOf(const ZRGenderChooserView& chooser) {
    // Every index other than 1 counts as the first half, so the result is always 1 or 2.
    return chooser.selectedIndex() == 1 ? 2 : 1;
}

// Inverse of genderOf for 1 and 2. Any other value, such as the 0 loadView passes when there is no
// user, selects the first half.
unsigned chooserIndexOf(unsigned gender) {
    return gender == 2 ? 1 : 0;
}

// The user's avatar thumbnail on the button, or the default avatar when there is none.
void showAvatarOf(pf::UIButton& button, const ZRClientUser* user) {
    // No user, no address and an empty address all end in the same branch, the default image.
    const auto thumbnail = user ? user->avatarThumbnailURL() : std::nullopt;
    if (thumbnail && !thumbnail->empty()) {
        UIButton_WebCache::setImageWithURLString(button, *thumbnail, gDefaultAvatarImage);
    } else {
        button.setImage(gDefaultAvatarImage, pf::UIControlStateNormal);
    }
}

} // namespace

// Called on the global queue without an instance, so it must not depend on views or on the
// screen's state.
ZRPickedPhoto UserSettingsViewController::preparePhoto(const std::shared_ptr<pf::Dictionary>& info,
                                                       const std::string& path) {
    return ZRPickedPhoto::prepare(info, path, kMinPhotoSide, kMaxPhotoSide, kDisplayPhotoSide);
}

// The name is fixed, so every picked photo is prepared with the same path.
std::string UserSettingsViewController::photoPath() {
    return pf::Paths::homeDirectory() + "/tmp/photo.jpg";
}

// True when a base-10 scan consumes the whole text and it does not start with a minus: "25"
// passes, while "", "-3" and "25a" fail. Comparing end with start refuses text without digits,
// such as "+". The size of the number is not checked here.
bool UserSettingsViewController::isPureInt(const std::string& text) {
    if (text.empty() || text[0] == '-') {
        return false;
    }
    const char* start = text.c_str();
    char* end = nullptr;
    std::strtoll(start, &end, 10);
    return end != start && *end == '\0';
}

std::shared_ptr<UserSettingsViewController> UserSettingsViewController::create() {
    return pf::UIViewController::create<UserSettingsViewController>();
}

bool UserSettingsViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("USER_SETTINGS"));
    auto self = std::static_pointer_cast<UserSettingsViewController>(selfRef());
    // The handlers hold the screen weakly. The screen owns the bar buttons that own the handlers,
    // so a strong capture would form a cycle and the screen would never be destroyed.
    std::weak_ptr<UserSettingsViewController> weak = self;
    UIViewController_ZR::loadBackBarButtonItem(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->onBack();
        }
    });
    // The question is handed onSave, the same method the Save button calls, so both ways of saving
    // go through the same trimming and checks.
    mLeaveQuestion = ZRMakeLeaveQuestion(self, &UserSettingsViewController::onSave);
    navigationItem().setRightBarButtonItem(AppUtils::createDefaultBarButtonItemWithTitle(
        pf::localizedString("SAVE"), weak, [weak](pf::UIControl&, pf::UIEvent*) {
            if (auto screen = weak.lock()) {
                screen->onSave();
            }
        }));
    // Observed until the screen goes: the base's teardown removes every observation of the screen.
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver(observer, pf::UIKeyboardWillChangeFrameNotification, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->keyboardWillChangeFrame(notification);
                           }
                       });
    center.addObserver(observer, ZRNotificationName::kModifyInfoResult, nullptr,
                       [weak](const pf::Notification& notification) {
                           if (auto screen = weak.lock()) {
                               screen->modifyResult(notification);
                           }
                       });
    return true;
}

UserSettingsViewController::~UserSettingsViewController() {
    // The uploader can outlive the screen if something else holds it, so it must not keep a
    // delegate that is going away.
    if (mUploader) {
        mUploader->setDelegate(nullptr);
    }
}

// The tag carries the row number, which the editing callbacks later use to scroll the field's row
// into view. The field starts at x 60, 10 points after the label that ends at 10 + 40 = 50.
std::shared_ptr<KMTextField> UserSettingsViewController::makeField(long row) {
    auto field = pf::UIView::create<KMTextField>(pf::CGRectMake(60, 14, 240, 36));
    field->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
    field->setTag(row);
    field->setTextColor(gColorTextLightGray);
    field->setFont(pf::UIFont::systemFontOfSize(14));
    field->setDelegate(std::static_pointer_cast<UserSettingsViewController>(selfRef()));
    return field;
}

void UserSettingsViewController::loadView() {
    ZRViewController::loadView();
    // The views are built only when absent. After releaseUI has dropped them, the next load builds
    // them again and fills them from the current user.
    if (!mTableView) {
        std::weak_ptr<UserSettingsViewController> weak =
            std::static_pointer_cast<UserSettingsViewController>(selfRef());
        auto self = std::static_pointer_cast<UserSettingsViewController>(selfRef());
        auto user = ZRCoreServices::currentUser();

        mTableView = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
        mTableView->setSeparatorColor(gColorSeparator);
        mTableView->setDataSource(self);
        mTableView->setDelegate(self);
        auto tap = pf::UITapGestureRecognizer::create([weak](pf::UIGestureRecognizer&) {
            if (auto screen = weak.lock()) {
                screen->onBackgroundTap();
            }
        });
        // By default a recognized tap cancels the touch in the view below it. Turning that off
        // lets a tap end editing and still reach the avatar button or a text field.
        tap->setCancelsTouchesInView(false);
        mTableView->addGestureRecognizer(tap);

        mFooterView = pf::UIView::create(pf::CGRectMake(0, 0, gScreenBounds.size.width, 64));
        mFooterView->setBackgroundColor(gColorClear);
        mGenderChooserView = ZRGenderChooserView::create(pf::CGRectMake(15, 10, 290, 43));
        mGenderChooserView->layer()->setBorderColor(gColorSeparator);
        mGenderChooserView->setSelectedIndex(chooserIndexOf(user ? user->gender() : 0));
        mFooterView->addSubview(mGenderChooserView);
        mTableView->setTableFooterView(mFooterView);

        mUserHeadButton = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
        mUserHeadButton->setFrame(pf::CGRectMake(60, 12, 55, 55));
        mUserHeadButton->setClipsToBounds(true);
        // Half of the 55-point side makes the button a circle, and clipping to bounds cuts the
        // image to that shape.
        mUserHeadButton->layer()->setCornerRadius(55 / 2.0f);
        mUserHeadButton->setShowsTouchWhenHighlighted(true);
        mUserHeadButton->addTarget(
            weak,
            [weak](pf::UIControl&, pf::UIEvent*) {
                if (auto screen = weak.lock()) {
                    screen->photoButtonClick();
                }
            },
            pf::UIControlEventTouchUpInside);
        showAvatarOf(*mUserHeadButton, user.get());

        mNameTextField = makeField(kNickNameRow);
        mNameTextField->setText(user ? user->nickName().value_or("") : "");
        mNameTextField->setReturnKeyType(pf::UIReturnKeyNext);
        mAgeTextField = makeField(kAgeRow);
        mAgeTextField->setText(std::to_string(user ? user->age() : 0));
        mAgeTextField->setKeyboardType(pf::UIKeyboardTypeNumberPad);
        mSignatureTextField = makeField(kSignatureRow);
        mSignatureTextField->setText(user ? user->signature().value_or("") : "");
        mSignatureTextField->setReturnKeyType(pf::UIReturnKeyDone);
    }
    mWrapperView->addSubview(mTableView);
    calculateLayout();
}

// The active field is a plain pointer to one of the fields released below, so it is cleared first
// and cannot be left dangling.
void UserSettingsViewController::releaseUI() {
    mActiveTextField = nullptr;
    mTableView.reset();
    mFooterView.reset();
    mGenderChooserView.reset();
    mUserHeadButton.reset();
    mNameTextField.reset();
    mAgeTextField.reset();
    mSignatureTextField.reset();
    ZRViewController::releaseUI();
}

void UserSettingsViewController::releaseOthers() {
    releaseUploader();
    mNewPhotoPath.reset();
    ZRViewController::releaseOthers();
}

// Moving the pointer out empties the member at once, while the local one keeps the uploader alive
// until its delegate is cleared. Afterwards avatarURLOfUploader gives an empty text, so whoever
// needs the uploaded address must read it before this call.
void UserSettingsViewController::releaseUploader() {
    if (auto uploader = std::move(mUploader)) {
        uploader->setDelegate(nullptr);
    }
}

void UserSettingsViewController::layoutSubviews() {
    calculateLayout();
}

// ---- the table

long UserSettingsViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return kRowCount;
}

std::optional<pf::CGFloat> UserSettingsViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                        const pf::NSIndexPath& path) {
    // The heights fit the fixed frames inside the rows. The 55-point button at y 12 ends at 67 in
    // a row of 80, and a field at y 14 with height 36 ends at 50 in a row of 64, leaving 14 points
    // above and below.
    return path.row == kPhotoRow ? 80 : 64;
}

std::shared_ptr<pf::UITableViewCell>
UserSettingsViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    const long row = indexPath.row;
    // Each row has its own reuse identifier, so a reused cell always comes back to the same row.
    // The label can therefore be set once, when the cell is created.
    const std::string identifier = "CellIdentifier-" + std::to_string(row);
    auto cell = std::dynamic_pointer_cast<ZRTableViewCell>(table.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, identifier);
        cell->setTintColor(gColorBackground);
        cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        if (cell->respondsToSetSeparatorInset()) {
            cell->setSeparatorInset(pf::UIEdgeInsetsMake(0, 8, 0, 0));
        }
        // 10 points from the row's edge, the app's margin.
        auto label = pf::UIView::create<pf::UILabel>(row == kPhotoRow ? pf::CGRectMake(10, 30, 40, 20)
                                                                      : pf::CGRectMake(10, 22, 40, 20));
        label->setBackgroundColor(gColorClear);
        label->setTextAlignment(pf::UITextAlignmentRight);
        label->setTextColor(gColorWhite);
        label->setFont(pf::UIFont::systemFontOfSize(14));
        if (row >= 0 && row < kRowCount) {
            label->setText(pf::localizedString(kRowKeys[row]));
        }
        cell->contentView()->addSubview(label);
    }
    // The controls belong to the screen and not to the cells, so typed text survives when a cell
    // is reused or replaced.
    std::shared_ptr<pf::UIView> content;
    switch (row) {
    case kPhotoRow:
        content = mUserHeadButton;
        break;
    case kNickNameRow:
        content = mNameTextField;
        break;
    case kAgeRow:
        content = mAgeTextField;
        break;
    case kSignatureRow:
        content = mSignatureTextField;
        break;
    default:
        break;
    }
    // Adding a view to a new parent takes it out of the old one, so the control follows its row
    // into whichever cell shows it. The check skips the move when it is already in place.
    if (content && content->superview() != cell->contentView()) {
        cell->contentView()->addSubview(content);
    }
    return cell;
}

// ---- typing and the keyboard

bool UserSettingsViewController::textFieldShouldChangeCharactersInRange(pf::UITextField& field, pf::Range range,
                                                                        const std::string& replacement) {
    // Lengths are counted in UTF-16 units, so a character outside the basic plane, as many emoji
    // are, counts as 2.
    const std::size_t added = pf::utf16Length(replacement);
    // A change that makes the text shorter is always let through, so a text already over its limit
    // can still be cut down.
    if (added < range.length) {
        return true;
    }
    std::size_t limit = kSignatureMaxLength;
    if (&field == mNameTextField.get()) {
        limit = kNickNameMaxLength;
    } else if (&field == mAgeTextField.get()) {
        limit = kAgeMaxLength;
    }
    const std::size_t current = pf::utf16Length(field.text());
    // The minimum keeps the unsigned subtraction from wrapping if the range is longer than the
    // text.
    const std::size_t kept = current - std::min(range.length, current);
    if (kept + added <= limit) {
        return true;
    }
    // Over the limit: what fits goes in (as one change, asked again), and the person is told why the rest did not.
    KXToastView::sharedInstance()->showTitle(
        pf::stringWithFormat(pf::localizedString("TEXT_LENGTH_LIMIT").c_str(), static_cast<int>(limit)));
    // With a limit of 10, 9 units in the field and 2 of them being replaced by 5, kept is 7 and
    // there is room for the first 3 units. When kept already reaches the limit the room is 0, not
    // a wrapped unsigned number.
    const std::string fitting = pf::utf16Prefix(replacement, limit > kept ? limit - kept : 0);
    // Selecting the range first makes the paste replace the same characters the refused change was
    // aimed at. The shortened text then meets the limit and is accepted when this method is asked
    // again. While an input method is still composing, nothing is pasted, so the marked text is
    // not disturbed.
    if (!fitting.empty() && !field.markedTextRange()) {
        field.setSelectedRange(range);
        field.paste(fitting);
    }
    // The original change is refused even after a paste; accepting it would insert the text a
    // second time.
    return false;
}

// Return moves from nickname to age to signature, and on the signature it ends editing, which
// matches the Next and Done keys set in loadView.
bool UserSettingsViewController::textFieldShouldReturn(pf::UITextField& field) {
    if (&field == mNameTextField.get()) {
        mAgeTextField->becomeFirstResponder();
    } else if (&field == mAgeTextField.get()) {
        mSignatureTextField->becomeFirstResponder();
    } else {
        field.resignFirstResponder();
    }
    return true;
}

void UserSettingsViewController::textFieldDidBeginEditing(pf::UITextField& field) {
    // Set before the layout below, because calculateLayout makes room for the keyboard only while
    // a field is active.
    mActiveTextField = &field;
    std::weak_ptr<UserSettingsViewController> weak = std::static_pointer_cast<UserSettingsViewController>(selfRef());
    // UIKit's animation options keep the curve in the bits from 16 up, so a curve of 2 becomes
    // 0x20000.
    pf::UIView::animateWithDuration(gKeyboardAnimationDuration, 0, unsigned(gKeyboardAnimationCurve) << 16,
                                    [weak] {
                                        if (auto screen = weak.lock()) {
                                            screen->calculateLayout();
                                        }
                                    },
                                    {});
    scrollRowToMiddle(field.tag(), false);
}

void UserSettingsViewController::textFieldDidEndEditing(pf::UITextField& field) {
    // Cleared only if it still points to this field, so another field that has begun editing in
    // the meantime stays the active one.
    if (mActiveTextField == &field) {
        mActiveTextField = nullptr;
    }
    relayoutKeepingOffset();
    scrollRowToMiddle(currentEditingRow(), true);
}

void UserSettingsViewController::keyboardWillChangeFrame(const pf::Notification& notification) {
    auto info = notification.userInfo();
    auto bounds = info ? std::dynamic_pointer_cast<pf::Value>(
                             info->objectForKey(std::string_view(pf::UIKeyboardBoundsUserInfoKey)))
                       : nullptr;
    if (!bounds) {
        return;
    }
    const float height = float(bounds->CGRectValue().size.height);
    // Differences below half a point are treated as no change of height.
    if (std::fabs(height - mKeyboardHeight) >= 0.5f) {
        mKeyboardHeight = height;
    }
    // Without an active field the height is only remembered; textFieldDidBeginEditing uses it once
    // a field becomes active.
    if (mActiveTextField) {
        relayoutKeepingOffset();
        scrollRowToMiddle(currentEditingRow(), true);
    }
}

void UserSettingsViewController::calculateLayout() {
    if (!mTableView) {
        return;
    }
    pf::CGRect frame = bounds();
    // The table gives up the keyboard's height only while one of its fields is being edited: 504
    // points with a 216-point keyboard leave 288. The lower bound of 0 prevents a negative height.
    if (mActiveTextField) {
        frame.size.height = std::max<pf::CGFloat>(0, frame.size.height - mKeyboardHeight);
    }
    mTableView->setFrame(frame);
}

void UserSettingsViewController::relayoutKeepingOffset() {
    if (!mTableView) {
        return;
    }
    // A new frame can shift the content, so the offset is put back and an animated scroll that
    // follows starts from where the person was looking.
    const pf::CGPoint offset = mTableView->contentOffset();
    calculateLayout();
    mTableView->setContentOffset(offset);
}

// Callers can pass a field's tag as it is: a row outside the table does nothing, nor does a call
// made after releaseUI.
void UserSettingsViewController::scrollRowToMiddle(long row, bool animated) {
    if (mTableView && row >= 0 && row < kRowCount) {
        mTableView->scrollToRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0),
                                           pf::UITableViewScrollPositionMiddle, animated);
    }
}

// Without an active field the answer is the photo row, so the scroll after editing ends brings the
// table back to its top. The clamp keeps a tag within rows 1 to 3.
long UserSettingsViewController::currentEditingRow() const {
    if (!mActiveTextField) {
        return kPhotoRow;
    }
    return std::clamp(mActiveTextField->tag(), kNickNameRow, kSignatureRow);
}

void UserSettingsViewController::onBackgroundTap() {
    if (mTableView) {
        mTableView->endEditing(true);
    }
}

// ---- the photo

void UserSettingsViewController::photoButtonClick() {
    auto sheet = pf::UIActionSheet::createWithTitle(
        "", std::static_pointer_cast<UserSettingsViewController>(selfRef()), pf::localizedString("CANCEL"),
        std::nullopt, {pf::localizedString("TAKE_PHOTO"), pf::localizedString("PICK_FROM_LIBRARY")});
    if (sheet && mWrapperView) {
        sheet->showInView(mWrapperView);
    }
}

// The indexes follow the order of the titles given in photoButtonClick, camera first and library
// second. Any other index, such as that of Cancel, does nothing.
void UserSettingsViewController::actionSheetClickedButtonAtIndex(pf::UIActionSheet&, long index) {
    if (index == 0) {
        showImagePickerWithType(pf::UIImagePickerControllerSourceTypeCamera);
    } else if (index == 1) {
        showImagePickerWithType(pf::UIImagePickerControllerSourceTypePhotoLibrary);
    }
}

void UserSettingsViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    pf::UIImagePickerController& picker, const std::shared_ptr<pf::Dictionary>& info) {
    std::weak_ptr<UserSettingsViewController> weak = std::static_pointer_cast<UserSettingsViewController>(selfRef());
    std::weak_ptr<pf::UIViewController> weakPicker = std::static_pointer_cast<pf::UIViewController>(picker.selfRef());
    const std::string path = photoPath();
    // Preparing the photo is done off the main thread so the interface does not stall, and the
    // result goes back to the main queue because views may be touched only there. Screen and
    // picker are held weakly and checked separately, so the picker is dismissed even if the screen
    // has gone.
    pf::DispatchQueue::global()->async([weak, weakPicker, info, path] {
        auto prepared = std::make_shared<ZRPickedPhoto>(preparePhoto(info, path));
        pf::DispatchQueue::main()->async([weak, weakPicker, prepared] {
            if (auto screen = weak.lock()) {
                screen->showPrepared(*prepared);
            }
            if (auto shownPicker = weakPicker.lock()) {
                shownPicker->dismissViewControllerAnimated(true);
            }
        });
    });
}

void UserSettingsViewController::showPrepared(const ZRPickedPhoto& prepared) {
    // Both parts are needed: the copy to show on the button and the file to upload. If either is
    // missing, the button and any photo already waiting stay as they were.
    if (prepared.screenCopy && !prepared.path.empty()) {
        if (mUserHeadButton) {
            // An avatar load still running could finish later and cover the picked photo, so it is
            // cancelled first.
            UIButton_WebCache::cancelCurrentImageLoad(*mUserHeadButton);
            mUserHeadButton->setImage(prepared.screenCopy, pf::UIControlStateNormal);
        }
        // Setting the path marks a photo as waiting: hasChanged then reports a change and onSave
        // takes the upload route.
        mNewPhotoPath = prepared.path;
    } else {
        alertWithTitle(pf::localizedString("TINY_PHOTO_PROMPT"));
    }
}

// ---- saving

void UserSettingsViewController::onSave() {
    if (mActiveTextField) {
        // Giving up focus leads to textFieldDidEndEditing, which clears mActiveTextField, so the
        // pointer must not be used after this call.
        mActiveTextField->resignFirstResponder();
    }
    // Trimming comes before the comparison, so a leading space or an age typed as "025" instead of
    // "25" does not count as a change.
    deletePreZero();
    if (!hasChanged()) {
        KXToastView::sharedInstance()->showTitle(pf::localizedString("USER_INFO_NOT_CHANGE"));
        return;
    }
    if (mNewPhotoPath) {
        uploadImage();
    } else {
        modifyNonPhotoInfo();
    }
}

void UserSettingsViewController::onBack() {
    // A save under way pops the screen by itself once it is answered.
    const bool saving = mAwaitingReply || (mUploader && mNewPhotoPath);
    // During a save the fields are left alone, because userInfoFromView reads them again when the
    // reply arrives.
    if (!saving) {
        if (mActiveTextField) {
            mActiveTextField->resignFirstResponder();
        }
        deletePreZero();
    }
    // While a save is running the first argument is false, so the edits being sent are not
    // reported as unsaved.
    mLeaveQuestion->back(!saving && hasChanged(), pf::localizedString("PROFILE_SAVE_PROMPT"),
                         pf::localizedString("DONT_SAVE"), pf::localizedString("SAVE"));
}

// Removes leading spaces and tabs from all three fields, and leading zeros from the age only.
// Spaces go before zeros, so " 007" becomes "7". An age of "0" becomes empty, which
// modifyNonPhotoInfo later refuses.
void UserSettingsViewController::deletePreZero() {
    if (!mNameTextField) {
        return;
    }
    mNameTextField->setText(withoutLeading(mNameTextField->text(), " \t"));
    mSignatureTextField->setText(withoutLeading(mSignatureTextField->text(), " \t"));
    mAgeTextField->setText(withoutLeading(withoutLeading(mAgeTextField->text(), " \t"), "0"));
}

bool UserSettingsViewController::hasChanged() {
    auto user = ZRCoreServices::currentUser();
    // With no user to compare with, or no fields to read, there is nothing to save.
    if (!user || !mNameTextField) {
        return false;
    }
    // A photo waiting for its upload, or uploaded while a field check then refused the request.
    if (mNewPhotoPath || !avatarURLOfUploader().empty()) {
        return true;
    }
    const std::string signature = textOf(mSignatureTextField.get());
    const std::string userSignature = user->signature().value_or("");
    // The age is compared as text with ageForDisplay, the same form viewGetUserInfo writes into
    // the field.
    return textOf(mNameTextField.get()) != user->nickName().value_or("") ||
           textOf(mAgeTextField.get()) != user->ageForDisplay() || genderOf(*mGenderChooserView) != user->gender() ||
           (signature != userSignature && !(signature.empty() && userSignature.empty()));
}

void UserSettingsViewController::uploadImage() {
    if (!mNewPhotoPath) {
        return;
    }
    startWaiting();
    if (!mUploader) {
        mUploader = CirroSimpleUploader::initForPublic();
    }
    auto uploader = mUploader;
    uploader->setDelegate(std::static_pointer_cast<UserSettingsViewController>(selfRef()));
    // A file that cannot be read fails inside the call; the local reference keeps the uploader until it returns.
    uploader->uploadFile(*mNewPhotoPath, newUserBoundObjectKey(), nullptr);
}

void UserSettingsViewController::uploadSucceededHash(const std::string&, const std::string&) {
    // Clearing the path makes a save repeated after a refused field go straight to the request
    // without a second upload. The uploader is kept, since avatarURLOfUploader builds the new
    // address from its key.
    if (mNewPhotoPath) {
        pf::FileUtil::remove(*mNewPhotoPath);
        mNewPhotoPath.reset();
    }
    modifyNonPhotoInfo();
}

void UserSettingsViewController::uploadFailedError(const std::string&, const std::shared_ptr<pf::Error>&) {
    // The photo stays waiting; the next save uploads it again with a new uploader (a token lasts an hour).
    releaseUploader();
    stopWaitingWithTitle(pf::localizedString("UPLOAD_AVATAR_FAILED"));
}

// The checks run in order and the first failure chooses the message. The nickname needs 2 to
// kNickNameMaxLength UTF-16 units, so "A" is refused for its length before its format is looked
// at. A refusal also ends the waiting state that uploadImage may have started.
void UserSettingsViewController::modifyNonPhotoInfo() {
    const std::string nickName = textOf(mNameTextField.get());
    const std::size_t length = pf::utf16Length(nickName);
    const char* refusal = nullptr;
    if (nickName.empty()) {
        refusal = "NICK_NAME_EMPTY_PROMPT";
    } else if (length < 2 || length > kNickNameMaxLength) {
        refusal = "NICK_NAME_LENGTH_PROMPT";
    } else if (!NSString_Match::isValidUserName(nickName)) {
        refusal = "NICK_NAME_FORMAT_PROMPT";
    } else if (!isPureInt(textOf(mAgeTextField.get()))) {
        refusal = "NEED_RIGHT_AGE";
    }
    if (refusal) {
        stopWaitingWithTitle(pf::localizedString(refusal));
        return;
    }
    sendModifyInfo();
}

// Joins the bucket's base address from the bundle's info with the uploader's key. An empty result
// means there is no new avatar, and callers test for that.
std::string UserSettingsViewController::avatarURLOfUploader() const {
    if (!mUploader || mUploader->key().empty()) {
        return {};
    }
    return pf::Bundle::main()->infoString(ZRChatServices::kPublicBucketBaseKey) + mUploader->key();
}

void UserSettingsViewController::sendModifyInfo() {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mNameTextField) {
        return;
    }
    startWaiting();
    // The user takes a new avatar URL only when the server accepts it (userInfoFromView).
    std::string uploaded = avatarURLOfUploader();
    // Without a new upload the user's present avatar address is sent again.
    KXAPI::Text picture = uploaded.empty() ? user->avatarURL() : KXAPI::Text(uploaded);
    const std::string nickName = textOf(mNameTextField.get());
    // An unchanged nickname is sent as an empty Text, whereas signature, age and gender are sent
    // whether or not they changed.
    KXAPI::Text petName = nickName == user->nickName().value_or("") ? KXAPI::Text() : KXAPI::Text(nickName);
    // Set before the request goes out, so that even a reply arriving during the call is recognized
    // by modifyResult.
    mAwaitingReply = true;
    KXAPI::ModifyUserInformation(user->userId(), picture, petName, textOf(mSignatureTextField.get()),
                                 ageValue(textOf(mAgeTextField.get())), genderOf(*mGenderChooserView));
}

void UserSettingsViewController::modifyResult(const pf::Notification& notification) {
    // Every update-user-info reply has this name (a theme change of the own centre too): only the answer to this
    // screen's request is taken.
    if (!mAwaitingReply) {
        return;
    }
    mAwaitingReply = false;
    auto reply = std::dynamic_pointer_cast<ZRPacketRecvBase>(notification.object());
    // A notification without a packet of the expected type counts as a failure, just like a status
    // other than 0.
    if (reply && reply->status() == 0) {
        stopWaitingWithTitle(pf::localizedString("MY_INFO_UPDATE_SUCCEDED"));
        userInfoFromView();
        std::weak_ptr<UserSettingsViewController> weak =
            std::static_pointer_cast<UserSettingsViewController>(selfRef());
        // The pop waits for kPopDelay after the success message is shown. By then the screen may
        // be gone or may have left its navigation controller, so both are checked again.
        pf::DispatchQueue::main()->after(kPopDelay, [weak] {
            auto screen = weak.lock();
            if (screen && screen->navigationController()) {
                screen->navigationController()->popViewControllerAnimated(true);
            }
        });
    } else {
        // The server's text when it sent one; a reply of another shape gets the screen's own message.
        std::optional<std::string> info;
        if (auto text = reply ? pf::as<pf::String>(reply->responseInfo()) : nullptr) {
            info = text->stringValue();
        }
        if (!info || info->empty()) {
            info = pf::localizedString("MY_INFO_UPDATE_FAILED");
        }
        stopWaitingWithTitle(info);
        viewGetUserInfo();
    }
    // Must come last: userInfoFromView above still takes the new avatar address from the
    // uploader's key.
    releaseUploader();
}

// The reverse of userInfoFromView: the user's stored values replace whatever was typed or chosen,
// and the stored avatar replaces a picked photo on the button.
void UserSettingsViewController::viewGetUserInfo() {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mNameTextField) {
        return;
    }
    mNameTextField->setText(user->nickName().value_or(""));
    mAgeTextField->setText(user->ageForDisplay());
    mSignatureTextField->setText(user->signature().value_or(""));
    showAvatarOf(*mUserHeadButton, user.get());
    mGenderChooserView->setSelectedIndex(chooserIndexOf(user->gender()));
}

// Called only after the server has accepted the request, so a refused edit never reaches the
// stored user.
void UserSettingsViewController::userInfoFromView() {
    auto user = ZRCoreServices::currentUser();
    if (!user || !mNameTextField) {
        return;
    }
    user->setNickName(textOf(mNameTextField.get()));
    user->setAge(ageValue(textOf(mAgeTextField.get())));
    user->setSignature(textOf(mSignatureTextField.get()));
    user->setGender(genderOf(*mGenderChooserView));
    const std::string uploaded = avatarURLOfUploader();
    // Without an upload the user keeps the present avatar address.
    if (!uploaded.empty()) {
        user->setAvatarURL(uploaded);
    }
    user->prepareForDisplay();
    // The button already shows the picked photo, so it is stored in the cache under the new
    // avatar's thumbnail address and can be found there without a download. The address is read
    // only after the new avatar has been set and prepared.
    if (!uploaded.empty() && user->avatarThumbnailURL()) {
        auto image = mUserHeadButton->imageForState(pf::UIControlStateNormal);
        auto jpeg = image ? pf::UIImageJPEGRepresentation(image, 1.0) : nullptr;
        if (image && jpeg) {
            // The JPEG bytes are passed with their length, because binary data can contain zero
            // bytes that would cut a plain C string short.
            MCWebCacheManager::sharedManager()->storeImage(
                image, std::string(reinterpret_cast<const char*>(jpeg->bytes()), jpeg->length()),
                *user->avatarThumbnailURL(), true);
        }
    }
    // Saving comes after all the setters, so the new values are in the user by the time the client
    // saves.
    ZRClient::sharedClient()->save();
}
