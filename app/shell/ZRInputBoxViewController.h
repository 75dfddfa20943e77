#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/NSIndexPath.h"
#include "widgets/text/ZRInputBox.h"
#include "widgets/views/ZRDetectingViewDelegate.h"

class ZRDetectingView;
class ZRLeaveQuestion;
class ZRTableView;

// The base of the screens that show a list over an input bar at their bottom (comments, replies, notices, chat).
//
// The bar stands on the keyboard and the list ends where the bar begins: with the keyboard K points high and the bar
// B, the list's frame moves K points up and gets a K-point top content inset, its content offset moving by as much
// (within its range), so its content stays in place while its bottom rises above the bar; the bar reaches from the
// list's end down over the keyboard's place, where it shows its face keyboard. With autoHidesInputBox the list fills
// the page and the bar lies below it, out of sight, until typing begins. The layout follows the status bar's height
// (20, or 40 during a call).
//
// While the user types, a touch catcher lies over the list: a touch on it ends the typing and goes no further.
//
// What the list shows and what to do with the text sent are the subclass's: it fills the list (or replaces it with
// setTableView()) and overrides the hooks inputBoxDidFinishText(), inputBoxTakeVideo() and inputBoxDidResize(). It
// sets takeVideo before the view loads and autoHidesInputBox before the first layout.
//
// Back (the button of loadBackBarButtonItem()) leaves at once while the bar holds no text; with text typed it asks
// first (the subclass's words, by default a reply's): "Don't send" goes back without it, "Send" sends it as the
// return key does (the screen then stays, or goes, as a send makes it), "Cancel" (and Escape) stays with the text as
// it is. Main thread only.
class ZRInputBoxViewController : public ZRViewController, public ZRDetectingViewDelegate, public ZRInputBoxDelegate {
public:
    ZRInputBoxViewController();
    ~ZRInputBoxViewController() override;

    // The base initialisation, then status bar 20, bar 44, page (0, 64, screen width, screen height - 64), and the
    // status bar's frame changes observed.
    bool init() override;
    // The back button of the screen, answered by onBack().
    void loadBackBarButtonItem();
    // The base view, then the list (when there is none: plain, the app's background, no separators, in the page
    // frame) and the bar (when there is none: at the page bottom, the video button as takeVideo says, clear, this
    // controller its delegate), laid out, the list and then the bar added to the wrapper.
    void loadView() override;
    // The base release, then the list, the bar and the touch catcher, their delegates cleared.
    void releaseUI() override;

    std::shared_ptr<ZRTableView> tableView() const { return mTableView; }
    // Puts the list in place of the current one, below the bar; its frame stays as it is until the next layout.
    void setTableView(std::shared_ptr<ZRTableView> tableView);
    bool autoHidesInputBox() const { return mAutoHidesInputBox; }
    void setAutoHidesInputBox(bool autoHides) { mAutoHidesInputBox = autoHides; }
    bool takeVideo() const { return mTakeVideo; }
    void setTakeVideo(bool takeVideo) { mTakeVideo = takeVideo; }

    // The heights the layout works with.
    int32_t statusBarHeight() const { return mStatusBarHeight; }
    int32_t inputBarHeight() const { return mInputBarHeight; }
    int32_t keyboardHeight() const { return mKeyboardHeight; }

    // Places the list, the touch catcher and the bar for the current heights.
    void calculateLayout();
    // Scrolls the list, without animation, so that the row ends at the bottom of the visible list, never above the
    // keyboard's inset.
    void scrollToIndexPath(const pf::NSIndexPath& indexPath);
    // Sets the bar's placeholder (emptying its text) and starts typing.
    void beginEditingWithPlaceHolder(const std::string& placeHolder);
    // Ends the typing.
    void endEditing();
    // Empties the bar: no placeholder, no text.
    void clearInputBox();
    // Whether the bar takes touches; one that does not is exclusive-touch.
    void activateInput(bool active);
    // The back button: leaves, or first asks whether to send the text typed.
    void onBack();
    // Sends the bar's text as the return key does (nothing without text).
    void sendInputText();
    // UIApplicationWillChangeStatusBarFrameNotification: the new frame's height, when the notification carries a
    // frame with a height that is a number, becomes the status bar's height (truncated) and the layout runs again.
    void statusBarFrameWillChangeNotification(const pf::Notification& notification);

    // ---- the touch catcher's delegate: a touch ends the typing
    void detectingViewDidTouchDown(ZRDetectingView& view) override;
    bool respondsToDetectingViewDidTouchDown() const override { return true; }

    // ---- the bar's delegate
    // Lays the touch catcher over the list.
    void inputBoxWillShowUp() override;
    // Takes the touch catcher away.
    void inputBoxWillDrawBack() override;
    // Keeps both heights and lays out again.
    void inputBoxShouldResizeByKeyboardHeightInputBarHeight(float keyboardHeight, float inputBarHeight) override;

    // ---- hooks for subclasses, empty here
    // The text the user sends.
    void inputBoxDidFinishText(const std::string& text) override { (void)text; }
    // The bar's video button.
    void inputBoxTakeVideo() override {}
    // After each resize of the bar (after its animation when there is one).
    void inputBoxDidResize() override {}

    const char* className() const override { return "ZRInputBoxViewController"; }

protected:
    // The bar, while the view is loaded.
    ZRInputBox* inputBox() const { return mInputBox.get(); }
    // The question Back asks while the bar holds text.
    virtual std::string unsentTextQuestion() const;

private:
    void releaseViews();
    void removeDetectingView();

    int32_t mStatusBarHeight = 20;
    int32_t mInputBarHeight = 44;
    std::shared_ptr<ZRTableView> mTableView;
    bool mTakeVideo = false;
    std::shared_ptr<ZRInputBox> mInputBox;
    std::shared_ptr<ZRDetectingView> mDetectingView;
    int32_t mKeyboardHeight = 0;
    bool mAutoHidesInputBox = false;
    std::shared_ptr<ZRLeaveQuestion> mLeaveQuestion;
};
