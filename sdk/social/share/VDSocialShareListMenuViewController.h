/*
 * Declares the share screen whose menu is a list; the class adds just a factory and its choice of
 * view, and leaves the rest to its base.
 */
#pragma once

#include "sdk/social/share/VDSocialShareMenuScreen.h"

// The phone list menu (fewer than five platforms).
class VDSocialShareListMenuViewController : public VDSocialShareMenuScreen {
public:
    // initWithShareContent:supportPlatforms:result:
    static std::shared_ptr<VDSocialShareListMenuViewController>
    initWithShareContent(const std::shared_ptr<VDSocialShareContent>& content,
                         const std::vector<std::string>& supportPlatforms, VDSocialResult result);
    const char* className() const override { return "VDSocialShareListMenuViewController"; }

protected:
    // Returns a new list view with this screen already set as its delegate.
    std::shared_ptr<pf::UIView> makeMenuView() override;
};
