/*
 * Fills the theme stored in the shared kit configuration, first with defaults and then with single
 * values the application chooses. Colours, images, texts and numbers go under separate keys, so
 * one setter leaves the others' values alone. The header, go-back image and menu style setters
 * pass through a registration test first; the defaults, corner, status bar and shade setters write
 * straight away.
 */
#include "sdk/social/share/VDSocialShareTheme.h"

#include "platform/device/DeviceProfile.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialError.h"
#include "sdk/social/core/VDSocialUtility.h"

namespace {
// The registration test of the checked setters; shows the alert when it fails.
std::shared_ptr<VDSocialConfig> registeredConfig() {
    // A null return means the alert has already been shown, so callers just leave without
    // reporting anything themselves.
    auto config = VDSocialConfig::currentConfig();
    if (!config->isSDKAvailable()) {
        VDSocialUtility::showErrorAlertWithError(VDSocialError::errorWithErrorCode(
            VDSocialError::kCodeNotInitialized, VDSocialError::kMessageNotInitialized));
        return nullptr;
    }
    return config;
}
} // namespace

// Run this before the setters: it writes the same keys, so a later call puts the default colours
// and numbers back over custom ones.
void VDSocialShareTheme::buildDefaultTheme() {
    auto config = VDSocialConfig::currentConfig();
    auto& theme = config->theme;
    if (pf::DeviceProfile::current()->isPad()) {
        theme.setColor(kVDSThemeHeaderBackgroundColor, pf::UIColor::colorWithWhite(1, 0.97));
    } else {
        theme.setColor(kVDSThemeHeaderBackgroundColor, pf::UIColor::colorWithRed(0.9647, 0.9647, 0.9647, 1));
    }
    // Needs imageBundleName to be set beforehand. When the picture can't be read, the key keeps
    // whatever it held.
    if (auto image = VDSocialUtility::getSourceImage(kHeaderButtonImageName, config->imageBundleName)) {
        theme.setImage(kVDSThemeHeaderButtonImage, image);
    }
    theme.setColor(kVDSThemeHeaderTitleColor, pf::UIColor::blackColor());
    theme.setColor(kVDSThemeHeaderButtonTitleColor, pf::UIColor::blackColor());
    if (auto image = VDSocialUtility::getSourceImage(kGoBackImageName, config->imageBundleName)) {
        theme.setImage(kVDSThemeGoBackImage, image);
    }
    // The style is kept as text, in the form setShareMenuStyle writes: style 0 becomes "0".
    theme.setText(kVDSThemeMenuStyle, "0");
    theme.setNumber(kVDSThemeCornerFlag, 1);
    theme.setNumber(kVDSThemeShadeLayerAlpha, 0.26f);
    theme.setNumber(kVDSThemeStatusBarStyle, 0);
}

void VDSocialShareTheme::setHeaderThemeWithBackgroundColor(const std::optional<pf::UIColor>& backgroundColor,
                                                           const std::optional<pf::UIColor>& headerTitleColor,
                                                           const std::shared_ptr<const pf::UIImage>& buttonImage,
                                                           const std::optional<pf::UIColor>& buttonTitleColor) {
    auto config = registeredConfig();
    if (!config) {
        return;
    }
    if (backgroundColor) {
        config->theme.setColor(kVDSThemeHeaderBackgroundColor, *backgroundColor);
    }
    if (headerTitleColor) {
        config->theme.setColor(kVDSThemeHeaderTitleColor, *headerTitleColor);
    }
    if (buttonImage) {
        config->theme.setImage(kVDSThemeHeaderButtonImage, buttonImage);
    }
    if (buttonTitleColor) {
        config->theme.setColor(kVDSThemeHeaderButtonTitleColor, *buttonTitleColor);
    }
}

void VDSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(const std::shared_ptr<const pf::UIImage>& goBackImage) {
    auto config = registeredConfig();
    // The registration test has already run here, so an unregistered call shows the alert even
    // when the image is null.
    if (config && goBackImage) {
        config->theme.setImage(kVDSThemeGoBackImage, goBackImage);
    }
}

void VDSocialShareTheme::setShareMenuStyle(int style) {
    if (auto config = registeredConfig()) {
        config->theme.setText(kVDSThemeMenuStyle, std::to_string(style));
    }
}

void VDSocialShareTheme::setLayerRoundCorner(bool roundCorner) {
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeCornerFlag, roundCorner ? 1 : 0);
}

void VDSocialShareTheme::setStatusBarStyle(long long style) {
    // The number is stored as a double, which holds whole numbers exactly up to 2^53.
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeStatusBarStyle, static_cast<double>(style));
}

void VDSocialShareTheme::setShadeLayerAlpha(float alpha) {
    VDSocialConfig::currentConfig()->theme.setNumber(kVDSThemeShadeLayerAlpha, alpha);
}
