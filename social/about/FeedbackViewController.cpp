/*
 * Runs a feedback form made of a long text and a contact line, each in its own table section, and
 * sends both to the server. The two input views are created once in viewDidLoad and placed into
 * the cells as the table asks for them, so they hold the form's content, not the cells. Sending
 * registers for both outcomes, submits, and ends in a handler that removes the registrations and
 * either pops the screen or shows the failure. The last known keyboard height is kept all the time
 * but shortens the table only while the contact field has the focus. Lengths are limited in UTF-16
 * units.
 */
#include "social/about/FeedbackViewController.h"

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "core/commands/KXAPI.h"
#include "core/commands/ZRCommandNotifications.h"
#include "core/packets/ZRResponseText.h"
#include "platform/base/Timer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIGestureRecognizer.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/controls/AppUtils+Views.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/controls/ZRTableViewCell.h"
#include "widgets/text/UIPlaceHolderTextView.h"

namespace {

constexpr long kTextSection = 0;
constexpr long kContactSection = 1;

// The row that the keyboard handling keeps in view; it is the only row of its section.
pf::NSIndexPath contactRow() {
    return pf::NSIndexPath::indexPathForRowInSection(0, kContactSection);
}

} // namespace

std::shared_ptr<FeedbackViewController> FeedbackViewController::create() {
    return pf::UIViewController::create<FeedbackViewController>();
}

// The base's teardown stops the observing.
FeedbackViewController::~FeedbackViewController() {
    // The callback would find no screen to work on by now, so the pending timer is simply
    // cancelled.
    if (mLengthCheck) {
        mLengthCheck->invalidate();
    }
}

bool FeedbackViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    setTitle(pf::localizedString("OPINION_FEEDBACK"));
    setHidesBottomBarWhenPushed(true);
    auto self = std::static_pointer_cast<FeedbackViewController>(selfRef());
    // The screen owns the bar item and the question, and their closures call back into the screen.
    // Strong captures would form a cycle and the screen would never be freed.
    std::weak_ptr<FeedbackViewController> weak = self;
    UIViewController_ZR::loadBackBarButtonItem(*this, [weak] {
        if (auto screen = weak.lock()) {
            screen->onBack();
        }
    });
    // The question gets the same onSave as the bar button, so both ways of sending share one set
    // of checks.
    mLeaveQuestion = ZRMakeLeaveQuestion(self, &FeedbackViewController::onSave);
    mSaveItem = AppUtils::createDefaultBarButtonItemWithTitle(pf::localizedString("SEND"), weak,
                                                              [weak](pf::UIControl&, pf::UIEvent*) {
                                                                  if (auto screen = weak.lock()) {
                                                                      screen->onSave();
                                                                  }
                                                              });
    // The text starts out empty. From here on textViewShouldChangeTextInRange switches the button
    // with the length of the text.
    mSaveItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(mSaveItem);
    // Observing starts here and not with the views, so the handler can run while there are none.
    // It then only records the height, because editingContact is false without a contact field.
    pf::NotificationCenter::defaultCenter().addObserver(
        selfRef(), pf::UIKeyboardWillChangeFrameNotification, nullptr, [weak](const pf::Notification& notification) {
            if (auto screen = weak.lock()) {
                screen->keyboardWillChangeFrame(notification);
            }
        });
    return true;
}

