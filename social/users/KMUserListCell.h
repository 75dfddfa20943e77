#pragma once

#include <memory>
#include <string>

#include "core/model/ZRRecord.h"
#include "widgets/controls/ZRTableViewCell.h"

class ZRUser;
namespace pf {
class Notification;
class UIButton;
class UIImageView;
class UILabel;
} // namespace pf

// The list row of one user: a round avatar, the nick name, the gender icon (not in mode 2), a detail line and, as
// the accessory, a follow button or the "FOLLOWED" label. The display mode, fixed at creation, picks the detail line:
// 0 the age and the place, 1 the age alone, 2 the user's date text. The cell follows its user: it is one of the
// user's record delegates while it shows that user, and any change the user reports re-evaluates the accessory.
// Following is one-way here (no unfollow). Main thread only.
class KMUserListCell : public ZRTableViewCell, public ZRRecordDelegate {
public:
    static constexpr int kDisplayModeAgeAndPlace = 0;
    static constexpr int kDisplayModeAge = 1;
    static constexpr int kDisplayModeDate = 2;

    // A cell of the mode (null when it declines).
    static std::shared_ptr<KMUserListCell> create(const std::string& reuseIdentifier, int displayMode);
    ~KMUserListCell() override;

    // Builds the subviews of the mode; a mode outside 0..2 is taken as 0.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier, int displayMode);

    int displayMode() const { return mDisplayMode; }
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    // Detaches from the previous user, attaches to this one, fills the row and the accessory.
    void setUser(const std::shared_ptr<ZRUser>& user);
    // The followed label when the user's relation is not 0, else the follow button.
    void updateFollowingState();
    // The follow button's action: the user is followed (at once, before the reply).
    void onFollow();
    void recordDidUpdate(const std::shared_ptr<ZRRecord>& record) override;

    pf::UIImageView* avatarView() const { return mAvatarView.get(); }
    pf::UILabel* nameLabel() const { return mNameLabel.get(); }
    pf::UIImageView* genderView() const { return mGenderView.get(); }
    pf::UILabel* detailLabel() const { return mDetailTextLabel.get(); }
    pf::UIButton* followButton() const { return mFollowButton.get(); }
    pf::UILabel* followedLabel() const { return mFollowedLabel.get(); }

    const char* className() const override { return "KMUserListCell"; }

private:
    void fillContent();
    // A follow of this cell's user that failed and was put back: says why while the cell is on screen.
    void onFollowFailed(const pf::Notification& notification);

    int mDisplayMode = kDisplayModeAgeAndPlace;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<pf::UIImageView> mAvatarView;
    std::shared_ptr<pf::UILabel> mNameLabel;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::shared_ptr<pf::UILabel> mDetailTextLabel;
    std::shared_ptr<pf::UIButton> mFollowButton;
    std::shared_ptr<pf::UILabel> mFollowedLabel;
    bool mObservesFollowFailures = false;
};
