#pragma once

#include <memory>

namespace pf {
class UIViewController;
}
class ZRUser;

// Makes the screens of the subsystems above the app shell that the shell opens: the roots of the two tabs, the user
// centres and the terms. Those subsystems register theirs at start-up (ZRShellServices::setScreenFactory); a
// factory may answer null for a screen it does not have.
class ZRScreenFactory {
public:
    virtual ~ZRScreenFactory() = default;

    // The home screen, root of the first tab.
    virtual std::shared_ptr<pf::UIViewController> makeHomeScreen() = 0;
    // The "mine" screen, root of the second tab.
    virtual std::shared_ptr<pf::UIViewController> makeMineScreen() = 0;
    // The signed-in user's own centre.
    virtual std::shared_ptr<pf::UIViewController> makeMyUserCenter() = 0;
    // Another user's centre.
    virtual std::shared_ptr<pf::UIViewController> makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) = 0;
    // The terms of use.
    virtual std::shared_ptr<pf::UIViewController> makeTermsScreen() = 0;
    // The user a user centre (own or another's) shows; null when the controller is no user centre.
    virtual std::shared_ptr<ZRUser> userOfUserCenter(const pf::UIViewController& controller) const = 0;
};
