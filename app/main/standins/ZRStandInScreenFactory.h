#pragma once

#include "app/shell/ZRScreenFactory.h"

// The screens of the app above the shell: the home pager of the feed, the mine tab, the own user centre and the
// terms of the user subsystem, and a stand-in for another user's centre until that subsystem registers its own.
// A user centre's user is the one BaseUserCenterViewController::user() (or the stand-in) shows.
class ZRStandInScreenFactory : public ZRScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeHomeScreen() override;
    std::shared_ptr<pf::UIViewController> makeMineScreen() override;
    std::shared_ptr<pf::UIViewController> makeMyUserCenter() override;
    std::shared_ptr<pf::UIViewController> makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) override;
    std::shared_ptr<pf::UIViewController> makeTermsScreen() override;
    std::shared_ptr<ZRUser> userOfUserCenter(const pf::UIViewController& controller) const override;
};
