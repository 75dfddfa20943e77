#pragma once

#include "sdk/social/share/VDSocialSharePadMenuView.h"

// The pad menu over the shade: the pad menu's content on the style's background with a 1-point border in the
// style's border colour, 320 points wide, in the middle of its superview.
class VDSocialShareMatrixMenuView_iPad_Layer : public VDSocialSharePadMenuView {
public:
    static std::shared_ptr<VDSocialShareMatrixMenuView_iPad_Layer>
    initWithSupportPlatforms(const std::vector<std::string>& keys);
    void layoutSubviews() override;
    const char* className() const override { return "VDSocialShareMatrixMenuView_iPad_Layer"; }
};
