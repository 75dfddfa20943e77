#include "sdk/social/core/VDSocialWindow.h"

#include "platform/device/DeviceProfile.h"
#include "platform/ui/kit/UIApplication.h"
#include "sdk/social/config/VDSocialConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool VDSocialWindow::isSystem7OrLater() {
    return std::strtod(pf::DeviceProfile::current()->systemVersion.c_str(), nullptr) >= 7;
}

void VDSocialWindow::makeKeyAndVisible() {
    auto key = pf::UIApplication::sharedApplication().keyWindow();
    // Shown again while up (a screen replacing another), it keeps the window it is to give the key back to.
    if (key.get() != this) {
        mOldKeyWindow = key;
    }
    setWindowLevel(isSystem7OrLater() ? pf::UIWindowLevelNormal + 1 : pf::UIWindowLevelNormal);
    // A shade that is no opacity (a mistyped theme value) reads as none; beyond 0 to 1 it is cut to the range.
    double alpha = VDSocialConfig::currentConfig()->theme.number(kVDSThemeShadeLayerAlpha).value_or(0);
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0;
    setBackgroundColor(pf::UIColor::colorWithRed(0, 0, 0, static_cast<pf::CGFloat>(alpha)));
    UIWindow::makeKeyAndVisible();
}

void VDSocialWindow::resignKeyWindow() {
    UIWindow::resignKeyWindow();
    // Making the old window key resigns this one again: that nested call only announces it.
    if (mGivingKeyBack || !mOldKeyWindow || mOldKeyWindow.get() == this) {
        return;
    }
    mGivingKeyBack = true;
    auto keep = self();
    mOldKeyWindow->makeKeyWindow();
    mGivingKeyBack = false;
}
