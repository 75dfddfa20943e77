#pragma once

#include "platform/ui/graphics/UIImage.h"

// Redrawing a photo upright and cutting parts out of it, for photo pickers.
namespace UIImage_PhotoPicker {

// The picture's bitmap redrawn upright by its orientation, in its pixel size (width and height swapped for the left
// and right orientations). Raises NSInternalInconsistencyException "Invalid image orientation" for an orientation
// outside the eight. nullptr for no picture.
pf::UIImageRef correctOrientation(const pf::UIImageRef& image);
// The part of the bitmap inside the rectangle (in pixels), as a picture of the cut-out's pixel size.
pf::UIImageRef getSubImage(const pf::UIImageRef& self, pf::CGRect rect);

} // namespace UIImage_PhotoPicker
