/*
 * Hands the shell its home, mine, user centre and terms screens, and reads the user back from a
 * user centre. The own centre and another user's centre come from different classes, and only the
 * latter is given a user to show.
 */
#include "app/main/startup/ZRAppScreenFactory.h"

#include "feed/pages/home/KMHomeViewController.h"
#include "social/about/TermsViewController.h"
#include "social/mine/KMMineViewController.h"
#include "social/usercenter/BaseUserCenterViewController.h"
#include "social/usercenter/MyUserCenterViewController.h"
#include "social/usercenter/OtherUserCenterViewController.h"

std::shared_ptr<pf::UIViewController> ZRAppScreenFactory::makeHomeScreen() {
    return pf::UIViewController::create<KMHomeViewController>();
}

std::shared_ptr<pf::UIViewController> ZRAppScreenFactory::makeMineScreen() {
    return pf::UIViewController::create<KMMineViewController>();
}

std::shared_ptr<pf::UIViewController> ZRAppScreenFactory::makeMyUserCenter() {
    return MyUserCenterViewController::create();
}

std::shared_ptr<pf::UIViewController> ZRAppScreenFactory::makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) {
    return OtherUserCenterViewController::create(user);
}

std::shared_ptr<pf::UIViewController> ZRAppScreenFactory::makeTermsScreen() {
    return TermsViewController::create();
}

std::shared_ptr<ZRUser> ZRAppScreenFactory::userOfUserCenter(const pf::UIViewController& controller) const {
    // The cast decides what counts as a user centre: a controller not derived from this base gives
    // null, and callers must be ready for that.
    auto* centre = dynamic_cast<const BaseUserCenterViewController*>(&controller);
    return centre ? centre->user() : nullptr;
}
