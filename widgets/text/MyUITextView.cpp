/*
 * Combines a text view and a counter badge, and keeps the length limit while the user types. An
 * edit is first checked in textViewShouldChangeTextInRange; after a change, textViewDidChange
 * queues calculateTextLength on the main run loop, which colours the badge, cuts a text that is
 * too long and writes the number. Placeholder and maximum must be stored before initWithFrame,
 * which reads both.
 */
#include "widgets/text/MyUITextView.h"

#include <algorithm>
#include <cstdio>

#include "app/globals/ZRGlobals.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/text/UIPlaceHolderTextView.h"
#include "widgets/util/AppUtils.h"
#include "widgets/util/NSString+Match.h"

namespace {

constexpr double kCounterDelay = 0.01;
constexpr int64_t kWarningRemaining = 9; // the counter turns red from here down

const pf::UIColor& counterStartColor() {
    static const pf::UIColor color = pf::UIColor::colorWithRed(62 / 255.0f, 169 / 255.0f, 231 / 255.0f, 1);
    return color;
}

const pf::UIColor& counterRoomColor() {
    static const pf::UIColor color = pf::UIColor::colorWithRed(73 / 255.0f, 201 / 255.0f, 220 / 255.0f, 1);
    return color;
}

} // namespace

std::shared_ptr<MyUITextView> MyUITextView::createWithFrame(pf::CGRect frame, const std::string& placeHolder,
                                                            int32_t maxCharCount) {
    auto view = std::make_shared<MyUITextView>();
    view->mPlaceHolder = placeHolder;
    view->mMaxCharCount = maxCharCount;
    if (!view->initWithFrame(frame)) {
        return nullptr;
    }
    return view;
}

// Updates are queued under this address as their key, so a pending one is withdrawn before the
// address becomes invalid.
MyUITextView::~MyUITextView() {
    if (auto loop = pf::RunLoop::main()) {
        loop->cancelPreviousPerformRequests(this);
    }
}

bool MyUITextView::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setBackgroundColor(gColorClear);

    mTextView = UIPlaceHolderTextView::create(pf::CGRectMake(0, 0, frame.size.width, frame.size.height));
    mTextView->setPlaceholder(mPlaceHolder);
    mTextView->setFont(gFont16);
    mTextView->setTextColor(gColorTextLightGray);
    mTextView->setReturnKeyType(pf::UIReturnKeySend);
    // self() needs the view to be owned by a shared_ptr already, which createWithFrame ensures.
    // The dynamic cast crosses from the view side to the delegate base.
    mTextView->setDelegate(std::dynamic_pointer_cast<pf::UITextViewDelegate>(self()));
    addSubview(mTextView);

    // In a 300 by 100 frame the badge covers x 265 to 295 and y 80 to 100: five points from the
    // right edge, flush with the bottom.
    mLengthInfo =
        pf::UIView::create<pf::UILabel>(pf::CGRectMake(frame.size.width - 35, frame.size.height - 20, 30, 20));
    mLengthInfo->setBackgroundColor(counterStartColor());
    mLengthInfo->setTextAlignment(pf::UITextAlignmentCenter);
    mLengthInfo->setNumberOfLines(1);
    mLengthInfo->setFont(gFont13);
    mLengthInfo->setTextColor(gColorWhite);
    mLengthInfo->layer()->setCornerRadius(5);
    mLengthInfo->setClipsToBounds(true);
    addSubview(mLengthInfo);
    // Comes last because it reads the text view and writes to the badge, so both must exist.
    setMaxCharCount(mMaxCharCount);
    return true;
}

void MyUITextView::setMaxCharCount(int32_t maxCharCount) {
    mMaxCharCount = maxCharCount;
    // Both sides are widened to signed 64 bits, so a text over the maximum gives a negative number
    // instead of wrapping. This count is weighted, so it can differ from the one
    // calculateTextLength shows for the same text.
    showRemaining(int64_t(mMaxCharCount) - int64_t(AppUtils::unicodeLengthOfString(text())));
}

void MyUITextView::showRemaining(int64_t remaining) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(remaining));
    mLengthInfo->setText(buffer);
}

const std::string& MyUITextView::text() const {
    return mTextView->text();
}

void MyUITextView::setText(const std::string& text) {
    mTextView->setText(text);
}

