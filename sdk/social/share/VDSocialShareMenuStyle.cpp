/*
 * Turns the theme's style number and the configuration into pictures, names and colours for the
 * menus. It keeps no state: each call reads the current configuration, so a menu shows the values
 * of the moment it was built. Missing pictures and names travel on as null, nullopt or an empty
 * string.
 */
#include "sdk/social/share/VDSocialShareMenuStyle.h"

#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UILabel.h"
#include "sdk/social/config/VDSocialConfig.h"
#include "sdk/social/core/VDSocialUtility.h"

long VDSocialShareMenuStyle::current() {
    return static_cast<long>(VDSocialConfig::currentConfig()->theme.integerValue(kVDSThemeMenuStyle));
}

// The key goes into the path unchanged, so it must match the picture's file name: key "abc" in
// style 2 ends in "abc_night.png", in style 1 in "abc.png".
std::string VDSocialShareMenuStyle::iconName(const std::string& platform, long style) {
    return "platform_icon/VDSocialSharePlatformIcon_" + platform + iconSuffix(style) + ".png";
}

std::shared_ptr<const pf::UIImage> VDSocialShareMenuStyle::icon(const std::string& platform, long style) {
    return image(iconName(platform, style));
}

std::string VDSocialShareMenuStyle::displayName(const std::string& platform) {
    const auto& names = VDSocialConfig::currentConfig()->supportPlatformNames;
    // The name table is optional; without it, as for an unknown key, the entry simply gets an
    // empty title.
    if (!names) {
        return {};
    }
    auto found = names->find(platform);
    return found == names->end() ? std::string() : found->second;
}

std::shared_ptr<const pf::UIImage> VDSocialShareMenuStyle::image(const std::string& name) {
    return VDSocialUtility::getSourceImage(name, VDSocialConfig::currentConfig()->imageBundleName);
}

std::shared_ptr<const pf::UIImage> VDSocialShareMenuStyle::stretchable(const std::shared_ptr<const pf::UIImage>& image,
                                                                       int cap) {
    // Passing null through lets callers nest image() inside this call without a check of their
    // own.
    if (!image) {
        return nullptr;
    }
    // Cap insets are asked for first because older systems lack that call; the fallback names only
    // the left cap. Both leave the height without caps.
    if (pf::UIDevice::isAvailable(pf::UIKitFeature::CapInsets)) {
        return image->resizableImageWithCapInsets(
            pf::UIEdgeInsetsMake(0, static_cast<pf::CGFloat>(cap), 0, static_cast<pf::CGFloat>(cap)));
    }
    return image->stretchableImageWithLeftCapWidth(cap, 0);
}

std::optional<pf::UIColor> VDSocialShareMenuStyle::pattern(const std::string& name) {
    auto picture = image(name);
    // The check comes before the colour is made, so callers can tell a missing picture from a real
    // pattern and choose another colour.
    if (!picture) {
        return std::nullopt;
    }
    return pf::UIColor::colorWithPatternImage(picture);
}

pf::UIColor VDSocialShareMenuStyle::grey(int value, float alpha) {
    // Dividing as float keeps the fraction: 163 gives about 0.64, where integer division would
    // give 0. The value is not clamped, so it should lie between 0 and 255.
    const float v = static_cast<float>(value) / 255.0f;
    return pf::UIColor::colorWithRed(v, v, v, alpha);
}

std::shared_ptr<pf::UIButton> VDSocialShareMenuStyle::cancelButton(long style, const pf::UIColor& titleColor) {
    const bool dark = isDark(style);
    auto button = pf::UIButton::buttonWithType(pf::UIButtonTypeCustom);
    // The caps of 2 keep the picture's side edges undistorted while the middle stretches to the
    // button's width.
    button->setBackgroundImage(stretchable(image(dark ? kCancelDarkNormal : kCancelLightNormal), 2),
                               pf::UIControlStateNormal);
    button->setBackgroundImage(stretchable(image(dark ? kCancelDarkSelected : kCancelLightSelected), 2),
                               pf::UIControlStateHighlighted);
    button->setTitle(kCancelTitle, pf::UIControlStateNormal);
    button->setTitleColor(titleColor, pf::UIControlStateNormal);
    button->titleLabel()->setFont(pf::UIFont::systemFontOfSize(15));
    return button;
}

bool VDSocialShareMenuStyle::isLandscape() {
    // Reads the orientation of the status bar, not of the device, so a device lying flat still
    // gives a usable answer.
    auto orientation = pf::UIApplication::sharedApplication().statusBarOrientation();
    return orientation == pf::UIInterfaceOrientationLandscapeRight ||
           orientation == pf::UIInterfaceOrientationLandscapeLeft;
}
