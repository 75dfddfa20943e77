/*
 * Turns button presses, editor callbacks, face keyboard presses and system keyboard notifications
 * into one editing state and two heights. Each source updates mEditingState, mEditorHeight or
 * mSystemKeyboardHeight and then reaches resizeAnimated, which works out the keyboard and bar
 * heights and tells the delegate only when one of them differs from the last report. The box does
 * not set its own frame; the delegate does the placing, and layoutSubviews arranges the children
 * in whatever bounds result. Calls to the delegate can come back into the box, so state is stored
 * before it is reported.
 */
#include "widgets/text/ZRInputBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIViewAnimation.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

constexpr float kEditorLeft = 5;
constexpr float kEditorTop = 6;
constexpr float kEditorWidth = 270;
constexpr float kEditorWidthBesideVideo = 226;
constexpr float kButtonSize = 44;
constexpr float kFaceButtonLeft = 276;
constexpr float kFaceButtonLeftBesideVideo = 232;
constexpr float kVideoButtonLeft = 276;
constexpr int32_t kBarPadding = 12; // the bar is the editor's height + 12
constexpr int32_t kFaceKeyboardHeight = 216;

// A float as a signed 32-bit integer, truncated; out-of-range and not-a-number values are held at the range's ends
// (0 for not-a-number).
int32_t truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp has to come before the cast, because converting a double outside the int32_t range
    // is undefined behaviour.
    value = std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return int32_t(value);
}

std::shared_ptr<pf::UIButton> imageButton(const char* normal, const char* highlighted) {
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    button->setImage(pf::UIImage::imageNamed(normal), pf::UIControlStateNormal);
    button->setImage(pf::UIImage::imageNamed(highlighted), pf::UIControlStateHighlighted);
    return button;
}

} // namespace

std::shared_ptr<ZRInputBox> ZRInputBox::createWithFrame(pf::CGRect frame, bool whetherShooting) {
    auto box = std::make_shared<ZRInputBox>();
    // Must be set before initWithFrame, which reads it to decide whether to build the video
    // button.
    box->mTakeVideo = whetherShooting;
    if (!box->initWithFrame(frame)) {
        return nullptr;
    }
    return box;
}

ZRInputBox::~ZRInputBox() {
    // Initialization can fail before the observer is registered, so the token is tested first.
    if (mKeyboardObserver) {
        pf::NotificationCenter::defaultCenter().removeObserver(mKeyboardObserver);
    }
}

