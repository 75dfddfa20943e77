#pragma once

#include "platform/ui/graphics/UIImage.h"

// Cropping, scaling and turning pictures. Each draws into an image context of scale 1 and answers a new picture, or
// nullptr for no picture, a picture or size of no area, or a rectangle outside the picture.
namespace UIImage_Resizing {

// The part of the bitmap inside the rectangle (in the bitmap's pixels).
pf::UIImageRef imageAtRect(const pf::UIImageRef& self, pf::CGRect rect);
// The whole picture stretched over a canvas of the size.
pf::UIImageRef imageByScalingToSize(const pf::UIImageRef& self, pf::CGSize targetSize);
// The picture scaled by the smaller of the two ratios and centred in a canvas of the size (it fits inside).
pf::UIImageRef imageByScalingProportionallyToSize(const pf::UIImageRef& self, pf::CGSize targetSize);
// The picture scaled by the larger of the two ratios and centred in a canvas of the size (it covers the canvas).
pf::UIImageRef imageByScalingProportionallyToMinimumSize(const pf::UIImageRef& self, pf::CGSize targetSize);
// The picture turned about its centre, on a canvas that bounds the turned picture.
pf::UIImageRef imageRotatedByDegrees(const pf::UIImageRef& self, pf::CGFloat degrees);
pf::UIImageRef imageRotatedByRadians(const pf::UIImageRef& self, pf::CGFloat radians);

} // namespace UIImage_Resizing
