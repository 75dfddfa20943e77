#pragma once

#include "sdk/social/share/VDSocialSharePadMenuView.h"

// The pad menu a pointing bubble holds: the pad menu's content without a background or border of its own. It places
// itself once, when made, for the orientation of that moment.
class VDSocialShareMatrixMenuView_iPad_Direct : public VDSocialSharePadMenuView {
public:
    static std::shared_ptr<VDSocialShareMatrixMenuView_iPad_Direct>
    initWithSupportPlatforms(const std::vector<std::string>& keys);
    const char* className() const override { return "VDSocialShareMatrixMenuView_iPad_Direct"; }
};
