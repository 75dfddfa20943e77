#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/shell/ZRViewController.h"

class ZRUser;
namespace pf {
class Notification;
class UIBarButtonItem;
class UIButton;
class UIImageView;
class UILabel;
class UITouch;
} // namespace pf

// A compact profile card of one user: a strip of the user's last six video snapshots (each plays full screen), the
// gender, age, distance and date, a panel with the avatar, the user number (copied from a menu), the fans and
// praise counts, a panel with the signature, and two buttons to send a message and to follow or unfollow.
//
// The card works on its own copy of the user. A user known only by nick name is looked up by name first; every
// other part of the card stays hidden until the answer brings a user with an id. The user's profile (command 5) is
// asked for whenever the view loads, and its answer for this user fills the card. Follow replies about other users
// are ignored. Frames are measured from the top of the page (below the navigation bar). Main thread.
class UserProfileViewController : public ZRViewController {
public:
    static constexpr int kVideoSlots = 6;
    static constexpr pf::CGFloat kStripHeightOneRow = 96;
    static constexpr pf::CGFloat kStripHeightTwoRows = 184;
    static constexpr int kToastSeconds = 2;
    // The edit-menu action of the user number.
    static constexpr const char* kCopyAccountAction = "onCopyAccount:";

    // Null for a user without id and nick name.
    static std::shared_ptr<UserProfileViewController> createWithUser(const std::shared_ptr<ZRUser>& user);
    UserProfileViewController();
    ~UserProfileViewController() override;
    // False (no screen) for a missing user, or one with neither id nor nick name.
    virtual bool initWithUser(const std::shared_ptr<ZRUser>& user);
    using ZRViewController::init;

    // ---- views
    // Builds the views once; then, each time, asks for the profile of a user with an id.
    void loadView() override;
    void releaseUI() override;

    // ---- the user
    void onSearchUserByNameOK(const pf::Notification& notification);
    // The profile reply (command 5) of this card's user fills the card; others are ignored.
    void onGetUserInfoOK(const pf::Notification& notification);
    void updateUserInfo(const std::shared_ptr<ZRUser>& user);

    // ---- follow
    void updateBtnConcernState();
    void onConcern();
    void onAddFollowOK(const pf::Notification& notification);
    void onCancelFollowOK(const pf::Notification& notification);
    void onAddFollowFail(const pf::Notification& notification);
    void onCancelFollowFail(const pf::Notification& notification);

    // ---- the other actions
    // The button's tag indexes the user's videos; the video plays full screen.
    void onPlayVideo(pf::UIButton& button);
    void onSendMsg();
    void onRightBtnPress();
    void onLeftBtnPress();
    // The photo viewer with the user's avatar, from the avatar view.
    void MyUIIMageTouch(pf::UITouch* touch, pf::UIView* whichView);

    // ---- copying the user number
    void onAccountTap();
    void onCopyAccount(const pf::Id& sender);
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action, const pf::Id& sender) const override;
    bool performAction(const std::string& action, const pf::Id& sender) override;

    // Hides or shows every direct subview of the view.
    static void setSubviewsHiddenForView(bool hidden, pf::UIView& view);

    // ---- state
    bool isFromChatView() const { return mIsFromChatView; }
    void setIsFromChatView(bool value) { mIsFromChatView = value; }
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const std::shared_ptr<pf::UIBarButtonItem>& rightBarButtonItem() const { return mRightItem; }

    // ---- views, while loaded
    pf::UIImageView* videoLayoutView() const { return mVideoLayoutView.get(); }
    pf::UIImageView* snapshotView(int index) const { return mSnapshotViews[index].get(); }
    pf::UIButton* videoButton(int index) const { return mVideoButtons[index].get(); }
    pf::UIButton* arrowButton() const { return mBtnArrow.get(); }
    pf::UIImageView* genderView() const { return mGenderView.get(); }
    pf::UILabel* ageLabel() const { return mAgeLabel.get(); }
    pf::UILabel* distanceLabel() const { return mDistanceLabel.get(); }
    pf::UIImageView* groupTopView() const { return mGroupTopDlgView.get(); }
    pf::UIImageView* userAvatar() const { return mUserAvatar.get(); }
    pf::UILabel* accountLabel() const { return mLabelAccount.get(); }
    pf::UILabel* fansLabel() const { return mLabelFans.get(); }
    pf::UILabel* praisesLabel() const { return mLabelPraises.get(); }
    pf::UIImageView* groupBottomView() const { return mGroupBottomDlgView.get(); }
    pf::UILabel* signLabel() const { return mLabelSign.get(); }
    pf::UIButton* sendMsgButton() const { return mBtnSendMsg.get(); }
    pf::UIButton* concernButton() const { return mBtnConcern.get(); }

    const char* className() const override { return "UserProfileViewController"; }

private:
    std::shared_ptr<UserProfileViewController> me() const;
    void observe(const char* name, void (UserProfileViewController::*handler)(const pf::Notification&));
    void buildViews();
    // Enables and shows what needs an id, or disables and hides it.
    void applyIdentity(bool known);
    bool isMyUser(std::uint32_t userId) const;

    std::shared_ptr<ZRUser> mUser;
    bool mIsFromChatView = false;
    std::shared_ptr<pf::UIBarButtonItem> mRightItem;

    // The page, at the page frame inside the wrapper view.
    std::shared_ptr<pf::UIView> mPageView;
    std::shared_ptr<pf::UIImageView> mVideoLayoutView;
    std::array<std::shared_ptr<pf::UIImageView>, kVideoSlots> mSnapshotViews;
    std::array<std::shared_ptr<pf::UIButton>, kVideoSlots> mVideoButtons;
    std::shared_ptr<pf::UIButton> mBtnArrow;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::shared_ptr<pf::UILabel> mAgeLabel;
    std::shared_ptr<pf::UILabel> mDistanceLabel;
    std::shared_ptr<pf::UIImageView> mGroupTopDlgView;
    std::shared_ptr<pf::UIImageView> mUserAvatar;
    std::shared_ptr<pf::UILabel> mLabelAccount;
    std::shared_ptr<pf::UILabel> mLabelFans;
    std::shared_ptr<pf::UILabel> mLabelPraises;
    std::shared_ptr<pf::UIImageView> mGroupBottomDlgView;
    std::shared_ptr<pf::UILabel> mLabelSign;
    std::shared_ptr<pf::UIButton> mBtnSendMsg;
    std::shared_ptr<pf::UIButton> mBtnConcern;
};
