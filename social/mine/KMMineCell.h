#pragma once

#include <memory>
#include <string>

#include "widgets/controls/ZRTableViewCell.h"

class ZRUser;

// The own row of the mine tab: the signed-in user's round avatar (70 points, a light grey ring) and nick name in
// bold white, with the open arrow as accessory. Main thread only.
class KMMineCell : public ZRTableViewCell {
public:
    static constexpr pf::CGFloat kAvatarSize = 70;

    // A cell made with initWithReuseIdentifier (null when it declines).
    static std::shared_ptr<KMMineCell> create(const std::string& reuseIdentifier);

    // The default style; grey selection; tint grey 35, selected tint grey 53; the round image view, the bold label,
    // the accessory arrow.
    bool initWithReuseIdentifier(const std::string& reuseIdentifier);

    // The image view at (13, 13, 70, 70) (by bounds and centre, whatever its transform), the text label at (96, 38,
    // 170, 20).
    void layoutSubviews() override;

    // The user's 70-point avatar through the image cache over the default avatar; the nick name.
    void setUser(const std::shared_ptr<ZRUser>& user);

    const char* className() const override { return "KMMineCell"; }
};
