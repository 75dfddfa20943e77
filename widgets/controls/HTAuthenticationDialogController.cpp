/*
 * Turns an authentication dialog's sections, rows and fields into a login form, and carries typed
 * text back into those same fields. Creation stores the dialog and registers for notifications;
 * show() then builds the bar and table, and until it has run the title, focus and keyboard methods
 * find nothing to act on and return. The table asks this controller for its rows, titles and
 * heights, which are read from the dialog at each request. Login and Cancel only forward to the
 * dialog, so taking the form off the screen is left to others.
 */
#include "widgets/controls/HTAuthenticationDialogController.h"

#include <cmath>

#include "http/HTAuthenticationDialog.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/NSIndexPath.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRTableView.h"

namespace {

constexpr double kTurnDuration = 0.3;
constexpr pf::CGFloat kFieldInset = 10;
const char* const kCellIdentifier = "HTAuthenticationDialogField";

} // namespace

std::shared_ptr<HTAuthenticationDialogController>
HTAuthenticationDialogController::createForDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) {
    // The table and title methods use mDialog without testing it, and this check is what lets
    // them.
    if (!dialog) {
        return nullptr;
    }
    auto controller = pf::UIViewController::create<HTAuthenticationDialogController>();
    if (!controller) {
        return nullptr;
    }
    controller->mDialog = dialog;
    controller->observe();
    return controller;
}

// Ends the device's orientation notifications only if this form began them, so that a form closing
// does not switch them off for other code that had them running.
HTAuthenticationDialogController::~HTAuthenticationDialogController() {
    auto& center = pf::NotificationCenter::defaultCenter();
    if (mOrientationObserver) {
        center.removeObserver(mOrientationObserver);
    }
    if (mDidEnableRotationNotifications) {
        pf::UIDevice::currentDevice().endGeneratingDeviceOrientationNotifications();
    }
    if (mKeyboardObserver) {
        center.removeObserver(mKeyboardObserver);
    }
}

// Any idiom other than the pad counts as a phone.
bool HTAuthenticationDialogController::isPhone() const {
    return pf::UIDevice::currentDevice().userInterfaceIdiom() != pf::UIUserInterfaceIdiomPad;
}

void HTAuthenticationDialogController::observe() {
    auto& center = pf::NotificationCenter::defaultCenter();
    std::weak_ptr<HTAuthenticationDialogController> weak =
        std::static_pointer_cast<HTAuthenticationDialogController>(selfRef());
    // The block holds a weak pointer because a strong one, stored with the observer, would keep
    // the form alive, and the destructor that removes the observer would not run.
    mKeyboardObserver = center.addObserver(selfRef(), pf::UIKeyboardWillShowNotification, nullptr,
                                           [weak](const pf::Notification& notification) {
                                               if (auto me = weak.lock()) {
                                                   me->keyboardWillShow(notification);
                                               }
                                           });
    // On a pad the orientation observer keeps its empty token, which the destructor's test then
    // skips.
    if (!isPhone()) {
        return;
    }
    auto& device = pf::UIDevice::currentDevice();
    if (!device.isGeneratingDeviceOrientationNotifications()) {
        device.beginGeneratingDeviceOrientationNotifications();
        mDidEnableRotationNotifications = true;
    }
    mOrientationObserver = center.addObserver(selfRef(), pf::UIDeviceOrientationDidChangeNotification, nullptr,
                                              [weak](const pf::Notification&) {
                                                  if (auto me = weak.lock()) {
                                                      me->orientationChanged();
                                                  }
                                              });
}

