#pragma once

#include <memory>
#include <vector>

#include "platform/ui/kit/UITabBar.h"
#include "platform/ui/kit/UIViewController.h"

namespace pf {

class UITabBarController;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController&, UIViewController&) { return true; }
    virtual void tabBarControllerDidSelectViewController(UITabBarController&, UIViewController&) {}
};

// Controllers side by side behind a tab bar of their tab bar items (a real UITabBar at the bottom, 49 high). A tap
// on an item asks the delegate shouldSelect, selects, then tells it didSelect; setSelectedIndex selects without
// asking. A selection is a transition without animation; appearance calls go to the selected controller. The bar
// hides while the selected controller is a navigation controller with a controller that hides the bottom bar when
// pushed; the selected view then covers the whole view. Otherwise a navigation controller stops at the bar, and
// any other controller reaches under the translucent bar when its edgesForExtendedLayout reach the bottom.
class UITabBarController : public UIViewController {
public:
    static constexpr unsigned long kNoSelection = ~0ul;

    ~UITabBarController() override;
    bool init() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated = false);
    unsigned long selectedIndex() const { return mSelectedIndex; }
    virtual void setSelectedIndex(unsigned long index);
    UIViewController* selectedViewController() const;
    void setSelectedViewController(const UIViewController* controller);
    UITabBar* tabBar() const { return mTabBar.get(); }
    std::weak_ptr<UITabBarControllerDelegate> delegate() const { return mDelegate; }
    void setDelegate(std::weak_ptr<UITabBarControllerDelegate> delegate) { mDelegate = std::move(delegate); }

    // Rebuilds the bar's items from the controllers' tab bar items.
    void refreshTabBarItems();
    // Whether the bar hides for the selected controller.
    bool hidesTabBar() const;

    void loadView() override;
    const char* className() const override { return "UITabBarController"; }

protected:
    std::vector<UIViewController*> childViewControllersForAppearance() const override;
    void layoutContainer() override;

private:
    class BarDelegate;
    void select(unsigned long index);
    void userSelected(UITabBarItem& item);
    CGRect contentFrame() const;

    std::shared_ptr<UITabBar> mTabBar;
    std::shared_ptr<BarDelegate> mBarDelegate;
    unsigned long mSelectedIndex = kNoSelection;
    std::weak_ptr<UITabBarControllerDelegate> mDelegate;
};

} // namespace pf
