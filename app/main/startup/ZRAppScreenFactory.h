#pragma once

#include "app/shell/ZRScreenFactory.h"

// The screens of the app above the shell: the feed pages' home pager, and the mine tab, the user centres and the
// terms of the user subsystem. A user centre's user is the one BaseUserCenterViewController::user() shows.
class ZRAppScreenFactory : public ZRScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeHomeScreen() override;
    std::shared_ptr<pf::UIViewController> makeMineScreen() override;
    std::shared_ptr<pf::UIViewController> makeMyUserCenter() override;
    std::shared_ptr<pf::UIViewController> makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) override;
    std::shared_ptr<pf::UIViewController> makeTermsScreen() override;
    std::shared_ptr<ZRUser> userOfUserCenter(const pf::UIViewController& controller) const override;
};
