#pragma once

#include "platform/ui/base/UIColor.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class UIButton;
class UIImage;
} // namespace pf

// What the share menus read of the theme and the kit's image bundle: the menu style (the integer value of
// "vds_style_menu"; 1 and 2 are the dark styles, 2 with the night icons), the bundle's pictures, stretched or as
// patterns, the platform icons and display names, and the cancel button they share.
class VDSocialShareMenuStyle {
public:
    static constexpr const char* kSideImage = "sharemenu/VDSocialShareMenuSide.png";
    static constexpr const char* kFooterLightImage = "sharemenu/VDSocialShareMenuFooter_light.png";
    static constexpr const char* kFooterImage = "sharemenu/VDSocialShareMenuFooter.png";
    static constexpr const char* kCancelLightNormal = "sharemenu/VDSocialShareMenuCancel_light_normal.png";
    static constexpr const char* kCancelLightSelected = "sharemenu/VDSocialShareMenuCancel_light_selected.png";
    static constexpr const char* kCancelDarkNormal = "sharemenu/VDSocialShareMenuCancel_dark_normal.png";
    static constexpr const char* kCancelDarkSelected = "sharemenu/VDSocialShareMenuCancel_dark_selected.png";
    static constexpr const char* kCancelTitle = "取消";

    // The style of the theme: 0 when absent or unreadable.
    static long current();
    static bool isDark(long style) { return style == 1 || style == 2; }
    static std::string iconSuffix(long style) { return style == 2 ? "_night" : ""; }
    // "platform_icon/VDSocialSharePlatformIcon_<key><suffix>.png".
    static std::string iconName(const std::string& platform, long style);
    static std::shared_ptr<const pf::UIImage> icon(const std::string& platform, long style);
    // The configuration's display name of the platform; empty when it has none.
    static std::string displayName(const std::string& platform);

    // A picture of the kit's bundle; nothing when missing.
    static std::shared_ptr<const pf::UIImage> image(const std::string& name);
    // The picture stretched between caps of `cap` points on the left and right (by cap insets where the system
    // offers them, else by a left cap width).
    static std::shared_ptr<const pf::UIImage> stretchable(const std::shared_ptr<const pf::UIImage>& image, int cap);
    // The picture as a pattern colour; nothing when missing.
    static std::optional<pf::UIColor> pattern(const std::string& name);
    // Grey of value/255.
    static pf::UIColor grey(int value, float alpha = 1);

    // The cancel button "取消" of the phone menus: the style's stretched background pictures for the normal and
    // highlighted states, the title in the given colour, system font 15.
    static std::shared_ptr<pf::UIButton> cancelButton(long style, const pf::UIColor& titleColor);

    // Whether the status bar lies in a landscape orientation.
    static bool isLandscape();
};
