#pragma once

#include "sdk/social/share/VDSocialShareMenuScreen.h"

// The pad menu over the shade (no target view): 320 points wide, rounded when the theme's corner flag is set, it
// rises from below into the middle of the screen.
class VDSocialShareMatrixMenuViewController_iPad_Layer : public VDSocialShareMenuScreen {
public:
    // initWithShareContent:supportPlatforms:result:
    static std::shared_ptr<VDSocialShareMatrixMenuViewController_iPad_Layer>
    initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                         const std::vector<std::string>& supportPlatforms, VDSocialResult result);
    void loadView() override;
    void viewControllerWillOnForeground() override;
    const char* className() const override { return "VDSocialShareMatrixMenuViewController_iPad_Layer"; }

protected:
    std::shared_ptr<pf::UIView> makeMenuView() override;
};
