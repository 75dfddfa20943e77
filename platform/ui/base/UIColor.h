#pragma once

#include <memory>

#include "platform/ui/base/CGGeometry.h"

namespace pf {

class UIImage;

// A colour value: red, green, blue and alpha in 0..1 (device RGB), or a pattern that tiles an image. A nil colour
// is std::optional<UIColor>. Two colours are equal when their components are and they hold the same pattern image.
struct UIColor {
    CGFloat r = 0, g = 0, b = 0, a = 1;
    std::shared_ptr<const UIImage> patternImage;

    static UIColor colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static UIColor colorWithWhite(CGFloat white, CGFloat alpha);
    // Hue, saturation and brightness in 0..1.
    static UIColor colorWithHue(CGFloat hue, CGFloat saturation, CGFloat brightness, CGFloat alpha);
    // Fills tile the image from the origin of the space they are drawn in.
    static UIColor colorWithPatternImage(std::shared_ptr<const UIImage> image);

    static UIColor blackColor();
    static UIColor darkGrayColor();
    static UIColor lightGrayColor();
    static UIColor whiteColor();
    static UIColor grayColor();
    static UIColor redColor();
    static UIColor greenColor();
    static UIColor blueColor();
    static UIColor cyanColor();
    static UIColor yellowColor();
    static UIColor magentaColor();
    static UIColor orangeColor();
    static UIColor purpleColor();
    static UIColor brownColor();
    static UIColor clearColor();
    // The system's colour for text on light backgrounds: black.
    static UIColor darkTextColor();

    // The same colour with another alpha (a pattern keeps its image).
    UIColor colorWithAlphaComponent(CGFloat alpha) const;

    // The components; false for a pattern colour.
    bool getRed(CGFloat* red, CGFloat* green, CGFloat* blue, CGFloat* alpha) const;
    // Grey colours only (red, green and blue equal); false otherwise.
    bool getWhite(CGFloat* white, CGFloat* alpha) const;
    bool getHue(CGFloat* hue, CGFloat* saturation, CGFloat* brightness, CGFloat* alpha) const;

    bool operator==(const UIColor& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a && patternImage == other.patternImage;
    }
};

} // namespace pf
