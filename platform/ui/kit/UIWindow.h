#pragma once

#include <memory>

#include "platform/ui/kit/UIView.h"

namespace pf {

class UIViewController;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

// A key a person pressed (or text typed: Other) while a choice holds the keyboard (UIChoiceView::takeKey).
enum class UIHeldKey { Return, Escape, Other };

// A root view placed on the screen. Windows start hidden and are held weakly by the application, which lists them
// ordered by level, then by the order they were shown. Hidden windows neither draw nor take touches.
// makeKeyAndVisible and resignKeyWindow are virtual: a subclass may override them and chain (or not).
class UIWindow : public UIView {
public:
    UIWindow();
    ~UIWindow() override;
    bool initWithFrame(CGRect frame) override;

    UIWindowLevel windowLevel() const { return mWindowLevel; }
    void setWindowLevel(UIWindowLevel level) { mWindowLevel = level; }

    // Shows the window (in front of the others of its level) and makes it the key window.
    virtual void makeKeyAndVisible();
    // Makes the window the key window without showing it.
    virtual void makeKeyWindow();
    // Called on the key window when another one becomes key.
    virtual void resignKeyWindow();
    // Called on the window that becomes key.
    virtual void becomeKeyWindow();
    bool isKeyWindow() const;

    void setHidden(bool hidden) override;
    // Increases each time the window is shown; orders windows of one level.
    unsigned long showOrder() const { return mShowOrder; }

    // The window's root view, held strongly and laid over the whole window (controllers come later).
    std::shared_ptr<UIView> rootView() const { return mRootView; }
    void setRootView(std::shared_ptr<UIView> view);

    // The root controller, held strongly; its view becomes the root view. Setting it on a shown window is a
    // transition (the old root disappears, the new one appears); showing or hiding the window makes the
    // controllers it shows appear or disappear.
    std::shared_ptr<UIViewController> rootViewController() const { return mRootViewController; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // From the screen to the window's space and back.
    CGPoint convertPointFromWindow(CGPoint point, const UIWindow* window) const;
    CGPoint convertPointToWindow(CGPoint point, const UIWindow* window) const;

    // A window that holds the keyboard while it shows (a menu laid over the screen) takes every key and answers
    // true, acting on the ones it knows; the default takes none and answers false.
    virtual bool takeKey(UIHeldKey key);

    UIResponder* nextResponder() const override;
    const char* className() const override { return "UIWindow"; }

private:
    UIWindowLevel mWindowLevel = UIWindowLevelNormal;
    unsigned long mShowOrder = 0;
    std::shared_ptr<UIView> mRootView;
    std::shared_ptr<UIViewController> mRootViewController;
};

} // namespace pf
