#pragma once

#include "platform/ui/kit/UIWindow.h"

#include <memory>

// The kit's private window: it lies above the application's window while a kit screen is its root, shades what lies
// below it, and gives the key status back to the window that had it when it goes.
class VDSocialWindow : public pf::UIWindow {
public:
    // Records the key window (unless that is this window already), takes its level (the normal level plus 1 from
    // system 7 on, the normal level before) and the shade of the theme, then shows itself as key.
    void makeKeyAndVisible() override;
    // As any window, then the recorded window becomes key again.
    void resignKeyWindow() override;

    const std::shared_ptr<pf::UIWindow>& oldKeyWindow() const { return mOldKeyWindow; }
    void setOldKeyWindow(std::shared_ptr<pf::UIWindow> window) { mOldKeyWindow = std::move(window); }

    // Whether the profile's system is 7.0 or later (the float value of its version at least 7).
    static bool isSystem7OrLater();

    const char* className() const override { return "VDSocialWindow"; }

private:
    std::shared_ptr<pf::UIWindow> mOldKeyWindow;
    bool mGivingKeyBack = false;
};