void MyUITextView::insertText(const std::string& text) {
    if (this->text().empty()) {
        mTextView->setText(text);
    } else {
        mTextView->setText(this->text() + text);
    }
}

bool MyUITextView::textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range, const std::string& text) {
    // One line break anywhere in the replacement refuses all of it, including the other characters
    // of a longer insertion.
    if (NSString_Match::holdsNewline(text)) {
        doReturnKey();
        return false;
    }
    const int64_t length = int64_t(pf::utf16Length(textView.text()));
    // With a maximum of 10 and 9 units present, inserting a two-unit emoji gives 11 and is
    // refused; replacing one selected unit with it gives 10 and is allowed.
    const int64_t after = length + int64_t(pf::utf16Length(text)) - int64_t(range.length);
    return int64_t(mMaxCharCount) >= after;
}

void MyUITextView::textViewDidChange(pf::UITextView&) {
    auto loop = pf::RunLoop::main();
    if (!loop) {
        return;
    }
    // Dropping the earlier request lets a quick burst of edits end in a single update.
    loop->cancelPreviousPerformRequests(this);
    // The queued block holds only a weak pointer, so a waiting update does not keep the view
    // alive; this serves merely as the key for cancelling.
    std::weak_ptr<MyUITextView> weak = std::static_pointer_cast<MyUITextView>(self());
    loop->performAfterDelay(
        [weak] {
            if (auto me = weak.lock()) {
                me->calculateTextLength();
            }
        },
        kCounterDelay, {pf::kDefaultRunLoopMode}, this);
}

void MyUITextView::doReturnKey() {
    // Keeps the view alive through the delegate call, which may release the last outside
    // reference, as mTextView is still needed afterwards.
    auto keep = self();
    if (auto d = delegate()) {
        d->MyUITextViewConfirmText();
    }
    mTextView->resignFirstResponder();
}

void MyUITextView::calculateTextLength() {
    auto keep = self();
    int64_t remaining = int64_t(mMaxCharCount) - int64_t(pf::utf16Length(text()));
    if (remaining > kWarningRemaining) {
        mLengthInfo->setBackgroundColor(counterRoomColor());
    } else {
        mLengthInfo->setBackgroundColor(pf::UIColor::redColor());
        // With a maximum of 5, "abcd" plus a two-unit emoji has 6 units. The cut keeps "abcd",
        // since 5 would split the pair, so the count is taken again and shows 1, still on red.
        if (remaining < 0) {
            // Cut at a character boundary: a surrogate pair that does not fit whole goes, leaving one unit of room.
            const std::string cut = pf::utf16Prefix(text(), std::size_t(std::max<int32_t>(0, mMaxCharCount)));
            mTextView->setText(cut);
            remaining = int64_t(mMaxCharCount) - int64_t(pf::utf16Length(cut));
        }
    }
    showRemaining(remaining);
}

void MyUITextView::keyboardWillChangeFrame(const pf::Notification& notification) {
    // Stays 0 when the notification has no user info or no bounds of the expected type; the layout
    // then uses the full screen height.
    float keyboardHeight = 0;
    if (auto info = notification.userInfo()) {
        if (auto bounds = std::dynamic_pointer_cast<pf::Value>(
                info->objectForKey(std::string_view(pf::UIKeyboardBoundsUserInfoKey)))) {
            keyboardHeight = bounds->CGRectValue().size.height;
        }
    }
    // Heights come from the screen, not from this view. With a screen of 667 and a keyboard of
    // 216, the text view is 327 high and ends at y 332, while the counter is centred at y 350.
    const float screenHeight = gScreenBounds.size.height;
    const pf::CGRect frame = this->frame();
    auto textView = mTextView;
    auto counter = mLengthInfo;
    // The block captures locals by reference, so it relies on being run before this method
    // returns.
    pf::UIView::animateWithDuration(
        0.2, 0, pf::UIViewAnimationOptionCurveEaseInOut | pf::UIViewAnimationOptionBeginFromCurrentState,
        [&] {
            textView->setFrame(pf::CGRectMake(5, 5, frame.size.width - 20, screenHeight - keyboardHeight - 124));
            counter->setCenter(pf::CGPointMake(counter->center().x, screenHeight - keyboardHeight - 101));
        },
        nullptr);
}
