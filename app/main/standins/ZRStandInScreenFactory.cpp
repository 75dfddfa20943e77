/*
 * Makes the screens the shell asks for and finds the user behind a user centre. Another user's
 * centre is the titled placeholder, which does not derive from BaseUserCenterViewController, so
 * the lookup has to know both kinds of controller.
 */
#include "app/main/standins/ZRStandInScreenFactory.h"

#include "app/main/standins/ZRStandInTitledViewController.h"
#include "feed/home/KMHomeViewController.h"
#include "platform/foundation/Bundle.h"
#include "social/about/TermsViewController.h"
#include "social/mine/KMMineViewController.h"
#include "social/usercenter/BaseUserCenterViewController.h"
#include "social/usercenter/MyUserCenterViewController.h"

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeHomeScreen() {
    return pf::UIViewController::create<KMHomeViewController>();
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeMineScreen() {
    return pf::UIViewController::create<KMMineViewController>();
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeMyUserCenter() {
    return MyUserCenterViewController::create();
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) {
    return ZRStandInTitledViewController::create(pf::localizedString("STANDIN_USER_CENTRE"), user);
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeTermsScreen() {
    return TermsViewController::create();
}

// Tries the user centre base class first and the placeholder second. A controller of neither kind
// gives null, and so does a placeholder made without a user, so a null result alone does not tell
// the two apart.
std::shared_ptr<ZRUser> ZRStandInScreenFactory::userOfUserCenter(const pf::UIViewController& controller) const {
    if (auto* centre = dynamic_cast<const BaseUserCenterViewController*>(&controller)) {
        return centre->user();
    }
    auto* standIn = dynamic_cast<const ZRStandInTitledViewController*>(&controller);
    return standIn ? standIn->user() : nullptr;
}
