#pragma once

#include <memory>

namespace pf {
class UIImage;
} // namespace pf

// Pictures decoded ahead of their first drawing.
namespace UIImage_ForceDecode {

// The picture drawn once into a bitmap of its pixel size (8-bit RGB, premultiplied alpha first, 32-bit little-endian
// words): a new picture at scale 1, upright. Null for no picture, or when no bitmap can be made for it.
std::shared_ptr<const pf::UIImage> decodedImageWithImage(const std::shared_ptr<const pf::UIImage>& image);

} // namespace UIImage_ForceDecode
