#pragma once

#include "core/chat/ZRChatServices.h"

// PNG files of the pictures the app hands the client core (platform images).
class ZRPNGPictureCodec : public ZRPictureCodec {
public:
    std::vector<std::uint8_t> pngData(const ZRPicture& picture) override;
    ZRPicture pictureWithData(const std::vector<std::uint8_t>& data) override;
};