bool ZRInputBox::initWithFrame(pf::CGRect frame) {
    if (!pf::UIView::initWithFrame(frame)) {
        return false;
    }
    setClipsToBounds(true);
    setBackgroundColor(gColorSeparator);
    setAutoresizingMask(pf::UIViewAutoresizingNone);
    setAutoresizesSubviews(false);
    // The button closures are kept by buttons the box owns, so a strong pointer in them would form
    // a cycle and the box would never be freed. Each call locks the weak pointer and does nothing
    // once the box is gone.
    std::weak_ptr<ZRInputBox> weak = std::static_pointer_cast<ZRInputBox>(self());
    auto action = [weak](void (ZRInputBox::*method)()) {
        return [weak, method](pf::UIControl&, pf::UIEvent*) {
            if (auto me = weak.lock()) {
                ((*me).*method)();
            }
        };
    };

    mTopLineView = pf::UIView::create<pf::UIImageView>(pf::CGRectZero);
    mTopLineView->setBackgroundColor(gColorTint);
    addSubview(mTopLineView);

    mTextEditor = ZRTextEditor::create(pf::CGRectZero);
    mTextEditor->setDelegate(std::shared_ptr<ZRTextEditorDelegate>(weak.lock()));
    addSubview(mTextEditor);

    mFaceKeyboard = ZRFaceKeyboard::create(pf::CGRectZero);
    mFaceKeyboard->setDelegate(std::shared_ptr<ZRFaceKeyboardDelegate>(weak.lock()));
    addSubview(mFaceKeyboard);

    mFaceButton = imageButton("comment_icon_face_1.png", "comment_icon_face_2.png");
    mFaceButton->addTarget(weak, action(&ZRInputBox::faceKeyboardShowUp), pf::UIControlEventTouchUpInside);
    addSubview(mFaceButton);

    // Built but not added as a subview: it takes the face button's place only in the face keyboard
    // state, through setEditingState. That is also why its autoresizing mask is set apart from the
    // loop over the subviews.
    mKeyboardButton = imageButton("comment_icon_keyborad_1.png", "comment_icon_keyborad_2.png");
    mKeyboardButton->addTarget(weak, action(&ZRInputBox::commonKeyboardShowUp), pf::UIControlEventTouchUpInside);

    if (mTakeVideo) {
        mVideoButton = imageButton("comment_icon_video_1.png", "comment_icon_video_2.png");
        mVideoButton->addTarget(weak, action(&ZRInputBox::takeVideo), pf::UIControlEventTouchUpInside);
        addSubview(mVideoButton);
    }
    for (const auto& view : subviews()) {
        view->setAutoresizingMask(pf::UIViewAutoresizingNone);
    }
    mKeyboardButton->setAutoresizingMask(pf::UIViewAutoresizingNone);

    mNewlineCharacterSet = pf::CharacterSet::newlineCharacterSet();
    mKeyboardObserver = pf::NotificationCenter::defaultCenter().addObserver(
        weak, pf::UIKeyboardWillChangeFrameNotification, nullptr, [weak](const pf::Notification& notification) {
            if (auto me = weak.lock()) {
                me->keyboardFrameWillChange(notification);
            }
        });
    mEditingState = kIdle;
    // Stands in until the first keyboard notification brings a real height.
    mSystemKeyboardHeight = 216;
    return true;
}

void ZRInputBox::layoutSubviews() {
    const float screenWidth = gScreenBounds.size.width;
    const pf::CGRect b = bounds();
    mTopLineView->setFrame(pf::CGRectMake(0, 0, screenWidth, 1));

    // Rounds to whole points and never goes above the bar's top edge. An editor height of 37 gives
    // (37 - 32) * 0.5 + 0.5 = 3, and any height below 32 gives 0.
    const float buttonY = std::max(0.0f, std::floor((float(mEditorHeight) - 32) * 0.5f + 0.5f));
    const float editorWidth = mTakeVideo ? kEditorWidthBesideVideo : kEditorWidth;
    const float faceLeft = mTakeVideo ? kFaceButtonLeftBesideVideo : kFaceButtonLeft;
    mFaceButton->setFrame(pf::CGRectMake(faceLeft, buttonY, kButtonSize, kButtonSize));
    // Placed even while it is out of the view tree, so that a swap with the face button needs no
    // move.
    mKeyboardButton->setFrame(pf::CGRectMake(faceLeft, buttonY, kButtonSize, kButtonSize));
    if (mVideoButton) {
        mVideoButton->setFrame(pf::CGRectMake(kVideoButtonLeft, buttonY, kButtonSize, kButtonSize));
    }
    mTextEditor->setFrame(pf::CGRectMake(kEditorLeft, kEditorTop, editorWidth, float(std::max(0, mEditorHeight))));
    // Lays the editor's children out in this pass, so the text view and the placeholder match the
    // new frame at once.
    mTextEditor->layoutIfNeeded();

    // When idle, the face keyboard starts exactly at the bottom edge, where clipping to bounds
    // hides it. In both other states it fills the lowest 216 points: with bounds 300 high, y is
    // 84.
    const float keyboardY = mEditingState != kIdle ? b.size.height - kFaceKeyboardHeight : b.size.height;
    mFaceKeyboard->setFrame(pf::CGRectMake(0, keyboardY, screenWidth, kFaceKeyboardHeight));
}

// ---- text

void ZRInputBox::setPlaceHolder(const std::optional<std::string>& placeHolder) {
    // Editor calls can reach the delegate, which may drop the last reference to the box. This
    // strong pointer keeps the box alive until the method returns; the other methods that hold one
    // do so for the same reason.
    auto keep = self();
    mTextEditor->setText("");
    mTextEditor->setPlaceHolder(placeHolder);
}

