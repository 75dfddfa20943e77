#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "sdk/social/core/VDSocialResult.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class UIView;
}
class VDSocialBaseViewController;
class VDSocialShareContent;

// The screens the share side of the kit opens. The screen layer registers them by name; the kit reaches them only
// through these interfaces.

// --- Share menus.

// The four menus: the iPhone list and grid, the iPad menu pointing at a view and the iPad layer.
enum class VDSocialShareMenuVariant { List, Matrix, PadDirect, PadLayer };

// A menu screen as the facade and the share components see it: a share component may close the menu or hand the
// kit's window over to a screen of its own.
class VDSocialShareMenu {
public:
    virtual ~VDSocialShareMenu() = default;
    // show:completion:
    virtual void show(bool animated, std::function<void()> completion) = 0;
    // close:completion:
    virtual void close(bool animated, std::function<void()> completion) = 0;
    // changeToViewController: the menu leaves, then the next screen (made by the caller) arrives.
    virtual void changeToViewController(const std::shared_ptr<VDSocialBaseViewController>& next) = 0;
};

// A menu class, registered under the name of its variant.
class VDSocialShareMenuClass : public pf::ClassObject {
public:
    static constexpr const char* kListClassName = "VDSocialShareListMenuViewController";
    static constexpr const char* kMatrixClassName = "VDSocialShareMatrixMenuViewController";
    static constexpr const char* kPadDirectClassName = "VDSocialShareMatrixMenuViewController_iPad_Direct";
    static constexpr const char* kPadLayerClassName = "VDSocialShareMatrixMenuViewController_iPad_Layer";
    static const char* classNameOf(VDSocialShareMenuVariant variant);

    // initWithShareContent:supportPlatforms:[targetView:]result: (the target view only for the iPad menu pointing
    // at it). The entries are platform keys, "multi" included where the menu offers it.
    virtual std::shared_ptr<VDSocialShareMenu>
    initWithShareContent(VDSocialShareMenuVariant variant, const std::shared_ptr<VDSocialShareContent>& content,
                         const std::vector<std::string>& supportPlatforms,
                         const std::shared_ptr<pf::UIView>& targetView, VDSocialResult result) = 0;
};

// --- The wait overlay on the key window.

// One progress overlay (VDSocialProgressHUD) as the share handlers use it.
class VDSocialWaitHUD {
public:
    virtual ~VDSocialWaitHUD() = default;
    virtual void setLabelText(const std::string& text) = 0;
    // Added to the key window it was made for.
    virtual void addToWindow() = 0;
    virtual void show(bool animated) = 0;
    virtual void hide(bool animated) = 0;
    virtual void removeFromSuperview() = 0;
};

// Registered under "VDSocialProgressHUD".
class VDSocialProgressHUDClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "VDSocialProgressHUD";
    // initWithWindow: with the application's key window; nullptr when there is none.
    virtual std::shared_ptr<VDSocialWaitHUD> initWithKeyWindow() = 0;
};

// The overlay "请稍后" shown while the kit waits for the open API; without an overlay class nothing is shown.
class VDSocialWaitOverlay {
public:
    static constexpr const char* kLabelText = "请稍后";
    // Made, labelled, added to the key window and shown with animation.
    static std::shared_ptr<VDSocialWaitOverlay> show();
    // Hidden (with or without animation) and removed from the window; once.
    void hideAndRemove(bool animated);

private:
    std::shared_ptr<VDSocialWaitHUD> mHUD;
};

// --- The screen base of the kit's screens.

// Registered under "VDSocialBaseViewController".
class VDSocialBaseViewControllerClass : public pf::ClassObject {
public:
    static constexpr const char* kClassName = "VDSocialBaseViewController";
    // Ends every screen of the kit.
    virtual void closeAll() = 0;
};
