#pragma once

#include <memory>
#include <optional>
#include <string>

#include "social/blacklist/ZRBlackListSheet.h"
#include "social/usercenter/BaseUserCenterViewController.h"
#include "widgets/views/ZRDetectingViewDelegate.h"

class ZRDetectingView;
class ZRToolbarButton;
namespace pf {
class Notification;
class UIBarButtonItem;
class UIButton;
} // namespace pf

// Another user's centre: the shared page of the user with the place text in its header, a bottom bar with a
// message and a follow button, and (for anyone but the signed-in user) a "more" button that puts the user on the
// black list or takes the user off it, or reports the user.
//
// The buttons work once the record is valid (an id and a nick name). Touches on the two bar buttons are caught by
// transparent catchers: a touch coming down highlights the button, and however it ends the button's action runs
// (0.05 s after an end inside, 0.1 s after one outside). The message button returns to an ordinary chat with the user
// lower on the navigation stack, else opens one. Follow, black-list and report requests show the waiting indicator
// until their answer; each observes its own two reply names from just before the request to its answer. Putting the
// user on the black list ends a follow (the indicator closes on what happened); while the user is on it the follow
// button is greyed and a touch on it follows nobody but says in a toast that the user is on the black list, unless
// the user is still followed (a state the server reports): an unfollow is always possible.
//
// "userIsblack" (posted by this screen and the chat, the object the new state, the peer's id under "userId") is
// heard for the screen's whole life and applied when it names this user (or no one). Main thread only.
class OtherUserCenterViewController : public BaseUserCenterViewController, public ZRDetectingViewDelegate {
public:
    static constexpr pf::CGFloat kToolbarHeight = 49;
    static constexpr double kTouchUpInsideDelay = 0.05;
    static constexpr double kTouchUpOutsideDelay = 0.1;
    static constexpr const char* kMoreImageName = "buttons/nav_btn_more_1.png";
    static constexpr const char* kMoreHighlightedImageName = "buttons/nav_btn_more_2.png";

    static std::shared_ptr<OtherUserCenterViewController> create(const std::shared_ptr<ZRUser>& user) {
        return createWithUser<OtherUserCenterViewController>(user);
    }
    ~OtherUserCenterViewController() override;

    // The centre of the user, hearing "userIsblack" for its life.
    bool initWithUser(const std::shared_ptr<ZRUser>& user) override;
    // The same without hearing "userIsblack"; nothing opens a centre so.
    bool initWithModel(const std::shared_ptr<ZRUserCenterModel>& model) override;

    // ---- views
    // The shared views, the empty-list text, the bottom bar (made once), then the buttons' states.
    void loadView() override;
    void releaseUI() override;
    void releaseOthers() override;

    // ---- the user record: the buttons follow it
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;
    void updateFollowButtonState();

    // ---- the catchers over the bar buttons
    void detectingViewDidTouchDown(ZRDetectingView& view) override;
    bool respondsToDetectingViewDidTouchDown() const override { return true; }
    void detectingViewDidTouchUpInside(ZRDetectingView& view) override;
    bool respondsToDetectingViewDidTouchUpInside() const override { return true; }
    void detectingViewDidTouchUpOutside(ZRDetectingView& view) override;
    bool respondsToDetectingViewDidTouchUpOutside() const override { return true; }
    // Takes the highlight off the button and runs its action.
    void resetStateForButton(pf::UIButton& button);

    // ---- actions
    void onSendMessage();
    void onFollow();
    // The "more" sheet: black list (add or remove) and report.
    void onBlockUser();
    void doAddToBlackList();
    void doRemoveFromBlackList();
    void doReport();

    // ---- replies
    void onAddFollowOK(const pf::Notification& notification);
    void onAddFollowFail(const pf::Notification& notification);
    void onCancelFollowOK(const pf::Notification& notification);
    void onCancelFollowFail(const pf::Notification& notification);
    // "userIsblack".
    void getBlackState(const pf::Notification& notification);

    // ---- parts
    const std::shared_ptr<pf::UIBarButtonItem>& rightItem() const { return mRightItem; }
    pf::UIView* fakeToolbar() const { return mFakeToolbar.get(); }
    ZRToolbarButton* messageButton() const { return mMessageButton.get(); }
    ZRToolbarButton* followButton() const { return mFollowButton.get(); }
    ZRDetectingView* messageDetectingView() const { return mMessageDetectingView.get(); }
    ZRDetectingView* followDetectingView() const { return mFollowDetectingView.get(); }

    const char* className() const override { return "OtherUserCenterViewController"; }

private:
    std::shared_ptr<OtherUserCenterViewController> screenRef() const;
    // The settings both initializers share.
    void setUpOther();
    void observe(const char* name, void (OtherUserCenterViewController::*handler)(const pf::Notification&));
    // Ends the observations of one request: its two reply names, nothing else.
    void stopObserving(const char* ok, const char* failed);
    // The follow button takes touches or not; its catcher passes them on or swallows them.
    void setFollowEnabled(bool enabled);
    // Whether the follow button takes touches: for a valid user that is followed (an unfollow is always possible)
    // or may be followed (not on the black list).
    bool followButtonUsable() const;
    // The follow button after the user went onto the black list or off it.
    void blackListDidChange();
    std::shared_ptr<ZRDetectingViewDelegate> asCatcherDelegate() const;

    std::shared_ptr<pf::UIBarButtonItem> mRightItem;
    std::shared_ptr<pf::UIView> mFakeToolbar;
    std::shared_ptr<ZRToolbarButton> mMessageButton;
    std::shared_ptr<ZRToolbarButton> mFollowButton;
    std::shared_ptr<ZRDetectingView> mMessageDetectingView;
    std::shared_ptr<ZRDetectingView> mFollowDetectingView;
    std::shared_ptr<ZRBlackListSheet> mBlackListSheet;
};