void HTAuthenticationDialogController::show() {
    auto view = this->view();
    // Iterates over a copy of the list, since removing a subview changes the view's own. Clearing
    // first lets show() run again without stacking a second bar and table on the old ones.
    auto subviews = view->subviews();
    for (auto& subview : subviews) {
        subview->removeFromSuperview();
    }
    std::weak_ptr<const void> target = selfRef();
    std::weak_ptr<HTAuthenticationDialogController> weak =
        std::static_pointer_cast<HTAuthenticationDialogController>(selfRef());

    // The height of 44 is only a start: showTitle() fits the bar to its contents.
    mBar = pf::UIView::create<pf::UINavigationBar>(pf::CGRectMake(0, 0, view->bounds().size.width, 44));
    mBar->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth);
    mItem = pf::UINavigationItem::create(mDialog->title());
    mItem->setLeftBarButtonItem(
        pf::UIBarButtonItem::createWithSystemItem(pf::UIBarButtonSystemItemCancel, target, [weak](auto&) {
            if (auto me = weak.lock()) {
                me->cancel();
            }
        }));
    mItem->setRightBarButtonItem(
        pf::UIBarButtonItem::createWithTitle("Login", pf::UIBarButtonItemStyleDone, target, [weak](auto&) {
            if (auto me = weak.lock()) {
                me->login();
            }
        }));
    mBar->setItems({mItem});
    view->addSubview(mBar);

    // Made with an empty frame, because its place depends on the bar's final height.
    mTableView = ZRTableView::create(pf::CGRectZero, pf::UITableViewStyleGrouped);
    mTableView->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    mTableView->setDelegate(std::dynamic_pointer_cast<pf::UITableViewDelegate>(selfRef()));
    mTableView->setDataSource(std::dynamic_pointer_cast<pf::UITableViewDataSource>(selfRef()));
    view->addSubview(mTableView);
    // Comes after both the bar and the table exist, as it places one beneath the other, and before
    // the reload, so the rows load into a table of its real size.
    showTitle();
    mTableView->reloadData();
}

// The part of the view beneath the bar: a 320 x 480 view with a bar 44 high gives (0, 44, 320,
// 436). A view shorter than the bar gives height 0 rather than a negative one.
pf::CGRect HTAuthenticationDialogController::tableFrame() const {
    const pf::CGRect bounds = viewIfLoaded() ? viewIfLoaded()->bounds() : pf::CGRectZero;
    const pf::CGFloat barHeight = mBar ? mBar->frame().size.height : 0;
    return pf::CGRectMake(0, barHeight, bounds.size.width, std::max<pf::CGFloat>(bounds.size.height - barHeight, 0));
}

void HTAuthenticationDialogController::showTitle() {
    if (!mBar || !mItem) {
        return;
    }
    // The order matters: the prompt changes the height the bar needs, the bar is then fitted, and
    // tableFrame() reads the fitted height.
    mItem->setPrompt(mDialog->prompt());
    mBar->sizeToFit();
    if (mTableView) {
        mTableView->setFrame(tableFrame());
    }
}

// Relies on the field being the first subview of the cell's content view, as
// tableViewCellForRowAtIndexPath() adds it; any other kind of view there gives null. The cell owns
// the field, so the pointer should not be kept across a reload.
KMTextField* HTAuthenticationDialogController::textFieldInRow(long row, long section) {
    if (!mTableView) {
        return nullptr;
    }
    pf::UITableViewCell* cell =
        mTableView->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, section));
    if (!cell || !cell->contentView() || cell->contentView()->subviews().empty()) {
        return nullptr;
    }
    return dynamic_cast<KMTextField*>(cell->contentView()->subviews().front().get());
}

void HTAuthenticationDialogController::focusFirstField() {
    if (!mTableView) {
        return;
    }
    // The table hands out cells only for rows it has laid out, so without this a freshly shown
    // form could have no first field to find.
    mTableView->layoutIfNeeded();
    if (auto field = textFieldInRow(0, 0)) {
        field->becomeFirstResponder();
    }
}

