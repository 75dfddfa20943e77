/*
 * Maps a menu variant to its registered class name, and runs the wait overlay, whose HUD is found
 * by class name and may be missing.
 */
#include "sdk/social/share/VDSocialShareScreens.h"

const char* VDSocialShareMenuClass::classNameOf(VDSocialShareMenuVariant variant) {
    switch (variant) {
    case VDSocialShareMenuVariant::List:
        return kListClassName;
    case VDSocialShareMenuVariant::Matrix:
        return kMatrixClassName;
    case VDSocialShareMenuVariant::PadDirect:
        return kPadDirectClassName;
    case VDSocialShareMenuVariant::PadLayer:
        return kPadLayerClassName;
    }
    // Reached only by a value outside the four variants, such as one cast from an integer.
    return kListClassName;
}

std::shared_ptr<VDSocialWaitOverlay> VDSocialWaitOverlay::show() {
    auto overlay = std::make_shared<VDSocialWaitOverlay>();
    auto hudClass = pf::ClassRegistry::classNamedAs<VDSocialProgressHUDClass>(VDSocialProgressHUDClass::kClassName);
    overlay->mHUD = hudClass ? hudClass->initWithKeyWindow() : nullptr;
    if (overlay->mHUD) {
        overlay->mHUD->setLabelText(kLabelText);
        overlay->mHUD->addToWindow();
        overlay->mHUD->show(true);
    }
    return overlay;
}

void VDSocialWaitOverlay::hideAndRemove(bool animated) {
    // The member is emptied before the HUD is called, so a second call finds null and does
    // nothing.
    auto hud = std::move(mHUD);
    mHUD.reset();
    if (hud) {
        hud->hide(animated);
        hud->removeFromSuperview();
    }
}
