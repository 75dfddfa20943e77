#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/kit/UITextView.h"
#include "platform/ui/kit/UIView.h"

namespace pf {
class Notification;
class UILabel;
} // namespace pf
class UIPlaceHolderTextView;

// Hears the return key of a MyUITextView. Optional.
class MyUITextViewDelegate {
public:
    virtual ~MyUITextViewDelegate() = default;
    virtual void MyUITextViewConfirmText() {}
};

// A placeholder text view with a small counter badge in its lower right corner: how many characters may still be
// typed (blue-green above 9, red from 9 down). The text is held to a maximum count in UTF-16 units; the return key
// goes to the delegate and ends editing instead of breaking the line.
class MyUITextView : public pf::UIView, public pf::UITextViewDelegate {
public:
    static std::shared_ptr<MyUITextView> createWithFrame(pf::CGRect frame, const std::string& placeHolder,
                                                         int32_t maxCharCount);
    ~MyUITextView() override;
    bool initWithFrame(pf::CGRect frame) override;

    // Stores the maximum and shows the count left by the text's weighted length (ASCII characters count half).
    void setMaxCharCount(int32_t maxCharCount);
    int32_t maxCharCount() const { return mMaxCharCount; }

    const std::string& text() const;
    void setText(const std::string& text);
    // Appends to a text that is not empty, or sets an empty one.
    void insertText(const std::string& text);

    // A replacement holding a line break is refused and handled as the return key; any other is allowed while the
    // text stays within the maximum count (UTF-16 units).
    bool textViewShouldChangeTextInRange(pf::UITextView& textView, pf::Range range, const std::string& text) override;
    // Schedules one counter update 0.01 s later, replacing a pending one.
    void textViewDidChange(pf::UITextView& textView) override;
    void doReturnKey();
    // Shows the count left (UTF-16 units) and its colour; a text over the maximum (marked text skips the check) is
    // cut to it at a character boundary.
    void calculateTextLength();
    // A host may register it for UIKeyboardWillChangeFrameNotification: fits the text view and the counter above
    // the keyboard.
    void keyboardWillChangeFrame(const pf::Notification& notification);

    std::shared_ptr<UIPlaceHolderTextView> textView() const { return mTextView; }
    void setTextView(const std::shared_ptr<UIPlaceHolderTextView>& textView) { mTextView = textView; }
    pf::UILabel* lengthInfo() const { return mLengthInfo.get(); }
    std::shared_ptr<MyUITextViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<MyUITextViewDelegate>& delegate) { mDelegate = delegate; }

    const char* className() const override { return "MyUITextView"; }

private:
    void showRemaining(int64_t remaining);

    std::shared_ptr<pf::UILabel> mLengthInfo;
    std::shared_ptr<UIPlaceHolderTextView> mTextView;
    std::string mPlaceHolder;
    int32_t mMaxCharCount = 0;
    std::weak_ptr<MyUITextViewDelegate> mDelegate;
};