void FeedbackViewController::viewDidLoad() {
    ZRViewController::viewDidLoad();
    auto self = std::static_pointer_cast<FeedbackViewController>(selfRef());
    std::weak_ptr<FeedbackViewController> weak = self;

    mTableView = ZRTableView::create(bounds(), pf::UITableViewStyleGrouped);
    mTableView->setBackgroundColor(gColorBackground);
    mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleSingleLine);
    mTableView->setSeparatorColor(gColorSeparator);
    auto tap = pf::UITapGestureRecognizer::create();
    // Without this a recognized tap would cancel the touch for the views beneath it, and the
    // controls inside the table would stop getting their taps.
    tap->setCancelsTouchesInView(false);
    tap->addTarget(weak, [weak](pf::UIGestureRecognizer&) {
        if (auto screen = weak.lock()) {
            screen->onBackgroundTap();
        }
    });
    mTableView->addGestureRecognizer(tap);

    // What to write shows while the text is empty, in the light grey of the contact field's placeholder.
    auto textView = UIPlaceHolderTextView::create(pf::CGRectMake(5, 5, 290, 150));
    textView->setPlaceholder(pf::localizedString("FEEDBACK_TEXT_PLACE_HOLDER"));
    textView->setPlaceholderColor(gColorTextLightGray);
    mTextView = textView;
    mTextView->setBackgroundColor(gColorClear);
    mTextView->setTextColor(gColorWhite);
    mTextView->setFont(gFont14);
    mTextView->setKeyboardType(pf::UIKeyboardTypeDefault);
    mTextView->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
    mTextView->setAutocorrectionType(pf::UITextAutocorrectionTypeNo);
    // The Next key arrives as a line break in textViewShouldChangeTextInRange, which moves the
    // focus to the contact field.
    mTextView->setReturnKeyType(pf::UIReturnKeyNext);
    mTextView->setDelegate(std::static_pointer_cast<pf::UITextViewDelegate>(self));

    mTextField = pf::UIView::create<KMTextField>(pf::CGRectMake(10, 5, 280, 40));
    mTextField->setBackgroundColor(gColorClear);
    mTextField->setTextColor(gColorWhite);
    mTextField->setBorderStyle(pf::UITextBorderStyleNone);
    mTextField->setContentVerticalAlignment(pf::UIControlContentVerticalAlignmentCenter);
    mTextField->setFont(gFont14);
    mTextField->setKeyboardType(pf::UIKeyboardTypeDefault);
    mTextField->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
    mTextField->setAutocorrectionType(pf::UITextAutocorrectionTypeNo);
    mTextField->setReturnKeyType(pf::UIReturnKeyDone);
    mTextField->setPlaceholder(pf::localizedString("FEEDBACK_CONTACT_PLACE_HOLDER"));
    mTextField->setDelegate(std::static_pointer_cast<pf::UITextFieldDelegate>(self));

    mTableView->setDataSource(std::static_pointer_cast<pf::UITableViewDataSource>(self));
    mTableView->setDelegate(std::static_pointer_cast<pf::UITableViewDelegate>(self));
    view()->addSubview(mTableView);
}

void FeedbackViewController::viewDidAppear(bool animated) {
    ZRViewController::viewDidAppear(animated);
    // The focus goes to the text each time the screen appears, which also brings up the keyboard.
    if (mTextView) {
        mTextView->becomeFirstResponder();
    }
}

void FeedbackViewController::layoutSubviews() {
    calculateLayout();
}

void FeedbackViewController::releaseUI() {
    // The length check works on the text view, so it is cancelled before the views go. A send
    // under way is left alone: its handlers need none of these views, and its observers stay until
    // the answer comes.
    if (mLengthCheck) {
        mLengthCheck->invalidate();
        mLengthCheck.reset();
    }
    mTextView.reset();
    mTextField.reset();
    mTableView.reset();
    ZRViewController::releaseUI();
}

// Tells the two inputs apart for the layout. The text sits in the first section at the top, so
// only the contact row below it needs the table shortened.
bool FeedbackViewController::editingContact() const {
    return mTextField && mTextField->isFirstResponder();
}

void FeedbackViewController::calculateLayout() {
    if (!mTableView) {
        return;
    }
    pf::CGRect frame = bounds();
    // The test is on the focus and not on the height, because mKeyboardHeight keeps its last value
    // and may be set while the text is being edited. With bounds 416 high and a keyboard of 216
    // the table gets 200.
    if (editingContact()) {
        frame.size.height -= mKeyboardHeight;
    }
    mTableView->setFrame(frame);
}

// Gives up the focus of both inputs, as either may have it; onSave uses it as well to put the
// keyboard away.
void FeedbackViewController::onBackgroundTap() {
    if (mTextView) {
        mTextView->resignFirstResponder();
    }
    if (mTextField) {
        mTextField->resignFirstResponder();
    }
}

void FeedbackViewController::keyboardWillChangeFrame(const pf::Notification& notification) {
    auto info = notification.userInfo();
    if (!info) {
        return;
    }
    // A missing entry and one of another type both end as null here and leave the layout as it
    // was.
    auto bounds = std::dynamic_pointer_cast<pf::Value>(info->objectForKey(std::string_view(pf::UIKeyboardBoundsUserInfoKey)));
    if (!bounds) {
        return;
    }
    const pf::CGFloat height = bounds->CGRectValue().size.height;
    // Repeated notifications with the same height are dropped, with half a point of tolerance:
    // going from 216 to 216.3 is ignored, going from 216 to 252 is not.
    if (std::fabs(height - mKeyboardHeight) < 0.5) {
        return;
    }
    // Stored whichever input has the focus, so the right height is ready when the user moves on to
    // the contact field.
    mKeyboardHeight = height;
    if (editingContact()) {
        // The table surely exists here: editingContact needs the contact field, which is created
        // after the table and released before it. The offset is put back after the resize so that
        // the animated scroll starts from where the user was.
        const pf::CGPoint offset = mTableView->contentOffset();
        calculateLayout();
        mTableView->setContentOffset(offset);
        mTableView->scrollToRowAtIndexPath(contactRow(), pf::UITableViewScrollPositionTop, true);
    }
}

