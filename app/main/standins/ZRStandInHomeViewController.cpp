#include "app/main/standins/ZRStandInHomeViewController.h"

#include "app/main/standins/ZRStandInFeedPage.h"
#include "platform/foundation/Bundle.h"

bool ZRStandInHomeViewController::init() {
    if (!KMPagingViewController::init()) {
        return false;
    }
    auto page = pf::UIViewController::create<ZRStandInFeedPage>();
    if (page) {
        page->setTitle(pf::localizedString("STANDIN_RECOMMENDED"));
        addPageWithViewController(page);
    }
    return true;
}
