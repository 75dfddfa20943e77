#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics/CGImage.h"

// PNG and JPEG files to and from bitmaps, and the first picture of a GIF file. Bad input (truncated, corrupt,
// over-large) gives nullopt or an empty result, never a crash.
namespace pf::ImageCodec {

// Pictures larger than 16 megapixels are refused before any pixel memory is taken.
inline constexpr int64_t kMaxPixels = 16 * 1024 * 1024;

struct Decoded {
    CGImageRef image;
    int exifOrientation = 1; // 1 to 8 as the EXIF orientation tag gives it; 1 when there is none
};

// A PNG, a JPEG or a GIF (its first picture), told apart by their signatures. `error` receives the reason of a failure.
std::optional<Decoded> decode(const uint8_t* bytes, std::size_t length, std::string* error = nullptr);

// PNG with alpha (or without, for an image without alpha); empty on failure.
std::vector<uint8_t> encodePNG(const CGImage& image);
// JPEG at a quality of 0 to 1 (1 is libjpeg's 100); alpha is dropped. Empty on failure.
std::vector<uint8_t> encodeJPEG(const CGImage& image, double quality);

} // namespace pf::ImageCodec
