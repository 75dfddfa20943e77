#pragma once

#include <memory>

#include "platform/ui/kit/UIImageView.h"

namespace pf {
class UILabel;
} // namespace pf
class ZRUser;

// Told of a tap on a user tile, by the tile's tag.
class UserAvatarViewDelegate {
public:
    virtual ~UserAvatarViewDelegate() = default;
    virtual void userAvatarViewDidPress(long tag) = 0;
};

// A tile showing one user's avatar, with a dark strip along its bottom carrying the user's distance and gender
// sign. Its owner sets the frame, the tag and the delegate (not retained). Main thread only.
class UserGridView : public pf::UIImageView {
public:
    static constexpr pf::CGFloat kStripHeight = 20;
    static constexpr unsigned kAvatarSize = 78;

    // The strip, the gender sign and the distance label; a tap sends onAvatarTap.
    bool initWithFrame(pf::CGRect frame) override;

    // Null hides the tile. A user shows it with the avatar (the default avatar until it loads), the distance and
    // the girl's sign for gender 2, the boy's otherwise.
    void setWithUserInfo(const std::shared_ptr<ZRUser>& user);
    // Tells the delegate of the tile's tag.
    void onAvatarTap();

    std::shared_ptr<UserAvatarViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(const std::shared_ptr<UserAvatarViewDelegate>& delegate) { mDelegate = delegate; }

    pf::UILabel* distanceLabel() const { return mDistanceLabel.get(); }
    pf::UIImageView* genderView() const { return mGenderView.get(); }

    const char* className() const override { return "UserGridView"; }

private:
    std::shared_ptr<pf::UILabel> mDistanceLabel;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::weak_ptr<UserAvatarViewDelegate> mDelegate;
};
