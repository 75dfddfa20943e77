/*
 * Builds colours from RGB, grey, hue/saturation/brightness or an image, and reads them back in the
 * same colour models. Each factory ends in one aggregate of four components and an image pointer,
 * with the named colours going through the white and RGB factories. A non-null image pointer is
 * what marks a pattern: the readers test it first and return false before writing any output.
 */
#include "platform/ui/base/UIColor.h"

#include <algorithm>
#include <cmath>

namespace pf {

UIColor UIColor::colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return {red, green, blue, alpha, nullptr};
}

UIColor UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return {white, white, white, alpha, nullptr};
}

UIColor UIColor::colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha) {
    // Hue is an angle in turns, so it wraps instead of clamping: 1.25 becomes 0.25, and -0.25
    // leaves fmod as -0.25 and becomes 0.75.
    double h = std::fmod(double(hue), 1.0);
    if (h < 0) {
        h += 1;
    }
    double s = std::clamp(double(saturation), 0.0, 1.0);
    double v = std::clamp(double(brightness), 0.0, 1.0);
    double sector = h * 6;
    // A tiny negative hue plus 1 can round to exactly 1.0, making the sector 6; the modulo brings
    // that back to row 0 and keeps the table index in 0..5.
    int i = static_cast<int>(std::floor(sector)) % 6;
    double f = sector - std::floor(sector);
    // For hue 30/360 at full saturation and brightness, sector is 0.5, i is 0 and f is 0.5, so p =
    // 0 and t = 0.5, and row 0 gives (1, 0.5, 0).
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    return {CGFloat(rgb[i][0]), CGFloat(rgb[i][1]), CGFloat(rgb[i][2]), alpha, nullptr};
}

UIColor UIColor::colorWithPatternImage(std::shared_ptr<const UIImage> image) {
    // The components under an image are opaque black, so a null image yields an ordinary black
    // colour.
    return {0, 0, 0, 1, std::move(image)};
}

UIColor UIColor::blackColor() {
    return colorWithWhite(0, 1);
}
UIColor UIColor::darkGrayColor() {
    return colorWithWhite(1.0f / 3, 1);
}
UIColor UIColor::lightGrayColor() {
    return colorWithWhite(2.0f / 3, 1);
}
UIColor UIColor::whiteColor() {
    return colorWithWhite(1, 1);
}
UIColor UIColor::grayColor() {
    return colorWithWhite(0.5f, 1);
}
UIColor UIColor::redColor() {
    return colorWithRed(1, 0, 0, 1);
}
UIColor UIColor::greenColor() {
    return colorWithRed(0, 1, 0, 1);
}
UIColor UIColor::darkTextColor() {
    return colorWithWhite(0, 1);
}
UIColor UIColor::blueColor() {
    return colorWithRed(0, 0, 1, 1);
}
UIColor UIColor::cyanColor() {
    return colorWithRed(0, 1, 1, 1);
}
UIColor UIColor::yellowColor() {
    return colorWithRed(1, 1, 0, 1);
}
UIColor UIColor::magentaColor() {
    return colorWithRed(1, 0, 1, 1);
}
UIColor UIColor::orangeColor() {
    return colorWithRed(1, 0.5f, 0, 1);
}
UIColor UIColor::purpleColor() {
    return colorWithRed(0.5f, 0, 0.5f, 1);
}
UIColor UIColor::brownColor() {
    return colorWithRed(0.6f, 0.4f, 0.2f, 1);
}
UIColor UIColor::clearColor() {
    return colorWithWhite(0, 0);
}

UIColor UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    UIColor copy = *this;
    copy.a = alpha;
    return copy;
}

bool UIColor::getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const {
    if (patternImage) {
        return false;
    }
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
    if (alpha) *alpha = a;
    return true;
}

bool UIColor::getWhite(CGFloat* white, CGFloat* alpha) const {
    // The comparison is exact. Colours built with zero saturation still pass, because p, q and t
    // then all equal v.
    if (patternImage || r != g || g != b) {
        return false;
    }
    if (white) *white = r;
    if (alpha) *alpha = a;
    return true;
}

bool UIColor::getHue(CGFloat* hue, CGFloat* saturation, CGFloat* brightness, CGFloat* alpha) const {
    if (patternImage) {
        return false;
    }
    double maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    double delta = maxC - minC;
    double h = 0;
    // Greys have no spread between components: hue stays 0 and the divisions by delta are skipped.
    if (delta > 0) {
        if (maxC == r) {
            // Adding 6 keeps hues just below red positive: magenta (1, 0, 1) gives -1 + 6 = 5,
            // then 5/6. Pure red gives 6, which fmod returns to 0.
            h = std::fmod((g - b) / delta + 6, 6.0);
        } else if (maxC == g) {
            h = (b - r) / delta + 2;
        } else {
            h = (r - g) / delta + 4;
        }
        h /= 6;
    }
    if (hue) *hue = CGFloat(h);
    // Black has a maximum of 0, so saturation is set to 0 instead of dividing by it.
    if (saturation) *saturation = maxC > 0 ? CGFloat(delta / maxC) : 0;
    if (brightness) *brightness = CGFloat(maxC);
    if (alpha) *alpha = a;
    return true;
}

} // namespace pf
