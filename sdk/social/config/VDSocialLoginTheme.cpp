/*
 * Fills the theme held by the shared configuration with default values and then lets callers
 * replace single entries. Each method fetches the current configuration anew, so what was written
 * is lost when that configuration is destroyed. buildDefaultTheme() overwrites earlier choices and
 * therefore has to run before the setters.
 */
#include "sdk/social/config/VDSocialLoginTheme.h"

#include "platform/device/DeviceProfile.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"

void VDSocialLoginTheme::buildDefaultTheme() {
    auto config = VDSocialConfig::currentConfig();
    // A reference into the configuration, kept valid by the local shared pointer above.
    auto& theme = config->theme;
    if (pf::DeviceProfile::current()->isPad()) {
        theme.setColor(kVDSThemeHeaderBackgroundColor, pf::UIColor::colorWithWhite(1, 0.97));
    } else {
        theme.setColor(kVDSThemeHeaderBackgroundColor, pf::UIColor::colorWithRed(0.9647, 0.9647, 0.9647, 1));
    }
    theme.setColor(kVDSThemeHeaderTitleColor, pf::UIColor::blackColor());
    // If the image cannot be loaded, the entry is left as it was.
    if (auto image = VDSocialUtility::getSourceImage(kGoBackImageName, config->imageBundleName)) {
        theme.setImage(kVDSThemeGoBackImage, image);
    }
    theme.setNumber(kVDSThemeCornerFlag, 1);
    theme.setNumber(kVDSThemeShadeLayerAlpha, 0.26f);
    theme.setNumber(kVDSThemeStatusBarStyle, 0);
}

// Theme flags are stored as numbers, so the switch becomes 1 or 0.
void VDSocialLoginTheme::setLayerRoundCorner(bool roundCorner) {
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeCornerFlag, roundCorner ? 1 : 0);
}

void VDSocialLoginTheme::setStatusBarStyle(long long style) {
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeStatusBarStyle, static_cast<double>(style));
}

void VDSocialLoginTheme::setShadeLayerAlpha(float alpha) {
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeShadeLayerAlpha, alpha);
}

// Unlike the other setters, this one requires isSDKAvailable(). An argument that is not given
// leaves its entry unchanged, so a single colour can be replaced on its own.
void VDSocialLoginTheme::setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                           const std::optional<pf::UIColor>& headerTitleColor,
                                                           const std::shared_ptr<const pf::UIImage>& goBackImage) {
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(VDSocialError::errorWithErrorCode(
            VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return;
    }
    if (backgroundColor) {
        config->theme.setColor(kVDSThemeHeaderBackgroundColor, *backgroundColor);
    }
    if (headerTitleColor) {
        config->theme.setColor(kVDSThemeHeaderTitleColor, *headerTitleColor);
    }
    if (goBackImage) {
        config->theme.setImage(kVDSThemeGoBackImage, goBackImage);
    }
}
