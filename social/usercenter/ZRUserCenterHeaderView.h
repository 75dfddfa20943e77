#pragma once

#include <functional>
#include <memory>

#include "core/model/ZRRecord.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/kit/UIView.h"

class ZRSegmentedControl;
class ZRUser;
class ZRViewController;
namespace pf {
class UIButton;
class UIImageView;
class UILabel;
} // namespace pf

// The header of a user centre, the table header of its video list: the theme picture at the top (a 320-point square
// centred on the theme area, aspect-filled), a grey cover below the theme area and, over both, the content: a shaded
// strip with the counts of followings, fans and praises, the round avatar, the name with gender icon and age, the
// signature and the style switch (list or grid).
//
// reloadData() fills the views from the user and gives the header its new height (the signature's height + the
// fixed rows); the content stays hidden while the user has no id or no nick name. Pulling the list down stretches the
// theme picture upwards from the theme's bottom line, never above 320 points; the list is held at 150 points down.
// The followings and fans counts open those user lists; the avatar opens the photo viewer. The screen is not
// retained; the user is, and the header observes it. Main thread only.
class ZRUserCenterHeaderView : public pf::UIView, public ZRRecordDelegate, public pf::UIScrollViewDelegate {
public:
    // The side of the theme picture, and the farthest the list may be pulled down.
    static constexpr pf::CGFloat kThemePictureSide = 320;
    static constexpr pf::CGFloat kStretchLimit = 150;
    // The header's height below the theme area without the signature (theme height + h + 146).
    static constexpr pf::CGFloat kFixedHeightBelowTheme = 146;
    // The least height of the signature.
    static constexpr pf::CGFloat kMinimumSignatureHeight = 24;
    // The user list types of the two counts.
    static constexpr std::int32_t kFollowingsListType = 5;
    static constexpr std::int32_t kFansListType = 4;
    static constexpr const char* kDefaultThemeImageName = "user_center/me_pic_bg_1.jpg";
    static constexpr const char* kDefaultHeadImageName = "user_center/head_male.png";

    // How a screen makes the header of its choice (a subclass's create<T>).
    using Maker = std::function<std::shared_ptr<ZRUserCenterHeaderView>(
        pf::CGRect, pf::CGFloat, const std::shared_ptr<ZRViewController>&, const std::shared_ptr<ZRUser>&)>;

    // A header of the class T (null when it declines) made with initWithFrame(frame, themeHeight, viewController,
    // user).
    template <class T = ZRUserCenterHeaderView>
    static std::shared_ptr<ZRUserCenterHeaderView> create(pf::CGRect frame, pf::CGFloat themeHeight,
                                                          const std::shared_ptr<ZRViewController>& viewController,
                                                          const std::shared_ptr<ZRUser>& user) {
        auto view = std::make_shared<T>();
        if (!view->initWithFrame(frame, themeHeight, viewController, user)) {
            return nullptr;
        }
        return view;
    }

    ZRUserCenterHeaderView();
    // Detaches from the user.
    ~ZRUserCenterHeaderView() override;

    // Builds the views, then reloadData().
    virtual bool initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                               const std::shared_ptr<ZRViewController>& viewController,
                               const std::shared_ptr<ZRUser>& user);
    using pf::UIView::initWithFrame;

    // Fills and lays out the views from the user (the screen's title too).
    virtual void reloadData();

    // ---- the user
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    // Detaches from the old user, attaches to the new one and reloads.
    void setUser(const std::shared_ptr<ZRUser>& user);
    // reloadData() when the record is the header's user.
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;
    // Set while the centre could not load the user: a count the record does not know (0) reads "-", not as the
    // account's count.
    bool countsUnknown() const { return mCountsUnknown; }
    void setCountsUnknown(bool unknown);

    // ---- stretching: every scroll of the list's table
    void scrollViewDidScroll(pf::UIScrollView& scrollView) override;

    // ---- taps
    // The followings (type 5) or fans (type 4) of the user, titled with the count.
    void onFollowingsTap();
    void onFollowersTap();
    // The user's praised videos; no view offers it.
    void onLikesTap();
    // The full-size avatar in the photo viewer.
    void onUserAvatarTap();

    // ---- parts
    pf::UIImageView* themeView() const { return mThemeView.get(); }
    ZRSegmentedControl* segmentedControl() const { return mSegmentedControl.get(); }
    pf::UIView* coverView() const { return mCoverView.get(); }
    pf::UIView* contentView() const { return mContentView.get(); }
    pf::UIImageView* userHeadView() const { return mUserHeadView.get(); }
    pf::UIImageView* genderView() const { return mGenderView.get(); }
    pf::UILabel* followingsLabel() const { return mFollowingsLabel.get(); }
    pf::UILabel* followersLabel() const { return mFollowersLabel.get(); }
    pf::UILabel* likesLabel() const { return mLikesLabel.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UILabel* ageLabel() const { return mAgeLabel.get(); }
    pf::UILabel* signatureLabel() const { return mSignatureLabel.get(); }
    pf::UIButton* followingsButton() const { return mFollowingsButton.get(); }
    pf::UIButton* followersButton() const { return mFollowersButton.get(); }
    pf::CGFloat themeHeight() const { return mThemeHeight; }
    ZRViewController* viewController() const;

    const char* className() const override { return "ZRUserCenterHeaderView"; }

protected:
    std::shared_ptr<ZRUserCenterHeaderView> me();
    std::shared_ptr<ZRViewController> viewControllerPtr() const { return mViewController.lock(); }

    pf::CGFloat mThemeHeight = 0;
    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<ZRUser> mUser;
    bool mCountsUnknown = false;
    std::shared_ptr<pf::UIImageView> mThemeView;
    std::shared_ptr<pf::UIView> mCoverView;
    std::shared_ptr<pf::UIView> mContentView;
    std::shared_ptr<pf::UIView> mShadowView;
    std::shared_ptr<pf::UILabel> mFollowingsLabel;
    std::shared_ptr<pf::UILabel> mFollowersLabel;
    std::shared_ptr<pf::UILabel> mLikesLabel;
    std::shared_ptr<pf::UIButton> mFollowingsButton;
    std::shared_ptr<pf::UIButton> mFollowersButton;
    std::shared_ptr<pf::UIImageView> mUserHeadView;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UILabel> mAgeLabel;
    std::shared_ptr<pf::UILabel> mSignatureLabel;
    std::shared_ptr<ZRSegmentedControl> mSegmentedControl;
};
