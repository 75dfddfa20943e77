/*
 * Fits a list and an input bar around the keyboard and the status bar, and has Back ask before
 * typed text is dropped. The state that ties it together is three heights in whole points: status
 * bar, input bar and keyboard. The status bar notification and the bar's resize callback store new
 * heights and then call calculateLayout(), which turns them into frames for whichever views exist.
 * init() has to succeed before Back is used, since it creates the question onBack() calls.
 * loadView() builds the views that are missing, and releaseViews() drops them so that a later load
 * can build them again.
 */
#include "app/shell/ZRInputBoxViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/globals/ZRGlobals.h"
#include "app/shell/UIViewController+ZR.h"
#include "app/shell/ZRLeaveQuestion.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "widgets/controls/ZRTableView.h"
#include "widgets/views/ZRDetectingView.h"

namespace {

constexpr pf::CGFloat kBarAreaHeight = 64;
constexpr int32_t kInitialStatusBarHeight = 20;
constexpr int32_t kInitialInputBarHeight = 44;
// The navigation bar's height, which the touch catcher's first frame leaves out along with the status bar.
constexpr pf::CGFloat kNavigationBarHeight = 44;

// A height as a whole number of points, truncated; out-of-range values are held at the range's ends and a value
// that is not a number is 0.
int32_t truncated(double value) {
    // Tested first because std::clamp lets a NaN through, and converting one to an integer is
    // undefined. Ordinary fractions are simply cut: 43.9 becomes 43.
    if (std::isnan(value)) {
        return 0;
    }
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(value);
}

} // namespace

ZRInputBoxViewController::ZRInputBoxViewController() = default;

ZRInputBoxViewController::~ZRInputBoxViewController() {
    releaseViews();
}

bool ZRInputBoxViewController::init() {
    if (!ZRViewController::init()) {
        return false;
    }
    mStatusBarHeight = kInitialStatusBarHeight;
    mInputBarHeight = kInitialInputBarHeight;
    setPageOffsetY(kBarAreaHeight);
    // On a screen 568 points high the page starts at 64 and is 504 high, so it ends at the
    // screen's bottom.
    setPageHeight(gScreenBounds.size.height - kBarAreaHeight);
    // Registered under the controller's own pointer, which the base's teardown removes.
    std::weak_ptr<const void> observer = selfRef();
    // The notification centre keeps the block, so the block holds the controller weakly; a strong
    // pointer would keep the controller alive through its own registration.
    std::weak_ptr<ZRInputBoxViewController> weak = std::static_pointer_cast<ZRInputBoxViewController>(selfRef());
    pf::NotificationCenter::defaultCenter().addObserver(observer, pf::UIApplicationWillChangeStatusBarFrameNotification,
                                                        nullptr, [weak](const pf::Notification& notification) {
                                                            if (auto me = weak.lock()) {
                                                                me->statusBarFrameWillChangeNotification(notification);
                                                            }
                                                        });
    // Giving a method to run selects the question's three-button form, with Cancel. The question
    // holds the screen weakly, so the two do not keep each other alive.
    mLeaveQuestion = ZRMakeLeaveQuestion(weak.lock(), &ZRInputBoxViewController::sendInputText);
    return true;
}

void ZRInputBoxViewController::loadBackBarButtonItem() {
    std::weak_ptr<ZRInputBoxViewController> weak = std::static_pointer_cast<ZRInputBoxViewController>(selfRef());
    UIViewController_ZR::loadBackBarButtonItem(*this, [weak] {
        if (auto me = weak.lock()) {
            me->onBack();
        }
    });
}

void ZRInputBoxViewController::onBack() {
    // Without a bar, before the view loads or after its release, nothing counts as typed and Back
    // leaves at once. A single space does count as typed.
    const bool typed = mInputBox && mInputBox->textEditor() && !mInputBox->textEditor()->text().empty();
    mLeaveQuestion->back(typed, unsentTextQuestion(), pf::localizedString("DONT_SEND"), pf::localizedString("SEND"));
}

std::string ZRInputBoxViewController::unsentTextQuestion() const {
    return pf::localizedString("REPLY_SEND_PROMPT");
}

void ZRInputBoxViewController::sendInputText() {
    if (mInputBox) {
        mInputBox->sendText();
    }
}

