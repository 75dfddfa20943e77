#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIView.h"
#include "widgets/text/ZRFaceKeyboard.h"
#include "widgets/text/ZRTextEditor.h"

namespace pf {
class UIButton;
class UIImageView;
} // namespace pf

// The hosting screen: told when the bar comes up and goes back, how tall the bar and the keyboard below it are, the
// text to send and the video button. All required.
class ZRInputBoxDelegate {
public:
    virtual ~ZRInputBoxDelegate() = default;
    virtual void inputBoxWillShowUp() = 0;
    virtual void inputBoxWillDrawBack() = 0;
    virtual void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) = 0;
    virtual void inputBoxDidResize() = 0;
    virtual void inputBoxDidFinishText(const std::string& text) = 0;
    virtual void inputBoxTakeVideo() = 0;
};

// The bar at the bottom of the comment and chat screens: a growing text editor, a button that swaps the system
// keyboard for the face keyboard (which the bar owns and shows below itself), and on the chat screen a video button.
// It follows the system keyboard's height and reports the bar's height (editor + 12) and the keyboard's below it to
// its delegate, which places the bar. The return key and the face keyboard's send key send the text.
//
// Editing states: 0 idle, 1 system keyboard, 2 face keyboard. Leaving and coming back to 0 animate the report with
// the last keyboard's curve and duration; every other change reports at once.
class ZRInputBox : public pf::UIView, public ZRTextEditorDelegate, public ZRFaceKeyboardDelegate {
public:
    enum EditingState : int32_t { kIdle = 0, kSystemKeyboard = 1, kFaceKeyboard = 2 };

    // Lays the bar out for a 320-point-wide screen; with whetherShooting it has a video button.
    static std::shared_ptr<ZRInputBox> createWithFrame(pf::CGRect frame, bool whetherShooting);
    ~ZRInputBox() override;
    bool initWithFrame(pf::CGRect frame) override;
    void layoutSubviews() override;

    // Clears the text, then sets the placeholder.
    void setPlaceHolder(const std::optional<std::string>& placeHolder);
    // Removes the placeholder, then clears the text.
    void clearContent();
    // Appends to the text.
    void insertText(const std::string& text);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    // Ends editing (when editing) and goes back to state 0; always answers yes.
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    std::shared_ptr<ZRInputBoxDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<ZRInputBoxDelegate>& delegate) { mDelegate = delegate; }

    // ---- button actions
    void faceKeyboardShowUp();
    void commonKeyboardShowUp();
    void takeVideo();

    // ---- the state machine
    int32_t editingState() const { return mEditingState; }
    void setEditingState(int32_t state);
    void resizeAnimated(bool animated);
    // Forwards the end of a resize to the delegate.
    void inputBoxDidResize();
    // Sends a text that is not empty and empties the editor.
    void sendText();
    // UIKeyboardWillChangeFrameNotification: the keyboard's new height.
    void keyboardFrameWillChange(const pf::Notification& notification);

    // ---- as the editor's delegate
    void textEditorDidBeginEditing(ZRTextEditor& editor) override;
    bool textEditorShouldResizeByHeight(ZRTextEditor& editor, float height) override;
    // The return rule: no line break, accepted; a line break first (the return key), refused and the text sent; a
    // line break further in (a paste), refused.
    bool textEditorShouldChangeTextInRangeReplacementText(ZRTextEditor& editor, pf::Range range,
                                                          const std::string& text) override;

    // ---- as the face keyboard's delegate
    void faceKeyboardDidChooseFace(uint32_t index) override;
    void faceKeyboardDidBackspace() override;
    void faceKeyboardDidSend() override;

    bool takesVideo() const { return mTakeVideo; }
    int32_t systemKeyboardHeight() const { return mSystemKeyboardHeight; }
    int32_t editorHeight() const { return mEditorHeight; }
    int32_t inputBarHeight() const { return mInputBarHeight; }
    int32_t keyboardHeight() const { return mKeyboardHeight; }
    ZRTextEditor* textEditor() const { return mTextEditor.get(); }
    ZRFaceKeyboard* faceKeyboard() const { return mFaceKeyboard.get(); }
    pf::UIButton* faceButton() const { return mFaceButton.get(); }
    pf::UIButton* keyboardButton() const { return mKeyboardButton.get(); }
    pf::UIButton* videoButton() const { return mVideoButton.get(); }

    const char* className() const override { return "ZRInputBox"; }

private:
    void report(float keyboardHeight, float barHeight);

    bool mTakeVideo = false;
    std::shared_ptr<pf::UIImageView> mTopLineView;
    std::shared_ptr<ZRTextEditor> mTextEditor;
    std::shared_ptr<ZRFaceKeyboard> mFaceKeyboard;
    std::shared_ptr<pf::UIButton> mFaceButton;
    std::shared_ptr<pf::UIButton> mKeyboardButton;
    std::shared_ptr<pf::UIButton> mVideoButton;
    std::optional<pf::CharacterSet> mNewlineCharacterSet;
    int32_t mEditingState = kIdle;
    int32_t mSystemKeyboardHeight = 216;
    int32_t mEditorHeight = 0;
    int32_t mInputBarHeight = 0;
    int32_t mKeyboardHeight = 0;
    std::weak_ptr<ZRInputBoxDelegate> mDelegate;
    pf::ObserverToken mKeyboardObserver;
};
