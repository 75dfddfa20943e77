#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

class ZRAppraisement;
class ZRUser;
class ZRViewController;

// Told when the avatar or the name of an appraisement row is tapped.
class AppraisementCellDelegate {
public:
    virtual ~AppraisementCellDelegate() = default;
    virtual void avatarDidClickWithUserId(std::uint32_t userId) = 0;
};

// A row for one user or one praise record (subtitle style, 65 points high): a round 45-point avatar, the nick name
// in white bold and, beneath, the relative time of the reaction. A tap on the avatar or the name opens the centre of
// the user given by setUser (none for id 0) through the delegate, then tells the delegate. The delegate, a screen
// that adopts AppraisementCellDelegate, is not retained. Main thread only.
class AppraisementCell : public ZRTableViewCell {
public:
    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<AppraisementCell> create(const std::string& reuseIdentifier);

    // Builds the subtitle cell: tints, avatar and labels with their tap recognizers.
    virtual bool initWithReuseIdentifier(const std::string& reuseIdentifier);

    // Shows the user (avatar thumbnail, nick name, time of its update); the object already held changes nothing.
    void setUser(const std::shared_ptr<ZRUser>& user);
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    // Shows the praise record (its 34-point avatar, nick name, time); the object already held changes nothing.
    void setAppraisementInfo(const std::shared_ptr<ZRAppraisement>& info);
    const std::shared_ptr<ZRAppraisement>& appraisementInfo() const { return mAppraisementInfo; }

    ZRViewController* delegate() const;
    // The screen must adopt AppraisementCellDelegate; another one is kept but never told of taps.
    void setDelegate(const std::shared_ptr<ZRViewController>& delegate);

    // The avatar's and the name's tap: the delegate opens the user's centre (not for id 0), then hears of the tap.
    void onAvatarTap();

    void layoutSubviews() override;

    const char* className() const override { return "AppraisementCell"; }

private:
    std::shared_ptr<ZRUser> mUser;
    std::shared_ptr<ZRAppraisement> mAppraisementInfo;
    std::weak_ptr<ZRViewController> mDelegate;
};
