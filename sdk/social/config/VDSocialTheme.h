#pragma once

#include "platform/ui/base/UIColor.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pf {
class UIImage;
}

// Theme keys of the kit's screens.
inline constexpr const char kVDSThemeHeaderBackgroundColor[] = "vds_color_headerBackground";
inline constexpr const char kVDSThemeHeaderTitleColor[] = "vds_color_headerTitle";
inline constexpr const char kVDSThemeGoBackImage[] = "vds_image_goBack";
inline constexpr const char kVDSThemeMenuStyle[] = "vds_style_menu";
inline constexpr const char kVDSThemeCornerFlag[] = "vds_corner_flag";
inline constexpr const char kVDSThemeShadeLayerAlpha[] = "vds_shade_layer_alpha";
inline constexpr const char kVDSThemeStatusBarStyle[] = "vds_status_bar_style";

// The theme values of the kit's screens by key: colours, images, numbers and texts. A value of another kind than
// the one asked for reads as absent (numbers and texts read each other as their values).
class VDSocialTheme {
public:
    using Value = std::variant<pf::UIColor, std::shared_ptr<const pf::UIImage>, double, std::string>;

    void setColor(const std::string& key, const pf::UIColor& color) { mValues[key] = color; }
    void setImage(const std::string& key, std::shared_ptr<const pf::UIImage> image);
    void setNumber(const std::string& key, double value) { mValues[key] = value; }
    void setText(const std::string& key, std::string value) { mValues[key] = std::move(value); }
    void remove(const std::string& key) { mValues.erase(key); }
    void clear() { mValues.clear(); }

    bool contains(const std::string& key) const { return mValues.count(key) != 0; }
    std::size_t count() const { return mValues.size(); }
    std::optional<pf::UIColor> color(const std::string& key) const;
    std::shared_ptr<const pf::UIImage> image(const std::string& key) const;
    // The number, or the leading number of a text; nothing when absent.
    std::optional<double> number(const std::string& key) const;
    // The whole part of the number; 0 when absent or not a finite number, the nearest limit beyond the range.
    long long integerValue(const std::string& key) const;
    bool boolValue(const std::string& key) const { return number(key).value_or(0) != 0; }

private:
    std::map<std::string, Value> mValues;
};
