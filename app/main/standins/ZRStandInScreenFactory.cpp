#include "app/main/standins/ZRStandInScreenFactory.h"

#include "app/main/standins/ZRStandInMineViewController.h"
#include "app/main/standins/ZRStandInTitledViewController.h"
#include "core/model/ZRClientUser.h"
#include "core/services/ZRCoreServices.h"
#include "feed/home/KMHomeViewController.h"
#include "platform/foundation/Bundle.h"
#include "social/about/TermsViewController.h"

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeHomeScreen() {
    return pf::UIViewController::create<KMHomeViewController>();
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeMineScreen() {
    return pf::UIViewController::create<ZRStandInMineViewController>();
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeMyUserCenter() {
    std::shared_ptr<ZRUser> user = ZRCoreServices::currentUser();
    return ZRStandInTitledViewController::create(pf::localizedString("STANDIN_USER_CENTRE"), user);
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) {
    return ZRStandInTitledViewController::create(pf::localizedString("STANDIN_USER_CENTRE"), user);
}

std::shared_ptr<pf::UIViewController> ZRStandInScreenFactory::makeTermsScreen() {
    return TermsViewController::create();
}

std::shared_ptr<ZRUser> ZRStandInScreenFactory::userOfUserCenter(const pf::UIViewController& controller) const {
    auto* centre = dynamic_cast<const ZRStandInTitledViewController*>(&controller);
    return centre ? centre->user() : nullptr;
}
