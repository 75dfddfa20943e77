#include "app/shell/UIViewController+ZR.h"

#include "platform/ui/kit/UIBarButtonItem.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UINavigationController.h"
#include "platform/ui/kit/UITabBarController.h"
#include "widgets/controls/UtilFunctions+Views.h"

namespace UIViewController_ZR {

void backToPreviousPage(pf::UIViewController& controller) {
    pf::UINavigationController* navigation = controller.navigationController();
    if (!navigation) {
        return;
    }
    const auto& stack = navigation->viewControllers();
    if (!stack.empty() && stack.front().get() == &controller) {
        navigation->dismissViewControllerAnimated(true);
    } else {
        navigation->popViewControllerAnimated(true);
    }
}

void loadBackBarButtonItem(pf::UIViewController& controller) {
    std::weak_ptr<pf::UIViewController> weak = controller.selfRef();
    loadBackBarButtonItem(controller, [weak] {
        if (auto target = weak.lock()) {
            backToPreviousPage(*target);
        }
    });
}

void loadBackBarButtonItem(pf::UIViewController& controller, std::function<void()> action) {
    auto item = barButtonItemWithImages("buttons/back.png", std::string("buttons/back_h.png"), controller.selfRef(),
                                        [action = std::move(action)](pf::UIControl&, pf::UIEvent*) { action(); });
    controller.navigationItem().setLeftBarButtonItem(item);
}

void dismissPresentedViewControllerRecursively(pf::UIViewController& controller) {
    auto presented = controller.presentedViewControllerRef();
    if (!presented) {
        return;
    }
    dismissPresentedViewControllerRecursively(*presented);
    // Dismissed by its presenter: what it presented is gone by now.
    controller.dismissViewControllerAnimated(false);
}

std::shared_ptr<pf::UIView> actionSheetHostView(pf::UIViewController& controller) {
    if (auto* tabs = controller.tabBarController()) {
        return tabs->view();
    }
    if (auto* navigation = controller.navigationController()) {
        return navigation->view();
    }
    return controller.view();
}

} // namespace UIViewController_ZR
