/*
 * Declares the share screen whose menu is a paged grid; it differs from its base in the factory
 * and in the view it makes.
 */
#pragma once

#include "sdk/social/share/VDSocialShareMenuScreen.h"

// The phone grid menu (five platforms or more, "multi" first).
class VDSocialShareMatrixMenuViewController : public VDSocialShareMenuScreen {
public:
    // initWithShareContent:supportPlatforms:result:
    static std::shared_ptr<VDSocialShareMatrixMenuViewController>
    initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                         const std::vector<std::string>& supportPlatforms, VDSocialResult result);
    const char* className() const override { return "VDSocialShareMatrixMenuViewController"; }

protected:
    // Returns a new grid view with this screen already set as its delegate.
    std::shared_ptr<pf::UIView> makeMenuView() override;
};