// ---- sending

void FeedbackViewController::onSave() {
    // Views that have been released count as empty inputs.
    const std::string text = mTextView ? mTextView->text() : std::string();
    const std::string contact = mTextField ? mTextField->text() : std::string();
    // The bar button follows the text alone, so it can be pressed with the contact still empty;
    // that case is caught here.
    if (!text.empty() && !contact.empty()) {
        startWaiting();
        // The flag stands for the two registrations below. Registering again during a send would
        // run a handler twice for one answer, and registering after the submit could miss an early
        // one.
        if (!mSending) {
            mSending = true;
            std::weak_ptr<const void> observer = selfRef();
            std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(selfRef());
            auto& center = pf::NotificationCenter::defaultCenter();
            center.addObserver(observer, ZRNotificationName::kUserFeedbackOK, nullptr,
                               [weak](const pf::Notification& notification) {
                                   if (auto screen = weak.lock()) {
                                       screen->onUserFeedbackOK(notification);
                                   }
                               });
            center.addObserver(observer, ZRNotificationName::kUserFeedbackFailed, nullptr,
                               [weak](const pf::Notification& notification) {
                                   if (auto screen = weak.lock()) {
                                       screen->onUserFeedbackFailed(notification);
                                   }
                               });
        }
        KXAPI::submitUserFeedbackWithContent(text, contact);
    } else if (!mSending) {
        // Nothing goes without both texts: say which one is missing.
        stopWaitingWithTitle(pf::localizedString(text.empty() ? "FEEDBACK_TEXT_NEEDED" : "FEEDBACK_CONTACT_NEEDED"));
    }
    onBackgroundTap();
}

void FeedbackViewController::onBack() {
    // Content in either input is enough to make leaving worth a question.
    const bool typed = (mTextView && !mTextView->text().empty()) || (mTextField && !mTextField->text().empty());
    // A send under way pops the screen by itself once it is answered.
    mLeaveQuestion->back(typed && !mSending, pf::localizedString("FEEDBACK_SEND_PROMPT"),
                         pf::localizedString("DONT_SEND"), pf::localizedString("SEND"));
}

// The counterpart of the registration in onSave. Both handlers call it first, so the screen is
// ready for another send before anything else happens.
void FeedbackViewController::stopSending() {
    mSending = false;
    std::weak_ptr<const void> observer = selfRef();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(observer, ZRNotificationName::kUserFeedbackOK);
    center.removeObserver(observer, ZRNotificationName::kUserFeedbackFailed);
}

void FeedbackViewController::onUserFeedbackOK(const pf::Notification&) {
    stopSending();
    // Popping may drop the navigation stack's reference to this screen. The observer's closure
    // still holds a strong one for the length of the call, which keeps the message below valid.
    if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    stopWaitingWithTitle(pf::localizedString("FEEDBACK_SENT"));
}

// The screen stays open with both inputs untouched, so the user can send the same feedback again.
void FeedbackViewController::onUserFeedbackFailed(const pf::Notification& notification) {
    stopSending();
    stopWaitingWithTitle(ZRFailureText(notification.object()));
}

// ---- table

long FeedbackViewController::numberOfSectionsInTableView(pf::UITableView&) {
    return 2;
}

long FeedbackViewController::tableViewNumberOfRowsInSection(pf::UITableView&, long) {
    return 1;
}

std::shared_ptr<pf::UITableViewCell>
FeedbackViewController::tableViewCellForRowAtIndexPath(pf::UITableView& table, const pf::NSIndexPath& indexPath) {
    // The identifier names section and row, so a cell made for the text is never handed out for
    // the contact.
    const std::string identifier =
        "Cell-" + std::to_string(indexPath.section) + "-" + std::to_string(indexPath.row);
    std::shared_ptr<pf::UITableViewCell> cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        auto made = ZRTableViewCell::create(pf::UITableViewCellStyleDefault, identifier);
        made->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
        made->setTintColor(gColorTint);
        cell = made;
    }
    // Adding a view to a new parent takes it out of the old one, so the single input view moves
    // along when the table makes another cell for its row. The superview test avoids adding it
    // again to the cell it is already in.
    pf::UIView* content = cell->contentView();
    if (indexPath.section == kTextSection) {
        if (mTextView && mTextView->superview() != content) {
            content->addSubview(mTextView);
        }
    } else if (mTextField && mTextField->superview() != content) {
        content->addSubview(mTextField);
    }
    return cell;
}

