#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

class ZRUser;
class ZRViewController;

namespace pf {
class UIImageView;
class UILabel;
} // namespace pf

// A row of a black list (60 points high): the user's round avatar, nick name, gender icon, age and signature (the
// default text for an empty one), on the cells' dark grey. The avatar takes taps and does nothing with them. The
// screen that made the cell is not retained. Main thread only.
class BlackListCell : public ZRTableViewCell {
public:
    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<BlackListCell> create(const std::string& reuseIdentifier,
                                                 const std::shared_ptr<ZRViewController>& viewController);

    // Builds the subtitle cell and its extra views.
    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier,
                                         const std::shared_ptr<ZRViewController>& viewController);

    // Fills the row from the user; the same user again changes nothing.
    void setUser(const std::shared_ptr<ZRUser>& user);
    const std::shared_ptr<ZRUser>& user() const { return mUser; }

    // The avatar's tap: the user's centre, as a touch on the row.
    void onAvatarTap();

    void layoutSubviews() override;

    ZRViewController* viewController() const;
    pf::UIImageView* genderView() const { return mGenderView.get(); }
    pf::UILabel* ageLabel() const { return mAgeLabel.get(); }

    const char* className() const override { return "BlackListCell"; }

private:
    std::weak_ptr<ZRViewController> mViewController;
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<pf::UIImageView> mGenderView;
    std::shared_ptr<pf::UILabel> mAgeLabel;
};