void ZRInputBox::clearContent() {
    auto keep = self();
    mTextEditor->setPlaceHolder(std::nullopt);
    mTextEditor->setText("");
}

void ZRInputBox::insertText(const std::string& text) {
    auto keep = self();
    mTextEditor->setText(mTextEditor->text() + text);
}

// ---- first responder

bool ZRInputBox::canBecomeFirstResponder() const {
    return mTextEditor->canBecomeFirstResponder();
}

bool ZRInputBox::becomeFirstResponder() {
    auto keep = self();
    return mTextEditor->becomeFirstResponder();
}

bool ZRInputBox::canResignFirstResponder() const {
    return mTextEditor->canResignFirstResponder();
}

bool ZRInputBox::resignFirstResponder() {
    auto keep = self();
    if (mTextEditor->isFirstResponder()) {
        mTextEditor->resignFirstResponder();
    }
    // Runs even when the editor was not first responder, as in the face keyboard state, so that
    // the face keyboard goes away too.
    setEditingState(kIdle);
    return true;
}

bool ZRInputBox::isFirstResponder() const {
    return mTextEditor->isFirstResponder();
}

// ---- buttons

void ZRInputBox::faceKeyboardShowUp() {
    auto keep = self();
    // The state changes before the editor resigns. A keyboard notification that arrives during the
    // resign then finds kFaceKeyboard, and the reported height stays at 216 instead of following
    // the departing system keyboard.
    setEditingState(kFaceKeyboard);
    mTextEditor->resignFirstResponder();
}

// Sets no state itself: once editing begins, textEditorDidBeginEditing moves the box to
// kSystemKeyboard, which also swaps the buttons back.
void ZRInputBox::commonKeyboardShowUp() {
    auto keep = self();
    mTextEditor->becomeFirstResponder();
}

void ZRInputBox::takeVideo() {
    if (auto d = delegate()) {
        d->inputBoxTakeVideo();
    }
}

// ---- state and size

void ZRInputBox::setEditingState(int32_t state) {
    if (state == mEditingState) {
        return;
    }
    auto keep = self();
    const int32_t old = mEditingState;
    // Stored before any delegate call, so that a call back into the box sees the new state, and a
    // repeated request for it returns early.
    mEditingState = state;
    bool animated = false;
    if (old == kIdle) {
        if (auto d = delegate()) {
            d->inputBoxWillShowUp();
        }
        animated = true;
    }
    if (state == kFaceKeyboard) {
        mFaceButton->removeFromSuperview();
        addSubview(mKeyboardButton);
    } else {
        mKeyboardButton->removeFromSuperview();
        addSubview(mFaceButton);
        if (state == kIdle) {
            if (auto d = delegate()) {
                d->inputBoxWillDrawBack();
            }
            animated = true;
        }
    }
    // The face keyboard's position depends on the state, so a layout is needed even if neither
    // height changes.
    setNeedsLayout();
    resizeAnimated(animated);
}

void ZRInputBox::resizeAnimated(bool animated) {
    int32_t keyboard = 0;
    if (mEditingState == kFaceKeyboard) {
        keyboard = kFaceKeyboardHeight;
    } else if (mEditingState == kSystemKeyboard) {
        keyboard = mSystemKeyboardHeight;
    }
    // Added as doubles, because the editor height may be held at the int32_t maximum and an
    // integer sum would overflow. An editor of 37 gives a bar of 49.
    const int32_t bar = truncated(double(mEditorHeight) + kBarPadding);
    // With both heights unchanged the delegate hears nothing, not even inputBoxDidResize.
    if (keyboard == mKeyboardHeight && bar == mInputBarHeight) {
        return;
    }
    // Remembered before the report, so that a nested call from the delegate compares with the new
    // heights and does not report them again.
    mKeyboardHeight = keyboard;
    mInputBarHeight = bar;
    auto keep = self();
    if (!animated) {
        report(float(keyboard), float(bar));
        if (auto d = delegate()) {
            d->inputBoxDidResize();
        }
        return;
    }
    std::weak_ptr<ZRInputBox> weak = std::static_pointer_cast<ZRInputBox>(self());
    // The report is made between begin and commit, so that view changes the delegate makes while
    // handling it are animated. The end of the resize is forwarded from the stop callback rather
    // than straight away.
    pf::UIViewAnimation::beginAnimations("ZRInputBoxResize", nullptr);
    pf::UIViewAnimation::setAnimationCurve(static_cast<pf::UIViewAnimationCurve>(gKeyboardAnimationCurve));
    pf::UIViewAnimation::setAnimationDuration(gKeyboardAnimationDuration);
    pf::UIViewAnimation::setAnimationDelegate(weak);
    pf::UIViewAnimation::setAnimationDidStopSelector([weak](const std::string&, bool, const pf::Id&) {
        if (auto me = weak.lock()) {
            me->inputBoxDidResize();
        }
    });
    report(float(keyboard), float(bar));
    pf::UIViewAnimation::commitAnimations();
}

