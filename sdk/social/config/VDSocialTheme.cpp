/*
 * Stores and reads theme values of mixed kinds in one keyed map. The readers test the kind before
 * taking a value out, so a mismatch gives an empty result and not an exception; integerValue
 * builds on number and so shares its reading of texts.
 */
#include "sdk/social/config/VDSocialTheme.h"

#include <cmath>
#include <cstdlib>
#include <limits>

void VDSocialTheme::setImage(const std::string& key, std::shared_ptr<const pf::UIImage> image) {
    if (image) {
        mValues[key] = std::move(image);
    } else {
        // A null image removes the key, whatever kind of value it held, so contains() then answers
        // false.
        mValues.erase(key);
    }
}

std::optional<pf::UIColor> VDSocialTheme::color(const std::string& key) const {
    auto found = mValues.find(key);
    if (found == mValues.end() || !std::holds_alternative<pf::UIColor>(found->second)) {
        return std::nullopt;
    }
    return std::get<pf::UIColor>(found->second);
}

std::shared_ptr<const pf::UIImage> VDSocialTheme::image(const std::string& key) const {
    auto found = mValues.find(key);
    if (found == mValues.end() || !std::holds_alternative<std::shared_ptr<const pf::UIImage>>(found->second)) {
        return nullptr;
    }
    return std::get<std::shared_ptr<const pf::UIImage>>(found->second);
}

std::optional<double> VDSocialTheme::number(const std::string& key) const {
    auto found = mValues.find(key);
    if (found == mValues.end()) {
        return std::nullopt;
    }
    if (auto value = std::get_if<double>(&found->second)) {
        return *value;
    }
    if (auto text = std::get_if<std::string>(&found->second)) {
        // strtod stops at the first character that doesn't fit: "12px" gives 12, and "abc" gives
        // 0, not nullopt.
        return std::strtod(text->c_str(), nullptr);
    }
    return std::nullopt;
}

long long VDSocialTheme::integerValue(const std::string& key) const {
    double value = number(key).value_or(0);
    if (!std::isfinite(value)) {
        return 0;
    }
    constexpr double kLimit = 9.2e18; // within long long on either side
    // Casting a double beyond long long's range is undefined, so large values are clamped first:
    // 1e19 gives the maximum. The final cast cuts towards zero, -2.9 to -2.
    if (value >= kLimit) {
        return std::numeric_limits<long long>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(value);
}