void HTAuthenticationDialogController::keyboardWillShow(const pf::Notification& notification) {
    if (!isPhone() || !mTableView || !notification.userInfo()) {
        return;
    }
    auto frame = std::dynamic_pointer_cast<pf::Value>(
        notification.userInfo()->objectForKey(std::string_view(pf::UIKeyboardFrameEndUserInfoKey)));
    if (!frame) {
        return;
    }
    // The table keeps its frame and only its bottom inset changes: with a keyboard 216 high, the
    // last row can be scrolled 216 further up. The inset is replaced, not added to, so repeated
    // notifications do not pile up.
    const pf::UIEdgeInsets insets = pf::UIEdgeInsetsMake(0, 0, frame->CGRectValue().size.height, 0);
    mTableView->setContentInset(insets);
    mTableView->setScrollIndicatorInsets(insets);
}

void HTAuthenticationDialogController::orientationChanged() {
    // The interface turns once every observer has heard of the device's turn; the view follows it on the next pass.
    std::weak_ptr<HTAuthenticationDialogController> weak =
        std::static_pointer_cast<HTAuthenticationDialogController>(selfRef());
    // The form may be released before the queued call comes, in which case the call does nothing.
    pf::RunLoop::current()->performAfterDelay(
        [weak] {
            if (auto me = weak.lock()) {
                me->turnToStatusBarOrientation();
            }
        },
        0);
}