void ZRInputBox::report(float keyboardHeight, float barHeight) {
    if (auto d = delegate()) {
        d->inputBoxShouldResizeByKeyboardHeightInputBarHeight(keyboardHeight, barHeight);
    }
}

void ZRInputBox::inputBoxDidResize() {
    if (auto d = delegate()) {
        d->inputBoxDidResize();
    }
}

void ZRInputBox::sendText() {
    auto keep = self();
    // A copy, not a reference: the editor hands out the text view's own string, which the delegate
    // may change while it handles the text.
    const std::string text = mTextEditor->text();
    if (text.empty()) {
        return;
    }
    if (auto d = delegate()) {
        d->inputBoxDidFinishText(text);
    }
    mTextEditor->setText("");
}

void ZRInputBox::keyboardFrameWillChange(const pf::Notification& notification) {
    auto keep = self();
    // Stays 0 when the notification carries no bounds value, and the system keyboard then counts
    // as having no height.
    int32_t height = 0;
    if (auto info = notification.userInfo()) {
        if (auto bounds = std::dynamic_pointer_cast<pf::Value>(
                info->objectForKey(std::string_view(pf::UIKeyboardBoundsUserInfoKey)))) {
            height = truncated(bounds->CGRectValue().size.height);
        }
    }
    mSystemKeyboardHeight = height;
    // Leads to a report only in the kSystemKeyboard state. In the other states the new height is
    // just stored for later, since neither reported height depends on it.
    resizeAnimated(false);
}

// ---- the editor's delegate calls

void ZRInputBox::textEditorDidBeginEditing(ZRTextEditor&) {
    setEditingState(kSystemKeyboard);
}

bool ZRInputBox::textEditorShouldResizeByHeight(ZRTextEditor&, float height) {
    // Only records the height; the editor's frame follows in layoutSubviews and the bar's height
    // in the report.
    mEditorHeight = truncated(height);
    setNeedsLayout();
    resizeAnimated(false);
    return true;
}

bool ZRInputBox::textEditorShouldChangeTextInRangeReplacementText(ZRTextEditor&, pf::Range, const std::string& text) {
    std::size_t pos = 0;
    // True only for the first decoded character, which tells a lone return from a break inside
    // pasted text: "\n" sends, "a\nb" is refused without sending. The replacement is not in the
    // editor yet, so sendText sends what stood there before. An empty replacement, such as a
    // deletion, skips the loop and is accepted.
    bool first = true;
    while (pos < text.size()) {
        const char32_t c = pf::decodeUtf8(text, pos);
        if (mNewlineCharacterSet->characterIsMember(c)) {
            if (first) {
                sendText();
            }
            return false;
        }
        first = false;
    }
    return true;
}

// ---- the face keyboard's delegate calls

void ZRInputBox::faceKeyboardDidChooseFace(uint32_t index) {
    // An index past the last face yields an empty string, so the text stays as it is.
    insertText(std::string(ZRFaceTable::faceString(index)));
}

void ZRInputBox::faceKeyboardDidBackspace() {
    auto keep = self();
    mTextEditor->deleteBackward();
}

void ZRInputBox::faceKeyboardDidSend() {
    sendText();
}