void ZRInputBoxViewController::loadView() {
    ZRViewController::loadView();
    const pf::CGRect page = bounds();
    // A list already given through setTableView() is kept as it is, without the settings made
    // here.
    if (!mTableView) {
        mTableView = ZRTableView::create(page, pf::UITableViewStylePlain);
        mTableView->setBackgroundColor(gColorBackground);
        mTableView->setAutoresizesSubviews(false);
        mTableView->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
    }
    // A list set before the view loaded still gets its bar.
    if (!mInputBox) {
        // This frame lasts only until calculateLayout() below. mTakeVideo is handed over at
        // creation, so changing it later leaves an existing bar as it was.
        mInputBox = ZRInputBox::createWithFrame(
            pf::CGRectMake(0, pf::CGRectGetMaxY(page), gScreenBounds.size.width, pf::CGFloat(mInputBarHeight)),
            mTakeVideo);
        mInputBox->setBackgroundColor(gColorClear);
        mInputBox->setDelegate(std::static_pointer_cast<ZRInputBoxViewController>(selfRef()));
    }
    calculateLayout();
    mWrapperView->addSubview(mTableView);
    mWrapperView->addSubview(mInputBox);
}

void ZRInputBoxViewController::releaseUI() {
    ZRViewController::releaseUI();
    releaseViews();
}

// Both releaseUI() and the destructor come here, possibly one after the other, so each view is
// tested and reset. Delegates go before the reference does, because a view still held elsewhere,
// for instance by its superview, must no longer report to this controller.
void ZRInputBoxViewController::releaseViews() {
    if (mTableView) {
        mTableView->setDataSource(nullptr);
        mTableView->setDelegate(nullptr);
        mTableView.reset();
    }
    if (mInputBox) {
        mInputBox->setDelegate(nullptr);
        mInputBox.reset();
    }
    if (mDetectingView) {
        mDetectingView->setDelegate({});
        mDetectingView.reset();
    }
}

void ZRInputBoxViewController::setTableView(std::shared_ptr<ZRTableView> tableView) {
    if (tableView == mTableView) {
        return;
    }
    if (mTableView) {
        mTableView->removeFromSuperview();
    }
    mTableView = std::move(tableView);
    // Before the view loads there is no wrapper to insert into; the list is only kept, and
    // loadView() adds it.
    if (mTableView && mWrapperView) {
        mWrapperView->insertSubviewBelowSubview(mTableView, mInputBox.get());
    }
}

// Example with the page at y 0 and 504 high, status bar 20, input bar 44, keyboard 216 and no
// auto-hiding: the list gets y -216 and height 504 - 20 + 20 - 44 = 460, so it ends at 244. The
// bar starts there and is 44 + 216 = 260 high, ending at 504.
void ZRInputBoxViewController::calculateLayout() {
    const pf::CGRect page = bounds();
    const pf::CGFloat keyboard = pf::CGFloat(mKeyboardHeight);
    const pf::CGFloat bar = pf::CGFloat(mInputBarHeight);
    pf::CGFloat top = page.origin.y - keyboard;
    // Only the difference from 20 counts: a 40-point status bar makes the list 20 points taller
    // and so moves the bar, placed at the list's end, down by 20.
    pf::CGFloat height = page.size.height - kInitialStatusBarHeight + pf::CGFloat(mStatusBarHeight);
    // With auto-hiding the height stays 504 and the whole list shifts instead. Without a keyboard
    // it runs from 0 to 504 and the bar starts at 504; with a 216-point keyboard it runs from -260
    // to 244, which puts the bar at 244 again.
    if (mAutoHidesInputBox) {
        if (mKeyboardHeight >= 1) {
            top -= bar;
        }
    } else {
        height -= bar;
    }
    const pf::CGRect listFrame = pf::CGRectMake(page.origin.x, top, page.size.width, height);
    if (mTableView) {
        // Must be read before the new inset overwrites it: the difference between the two tells
        // how far the keyboard has moved since the last layout.
        const pf::CGFloat oldInset = mTableView->contentInset().top;
        mTableView->setFrame(listFrame);
        mTableView->setContentInset(pf::UIEdgeInsetsMake(keyboard, 0, 0, 0));
        // The frame moves with the keyboard and the inset with it; the offset follows the inset, so the content
        // stays where it was on the screen instead of jumping up under the title with the frame.
        if (keyboard != oldInset) {
            // Both limits are asked for after the new frame and inset are set, so that they belong
            // to the new geometry. When the keyboard rises from 0 to 216, an offset of 100 becomes
            // -116; when it closes, the same step gives 100 back.
            const pf::CGFloat low = mTableView->minimumContentOffset().y;
            const pf::CGFloat high = mTableView->maximumContentOffset().y;
            const pf::CGFloat y = mTableView->contentOffset().y - (keyboard - oldInset);
            mTableView->setContentOffset(pf::CGPointMake(mTableView->contentOffset().x, std::clamp(y, low, high)));
        }
    }
    if (mDetectingView) {
        mDetectingView->setFrame(listFrame);
    }
    if (mInputBox) {
        mInputBox->setFrame(pf::CGRectMake(0, top + height, gScreenBounds.size.width, bar + keyboard));
    }
}