// Turns the view by hand: bounds in the view's own, unrotated coordinates first, then an animated
// rotation and centre in those of its superview.
void HTAuthenticationDialogController::turnToStatusBarOrientation() {
    auto view = viewIfLoaded();
    if (!view) {
        return;
    }
    showTitle();
    const pf::UIInterfaceOrientation orientation = pf::UIApplication::sharedApplication().statusBarOrientation();
    // Portrait and unknown orientations keep 0. The angle is absolute, not a step from the last
    // one, so turning back to portrait undoes the earlier rotation.
    double angle = 0;
    switch (orientation) {
    case pf::UIInterfaceOrientationPortraitUpsideDown:
        angle = M_PI;
        break;
    case pf::UIInterfaceOrientationLandscapeRight:
        angle = M_PI / 2;
        break;
    case pf::UIInterfaceOrientationLandscapeLeft:
        angle = -M_PI / 2;
        break;
    default:
        break;
    }
    const pf::CGRect frame = pf::UIScreen::mainScreen().applicationFrame();
    pf::CGSize size = frame.size;
    // An application frame of 320 x 460 gives landscape bounds of 460 x 320, which cover 320 x 460
    // again once rotated by a quarter turn.
    if (pf::UIInterfaceOrientationIsLandscape(orientation)) {
        std::swap(size.width, size.height);
    }
    view->setBounds(pf::CGRectMake(0, 0, size.width, size.height));
    pf::UIView::animateWithDuration(kTurnDuration, [view, angle, frame] {
        view->setTransform(pf::CGAffineTransformMakeRotation(pf::CGFloat(angle)));
        // Placed by its centre, because a view's frame is not meaningful under a rotation. For an
        // application frame of (0, 20, 320, 460) the centre is (160, 250).
        view->setCenter(pf::CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    });
}

void HTAuthenticationDialogController::login() {
    // The local copy keeps the dialog alive through the call, even if the call leads to this form
    // and its mDialog being released. cancel() and viewDidDisappear() do the same.
    auto dialog = mDialog;
    dialog->loginWithCredentialsFromDialog();
}

void HTAuthenticationDialogController::cancel() {
    auto dialog = mDialog;
    dialog->cancelAuthenticationFromDialog();
}

void HTAuthenticationDialogController::viewDidDisappear(bool animated) {
    HTAutorotatingViewController::viewDidDisappear(animated);
    auto dialog = mDialog;
    dialog->viewDidDisappear();
}

long HTAuthenticationDialogController::numberOfSectionsInTableView(pf::UITableView&) {
    return mDialog->numberOfSections();
}

long HTAuthenticationDialogController::tableViewNumberOfRowsInSection(pf::UITableView&, long section) {
    return mDialog->numberOfRowsInSection(int(section));
}

std::shared_ptr<pf::UITableViewCell>
HTAuthenticationDialogController::tableViewCellForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath& indexPath) {
    // Each request makes a new cell instead of reusing one, so a cell never carries a field, or a
    // change handler, bound to another row.
    auto cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, kCellIdentifier);
    cell->setSelectionStyle(pf::UITableViewCellSelectionStyleNone);
    HTAuthenticationDialog::Field* model = mDialog->textFieldInRow(int(indexPath.row), int(indexPath.section));
    // A row without a field gets a bare cell, for which textFieldInRow() returns null.
    if (!model) {
        return cell;
    }
    const pf::CGRect bounds = cell->bounds();
    // Inset on all four sides: a 320 x 44 cell holds a 300 x 24 field at (10, 10). A cell only 15
    // wide gives width 0 instead of -5.
    auto field =
        pf::UIView::create<KMTextField>(pf::CGRectMake(bounds.origin.x + kFieldInset, bounds.origin.y + kFieldInset,
                                                       std::max<pf::CGFloat>(bounds.size.width - 2 * kFieldInset, 0),
                                                       std::max<pf::CGFloat>(bounds.size.height - 2 * kFieldInset, 0)));
    field->setAutoresizingMask(pf::UIViewAutoresizingFlexibleWidth | pf::UIViewAutoresizingFlexibleHeight);
    field->setAutocapitalizationType(pf::UITextAutocapitalizationTypeNone);
    field->setAutocorrectionType(pf::UITextAutocorrectionTypeNo);
    field->setPlaceholder(model->placeholder);
    field->setSecureTextEntry(model->secureTextEntry);
    // Since edits are written to the dialog as they happen, a reloaded row shows what was typed
    // before.
    field->setText(model->text);
    // The row's text is the dialog's field: every change goes there.
    std::weak_ptr<HTAuthenticationDialog> dialog = mDialog;
    const int row = int(indexPath.row), section = int(indexPath.section);
    // Looks the field up again by row and section at each change rather than keeping the model
    // pointer, which could dangle if the dialog's fields changed. The weak dialog lets a late
    // event pass without effect.
    field->addAction(
        [dialog, row, section](pf::UIControl& sender, pf::UIEvent*) {
            auto d = dialog.lock();
            auto* f = dynamic_cast<pf::UITextField*>(&sender);
            if (!d || !f) {
                return;
            }
            if (auto* m = d->textFieldInRow(row, section)) {
                m->text = f->text();
            }
        },
        pf::UIControlEventEditingChanged);
    // Has to stay the content view's first subview, where textFieldInRow() looks for it.
    cell->contentView()->addSubview(field);
    return cell;
}

std::optional<std::string> HTAuthenticationDialogController::tableViewTitleForHeaderInSection(pf::UITableView&,
                                                                                              long section) {
    std::string title = mDialog->titleForHeaderInSection(int(section));
    // An empty title becomes no title at all, so the table is not given a blank header.
    return title.empty() ? std::nullopt : std::optional<std::string>(title);
}

std::optional<std::string> HTAuthenticationDialogController::tableViewTitleForFooterInSection(pf::UITableView&,
                                                                                              long section) {
    std::string title = mDialog->titleForFooterInSection(int(section));
    return title.empty() ? std::nullopt : std::optional<std::string>(title);
}

std::optional<pf::CGFloat> HTAuthenticationDialogController::tableViewHeightForHeaderInSection(pf::UITableView&,
                                                                                               long section) {
    // Unlike the titles, a height is returned in every case, 0 included.
    return pf::CGFloat(mDialog->heightForHeaderInSection(int(section)));
}

std::optional<pf::CGFloat> HTAuthenticationDialogController::tableViewHeightForFooterInSection(pf::UITableView&,
                                                                                               long section) {
    return pf::CGFloat(mDialog->heightForFooterInSection(int(section)));
}
