#pragma once

#include <memory>
#include <string>

#include "platform/ui/kit/UINavigationController.h"

// The navigation controller of the SDK web window. Its bar shows the picture the application's
// "zozirovSDKResource" names under "NavigationBar" (the SDK's own bar picture when there is no such entry): a name
// with ".bundle" in it is a path in the resources, any other a resource of that name. A missing file or an entry
// that is not a string leaves the bar as the platform draws it.
class ZCWebNavigationController : public pf::UINavigationController {
public:
    static std::shared_ptr<ZCWebNavigationController>
    createWithRootViewController(std::shared_ptr<pf::UIViewController> root);

    // The bar picture's file, or "" when there is none to show.
    static std::string navigationBarImagePath();

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotateToInterfaceOrientation(pf::UIInterfaceOrientation) const override { return true; }
    const char* className() const override { return "ZCWebNavigationController"; }
};
