/*
 * Puts small adapter objects into the class registry, so that code knowing the abstract class
 * interfaces can make the kit's concrete screens by name. An adapter's init call forwards to the
 * static initialiser of the real screen and hands back the result as its interface type. The
 * progress overlay needs an extra wrapper, which ties it to one window. The alert presenter does
 * not go through the registry but straight to VDSocialUtility.
 */
#include "sdk/social/core/VDSocialScreens.h"

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIWindow.h"
#include "sdk/social/core/VDSocialAlertViewPresenter.h"
#include "sdk/social/core/VDSocialBaseViewController.h"
#include "sdk/social/core/VDSocialProgressHUD.h"
#include "sdk/social/core/VDSocialUtility.h"
#include "sdk/social/login/VDSocialAuthPage.h"
#include "sdk/social/login/VDSocialAuthViewController.h"
#include "sdk/social/login/VDSocialAuthViewController_iPad.h"
#include "sdk/social/share/VDSocialShareListMenuViewController.h"
#include "sdk/social/share/VDSocialShareMatrixMenuViewController.h"
#include "sdk/social/share/VDSocialShareMatrixMenuViewController_iPad_Direct.h"
#include "sdk/social/share/VDSocialShareMatrixMenuViewController_iPad_Layer.h"
#include "sdk/social/share/VDSocialShareScreens.h"

namespace {

// One template serves both the phone and the pad form. The adapter has no state, so a single
// registered instance can make any number of pages.
template <class Page> class AuthPageClass : public VDSocialAuthPageClass {
public:
    std::shared_ptr<VDSocialAuthPage> initWithPlatformType(const std::string& platform,
                                                           const std::optional<std::vector<std::string>>& scope,
                                                           VDSocialResult result) override {
        // The base's initialiser is named with Page given explicitly, because Page cannot be
        // deduced from the arguments. The result block is moved on, so the page's set-up receives
        // it without a further copy here.
        return VDSocialAuthBaseViewController::initWithPlatformType<Page>(platform, scope, std::move(result));
    }
};

// A single adapter covers the four menus: the variant argument picks the screen, not the name it
// was looked up under.
class ShareMenuClass : public VDSocialShareMenuClass {
public:
    std::shared_ptr<VDSocialShareMenu> initWithShareContent(VDSocialShareMenuVariant variant,
                                                            const std::shared_ptr<VDSocialShareContent>& content,
                                                            const std::vector<std::string>& platforms,
                                                            const std::shared_ptr<pf::UIView>& targetView,
                                                            VDSocialResult result) override {
        switch (variant) {
        case VDSocialShareMenuVariant::List:
            return VDSocialShareListMenuViewController::initWithShareContent(content, platforms, std::move(result));
        case VDSocialShareMenuVariant::Matrix:
            return VDSocialShareMatrixMenuViewController::initWithShareContent(content, platforms, std::move(result));
        // PadDirect is the one variant that passes targetView on; for the other three the argument
        // is ignored.
        case VDSocialShareMenuVariant::PadDirect:
            return VDSocialShareMatrixMenuViewController_iPad_Direct::initWithShareContent(
                content, platforms, targetView, std::move(result));
        case VDSocialShareMenuVariant::PadLayer:
            return VDSocialShareMatrixMenuViewController_iPad_Layer::initWithShareContent(content, platforms,
                                                                                          std::move(result));
        }
        // Reached only by a value outside the four enumerators, which then gives no menu.
        return nullptr;
    }
};

// One overlay on the window that was key when it was made.
class WindowHUD : public VDSocialWaitHUD {
public:
    // The window must not be null, since addToWindow() dereferences it; ProgressHUDClass checks
    // this before making one. The overlay is built from mWindow, not from the parameter, which has
    // already been moved from by then.
    explicit WindowHUD(std::shared_ptr<pf::UIWindow> window)
        : mWindow(std::move(window)), mHUD(VDSocialProgressHUD::initWithWindow(mWindow)) {}
    void setLabelText(const std::string& text) override { mHUD->setLabelText(text); }
    // Constructing the wrapper does not put the overlay in the window; that takes this separate
    // call.
    void addToWindow() override { mWindow->addSubview(mHUD); }
    void show(bool animated) override { mHUD->show(animated); }
    void hide(bool animated) override { mHUD->hide(animated); }
    void removeFromSuperview() override { mHUD->removeFromSuperview(); }

private:
    // Must stay declared before mHUD: members are initialised in declaration order, and mHUD is
    // built from this one. The shared pointer also keeps the window alive as long as the wrapper.
    std::shared_ptr<pf::UIWindow> mWindow;
    std::shared_ptr<VDSocialProgressHUD> mHUD;
};

class ProgressHUDClass : public VDSocialProgressHUDClass {
public:
    std::shared_ptr<VDSocialWaitHUD> initWithKeyWindow() override {
        auto window = pf::UIApplication::sharedApplication().keyWindow();
        // Without a key window there is nothing to cover, so the caller gets null and has to test
        // for it.
        return window ? std::make_shared<WindowHUD>(window) : nullptr;
    }
};

class BaseViewControllerClass : public VDSocialBaseViewControllerClass {
public:
    void closeAll() override { VDSocialBaseViewController::closeAll(); }
};

} // namespace

// Until this has run, the names below have no entries from here, and VDSocialUtility has no
// presenter from here either.
void VDSocialScreens::registerClasses() {
    pf::ClassRegistry::registerClass(VDSocialAuthPageClass::kPhoneClassName,
                                     std::make_shared<AuthPageClass<VDSocialAuthViewController>>());
    pf::ClassRegistry::registerClass(VDSocialAuthPageClass::kPadClassName,
                                     std::make_shared<AuthPageClass<VDSocialAuthViewController_iPad>>());
    // The same object is registered under four names, one for each variant in the loop. A new
    // variant needs an entry in this list as well as a case in ShareMenuClass.
    auto menus = std::make_shared<ShareMenuClass>();
    for (auto variant : {VDSocialShareMenuVariant::List, VDSocialShareMenuVariant::Matrix,
                         VDSocialShareMenuVariant::PadDirect, VDSocialShareMenuVariant::PadLayer}) {
        pf::ClassRegistry::registerClass(VDSocialShareMenuClass::classNameOf(variant), menus);
    }
    pf::ClassRegistry::registerClass(VDSocialProgressHUDClass::kClassName, std::make_shared<ProgressHUDClass>());
    pf::ClassRegistry::registerClass(VDSocialBaseViewControllerClass::kClassName,
                                     std::make_shared<BaseViewControllerClass>());
    // From here on VDSocialUtility shows its errors through this presenter; with none set it
    // writes them to the log.
    VDSocialUtility::setAlertPresenter(std::make_shared<VDSocialAlertViewPresenter>());
}