void ZRInputBoxViewController::scrollToIndexPath(const pf::NSIndexPath& indexPath) {
    if (!mTableView) {
        return;
    }
    // In a list 460 points high, a row ending at 1000 gives the offset 540. With a 216-point
    // keyboard, a row ending at 200 would give -260 and is held at -216, where the content begins
    // right below the inset.
    const pf::CGRect row = mTableView->rectForRowAtIndexPath(indexPath);
    const pf::CGFloat y =
        std::max(pf::CGRectGetMaxY(row) - mTableView->frame().size.height, -pf::CGFloat(mKeyboardHeight));
    mTableView->setContentOffset(pf::CGPointMake(0, y));
}

void ZRInputBoxViewController::beginEditingWithPlaceHolder(const std::string& placeHolder) {
    if (!mInputBox) {
        return;
    }
    mInputBox->setPlaceHolder(placeHolder);
    mInputBox->becomeFirstResponder();
}

void ZRInputBoxViewController::endEditing() {
    if (mInputBox) {
        mInputBox->resignFirstResponder();
    }
}

void ZRInputBoxViewController::clearInputBox() {
    if (mInputBox) {
        mInputBox->clearContent();
    }
}

void ZRInputBoxViewController::activateInput(bool active) {
    if (mInputBox) {
        mInputBox->setUserInteractionEnabled(active);
        mInputBox->setExclusiveTouch(!active);
    }
}

void ZRInputBoxViewController::statusBarFrameWillChangeNotification(const pf::Notification& notification) {
    auto info = notification.userInfo();
    if (!info) {
        return;
    }
    auto frame = std::dynamic_pointer_cast<pf::Value>(
        info->objectForKey(std::string_view(pf::UIApplicationStatusBarFrameUserInfoKey)));
    if (!frame) {
        return;
    }
    // A height that is not a number is no frame at all.
    const double height = frame->CGRectValue().size.height;
    // Infinity is turned away as well; truncated() would make it the largest int32_t and the list
    // would be stretched by that much.
    if (!std::isfinite(height)) {
        return;
    }
    mStatusBarHeight = truncated(height);
    calculateLayout();
}

void ZRInputBoxViewController::detectingViewDidTouchDown(ZRDetectingView&) {
    if (mInputBox) {
        // The catcher is not removed here; that happens when the bar reports
        // inputBoxWillDrawBack().
        mInputBox->resignFirstResponder();
    }
}

void ZRInputBoxViewController::inputBoxWillShowUp() {
    // A repeated call keeps the catcher already in place, so there is at most one to remove later.
    if (mDetectingView || !mWrapperView) {
        return;
    }
    // On a 568-point screen this is 568 - 20 - 44 - 44 = 460. It is only the starting size: the
    // next calculateLayout() gives the catcher the list's frame.
    const pf::CGFloat height =
        gScreenBounds.size.height - pf::CGFloat(mStatusBarHeight) - kNavigationBarHeight - pf::CGFloat(mInputBarHeight);
    mDetectingView = pf::UIView::create<ZRDetectingView>(pf::CGRectMake(0, 0, gScreenBounds.size.width, height));
    mDetectingView->setDelegate(std::static_pointer_cast<ZRInputBoxViewController>(selfRef()));
    mWrapperView->addSubview(mDetectingView);
}

void ZRInputBoxViewController::inputBoxWillDrawBack() {
    removeDetectingView();
}

void ZRInputBoxViewController::removeDetectingView() {
    if (!mDetectingView) {
        return;
    }
    // Moving the pointer out empties the member first, so a nested call returns early, while the
    // local keeps the view alive until it has left its superview.
    auto view = std::move(mDetectingView);
    view->setDelegate({});
    view->removeFromSuperview();
}

void ZRInputBoxViewController::inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight,
                                                                                  float inputBarHeight) {
    // Both heights are stored before the single layout, so the views are not placed with one new
    // height and one old.
    mKeyboardHeight = truncated(keyboardHeight);
    mInputBarHeight = truncated(inputBarHeight);
    calculateLayout();
}
