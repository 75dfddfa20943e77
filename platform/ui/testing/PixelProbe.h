#pragma once
// Pixel probes for view tests: read one pixel of a rendered picture and compare it with a colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"

namespace pf {

// 0xAARRGGBB of a picture's pixel at a point (in points) of the picture.
inline std::uint32_t pixelAt(const UIImage& image, CGFloat x, CGFloat y) {
    const CGFloat s = image.scale();
    return image.CGImage()->pixel(int(x * s), int(y * s));
}

// Whether an opaque pixel is within `tolerance` of the colour in each channel.
inline ::testing::AssertionResult pixelNear(std::uint32_t pixel, int r, int g, int b, int tolerance = 3) {
    const int pr = int((pixel >> 16) & 0xFF), pg = int((pixel >> 8) & 0xFF), pb = int(pixel & 0xFF);
    if (std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << pr << ", " << pg << ", " << pb << " (alpha "
                                         << ((pixel >> 24) & 0xFF) << ") is not " << r << ", " << g << ", " << b;
}

} // namespace pf
