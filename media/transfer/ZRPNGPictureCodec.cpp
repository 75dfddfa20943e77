/*
 * Converts between the client core's pictures and encoded image bytes through UIImage; failure in
 * either direction gives an empty result.
 */
#include "media/transfer/ZRPNGPictureCodec.h"

#include "platform/foundation/Data.h"
#include "platform/ui/graphics/UIImage.h"

std::vector<std::uint8_t> ZRPNGPictureCodec::pngData(const ZRPicture& picture) {
    // A missing image, or one of another class, casts to null and yields no bytes.
    auto image = std::dynamic_pointer_cast<const pf::UIImage>(picture.image);
    auto data = image ? pf::UIImagePNGRepresentation(image) : nullptr;
    if (!data) return {};
    return std::vector<std::uint8_t>(data->bytes(), data->bytes() + data->length());
}

ZRPicture ZRPNGPictureCodec::pictureWithData(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return {};
    auto image = pf::UIImage::imageWithData(data.data(), data.size());
    if (!image) return {};
    return ZRPicture{image, image->size()};
}