std::optional<pf::CGFloat> FeedbackViewController::tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                                    const pf::NSIndexPath& indexPath) {
    return indexPath.section == kTextSection ? kTextRowHeight : kContactRowHeight;
}

// ---- the text

bool FeedbackViewController::textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range,
                                                             const std::string& text) {
    // A line break is never inserted: it acts as the Next key and passes the focus on. The whole
    // change is refused, so pasted text containing a break is not taken either.
    if (text.find_first_of("\r\n") != std::string::npos) {
        if (mTextField) {
            mTextField->becomeFirstResponder();
        }
        return false;
    }
    // Works out the length the text would have after the change. With 10 units, of which 2 are
    // replaced by 5, it is 10 - 2 + 5 = 13. An emoji outside the basic plane counts as two units.
    const std::size_t current = pf::utf16Length(textView.text());
    const pf::Range replaced = pf::utf16ComposedRange(textView.text(), range);
    const std::size_t resulting = current - replaced.length + pf::utf16Length(text);
    // A text of exactly kMaxTextLength is still accepted.
    if (resulting > kMaxTextLength) {
        return false;
    }
    // This runs before the change is made, so the button follows the coming length and not the
    // current one. Deleting the last character gives 0 and switches it off.
    mSaveItem->setEnabled(resulting > 0);
    return true;
}

void FeedbackViewController::textViewDidChange(pf::UITextView&) {
    // Each change cancels the check still pending, so the length is looked at only once typing has
    // paused for kLengthCheckDelay.
    if (mLengthCheck) {
        mLengthCheck->invalidate();
    }
    std::weak_ptr<FeedbackViewController> weak = std::static_pointer_cast<FeedbackViewController>(selfRef());
    mLengthCheck = pf::Timer::scheduled(kLengthCheckDelay, false, [weak](pf::Timer&) {
        if (auto screen = weak.lock()) {
            screen->calculateTextLength();
        }
    });
}

void FeedbackViewController::calculateTextLength() {
    // The timer has fired and does not repeat, so only the reference is dropped.
    mLengthCheck.reset();
    // Cuts text that got past the limit applied to single changes. Text within the limit is not
    // set again.
    if (mTextView && pf::utf16Length(mTextView->text()) > kMaxTextLength) {
        mTextView->setText(pf::utf16Prefix(mTextView->text(), kMaxTextLength));
    }
}

// ---- the contact

void FeedbackViewController::textFieldDidBeginEditing(pf::UITextField&) {
    // When the focus comes from the text view, the keyboard is already up at the same height and
    // keyboardWillChangeFrame returns early, so the table has to be shortened here. Using the
    // keyboard's own curve and duration makes the two move together if it is just sliding in.
    pf::UIViewAnimation::beginAnimations("FeedbackContact", nullptr);
    pf::UIViewAnimation::setAnimationCurve(static_cast<pf::UIViewAnimationCurve>(gKeyboardAnimationCurve));
    pf::UIViewAnimation::setAnimationDuration(gKeyboardAnimationDuration);
    calculateLayout();
    pf::UIViewAnimation::commitAnimations();
    mTableView->scrollToRowAtIndexPath(contactRow(), pf::UITableViewScrollPositionTop, false);
}

void FeedbackViewController::textFieldDidEndEditing(pf::UITextField&) {
    // Editing can end after releaseUI has dropped the table.
    if (!mTableView) {
        return;
    }
    const pf::CGPoint offset = mTableView->contentOffset();
    // The field has lost the focus by now, so this gives the table its full height back. The old
    // offset is restored first, and the row then glides to the middle.
    calculateLayout();
    mTableView->setContentOffset(offset);
    mTableView->scrollToRowAtIndexPath(contactRow(), pf::UITableViewScrollPositionMiddle, true);
}

bool FeedbackViewController::textFieldShouldChangeCharactersInRange(pf::UITextField& textField, pf::Range range,
                                                                    const std::string& string) {
    // The change is signed because it can be negative: replacing 4 of 10 units by 1 gives -3 and a
    // result of 7. Unsigned arithmetic would wrap around.
    const long change = static_cast<long>(pf::utf16Length(string)) -
                        static_cast<long>(pf::utf16ComposedRange(textField.text(), range).length);
    return static_cast<long>(pf::utf16Length(textField.text())) + change <= static_cast<long>(kMaxContactLength);
}

bool FeedbackViewController::textFieldShouldReturn(pf::UITextField& textField) {
    // The Done key only ends the editing, which in turn lets textFieldDidEndEditing restore the
    // table; it does not send.
    textField.resignFirstResponder();
    return true;
}
