#pragma once

#include <memory>

#include "social/usercenter/ZRUserCenterHeaderView.h"

namespace pf {
class UIImageView;
class UILabel;
} // namespace pf

// The header of another user's centre: the shared header with the user's place and distance text at the right of
// the theme picture, white on a shadow that widens with the text. The text follows every update of the user (and
// shows no shadow while it is empty). Main thread only.
class ZROtherUserCenterHeaderView : public ZRUserCenterHeaderView {
public:
    static constexpr const char* kShadowImageName = "user_center/statistics_shadow.png";
    static constexpr pf::CGFloat kPlaceTextHeight = 14;

    bool initWithFrame(pf::CGRect frame, pf::CGFloat themeHeight,
                       const std::shared_ptr<ZRViewController>& viewController,
                       const std::shared_ptr<ZRUser>& user) override;
    using ZRUserCenterHeaderView::initWithFrame;

    // The shared reload for the header's user, then the place text (for any record).
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    pf::UIImageView* shadowView2() const { return mShadowView2.get(); }
    pf::UILabel* lbsLabel() const { return mLBSLabel.get(); }

    const char* className() const override { return "ZROtherUserCenterHeaderView"; }

private:
    // The label takes the user's place text at the right edge; the shadow follows it.
    void layoutPlace();

    std::shared_ptr<pf::UIImageView> mShadowView2;
    std::shared_ptr<pf::UILabel> mLBSLabel;
};
