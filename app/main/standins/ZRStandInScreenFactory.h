#pragma once

#include "app/shell/ZRScreenFactory.h"

// The screens of the app above the shell: the home pager of the feed, stand-ins for those of the user subsystem
// until it registers its own (the mine screen, titled user centres), and the real terms.
class ZRStandInScreenFactory : public ZRScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeHomeScreen() override;
    std::shared_ptr<pf::UIViewController> makeMineScreen() override;
    std::shared_ptr<pf::UIViewController> makeMyUserCenter() override;
    std::shared_ptr<pf::UIViewController> makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) override;
    std::shared_ptr<pf::UIViewController> makeTermsScreen() override;
    std::shared_ptr<ZRUser> userOfUserCenter(const pf::UIViewController& controller) const override;
};
